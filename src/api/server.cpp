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
#include <thread>

#ifndef _WIN32
#include <sys/socket.h>
#endif

#include "api/connection_gate.h"
#include "core/log.h"
#include "util/text.h"

namespace tavro::api {
namespace {

constexpr int kBacklog = 512;
constexpr size_t kMaxBufferedBody = 4194304;

// httplib keeps its per-connection handler private; an explicit instantiation may name
// private members, so this hands it out. Called on a plain httplib::Server, it is httplib's
// own: it reads requests on the connection, answers them and closes it.
struct ServeConnectionTag {};
bool (httplib::Server::*serveConnection(ServeConnectionTag))(socket_t);
template <bool (httplib::Server::*M)(socket_t)>
struct ExposeServeConnection {
  friend bool (httplib::Server::*serveConnection(ServeConnectionTag))(socket_t) { return M; }
};
template struct ExposeServeConnection<&httplib::Server::process_and_close_socket>;

// The connection a serving thread is on, for watching it while a request is handled.
thread_local Socket currentConnection = static_cast<Socket>(-1);

// Accepts connections and hands each to the gate. httplib calls the task queue's enqueue on
// its accepting thread; run there, the handler only passes the socket on.
class AcceptingServer : public httplib::Server {
 public:
  ConnectionGate* gate = nullptr;

  // Listening again on a listening socket only changes its backlog; a prebuilt library keeps
  // the small one it was built with.
  void raiseBacklog() {
#ifndef _WIN32
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, kBacklog);
#endif
  }
  socket_t listeningSocket() const { return svr_sock_; }

 private:
  bool process_and_close_socket(socket_t sock) override {
    gate->admit(static_cast<Socket>(sock));
    return true;
  }
};

class AcceptInPlace : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

// Holds the routes and time limits and serves the connections the gate lets through. httplib
// serves a connection only while its server's socket is set, so this one borrows the
// accepting server's and lets go of it at shutdown, which ends every keep-alive wait.
class ServingServer : public httplib::Server {
 public:
  void open(socket_t listening) { svr_sock_ = listening; }
  void close() { svr_sock_ = INVALID_SOCKET; }
  void serve(Socket sock) {
    currentConnection = sock;
    httplib::Server& plain = *this;
    (plain.*serveConnection(ServeConnectionTag{}))(static_cast<socket_t>(sock));
    currentConnection = static_cast<Socket>(-1);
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
  if (in.stream) {
    out.set_chunked_content_provider(in.contentType, [stream = std::move(in.stream)](size_t, httplib::DataSink& sink) {
      bool whole = stream([&sink](const char* data, size_t len) { return sink.write(data, len); });
      if (whole) sink.done();
      return whole;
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
  AcceptingServer accepting;
  ServingServer svr;
  std::unique_ptr<ConnectionGate> gate =
      std::make_unique<ConnectionGate>([this](Socket s) { svr.serve(s); });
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
    req.ctx = Context::background().withCancel();
    std::unique_ptr<ConnectionGate::Watch> watch;
    if (currentConnection != static_cast<Socket>(-1)) watch = gate->watch(currentConnection, req.ctx);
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
  auto& accepting = impl->accepting;
  accepting.gate = impl->gate.get();
  // Address reuse lets a restart bind over connections in TIME_WAIT; port sharing between
  // listeners (httplib's default adds SO_REUSEPORT) is never allowed.
  accepting.set_socket_options([](socket_t sock) {
    int yes = 1;
#ifdef _WIN32
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
  });
  accepting.new_task_queue = [] { return new AcceptInPlace; };
  // Headers and body leave in separate writes; without this, delayed ACKs add 40 ms.
  // Accepted connections take the option from the listening socket.
  accepting.set_tcp_nodelay(true);
  accepting.set_read_timeout(15, 0);
  svr.set_read_timeout(15, 0);
  svr.set_keep_alive_max_count(100000);
  // A kept-alive connection waits for its next request as long as a new one waits for its
  // headers; the client opens a new connection after that, which costs no thread while quiet.
  svr.set_keep_alive_timeout(15);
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
    impl->port = accepting.bind_to_any_port(host);
    if (impl->port <= 0) return errorf("listen tcp {}:0: {}", host, std::strerror(errno ? errno : EADDRNOTAVAIL));
  } else {
    if (!accepting.bind_to_port(host, port))
      return errorf("listen tcp {}:{}: bind: {}", host, port, std::strerror(errno ? errno : EADDRINUSE));
    impl->port = port;
  }
  accepting.raiseBacklog();
  svr.open(accepting.listeningSocket());
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

HttpServer::~HttpServer() { shutdown(0); }

int HttpServer::port() const { return impl_->port; }

std::string HttpServer::address() const { return impl_->host + ":" + std::to_string(impl_->port); }

void HttpServer::start() {
  impl_->listener = std::thread([impl = impl_.get()] {
    if (!impl->accepting.listen_after_bind()) logf("http: serving on {}:{} ended", impl->host, impl->port);
  });
  // stop() only reaches a server that has started listening; wait for that so an early
  // shutdown cannot leave the listener blocked forever.
  for (int i = 0; i < 2000 && !impl_->accepting.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int HttpServer::connections() const { return impl_->gate->serving(); }

int HttpServer::quietConnections() const { return impl_->gate->quiet(); }

void HttpServer::shutdown(int timeoutMs) {
  impl_->accepting.stop();
  if (impl_->listener.joinable()) impl_->listener.join();
  impl_->gate->stop();
  impl_->svr.close();
  if (timeoutMs > 0) impl_->gate->waitIdle(std::chrono::milliseconds(timeoutMs));
}

}  // namespace tavro::api
