// The server registry: records, ports, views, the version lists and the registry routes.
#include <gtest/gtest.h>

#include "app/app.h"
#include "core/json_impl.h"
#include "fakes/fake_service.h"
#include "fakes/test_app.h"
#include "servers/module.h"
#include "servers/properties.h"
#include "core/utf8_path.h"
#include "util/file_io.h"
#include "util/names.h"
#include "util/files.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using testing::FakeService;
using testing::TestApp;

// SetUp points the app's endpoints at FakeService, so version fetches and the EULA link use the
// fake. create() returns an empty ServerConfig on failure, so a test records the error and carries
// on.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { t.app().endpoints = svc.endpoints(); }
  ServerManager& sm() { return serverManager(t.app()); }
  // Memory 0 lets Create choose its default, which is 2048 MB for the paper server in
  // CreateRecordAndFirstFiles; true accepts the EULA.
  ServerConfig create(const std::string& name, const std::string& type, const std::string& mc = "1.21.4") {
    auto c = sm().Create(name, type, mc, 0, true);
    EXPECT_TRUE(c.ok()) << c.error().text();
    return c.ok() ? *c : ServerConfig{};
  }

  FakeService svc;
  TestApp t;
};

// Java ports start at 25565 and bedrock ports at 19132, each stepping by 2 over servers of any
// kind. Two crossplay servers take 25565/19132 and 25567/19134, and the vanilla one takes 25569.
// The bedrock server takes 19136 plus 19137 for IPv6, so usedPorts holds seven ports and the next
// bedrock server gets 19138.
TEST_F(Registry, PortsStepByTwoAcrossKinds) {
  EXPECT_EQ(create("", "crossplay").port, 25565);
  auto a = sm().List().front();
  EXPECT_EQ(a.bedrockPort, 19132);
  auto b = create("", "crossplay");
  EXPECT_EQ(b.port, 25567);
  EXPECT_EQ(b.bedrockPort, 19134);
  EXPECT_EQ(create("", "vanilla").port, 25569);
  auto bedrock = create("", "bedrock", "");
  EXPECT_EQ(bedrock.port, 19136);
  // A bedrock server created with an empty name is named "Bedrock".
  EXPECT_EQ(bedrock.name, "Bedrock");
  EXPECT_EQ(sm().usedPorts(), (std::set<int>{25565, 25567, 25569, 19132, 19134, 19136, 19137}));
  EXPECT_EQ(create("", "bedrock", "").port, 19138);
}

// Create trims the name and builds the id from the slug of the untrimmed name plus '-' and four
// more characters. It saves a record with a null command and, for a Java server, no bedrockPort
// key. It seeds eula.txt with the fake's EULA link and server.properties with sorted keys and an
// escaped motd.
TEST_F(Registry, CreateRecordAndFirstFiles) {
  auto c = create("  Мой сервер  ", "paper");
  EXPECT_EQ(c.name, "Мой сервер");
  EXPECT_TRUE(c.id.rfind(slugify("  Мой сервер  ") + "-", 0) == 0) << c.id;
  EXPECT_EQ(c.id.size(), slugify("  Мой сервер  ").size() + 5);
  EXPECT_EQ(c.memoryMB, 2048);
  EXPECT_FALSE(c.installed);

  auto saved = readFile(sm().cfgPath(c.id)).value();
  EXPECT_NE(saved.find("\"command\": null"), std::string::npos);
  EXPECT_EQ(saved.find("bedrockPort"), std::string::npos);
  EXPECT_EQ(readFile(sm().Dir(c.id) / "eula.txt").value(),
            "# Accepted in Tavro Launcher: " + t.app().endpoints.eulaUrl + "\neula=true\n");
  EXPECT_EQ(readFile(sm().Dir(c.id) / "server.properties").value(),
            "enable-command-block=true\nmotd=\\u041c\\u043e\\u0439 \\u0441\\u0435\\u0440\\u0432\\u0435\\u0440\nserver-port=25565\n");

  // A bedrock server's properties are written unescaped, with server-portv6 one above server-port,
  // and no eula.txt is made.
  auto b = create("Край", "bedrock", "");
  EXPECT_EQ(readFile(sm().Dir(b.id) / "server.properties").value(),
            "server-name=Край\nserver-port=19132\nserver-portv6=19133\n");
  EXPECT_FALSE(tavro::exists(sm().Dir(b.id) / "eula.txt"));

  // An unknown type fails, and a Java server refuses creation without EULA acceptance, while a
  // bedrock server needs none.
  EXPECT_EQ(sm().Create("x", "spigot", "1.21", 0, true).error().text(), "неизвестный тип сервера");
  EXPECT_EQ(sm().Create("x", "vanilla", "1.21", 0, false).error().text(), "нужно принять EULA Minecraft");
  EXPECT_TRUE(sm().Create("x", "bedrock", "", 0, false).ok());
}

// List skips folders whose record does not parse, has no id or is absent. Get gives the same
// not-found error for those folders and for ids that are empty or contain dots, slashes or
// backslashes. The route turns that error into 400.
TEST_F(Registry, RefusedIdsAndUnreadableRecords) {
  auto c = create("A", "vanilla");
  ASSERT_TRUE(writeFileAtomic(sm().root() / "broken" / "tavro-server.json", "{not json"));
  ASSERT_TRUE(writeFileAtomic(sm().root() / "noid" / "tavro-server.json", "{\"name\": \"x\"}"));
  fs::create_directories(sm().root() / "empty");
  auto list = sm().List();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, c.id);
  for (const std::string& id : std::vector<std::string>{"", "broken", "empty", "..", "a.b", c.id + "/..", "x\\y", "../" + c.id})
    EXPECT_EQ(sm().Get(id).error().text(), "сервер не найден") << id;
  EXPECT_EQ(t.call("GET", "/api/servers/a.b").status, 400);
}

// An empty mcVersion and a path-like one are both refused with 400.
TEST_F(Registry, RoutesCreatePatchDelete) {
  auto made = t.call("POST", "/api/servers", R"({"name":"Дом","type":"vanilla","mcVersion":"","eula":true})");
  EXPECT_EQ(made.status, 400);
  EXPECT_NE(made.body.find("выберите версию"), std::string::npos);
  made = t.call("POST", "/api/servers", R"({"name":"Дом","type":"vanilla","mcVersion":"../x","eula":true})");
  EXPECT_EQ(made.status, 400);

  made = t.call("POST", "/api/servers", R"({"name":"Дом","type":"vanilla","mcVersion":"1.21.4","eula":true,"memoryMB":3072})");
  ASSERT_EQ(made.status, 200) << made.body;
  auto doc = parseJson(made.body).value();
  std::string id = doc["server"]["id"];
  EXPECT_EQ(doc["server"]["status"], "stopped");
  EXPECT_EQ(doc["server"]["typeTitle"], "Vanilla");
  EXPECT_EQ(doc["server"]["memoryMB"], 3072);
  // A successful create answers with the server's view and a task id string.
  EXPECT_TRUE(doc["taskId"].is_string());

  // Memory 256, port 70000 and a bedrockPort on a vanilla server are not applied: the view keeps
  // 3072, 25565 and 0.
  auto patched = t.call("PATCH", "/api/servers/" + id, R"({"memoryMB":256,"port":70000,"bedrockPort":19200})");
  auto view = parseJson(patched.body).value();
  EXPECT_EQ(view["memoryMB"], 3072);
  EXPECT_EQ(view["port"], 25565);
  EXPECT_EQ(view["bedrockPort"], 0);

  // Valid changes apply: the name is trimmed, memory is saved in the record, and the new port also
  // reaches server.properties.
  patched = t.call("PATCH", "/api/servers/" + id, R"({"name":"  Дача ","memoryMB":4096,"port":25600})");
  view = parseJson(patched.body).value();
  EXPECT_EQ(view["name"], "Дача");
  EXPECT_EQ(view["port"], 25600);
  EXPECT_EQ(sm().Get(id)->memoryMB, 4096);
  EXPECT_EQ(readProperties(sm().Dir(id) / "server.properties")["server-port"], "25600");

  auto detail = parseJson(t.call("GET", "/api/servers/" + id).body).value();
  EXPECT_TRUE(detail["addresses"].is_array());
  EXPECT_EQ(detail["dir"], pathToUtf8(sm().Dir(id)));

  // The properties route returns decoded values, and an absent file gives an empty object.
  auto props = parseJson(t.call("GET", "/api/servers/" + id + "/properties").body).value();
  EXPECT_EQ(props["motd"], "Дом");
  fs::remove(sm().Dir(id) / "server.properties");
  EXPECT_EQ(t.call("GET", "/api/servers/" + id + "/properties").body, "{}\n");

  // Since the file was deleted above, the write leaves only motd, escaped, with its '=' written as
  // "\=".
  EXPECT_EQ(t.call("POST", "/api/servers/" + id + "/properties", R"({"motd":"Новый = мир"})").status, 200);
  EXPECT_EQ(readFile(sm().Dir(id) / "server.properties").value(), "motd=\\u041d\\u043e\\u0432\\u044b\\u0439 \\= \\u043c\\u0438\\u0440\n");
  // An unknown action is answered with an error, and a non-numeric since still gets 200.
  EXPECT_EQ(t.call("POST", "/api/servers/" + id + "/dance").body, "{\"error\":\"неизвестное действие\"}\n");
  EXPECT_EQ(t.call("GET", "/api/servers/" + id + "/log?since=x").status, 200);

  // Plugin uploads are stored under their UTF-8 names and answered with full paths, and
  // files-toggle disables a plugin by adding ".disabled". "config" is refused as a folder by both
  // delete and upload.
  auto up = t.upload("/api/servers/" + id + "/upload?kind=plugins", {{"Плагин.jar", "jar bytes"}});
  ASSERT_EQ(up.status, 200) << up.body;
  EXPECT_EQ(parseJson(up.body).value(), Json::array({pathToUtf8(sm().Dir(id) / "plugins" / pathFromUtf8("Плагин.jar"))}));
  EXPECT_EQ(t.call("POST", "/api/servers/" + id + "/files-toggle", R"({"kind":"plugins","file":"Плагин.jar"})").status, 200);
  EXPECT_TRUE(tavro::exists(sm().Dir(id) / "plugins" / pathFromUtf8("Плагин.jar.disabled")));
  EXPECT_NE(t.call("POST", "/api/servers/" + id + "/files-delete", R"({"kind":"config","file":"a"})").body.find("неизвестная папка"),
            std::string::npos);
  EXPECT_NE(t.upload("/api/servers/" + id + "/upload?kind=config", {{"a.txt", "x"}}).body.find("неизвестная папка"),
            std::string::npos);

  // Deleting removes the server's folder, after which its id is not found (400).
  EXPECT_EQ(t.call("DELETE", "/api/servers/" + id).status, 200);
  EXPECT_FALSE(tavro::exists(sm().root() / id));
  EXPECT_EQ(t.call("GET", "/api/servers/" + id).status, 400);
}

// Each source is served by FakeService, and each kind must list versions newest first. Forge keys
// become distinct game versions even when the build is junk ("x"). Paper flattens its groups and
// drops the pre-release, and crossplay gets paper's list. Fabric keeps stable versions only.
// Neoforge maps builds through neoforgeToMC, and 1.20.1 appears though no build maps to it.
// Bedrock answers "latest" without a fetch.
TEST_F(Registry, VersionListsPerKindCached) {
  svc.json("/forgeFiles/net/minecraftforge/forge/promotions_slim.json",
           R"({"promos":{"1.20.1-latest":"47.4.0","1.20.1-recommended":"47.3.0","1.21.4-latest":"54.0.1","1.7.10-latest":"x"}})");
  svc.json("/paperFill/v3/projects/paper",
           R"({"versions":{"1.21":["1.21.4","1.21.4-pre1","1.21"],"1.20":["1.20.6"]}})");
  svc.json("/purpurApi/v2/purpur", R"({"versions":["1.20.6","1.21.4","1.21"]})");
  svc.json("/fabricMeta/v2/versions/game", R"([{"version":"25w01a","stable":false},{"version":"1.21.4","stable":true}])");
  svc.file("/neoforgeMaven/releases/net/neoforged/neoforge/maven-metadata.xml",
           "<metadata><versioning><versions><version>20.4.237-beta</version><version>21.0.167</version>"
           "<version>21.1.77</version><version>21.1.80</version><version>26.1.2.5</version></versions></versioning></metadata>");
  struct Case {
    std::string type;
    std::vector<std::string> want;
  };
  std::vector<Case> cases = {
      {"forge", {"1.21.4", "1.20.1", "1.7.10"}},
      {"paper", {"1.21.4", "1.21", "1.20.6"}},
      {"crossplay", {"1.21.4", "1.21", "1.20.6"}},
      {"purpur", {"1.21.4", "1.21", "1.20.6"}},
      {"fabric", {"1.21.4"}},
      {"neoforge", {"26.1.2", "1.21.1", "1.21", "1.20.4", "1.20.1"}},
      {"bedrock", {"latest"}},
  };
  for (const auto& c : cases) {
    auto got = t.call("GET", "/api/server-versions?type=" + c.type);
    EXPECT_EQ(parseJson(got.body).value(), Json(c.want)) << c.type << ": " << got.body;
  }
  // A repeated forge request is served from the cache, so the fake saw a single fetch.
  t.call("GET", "/api/server-versions?type=forge");
  EXPECT_EQ(svc.count("GET /forgeFiles/net/minecraftforge/forge/promotions_slim.json"), 1u);
  EXPECT_NE(t.call("GET", "/api/server-versions?type=").body.find("неизвестный тип сервера"), std::string::npos);
  EXPECT_NE(t.call("GET", "/api/server-versions?type=spigot").body.find("неизвестный тип сервера"), std::string::npos);

  // After 21 minutes the cached paper list is no longer used, and the 404 from its source becomes
  // an error prefixed "Paper: ".
  svc.json("/purpurApi/v2/purpur", "{}", 500);
  svc.json("/paperFill/v3/projects/paper", "{}", 404);
  clock::advance(std::chrono::minutes(21));
  EXPECT_EQ(t.call("GET", "/api/server-versions?type=paper").body.find("{\"error\":\"Paper: "), 0u);
  clock::reset();
}

TEST(NeoForgeToMC, Table) {
  std::vector<std::pair<std::string, std::string>> cases = {
      {"21.1.77", "1.21.1"}, {"21.0.167", "1.21"},  {"20.4.237-beta", "1.20.4"}, {"26.1.0.3", "26.1"},
      {"26.1.2.5", "26.1.2"}, {"20.2", ""},         {"x.1.2", ""},               {"21.1.5+build", "1.21.1"},
      {"25.1.3", "25.1"},    {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(neoforgeToMC(in), want) << in;
}

}  // namespace
}  // namespace tavro
