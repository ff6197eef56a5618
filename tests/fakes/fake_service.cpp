#include "fakes/fake_service.h"

#include <fmt/format.h>
#include <httplib.h>
#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <condition_variable>
#include <map>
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

// httplib listens with a backlog of 5; a dozen clients connecting at once would overflow it
// and the dropped connection attempts would be retried only a second later.
class Server : public httplib::Server {
 public:
  void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
};

// httplib notices stop() only between requests, so a connection that a client keeps open
// (as connection pools do) would hold the destructor until the keep-alive timeout. Shutting
// down every socket on the service's local port ends them at once. Windows has no list of a
// process's descriptors to look through: there the keep-alive timeout is short instead.
#ifdef _WIN32
constexpr time_t kKeepAliveSeconds = 1;
void shutdownAcceptedSockets(int) {}
#else
constexpr time_t kKeepAliveSeconds = 5;  // httplib's default
void shutdownAcceptedSockets(int port) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/dev/fd", ec), end; !ec && it != end; it.increment(ec)) {
    int fd = std::atoi(it->path().filename().c_str());
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_family == AF_INET &&
        ntohs(local.sin_port) == port)
      ::shutdown(fd, SHUT_RDWR);
  }
}
#endif

// Piece of a generated body handed to the socket at a time.
constexpr size_t kStreamChunk = 256 * 1024;

}  // namespace

std::string RecordedRequest::header(std::string_view name) const { return firstValue(headers, name, true); }
std::string RecordedRequest::queryValue(std::string_view key) const { return firstValue(query, key, false); }

struct FakeService::Impl {
  Server server;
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
  srv.set_tcp_nodelay(true);
  srv.set_keep_alive_max_count(1'000'000);
  srv.set_keep_alive_timeout(kKeepAliveSeconds);
  srv.new_task_queue = [&impl] { return new ConnectionThreads(impl.connections); };
  auto handler = [&impl](const httplib::Request& req, httplib::Response& res) { impl.serve(req, res); };
  srv.Get(".*", handler).Post(".*", handler).Put(".*", handler).Patch(".*", handler).Delete(".*", handler);
  impl.port = srv.bind_to_any_port("127.0.0.1");
  if (impl.port <= 0) throw std::runtime_error("fake service: cannot bind a loopback port");
  srv.widenBacklog();
  impl.listener = std::thread([&srv] { srv.listen_after_bind(); });
  // stop() is ignored until the accept loop has started.
  while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeService::~FakeService() {
  impl_->closing = true;
  impl_->server.stop();
  impl_->listener.join();
  shutdownAcceptedSockets(impl_->port);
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

}  // namespace tavro::testing
