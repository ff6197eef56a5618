// The CurseForge client against a fake service answering with records of the documented
// shape; the requests it sends (key, class ids, sort fields, key order) are read back.
#include "catalog/curseforge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app.h"
#include "core/json_impl.h"
#include "fakes/catalog_answers.h"
#include "fakes/fake_service.h"
#include "fakes/temp_dir.h"

namespace tavro {
namespace {

using namespace std::chrono_literals;

// The fake service's path prefix standing in for the CurseForge API root; every served and counted
// path starts with it.
constexpr const char* kBase = "/curseforgeApi";

// Turns a Result into its error text, or "no error" on success, so failures and wrong successes
// both show up in a single comparison.
template <typename T>
std::string errorOf(const Result<T>& r) {
  return r ? "no error" : r.error().text();
}

// Each test gets its own fake service, its own data folder and an App whose endpoints point at the
// service. The fixture serves a search with total 37 and a class table giving mods id 9999, so a
// fetched id can be told apart from the built-in one.
class CurseForge : public ::testing::Test {
 protected:
  void SetUp() override {
    clock::setSpeed(100);  // retry waits of 1.5 s and 3 s take 15 and 30 ms
    // The endpoints must be set before any call, or the client would address other hosts.
    app.endpoints = svc.endpoints();
    setKey("  test-key \n");
    serve("/mods/search", testing::cfSearchAnswer(37));
    serve("/categories", testing::cfClassesAnswer(9999));
    serve("/games", testing::cfGamesAnswer());
    serve("/mods/238222", testing::cfModAnswer());
    serve("/mods/238222/files", testing::cfFilesAnswer());
    serve("/mods/238222/files/4712866", testing::cfFileAnswer());
  }
  void TearDown() override { clock::reset(); }

  void setKey(std::string key) {
    ASSERT_TRUE(updateSettings(app, [&](Settings& s) { s.cfApiKey = key; }));
  }
  void serve(const std::string& path, std::string body, int status = 200) {
    svc.json(kBase + path, std::move(body), status);
  }
  // Counts GET requests to one path under kBase, by the method and path that the fake records.
  size_t count(const std::string& path) { return svc.count(std::string("GET ") + kBase + path); }
  // The last search request's query, as sent.
  std::string searchQuery(const SearchQuery& q) {
    auto r = cfSearch(ctx, app, q);
    EXPECT_TRUE(r) << r.error().text();
    std::string target = svc.requests().back().target;
    return target.substr(target.find('?') + 1);
  }

  Context ctx = Context::background();
  testing::FakeService svc;
  testing::TempDir dir;
  // `dir` is declared before `app`, so the folder exists when App is built and is removed only
  // after App is destroyed.
  App app{dir.path()};
};

// An empty key and a whitespace-only key both count as no key. Every call fails with NO_CF_KEY,
// and cfClassID falls back to its built-in id, so the count after the loop is zero.
TEST_F(CurseForge, WithoutAKeyNothingIsSent) {
  for (const char* key : {"", " \t "}) {
    setKey(key);
    EXPECT_EQ(errorOf(cfSearch(ctx, app, {"mod", "jei", "", "", "", 0, false})), "NO_CF_KEY");
    EXPECT_EQ(errorOf(cfSearch(ctx, app, {"bedrock", "", "", "", "", 0, false})), "NO_CF_KEY");
    EXPECT_EQ(errorOf(cfVersions(ctx, app, "238222", "mod", "", "")), "NO_CF_KEY");
    EXPECT_EQ(errorOf(cfModInfo(ctx, app, "238222")), "NO_CF_KEY");
    EXPECT_EQ(errorOf(cfFileByID(ctx, app, "238222", "4712866")), "NO_CF_KEY");
    EXPECT_EQ(errorOf(cfPost(ctx, app, "/mods", Json{{"modIds", {238222}}})), "NO_CF_KEY");
    EXPECT_EQ(errorOf(cfBedrockGameID(ctx, app)), "NO_CF_KEY");
    EXPECT_EQ(cfClassID(ctx, app, "mod"), 6);  // the built-in id, and still no request
  }
  EXPECT_EQ(svc.count(), 0u);
}

// The query keys are in alphabetical order. "index" is the offset and pageSize is 24. forge maps
// to loader type 1 and newest maps to sort field 11, and the order is descending.
TEST_F(CurseForge, SearchSendsSortedKeysWithTheKey) {
  EXPECT_EQ(searchQuery({"mod", "just enough", "1.20.1", "forge", "newest", 24, false}),
            "classId=9999&gameId=432&gameVersion=1.20.1&index=24&modLoaderType=1&pageSize=24&searchFilter=just+enough"
            "&sortField=11&sortOrder=desc");
  EXPECT_EQ(svc.requests().back().header("x-api-key"), "test-key");
  // Loader types only for mods and modpacks, and only for loaders CurseForge files by.
  EXPECT_EQ(searchQuery({"modpack", "", "", "quilt", "", 0, false}),
            "classId=4471&gameId=432&index=0&modLoaderType=5&pageSize=24&sortField=2&sortOrder=desc");
  EXPECT_EQ(searchQuery({"resourcepack", "", "", "neoforge", "", 0, true}),
            "classId=12&gameId=432&index=0&pageSize=24&sortField=2&sortOrder=desc");
  EXPECT_EQ(searchQuery({"mod", "", "", "vanilla", "", 0, false}),
            "classId=9999&gameId=432&index=0&pageSize=24&sortField=2&sortOrder=desc");
  // downloads gives 6, newest 11 and updated 3. relevance, follows and an empty sort all fall back
  // to 2.
  const std::pair<const char*, const char*> sorts[] = {
      {"downloads", "6"}, {"newest", "11"}, {"updated", "3"}, {"relevance", "2"}, {"follows", "2"}, {"", "2"}};
  for (auto [sort, field] : sorts) {
    searchQuery({"mod", "", "", "", sort, 0, false});
    EXPECT_EQ(svc.requests().back().queryValue("sortField"), field) << sort;
  }
}

// The class table is cached for one hour: at 59 minutes there is no new fetch, and at 61 minutes
// there is. "shader" is missing from the served table and uses the built-in 6552, and "bedrock"
// has no class, so it gives 0.
TEST_F(CurseForge, ClassIdsFetchedHourlyWithBuiltInFallback) {
  EXPECT_EQ(cfClassID(ctx, app, "mod"), 9999);         // from the table
  EXPECT_EQ(cfClassID(ctx, app, "world"), 17);         // from the table
  EXPECT_EQ(cfClassID(ctx, app, "shader"), 6552);      // not in the table: built in
  EXPECT_EQ(cfClassID(ctx, app, "bedrock"), 0);        // no class at all
  EXPECT_EQ(count("/categories"), 1u);
  EXPECT_EQ(svc.requests().front().target, std::string(kBase) + "/categories?gameId=432&classesOnly=true");

  clock::advance(59min);
  EXPECT_EQ(cfClassID(ctx, app, "mod"), 9999);
  EXPECT_EQ(count("/categories"), 1u);
  // Past the hour the table is fetched again; a failed refetch keeps the old table, and the
  // next call tries again.
  clock::advance(2min);
  serve("/categories", "{}", 500);
  EXPECT_EQ(cfClassID(ctx, app, "mod"), 9999);
  // The count goes from 1 to 4: three attempts with retry waits. The failed refetch still answers
  // 9999 from the old table.
  EXPECT_EQ(count("/categories"), 4u);  // three attempts
  serve("/categories", testing::cfClassesAnswer(7777));
  // The table expired and the failed refetch did not renew it, so the next call fetches again and
  // picks up 7777.
  EXPECT_EQ(cfClassID(ctx, app, "mod"), 7777);
  EXPECT_EQ(count("/categories"), 5u);
}

// A 503, or an empty "data" list, leaves only the built-in ids: 6 for mods, 17 for worlds, 5 for
// plugins and 6945 for datapacks.
TEST_F(CurseForge, ClassIdsBuiltInWhenTheServiceFails) {
  serve("/categories", "{}", 503);
  EXPECT_EQ(searchQuery({"mod", "", "", "", "", 0, false}),
            "classId=6&gameId=432&index=0&pageSize=24&sortField=2&sortOrder=desc");
  serve("/categories", R"({"data": []})");
  EXPECT_EQ(cfClassID(ctx, app, "world"), 17);
  EXPECT_EQ(cfClassID(ctx, app, "plugin"), 5);
  EXPECT_EQ(cfClassID(ctx, app, "datapack"), 6945);
}

TEST_F(CurseForge, ConcurrentSearchesShareOneClassTableFetch) {
  // The class table is answered only after 300 ms, so all four searches are in flight while it is
  // pending. They share that one fetch but each still sends its own search.
  svc.answer(std::string("GET ") + kBase + "/categories", {200, testing::cfClassesAnswer(9999), "application/json", {}, 300ms});
  std::vector<std::thread> searches;
  for (int i = 0; i < 4; ++i)
    searches.emplace_back([&] { EXPECT_TRUE(cfSearch(ctx, app, {"mod", "", "", "", "", 0, false})); });
  for (auto& s : searches) s.join();
  EXPECT_EQ(count("/categories"), 1u);
  EXPECT_EQ(count("/mods/search"), 4u);
}

// A Bedrock search uses the game id read from /games and sends no classId. It drops the given game
// version and loader but keeps the search text and the sort.
TEST_F(CurseForge, BedrockGameIdAskedOnce) {
  EXPECT_EQ(searchQuery({"bedrock", "maps", "1.20.1", "forge", "downloads", 0, false}),
            "gameId=78022&index=0&pageSize=24&searchFilter=maps&sortField=6&sortOrder=desc");
  searchQuery({"bedrock", "", "", "", "", 24, false});
  // The second Bedrock search reuses the cached game id, and no class table is ever asked for.
  EXPECT_EQ(count("/games"), 1u);
  EXPECT_EQ(count("/categories"), 0u);
  EXPECT_EQ(svc.requests().front().target, std::string(kBase) + "/games?pageSize=50");

  // File listings for Bedrock take no game version.
  ASSERT_TRUE(cfVersions(ctx, app, "238222", "bedrock", "1.20.1", ""));
  // Read from the second-to-last request: the Bedrock file listing carries only pageSize.
  EXPECT_EQ(svc.requests()[svc.requests().size() - 2].target, std::string(kBase) + "/mods/238222/files?pageSize=50");

  // A fresh App has no cached game id. Renaming the 17-character "minecraft-bedrock" entry leaves
  // /games without it, so the lookup fails with a message.
  testing::TempDir other;
  App second{other.path()};
  second.endpoints = svc.endpoints();
  ASSERT_TRUE(updateSettings(second, [](Settings& s) { s.cfApiKey = "k"; }));
  std::string games = testing::cfGamesAnswer();
  games.replace(games.find("minecraft-bedrock"), 17, "minecraft-legends");
  serve("/games", games);
  auto missing = cfBedrockGameID(ctx, second);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "CurseForge не вернул раздел Minecraft Bedrock");
}

// Mod records become hits. A null logo gives an empty icon and a missing author gives an empty
// author.
TEST_F(CurseForge, HitsFromModRecords) {
  auto found = cfSearch(ctx, app, {"mod", "jei", "", "", "", 0, false});
  ASSERT_TRUE(found) << found.error().text();
  EXPECT_EQ(found->total, 37);
  ASSERT_EQ(found->hits.size(), 2u);
  EXPECT_EQ(toJson(found->hits[0]), Json::parse(R"j({
    "id": "238222", "slug": "jei", "title": "Just Enough Items (JEI)", "description": "View Items and Recipes",
    "icon": "https://media.forgecdn.net/avatars/thumbnails/29/69/256/256/635838945588716414.jpeg",
    "author": "mezz", "downloads": 12345, "source": "curseforge", "type": "mod",
    "url": "https://www.curseforge.com/minecraft/mc-mods/jei"})j"));
  EXPECT_EQ(found->hits[1].icon, "");  // logo null
  EXPECT_EQ(found->hits[1].author, "");
  EXPECT_EQ(found->hits[1].downloads, 7);

  // A reported total of 250000 is capped to 9900.
  serve("/mods/search", testing::cfSearchAnswer(250000));
  auto capped = cfSearch(ctx, app, {"mod", "", "", "", "", 0, false});
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->total, 9900);
}

// neoforge maps to loader type 6 and the listing asks for 50 files. fileUrl stays empty when the
// record has none, and pageUrl comes from the mod's page.
TEST_F(CurseForge, FilesBecomeVersions) {
  auto versions = cfVersions(ctx, app, "238222", "mod", "1.20.1", "neoforge");
  ASSERT_TRUE(versions) << versions.error().text();
  EXPECT_EQ(svc.requests()[0].target, std::string(kBase) + "/mods/238222/files?gameVersion=1.20.1&modLoaderType=6&pageSize=50");
  ASSERT_EQ(versions->size(), 2u);
  const auto& f = (*versions)[0];
  EXPECT_EQ(toJson(f), Json::parse(R"({
    "id": "4712866", "name": "jei-1.20.1-forge-15.2.0.27.jar", "number": "jei-1.20.1-forge-15.2.0.27.jar",
    "gameVersions": ["1.20.1"], "loaders": ["forge", "neoforge"], "date": "2023-09-20T03:06:26.96Z",
    "channel": "release", "fileName": "jei-1.20.1-forge-15.2.0.27.jar", "fileUrl": "",
    "sha1": "3333333333333333333333333333333333333333", "size": 1216380,
    "pageUrl": "https://www.curseforge.com/minecraft/mc-mods/jei/files/4712866"})"));
  // Only dependencies marked required become `deps`, and they carry a project id with no version
  // id.
  ASSERT_EQ(f.deps.size(), 1u);  // only the required one
  EXPECT_EQ(f.deps[0].ProjectID, "306612");
  EXPECT_EQ(f.deps[0].VersionID, "");
  EXPECT_EQ(f.projectID, "");
  const auto& beta = (*versions)[1];
  EXPECT_EQ(beta.channel, "beta");
  // A file with only an MD5 digest gets an empty sha1.
  EXPECT_EQ(beta.sha1, "");  // only an MD5
  EXPECT_EQ(beta.loaders, std::vector<std::string>{"fabric"});
  EXPECT_EQ(beta.gameVersions, (std::vector<std::string>{"1.20", "1.20.1"}));

  // The mod's page is only a nicety: without it the files still list, without pages.
  serve("/mods/238222", "{}", 404);
  auto bare = cfVersions(ctx, app, "238222", "resourcepack", "", "forge");
  ASSERT_TRUE(bare) << bare.error().text();
  EXPECT_FALSE(toJson((*bare)[0]).contains("pageUrl"));
}

TEST_F(CurseForge, OneFileByItsId) {
  auto f = cfFileByID(ctx, app, "238222", "4712866");
  ASSERT_TRUE(f) << f.error().text();
  EXPECT_EQ(f->fileName, "jei-1.20.1-forge-15.2.0.27.jar");
  EXPECT_EQ(f->pageUrl, "https://www.curseforge.com/minecraft/mc-mods/jei/files/4712866");
  auto mod = cfModInfo(ctx, app, "238222");
  ASSERT_TRUE(mod);
  EXPECT_EQ(mod->classId, 6);
  ASSERT_TRUE(mod->logo);

  // Ids are percent-encoded as path segments, with a space as %20 and a slash as %2F. The fake
  // serves no such path, so the call fails.
  EXPECT_FALSE(cfFileByID(ctx, app, "a b", "1/2"));
  EXPECT_EQ(svc.requests().back().target, std::string(kBase) + "/mods/a%20b/files/1%2F2");
}

// 401 and 403 on a GET give the rejected-key message. A 404 gives a "server answered" text and
// keeps the HTTP status readable through `http()`.
TEST_F(CurseForge, ErrorWording) {
  for (int status : {401, 403}) {
    serve("/mods/238222", "{\"error\": \"bad key\"}", status);
    auto r = cfModInfo(ctx, app, "238222");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "CurseForge отклонил API-ключ — проверьте его в Настройках");
  }
  serve("/mods/238222", "not found", 404);
  auto missing = cfModInfo(ctx, app, "238222");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text().rfind("CurseForge: сервер ответил 404", 0), 0u) << missing.error().text();
  ASSERT_NE(missing.error().http(), nullptr);  // the status stays inspectable

  // A 403 on POST gives the generic status wording, not the key message. The JSON body and the
  // trimmed key header are still sent.
  svc.answer(std::string("POST ") + kBase + "/mods", {403, "{}"});
  auto posted = cfPost(ctx, app, "/mods", Json{{"modIds", {238222}}});
  ASSERT_FALSE(posted);
  EXPECT_EQ(posted.error().text().rfind("CurseForge: сервер ответил 403", 0), 0u) << posted.error().text();
  EXPECT_EQ(svc.requests().back().method, "POST");
  EXPECT_EQ(Json::parse(svc.requests().back().body), Json::parse(R"({"modIds": [238222]})"));
  EXPECT_EQ(svc.requests().back().header("x-api-key"), "test-key");
}

}  // namespace
}  // namespace tavro
