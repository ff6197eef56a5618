// The Modrinth client against a fake service answering with records of the documented shape;
// the requests it sends are read back from the service.
#include "catalog/modrinth.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "core/json_impl.h"
#include "fakes/catalog_answers.h"
#include "fakes/fake_service.h"
#include "fakes/temp_dir.h"

namespace tavro {
namespace {

// Fixture shared by every test here: a fake service for Modrinth, a temporary app directory, and
// an App whose endpoints point at the fake. Each request the client sends can then be read back
// from svc.
class Modrinth : public ::testing::Test {
 protected:
  // Registers canned answers for the search path and for one project's version list before each
  // test. Tests that need other paths, empty results or failures register more answers with
  // svc.json.
  void SetUp() override {
    clock::setSpeed(100);  // retry waits of 1.5 s and 3 s take 15 and 30 ms
    // Aims the client's requests at svc, where requests() and count() can list them. This must
    // happen before any catalogue call.
    app.endpoints = svc.endpoints();
    svc.json("/modrinthApi/search", testing::modrinthSearchAnswer(1234));
    svc.json("/modrinthApi/project/AANobbMI/version", testing::modrinthVersionsAnswer());
  }
  // Restores normal clock speed so the hundredfold rate set in SetUp does not carry into other
  // tests.
  void TearDown() override { clock::reset(); }

  // The facets a search sent, decoded.
  Json facetsOf(const SearchQuery& q) {
    // Clearing the records first means sent holds only this search's requests, so the size check
    // counts exactly one call.
    svc.clearRecords();
    auto r = modrinthSearch(ctx, app, q);
    EXPECT_TRUE(r) << r.error().text();
    auto sent = svc.requests();
    // On any other count it returns a JSON string, which cannot equal an expected facet array, so
    // the caller's EXPECT_EQ fails and shows the count.
    if (sent.size() != 1) return "requests: " + std::to_string(sent.size());
    // The facets travel as one JSON text inside a query parameter. Parsing it compares structure
    // instead of encoded characters.
    return Json::parse(sent[0].queryValue("facets"));
  }
  // The target is the path plus its encoded query string, as the fake recorded it for the most
  // recent request.
  std::string lastTarget() { return svc.requests().back().target; }

  Context ctx = Context::background();
  testing::FakeService svc;
  testing::TempDir dir;
  // Built from dir's path, so dir must be declared before app; members are initialised in
  // declaration order.
  App app{dir.path()};
};

TEST_F(Modrinth, FacetGroupsInTheirOrder) {
  struct Case {
    const char* type;
    const char* loader;
    const char* version;
    bool server;
    const char* facets;
  };
  // Reading across the cases: only a "mod" search with the server flag gets the server_side group,
  // and an empty version or loader drops its group. Loader "vanilla" adds no loader group, while
  // "quilt" also asks for fabric. Shader and resourcepack ignore the loader, and datapack is a
  // category instead of a project type. Plugin searches always list the same three categories, and
  // two more are added only for "purpur".
  const Case cases[] = {
      {"mod", "fabric", "1.20.1", true,
       R"([["project_type:mod"],["categories:fabric"],["server_side:required","server_side:optional"],["versions:1.20.1"]])"},
      {"mod", "quilt", "", false, R"([["project_type:mod"],["categories:quilt","categories:fabric"]])"},
      {"mod", "vanilla", "1.21", false, R"([["project_type:mod"],["versions:1.21"]])"},
      {"mod", "", "", false, R"([["project_type:mod"]])"},
      {"modpack", "forge", "", true, R"([["project_type:modpack"],["categories:forge"]])"},
      {"shader", "fabric", "1.20.1", true, R"([["project_type:shader"],["versions:1.20.1"]])"},
      {"resourcepack", "fabric", "", false, R"([["project_type:resourcepack"]])"},
      {"datapack", "fabric", "1.21", true, R"([["categories:datapack"],["versions:1.21"]])"},
      {"plugin", "paper", "", true, R"([["categories:paper","categories:spigot","categories:bukkit"]])"},
      {"plugin", "crossplay", "", false, R"([["categories:paper","categories:spigot","categories:bukkit"]])"},
      {"plugin", "purpur", "1.21", false,
       R"([["categories:paper","categories:spigot","categories:bukkit","categories:purpur","categories:folia"],["versions:1.21"]])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "/" + c.loader);
    // The query fields are positional: type, text, version, loader, sort, offset, server, matching
    // every other search call in this file.
    EXPECT_EQ(facetsOf({c.type, "", c.version, c.loader, "", 0, c.server}), Json::parse(c.facets));
  }
}

TEST_F(Modrinth, SearchAddressSortAndPage) {
  // The space in the text becomes "+", and "follows" passes through as the index. The limit is 24
  // even though the query only carries an offset of 48.
  ASSERT_TRUE(modrinthSearch(ctx, app, {"mod", "sodium extra", "", "", "follows", 48, false}));
  EXPECT_EQ(lastTarget(),
            "/modrinthApi/search?query=sodium+extra&facets=%5B%5B%22project_type%3Amod%22%5D%5D&index=follows"
            "&limit=24&offset=48");
  // Known sort names map to themselves, while an empty name and "popular" both fall back to
  // relevance.
  const std::pair<const char*, const char*> sorts[] = {{"downloads", "downloads"}, {"newest", "newest"},
                                                       {"updated", "updated"},     {"relevance", "relevance"},
                                                       {"", "relevance"},          {"popular", "relevance"}};
  for (auto [sort, index] : sorts) {
    ASSERT_TRUE(modrinthSearch(ctx, app, {"mod", "", "", "", sort, 0, false}));
    EXPECT_EQ(svc.requests().back().queryValue("index"), index) << sort;
  }
}

TEST_F(Modrinth, HitsFromTheServiceRecords) {
  // Hits are converted from the canned answer registered in SetUp, whose total of 1234 becomes
  // found->total.
  auto found = modrinthSearch(ctx, app, {"mod", "sodium", "", "", "", 0, false});
  ASSERT_TRUE(found) << found.error().text();
  EXPECT_EQ(found->total, 1234);
  ASSERT_EQ(found->hits.size(), 2u);
  EXPECT_EQ(toJson(found->hits[0]), Json::parse(R"({
    "id": "AANobbMI", "slug": "sodium", "title": "Sodium",
    "description": "The fastest and most compatible rendering optimization mod for Minecraft",
    "icon": "https://cdn.modrinth.com/data/AANobbMI/295862f4724dc3f78df3447ad6072b2dcd3ef0c9_96.webp",
    "author": "jellysquid3", "downloads": 62510455, "source": "modrinth", "type": "mod",
    "url": ")" + svc.url() + R"(/modrinthSite/mod/sodium", "categories": ["optimization", "fabric"]})"));
  // The page follows the project's own kind; the type is what was searched for. A null icon
  // and no categories leave the icon empty and the key out.
  EXPECT_EQ(toJson(found->hits[1]), Json::parse(R"({
    "id": "Zz1wQrS4", "slug": "faithful-32x", "title": "Faithful 32x",
    "description": "Faithful to the original, with twice the resolution", "icon": "", "author": "faithful",
    "downloads": 1204, "source": "modrinth", "type": "mod",
    "url": ")" + svc.url() + R"(/modrinthSite/resourcepack/faithful-32x"})"));

  // This replaces the SetUp answer for the search path. It shows that an empty hit list reads as
  // zero hits and a zero total, not as an error.
  svc.json("/modrinthApi/search", R"({"hits": [], "offset": 0, "limit": 24, "total_hits": 0})");
  auto none = modrinthSearch(ctx, app, {"mod", "zzz", "", "", "", 0, false});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->hits.empty());
  EXPECT_EQ(none->total, 0);
}

TEST_F(Modrinth, TypesModrinthDoesNotHaveSendNothing) {
  // Unsupported types, including the empty one, fail before any request. The count of zero below
  // proves nothing reached the service.
  for (const char* type : {"world", "bedrock", ""}) {
    auto r = modrinthSearch(ctx, app, {type, "", "", "", "", 0, false});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "Modrinth не поддерживает этот тип контента");
  }
  EXPECT_EQ(svc.count(), 0u);
}

TEST_F(Modrinth, VersionFiltersWithSortedKeys) {
  struct Case {
    const char* type;
    const char* loader;
    const char* version;
    const char* query;  // after "/version", "" for none
  };
  // Each case gives the query expected after "/version", with keys in sorted order. A resourcepack
  // sends a loaders filter only for a loader other than vanilla, a shader sends none, and a
  // datapack sends one even with no loader given.
  const Case cases[] = {
      {"resourcepack", "vanilla", "", ""},
      {"resourcepack", "fabric", "", "?loaders=%5B%22minecraft%22%5D"},
      {"shader", "fabric", "", ""},
      {"mod", "", "", ""},
      {"mod", "quilt", "1.20.1", "?game_versions=%5B%221.20.1%22%5D&loaders=%5B%22quilt%22%2C%22fabric%22%5D"},
      {"mod", "vanilla", "1.20.1", "?game_versions=%5B%221.20.1%22%5D"},
      {"datapack", "", "1.21", "?game_versions=%5B%221.21%22%5D&loaders=%5B%22datapack%22%5D"},
      {"plugin", "crossplay", "", "?loaders=%5B%22paper%22%2C%22spigot%22%2C%22bukkit%22%5D"},
      {"plugin", "purpur", "",
       "?loaders=%5B%22paper%22%2C%22spigot%22%2C%22bukkit%22%2C%22purpur%22%2C%22folia%22%5D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "/" + c.loader);
    // Every call reuses the one project id registered in SetUp, so only the query string differs
    // from case to case.
    ASSERT_TRUE(modrinthVersions(ctx, app, "AANobbMI", c.type, c.version, c.loader));
    EXPECT_EQ(lastTarget(), std::string("/modrinthApi/project/AANobbMI/version") + c.query);
  }
}

TEST_F(Modrinth, VersionsChooseTheirFileAndRequiredDependencies) {
  // The canned list holds two versions: the first is checked in full, and the second for the
  // fallback rules.
  auto versions = modrinthVersions(ctx, app, "AANobbMI", "mod", "1.20.1", "fabric");
  ASSERT_TRUE(versions) << versions.error().text();
  ASSERT_EQ(versions->size(), 2u);
  const auto& v = (*versions)[0];
  // The primary file, though it comes second; internal fields stay out of the JSON.
  EXPECT_EQ(toJson(v), Json::parse(R"({
    "id": "yaoBL9D9", "name": "Sodium 0.5.3 for Fabric 1.20.1", "number": "mc1.20.1-0.5.3",
    "gameVersions": ["1.20", "1.20.1"], "loaders": ["fabric", "quilt"], "date": "2023-10-05T16:43:41.522478Z",
    "channel": "release", "fileName": "sodium-fabric-0.5.3+mc1.20.1.jar",
    "fileUrl": "https://cdn.modrinth.com/data/AANobbMI/versions/yaoBL9D9/sodium-fabric-0.5.3+mc1.20.1.jar",
    "sha1": "2222222222222222222222222222222222222222", "size": 1013436})"));
  // projectID and source stay on the record though toJson leaves them out; source is empty for a
  // version read from this list.
  EXPECT_EQ(v.projectID, "AANobbMI");
  EXPECT_EQ(v.source, "");
  // Only required dependencies that name a project or a version.
  ASSERT_EQ(v.deps.size(), 2u);
  // The first kept dependency names only a project and the second only a version, in the order the
  // answer lists them.
  EXPECT_EQ(v.deps[0].ProjectID, "P7dR8mSH");
  EXPECT_EQ(v.deps[0].VersionID, "");
  EXPECT_EQ(v.deps[1].ProjectID, "");
  EXPECT_EQ(v.deps[1].VersionID, "Tf4zq9Bh");
  // No primary file: the first one; no SHA-1: no key.
  const auto& beta = (*versions)[1];
  EXPECT_EQ(beta.channel, "beta");
  EXPECT_EQ(beta.fileName, "sodium-fabric-0.5.0-beta.1.jar");
  EXPECT_FALSE(toJson(beta).contains("sha1"));
  EXPECT_TRUE(beta.deps.empty());

  // A version with no files at all still converts, leaving file name, URL and size at their empty
  // values.
  mrVersion empty;
  empty.id = "x";
  auto noFiles = toContent(empty);
  EXPECT_EQ(noFiles.fileName, "");
  EXPECT_EQ(noFiles.fileUrl, "");
  EXPECT_EQ(noFiles.size, 0);
}

TEST_F(Modrinth, OneVersionAndOneProject) {
  // The single-version and single-project lookups need their own answers, registered here rather
  // than in SetUp.
  svc.json("/modrinthApi/version/yaoBL9D9", testing::modrinthVersionAnswer());
  svc.json("/modrinthApi/project/AANobbMI", testing::modrinthProjectAnswer());
  auto v = modrinthVersion(ctx, app, "yaoBL9D9");
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_EQ(v->fileName, "sodium-fabric-0.5.3+mc1.20.1.jar");
  EXPECT_EQ(v->projectID, "AANobbMI");
  auto p = modrinthProject(ctx, app, "AANobbMI");
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_EQ(p->title, "Sodium");
  EXPECT_EQ(p->project_type, "mod");
  EXPECT_EQ(p->icon_url, "https://cdn.modrinth.com/data/AANobbMI/295862f4724dc3f78df3447ad6072b2dcd3ef0c9_96.webp");

  // Ids stay one path segment; these two pass the request's error on as it is.
  auto missing = modrinthVersion(ctx, app, "a/b?c");
  // The slash and question mark are escaped, so the id stays one segment. Nothing answers that
  // path, so the fake replies 404.
  EXPECT_EQ(lastTarget(), "/modrinthApi/version/a%2Fb%3Fc");
  ASSERT_FALSE(missing);
  // rfind(prefix, 0) == 0 is a prefix test: the message must start with this text, whatever
  // address and port follow it.
  EXPECT_EQ(missing.error().text().rfind("сервер ответил 404 (127.0.0.1:", 0), 0u) << missing.error().text();
  // No answer is registered for project "nope", so this lookup fails as well.
  EXPECT_FALSE(modrinthProject(ctx, app, "nope"));
}

TEST_F(Modrinth, ListingFailuresNameTheService) {
  // The third argument sets the status, so every search attempt gets a 500 with an empty object
  // body.
  svc.json("/modrinthApi/search", "{}", 500);
  auto search = modrinthSearch(ctx, app, {"mod", "", "", "", "", 0, false});
  ASSERT_FALSE(search);
  EXPECT_EQ(search.error().text().rfind("Modrinth: сервер ответил 500", 0), 0u) << search.error().text();
  // The fake counts each attempt, so three means two retries after the first failure.
  EXPECT_EQ(svc.count("GET /modrinthApi/search"), 3u);  // retried like every JSON request
  // No version list is registered for project "gone", so the listing gets a 404, and that error is
  // prefixed with the service name too.
  auto versions = modrinthVersions(ctx, app, "gone", "mod", "", "");
  ASSERT_FALSE(versions);
  EXPECT_EQ(versions.error().text().rfind("Modrinth: сервер ответил 404", 0), 0u) << versions.error().text();
}

}  // namespace
}  // namespace tavro
