// The catalogue routes over real HTTP, in front of fake Modrinth and CurseForge services.
#include <gtest/gtest.h>

#include "app/app.h"
#include "catalog/records.h"
#include "core/json_impl.h"
#include "fakes/catalog_answers.h"
#include "fakes/fake_service.h"
#include "fakes/test_app.h"

namespace tavro {
namespace {

// Drives the app's real HTTP routes through TestApp, with its endpoints aimed at one fake service
// that answers for both catalogues. Each route's outgoing request can therefore be read back.
class CatalogRoutes : public ::testing::Test {
 protected:
  // The CurseForge answers are registered here but only reachable once a key is set, so tests that
  // need them call setKey first.
  void SetUp() override {
    t.app().endpoints = svc.endpoints();
    svc.json("/modrinthApi/search", testing::modrinthSearchAnswer(1234));
    svc.json("/modrinthApi/project/AANobbMI/version", testing::modrinthVersionsAnswer());
    svc.json("/curseforgeApi/mods/search", testing::cfSearchAnswer(37));
    svc.json("/curseforgeApi/categories", testing::cfClassesAnswer());
    svc.json("/curseforgeApi/games", testing::cfGamesAnswer());
    svc.json("/curseforgeApi/mods/238222", testing::cfModAnswer());
    svc.json("/curseforgeApi/mods/238222/files", testing::cfFilesAnswer());
  }
  // Returns the status and the parsed body; every route tested here answers JSON, errors included.
  std::pair<int, Json> get(const std::string& target) {
    auto a = t.call("GET", target);
    return {a.status, Json::parse(a.body)};
  }
  // Stores the key through updateSettings, as saving the settings would, and fails the test if the
  // update fails.
  void setKey(const std::string& key) {
    ASSERT_TRUE(updateSettings(t.app(), [&](Settings& s) { s.cfApiKey = key; }));
  }

  testing::FakeService svc;
  testing::TestApp t;
};

TEST_F(CatalogRoutes, SearchMapsTheQueryAndAnswersHitsAndTotal) {
  // q becomes query, sort becomes index, and server=1 adds the server_side group. The unreadable
  // offset "x" becomes 0.
  auto [status, body] = get("/api/content/search?source=modrinth&type=mod&q=sodium&version=1.20.1&loader=fabric"
                            "&sort=downloads&server=1&offset=x");
  ASSERT_EQ(status, 200) << body;
  EXPECT_EQ(body["total"], 1234);
  ASSERT_EQ(body["hits"].size(), 2u);
  EXPECT_EQ(body["hits"][0]["id"], "AANobbMI");
  EXPECT_FALSE(body["hits"][1].contains("categories"));
  auto sent = svc.requests().back();
  EXPECT_EQ(sent.queryValue("query"), "sodium");
  EXPECT_EQ(sent.queryValue("index"), "downloads");
  EXPECT_EQ(sent.queryValue("offset"), "0");  // an unreadable offset starts at the beginning
  EXPECT_EQ(Json::parse(sent.queryValue("facets")),
            Json::parse(R"([["project_type:mod"],["categories:fabric"],["server_side:required","server_side:optional"],["versions:1.20.1"]])"));

  get("/api/content/search?type=mod&server=true&offset=48");
  sent = svc.requests().back();
  EXPECT_EQ(sent.queryValue("offset"), "48");
  EXPECT_EQ(Json::parse(sent.queryValue("facets")), Json::parse(R"([["project_type:mod"]])"));  // only "1" means a server

  // An unsupported type turns into a 400 whose error field carries the client's message unchanged.
  auto [refused, error] = get("/api/content/search?source=modrinth&type=world");
  EXPECT_EQ(refused, 400);
  EXPECT_EQ(error["error"], "Modrinth не поддерживает этот тип контента");
}

TEST_F(CatalogRoutes, CurseForgeAndBedrockGoToCurseForge) {
  // Without a key, a CurseForge search is refused with code NO_CF_KEY before any request is sent,
  // as the zero count shows.
  auto [noKey, noKeyBody] = get("/api/content/search?source=curseforge&type=mod");
  EXPECT_EQ(noKey, 400);
  EXPECT_EQ(noKeyBody, Json::parse(R"({"error": "Для CurseForge нужен API-ключ — укажите его в Настройках", "code": "NO_CF_KEY"})"));
  EXPECT_EQ(svc.count(), 0u);

  setKey("k");
  auto [status, body] = get("/api/content/search?source=curseforge&type=mod&q=jei");
  ASSERT_EQ(status, 200) << body;
  EXPECT_EQ(body["hits"][0]["source"], "curseforge");
  EXPECT_EQ(body["total"], 37);
  // Bedrock content exists only at CurseForge, whatever source the page names.
  auto [bedrock, bedrockBody] = get("/api/content/search?source=modrinth&type=bedrock");
  ASSERT_EQ(bedrock, 200) << bedrockBody;
  // The route ignores source=modrinth here; the request's path and gameId show which catalogue and
  // game it asked.
  EXPECT_EQ(svc.requests().back().path, "/curseforgeApi/mods/search");
  EXPECT_EQ(svc.requests().back().queryValue("gameId"), "78022");
}

TEST_F(CatalogRoutes, VersionsFromEitherCatalogue) {
  auto [status, body] = get("/api/content/versions?source=modrinth&id=AANobbMI&type=mod&version=1.20.1&loader=fabric");
  ASSERT_EQ(status, 200) << body;
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(body[0]["fileName"], "sodium-fabric-0.5.3+mc1.20.1.jar");
  // The fields that toJson leaves out of a version never reach the route's answer either.
  for (const char* internal : {"deps", "projectID", "source"}) EXPECT_FALSE(body[0].contains(internal)) << internal;

  setKey("k");
  auto [cf, cfBody] = get("/api/content/versions?source=curseforge&id=238222&type=mod&version=1.20.1&loader=forge");
  ASSERT_EQ(cf, 200) << cfBody;
  EXPECT_EQ(cfBody[0]["fileUrl"], "");  // the author allows manual downloads only
  EXPECT_EQ(cfBody[0]["pageUrl"], "https://www.curseforge.com/minecraft/mc-mods/jei/files/4712866");
}

// Needs no fixture. Keys match in any letter case, nested target keys included, and an unknown key
// such as "extra" is ignored.
TEST(CatalogRecords, InstallRequestKeysInAnyCase) {
  InstallRequest r;
  fromJson(Json::parse(R"({"Source": "modrinth", "PROJECTID": "AANobbMI", "versionId": "", "type": "datapack",
                           "title": "Sodium", "icon": "i", "extra": 1,
                           "target": {"KIND": "instance", "id": "my-1a2b", "World": "Мой мир"}})"),
           r);
  EXPECT_EQ(r.source, "modrinth");
  EXPECT_EQ(r.projectId, "AANobbMI");
  EXPECT_EQ(r.type, "datapack");
  EXPECT_EQ(r.target.kind, "instance");
  EXPECT_EQ(r.target.id, "my-1a2b");
  EXPECT_EQ(r.target.world, "Мой мир");
}

}  // namespace
}  // namespace tavro
