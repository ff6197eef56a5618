#include "api/server.h"

#include <httplib.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/log.h"
#include "util/text.h"

namespace tavro::api {
namespace {

// Counts the connection threads so a server can wait for them before it goes away.
class ConnTracker : public std::enable_shared_from_this<ConnTracker> {
 public:
  void spawn(std::function<void()> fn) {
    {
      std::lock_guard lk(mu_);
      ++active_;
    }
    std::thread([self = shared_from_this(), fn = std::move(fn)] {
      fn();
      std::lock_guard lk(self->mu_);
      if (--self->active_ == 0) self->cv_.notify_all();
    }).detach();
  }
  bool waitIdle(std::chrono::milliseconds limit) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, limit, [&] { return active_ == 0; });
  }
  void waitIdle() {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return active_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int active_ = 0;
};

class ThreadPerConnection : public httplib::TaskQueue {
 public:
  explicit ThreadPerConnection(std::shared_ptr<ConnTracker> t) : tracker_(std::move(t)) {}
  void enqueue(std::function<void()> fn) override { tracker_->spawn(std::move(fn)); }
  void shutdown() override {}

 private:
  std::shared_ptr<ConnTracker> tracker_;
};

Request toRequest(const httplib::Request& in) {
  Request r;
  r.method = in.method;
  r.path = in.path;
  for (const auto& [k, v] : in.params) r.query.emplace_back(k, v);
  for (const auto& [k, v] : in.headers) r.headers.emplace_back(k, v);
  r.remoteAddr = in.remote_addr;
  if (r.remoteAddr.size() > 2 && r.remoteAddr.front() == '[' && r.remoteAddr.back() == ']')
    r.remoteAddr = r.remoteAddr.substr(1, r.remoteAddr.size() - 2);
  r.body = in.body;
  return r;
}

void fromResponse(Response& in, httplib::Response& out) {
  // Left unset, a plain 200 becomes 206 when the client asked for a range.
  if (in.status != 200) out.status = in.status;
  for (auto& [k, v] : in.headers) out.set_header(k, v);
  if (!in.filePath.empty()) {
    std::error_code ec;
    auto size = std::filesystem::file_size(in.filePath, ec);
    auto file = std::make_shared<std::ifstream>(in.filePath, std::ios::binary);
    if (ec || !*file) {
      out.status = 404;
      out.set_content("404 page not found\n", "text/plain; charset=utf-8");
      return;
    }
    out.set_content_provider(static_cast<size_t>(size), in.contentType,
                             [file](size_t offset, size_t length, httplib::DataSink& sink) {
                               char buf[64 * 1024];
                               file->clear();
                               file->seekg(static_cast<std::streamoff>(offset));
                               while (length > 0) {
                                 file->read(buf, static_cast<std::streamsize>(std::min(length, sizeof buf)));
                                 auto got = static_cast<size_t>(file->gcount());
                                 if (got == 0 || !sink.write(buf, got)) return false;
                                 length -= got;
                               }
                               return true;
                             });
    return;
  }
  out.set_content(std::move(in.body), in.contentType.empty() ? "text/plain; charset=utf-8" : in.contentType);
}

// cpp-httplib compresses answers with brotli at its slowest level whenever the client accepts
// it: 150 ms for the 90 KB web client script on every load. Its gzip takes 5 ms and shrinks
// nearly as well, so "br" is taken out of what the client accepts before the answer is sent.
// The request object is httplib's own non-const one, handed to handlers by const reference.
void preferGzip(httplib::Request& req) {
  auto it = req.headers.find("Accept-Encoding");
  if (it == req.headers.end() || it->second.find("br") == std::string::npos) return;
  std::string kept;
  std::string_view rest = it->second;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view token = trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (token.substr(0, 2) == "br") continue;
    if (!kept.empty()) kept += ", ";
    kept += token;
  }
  it->second = kept;
}

}  // namespace

struct HttpServer::Impl {
  httplib::Server svr;
  std::shared_ptr<ConnTracker> tracker = std::make_shared<ConnTracker>();
  std::thread listener;
  std::string host;
  int port = 0;
  RootHandler handler;

  void handle(const httplib::Request& in, httplib::Response& out, const httplib::ContentReader* reader) {
    preferGzip(const_cast<httplib::Request&>(in));
    Request req = toRequest(in);
    if (reader) {
      req.readBody = [reader](const DataSink& sink) { return (*reader)(sink); };
      if (in.is_multipart_form_data()) {
        req.readMultipart = [reader](const std::function<bool(const FilePart&)>& onPart, const DataSink& onData) {
          return (*reader)(
              [&](const httplib::MultipartFormData& f) {
                return onPart(FilePart{f.name, f.filename, f.content_type});
              },
              [&](const char* p, size_t n) { return onData(p, n); });
        };
      }
    }
    Response res;
    handler(req, res);
    fromResponse(res, out);
  }
};

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<HttpServer>> HttpServer::listen(const std::string& host, int port, RootHandler handler) {
  auto impl = std::make_unique<Impl>();
  impl->host = host;
  impl->handler = std::move(handler);
  auto& svr = impl->svr;
  auto tracker = impl->tracker;
  svr.new_task_queue = [tracker] { return new ThreadPerConnection(tracker); };
  svr.set_read_timeout(15, 0);
  // Headers and body leave in separate writes; without this, delayed ACKs add 40 ms.
  svr.set_tcp_nodelay(true);
  svr.set_keep_alive_max_count(100000);
  svr.set_keep_alive_timeout(90);
  svr.set_payload_max_length(std::numeric_limits<size_t>::max());
  Impl* self = impl.get();
  auto plain = [self](const httplib::Request& in, httplib::Response& out) { self->handle(in, out, nullptr); };
  auto withBody = [self](const httplib::Request& in, httplib::Response& out, const httplib::ContentReader& r) {
    self->handle(in, out, &r);
  };
  svr.Get(".*", plain);
  svr.Options(".*", plain);
  svr.Post(".*", withBody);
  svr.Put(".*", withBody);
  svr.Patch(".*", withBody);
  svr.Delete(".*", withBody);

  errno = 0;
  if (port == 0) {
    impl->port = svr.bind_to_any_port(host);
    if (impl->port <= 0) return errorf("listen tcp {}:0: {}", host, std::strerror(errno ? errno : EADDRNOTAVAIL));
  } else {
    if (!svr.bind_to_port(host, port))
      return errorf("listen tcp {}:{}: bind: {}", host, port, std::strerror(errno ? errno : EADDRINUSE));
    impl->port = port;
  }
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

HttpServer::~HttpServer() {
  shutdown(0);
  impl_->tracker->waitIdle();
}

int HttpServer::port() const { return impl_->port; }

std::string HttpServer::address() const { return impl_->host + ":" + std::to_string(impl_->port); }

void HttpServer::start() {
  impl_->listener = std::thread([impl = impl_.get()] {
    if (!impl->svr.listen_after_bind()) logf("http: serving on {}:{} ended", impl->host, impl->port);
  });
  // stop() only reaches a server that has started listening; wait for that so an early
  // shutdown cannot leave the listener blocked forever.
  for (int i = 0; i < 2000 && !impl_->svr.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpServer::shutdown(int timeoutMs) {
  impl_->svr.stop();
  if (impl_->listener.joinable()) impl_->listener.join();
  if (timeoutMs > 0) impl_->tracker->waitIdle(std::chrono::milliseconds(timeoutMs));
}

}  // namespace tavro::api
