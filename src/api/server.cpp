#include "api/server.h"

// Header-only builds take the backlog from here; a prebuilt library keeps its own and gets
// it raised after binding (see HttpServer::listen).
#ifndef CPPHTTPLIB_LISTEN_BACKLOG
#define CPPHTTPLIB_LISTEN_BACKLOG 512
#endif
#include <httplib.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <deque>
#include <thread>

#ifndef _WIN32
#include <sys/socket.h>
#endif

#include "core/log.h"
#include "util/text.h"

namespace tavro::api {
namespace {

// Runs each connection on a thread of its own, at most kMaxConnections at once; further
// connections wait in arrival order and are taken up by threads whose connection ended.
// Counts the threads so a server can wait for them before it goes away.
class ConnTracker : public std::enable_shared_from_this<ConnTracker> {
 public:
  void spawn(std::function<void()> fn) {
    {
      std::lock_guard lk(mu_);
      if (active_ >= kMaxConnections) {
        waiting_.push_back(std::move(fn));
        return;
      }
      ++active_;
    }
    std::thread([self = shared_from_this(), fn = std::move(fn)]() mutable {
      for (;;) {
        fn();
        std::lock_guard lk(self->mu_);
        if (self->waiting_.empty()) {
          if (--self->active_ == 0) self->cv_.notify_all();
          return;
        }
        fn = std::move(self->waiting_.front());
        self->waiting_.pop_front();
      }
    }).detach();
  }
  int active() const {
    std::lock_guard lk(mu_);
    return active_;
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
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int active_ = 0;
  std::deque<std::function<void()>> waiting_;
};

class ThreadPerConnection : public httplib::TaskQueue {
 public:
  explicit ThreadPerConnection(std::shared_ptr<ConnTracker> t) : tracker_(std::move(t)) {}
  void enqueue(std::function<void()> fn) override { tracker_->spawn(std::move(fn)); }
  void shutdown() override {}

 private:
  std::shared_ptr<ConnTracker> tracker_;
};

constexpr int kBacklog = 512;
constexpr size_t kMaxBufferedBody = 4194304;

// httplib's server with its listening socket in reach, to raise the backlog of a library
// built with a small one (listening again on a listening socket only changes its backlog).
class BacklogServer : public httplib::Server {
 public:
  void raiseBacklog() {
#ifndef _WIN32
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, kBacklog);
#endif
  }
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
  BacklogServer svr;
  std::shared_ptr<ConnTracker> tracker = std::make_shared<ConnTracker>();
  std::thread listener;
  std::string host;
  int port = 0;
  Site site;

  // Before any body is read: requests the site refuses, and bodies of methods whose
  // handlers never read them (httplib would buffer those whole in memory).
  httplib::Server::HandlerResponse admit(const httplib::Request& in, httplib::Response& out) {
    Request req = toRequest(in);
    Response res;
    uint64_t length = std::strtoull(in.get_header_value("Content-Length").c_str(), nullptr, 10);
    bool hasBody = in.has_header("Transfer-Encoding") || length > 0;
    bool buffered = in.method == "GET" || in.method == "HEAD" || in.method == "OPTIONS";
    bool admitted = !site.admit || site.admit(req, res);
    if (admitted && buffered && hasBody && (in.has_header("Transfer-Encoding") || length > kMaxBufferedBody)) {
      res.status = 413;
      res.contentType = "text/plain; charset=utf-8";
      res.body = "413 request body too large\n";
      admitted = false;
    }
    if (admitted) return httplib::Server::HandlerResponse::Unhandled;
    fromResponse(res, out);
    out.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  }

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
    site.handle(req, res);
    fromResponse(res, out);
  }
};

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<HttpServer>> HttpServer::listen(const std::string& host, int port, Site site) {
  auto impl = std::make_unique<Impl>();
  impl->host = host;
  impl->site = std::move(site);
  auto& svr = impl->svr;
  // Address reuse lets a restart bind over connections in TIME_WAIT; port sharing between
  // listeners (httplib's default adds SO_REUSEPORT) is never allowed.
  svr.set_socket_options([](socket_t sock) {
    int yes = 1;
#ifdef _WIN32
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
  });
  auto tracker = impl->tracker;
  svr.new_task_queue = [tracker] { return new ThreadPerConnection(tracker); };
  svr.set_read_timeout(15, 0);
  // Headers and body leave in separate writes; without this, delayed ACKs add 40 ms.
  svr.set_tcp_nodelay(true);
  svr.set_keep_alive_max_count(100000);
  svr.set_keep_alive_timeout(90);
  svr.set_payload_max_length(std::numeric_limits<size_t>::max());
  Impl* self = impl.get();
  svr.set_pre_routing_handler(
      [self](const httplib::Request& in, httplib::Response& out) { return self->admit(in, out); });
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
  impl->svr.raiseBacklog();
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

int HttpServer::connections() const { return impl_->tracker->active(); }

void HttpServer::shutdown(int timeoutMs) {
  impl_->svr.stop();
  if (impl_->listener.joinable()) impl_->listener.join();

  if (timeoutMs > 0) impl_->tracker->waitIdle(std::chrono::milliseconds(timeoutMs));
}

}  // namespace tavro::api
