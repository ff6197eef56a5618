// Connections that say nothing cost no thread, the local window is served whatever peers on
// the network hold open, and a request whose peer goes away has its context cancelled.
#include "api/connection_gate.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "api/server.h"
#include "fakes/test_app.h"

namespace tavro::api {
namespace {

using namespace std::chrono_literals;

using testing::closeSocket;
using testing::connectLoopback;

// Polls `done` until it holds or 10 s pass; the conditions tested here hold within
// milliseconds, the bound only keeps a broken build from hanging.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

TEST(ConnectionGate, QuietConnectionsTakeNoThreadAndTheWindowIsServed) {
#ifdef _WIN32
  // A loopback connection costs tens of milliseconds under Wine, and the gate closes those
  // that stay quiet for 15 s: fewer of them, all made well within that time.
  constexpr int kQuiet = 100;
#else
  constexpr int kQuiet = 1000;
#endif
  testing::TestApp t;
  std::vector<std::intptr_t> quiet;
  for (int i = 0; i < kQuiet; ++i) {
    auto fd = connectLoopback(t.port());
    ASSERT_GE(fd, 0) << i;
    quiet.push_back(fd);
  }
  auto* server = t.app().httpSrv.get();
  ASSERT_TRUE(eventually([&] { return server->quietConnections() == kQuiet; })) << server->quietConnections();
  EXPECT_EQ(server->connections(), 0);

  auto a = testing::httpRequest(t.port(), "GET", "/api/ping", "", {{"X-Token", t.token()}});
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(server->quietConnections(), kQuiet);
  for (auto fd : quiet) closeSocket(fd);
}

#ifndef _WIN32
// Socket pairs stand in for peers on the network here; Windows has none.

TEST(ConnectionGate, QuietConnectionIsClosedAfterTheHeaderLimit) {
  std::atomic<int> served{0};
  GateLimits limits;
  limits.firstBytes = 50ms;
  ConnectionGate gate([&](Socket s) { ++served, close(s); }, limits);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  gate.admit(pair[0]);
  char c;
  EXPECT_EQ(read(pair[1], &c, 1), 0);  // closed by the gate, never served
  EXPECT_EQ(served, 0);
  EXPECT_EQ(gate.quiet(), 0);
  close(pair[1]);
}

// Two threads busy with peers from the network (socket pairs have no address on this
// computer); a connection from this computer still gets a thread, and a third network peer
// waits for one.
TEST(ConnectionGate, ConnectionsFromThisComputerHaveAReserveBeyondTheCap) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> served{0};
  GateLimits limits;
  limits.threads = 2;
  limits.localReserve = 1;
  ConnectionGate gate(
      [&](Socket s) {
        ++served;
        char c;
        (void)read(s, &c, 1);
        released.wait();
        close(s);
      },
      limits);

  std::vector<int> peers;
  for (int i = 0; i < 3; ++i) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(write(pair[1], "x", 1), 1);
    gate.admit(pair[0]);
    peers.push_back(pair[1]);
  }
  ASSERT_TRUE(eventually([&] { return served == 2; }));

  // A loopback connection pair made by hand: listen, connect, accept.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
  int client = connectLoopback(ntohs(a.sin_port));
  int accepted = accept(listener, nullptr, nullptr);
  ASSERT_EQ(write(client, "x", 1), 1);
  gate.admit(accepted);
  EXPECT_TRUE(eventually([&] { return served == 3; }));
  EXPECT_EQ(gate.serving(), 3);

  release.set_value();
  EXPECT_TRUE(eventually([&] { return served == 4; }));  // the queued network peer
  EXPECT_TRUE(gate.waitIdle(10s));
  for (int fd : peers) close(fd);
  close(client);
  close(listener);
}

#endif

TEST(ConnectionGate, RequestIsCancelledWhenItsPeerGoesAway) {
  std::promise<bool> outcome;
  std::atomic<bool> answered{false};
  auto server = HttpServer::listen("127.0.0.1", 0, [&](Request& req, Response& res) {
    bool cancelled = !req.ctx.sleepFor(std::chrono::seconds(30));
    if (!answered.exchange(true)) outcome.set_value(cancelled);
    res.body = "late";
  });
  ASSERT_TRUE(server.ok()) << server.error().text();
  (*server)->start();

  auto fd = connectLoopback((*server)->port());
  ASSERT_TRUE(testing::sendAll(fd, "GET /slow HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(eventually([&] { return (*server)->connections() == 1; }));
  closeSocket(fd);

  auto result = outcome.get_future();
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(result.get());
}

}  // namespace
}  // namespace tavro::api
