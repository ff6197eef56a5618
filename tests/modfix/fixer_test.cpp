// The compatibility fixer over mods folders of jars built here, against fake Modrinth,
// CurseForge and Fabric meta services: what a dry run reports without touching anything,
// what an apply run changes, and what it keeps in fix-report.json.
#include "modfix/fixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/settings.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/catalog_answers.h"
#include "fakes/fake_service.h"
#include "fakes/test_app.h"
#include "game/game_manager.h"
#include "game/module.h"
#include "instances/content.h"
#include "modfix/cf_fingerprint.h"
#include "modfix/fixer_fixtures.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/ids.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using fixtures::ModSpec;

// "kind|mod|detail" of every action, "severity|mod|detail" of every problem.
std::vector<std::string> actions(const FixReport& r) {
  // Keeps the report's own order, so each expectation below also checks the order in which actions
  // and problems were recorded.
  std::vector<std::string> out;
  for (const auto& a : r.actions) out.push_back(a.kind + "|" + a.mod + "|" + a.detail);
  return out;
}
std::vector<std::string> problems(const FixReport& r) {
  std::vector<std::string> out;
  for (const auto& p : r.problems) out.push_back(p.severity + "|" + p.mod + "|" + p.detail);
  return out;
}

// Each test makes an instance, writes jars into its mods folder, and runs either checkInstance or
// a fixer built by newFixer. Building the fixer directly lets a test set prio before calling run.
// svc answers every catalog, metadata and download request and records them for later assertions.
class Fixer : public ::testing::Test {
 protected:
  // Points the app at the fake service before any instance exists. Without this, requests from the
  // fixer would not reach svc.
  void SetUp() override { t.app().endpoints = svc.endpoints(); }

  // Replaces inst and mods. Loops below call it once per case and expect each case to start from
  // an empty mods folder.
  void make(const std::string& loader, const std::string& loaderVersion = "0.15.11", const std::string& mc = "1.20.1") {
    inst = newInstance("Моды", mc, loader, loaderVersion);
    ASSERT_TRUE(saveInstance(t.app(), inst));
    mods = instanceGameDir(t.app(), inst) / "mods";
    fs::create_directories(mods);
  }
  // Writes a jar into the mods folder; its bytes.
  std::string jar(const std::string& file, ModSpec spec) {
    // A spec that names fabric is given the instance's loader unless the instance is fabric or
    // quilt. Quilt instances are left with fabric jars.
    if (spec.loader == "fabric" && inst.loader != "fabric" && inst.loader != "quilt") spec.loader = inst.loader;
    std::string bytes = fixtures::modJarBytes(spec);
    EXPECT_TRUE(writeFileAtomic(mods / pathFromUtf8(file), bytes));
    // The bytes are returned so a test can key mrUpdate answers by the installed file's hash.
    return bytes;
  }
  // apply false is the dry run. Context is the background one, and the third argument is always
  // null here.
  FixReport check(bool apply) { return checkInstance(t.app(), ctx, nullptr, inst, apply); }
  // File name → content of everything in the mods folder.
  std::map<std::string, std::string> folder() {
    std::map<std::string, std::string> out;
    // Any entry readFile cannot read, such as a directory, is recorded as "<dir>". The map orders
    // names by bytes, so "lib-1.0.jar.disabled" sorts before "lib-2.0.jar".
    for (const auto& e : fs::directory_iterator(mods)) {
      auto bytes = readFile(e.path());
      out[pathToUtf8(e.path().filename())] = bytes ? *bytes : "<dir>";
    }
    return out;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : folder()) out.push_back(name);
    return out;
  }

  // A Modrinth project at `slug` whose one version is `file`, a jar of `spec`.
  void mrProject(const std::string& slug, const std::string& projectId, const std::string& file, const ModSpec& spec) {
    fixtures::serveModrinthMod(svc, slug, projectId, file, spec);
  }
  // The answer of version_files/update: `replacement` for the installed jar with these bytes.
  void mrUpdate(const std::vector<std::pair<std::string, std::pair<std::string, ModSpec>>>& byInstalled) {
    Json answer = Json::object();
    for (const auto& [installed, next] : byInstalled) {
      std::string bytes = fixtures::modJarBytes(next.second);
      Json v = Json::parse(testing::modrinthVersionWith({"v-" + next.first, "P-" + next.second.id, next.first,
                                                         svc.url() + "/cdn/" + next.first, sha1Hex(bytes),
                                                         sha512Hex(bytes)}));
      answer[sha1Hex(installed)] = v;
      svc.file("/cdn/" + next.first, bytes);
    }
    svc.answer("POST /modrinthApi/version_files/update", {.body = answer.dump()});
  }
  // Counts every recorded request under /cdn/, including repeats, since the last clearRecords.
  size_t downloads() {
    size_t n = 0;
    for (const auto& r : svc.requests())
      if (r.path.starts_with("/cdn/")) ++n;
    return n;
  }

  testing::FakeService svc;
  testing::TestApp t;
  Context ctx = Context::background();
  Instance inst;
  fs::path mods;
};

TEST_F(Fixer, DryRunTouchesNothingAndSaysWhatItWouldDo) {
  make("fabric", "0.14.21");
  jar("create.jar", {.loader = "forge", .id = "create", .version = "0.5.1", .name = "Create"});
  jar("old-mc.jar", {.id = "oldmod", .name = "Old Mod", .minecraft = "1.19.x"});
  jar("jei-1.jar", {.id = "jei", .version = "15.2.0", .name = "JEI"});
  jar("jei-2.jar", {.id = "jei", .version = "15.10.0", .name = "JEI"});
  jar("a.jar", {.id = "amod", .name = "A", .depends = {{"fabric", "*"}}});
  jar("b.jar", {.id = "bmod", .name = "B", .depends = {{"fabric", "*"}}, .loaderRange = ">=0.15 <0.16"});
  // Mod b accepts only loaders from 0.15 up to but not including 0.16. Of the two listed versions,
  // 0.16.14 is out of range, so 0.15.11 is the newest one b takes.
  svc.json("/fabricMeta/v2/versions/loader/1.20.1",
           R"([{"loader":{"version":"0.16.14","stable":true}},{"loader":{"version":"0.15.11","stable":true}}])");
  const auto before = folder();

  FixReport r = check(false);
  EXPECT_EQ(folder(), before);
  EXPECT_FALSE(fs::exists(instanceDir(t.app(), inst.id) / "fix-report.json"));
  // A dry run may read from the services but never posts. That also keeps the version_files/update
  // query out of a dry run.
  for (const auto& req : svc.requests()) EXPECT_EQ(req.method, "GET") << req.path;  // nothing downloaded or asked
  EXPECT_EQ(downloads(), 0u);
  EXPECT_EQ(actions(r), (std::vector<std::string>{
                            "planned|Create|мод не для Fabric (forge) — поищу подходящую версию, иначе выключу",
                            "planned|Old Mod|мод для другой версии Minecraft (1.19.x) — поищу подходящую версию, иначе выключу",
                            "disabled|JEI|будет: дубликат, оставлена версия 15.10.0",
                            "planned|fabric|не хватает — попробую скачать с Modrinth",  // once for both mods
                            "planned|Fabric|обновлю до 0.15.11",  // b does not take 0.16
                        }));
  EXPECT_TRUE(problems(r).empty());
  EXPECT_FALSE(r.applied);
  // The count leaves out the mods the plan would set aside.
  EXPECT_EQ(r.mods, 3);  // jei-2, a, b
  EXPECT_EQ(r.title, "Проверка модов");
}

TEST_F(Fixer, VanillaInstanceIsNotRead) {
  make("vanilla", "");
  jar("a.jar", {.id = "amod"});
  // Even with apply true, a vanilla instance ends with one warning whose mod field is empty.
  FixReport r = check(true);
  EXPECT_EQ(problems(r), std::vector<std::string>{"warning||В ванильной сборке нет модов — проверять нечего"});
  EXPECT_TRUE(r.actions.empty());
  EXPECT_EQ(r.mods, 0);
}

TEST_F(Fixer, AlternativesKeepThePreferredMemberForTheLoader) {
  struct Case {
    std::string loader;
    std::vector<std::string> ids;
    std::string kept;
  };
  const std::vector<Case> cases = {
      {"fabric", {"embeddium", "sodium"}, "sodium"},     {"forge", {"sodium", "embeddium"}, "embeddium"},
      {"forge", {"sodium", "rubidium"}, "rubidium"},     {"neoforge", {"oculus", "iris"}, "iris"},
      {"quilt", {"phosphor", "starlight"}, "starlight"},  // no preference: the member list's order
  };
  for (const auto& c : cases) {
    make(c.loader);
    // Jars for the quilt case are written as fabric jars, and jar() leaves them that way because
    // the instance is quilt.
    for (const auto& id : c.ids) jar(id + ".jar", {.loader = c.loader == "quilt" ? "fabric" : c.loader, .id = id, .name = id});
    FixReport r = check(true);
    ASSERT_EQ(r.actions.size(), 1u) << c.loader << " " << c.kept;
    // off is whichever of the two ids is not kept.
    const std::string off = c.ids[0] == c.kept ? c.ids[1] : c.ids[0];
    EXPECT_EQ(r.actions[0].mod, off);
    // The kept id is followed by " (" and a group name, as in the detail expected in the
    // merged-instance test.
    EXPECT_TRUE(r.actions[0].detail.starts_with("конфликтует с " + c.kept + " (")) << r.actions[0].detail;
    EXPECT_TRUE(fs::exists(mods / (off + ".jar.disabled")));
    EXPECT_TRUE(fs::exists(mods / (c.kept + ".jar")));
  }
}

TEST_F(Fixer, MergedInstanceKeepsTheBaseInstancesModOverThePreferredOne) {
  make("fabric");
  jar("embeddium.jar", {.id = "embeddium", .name = "Embeddium"});
  jar("sodium.jar", {.id = "sodium", .name = "Sodium"});
  fixer fx = newFixer(t.app(), ctx, nullptr, inst, false);
  // A larger prio value loses. sodium.jar at 1 is set aside even though a fabric instance
  // otherwise keeps sodium over embeddium.
  fx.prio["sodium.jar"] = 1;
  FixReport r = fx.run();
  EXPECT_EQ(actions(r), std::vector<std::string>{
                            "disabled|Sodium|будет: конфликтует с Embeddium (ускорение графики), оставлен Embeddium"});
}

TEST_F(Fixer, DuplicatesKeepTheHighestVersionThenTheLowerPriority) {
  make("fabric");
  // Versions compare part by part as numbers, so 0.5.11 beats 0.5.8 and 1.10.0 beats 1.2.0, where
  // plain text order would pick the other.
  jar("sodium-a.jar", {.id = "sodium", .version = "0.5.8", .name = "Sodium"});
  jar("sodium-b.jar", {.id = "sodium", .version = "0.5.11", .name = "Sodium"});
  jar("lib-1.jar", {.id = "lib", .version = "1.2.0"});
  jar("lib-2.jar", {.id = "lib", .version = "1.10.0"});
  jar("x-1.jar", {.id = "x", .version = "2.0"});
  jar("x-2.jar", {.id = "x", .version = "2.0"});
  fixer fx = newFixer(t.app(), ctx, nullptr, inst, true);
  // x-1 and x-2 carry the same version 2.0, so only prio separates them, and the larger value is
  // disabled.
  fx.prio["x-1.jar"] = 1;
  FixReport r = fx.run();
  EXPECT_EQ(actions(r), (std::vector<std::string>{
                            "disabled|lib|дубликат, оставлена версия 1.10.0",
                            "disabled|Sodium|дубликат, оставлена версия 0.5.11",  // never the alternatives step
                            "disabled|x|дубликат, оставлена версия 2.0",
                        }));
  EXPECT_EQ(names(), (std::vector<std::string>{"lib-1.jar.disabled", "lib-2.jar", "sodium-a.jar.disabled", "sodium-b.jar",
                                               "x-1.jar.disabled", "x-2.jar"}));
}

TEST_F(Fixer, BreaksDisableByPriorityThenByDependents) {
  struct Case {
    std::string name;
    int prioA = 0, prioB = 0;
    bool dependsOnA = false;  // a third mod needs A
    // B is always version 2.1, so the range "<2.0" misses it and the breaks entry does nothing.
    std::string breaksRange = "*";
    std::string want;  // the action, or empty
  };
  const std::vector<Case> cases = {
      {"equal", 0, 0, false, "*", "disabled|B|несовместим с A"},
      {"range misses", 0, 0, false, "<2.0", ""},
      {"A lower priority", 0, 1, false, "*", "disabled|B|несовместим с A"},
      {"B lower priority", 1, 0, false, "*", "disabled|A|несовместим с B"},
      {"B has fewer dependents", 0, 0, true, "*", "disabled|B|несовместим с A"},
  };
  for (const auto& c : cases) {
    make("fabric");
    // The extra breaks entry on minecraft produces no action in any case below.
    jar("a.jar", {.id = "amod", .name = "A", .breaks = {{"bmod", c.breaksRange}, {"minecraft", "*"}}});
    jar("b.jar", {.id = "bmod", .version = "2.1", .name = "B"});
    // C needing A gives A one dependent and B none, so B goes even at equal priority.
    if (c.dependsOnA) jar("c.jar", {.id = "cmod", .name = "C", .depends = {{"amod", "*"}}});
    fixer fx = newFixer(t.app(), ctx, nullptr, inst, true);
    fx.prio = {{"a.jar", c.prioA}, {"b.jar", c.prioB}};
    FixReport r = fx.run();
    EXPECT_EQ(actions(r), c.want.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.want}) << c.name;
  }
  // With more dependents, the breaking mod itself goes.
  make("fabric");
  jar("a.jar", {.id = "amod", .name = "A", .breaks = {{"bmod", "*"}}});
  jar("b.jar", {.id = "bmod", .name = "B"});
  jar("c.jar", {.id = "cmod", .name = "C", .depends = {{"bmod", "*"}}});
  EXPECT_EQ(actions(check(false)), std::vector<std::string>{"disabled|A|будет: несовместим с B"});
}

TEST_F(Fixer, ConflictsWarnOncePerDirectionAndPair) {
  make("fabric");
  jar("a.jar", {.id = "amod", .name = "A", .conflicts = {{"bmod", "*"}}});
  jar("b.jar", {.id = "bmod", .name = "B", .conflicts = {{"amod", "<3"}}});
  // The second pass checks that conflict warnings from the first pass are not added again.
  jar("dup-1.jar", {.id = "dup", .version = "1"});  // forces a second pass
  jar("dup-2.jar", {.id = "dup", .version = "2"});
  FixReport r = check(true);
  EXPECT_EQ(problems(r), (std::vector<std::string>{"warning|A|автор предупреждает о проблемах вместе с B",
                                                   "warning|B|автор предупреждает о проблемах вместе с A"}));
  EXPECT_TRUE(fs::exists(mods / "a.jar"));
  EXPECT_TRUE(fs::exists(mods / "b.jar"));
}

TEST_F(Fixer, MissingFabricApiIsFoundThroughItsAliasAndInstalledOnceForTwoMods) {
  make("fabric");
  jar("a.jar", {.id = "amod", .name = "A", .depends = {{"fabric", "*"}}});
  // The fabric-api jar is version 0.92.2+1.20.1, which meets B's ">=0.90". One download therefore
  // serves both mods.
  jar("b.jar", {.id = "bmod", .name = "B", .depends = {{"fabric", ">=0.90"}}});
  mrProject("fabric-api", "P7dR8mSH", "fabric-api-0.92.2+1.20.1.jar",
            {.id = "fabric-api", .version = "0.92.2+1.20.1", .name = "Fabric API", .provides = {"fabric"}});
  FixReport r = check(true);
  EXPECT_EQ(actions(r), std::vector<std::string>{"installed|Title fabric-api|скачан, его требовал другой мод"});
  EXPECT_TRUE(problems(r).empty());  // B is not disabled for want of what A's download brought
  EXPECT_EQ(names(), (std::vector<std::string>{"a.jar", "b.jar", "fabric-api-0.92.2+1.20.1.jar"}));
  // The id "fabric" is looked up through its alias project, so the project path under the bare id
  // is never requested.
  EXPECT_EQ(svc.count("GET /modrinthApi/project/fabric"), 0u);
  EXPECT_EQ(downloads(), 1u);
  EXPECT_EQ(loadContentMeta(instanceGameDir(t.app(), inst))["mods/fabric-api-0.92.2+1.20.1.jar"].projectId, "P7dR8mSH");
  EXPECT_EQ(r.mods, 3);
}

TEST_F(Fixer, UnaliasedIdIsTriedAsWrittenThenWithHyphens) {
  make("fabric");
  jar("a.jar", {.id = "amod", .name = "A", .depends = {{"cool_lib", "*"}}});
  mrProject("cool-lib", "COOL", "cool-lib-1.0.jar", {.id = "cool_lib", .name = "Cool Lib"});
  FixReport r = check(true);
  EXPECT_EQ(actions(r), std::vector<std::string>{"installed|Title cool_lib|скачан, его требовал другой мод"});
  // The id is asked for once as written and once with underscores turned into hyphens, and the
  // second request finds the project.
  EXPECT_EQ(svc.count("GET /modrinthApi/project/cool_lib"), 1u);
  EXPECT_EQ(svc.count("GET /modrinthApi/project/cool-lib"), 1u);

  // Nothing at Modrinth: the mod that needs it is disabled, once, with an error.
  jar("n.jar", {.id = "nmod", .name = "N", .depends = {{"nowhere", "*"}}});
  // The folder still holds cool-lib from the first run, so only the new dependency on "nowhere" is
  // looked up, and the fake service has no answer for it.
  r = check(true);
  EXPECT_EQ(actions(r), std::vector<std::string>{"disabled|N|не хватает мода «nowhere», а скачать его не получилось"});
  EXPECT_EQ(problems(r), std::vector<std::string>{"error|N|нужен мод «nowhere» — найдите его вручную в каталоге"});
}

TEST_F(Fixer, ShaderModSetAsideForItsKindIsSwapped) {
  make("forge", "1.20.1-47.2.0");
  jar("embeddium.jar", {.id = "embeddium", .name = "Embeddium"});
  jar("iris.jar", {.id = "iris", .name = "Iris", .depends = {{"sodium", "*"}}});
  jar("other.jar", {.id = "other", .name = "Other", .depends = {{"sodium", "*"}}});
  FixReport r = check(false);
  EXPECT_EQ(actions(r), (std::vector<std::string>{
                            "planned|oculus|не хватает — попробую скачать с Modrinth",
                            "disabled|Iris|будет: нужен sodium, а оставлен другой мод того же типа — вместо него поставлен oculus",
                            "disabled|Other|будет: нужен sodium, который конфликтует с оставленными модами",
                        }));
}

TEST_F(Fixer, OutdatedProviderIsUpdatedOncePerRun) {
  make("fabric");
  const std::string lib1 = jar("lib-1.0.jar", {.id = "lib", .version = "1.0", .name = "Lib"});
  jar("m.jar", {.id = "mmod", .name = "M", .depends = {{"lib", ">=2.0"}}});
  jar("n.jar", {.id = "nmod", .name = "N", .depends = {{"lib", ">=2.0"}}});
  // Only lib-1.0's hash gets an answer. M and N both ask for >=2.0, yet the expected single
  // download shows one update serves both.
  mrUpdate({{lib1, {"lib-2.0.jar", {.id = "lib", .version = "2.0", .name = "Lib"}}}});
  FixReport r = check(true);
  EXPECT_EQ(actions(r), (std::vector<std::string>{"disabled|Lib|заменён на lib-2.0.jar",
                                                  "updated|Lib|обновлён: M требует версию >=2.0"}));
  EXPECT_TRUE(problems(r).empty());
  // The old jar is renamed with .disabled, not deleted, and the new jar sits beside it.
  EXPECT_EQ(names(), (std::vector<std::string>{"lib-1.0.jar.disabled", "lib-2.0.jar", "m.jar", "n.jar"}));
  EXPECT_EQ(downloads(), 1u);

  // No newer fitting version: one question per run and one warning, however many passes.
  fs::remove(mods / "lib-2.0.jar");
  fs::rename(mods / "lib-1.0.jar.disabled", mods / "lib-1.0.jar");
  // The duplicate pair forces another pass, which must not repeat the update query.
  jar("dup-1.jar", {.id = "dup", .version = "1"});
  jar("dup-2.jar", {.id = "dup", .version = "2"});
  svc.answer("POST /modrinthApi/version_files/update", {.body = "{}"});
  // Clears earlier requests so the count below sees only this run.
  svc.clearRecords();
  r = check(true);
  EXPECT_EQ(svc.count("POST /modrinthApi/version_files/update"), 1u);
  EXPECT_EQ(problems(r), (std::vector<std::string>{"warning|M|просит Lib версии >=2.0, а стоит 1.0",
                                                   "warning|N|просит Lib версии >=2.0, а стоит 1.0"}));
}

TEST_F(Fixer, LoaderIsRaisedToTheNewestVersionEveryModAccepts) {
  make("fabric", "0.14.21");
  jar("a.jar", {.id = "amod", .loaderRange = ">=0.15"});
  jar("b.jar", {.id = "bmod", .loaderRange = "<0.16"});
  // a needs >=0.15 and b needs <0.16. 0.16.14 fails b, while 0.14.21 and nothing lower pass a. Of
  // the listed versions, 0.15.11 and 0.15.0 fit both, and the newer one is chosen.
  svc.json("/fabricMeta/v2/versions/loader/1.20.1", R"([{"loader":{"version":"0.16.14","stable":true}},
    {"loader":{"version":"0.15.11","stable":true}},{"loader":{"version":"0.15.0","stable":true}},
    {"loader":{"version":"0.14.21","stable":true}}])");
  EXPECT_EQ(actions(check(false)), std::vector<std::string>{"planned|Fabric|обновлю до 0.15.11"});

  // Applying needs this profile. The stored versionId is taken from its id field.
  svc.json("/fabricMeta/v2/versions/loader/1.20.1/0.15.11/profile/json",
           R"({"id":"fabric-loader-0.15.11-1.20.1","inheritsFrom":"1.20.1","mainClass":"net.fabricmc.loader.impl.launch.knot.KnotClient"})");
  FixReport r = check(true);
  EXPECT_EQ(actions(r), std::vector<std::string>{"loader|Fabric|обновлён с 0.14.21 до 0.15.11 — этого требуют моды"});
  auto stored = getInstance(t.app(), inst.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->loaderVersion, "0.15.11");
  EXPECT_EQ(stored->versionId, "fabric-loader-0.15.11-1.20.1");

  // A Forge version names the game first; the mods' ranges are about what follows.
  make("forge", "1.20.1-47.1.0");
  // Ranges apply to what follows "1.20.1-". Versions for other game versions, such as
  // 1.20.2-48.0.1, are not considered, so 47.3.0 is the newest that meets both [47.2,) and [47,).
  jar("f.jar", {.loader = "forge", .id = "fmod", .loaderRange = "[47.2,)"});
  jar("g.jar", {.loader = "forge", .id = "gmod", .loaderRange = "[47,)"});
  svc.answer("GET /forgeMaven/net/minecraftforge/forge/maven-metadata.xml",
             {.body = "<metadata><versioning><versions><version>1.20.1-47.1.0</version><version>1.20.1-47.2.0</version>"
                      "<version>1.20.1-47.3.0</version><version>1.20.2-48.0.1</version></versions></versioning></metadata>",
              .contentType = "application/xml"});
  EXPECT_EQ(actions(check(false)), std::vector<std::string>{"planned|Forge|обновлю до 1.20.1-47.3.0"});

  // No version fits: an error, the loader stays.
  make("fabric", "0.14.21");
  // The fabric loader list served earlier in this test still answers, and none of its versions
  // reaches 9.
  jar("c.jar", {.id = "cmod", .loaderRange = ">=9"});
  EXPECT_EQ(problems(check(true)),
            std::vector<std::string>{"error|Fabric|моды требуют версию загрузчика, которой нет для Minecraft 1.20.1"});
}

TEST_F(Fixer, UnfitModsArePortedOrDisabled) {
  make("fabric");
  // The forge jar and the 1.19.x jar each fail a different check, and both are queried in a single
  // POST.
  const std::string forge = jar("create.jar", {.loader = "forge", .id = "create", .name = "Create"});
  const std::string same = jar("old.jar", {.id = "old", .name = "Old", .minecraft = "1.19.x"});
  mrUpdate({{forge, {"create-fabric.jar", {.id = "create", .name = "Create"}}},
            {same, {"old.jar", {.id = "old", .name = "Old"}}}});  // the newest is the one installed
  FixReport r = check(true);
  EXPECT_EQ(actions(r), (std::vector<std::string>{
                            "disabled|Create|мод не для Fabric (forge)",
                            "ported|Create|скачана подходящая версия create-fabric.jar",
                            "disabled|Old|мод для другой версии Minecraft (1.19.x), подходящей версии не нашлось",
                        }));
  // Old ends disabled with a warning, since no fitting version was found for it.
  EXPECT_EQ(problems(r), std::vector<std::string>{"warning|Old|нет версии для Fabric 1.20.1 — мод выключен"});
  EXPECT_EQ(names(), (std::vector<std::string>{"create-fabric.jar", "create.jar.disabled", "old.jar.disabled"}));
  const auto reqs = svc.requests();
  auto post = std::find_if(reqs.begin(), reqs.end(), [](const auto& q) { return q.method == "POST"; });
  ASSERT_NE(post, reqs.end());
  // The query sends sha1 hashes and filters by the instance's loader and game version. The checks
  // below read those fields from the body.
  Json body = Json::parse(post->body);
  EXPECT_EQ(body["algorithm"], "sha1");
  EXPECT_EQ(body["loaders"], Json::array({"fabric"}));
  EXPECT_EQ(body["game_versions"], Json::array({"1.20.1"}));
  EXPECT_EQ(body["hashes"].size(), 2u);
}

TEST_F(Fixer, CurseForgeFingerprintsFindWhatModrinthDoesNot) {
  make("fabric");
  // A CurseForge key is set so the fingerprint lookup runs. Modrinth answers with nothing, so only
  // CurseForge can find the port.
  ASSERT_TRUE(updateSettings(t.app(), [](Settings& s) { s.cfApiKey = "key"; }));
  const std::string bytes = jar("jei-forge.jar", {.loader = "forge", .id = "jei", .name = "JEI"});
  svc.answer("POST /modrinthApi/version_files/update", {.body = "{}"});
  Json match = Json::parse(testing::cfFileWith({1, 238222, "jei-forge.jar", "", ""}));
  match["fileFingerprint"] = 0;  // matched by the name of the file it was computed for
  svc.answer("POST /curseforgeApi/fingerprints/432",
             {.body = Json{{"data", {{"isCacheBuilt", true}, {"exactMatches", Json::array({{{"id", 238222}, {"file", match}, {"latestFiles", Json::array()}}})},
                                     {"exactFingerprints", Json::array({cfFingerprint(bytes)})}}}}.dump()});
  const std::string next = fixtures::modJarBytes({.id = "jei", .name = "JEI"});
  svc.json("/curseforgeApi/mods/238222/files",
           R"({"data": [)" + testing::cfFileWith({2, 238222, "jei-fabric.jar", svc.url() + "/cdn/jei-fabric.jar", sha1Hex(next)}) + "]}");
  svc.json("/curseforgeApi/mods/238222", testing::cfModAnswer());
  svc.file("/cdn/jei-fabric.jar", next);
  FixReport r = check(true);
  EXPECT_EQ(actions(r), (std::vector<std::string>{"disabled|JEI|мод не для Fabric (forge)",
                                                  "ported|JEI|скачана подходящая версия jei-fabric.jar"}));
  auto meta = loadContentMeta(instanceGameDir(t.app(), inst))["mods/jei-fabric.jar"];
  EXPECT_EQ(meta.source, "curseforge");
  // The CurseForge mod id is stored as a string project id, with source "curseforge".
  EXPECT_EQ(meta.projectId, "238222");
  auto reqs = svc.requests();
  auto fp = std::find_if(reqs.begin(), reqs.end(), [](const auto& q) { return q.path == "/curseforgeApi/fingerprints/432"; });
  ASSERT_NE(fp, reqs.end());
  EXPECT_EQ(Json::parse(fp->body)["fingerprints"], Json::array({cfFingerprint(bytes)}));
}

TEST_F(Fixer, DisablingReplacesAnOldTwinAndReportsAFileThatStayed) {
  make("fabric");
  jar("x-1.jar", {.id = "x", .version = "1"});
  // Only the name's ending differs here, and the file is read the same as a lowercase .jar.
  jar("x-2.JAR", {.id = "x", .version = "2"});  // read whatever the case of its ending
  jar("y-1.jar", {.id = "y", .version = "1"});
  jar("y-2.jar", {.id = "y", .version = "2"});
  // Were this file read, its version 9 would win over both x jars. The single expected action
  // shows it is skipped.
  jar("z.jar.disabled", {.id = "x", .version = "9"});  // switched off: not read
  // An older file already sits at x-1's disabled name, and the check below expects it to be
  // replaced.
  ASSERT_TRUE(writeFileAtomic(mods / "x-1.jar.disabled", "older copy"));
  // A folder where the disabled file would go: the rename fails, and the report says so.
  fs::create_directories(mods / "y-1.jar.disabled" / "keep");
  FixReport r = check(true);
  // The failed rename for y produces no action, only an error problem.
  EXPECT_EQ(actions(r), std::vector<std::string>{"disabled|x|дубликат, оставлена версия 2"});
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0].severity, "error");
  EXPECT_EQ(r.problems[0].mod, "y");
  EXPECT_TRUE(r.problems[0].detail.starts_with("не удалось выключить: дубликат, оставлена версия 2 ("));
  auto twin = readFile(mods / "x-1.jar.disabled");
  EXPECT_NE(twin ? *twin : "", "older copy");
  EXPECT_TRUE(fs::exists(mods / "y-1.jar"));
}

TEST_F(Fixer, RoutesCheckFixAndKeepTheReport) {
  make("fabric");
  jar("x-1.jar", {.id = "x", .version = "1"});
  jar("x-2.jar", {.id = "x", .version = "2"});
  const std::string base = "/api/instances/" + inst.id;
  // Before any run, and for an unknown instance id, the report route answers an empty object
  // rather than an error. Check and fix on an unknown id answer 400.
  EXPECT_EQ(Json::parse(t.call("GET", base + "/report").body), Json::object());
  EXPECT_EQ(Json::parse(t.call("GET", "/api/instances/nope/report").body), Json::object());
  EXPECT_EQ(t.call("GET", "/api/instances/nope/check").status, 400);
  EXPECT_EQ(t.call("POST", "/api/instances/nope/fix").status, 400);

  auto dry = Json::parse(t.call("GET", base + "/check").body);
  EXPECT_EQ(dry["applied"], false);
  // Dry-run details carry the same "будет: " prefix seen in the earlier dry-run test.
  EXPECT_EQ(dry["actions"][0]["detail"], "будет: дубликат, оставлена версия 2");
  EXPECT_EQ(dry["problems"], Json::array());
  EXPECT_FALSE(dry.contains("sources"));
  EXPECT_TRUE(fs::exists(mods / "x-1.jar"));

  {
    // Holding a game slot makes the instance count as running, so the apply route refuses it.
    // Leaving the block releases the slot before the next POST.
    auto slot = gameManager(t.app()).Reserve(inst.id);
    ASSERT_TRUE(slot);
    auto refused = t.call("POST", base + "/fix");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(Json::parse(refused.body)["error"], "сначала закройте игру");
  }
  auto started = Json::parse(t.call("POST", base + "/fix").body);
  const std::string id = started["taskId"];
  Json task;
  // Polls up to 500 times at 10 ms, about five seconds, until the task leaves "running".
  for (int i = 0; i < 500; ++i) {
    task = Json::parse(t.call("GET", "/api/tasks/" + id).body);
    if (task["status"] != "running") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(task["status"], "done") << task.dump();
  EXPECT_EQ(task["title"], "Исправление модов «Моды»");
  const Json& rep = task["result"]["report"];
  EXPECT_EQ(rep["applied"], true);
  EXPECT_EQ(rep["mods"], 1);
  EXPECT_EQ(rep["actions"][0], (Json{{"kind", "disabled"}, {"mod", "x"}, {"detail", "дубликат, оставлена версия 2"}}));
  // The report route then returns exactly the report the task produced.
  EXPECT_EQ(Json::parse(t.call("GET", base + "/report").body), rep);
  EXPECT_TRUE(fs::exists(mods / "x-1.jar.disabled"));
}

}  // namespace
}  // namespace tavro
