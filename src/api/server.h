#pragma once
// The HTTP server under the API: cpp-httplib behind our Request/Response types. Every
// connection gets its own thread, so a few long requests never starve the state poll.
#include <functional>
#include <memory>
#include <string>

#include "api/http.h"
#include "core/error.h"

namespace tavro::api {

using RootHandler = std::function<void(Request&, Response&)>;

class HttpServer {
 public:
  // Binds host:port (port 0: the system picks one). Does not serve yet.
  static Result<std::unique_ptr<HttpServer>> listen(const std::string& host, int port, RootHandler handler);
  ~HttpServer();  // stops serving and waits for every connection thread to end

  int port() const;
  std::string address() const;  // "host:port"
  // Serves on a thread of its own until shutdown.
  void start();
  // Stops accepting and waits up to `timeoutMs` for open requests to finish.
  void shutdown(int timeoutMs);

  struct Impl;

 private:
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavro::api
