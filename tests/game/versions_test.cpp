// The version manifest cache, vanilla version files and inheritance, against the fake
// service with retry waits shortened and time moved through the program clock.
#include "game/versions.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "api/router.h"
#include "app/app.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/fake_service.h"
#include "fakes/gate.h"
#include "fakes/temp_dir.h"
#include "game/manifest.h"
#include "game/routes.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/ids.h"

namespace tavro {
namespace {

using namespace std::chrono_literals;
using testing::FakeService;
using testing::TempDir;

// Every manifest request goes to this path on the fake service, so counting requests to it shows
// whether the list came from a fetch or from the cache.
const std::string kManifestPath = "/mojangMeta/mc/game/version_manifest_v2.json";

// A vanilla file as the version service publishes it.
Json vanillaFile(const std::string& id) {
  // Builds a parent-style file that has client and server downloads, two libraries and a logging
  // block. The merge and logging tests read their inherited values from it.
  return Json::parse(R"({
    "id": ")" + id + R"(",
    "type": "release",
    "mainClass": "net.minecraft.client.main.Main",
    "arguments": {"game": ["--username", "${auth_player_name}"], "jvm": ["-cp", "${classpath}"]},
    "assetIndex": {"id": "5", "sha1": "aa", "size": 412, "url": "https://x/5.json"},
    "assets": "5",
    "downloads": {"client": {"sha1": "bb", "size": 23000000, "url": "https://x/client.jar"},
                  "server": {"sha1": "cc", "size": 1, "url": "https://x/server.jar"}},
    "libraries": [{"name": "org.ow2.asm:asm:9.3"}, {"name": "org.lwjgl:lwjgl:3.3.1"}],
    "javaVersion": {"component": "java-runtime-gamma", "majorVersion": 17},
    "logging": {"client": {"argument": "-Dlog4j.configurationFile=${path}", "file": {"id": "client-1.12.xml"}}}
  })");
}

class Versions : public ::testing::Test {
 protected:
  void SetUp() override {
    // At speed 1000, retry waits measured in seconds pass in milliseconds. clock::advance moves
    // the same program clock that cache ages are read from. TearDown resets it so later tests run
    // on normal time.
    clock::setSpeed(1000);  // retry waits of seconds take milliseconds
    // The app is pointed at the fake service before the routes are registered, so /api/versions
    // requests reach the manifest code against the fake.
    app.endpoints = svc.endpoints();
    game::registerRoutes(routes, app);
  }
  void TearDown() override { clock::reset(); }

  // Writes to mcDir/versions/<id>/<id>.json, the same layout versionJSONPath produces, so the code
  // under test finds the file as if it had been installed.
  void writeVersion(const std::string& id, const Json& j) {
    ASSERT_TRUE(writeJSON(app.mcDir / "versions" / id / (id + ".json"), j).ok());
  }
  // The URL points at the fake's /v/<id>.json. The sha1 is that of the exact content served, which
  // is what ensureVanillaVersion checks a download against.
  ManifestVersion entry(const std::string& id, const std::string& content) {
    return {id, "release", svc.url() + "/v/" + id + ".json", "2023-06-12T13:25:51+00:00", sha1Hex(content)};
  }
  // Serves a manifest listing these files (id, content) and the files themselves.
  Json serveManifest(const std::vector<std::pair<std::string, std::string>>& files) {
    // The manifest is built with latest release "1.20.1", latest snapshot "23w31a" and no entries
    // yet.
    VersionManifest m{{"1.20.1", "23w31a"}, {}};
    for (const auto& [id, content] : files) {
      m.versions.push_back(entry(id, content));
      svc.file("/v/" + id + ".json", content);
    }
    Json j = toJson(m);
    // The published copy gains extra keys while the returned j does not. Tests compare served and
    // cached data with j, which checks that those keys are dropped on reading.
    Json published = j;
    published["versions"][0]["time"] = "2023-06-12T13:25:51+00:00";  // keys the launcher drops
    published["versions"][0]["complianceLevel"] = 1;
    svc.json(kManifestPath, published.dump());
    return j;
  }
  // Calls the router in-process; no HTTP is involved, so the status and body come straight from
  // the route handler.
  api::Response get(const std::string& path) {
    api::Request req;
    req.method = "GET";
    req.path = path;
    api::Response res;
    routes.serve(req, res);
    return res;
  }
  size_t manifestRequests() { return svc.count("GET " + kManifestPath); }

  TempDir dir;
  FakeService svc;
  App app{dir.path()};
  api::Router routes;
  Context ctx = Context::background();
  // The on-disk manifest cache, under the data folder's cache directory rather than the game
  // folder.
  std::filesystem::path cacheFile = dir / "cache/version_manifest_v2.json";
};

// The list is kept for ten minutes. At 9 min 50 s after the first fetch, further calls are served
// without a request, so the count stays at 1. Another 20 s brings the age to 10 min 10 s, and the
// next call fetches again, giving 2.
TEST_F(Versions, ListIsFetchedOnceInTenMinutes) {
  Json want = serveManifest({{"1.20.1", vanillaFile("1.20.1").dump()}});
  auto first = get("/api/versions");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(Json::parse(first.body), want);
  EXPECT_EQ(jsonIndented(Json::parse(first.body)), jsonIndented(want));  // keys in record order
  auto onDisk = readJSON(cacheFile);
  ASSERT_TRUE(onDisk.ok());
  EXPECT_EQ(*onDisk, want);

  EXPECT_EQ(get("/api/versions").status, 200);
  clock::advance(9min + 50s);
  EXPECT_EQ(get("/api/versions").status, 200);
  EXPECT_EQ(manifestRequests(), 1u);
  clock::advance(20s);
  EXPECT_EQ(get("/api/versions").status, 200);
  EXPECT_EQ(manifestRequests(), 2u);
}

// With the service failing, one manifest call makes three attempts and then falls back to the
// cache file, including its latest.release. The failure starts a one-minute pause: at 55 s the
// route is answered without new requests, while at 65 s a new round of three attempts runs, making
// six in all.
TEST_F(Versions, ServiceDownServesTheCacheFileAndWaitsAMinute) {
  VersionManifest saved{{"1.19.4", ""}, {entry("1.19.4", "x")}};
  ASSERT_TRUE(writeJSON(cacheFile, toJson(saved)).ok());
  svc.answer("GET " + kManifestPath, {500, "down"});

  auto m = manifest(ctx, app);
  ASSERT_TRUE(m.ok()) << m.error().text();
  ASSERT_EQ(m->versions.size(), 1u);
  EXPECT_EQ(m->versions[0].id, "1.19.4");
  EXPECT_EQ(m->latest.release, "1.19.4");
  size_t tries = manifestRequests();
  EXPECT_EQ(tries, 3u);

  clock::advance(55s);
  auto again = get("/api/versions");
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(Json::parse(again.body)["versions"][0]["id"], "1.19.4");
  EXPECT_EQ(manifestRequests(), tries);

  clock::advance(10s);
  EXPECT_TRUE(manifest(ctx, app).ok());
  EXPECT_EQ(manifestRequests(), 2 * tries);
}

// Without a cache file, the route answers 400, and the error names the status, host, port, path
// and response body. A cache file whose version list is empty is treated as absent, so manifest
// returns the same error.
TEST_F(Versions, ServiceDownWithoutUsableCacheFile) {
  svc.answer("GET " + kManifestPath, {500, "down"});
  std::string want = "не удалось получить список версий Minecraft: сервер ответил 500 (127.0.0.1:" + std::to_string(svc.port()) +
         kManifestPath + "): down";
  auto res = get("/api/versions");
  EXPECT_EQ(res.status, 400);
  EXPECT_EQ(Json::parse(res.body)["error"], want);

  // A cache file that lists nothing does not count.
  ASSERT_TRUE(writeJSON(cacheFile, toJson(VersionManifest{{"1.20.1", ""}, {}})).ok());
  auto m = manifest(ctx, app);
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().text(), want);
}

// A 200 ms delay on the answer keeps the first fetch running while the other three callers arrive.
// All four succeed with a single request.
TEST_F(Versions, ConcurrentCallersShareOneFetch) {
  svc.answer("GET " + kManifestPath, {200, toJson(VersionManifest{{}, {entry("1.20.1", "{}")}}).dump(),
                                      "application/json", {}, 200ms});
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) callers.emplace_back([&] { EXPECT_TRUE(manifest(ctx, app).ok()); });
  for (auto& t : callers) t.join();
  EXPECT_EQ(manifestRequests(), 1u);
}

// The handler blocks on the gate, so the first fetch stays in progress until gate.open. The later
// calls then test leaving and taking over while a fetch is held.
TEST_F(Versions, CallersWaitingForAFetchCanGiveUp) {
  std::string text = toJson(VersionManifest{{}, {entry("1.20.1", "{}")}}).dump();
  testing::Gate gate;
  svc.handle("GET " + kManifestPath, [&](const testing::RecordedRequest&) {
    gate.pass();
    return testing::FakeAnswer{200, text};
  });
  Context fetcherCtx = ctx.withCancel();
  auto fetcher = std::async(std::launch::async, [&] { return manifest(fetcherCtx, app); });
  ASSERT_TRUE(gate.waitArrivals(1));

  // A waiter whose request went away leaves while the fetch is still held.
  Context gone = ctx.withCancel();
  // The cancelled waiter must return a cancelled error on its own. If it does not, the gate is
  // opened so the test finishes instead of hanging.
  auto waiter = std::async(std::launch::async, [&] { return manifest(gone, app); });
  gone.cancel();
  bool left = waiter.wait_for(10s) == std::future_status::ready;
  EXPECT_TRUE(left) << "a cancelled caller waits for someone else's fetch";
  if (!left) gate.open();
  auto waited = waiter.get();
  ASSERT_FALSE(waited.ok());
  EXPECT_TRUE(waited.error().isCanceled()) << waited.error().text();

  // The fetching caller gives up too: a caller still waiting fetches in its place.
  auto patient = std::async(std::launch::async, [&] { return manifest(ctx, app); });
  fetcherCtx.cancel();
  EXPECT_TRUE(fetcher.get().error().isCanceled());
  gate.open();
  auto served = patient.get();
  ASSERT_TRUE(served.ok()) << served.error().text();
  EXPECT_EQ(served->versions.size(), 1u);
  EXPECT_EQ(manifestRequests(), 2u);
}

// The version file is downloaded on every call, even when it is already on disk, and stored byte
// for byte as served. The manifest is still fetched only once because of the ten-minute cache.
TEST_F(Versions, EnsureVanillaVersionFetchesListedFilesEveryTime) {
  std::string text = vanillaFile("1.20.1").dump();
  serveManifest({{"1.20.1", text}});
  ASSERT_TRUE(ensureVanillaVersion(ctx, app, "1.20.1").ok());
  EXPECT_EQ(readFile(versionJSONPath(app, "1.20.1").value()).value(), text);
  EXPECT_EQ(versionJSONPath(app, "1.20.1").value(), dir / "minecraft/versions/1.20.1/1.20.1.json");
  ASSERT_TRUE(ensureVanillaVersion(ctx, app, "1.20.1").ok());
  EXPECT_EQ(svc.count("GET /v/1.20.1.json"), 2u);
  EXPECT_EQ(manifestRequests(), 1u);
}

// The manifest lists the sha1 of "new content" but the service serves "tampered". The call fails,
// and the "{}" already on disk is left unchanged rather than being replaced.
TEST_F(Versions, EnsureVanillaVersionKeepsTheOldFileWhenTheChecksumFails) {
  serveManifest({{"1.19", "new content"}});
  svc.file("/v/1.19.json", "tampered");
  auto path = versionJSONPath(app, "1.19").value();
  writeVersion("1.19", Json::object());
  auto st = ensureVanillaVersion(ctx, app, "1.19");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(readFile(path).value(), "{}");
}

// An id absent from the list fails with a not-found error unless its file is already on disk, in
// which case nothing is downloaded.
TEST_F(Versions, EnsureVanillaVersionOfUnlistedOrOffline) {
  serveManifest({{"1.20.1", "{}"}});
  auto st = ensureVanillaVersion(ctx, app, "fabric-loader-0.15.0-1.20.1");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "версия fabric-loader-0.15.0-1.20.1 не найдена");
  writeVersion("fabric-loader-0.15.0-1.20.1", Json::object());
  EXPECT_TRUE(ensureVanillaVersion(ctx, app, "fabric-loader-0.15.0-1.20.1").ok());

  // Offline in a fresh data folder: a file on disk is enough, a missing one is the list's error.
  TempDir other;
  App offline(other.path());
  offline.endpoints = svc.endpoints();
  svc.answer("GET " + kManifestPath, {503, ""});
  ASSERT_TRUE(writeJSON(versionJSONPath(offline, "1.20.1").value(), vanillaFile("1.20.1")).ok());
  EXPECT_TRUE(ensureVanillaVersion(ctx, offline, "1.20.1").ok());
  auto missing = ensureVanillaVersion(ctx, offline, "1.18.2");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().text().starts_with("не удалось получить список версий Minecraft: сервер ответил 503"))
      << missing.error().text();
  EXPECT_EQ(svc.count("GET /v/1.20.1.json"), 0u);
}

// The child file is on disk but its parent 1.20.1 is not, so loading the child must first download
// the parent.
TEST_F(Versions, FabricStyleFileMergesOverItsVanillaParent) {
  serveManifest({{"1.20.1", vanillaFile("1.20.1").dump()}});
  writeVersion("fabric-loader-0.15.0-1.20.1", Json::parse(R"({
    "id": "fabric-loader-0.15.0-1.20.1",
    "inheritsFrom": "1.20.1",
    "type": "release",
    "mainClass": "net.fabricmc.loader.impl.launch.knot.KnotClient",
    "arguments": {"game": [], "jvm": ["-DFabricMcEmu= net.minecraft.client.main.Main "]},
    "libraries": [{"name": "org.ow2.asm:asm:9.6", "url": "https://maven.fabricmc.net/"},
                  {"name": "net.fabricmc:fabric-loader:0.15.0", "url": "https://maven.fabricmc.net/"}]
  })"));

  // Depth 0 starts the inheritance count; each parent followed adds one toward the chain limit.
  auto v = loadVersionDepth(ctx, app, "fabric-loader-0.15.0-1.20.1", 0);
  ASSERT_TRUE(v.ok()) << v.error().text();
  EXPECT_EQ(svc.count("GET /v/1.20.1.json"), 1u);  // the missing parent was fetched
  // In the merge, the child's id and mainClass win and inheritsFrom is cleared. jarVersion becomes
  // the parent id, and downloads, assetIndex and javaVersion come from the parent. Libraries list
  // the child's first, then the parent's, so both asm versions remain. JVM arguments put the
  // parent's first, and the child's empty game list leaves the parent's.
  EXPECT_EQ(v->id, "fabric-loader-0.15.0-1.20.1");
  EXPECT_EQ(v->inheritsFrom, "");
  EXPECT_EQ(v->mainClass, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  EXPECT_EQ(v->jarVersion, "1.20.1");
  ASSERT_EQ(v->downloads.count("client"), 1u);
  EXPECT_EQ(v->downloads.at("client").url, "https://x/client.jar");
  ASSERT_TRUE(v->assetIndex.has_value());
  EXPECT_EQ(v->assetIndex->id, "5");
  EXPECT_EQ(v->javaVersion->majorVersion, 17);
  std::vector<std::string> libs;
  for (const auto& l : v->libraries) libs.push_back(l.name);
  EXPECT_EQ(libs, (std::vector<std::string>{"org.ow2.asm:asm:9.6", "net.fabricmc:fabric-loader:0.15.0",
                                            "org.ow2.asm:asm:9.3", "org.lwjgl:lwjgl:3.3.1"}));
  ASSERT_TRUE(v->arguments.has_value());
  std::vector<std::string> jvm, game;
  for (const auto& a : v->arguments->jvm) jvm.push_back(a.Values.at(0));
  for (const auto& a : v->arguments->game) game.push_back(a.Values.at(0));
  EXPECT_EQ(jvm, (std::vector<std::string>{"-cp", "${classpath}", "-DFabricMcEmu= net.minecraft.client.main.Main "}));
  EXPECT_EQ(game, (std::vector<std::string>{"--username", "${auth_player_name}"}));
}

// The child's empty scalar fields take the parent's values. downloads always comes from the
// parent, so the child's own client entry is dropped when the parent has none. Arguments come from
// whichever side has them.
TEST_F(Versions, MergeKeepsWhatTheChildLacks) {
  VersionJSON parent;
  parent.id = "p";
  parent.type = "release";
  parent.assets = "5";
  parent.minecraftArguments = "--username ${auth_player_name}";
  VersionJSON child;
  child.id = "c";
  child.inheritsFrom = "p";
  child.downloads["client"] = Artifact{"", "", "https://own/client.jar", "", 0};
  child.arguments = Arguments{{Argument{{"--own"}, {}}}, {}};

  VersionJSON m = mergeVersions(child, parent);
  EXPECT_EQ(m.type, "release");
  EXPECT_EQ(m.assets, "5");
  EXPECT_EQ(m.minecraftArguments, "--username ${auth_player_name}");
  EXPECT_TRUE(m.downloads.empty());  // the child's downloads are dropped
  ASSERT_TRUE(m.arguments.has_value());  // the parent had none: the child's alone
  ASSERT_EQ(m.arguments->game.size(), 1u);
  EXPECT_EQ(m.arguments->game[0].Values, std::vector<std::string>{"--own"});

  parent.arguments = Arguments{{Argument{{"--p"}, {}}}, {}};
  child.arguments.reset();
  m = mergeVersions(child, parent);
  ASSERT_TRUE(m.arguments.has_value());
  ASSERT_EQ(m.arguments->game.size(), 1u);
  EXPECT_EQ(m.arguments->game[0].Values, std::vector<std::string>{"--p"});
}

// jarVersion is the jar key if set. Otherwise it is the file's own id when the file has a client
// download, the parent's when it inherits, and empty when there is no client download. None of
// this needs the network.
TEST_F(Versions, JarVersion) {
  writeVersion("base", Json::parse(R"({"downloads": {"client": {"url": "u"}}})"));
  struct Case {
    const char* id;
    const char* file;
    const char* want;
  } cases[] = {
      {"own", R"({"downloads": {"client": {"url": "u"}}})", "own"},
      {"jar-wins", R"({"downloads": {"client": {"url": "u"}}, "jar": "1.20.1"})", "1.20.1"},
      {"no-jar", R"({"downloads": {"server": {"url": "u"}}})", ""},
      {"child", R"({"inheritsFrom": "base"})", "base"},
      {"child-jar", R"({"inheritsFrom": "base", "jar": "1.12.2"})", "1.12.2"},
  };
  for (const auto& c : cases) {
    writeVersion(c.id, Json::parse(c.file));
    auto v = loadVersionDepth(ctx, app, c.id, 0);
    ASSERT_TRUE(v.ok()) << c.id << ": " << v.error().text();
    EXPECT_EQ(v->id, c.id);  // an empty id in the file is the asked id
    EXPECT_EQ(v->jarVersion, c.want) << c.id;
  }
  EXPECT_EQ(svc.count(), 0u);
}

// The child keeps the parent's logging when it has no logging block or one without a client entry.
// A client entry of its own replaces the parent's.
TEST_F(Versions, LoggingKeptFromTheParent) {
  writeVersion("vanilla", vanillaFile("vanilla"));
  struct Case {
    const char* id;
    const char* logging;  // the child's "logging" value, or null for none
    const char* wantArgument;
  } cases[] = {
      {"none", nullptr, "-Dlog4j.configurationFile=${path}"},
      {"no-client", R"({})", "-Dlog4j.configurationFile=${path}"},
      {"own", R"({"client": {"argument": "-Down=${path}"}})", "-Down=${path}"},
  };
  for (const auto& c : cases) {
    Json child = {{"id", c.id}, {"inheritsFrom", "vanilla"}};
    if (c.logging) child["logging"] = Json::parse(c.logging);
    writeVersion(c.id, child);
    auto v = loadVersionDepth(ctx, app, c.id, 0);
    ASSERT_TRUE(v.ok()) << c.id << ": " << v.error().text();
    ASSERT_TRUE(v->logging && v->logging->client) << c.id;
    EXPECT_EQ(v->logging->client->argument, c.wantArgument) << c.id;
  }
}

// A chain of seven files loads; eight exceed the limit. A file that inherits from itself runs into
// the same limit and gets the same error, not a separate one. No request is made.
TEST_F(Versions, InheritanceChainLimit) {
  // v0 inherits v1 ... v7; a chain from v1 has 7 files, from v0 it has 8.
  for (int i = 0; i < 8; ++i) {
    Json j = {{"id", "v" + std::to_string(i)}};
    if (i < 7) j["inheritsFrom"] = "v" + std::to_string(i + 1);
    writeVersion("v" + std::to_string(i), j);
  }
  writeVersion("loop", Json{{"inheritsFrom", "loop"}});
  EXPECT_TRUE(loadVersionDepth(ctx, app, "v1", 0).ok());
  for (const char* id : {"v0", "loop"}) {
    auto v = loadVersionDepth(ctx, app, id, 0);
    ASSERT_FALSE(v.ok()) << id;
    EXPECT_EQ(v.error().text(), "слишком длинная цепочка наследования версий") << id;
  }
  EXPECT_EQ(svc.count(), 0u);
}

// Ids reach paths from requests and from downloaded files: each must stay one folder name
// under versions, or a planted file elsewhere would be read and written over.
TEST_F(Versions, IdsStayInsideTheVersionsFolder) {
  // Spaces and dots inside an id are allowed. An empty id, dot names, either slash, a drive colon,
  // a trailing dot or an absolute path is refused, both for the JSON path and for the jar path.
  for (const char* id : {"1.20.1", "1.14 Pre-Release 1", "fabric-loader-0.16.14-1.20.1"})
    EXPECT_TRUE(versionJSONPath(app, id).ok()) << id;
  for (const char* id : {"", ".", "..", "a/b", "a\\b", "C:x", "x.", "/abs"}) {
    auto path = versionJSONPath(app, id);
    ASSERT_FALSE(path.ok()) << id;
    EXPECT_EQ(path.error().text(), "недопустимый идентификатор версии: " + quote(id));
    EXPECT_FALSE(versionJarPath(app, id).ok()) << id;
  }

  // An absolute id once led to <id>.json itself.
  std::string planted = pathToUtf8(dir.path() / "planted");
  // The planted file sits next to the versions folder. An absolute id naming it must be refused by
  // loadVersionDepth, readVersionFile and ensureVanillaVersion alike.
  ASSERT_TRUE(writeJSON(dir / "planted.json", Json{{"id", "planted"}, {"mainClass", "planted.Main"}}).ok());
  auto v = loadVersionDepth(ctx, app, planted, 0);
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error().text(), "недопустимый идентификатор версии: " + quote(planted));
  EXPECT_FALSE(readVersionFile(app, planted).ok());
  EXPECT_FALSE(ensureVanillaVersion(ctx, app, "../x").ok());

  // A parent named in a version file is held to the same rule.
  writeVersion("child", Json{{"inheritsFrom", "../escape"}});
  v = loadVersionDepth(ctx, app, "child", 0);
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error().text(), "недопустимый идентификатор версии: \"../escape\"");
  EXPECT_EQ(svc.count(), 0u);
}

// Unparseable JSON, a file with an invalid argument and a missing file all give the same error
// prefix naming the id, and each keeps the underlying cause.
TEST_F(Versions, DamagedOrMissingFile) {
  ASSERT_TRUE(writeFileAtomic(versionJSONPath(app, "broken").value(), "{not json").ok());
  writeVersion("bad-arg", Json::parse(R"({"arguments": {"jvm": [{"rules": [], "value": 1}]}})"));
  for (const char* id : {"broken", "bad-arg", "absent"}) {
    auto v = readVersionFile(app, id);
    ASSERT_FALSE(v.ok()) << id;
    std::string prefix = fmt::format("файл версии {} не найден или повреждён: ", id);
    EXPECT_TRUE(v.error().text().starts_with(prefix)) << v.error().text();
    EXPECT_TRUE(v.error().cause().has_value());
  }
}

}  // namespace
}  // namespace tavro
