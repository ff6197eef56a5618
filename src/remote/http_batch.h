#pragma once
// Many exchanges at once, driven by the calling thread on one libcurl multi handle. Where the
// server speaks HTTP/2 they share its connections as streams; over HTTP/1.1 an exchange waits
// for one of at most `maxPerHost` connections to the host. The batch keeps its own
// connections; DNS answers and TLS sessions are shared by all batches, so a batch's first
// connection to a host resumes the TLS session of an earlier one.
#include <chrono>
#include <functional>
#include <memory>

#include "core/context.h"
#include "remote/http_client.h"

namespace tavro {

class HttpBatch {
 public:
  // Receives the status code or the error of an exchange that ended.
  using Done = std::function<void(Result<int>)>;

  HttpBatch(const Context& ctx, long maxPerHost);
  // Aborts the exchanges still running; their `done` is not called.
  ~HttpBatch();
  HttpBatch(const HttpBatch&) = delete;
  HttpBatch& operator=(const HttpBatch&) = delete;

  // Starts an exchange. `sink` and `done` run on the thread that calls run().
  void start(HttpRequest req, BodySink sink, Done done);
  // Exchanges started and not yet ended.
  size_t running() const;
  // Whether an exchange of this batch has ended on HTTP/2 or later, so that more exchanges
  // at once add streams rather than queue for connections.
  bool multiplexed() const;
  // Moves the exchanges on for at most `wait` (less when one ends or the context ends) and
  // calls `done` of each that ended.
  void run(std::chrono::milliseconds wait);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavro
