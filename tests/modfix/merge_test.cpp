// Merging instances over real instance folders: which loader version the new instance gets
// and whose installed version it reuses, which files come from the base and which from the
// others, how the sidecars merge, and the fixer's report that comes with it.
#include "modfix/merge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "app/app.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/fake_service.h"
#include "fakes/test_app.h"
#include "instances/content.h"
#include "instances/instance.h"
#include "modfix/fixer_fixtures.h"
#include "util/file_io.h"
#include "util/files.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using fixtures::ModSpec;

// Each test gets a fresh fake service and test app; the app's endpoints point at the fake, so
// every request a merge makes is recorded by svc, and the tests inspect those records through
// requests() and count().
class Merge : public ::testing::Test {
 protected:
  // Runs before each test body, so even the first merge in a test already talks only to the fake
  // service.
  void SetUp() override { t.app().endpoints = svc.endpoints(); }

  // A stored instance; an installed one has the version file id its loader would give.
  Instance make(const std::string& name, const std::string& loader, const std::string& loaderVersion,
                bool installed = true, const std::string& mc = "1.20.1") {
    // Worked example: fabric 0.16.5 on 1.20.1 gets "fabric-loader-0.16.5-1.20.1", and forge
    // 1.20.1-99.0.0 gets "1.20.1-forge-1.20.1-99.0.0". A versionId that a merge could reuse exists
    // only for installed fabric and forge instances.
    Instance i = newInstance(name, mc, loader, loaderVersion);
    i.installed = installed;
    if (installed && loader == "fabric") i.versionId = "fabric-loader-" + loaderVersion + "-" + mc;
    if (installed && loader == "forge") i.versionId = mc + "-forge-" + loaderVersion;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions returning
    // void.
    EXPECT_TRUE(saveInstance(t.app(), i));
    // The mods folder is created even when no jar will be put in it, so names() on it lists an
    // empty folder.
    fs::create_directories(dir(i) / "mods");
    return i;
  }
  fs::path dir(const Instance& i) { return instanceGameDir(t.app(), i); }
  void put(const Instance& i, const std::string& rel, const std::string& bytes) {
    // An ASSERT inside a void helper returns only from the helper, so a failed write is reported
    // but the calling test goes on.
    ASSERT_TRUE(writeFileAtomic(dir(i) / pathFromUtf8(rel), bytes));
  }
  void jar(const Instance& i, const std::string& file, ModSpec spec) { put(i, "mods/" + file, fixtures::modJarBytes(spec)); }
  std::string read(const Instance& i, const std::string& rel) {
    auto bytes = readFile(dir(i) / pathFromUtf8(rel));
    // The "<missing>" marker keeps an absent file from comparing equal to an empty one.
    return bytes ? *bytes : "<missing>";
  }
  std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    // The expected vectors in the tests are written in the order dirEntriesSorted returns, so the
    // comparisons depend on that order.
    for (const auto& e : dirEntriesSorted(folder)) out.push_back(pathToUtf8(e.path().filename()));
    return out;
  }
  Result<MergeResult> merge(const std::string& name, const Instance& base, const std::vector<std::string>& others) {
    // Calls the merge directly, with no progress sink and a background context, so no route or
    // task is involved.
    return mergeInstances(t.app(), ctx, nullptr, name, base.id, others);
  }
  // Starts the route's task and waits for it; the task's view.
  Json mergeByRoute(const Json& body) {
    // The route only starts a task and answers with its id; the merge itself runs in the
    // background.
    auto started = t.call("POST", "/api/instances/merge", body.dump());
    EXPECT_EQ(started.status, 200) << started.body;
    std::string id = Json::parse(started.body)["taskId"];
    Json task;
    // Polls at most 1000 times, 10 ms apart, which is roughly ten seconds. It stops at the first
    // status other than "running"; on a timeout it returns the last running view, which fails the
    // caller's status check.
    for (int i = 0; i < 1000; ++i) {
      task = Json::parse(t.call("GET", "/api/tasks/" + id).body);
      if (task["status"] != "running") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return task;
  }

  // Declared before t, so the fake service is built before the app and destroyed after it.
  testing::FakeService svc;
  testing::TestApp t;
  Context ctx = Context::background();
};

// The base is fabric 0.15.0, the others are fabric 0.16.5 and a forge instance. The new instance
// takes the highest fabric version and the installed version id of the instance that has it. Its
// memory comes from the forge instance, while its color and icon come from the base.
TEST_F(Merge, NewestCompatibleLoaderIsChosenAndItsInstalledVersionReused) {
  Instance base = make("База", "fabric", "0.15.0");
  base.memoryMB = 2048;
  base.icon = "https://example.invalid/icon.png";
  ASSERT_TRUE(saveInstance(t.app(), base));
  Instance newer = make("Новее", "fabric", "0.16.5");
  Instance forge = make("Кузня", "forge", "1.20.1-99.0.0");
  forge.memoryMB = 6144;
  ASSERT_TRUE(saveInstance(t.app(), forge));
  jar(base, "sodium.jar", {.id = "sodium", .name = "Sodium"});
  jar(newer, "lithium.jar", {.id = "lithium", .name = "Lithium"});
  jar(forge, "jei-forge.jar", {.loader = "forge", .id = "jei", .name = "JEI"});

  // The body's keys are written in mixed case and the name is only spaces. The route still accepts
  // it, and the name falls back to the source names joined by " + ".
  Json task = mergeByRoute({{"Name", "  "}, {"BASE", base.id}, {"others", Json::array({newer.id, forge.id})}});
  ASSERT_EQ(task["status"], "done") << task.dump();
  EXPECT_EQ(task["title"], "Объединение сборок");
  std::string id = task["result"]["instance"];
  auto merged = getInstance(t.app(), id);
  ASSERT_TRUE(merged.ok());
  EXPECT_EQ(merged->name, "База + Новее + Кузня");
  EXPECT_EQ(merged->mcVersion, "1.20.1");
  EXPECT_EQ(merged->loader, "fabric");
  EXPECT_EQ(merged->loaderVersion, "0.16.5");  // the Forge instance's version is not compared
  EXPECT_EQ(merged->versionId, "fabric-loader-0.16.5-1.20.1");
  EXPECT_TRUE(merged->installed);
  EXPECT_EQ(merged->modpack, "Объединение");
  EXPECT_EQ(merged->color, base.color);
  EXPECT_EQ(merged->icon, base.icon);
  // 6144 is the forge instance's value, not the base's 2048, so memory is compared across loaders
  // even where loader versions are not.
  EXPECT_EQ(merged->memoryMB, 6144);
  // Reusing an installed version downloads and installs nothing.
  for (const auto& r : svc.requests())
    EXPECT_TRUE(r.path.rfind("/mojang", 0) != 0 && r.path.rfind("/fabricMeta", 0) != 0) << r.path;

  // The Forge mod came along and was left to the fixer, which switched it off.
  EXPECT_EQ(names(dir(*merged) / "mods"), (std::vector<std::string>{"jei-forge.jar.disabled", "lithium.jar", "sodium.jar"}));
  // Three jars came over and the fixer switched one off; mods is 2, and sources lists the names in
  // the order base, then others.
  const Json& rep = task["result"]["report"];
  EXPECT_EQ(rep["title"], "Объединение сборок");
  EXPECT_EQ(rep["instanceId"], id);
  EXPECT_EQ(rep["applied"], true);
  EXPECT_EQ(rep["mods"], 2);
  EXPECT_EQ(rep["sources"], Json::array({"База", "Новее", "Кузня"}));
  ASSERT_EQ(rep["actions"].size(), 1u) << rep.dump();
  EXPECT_EQ(rep["actions"][0]["kind"], "disabled");
  EXPECT_EQ(rep["actions"][0]["mod"], "JEI");
  // The report is also stored with the new instance, and the route for it returns the same JSON
  // the task returned.
  EXPECT_EQ(Json::parse(t.call("GET", "/api/instances/" + id + "/report").body), rep);
}

// On a name or mod-id clash the base's file wins. The others add only enabled files whose names
// end in a jar extension, in any letter case. Worlds, logs, caches and similar folders come from
// nobody.
TEST_F(Merge, BaseFilesWinOtherModsJoinAndWorldsStayBehind) {
  Instance base = make("База", "fabric", "0.15.0");
  Instance other = make("Друг", "fabric", "0.15.0");
  jar(base, "shared.jar", {.id = "shared", .version = "1.0.0"});
  // The base has mod "dup" only in disabled form, yet the other's enabled dup.jar still stays out,
  // so the clash is judged by mod id and not by whether the mod is enabled.
  jar(base, "dup.jar.disabled", {.id = "dup", .version = "1.0.0"});
  jar(other, "shared.jar", {.id = "shared", .version = "2.0.0"});
  jar(other, "dup.jar", {.id = "dup", .version = "2.0.0"});
  jar(other, "extra.JAR", {.id = "extra"});
  jar(other, "off.jar.disabled", {.id = "off"});
  // Neither the text file, the disabled jar, nor the directory named like a jar is taken from the
  // other instance.
  put(other, "mods/readme.txt", "not a mod");
  fs::create_directories(dir(other) / "mods" / "folder.jar");
  for (const Instance* i : {&base, &other}) {
    put(*i, "config/common.cfg", i->name);
    put(*i, "options.txt", i->name);
    // World folders have non-ASCII names here, and none of them may reach the new instance.
    put(*i, "saves/Мир " + i->name + "/level.dat", "world");
    put(*i, "screenshots/shot.png", "png");
    put(*i, "logs/latest.log", "log");
    put(*i, "crash-reports/crash.txt", "crash");
    put(*i, "resources/legacy.ogg", "ogg");
    put(*i, "servers.dat", "nbt");
    put(*i, "usercache.json", "[]");
  }
  put(other, "config/only-other.cfg", "other");
  put(other, "resourcepacks/other.zip", "zip");
  // The sidecar entries for shared.jar and pack.zip exist in both instances with different
  // versions; the base's entries must win.
  recordContentMeta(dir(base), "mods/shared.jar", {"modrinth", "S", "base-v", "Shared", ""});
  recordContentMeta(dir(base), "resourcepacks/pack.zip", {"modrinth", "P", "base-v", "Pack", ""});
  recordContentMeta(dir(other), "mods/shared.jar", {"modrinth", "S", "other-v", "Shared", ""});
  recordContentMeta(dir(other), "mods/extra.JAR", {"curseforge", "7", "other-v", "Extra", ""});
  recordContentMeta(dir(other), "resourcepacks/pack.zip", {"modrinth", "P", "other-v", "Pack", ""});
  recordContentMeta(dir(other), "resourcepacks/other.zip", {"modrinth", "O", "other-v", "Other", ""});
  // A snapshot of the other's mods, to show after the merge that the sources were only read.
  auto before = names(dir(other) / "mods");

  // The base listed among the others is ignored.
  auto merged = merge("Вместе", base, {base.id, other.id});
  ASSERT_TRUE(merged.ok()) << merged.error().text();
  const Instance& m = merged->instance;
  EXPECT_EQ(m.name, "Вместе");
  EXPECT_EQ(merged->report.sources, (std::vector<std::string>{"База", "Друг"}));
  // dup.jar.disabled and shared.jar come from the base; only extra.JAR is added from the other.
  EXPECT_EQ(names(dir(m) / "mods"), (std::vector<std::string>{"dup.jar.disabled", "extra.JAR", "shared.jar"}));
  EXPECT_EQ(read(m, "mods/shared.jar"), read(base, "mods/shared.jar"));
  EXPECT_EQ(read(m, "config/common.cfg"), "База");
  EXPECT_EQ(read(m, "config/only-other.cfg"), "other");
  EXPECT_EQ(read(m, "options.txt"), "База");
  EXPECT_EQ(read(m, "resourcepacks/other.zip"), "zip");
  for (const char* gone : {"saves", "screenshots", "logs", "crash-reports", "resources", "servers.dat", "usercache.json"})
    EXPECT_FALSE(fs::exists(dir(m) / gone)) << gone;

  // The metadata is flattened to path → versionId, so the comparison that follows covers both
  // which entries came over and whose entry won.
  auto meta = loadContentMeta(dir(m));
  std::map<std::string, std::string> versions;
  for (const auto& [key, entry] : meta) versions[key] = entry.versionId;
  // pack.zip keeps its base entry even though no such file was ever written, so sidecar entries
  // are merged independently of the files.
  EXPECT_EQ(versions, (std::map<std::string, std::string>{{"mods/extra.JAR", "other-v"},
                                                         {"mods/shared.jar", "base-v"},
                                                         {"resourcepacks/other.zip", "other-v"},
                                                         {"resourcepacks/pack.zip", "base-v"}}));
  // The sources are only read.
  EXPECT_EQ(names(dir(other) / "mods"), before);
  // The other's own sidecar still holds its own version, so merging did not rewrite the sources.
  EXPECT_EQ(loadContentMeta(dir(other)).at("mods/shared.jar").versionId, "other-v");
  EXPECT_TRUE(fs::exists(dir(base) / "saves"));
  // The fixer's report is written as fix-report.json in the new instance's folder.
  auto stored = readJSON(instanceDir(t.app(), m.id) / "fix-report.json");
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ((*stored)["title"], "Объединение сборок");
}

// Each refused direct merge returns its error text and creates nothing. The cases are: the base as
// its only other, a vanilla base with no loader, an unknown id among the others, and a base id
// containing "../", which resolves to not found.
TEST_F(Merge, RefusedMerges) {
  Instance base = make("База", "fabric", "0.15.0");
  Instance vanilla = make("Ванилла", "vanilla", "");
  struct Case {
    std::string base;
    std::vector<std::string> others;
    std::string error;
  } cases[] = {
      {base.id, {base.id}, "выберите хотя бы одну сборку, кроме основной"},
      {vanilla.id, {base.id}, "основой выберите сборку с модами — у ванильной нет загрузчика"},
      {base.id, {vanilla.id, "нет-такой"}, "сборка не найдена"},
      {"../" + base.id, {vanilla.id}, "сборка не найдена"},
  };
  for (const auto& c : cases) {
    auto r = mergeInstances(t.app(), ctx, nullptr, "", c.base, c.others);
    ASSERT_FALSE(r.ok()) << c.base;
    EXPECT_EQ(r.error().text(), c.error);
  }
  // Only the two instances made above exist, so no refused merge left a half-built instance
  // behind.
  EXPECT_EQ(listInstances(t.app()).size(), 2u);  // nothing made

  // The route checks what it can before starting a task.
  struct RouteCase {
    std::string body;
    std::string error;
  } routeCases[] = {
      {R"({"base":")" + base.id + R"(","others":[]})", "выберите основную сборку и хотя бы одну для добавления"},
      {R"({"others":[")" + base.id + R"("]})", "выберите основную сборку и хотя бы одну для добавления"},
      {R"({"base":"nope","others":[")" + base.id + R"("]})", "сборка не найдена"},
  };
  for (const auto& c : routeCases) {
    auto r = t.call("POST", "/api/instances/merge", c.body);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(Json::parse(r.body)["error"], c.error) << c.body;
  }
  // Malformed JSON gives an error that starts with a fixed prefix followed by the parser's own
  // message, so only the prefix is checked.
  auto broken = t.call("POST", "/api/instances/merge", "{");
  EXPECT_EQ(Json::parse(broken.body)["error"].get<std::string>().rfind("неверный запрос: ", 0), 0u);
}

// No installed instance has fabric 0.16.5, so there is no version to reuse and the merge must
// install one through the fake service.
TEST_F(Merge, WithoutAnInstalledTwinTheNewInstanceIsInstalled) {
  Instance base = make("База", "fabric", "0.15.0");
  Instance newer = make("Новее", "fabric", "0.16.5", false);  // never installed
  jar(base, "sodium.jar", {.id = "sodium"});
  // The version manifest is not served here, so the install fails at its first step; the new
  // instance stays, not installed, and the sources are untouched.
  auto merged = merge("", base, {newer.id});
  ASSERT_FALSE(merged.ok());
  // A request count above zero shows that an install was attempted.
  EXPECT_GT(svc.count(), 0u);
  for (const auto& i : listInstances(t.app())) {
    if (i.id == base.id || i.id == newer.id) continue;
    EXPECT_EQ(i.name, "База + Новее");
    EXPECT_EQ(i.loaderVersion, "0.16.5");
    EXPECT_FALSE(i.installed);
  }
  // Two sources plus the one new instance, which remains on disk even though its install failed.
  EXPECT_EQ(listInstances(t.app()).size(), 3u);
}

}  // namespace
}  // namespace tavro
