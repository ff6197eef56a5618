// The router client against a real UPnP daemon, Debian's miniupnpd, on a network of namespaces
// that real_gateway.sh builds around this program: it runs on the "home" computer, the daemon
// on the router, and a friend connects from the "internet" behind the router. The daemon's own
// state (its answers, its lease file, its log) tells what it did.
//
// Where the router has no firewall chains for its rules, the daemon refuses every mapping; the
// mapping steps then report themselves skipped with the reason and the daemon's own words,
// after every step before them has run.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/utf8_path.h"
#include "fakes/fake_service.h"
#include "netreach/upnp.h"
#include "remote/http_client.h"
#include "servers/server_fixture.h"
#include "util/file_io.h"

namespace tavro::netreach {
namespace {

// What real_gateway.sh tells about the network it built.
struct Network {
  std::string lanIP;     // the router's address on the home network
  std::string homeIP;    // this computer's
  std::string wanIP;     // the router's external address
  std::string internet;  // the namespace file of the internet side
  std::string log;       // the daemon's log
  std::string leases;    // the daemon's lease file
  std::string noFirewall;  // why the router cannot forward anything; empty when it can
};

const Network& network() {
  static const Network n = [] {
    auto env = [](const char* name) {
      const char* v = std::getenv(name);
      return std::string(v ? v : "");
    };
    return Network{env("TAVRO_GATEWAY_LAN_IP"), env("TAVRO_GATEWAY_HOME_IP"),  env("TAVRO_GATEWAY_WAN_IP"),
                   env("TAVRO_GATEWAY_INTERNET"), env("TAVRO_GATEWAY_LOG"),    env("TAVRO_GATEWAY_LEASES"),
                   env("TAVRO_GATEWAY_NO_FIREWALL")};
  }();
  return n;
}

std::string daemonLog() {
  auto text = readFile(pathFromUtf8(network().log));
  return text ? *text : "";
}

// The daemon's log lines after `from` that hold any of `words`.
std::string logLines(size_t from, const std::vector<std::string>& words) {
  std::istringstream in(daemonLog().substr(std::min(from, daemonLog().size())));
  std::string out, line;
  while (std::getline(in, line))
    for (const auto& w : words)
      if (line.find(w) != std::string::npos) {
        out += line + "\n";
        break;
      }
  return out;
}

// The lease file's lines ("TCP:25565:192.168.77.2:25565:expiry:description"); none when the
// daemon holds no mapping.
std::vector<std::string> leases() {
  std::vector<std::string> out;
  auto text = readFile(pathFromUtf8(network().leases));
  if (!text) return out;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// The lease line that starts with `prefix`; empty when there is none.
std::string lease(const std::string& prefix) {
  for (const auto& l : leases())
    if (l.rfind(prefix, 0) == 0) return l;
  return {};
}

// The daemon's record of one mapping, asked over UPnP.
Result<std::string> entry(const Context& ctx, const UpnpGateway& gw, const std::string& protocol, int port) {
  return gw.soap(ctx, "GetSpecificPortMappingEntry",
                 "<NewRemoteHost></NewRemoteHost><NewExternalPort>" + std::to_string(port) +
                     "</NewExternalPort><NewProtocol>" + protocol + "</NewProtocol>");
}

// A TCP listener on every address of this computer, standing in for the game server.
class Listener {
 public:
  explicit Listener(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0;
  }
  ~Listener() { close(fd_); }
  bool ok() const { return ok_; }
  // The address of the next peer, waiting up to 5 s; empty when none came.
  std::string acceptPeer() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return {};
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int c = accept(fd_, reinterpret_cast<sockaddr*>(&peer), &len);
    if (c < 0) return {};
    close(c);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    return text;
  }

 private:
  int fd_;
  bool ok_ = false;
};

// A friend on the internet connecting to the router's external address: true when the
// connection is made within 5 s. The connecting thread alone moves into the internet's
// namespace; a socket stays in the namespace it was made in.
bool friendConnects(int port) {
  bool connected = false;
  std::thread([&] {
    int ns = open(network().internet.c_str(), O_RDONLY | O_CLOEXEC);
    if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) {
      ADD_FAILURE() << "cannot enter " << network().internet;
      if (ns >= 0) close(ns);
      return;
    }
    close(ns);
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval limit{5, 0};
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, network().wanIP.c_str(), &a.sin_addr);
    connected = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
  }).join();
  return connected;
}

void expectTheNetwork() {
  ASSERT_FALSE(network().lanIP.empty()) << "run through tests/netreach/real_gateway.sh, which builds the network";
}

// The router found over SSDP multicast, as the launcher finds it.
Result<UpnpGateway> findRouter(const Context& ctx) {
  GatewayFinder finder;
  return finder.discoverGateway(ctx, "239.255.255.250:1900");
}

class RealGateway : public ::testing::Test {
 protected:
  void SetUp() override { expectTheNetwork(); }
  Context ctx = Context::background();
};

TEST_F(RealGateway, FoundOverMulticastWithItsDescriptionAndExternalAddress) {
  auto gw = findRouter(ctx);
  ASSERT_TRUE(gw) << gw.error().text() << "\n" << daemonLog();
  auto control = parseURL(gw->controlURL);
  ASSERT_TRUE(control) << gw->controlURL;
  EXPECT_EQ(control->host, network().lanIP);
  // miniupnpd describes itself as an IGD version 2 with the service three devices down.
  EXPECT_EQ(gw->serviceType, "urn:schemas-upnp-org:service:WANIPConnection:2");
  EXPECT_EQ(gw->localIP, network().homeIP);
  EXPECT_NE(logLines(0, {"SSDP M-SEARCH from " + network().homeIP}), "");

  auto ip = gw->externalIP(ctx);
  ASSERT_TRUE(ip) << ip.error().text();
  EXPECT_EQ(*ip, network().wanIP);
}

TEST_F(RealGateway, MappingsAreMadeReachableAndRemoved) {
  auto gw = findRouter(ctx);
  ASSERT_TRUE(gw) << gw.error().text();

  // The rules allow ports from 1024 only: port 80 is refused with lease 0 and again with the
  // one-day lease.
  size_t logAt = daemonLog().size();
  auto refused = gw->addMapping(ctx, "TCP", 80, "Tavro web");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "роутер отказал (500 Action not authorized)");
  std::string tries = logLines(logAt, {"AddPortMapping: ext port 80 "});
  EXPECT_EQ(std::count(tries.begin(), tries.end(), '\n'), 2) << tries;
  EXPECT_NE(tries.find("leaseduration=86400"), std::string::npos) << tries;

  Listener game(25565);
  ASSERT_TRUE(game.ok());
  logAt = daemonLog().size();
  // miniupnpd keeps a description as its XML text (entities undecoded), so markup characters
  // would not read back as sent; UTF-8 does.
  const std::string description = "Tavro Дом";
  auto added = gw->addMapping(ctx, "TCP", 25565, description);
  if (!added && !network().noFirewall.empty())
    GTEST_SKIP() << "the router cannot forward ports here: " << network().noFirewall << ". AddPortMapping: "
                 << added.error().text() << "; miniupnpd says:\n"
                 << logLines(logAt, {"fail", "rror"});
  ASSERT_TRUE(added) << added.error().text() << "\n" << logLines(logAt, {""});
  // A lease of 0 is taken at once (miniupnpd turns it into its longest lease): no second try.
  tries = logLines(logAt, {"AddPortMapping: ext port 25565 "});
  EXPECT_EQ(std::count(tries.begin(), tries.end(), '\n'), 1) << tries;
  ASSERT_TRUE(gw->addMapping(ctx, "UDP", 19132, "Tavro bedrock"));

  // The daemon holds both, for this computer, with the description read back intact.
  auto tcp = entry(ctx, *gw, "TCP", 25565);
  ASSERT_TRUE(tcp) << tcp.error().text();
  EXPECT_NE(tcp->find("<NewInternalClient>" + network().homeIP + "</NewInternalClient>"), std::string::npos) << *tcp;
  EXPECT_NE(tcp->find("<NewInternalPort>25565</NewInternalPort>"), std::string::npos) << *tcp;
  std::string line = lease("TCP:25565:" + network().homeIP + ":25565:");
  ASSERT_NE(line, "") << ::testing::PrintToString(leases());
  EXPECT_EQ(line.substr(line.rfind(':') + 1), description) << line;
  auto udp = entry(ctx, *gw, "UDP", 19132);
  ASSERT_TRUE(udp) << udp.error().text();
  EXPECT_NE(lease("UDP:19132:" + network().homeIP + ":19132:"), "") << ::testing::PrintToString(leases());

  // A friend reaches the game through the router's external address, and the game sees the
  // friend's own address.
  ASSERT_TRUE(friendConnects(25565));
  EXPECT_EQ(game.acceptPeer(), "1.2.3.1");

  gw->deleteMapping(ctx, "TCP", 25565);
  gw->deleteMapping(ctx, "UDP", 19132);
  auto gone = entry(ctx, *gw, "TCP", 25565);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().text(), "роутер отказал (500 NoSuchEntryInArray)");
  EXPECT_FALSE(entry(ctx, *gw, "UDP", 19132));
  EXPECT_EQ(leases(), std::vector<std::string>{});
  EXPECT_FALSE(friendConnects(25565));
}

// The whole path: a server with the internet switch on is opened when it starts and closed
// when it stops, through the launcher's routes.
class RealGatewayServer : public ServerProcess {
 protected:
  void SetUp() override {
    expectTheNetwork();
    ServerProcess::SetUp();
    app->app().endpoints.ssdp = "239.255.255.250:1900";
    echo.answer("GET /", {200, network().wanIP, "text/plain"});
    app->app().endpoints.publicIp = {echo.url()};
  }
  testing::FakeService echo;
  Context ctx = Context::background();
};

TEST_F(RealGatewayServer, StartOpensTheServersPortAndStopClosesIt) {
  std::string id = makeServer("Друзья");
  int port = sm().Get(id).value().port;
  std::string mapping = "TCP:" + std::to_string(port) + ":" + network().homeIP + ":" + std::to_string(port) + ":";
  ASSERT_EQ(post(id, "internet", R"({"enabled": true})")["state"], "off");
  size_t logAt = daemonLog().size();
  start(id);
  ASSERT_TRUE(eventually([&] {
    auto state = stateOf(id)["net"].value("state", "");
    return state != "off" && state != "working";
  }));
  Json net = stateOf(id)["net"];
  EXPECT_EQ(net.value("externalIp", ""), network().wanIP) << net.dump();
  if (net["state"] == "failed" && !network().noFirewall.empty()) {
    post(id, "kill");
    GTEST_SKIP() << "the router cannot forward ports here: " << network().noFirewall << ". The server shows "
                 << net.dump() << "; miniupnpd says:\n"
                 << logLines(logAt, {"fail", "rror"});
  }
  ASSERT_EQ(net["state"], "open") << net.dump() << "\n" << logText(id);
  EXPECT_EQ(net["ports"], Json::array({std::to_string(port) + "/TCP"}));
  std::string line = lease(mapping);
  ASSERT_NE(line, "") << ::testing::PrintToString(leases());
  EXPECT_EQ(line.substr(line.rfind(':') + 1), "Tavro Друзья") << line;

  post(id, "stop");
  ASSERT_TRUE(eventually([&] { return status(id) == "stopped"; })) << status(id);
  EXPECT_TRUE(eventually([&] { return lease(mapping).empty(); })) << ::testing::PrintToString(leases());
  EXPECT_EQ(stateOf(id)["net"].dump(), R"({"state":"off"})");
  auto gw = findRouter(ctx);
  ASSERT_TRUE(gw) << gw.error().text();
  EXPECT_FALSE(entry(ctx, *gw, "TCP", port));
}

}  // namespace
}  // namespace tavro::netreach
