// Opening servers to the internet against a fake gateway and fake echo services: the states
// and what each shows, the ports per kind, closing, grey addresses and the virtual networks.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app.h"
#include "core/clock.h"
#include "core/json_impl.h"
#include "fakes/fake_gateway.h"
#include "fakes/test_app.h"
#include "netreach/ip_address.h"
#include "netreach/module.h"
#include "servers/module.h"
#include "tasks/log_buffer.h"

namespace tavro::netreach {
namespace {

using testing::FakeAnswer;
using testing::FakeGateway;
using testing::FakeService;

TEST(GreyAddress, Ranges) {
  struct Case {
    const char* ip;
    bool nonPublic;
  };
  // Private, loopback, zero and 100.64/10 shared addresses are non-public, and an IPv4-mapped IPv6
  // address is judged by its IPv4 part. Other IPv6 addresses, fd00::1 and ::1 among them, count as
  // public. Any text that does not parse as one address (empty, a name, three parts, 256, a
  // leading zero, a port, :::) is non-public.
  const Case cases[] = {
      {"10.1.2.3", true},       {"172.16.0.1", true},    {"172.31.255.255", true}, {"172.32.0.1", false},
      {"192.168.0.10", true},   {"127.0.0.1", true},     {"0.0.0.0", true},        {"100.64.0.1", true},
      {"100.127.255.254", true}, {"100.128.0.1", false}, {"100.63.255.255", false}, {"203.0.113.7", false},
      {"::ffff:10.0.0.1", true}, {"::ffff:8.8.8.8", false}, {"2001:db8::1", false}, {"fd00::1", false},
      {"::1", false},           {"", true},              {"router", true},         {"1.2.3", true},
      {"1.2.3.256", true},      {"01.2.3.4", true},      {"1.2.3.4:80", true},     {"2001:db8:::1", true},
  };
  for (const auto& c : cases) EXPECT_EQ(isNonPublicIP(c.ip), c.nonPublic) << c.ip;
}

TEST(VirtualNetworks, ByAdapterNameOrAddress) {
  auto v4 = [](uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return platform::NetAddress{{a, b, c, d}}; };
  platform::NetAddress mapped{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 25, 1, 2, 3}};
  platform::NetAddress v6{{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
  std::vector<platform::NetInterface> adapters = {
      {"ZeroTier One [8056c2e21c]", true, false, {v4(10, 147, 17, 5), v6}},
      {"eth0", true, false, {v4(192, 168, 1, 20), v4(100, 101, 102, 103)}},
      {"Ethernet 3", true, false, {mapped}},
      {"Radmin VPN", false, false, {v4(26, 1, 2, 3)}},  // down
      {"ztmjfp7kiq", true, false, {v4(172, 22, 0, 1)}},
      {"Hamachi", true, false, {v4(7, 7, 7, 7)}},
      {"wlan0", true, false, {v4(26, 9, 9, 9)}},
      {"Tailscale", true, false, {v4(192, 168, 7, 1)}},
  };
  auto found = virtualAddresses(adapters);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& v : found) got.emplace_back(v.name, v.ip);
  // Results follow adapter order, then address order within an adapter.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"ZeroTier", "10.147.17.5"},
                                                                     {"Tailscale", "100.101.102.103"},
                                                                     {"Hamachi", "25.1.2.3"},
                                                                     {"ZeroTier", "172.22.0.1"},
                                                                     {"Hamachi", "7.7.7.7"},
                                                                     {"Radmin VPN", "26.9.9.9"},
                                                                     {"Tailscale", "192.168.7.1"}}));
  EXPECT_EQ(toJson(found[0]).dump(), R"({"name":"ZeroTier","ip":"10.147.17.5"})");
}

TEST(PublicAddress, EchoServicesInOrder) {
  FakeService a, b, c;
  a.answer("GET /", {500, "down", "text/plain"});
  b.answer("GET /ip", {200, "<html>not an address</html>", "text/html"});
  c.answer("GET /", {200, " 198.51.100.4\n", "text/plain"});
  // Services are asked in list order until one gives a usable address: the 500 and the HTML body
  // are passed over, and the text answer is trimmed of its space and newline.
  EXPECT_EQ(publicIP(Context::background(), {a.url(), b.url(), c.url()}), "198.51.100.4");
  EXPECT_EQ(b.requests().at(0).header("Accept"), "text/plain");
  EXPECT_EQ(c.count("GET /"), 1u);
  // The second service is asked at /ip.
  c.answer("GET /ip", {200, "2001:db8::7", "text/plain"});
  // An IPv6 answer is accepted as well.
  EXPECT_EQ(publicIP(Context::background(), {b.url() + "/none", c.url()}), "2001:db8::7");
  // With no usable answer the result is the empty string.
  EXPECT_EQ(publicIP(Context::background(), {b.url() + "/none"}), "");
  EXPECT_EQ(a.count("GET /"), 1u);  // a failing service is left at once for the next
}

class Internet : public ::testing::Test {
 protected:
  void SetUp() override {
    // Changed here and undone in TearDown so that later tests run at the normal clock speed.
    clock::setSpeed(10);
    t.app().endpoints.ssdp = gw.ssdpAddress();
    echo.answer("GET /", {200, "203.0.113.7", "text/plain"});
    t.app().endpoints.publicIp = {echo.url()};
  }
  void TearDown() override { clock::reset(); }

  InternetAccess& access() { return *t.app().module<NetreachModule>().access; }
  ServerManager& sm() { return serverManager(t.app()); }
  std::string create(const std::string& type) {
    auto c = sm().Create("Дом", type, "1.21.4", 1024, true);
    EXPECT_TRUE(c) << c.error().text();
    return c->id;
  }
  std::string log(const std::string& id) {
    std::string out;
    // Joins every buffered log line from position 0, so a search finds messages from any earlier
    // step.
    for (const auto& l : sm().logBuf(id)->Since(0).lines) out += l + "\n";
    return out;
  }

  FakeGateway gw;
  FakeService echo;
  testing::TestApp t;
};

TEST_F(Internet, OpenShowsTheAddressAndClosingRemovesTheMappings) {
  std::string id = create("crossplay");
  auto c = sm().Get(id).value();
  // A crossplay server gets two mappings in this order: its Java port over TCP and its bedrockPort
  // over UDP. The status shows the router's external address and the echoed public address side by
  // side.
  NetStatus s = access().openInternet(id);
  EXPECT_EQ(s.state, "open") << s.error;
  EXPECT_EQ(s.externalIp, "203.0.113.7");
  std::string tcp = std::to_string(c.port) + "/TCP", udp = std::to_string(c.bedrockPort) + "/UDP";
  EXPECT_EQ(s.ports, (std::vector<std::string>{tcp, udp}));
  EXPECT_EQ(gw.mappings(), (std::map<std::string, int>{{tcp, 0}, {udp, 0}}));
  EXPECT_EQ(toJson(s).dump(), R"({"state":"open","externalIp":"203.0.113.7","publicIp":"203.0.113.7","ports":[")" +
                                  tcp + R"(",")" + udp + R"("]})");
  EXPECT_NE(log(id).find("[Tavro] Интернет: порты " + tcp + ", " + udp + " открыты, адрес для друзей 203.0.113.7"),
            std::string::npos);
  // The view carries it; a description names the server.
  auto view = sm().View(c);
  EXPECT_EQ(view["net"]["state"], "open");
  // Each mapping's description is Tavro followed by the server's name, as the last SOAP request
  // sent to the gateway shows.
  EXPECT_NE(gw.soapBodies().back().find("<NewPortMappingDescription>Tavro Дом</NewPortMappingDescription>"),
            std::string::npos);

  // Closing removes both mappings and resets the stored status, so the view's net shrinks to its
  // state alone.
  access().closeInternet(id);
  EXPECT_TRUE(gw.mappings().empty());
  EXPECT_EQ(access().netState(id).state, "off");
  EXPECT_EQ(sm().View(c)["net"].dump(), R"({"state":"off"})");
}

TEST_F(Internet, BedrockOpensItsUdpPortOnly) {
  std::string id = create("bedrock");
  NetStatus s = access().openInternet(id);
  EXPECT_EQ(s.state, "open") << s.error;
  // A bedrock server maps one UDP port and no TCP port.
  EXPECT_EQ(s.ports, (std::vector<std::string>{"19132/UDP"}));
}

TEST_F(Internet, GreyAddressesGiveCgnat) {
  struct Case {
    std::string external, echoed, state;
  };
  // The state is cgnat when the router's external address is non-public or empty, or when the echo
  // service reports a different address. When no echo service answers, the router's address is
  // taken as it is and the state is open.
  const Case cases[] = {
      {"100.72.1.9", "203.0.113.7", "cgnat"},
      {"10.20.30.40", "203.0.113.7", "cgnat"},
      {"", "203.0.113.7", "cgnat"},
      {"198.51.100.1", "203.0.113.7", "cgnat"},  // the internet sees another address
      {"203.0.113.7", "", "open"},               // no echo service answered
  };
  std::string id = create("paper");
  for (const auto& c : cases) {
    FakeGateway::Settings s;
    s.externalIP = c.external;
    gw.configure(s);
    // The 404 makes the only echo service fail, leaving the public address unknown.
    if (c.echoed.empty())
      echo.answer("GET /", {404, "", "text/plain"});
    else
      echo.answer("GET /", {200, c.echoed, "text/plain"});
    // The same server is opened again for each case, with the gateway reconfigured in between.
    NetStatus st = access().openInternet(id);
    EXPECT_EQ(st.state, c.state) << c.external;
    if (c.state != "cgnat") continue;
    EXPECT_EQ(st.error, "порты открыты на роутере, но провайдер не даёт «белый» адрес — из интернета до роутера не достучаться");
    EXPECT_EQ(st.ports.size(), 1u);  // the mapping was made all the same
    EXPECT_NE(log(id).find("[Tavro] Интернет: роутер получил серый адрес " + c.external +
                           " — нужен туннель (playit.gg) или виртуальная сеть"),
              std::string::npos);
  }
}

TEST_F(Internet, FailuresEndInAStatus) {
  std::string id = create("paper");
  auto port = std::to_string(sm().Get(id)->port);

  FakeGateway::Settings s;
  // refuseAll makes the gateway reject every mapping request. The status names the port and the
  // router's error code, lists no ports, and the reason is logged.
  s.refuseAll = true;
  gw.configure(s);
  NetStatus refused = access().openInternet(id);
  EXPECT_EQ(refused.state, "failed");
  EXPECT_EQ(refused.error, "порт " + port + "/TCP: роутер отказал (500 ConflictInMappingEntry)");
  EXPECT_TRUE(refused.ports.empty());
  EXPECT_NE(log(id).find("[Tavro] Интернет: не удалось открыть порт — порт " + port + "/TCP"), std::string::npos);

  // No router: the window passes (a cached one is not asked for: a fresh launcher).
  testing::TestApp fresh;
  FakeGateway::Settings quiet;
  quiet.answerSearches = false;
  gw.configure(quiet);
  fresh.app().endpoints.ssdp = gw.ssdpAddress();
  fresh.app().endpoints.publicIp = {echo.url()};
  auto other = serverManager(fresh.app()).Create("Тихий", "paper", "1.21.4", 1024, true).value();
  // A launcher that has found no gateway before fails once the search gets no answer, yet its
  // public address is still filled in from the echo service.
  NetStatus none = fresh.app().module<NetreachModule>().access->openInternet(other.id);
  EXPECT_EQ(none.state, "failed");
  EXPECT_EQ(none.error, "роутер не ответил по UPnP — возможно, UPnP выключен в его настройках");
  EXPECT_EQ(none.publicIp, "203.0.113.7");

  // An unknown id fails at once with a not-found message.
  NetStatus unknown = access().openInternet("nope");
  EXPECT_EQ(unknown.state, "failed");
  EXPECT_EQ(unknown.error, "сервер не найден");
  EXPECT_EQ(access().netState("nope").state, "off");  // nothing stored
}

// The server stopped while the router was still being asked: what the opening maps after
// that must not outlive it.
TEST_F(Internet, ClosedWhileOpeningLeavesNoMapping) {
  std::string id = create("paper");
  FakeGateway::Settings slow;
  slow.delay = std::chrono::milliseconds(300);
  gw.configure(slow);
  // The slow gateway keeps the opening thread busy. The loop below waits until its state leaves
  // off, so the close lands while the opening is still under way.
  std::thread opening([&] { (void)access().openInternet(id); });
  while (access().netState(id).state == "off") std::this_thread::sleep_for(std::chrono::milliseconds(2));
  access().closeInternet(id);
  // Joined first so that the checks see everything the opening did after the close.
  opening.join();
  EXPECT_TRUE(gw.mappings().empty());
  EXPECT_EQ(access().netState(id).state, "off");
}

TEST_F(Internet, QuitRemovesEveryMapping) {
  std::string a = create("paper"), b = create("bedrock");
  EXPECT_EQ(access().openInternet(a).state, "open");
  EXPECT_EQ(access().openInternet(b).state, "open");
  EXPECT_EQ(gw.mappings().size(), 2u);
  // closeAll removes the mappings of every opened server in one call.
  access().closeAll();
  EXPECT_TRUE(gw.mappings().empty());
}

TEST_F(Internet, StoppedServerReadsOffAndTheActionSavesTheSwitch) {
  std::string id = create("paper");
  // Through the HTTP route a stopped server only saves the switch in its record: the answer reads
  // off and the gateway is never searched.
  auto answer = t.call("POST", "/api/servers/" + id + "/internet", R"({"enabled": true})");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(parseJson(answer.body).value().dump(), R"({"state":"off"})");  // not running: nothing is opened
  EXPECT_TRUE(sm().Get(id)->internet);
  EXPECT_EQ(gw.searches(), 0);
  answer = t.call("POST", "/api/servers/" + id + "/internet", R"({"enabled": false})");
  EXPECT_FALSE(sm().Get(id)->internet);
  auto detail = parseJson(t.call("GET", "/api/servers/" + id).body).value();
  // The server detail carries the virtual network list as an array.
  EXPECT_TRUE(detail["virtual"].is_array());
}

}  // namespace
}  // namespace tavro::netreach
