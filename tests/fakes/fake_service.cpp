#include "fakes/fake_service.h"

#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <variant>

#include "core/json_impl.h"
#include "core/strings.h"
#include "platform/crypto.h"
#include "util/files.h"
#include "util/ids.h"

namespace tavro::testing {
namespace {

std::string firstValue(const NameValues& list, std::string_view key, bool anyCase) {
  for (const auto& [k, v] : list)
    if (anyCase ? equalFold(k, key) : k == key) return v;
  return {};
}

struct Stream {
  uint64_t size = 0;
  char fill = 0;
};

struct Stall {
  std::string bytes;
  size_t sentBefore = 0;
};

using Route = std::variant<FakeHandler, Stream, Stall>;

struct Connections {
  std::mutex mu;
  std::condition_variable ended;
  int accepted = 0;
  int live = 0;  // connection threads still running
};

// One detached thread per accepted connection, counted so the service can tell how many
// connections clients opened and can wait for all of them before it goes away.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(Connections& c) : c_(c) {}

  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lk(c_.mu);
      ++c_.accepted;
      ++c_.live;
    }
    std::function<void()> run = [fn = std::move(fn), &c = c_]() mutable {
      fn();
      fn = nullptr;
      std::lock_guard lk(c.mu);
      --c.live;
      c.ended.notify_all();
    };
    try {
      std::thread(run).detach();
    } catch (const std::system_error&) {
      run();  // no thread to spare: serve this connection on the accepting thread
    }
  }

  void shutdown() override {}

 private:
  Connections& c_;
};

RecordedRequest recordOf(const httplib::Request& req) {
  RecordedRequest r;
  r.method = req.method;
  r.path = req.path;
  r.target = req.target;
  r.query.assign(req.params.begin(), req.params.end());
  r.headers.assign(req.headers.begin(), req.headers.end());
  r.body = req.body;
  return r;
}

// httplib serves a connection in a private member; an explicit instantiation may name
// private members, so this hands it out. Called on a server that does not override it, it is
// httplib's own: it reads requests on the connection, answers them and closes it.
struct ServeTag {};
bool (httplib::Server::*serveConnection(ServeTag))(socket_t);
template <bool (httplib::Server::*M)(socket_t)>
struct ExposeServe {
  friend bool (httplib::Server::*serveConnection(ServeTag))(socket_t) { return M; }
};
template struct ExposeServe<&httplib::Server::process_and_close_socket>;

// Holds the routes and serves the connections the accepting server hands over. httplib
// serves a connection only while its server's socket is set: it borrows the accepting one's.
class RouteServer : public httplib::Server {
 public:
  void open(socket_t listening) { svr_sock_ = listening; }
  void close() { svr_sock_ = INVALID_SOCKET; }
  bool serve(socket_t sock) {
    httplib::Server& plain = *this;
    return (plain.*serveConnection(ServeTag{}))(sock);
  }
};

// Accepts connections and keeps the open ones. httplib notices stop() only between requests,
// so a connection that a client keeps open (as connection pools do) would hold the destructor
// until the keep-alive timeout; shutting the kept sockets down ends them at once.
class Server : public httplib::Server {
 public:
  RouteServer* routes = nullptr;

  // httplib listens with a backlog of 5; a dozen clients connecting at once would overflow it
  // and the dropped connection attempts would be retried only a second later.
  void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
  socket_t listening() const { return svr_sock_; }
  void endConnections() {
    std::lock_guard lk(mu_);
#ifdef _WIN32
    for (socket_t sock : open_) ::shutdown(sock, SD_BOTH);
#else
    for (socket_t sock : open_) ::shutdown(sock, SHUT_RDWR);
#endif
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    {
      std::lock_guard lk(mu_);
      open_.insert(sock);
    }
    bool ok = routes->serve(sock);
    std::lock_guard lk(mu_);
    open_.erase(open_.find(sock));  // one entry: the number may already be reused
    return ok;
  }

  std::mutex mu_;
  std::multiset<socket_t> open_;
};

// Piece of a generated body handed to the socket at a time.
constexpr size_t kStreamChunk = 256 * 1024;

}  // namespace

std::string RecordedRequest::header(std::string_view name) const { return firstValue(headers, name, true); }
std::string RecordedRequest::queryValue(std::string_view key) const { return firstValue(query, key, false); }

struct FakeService::Impl {
  Server server;
  RouteServer serving;
  std::thread listener;
  int port = 0;

  std::atomic<bool> closing{false};  // ends stalled answers
  std::mutex mu;  // guards routes and records
  std::map<std::string, Route> routes;
  std::vector<RecordedRequest> records;
  Connections connections;

  void serve(const httplib::Request& req, httplib::Response& res);
  void route(std::string methodAndPath, Route r) {
    std::lock_guard lk(mu);
    routes.insert_or_assign(std::move(methodAndPath), std::move(r));
  }
};

void FakeService::Impl::serve(const httplib::Request& req, httplib::Response& res) {
  RecordedRequest rec = recordOf(req);
  std::optional<Route> found;
  {
    std::lock_guard lk(mu);
    records.push_back(rec);
    auto it = routes.find(rec.method + " " + rec.path);
    if (it == routes.end() && rec.method == "HEAD") it = routes.find("GET " + rec.path);
    if (it != routes.end()) found = it->second;
  }
  if (!found) {
    res.status = 404;
    res.set_content("not found", "text/plain");
    return;
  }
  // A 200 leaves the status unset: httplib then answers 200, or 206 with the requested part
  // when the request asks for a range (an explicit 200 would send the part as if whole).
  if (const auto* s = std::get_if<Stream>(&*found)) {
    res.set_content_provider(s->size, "application/octet-stream",
                             [chunk = std::string(kStreamChunk, s->fill)](size_t, size_t length, httplib::DataSink& sink) {
                               return sink.write(chunk.data(), std::min(length, chunk.size()));
                             });
    return;
  }
  if (const auto* s = std::get_if<Stall>(&*found)) {
    res.set_content_provider(s->bytes.size(), "application/octet-stream",
                             [this, stall = *s](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset < stall.sentBefore)
                                 return sink.write(stall.bytes.data() + offset, stall.sentBefore - offset);
                               while (!closing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                               return false;
                             });
    return;
  }
  FakeAnswer a = std::get<FakeHandler>(*found)(rec);
  if (a.delay.count() > 0) std::this_thread::sleep_for(a.delay);
  if (a.status != 200) res.status = a.status;
  for (const auto& [k, v] : a.headers) res.set_header(k, v);
  res.set_content(a.body, a.contentType);
}

FakeService::FakeService() : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  auto& srv = impl.server;
  auto& routes = impl.serving;
  srv.routes = &routes;
  srv.set_tcp_nodelay(true);
  routes.set_tcp_nodelay(true);
  routes.set_keep_alive_max_count(1'000'000);
  srv.new_task_queue = [&impl] { return new ConnectionThreads(impl.connections); };
  auto handler = [&impl](const httplib::Request& req, httplib::Response& res) { impl.serve(req, res); };
  routes.Get(".*", handler).Post(".*", handler).Put(".*", handler).Patch(".*", handler).Delete(".*", handler);
  impl.port = srv.bind_to_any_port("127.0.0.1");
  if (impl.port <= 0) throw std::runtime_error("fake service: cannot bind a loopback port");
  srv.widenBacklog();
  routes.open(srv.listening());
  impl.listener = std::thread([&srv] { srv.listen_after_bind(); });
  // stop() is ignored until the accept loop has started.
  while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeService::~FakeService() {
  impl_->closing = true;
  impl_->server.stop();
  impl_->listener.join();
  impl_->serving.close();
  impl_->server.endConnections();
  auto& c = impl_->connections;
  std::unique_lock lk(c.mu);
  c.ended.wait(lk, [&c] { return c.live == 0; });
}

int FakeService::port() const { return impl_->port; }
std::string FakeService::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void FakeService::answer(std::string methodAndPath, FakeAnswer a) { script(std::move(methodAndPath), {std::move(a)}); }

void FakeService::json(const std::string& path, std::string body, int status) {
  FakeAnswer a;
  a.status = status;
  a.body = std::move(body);
  answer("GET " + path, std::move(a));
}

void FakeService::file(const std::string& path, std::string bytes) {
  FakeAnswer a;
  a.body = std::move(bytes);
  a.contentType = "application/octet-stream";
  answer("GET " + path, std::move(a));
}

void FakeService::script(std::string methodAndPath, std::vector<FakeAnswer> answers) {
  if (answers.empty()) throw std::invalid_argument("fake service: empty script for " + methodAndPath);
  auto next = std::make_shared<std::atomic<size_t>>(0);
  handle(std::move(methodAndPath), [answers = std::move(answers), next](const RecordedRequest&) {
    return answers[std::min(next->fetch_add(1), answers.size() - 1)];
  });
}

void FakeService::handle(std::string methodAndPath, FakeHandler fn) { impl_->route(std::move(methodAndPath), std::move(fn)); }

void FakeService::stream(const std::string& path, uint64_t size, char fill) { impl_->route("GET " + path, Stream{size, fill}); }

void FakeService::stall(const std::string& path, std::string bytes, size_t sentBefore) {
  impl_->route("GET " + path, Stall{std::move(bytes), sentBefore});
}

std::string FakeService::streamSHA1(uint64_t size, char fill) {
  platform::Digest sha(platform::DigestKind::sha1);
  const std::string chunk(kStreamChunk, fill);
  for (uint64_t left = size; left > 0;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
    sha.update(std::string_view(chunk).substr(0, n));
    left -= n;
  }
  return hexLower(sha.finish());
}

std::vector<RecordedRequest> FakeService::requests() const {
  std::lock_guard lk(impl_->mu);
  return impl_->records;
}

size_t FakeService::count(std::string_view methodAndPath) const {
  std::lock_guard lk(impl_->mu);
  if (methodAndPath.empty()) return impl_->records.size();
  return static_cast<size_t>(std::count_if(impl_->records.begin(), impl_->records.end(),
                                           [&](const RecordedRequest& r) { return r.method + " " + r.path == methodAndPath; }));
}

void FakeService::clearRecords() {
  std::lock_guard lk(impl_->mu);
  impl_->records.clear();
}

int FakeService::connectionsAccepted() const {
  std::lock_guard lk(impl_->connections.mu);
  return impl_->connections.accepted;
}

Endpoints FakeService::endpoints() const { return endpointsAllAt(url()); }

void FakeService::writeEndpointsFile(const std::filesystem::path& dataDir) const {
  auto st = writeJSON(dataDir / "endpoints.json", toJson(endpoints()));
  if (!st) throw std::runtime_error(st.error().text());
}

NameValues parseForm(std::string_view text) {
  auto decode = [](std::string_view part) {
    std::string out;
    for (size_t i = 0; i < part.size(); ++i) {
      if (part[i] == '+') {
        out += ' ';
      } else if (part[i] == '%' && i + 2 < part.size()) {
        out += static_cast<char>(std::stoi(std::string(part.substr(i + 1, 2)), nullptr, 16));
        i += 2;
      } else {
        out += part[i];
      }
    }
    return out;
  };
  NameValues out;
  while (!text.empty()) {
    size_t amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    size_t eq = pair.find('=');
    out.emplace_back(decode(pair.substr(0, eq)), eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1)));
    text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
  }
  return out;
}

std::string formValue(const NameValues& pairs, std::string_view key) {
  for (const auto& [k, v] : pairs)
    if (k == key) return v;
  return {};
}

}  // namespace tavro::testing
