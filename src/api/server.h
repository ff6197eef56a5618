#pragma once
// The HTTP server under the API: cpp-httplib behind our Request/Response types. A connection
// gets a thread of its own once it has sent something (see api/connection_gate.h), so a few
// long requests never starve the state poll and quiet connections cost no thread.
#include <concepts>
#include <functional>
#include <memory>
#include <string>

#include "api/http.h"
#include "core/error.h"

namespace tavro::api {

using RootHandler = std::function<void(Request&, Response&)>;

// What a server answers: `admit` sees each request's head before any of its body is read
// and may refuse it by filling the answer and returning false; `handle` serves the rest.
struct Site {
  Site() = default;
  // A site that admits every request.
  template <class F>
    requires std::invocable<F&, Request&, Response&>
  Site(F h) : handle(std::move(h)) {}
  std::function<bool(const Request&, Response&)> admit;
  RootHandler handle;
};

class HttpServer {
 public:
  // Binds host:port (port 0: the system picks one). Does not serve yet.
  // The port is never shared with another socket (another launcher binding the same port fails
  // instead of splitting the requests).
  static Result<std::unique_ptr<HttpServer>> listen(const std::string& host, int port, Site site);
  ~HttpServer();  // stops serving and waits for every connection thread to end

  int port() const;
  std::string address() const;  // "host:port"
  // Serves on a thread of its own until shutdown.
  void start();
  // Stops accepting and waits up to `timeoutMs` for open requests to finish.
  void shutdown(int timeoutMs);
  // Connections on a serving thread right now, and connections waiting for their first bytes.
  int connections() const;
  int quietConnections() const;

  struct Impl;

 private:
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavro::api
