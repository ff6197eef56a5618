// Loader version lists against fake meta services and Maven repositories over real HTTP.
#include "instances/loader_versions.h"

#include <gtest/gtest.h>

#include <chrono>

#include "api/router.h"
#include "app/app.h"
#include "core/json_impl.h"
#include "fakes/fake_service.h"
#include "fakes/temp_dir.h"

namespace tavro {
namespace {

using namespace std::chrono_literals;

// Builds a minimal maven-metadata.xml that holds only the versions list, in the given order and
// without escaping, so each test controls exactly what the Maven repository reports. For example,
// {"a", "b"} gives <version>a</version><version>b</version> inside the versions element.
std::string mavenMetadata(const std::vector<std::string>& versions) {
  std::string xml = "<?xml version=\"1.0\"?>\n<metadata><versioning><versions>";
  for (const auto& v : versions) xml += "<version>" + v + "</version>";
  return xml + "</versions></versioning></metadata>";
}

// Turns a result into one comparable Json value. An error becomes its text as a JSON string, so a
// failure never equals an expected array and the message appears in the assertion output.
Json listJson(const Result<std::vector<LoaderVersion>>& r) {
  if (!r) return r.error().text();
  Json out = Json::array();
  for (const auto& v : *r) out.push_back(toJson(v));
  return out;
}

// A meta service answer in which each entry nests its data under "loader", and some entries have
// no "stable" flag at all.
constexpr const char* kFabricAnswer = R"([
  {"loader": {"version": "0.16.14", "stable": true}},
  {"loader": {"version": "0.16.0-beta.3", "stable": true}},
  {"loader": {"version": "0.15.11", "stable": false}},
  {"loader": {"version": "0.15.0-beta.1"}},
  {"loader": {"version": "0.14.0-pre2"}},
  {"loader": {"version": "0.14.0"}}
])";

// Order follows the answer as served. An explicit flag is kept as given. Where the flag is
// missing, the entry is unstable for versions with a suffix such as "-beta.1" or "-pre2", and
// stable for the plain "0.14.0".
constexpr const char* kFabricList = R"([
  {"version": "0.16.14", "stable": true},
  {"version": "0.16.0-beta.3", "stable": true},
  {"version": "0.15.11", "stable": false},
  {"version": "0.15.0-beta.1", "stable": false},
  {"version": "0.14.0-pre2", "stable": false},
  {"version": "0.14.0", "stable": true}
])";

class LoaderVersions : public ::testing::Test {
 protected:
  void SetUp() override {
    clock::setSpeed(100);  // retry waits of 1.5 s and 3 s take 15 and 30 ms
    // The list cache lives as long as the process: a base path of its own keeps this test
    // apart from lists cached by earlier tests whose fake service had the same port.
    static int run = 0;
    base = "/run" + std::to_string(++run);
    // Points the app's endpoints at the fake service under this test's base, which is why the
    // paths given to serve start right after the base.
    app.endpoints = endpointsAllAt(svc.url() + base);
  }
  // Undoes the speed-up and any advance, so later tests start with a normal clock.
  void TearDown() override { clock::reset(); }

  // A later serve for the same path replaces the answer. ForgeSourceFailures relies on this.
  void serve(const std::string& path, std::string body, int status = 200) {
    svc.answer("GET " + base + path, {status, std::move(body)});
  }
  // Counts the requests the fake received on a path. This is how the tests observe retries and
  // cache hits.
  size_t count(const std::string& path) const { return svc.count("GET " + base + path); }
  // Goes through loaderVersions, which picks the source by loader name. The Forge tests call
  // forgeVersions directly instead.
  Result<std::vector<LoaderVersion>> list(const std::string& loader, const std::string& mc) {
    return loaderVersions(ctx, app, loader, mc);
  }

  Context ctx = Context::background();
  testing::FakeService svc;
  testing::TempDir dir;
  App app{dir.path()};
  std::string base;
};

TEST_F(LoaderVersions, FabricAndQuiltMeta) {
  struct Case {
    const char* loader;
    const char* path;
  } cases[] = {
      {"fabric", "/fabricMeta/v2/versions/loader/1.20.1"},
      {"quilt", "/quiltMeta/v3/versions/loader/1.20.1"},
  };
  for (const auto& c : cases) {
    // Both loaders accept the same answer shape, each from its own meta path and API version.
    serve(c.path, kFabricAnswer);
    EXPECT_EQ(listJson(list(c.loader, "1.20.1")), Json::parse(kFabricList)) << c.loader;
  }
}

TEST_F(LoaderVersions, UnsupportedAndFailingServices) {
  // A 400 or 404 means the service does not know that Minecraft version. It yields an empty list
  // rather than an error.
  serve("/fabricMeta/v2/versions/loader/1.0", "unknown version", 400);
  serve("/quiltMeta/v3/versions/loader/1.0", "", 404);
  serve("/fabricMeta/v2/versions/loader/9.9", "down", 500);
  EXPECT_EQ(listJson(list("fabric", "1.0")), Json::array());
  EXPECT_EQ(listJson(list("quilt", "1.0")), Json::array());

  // A 500 is retried: 3 requests in all, and the error keeps the HTTP details.
  auto down = list("fabric", "9.9");
  ASSERT_FALSE(down.ok());
  EXPECT_NE(down.error().http(), nullptr);
  EXPECT_EQ(count("/fabricMeta/v2/versions/loader/9.9"), 3u);

  // Unknown names, including the empty one, fail with an exact message that ends with the name as
  // given.
  for (const char* loader : {"vanilla", ""}) {
    auto unknown = list(loader, "1.20.1");
    ASSERT_FALSE(unknown.ok()) << loader;
    EXPECT_EQ(unknown.error().text(), std::string("неизвестный загрузчик ") + loader);
  }
}

// Only entries starting with "<mc>-" count, so "1.20.10-1.0.0" stays out of 1.20.1. The list is
// sorted newest first with numeric parts, so 47.3.01 lands between 47.4.1 and 47.3.0. Promotion
// values match the part after the Minecraft prefix, and "10.13.4.1614" also matches a version
// carrying a trailing "-1.7.10". The "latest" promo tags an entry "новейшая" and "recommended"
// tags it "рекомендуемая". When both point to 1.20.10-1.0.0, only the recommended tag shows.
TEST_F(LoaderVersions, ForgeBuildsAndPromotions) {
  serve(
      "/forgeMaven/net/minecraftforge/forge/maven-metadata.xml",
      mavenMetadata({"1.7.10-10.13.4.1558-1.7.10", "1.7.10-10.13.4.1614-1.7.10", "1.19.2-43.2.0",
                     "1.20.1-47.1.0", "1.20.1-47.4.1", "1.20.10-1.0.0", "1.20.1-47.3.0", "1.20.1-47.3.01"}));
  serve("/forgeFiles/net/minecraftforge/forge/promotions_slim.json", R"({"promos": {
    "1.20.1-recommended": "47.3.0", "1.20.1-latest": "47.4.1",
    "1.7.10-recommended": "10.13.4.1558", "1.7.10-latest": "10.13.4.1614",
    "1.20.10-recommended": "1.0.0", "1.20.10-latest": "1.0.0"}})");
  struct Case {
    const char* mc;
    const char* want;
  } cases[] = {
      {"1.20.1", R"([{"version": "1.20.1-47.4.1", "stable": true, "tag": "новейшая"},
                     {"version": "1.20.1-47.3.01", "stable": true},
                     {"version": "1.20.1-47.3.0", "stable": true, "tag": "рекомендуемая"},
                     {"version": "1.20.1-47.1.0", "stable": true}])"},
      {"1.7.10", R"([{"version": "1.7.10-10.13.4.1614-1.7.10", "stable": true, "tag": "новейшая"},
                     {"version": "1.7.10-10.13.4.1558-1.7.10", "stable": true, "tag": "рекомендуемая"}])"},
      {"1.20.10", R"([{"version": "1.20.10-1.0.0", "stable": true, "tag": "рекомендуемая"}])"},
      {"1.12.2", "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(listJson(forgeVersions(ctx, app, c.mc)), Json::parse(c.want)) << c.mc;
}

TEST_F(LoaderVersions, ForgeSourceFailures) {
  // Unlike Fabric and Quilt, Forge with nothing served for its metadata gives an error, not an
  // empty list.
  EXPECT_FALSE(forgeVersions(ctx, app, "1.20.1").ok());  // no metadata at all

  serve("/forgeMaven/net/minecraftforge/forge/maven-metadata.xml", mavenMetadata({"1.20.1-47.3.0"}));
  EXPECT_EQ(listJson(forgeVersions(ctx, app, "1.20.1")),  // no promotions: untagged
            Json::parse(R"([{"version": "1.20.1-47.3.0", "stable": true}])"));

  // Truncated XML. rfind with position 0 is a starts-with check on the parse error, which names
  // the service's host.
  serve("/forgeMaven/net/minecraftforge/forge/maven-metadata.xml", "<metadata><versioning>");
  auto broken = forgeVersions(ctx, app, "1.20.1");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().text().rfind("не удалось разобрать ответ 127.0.0.1:", 0), 0u)
      << broken.error().text();
}

// 1.20.1 keeps the old "<mc>-" form. Other 1.x versions drop the leading "1." and a missing patch
// becomes 0, so 1.21 gives "21.0.". Names in the newer scheme get ".0." added only when they have
// two parts. Snapshot names are used as they are. The trailing dot stops "21.1." from matching
// 21.10.5.
TEST_F(LoaderVersions, NeoForgePrefix) {
  struct Case {
    const char* mc;
    const char* want;
  } cases[] = {
      {"1.20.1", "1.20.1-"}, {"1.21.1", "21.1."},
      {"1.21", "21.0."},     {"1.20.4", "20.4."},
      {"1.21.10", "21.10."}, {"26.1", "26.1.0."},
      {"26.1.2", "26.1.2."}, {"25w14craftmine", "25w14craftmine."},
  };
  for (const auto& c : cases) EXPECT_EQ(neoforgePrefix(c.mc), c.want) << c.mc;
}

// For 1.20.1 the list comes from the forge artifact and keeps only "1.20.1-" entries, so the bare
// "47.1.79" is dropped. Other versions read the neoforge artifact. Entries with a "-beta" or
// "-alpha" suffix are unstable. The 26.2 case expects 26.2.3 although the prefix would be
// "26.2.0.", so matching does not rest on that prefix alone.
TEST_F(LoaderVersions, NeoForgeArtifactsAndPrefixes) {
  serve("/neoforgeMaven/releases/net/neoforged/forge/maven-metadata.xml",
        mavenMetadata({"47.1.79", "1.20.1-47.1.99", "1.20.1-47.1.106"}));
  serve("/neoforgeMaven/releases/net/neoforged/neoforge/maven-metadata.xml",
        mavenMetadata(
            {"20.4.237", "21.0.167", "21.1.77", "21.1.80-beta", "21.10.5", "26.1.0.1-alpha", "26.2.3"}));
  struct Case {
    const char* mc;
    const char* want;
  } cases[] = {
      {"1.20.1",
       R"([{"version": "1.20.1-47.1.106", "stable": true}, {"version": "1.20.1-47.1.99", "stable": true}])"},
      {"1.21.1", R"([{"version": "21.1.80-beta", "stable": false}, {"version": "21.1.77", "stable": true}])"},
      {"1.21", R"([{"version": "21.0.167", "stable": true}])"},
      {"26.1", R"([{"version": "26.1.0.1-alpha", "stable": false}])"},
      {"26.2", R"([{"version": "26.2.3", "stable": true}])"},  // nothing under 26.2.0.
      {"1.19.2", "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(listJson(list("neoforge", c.mc)), Json::parse(c.want)) << c.mc;
}

// At 14 minutes the list still comes from the cache (one request). At 16 minutes it is fetched
// again (two requests) and has the same content. Each case has its own path, so the counts stay
// separate.
TEST_F(LoaderVersions, CacheKeepsListsFifteenMinutes) {
  struct Case {
    const char* mc;
    int status;
  } cases[] = {{"1.20.1", 200}, {"1.99", 404}};  // an empty list is kept as well
  for (const auto& c : cases) {
    std::string path = std::string("/fabricMeta/v2/versions/loader/") + c.mc;
    serve(path, c.status == 200 ? kFabricAnswer : "", c.status);
    Json first = listJson(list("fabric", c.mc));
    clock::advance(14min);
    EXPECT_EQ(listJson(list("fabric", c.mc)), first) << c.mc;
    EXPECT_EQ(count(path), 1u) << c.mc;
    clock::advance(2min);
    EXPECT_EQ(listJson(list("fabric", c.mc)), first) << c.mc;
    EXPECT_EQ(count(path), 2u) << c.mc;
  }
}

TEST_F(LoaderVersions, FailureIsNotCached) {
  std::string path = "/quiltMeta/v3/versions/loader/1.20.1";
  // The fake answers these in order. Three 503s use up the retries of the first call.
  svc.script("GET " + base + path, {{503, "busy"}, {503, "busy"}, {503, "busy"}, {200, kFabricAnswer}});
  EXPECT_FALSE(list("quilt", "1.20.1").ok());
  // The failure was not cached, so the next call fetches again, gets the fourth answer, and brings
  // the total to 4 requests.
  EXPECT_EQ(listJson(list("quilt", "1.20.1")), Json::parse(kFabricList));
  EXPECT_EQ(count(path), 4u);
}

// Key matching on read ignores case ("VERSION", "Stable") and skips unknown keys. Output keys are
// lowercase, and the tag is kept.
TEST_F(LoaderVersions, RecordJson) {
  LoaderVersion v;
  fromJson(Json::parse(R"({"VERSION": "1.20.1-47.3.0", "Stable": true, "tag": "рекомендуемая", "extra": 1})"),
           v);
  EXPECT_EQ(toJson(v),
            Json::parse(R"({"version": "1.20.1-47.3.0", "stable": true, "tag": "рекомендуемая"})"));
}

TEST_F(LoaderVersions, Route) {
  api::Router router;
  instances::registerLoaderRoutes(router, app);
  // Runs the router in process, without HTTP, and returns the filled-in response.
  auto get = [&](const std::string& loader, const std::string& mc) {
    api::Request req;
    req.method = "GET";
    req.path = "/api/loaders";
    req.query = {{"loader", loader}, {"mc", mc}};
    api::Response res;
    router.serve(req, res);
    return res;
  };
  serve("/fabricMeta/v2/versions/loader/1.20.1", kFabricAnswer);
  serve("/fabricMeta/v2/versions/loader/1.0", "", 404);

  auto ok = get("fabric", "1.20.1");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(Json::parse(ok.body), Json::parse(kFabricList));
  // An unknown Minecraft version is still a 200 with an empty array.
  auto empty = get("fabric", "1.0");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(Json::parse(empty.body), Json::array());
  // An unknown loader is a 400 whose body carries the error text under "error".
  auto vanilla = get("vanilla", "1.20.1");
  EXPECT_EQ(vanilla.status, 400);
  EXPECT_EQ(Json::parse(vanilla.body)["error"], "неизвестный загрузчик vanilla");
}

}  // namespace
}  // namespace tavro
