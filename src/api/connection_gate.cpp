/*
 * Holds accepted connections in a single poll set until their first bytes arrive, then hands each
 * to a detached serving thread within the thread caps, or queues it. One poll thread, woken
 * through a loopback UDP socket, dispatches ready connections, closes those that stay quiet too
 * long, and every 250 ms checks the connections registered through watch() for a peer that went
 * away, cancelling their contexts. All lists and counters live in a shared State under one mutex;
 * serving threads and Watch handles hold shared ownership of it. stop() must finish before State's
 * poll thread is gone, which the destructor ensures.
 */
#include "api/connection_gate.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tavro::api {
namespace {

using SteadyClock = std::chrono::steady_clock;
// How often the served connections are checked for a peer that went away, and so the
// longest wait of the poll thread; registering a request does not wake it, which would cost
// every request a context switch.
constexpr auto kWatchEvery = std::chrono::milliseconds(250);

#ifdef _WIN32
using PollFd = WSAPOLLFD;
constexpr short kReadable = POLLRDNORM;
// WSAPoll refuses output-only flags in `events` (WSAEINVAL) and has no POLLRDHUP: served
// connections are asked for readability, and a peer that closed shows as POLLHUP.
constexpr short kWatchFor = POLLRDNORM;
constexpr short kPeerGone = POLLHUP | POLLERR | POLLNVAL;
int pollSockets(std::vector<PollFd>& fds, int timeoutMs) {
  return WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs);
}
void closeSocket(Socket s) {
  ::shutdown(s, SD_BOTH);
  ::closesocket(s);
}
#else
using PollFd = pollfd;
constexpr short kReadable = POLLIN;
#ifdef POLLRDHUP
constexpr short kPeerGone = POLLRDHUP | POLLHUP | POLLERR | POLLNVAL;
#else
constexpr short kPeerGone = POLLHUP | POLLERR | POLLNVAL;
#endif
// Only the peer-gone flags are requested, so a served connection whose peer has merely sent more
// bytes is not reported as gone.
constexpr short kWatchFor = kPeerGone;
int pollSockets(std::vector<PollFd>& fds, int timeoutMs) {
  return ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeoutMs);
}
void closeSocket(Socket s) {
  ::shutdown(s, SHUT_RDWR);
  ::close(s);
}
#endif

bool fromThisComputer(Socket s) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getpeername(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return false;
  if (addr.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(addr);
    return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
  }
  if (addr.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    // An IPv4-mapped address keeps the IPv4 address in its last four bytes, so byte 12 is its
    // first octet.
    return IN6_IS_ADDR_V4MAPPED(&v6) && reinterpret_cast<const unsigned char*>(&v6)[12] == 127;
  }
  return false;
}

// A UDP socket connected to itself: a byte sent to it ends the poll thread's wait. Sockets,
// unlike pipes, can be polled together with connections on every system.
struct Waker {
  Socket s = static_cast<Socket>(-1);
  bool ok = false;

  // Binds to port 0 on loopback, reads back the port the system chose, and connects to it so each
  // send arrives at this same socket; if any step fails, ok stays false, wake() does nothing and
  // new connections are noticed only when the 250 ms poll wait ends.
  Waker() {
    s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ok = s != static_cast<Socket>(-1) && ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
         ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
         ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
#ifdef _WIN32
    u_long on = 1;
    // Non-blocking, so the recv loop in drain() stops once the socket is empty; the other systems
    // get the same effect from MSG_DONTWAIT.
    if (ok) ::ioctlsocket(s, FIONBIO, &on);
#endif
  }
  ~Waker() {
    if (s != static_cast<Socket>(-1)) closeSocket(s);
  }
  void wake() const {
    if (ok) (void)::send(s, "w", 1, 0);
  }
  void drain() const {
    char buf[64];
#ifdef _WIN32
    while (::recv(s, buf, sizeof buf, 0) > 0) {
    }
#else
    while (::recv(s, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
#endif
  }
};

}  // namespace

// Shared with each detached serving thread and each Watch, so it outlives the gate for as long as
// any of them still runs.
struct ConnectionGate::State : std::enable_shared_from_this<State> {
  struct Quiet {
    Socket s;
    bool local;
    // Time of admission, from which the firstBytes limit is counted.
    SteadyClock::time_point since;
  };
  struct Watched {
    Socket s;
    Context ctx;
  };

  Serve serve;
  GateLimits limits;
  Waker waker;
  std::thread poller;

  mutable std::mutex mu;
  std::condition_variable idle;
  bool stopped = false;
  // Connections currently on a thread; it may exceed limits.threads by up to localReserve, for
  // local connections only.
  int serving = 0;
  std::vector<Quiet> quiet;
  std::deque<Socket> localQueue, otherQueue;
  std::map<uint64_t, Watched> watched;
  uint64_t nextWatch = 1;

  // A connection with bytes to read: onto a thread when the caps allow, else into the queue.
  void dispatchLocked(Socket s, bool local) {
    // With the defaults (256 threads, 64 reserve), a LAN connection gets a thread while fewer than
    // 256 are serving, a local one while fewer than 320 are; otherwise it waits in its queue.
    bool room = serving < limits.threads || (local && serving < limits.threads + limits.localReserve);
    if (!room) {
      (local ? localQueue : otherQueue).push_back(s);
      return;
    }
    ++serving;
    std::thread([self = shared_from_this(), s] { self->serveFrom(s); }).detach();
  }

  // Serves `s`, then whatever waits in the queue that this thread may take.
  void serveFrom(Socket s) {
    // The thread stays counted in serving while it moves to the next queued connection, so taking
    // from a queue never raises the count.
    for (;;) {
      serve(s);
      std::lock_guard lk(mu);
      if (!localQueue.empty()) {
        s = localQueue.front();
        localQueue.pop_front();
      } else if (!otherQueue.empty() && serving <= limits.threads) {
        s = otherQueue.front();
        otherQueue.pop_front();
      } else {
        // Wakes the destructor or waitIdle once the last serving thread finishes.
        if (--serving == 0) idle.notify_all();
        return;
      }
    }
  }

  void pollLoop() {
    auto lastWatch = SteadyClock::now();
    std::vector<PollFd> fds;
    for (;;) {
      {
        std::lock_guard lk(mu);
        if (stopped) return;
        // The poll set is rebuilt each round from the quiet list, so connections admitted since
        // then are included; index 0 is always the waker.
        fds.assign(1, PollFd{waker.s, kReadable, 0});
        for (const Quiet& q : quiet) fds.push_back(PollFd{q.s, kReadable, 0});
      }
      // On a poll error, the short sleep keeps the loop from spinning.
      if (pollSockets(fds, static_cast<int>(kWatchEvery.count())) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (fds[0].revents) waker.drain();

      auto now = SteadyClock::now();
      std::vector<Socket> expired;
      {
        std::lock_guard lk(mu);
        if (stopped) return;
        for (size_t i = 1; i < fds.size(); ++i) {
          if (!fds[i].revents) continue;
          // The socket is looked up again because admit() may have evicted and closed it while the
          // poll ran; a socket no longer listed is skipped.
          auto it = std::find_if(quiet.begin(), quiet.end(), [&](const Quiet& q) { return q.s == fds[i].fd; });
          if (it == quiet.end()) continue;
          bool local = it->local;
          quiet.erase(it);
          dispatchLocked(fds[i].fd, local);
        }
        // With the default 15 s, a connection admitted at time 0 that has sent nothing is closed
        // on the first round at or after 15 s; the sockets are closed after the lock is released.
        std::erase_if(quiet, [&](const Quiet& q) {
          if (now - q.since < limits.firstBytes) return false;
          expired.push_back(q.s);
          return true;
        });
      }
      for (Socket s : expired) closeSocket(s);
      if (now - lastWatch >= kWatchEvery) {
        lastWatch = now;
        cancelGone();
      }
    }
  }

  // Cancels the requests whose peers have closed their side of the connection.
  void cancelGone() {
    // Copies the watch list under the lock so the poll itself runs without holding the mutex.
    std::vector<Watched> list;
    {
      std::lock_guard lk(mu);
      for (const auto& [id, w] : watched) list.push_back(w);
    }
    std::vector<PollFd> fds;
    for (const Watched& w : list) fds.push_back(PollFd{w.s, kWatchFor, 0});
    // A zero timeout: this only reads the current state and never blocks the poll loop.
    if (fds.empty() || pollSockets(fds, 0) <= 0) return;
    for (size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents & kPeerGone) list[i].ctx.cancel();
  }
};

ConnectionGate::ConnectionGate(Serve serve, GateLimits limits) : state_(std::make_shared<State>()) {
  state_->serve = std::move(serve);
  state_->limits = limits;
  // A raw pointer is enough: stop() joins this thread before state_ can be released.
  state_->poller = std::thread([s = state_.get()] { s->pollLoop(); });
}

// After stop(), blocks until every serving thread has decremented serving, with no time limit.
ConnectionGate::~ConnectionGate() {
  stop();
  std::unique_lock lk(state_->mu);
  state_->idle.wait(lk, [&] { return state_->serving == 0; });
}

void ConnectionGate::admit(Socket s) {
  // Classified before taking the lock, since getpeername is a system call.
  bool local = fromThisComputer(s);
  Socket evicted = static_cast<Socket>(-1);
  {
    std::lock_guard lk(state_->mu);
    if (state_->stopped) {
      evicted = s;
    } else {
      // At the quiet limit, the longest-waiting connection (the front, since entries are appended
      // in arrival order) is evicted to make room; after stop() the new connection itself is
      // closed instead.
      if (static_cast<int>(state_->quiet.size()) >= state_->limits.quiet) {
        evicted = state_->quiet.front().s;
        state_->quiet.erase(state_->quiet.begin());
      }
      state_->quiet.push_back({s, local, SteadyClock::now()});
    }
  }
  if (evicted != static_cast<Socket>(-1)) closeSocket(evicted);
  // Wakes the poll thread so the new socket joins the poll set at once rather than after up to 250
  // ms.
  state_->waker.wake();
}

void ConnectionGate::stop() {
  std::vector<Socket> closing;
  {
    std::lock_guard lk(state_->mu);
    // A second call returns at once, which lets the destructor call stop() after an explicit stop.
    if (state_->stopped) return;
    state_->stopped = true;
    for (const auto& q : state_->quiet) closing.push_back(q.s);
    closing.insert(closing.end(), state_->localQueue.begin(), state_->localQueue.end());
    closing.insert(closing.end(), state_->otherQueue.begin(), state_->otherQueue.end());
    state_->quiet.clear();
    state_->localQueue.clear();
    state_->otherQueue.clear();
  }
  state_->waker.wake();
  // The sockets are closed only after the poll thread has ended, so it is never polling one that
  // is being closed.
  if (state_->poller.joinable()) state_->poller.join();
  for (Socket s : closing) closeSocket(s);
}

bool ConnectionGate::waitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lk(state_->mu);
  // Returns false when the limit passes with threads still serving.
  return state_->idle.wait_for(lk, limit, [&] { return state_->serving == 0; });
}

int ConnectionGate::serving() const {
  std::lock_guard lk(state_->mu);
  return state_->serving;
}

int ConnectionGate::quiet() const {
  std::lock_guard lk(state_->mu);
  return static_cast<int>(state_->quiet.size());
}

std::unique_ptr<ConnectionGate::Watch> ConnectionGate::watch(Socket s, Context ctx) {
  std::lock_guard lk(state_->mu);
  // Ids only grow, so a Watch never removes an entry that belongs to another.
  uint64_t id = state_->nextWatch++;
  state_->watched.emplace(id, State::Watched{s, std::move(ctx)});
  return std::make_unique<Watch>(state_, id);
}

ConnectionGate::Watch::~Watch() {
  std::lock_guard lk(state_->mu);
  // Removing the entry ends the cancellation for this context; the shared state keeps this valid
  // even after the gate is destroyed.
  state_->watched.erase(id_);
}

}  // namespace tavro::api
