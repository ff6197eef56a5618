#include "remote/http_batch.h"

#include <unordered_map>

#include "remote/curl_exchange.h"

namespace tavro {

namespace {

struct Running {
  HttpRequest req;
  HttpBatch::Done done;
  std::unique_ptr<CurlExchange> exchange;  // refers to req, so it is made after it
};

struct MultiCleanup {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

}  // namespace

// Members end in reverse order: the wake-up first (nothing can reach the multi handle from
// another thread after it), then the exchanges (out of the multi handle by then), then the
// multi handle.
struct HttpBatch::Impl {
  std::unique_ptr<CURLM, MultiCleanup> multi{curl_multi_init()};
  std::unordered_map<CURL*, std::unique_ptr<Running>> running;
  const Context& ctx;
  bool multiplexed = false;
  // Wakes a waiting run() when the context ends, so a cancelled batch stops at once.
  CancelCallback wake{ctx, [m = multi.get()] { curl_multi_wakeup(m); }};

  explicit Impl(const Context& c) : ctx(c) {}
  ~Impl() {
    for (auto& [h, r] : running) curl_multi_remove_handle(multi.get(), h);
  }
};

HttpBatch::HttpBatch(const Context& ctx, long maxPerHost) : impl_(std::make_unique<Impl>(ctx)) {
  curl_multi_setopt(impl_->multi.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  curl_multi_setopt(impl_->multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, maxPerHost);
}

HttpBatch::~HttpBatch() = default;

void HttpBatch::start(HttpRequest req, BodySink sink, Done done) {
  auto r = std::make_unique<Running>(Running{std::move(req), std::move(done), nullptr});
  // The batch's own connections: an exchange of one multi handle waiting for a connection
  // that another multi handle frees would never hear of it.
  r->exchange = std::make_unique<CurlExchange>(impl_->ctx, r->req, std::move(sink), false);
  CURL* h = r->exchange->handle();
  // Before opening another connection, wait to learn whether the first one multiplexes:
  // otherwise a burst of starts opens one connection per exchange even over HTTP/2.
  curl_easy_setopt(h, CURLOPT_PIPEWAIT, 1L);
  impl_->running.emplace(h, std::move(r));
  curl_multi_add_handle(impl_->multi.get(), h);
}

size_t HttpBatch::running() const { return impl_->running.size(); }

bool HttpBatch::multiplexed() const { return impl_->multiplexed; }

void HttpBatch::run(std::chrono::milliseconds wait) {
  CURLM* multi = impl_->multi.get();
  int active = 0;
  curl_multi_perform(multi, &active);
  curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
  curl_multi_perform(multi, &active);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    CURL* h = msg->easy_handle;
    CURLcode rc = msg->data.result;
    long version = 0;
    if (curl_easy_getinfo(h, CURLINFO_HTTP_VERSION, &version) == CURLE_OK && version >= CURL_HTTP_VERSION_2_0)
      impl_->multiplexed = true;
    curl_multi_remove_handle(multi, h);
    auto node = impl_->running.extract(h);
    auto result = node.mapped()->exchange->result(rc);
    // Counted out before `done` runs, which may start the next exchange.
    node.mapped()->exchange.reset();
    node.mapped()->done(std::move(result));
  }
}

}  // namespace tavro
