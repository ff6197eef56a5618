#pragma once
// One exchange on a pooled libcurl easy handle, shared by the single-request path
// (httpSend) and the batch engine (HttpBatch). Only src/remote includes this header.
#include <curl/curl.h>

#include <chrono>

#include "core/clock.h"
#include "remote/http_client.h"

namespace tavro {

class CurlExchange {
 public:
  // Takes a handle from the pool and sets every option of `req`; the body goes to `sink`.
  // With `sharedConnections` the exchange takes its connection from the process-wide pool;
  // without, from the multi handle it is added to. DNS answers and TLS sessions are shared
  // either way.
  CurlExchange(const Context& ctx, const HttpRequest& req, BodySink sink, bool sharedConnections);
  // Returns the handle to the pool. It must no longer be in a multi handle.
  ~CurlExchange();
  CurlExchange(const CurlExchange&) = delete;
  CurlExchange& operator=(const CurlExchange&) = delete;

  CURL* handle() const { return h_; }
  // The status code, or the error of a transfer that libcurl ended with `rc`.
  Result<int> result(CURLcode rc) const;

  // What the transfer callbacks see; public for them only.
  struct Progress {
    const Context* ctx;
    const BodySink* sink;
    // Set when the request goes out: an exchange that waits for a free connection is not
    // yet waiting for an answer.
    bool sent = false;
    std::chrono::steady_clock::time_point sentAt{};
    clock::TimePoint lastActivity{};
    curl_off_t downloaded = 0;
    curl_off_t uploaded = 0;
    bool gotHeaders = false;
    bool headerTimeout = false;
    bool stalled = false;
    bool sinkStopped = false;
  };

 private:
  const Context& ctx_;
  const HttpRequest& req_;
  BodySink sink_;
  CURL* h_;
  curl_slist* headers_ = nullptr;
  Progress progress_;
  char errbuf_[CURL_ERROR_SIZE] = {0};
};

}  // namespace tavro
