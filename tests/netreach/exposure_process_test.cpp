// A running server opened to the internet through the real routes, with the fake Java server
// program and a fake gateway: its ports are mapped at start and removed when it stops.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/app.h"
#include "app/settings.h"
#include "core/clock.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/fake_gateway.h"
#include "fakes/java_home.h"
#include "fakes/test_app.h"
#include "servers/module.h"
#include "servers/server_fixture.h"  // eventually
#include "util/files.h"

namespace tavro {
namespace {

using namespace std::chrono_literals;

class ExposedServer : public ::testing::Test {
 protected:
  // Points Java at the fake Java home, UPnP discovery at the fake gateway and the public-address
  // lookup at a fake service answering 203.0.113.7. It then saves a server record, ready to start,
  // with the fake server jar as server.jar.
  void SetUp() override {
    (void)updateSettings(t.app(), [](Settings& s) { s.javaPath = pathToUtf8(testing::buildJavaHome()); });
    t.app().endpoints.ssdp = gw.ssdpAddress();
    echo.answer("GET /", {200, "203.0.113.7", "text/plain"});
    t.app().endpoints.publicIp = {echo.url()};
    auto& sm = serverManager(t.app());
    auto c = sm.Create("Друзья", "vanilla", "1.21.4", 512, true).value();
    c.installed = true;
    c.command = std::vector<std::string>{"-jar", "server.jar"};
    ASSERT_TRUE(sm.Save(c));
    ASSERT_TRUE(copyFile(pathFromUtf8(TAVRO_FAKE_SERVER_JAR), sm.Dir(c.id) / "server.jar"));
    id = c.id;
    // Kept in the gateway's key form, the port number then /TCP, so tests can look it up in
    // gw.mappings().
    port = std::to_string(c.port) + "/TCP";
  }
  Json view() {
    auto doc = parseJson(t.call("GET", "/api/state").body).value();
    for (const auto& s : doc["servers"])
      if (s["id"] == id) return s;
    // Returns an empty Json when no listed server has this id.
    return Json();
  }
  Json post(const std::string& action, const std::string& body = "") {
    auto a = t.call("POST", "/api/servers/" + id + "/" + action, body);
    return parseJson(a.body).value();
  }
  void startAndWait() {
    ASSERT_TRUE(post("start").contains("taskId"));
    ASSERT_TRUE(eventually([&] { return view()["status"] == "running"; }));
  }

  testing::FakeGateway gw;
  testing::FakeService echo;
  testing::TestApp t;
  std::string id, port;
};

TEST_F(ExposedServer, StartOpensStopCloses) {
  // Enabling the switch on a stopped server answers off; the mapping is made only once the server
  // runs.
  ASSERT_EQ(post("internet", R"({"enabled": true})")["state"], "off");
  startAndWait();
  ASSERT_TRUE(eventually([&] { return view()["net"]["state"] == "open"; })) << view().dump();
  EXPECT_EQ(view()["net"]["externalIp"], "203.0.113.7");
  EXPECT_EQ(gw.mappings().count(port), 1u);

  post("stop");
  ASSERT_TRUE(eventually([&] { return view()["status"] == "stopped"; }));
  // Polled rather than checked once, since the stopped status may show before the mapping is gone.
  EXPECT_TRUE(eventually([&] { return gw.mappings().empty(); }));
  EXPECT_EQ(view()["net"].dump(), R"({"state":"off"})");
}

TEST_F(ExposedServer, TheSwitchOnARunningServer) {
  startAndWait();
  EXPECT_EQ(view()["net"]["state"], "off");  // the record's switch is off
  // On a running server the switch opens at once, and the answer carries the state and the mapped
  // port list.
  auto opened = post("internet", R"({"enabled": true})");
  EXPECT_EQ(opened["state"], "open") << opened.dump();
  EXPECT_EQ(opened["ports"], Json::array({port}));
  auto closed = post("internet", R"({"enabled": false})");
  EXPECT_EQ(closed.dump(), R"({"state":"off"})");
  EXPECT_TRUE(gw.mappings().empty());
  // Kill ends the fake server process so the test does not leave it running.
  post("kill");
  ASSERT_TRUE(eventually([&] { return view()["status"] != "running"; }));
}

}  // namespace
}  // namespace tavro
