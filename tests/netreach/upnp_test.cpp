// The router client against a fake gateway over real UDP and HTTP on loopback: discovery and
// its cache, the description walk, the SOAP actions, refusals and the one-day lease.
#include <gtest/gtest.h>

#include <chrono>

#include "core/clock.h"
#include "fakes/fake_gateway.h"
#include "netreach/upnp.h"

namespace tavro::netreach {
namespace {

using namespace std::chrono_literals;
using testing::FakeGateway;

// Every test in this fixture runs on the shared clock sped up tenfold; TearDown puts it back so
// the speed does not carry over into later tests.
class Upnp : public ::testing::Test {
 protected:
  // The 3-second search window passes ten times faster.
  void SetUp() override { clock::setSpeed(10); }
  void TearDown() override { clock::reset(); }
  Context ctx = Context::background();
};

// Discovery sends one M-SEARCH per search target and reads one description. The finder then keeps
// its answer for ten minutes, which the search counter shows: it stays at 4 on a cached call and
// rises again once the time is up.
TEST_F(Upnp, DiscoversTheGatewayAndKeepsItTenMinutes) {
  FakeGateway gw;
  GatewayFinder finder;
  auto found = finder.discoverGateway(ctx, gw.ssdpAddress());
  ASSERT_TRUE(found) << found.error().text();
  EXPECT_EQ(found->controlURL, gw.http.url() + "/ctl/conn");  // relative, read against the description's address
  EXPECT_EQ(found->serviceType, testing::kWanIP);             // two devices down
  EXPECT_EQ(found->localIP, "127.0.0.1");

  // The four searches go out in a fixed order: IGD version 1, IGD version 2, WANIPConnection,
  // WANPPPConnection. Only the first is checked whole; the rest are checked by their ST line.
  auto texts = gw.searchTexts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0],
            "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 2\r\n"
            "ST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n\r\n");
  EXPECT_NE(texts[1].find("ST: urn:schemas-upnp-org:device:InternetGatewayDevice:2\r\n"), std::string::npos);
  EXPECT_NE(texts[2].find("ST: urn:schemas-upnp-org:service:WANIPConnection:1\r\n"), std::string::npos);
  EXPECT_NE(texts[3].find("ST: urn:schemas-upnp-org:service:WANPPPConnection:1\r\n"), std::string::npos);
  // Four answers name one location: the description is read once.
  EXPECT_EQ(gw.http.count("GET /rootDesc.xml"), 1u);

  // A second opening within ten minutes asks nobody; after them the router is searched again.
  ASSERT_TRUE(finder.discoverGateway(ctx, gw.ssdpAddress()));
  EXPECT_EQ(gw.searches(), 4);
  // 601 s is one second past the ten minutes, so the cached gateway has expired and four new
  // searches follow (4 → 8).
  clock::advance(601s);
  ASSERT_TRUE(finder.discoverGateway(ctx, gw.ssdpAddress()));
  EXPECT_EQ(gw.searches(), 8);
}

// Because answerTo names only the PPP service, the fake answers just the fourth search. Discovery
// must still succeed on that single reply and take the PPP service type from the description.
TEST_F(Upnp, PppRouterAnsweringOnlyItsOwnTargetWithUrlBase) {
  FakeGateway gw;
  FakeGateway::Settings s;
  s.serviceType = testing::kWanPPP;
  s.answerTo = {testing::kWanPPP};
  gw.configure(s);
  // URLBase outranks the description's own address.
  FakeGateway other;
  gw.http.answer("GET /rootDesc.xml",
                 {200, testing::gatewayDescription(testing::kWanPPP, "ctl/conn", other.http.url() + "/"), "text/xml"});
  GatewayFinder finder;
  auto found = finder.discoverGateway(ctx, gw.ssdpAddress());
  ASSERT_TRUE(found) << found.error().text();
  EXPECT_EQ(found->controlURL, other.http.url() + "/ctl/conn");
  EXPECT_EQ(found->serviceType, testing::kWanPPP);

  // The SOAP call must reach `other`, the host that URLBase named, rather than the host that
  // served the description. The SOAPAction header carries the PPP service type that discovery
  // found.
  other.configure(s);
  auto ip = found->externalIP(ctx);
  ASSERT_TRUE(ip) << ip.error().text();
  EXPECT_EQ(*ip, "203.0.113.7");
  ASSERT_EQ(other.soapActions().size(), 1u);
  EXPECT_EQ(other.soapActions()[0], "\"urn:schemas-upnp-org:service:WANPPPConnection:1#GetExternalIPAddress\"");
}

// Each location is given to a fresh finder, so no cached answer hides a failed search. Every case
// ends in the same "no UPnP" message.
TEST_F(Upnp, OnlyDevicesOfTheHomeNetworkAreTaken) {
  FakeGateway gw;
  // A public address and a name are never asked; a local one that does not answer with a
  // description is skipped too.
  for (const std::string& location : std::vector<std::string>{"http://203.0.113.5:" + std::to_string(gw.http.port()) + "/rootDesc.xml",
                               "http://router.example:80/rootDesc.xml", gw.http.url() + "/missing.xml"}) {
    FakeGateway::Settings s;
    s.location = location;
    gw.configure(s);
    GatewayFinder finder;
    auto found = finder.discoverGateway(ctx, gw.ssdpAddress());
    ASSERT_FALSE(found) << location;
    EXPECT_EQ(found.error().text(), "роутер не ответил по UPnP — возможно, UPnP выключен в его настройках");
  }
  // A count of 0 shows the first two locations were never fetched. The third asked for
  // /missing.xml, not /rootDesc.xml.
  EXPECT_EQ(gw.http.count("GET /rootDesc.xml"), 0u);

  // Nobody answering ends the same way once the window has passed.
  FakeGateway::Settings quiet;
  quiet.answerSearches = false;
  gw.configure(quiet);
  GatewayFinder finder;
  EXPECT_FALSE(finder.discoverGateway(ctx, gw.ssdpAddress()));
  // 16 = 4 searches for each of the three locations above, plus 4 left unanswered here.
  EXPECT_EQ(gw.searches(), 16);
}

// Here gatewayFromLocation is called directly on the description URL, bypassing SSDP, so only the
// reading of the description is under test.
TEST_F(Upnp, DescriptionsThatYieldNoGateway) {
  FakeGateway gw, elsewhere;
  std::string port = std::to_string(gw.http.port());
  elsewhere.http.answer("GET /rootDesc.xml", {200, testing::gatewayDescription(testing::kWanIP, "/ctl/conn"), "text/xml"});
  struct Case {
    std::string name;
    testing::FakeAnswer answer;
    std::string error;
  };
  std::vector<Case> cases = {
      {"no WAN service",
       {200, testing::gatewayDescription("urn:schemas-upnp-org:service:WANCableLinkConfig:1", "/x"), "text/xml"},
       "в роутере нет службы WANIPConnection"},
      // A redirect is not followed, not even to a device of the same network.
      {"redirect", {302, "", "text/xml", {{"Location", elsewhere.descriptionURL()}}}, "описание роутера не читается"},
      {"not XML", {200, "<root><device>", "text/xml"}, "описание роутера не читается"},
      // The control endpoint is the describing device's own, whatever the description says.
      {"absolute control address elsewhere",
       {200, testing::gatewayDescription(testing::kWanIP, "http://203.0.113.5:" + port + "/ctl/conn"), "text/xml"},
       "адрес управления роутера указывает на другой узел: \"http://203.0.113.5:" + port + "/ctl/conn\""},
      {"URLBase on another device of the network",
       {200, testing::gatewayDescription(testing::kWanIP, "/ctl/conn", "http://192.168.1.99:" + port + "/"), "text/xml"},
       "адрес управления роутера указывает на другой узел"},
  };
  // The same gw is reused for every case; each answer replaces the previous one for GET
  // /rootDesc.xml.
  for (const auto& c : cases) {
    gw.http.answer("GET /rootDesc.xml", c.answer);
    auto found = gatewayFromLocation(ctx, gw.descriptionURL());
    ASSERT_FALSE(found) << c.name;
    // Only the start of the error is compared, so messages may carry details after the expected
    // text (the URLBase case checks just the prefix).
    EXPECT_EQ(found.error().text().substr(0, c.error.size()), c.error) << c.name << ": " << found.error().text();
  }
  // Zero requests to `elsewhere` prove the 302 was not followed.
  EXPECT_EQ(elsewhere.http.count("GET /rootDesc.xml"), 0u);
}

TEST_F(Upnp, MappingsWithTheirEnvelopeAndTheOneDayLease) {
  FakeGateway gw;
  auto found = gatewayFromLocation(ctx, gw.descriptionURL());
  ASSERT_TRUE(found) << found.error().text();

  // The description holds <, & and >. The body below must carry them as &lt;, &amp; and &gt;,
  // while the Cyrillic goes through as UTF-8. The fake records lease 0 as the mapping's value.
  ASSERT_TRUE(found->addMapping(ctx, "TCP", 25565, "Tavro <Мой & сервер>"));
  EXPECT_EQ(gw.mappings(), (std::map<std::string, int>{{"25565/TCP", 0}}));
  EXPECT_EQ(gw.soapBodies().back(),
            "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
            "<u:AddPortMapping xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">"
            "<NewRemoteHost></NewRemoteHost><NewExternalPort>25565</NewExternalPort><NewProtocol>TCP</NewProtocol>"
            "<NewInternalPort>25565</NewInternalPort><NewInternalClient>127.0.0.1</NewInternalClient>"
            "<NewEnabled>1</NewEnabled><NewPortMappingDescription>Tavro &lt;Мой &amp; сервер&gt;"
            "</NewPortMappingDescription><NewLeaseDuration>0</NewLeaseDuration></u:AddPortMapping></s:Body></s:Envelope>");
  auto request = gw.http.requests().back();
  EXPECT_EQ(request.header("SOAPAction"), "\"urn:schemas-upnp-org:service:WANIPConnection:1#AddPortMapping\"");
  EXPECT_EQ(request.header("Content-Type"), "text/xml; charset=\"utf-8\"");

  // When the router refuses lease 0, addMapping tries again with 86400 s (one day). The fake then
  // stores that lease.
  FakeGateway::Settings s;
  s.refuseLeaseZero = true;
  gw.configure(s);
  ASSERT_TRUE(found->addMapping(ctx, "UDP", 19132, "Tavro x"));
  EXPECT_EQ(gw.mappings().at("19132/UDP"), 86400);

  // When every request is refused, both tries are made. The error carries the router's code and
  // text from the refusal.
  s.refuseAll = true;
  gw.configure(s);
  size_t before = gw.soapActions().size();
  auto refused = found->addMapping(ctx, "TCP", 25566, "Tavro x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "роутер отказал (500 ConflictInMappingEntry)");
  EXPECT_EQ(gw.soapActions().size(), before + 2);  // lease 0, then one day

  // Deleting twice checks that the second delete, which the router refuses, raises nothing. The
  // UDP mapping added earlier is left untouched.
  found->deleteMapping(ctx, "TCP", 25565);
  found->deleteMapping(ctx, "TCP", 25565);  // the router's refusal is dropped
  EXPECT_EQ(gw.mappings(), (std::map<std::string, int>{{"19132/UDP", 86400}}));
  EXPECT_NE(gw.soapBodies().back().find("<u:DeletePortMapping xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">"
                                        "<NewRemoteHost></NewRemoteHost><NewExternalPort>25565</NewExternalPort>"
                                        "<NewProtocol>TCP</NewProtocol></u:DeletePortMapping>"),
            std::string::npos);

  // Resetting s to defaults clears refuseLeaseZero and refuseAll. An empty externalIP then makes
  // the router answer without an address, which externalIP turns into an error.
  s = {};
  s.externalIP = "";
  gw.configure(s);
  auto ip = found->externalIP(ctx);
  ASSERT_FALSE(ip);
  EXPECT_EQ(ip.error().text(), "роутер не сообщил внешний адрес");
}

// The cases show how the header is read. The name is matched case-insensitively, with spaces
// around both name and value trimmed. When the header repeats, the last one wins. A line starting
// with ":" or the name "LOCATIONS" does not match, and a reply with no Location header yields an
// empty string.
TEST(SsdpAnswer, LocationHeader) {
  struct Case {
    std::string answer, location;
  };
  std::vector<Case> cases = {
      {"HTTP/1.1 200 OK\r\nLOCATION: http://192.168.1.1:5000/rootDesc.xml\r\n\r\n", "http://192.168.1.1:5000/rootDesc.xml"},
      {"HTTP/1.1 200 OK\r\n  location :  http://10.0.0.1/a.xml  \r\nST: x\r\n", "http://10.0.0.1/a.xml"},
      {"HTTP/1.1 200 OK\r\nLocation: http://a/1\r\nLocation: http://b/2\r\n", "http://b/2"},  // the last counts
      {"HTTP/1.1 200 OK\r\n:Location: http://a/1\r\nLOCATIONS: http://b/2\r\n", ""},
      {"HTTP/1.1 200 OK\r\nST: x\r\n\r\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ssdpLocation(c.answer), c.location) << c.answer;
}

}  // namespace
}  // namespace tavro::netreach
