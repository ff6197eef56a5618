// Crash analysis over logs written the way loaders and the game write them: which installed
// mods are suspected and which missing ones are asked for, from Fabric's resolution errors,
// Forge's and NeoForge's dependency tables, mixin failures, crash-report suspect lists and mod
// file lines; the sources of one instance (game output, the newest crash report, a long
// latest.log); the crash repair and its two routes.
#include "modfix/crash.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/fake_service.h"
#include "fakes/temp_dir.h"
#include "fakes/test_app.h"
#include "game/game_manager.h"
#include "game/module.h"
#include "modfix/fixer_fixtures.h"
#include "tasks/log_buffer.h"
#include "util/file_io.h"
#include "util/files.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using fixtures::ModSpec;

// "action|id|title|file|reason" of every suspect, in order.
std::vector<std::string> rows(const std::vector<CrashSuspect>& list) {
  std::vector<std::string> out;
  // An install suspect carries no file, so its row shows two bars side by side, as in
  // "install|fabric|fabric||...".
  for (const auto& s : list) out.push_back(s.action + "|" + s.id + "|" + s.title + "|" + s.file + "|" + s.reason);
  return out;
}

// Builds a folder entry whose version defaults to "1.0" and whose provides list defaults to empty.
// Provides lists other ids the mod answers for, so a request for one of those ids is not turned
// into an install.
ModInfo mod(const std::string& file, const std::string& id, const std::string& name, const std::string& version = "1.0",
            std::vector<std::string> provides = {}) {
  ModInfo m;
  m.file = file;
  m.id = id;
  m.name = name;
  m.version = version;
  m.provides = std::move(provides);
  return m;
}

// The mods folder the log texts below are read against, in name order.
const std::vector<ModInfo>& folder() {
  // None of fabric, fabric-api, architectury, geckolib, geckolib3, mru or appliedenergistics2 is
  // here, which is why the cases ask to install them. cloth-config is here, so a request for it
  // gives no row. The list is built once, on first call, and returned by reference.
  static const std::vector<ModInfo> kMods = {
      mod("appleskin-fabric-mc1.20.1-2.5.1.jar", "appleskin", "AppleSkin", "2.5.1"),
      mod("cloth-config-11.1.118-fabric.jar", "cloth-config", "Cloth Config v11", "11.1.118", {"cloth_config"}),
      mod("create-1.20.1-0.5.1.f.jar", "create", "Create", "0.5.1.f"),
      mod("farmersrespite-1.19-2.0.jar", "farmersrespite", "Farmers Respite", "2.0"),
      mod("iris-1.6.11.jar", "iris", "Iris", "1.6.11"),
      mod("jei-1.20.1-15.2.0.27.jar", "jei", "Just Enough Items", "15.2.0.27"),
      mod("lithium-fabric-mc1.20.1-0.11.2.jar", "lithium", "Lithium", "0.11.2"),
      mod("modmenu-7.2.2.jar", "modmenu", "Mod Menu", "7.2.2"),
      mod("oculus-mc1.20.1-1.6.9.jar", "oculus", "Oculus", "1.6.9"),
      mod("optifabric-1.13.24.jar", "optifabric", "OptiFabric", "1.13.24"),
      mod("rei-12.0.684-fabric.jar", "roughlyenoughitems", "Roughly Enough Items", "12.0.684", {"rei"}),
      mod("sodium-fabric-mc1.20.1-0.5.3.jar", "sodium", "Sodium", "0.5.3"),
  };
  return kMods;
}

// Each case feeds one log text to suspectsInText against folder() and compares the whole list of
// rows, order included, with installs before disables. In these cases a mod that the log blames
// but the folder lacks is not suggested for disabling, as Minecraft and Fabric Loader in the
// crash-report case show.
TEST(CrashText, LoaderAndGameComplaints) {
  struct Case {
    std::string name;
    std::string log;
    // In the Forge 1.19 table, a dependency whose actual version is present gives no row even when
    // it is out of range, as with forge and jei. A wrong minecraft version instead marks the
    // requester, farmersrespite, for disabling. The Forge 1.18 and 1.12 lists likewise skip forge
    // and the installed jei and keep only the missing ids.
    std::vector<std::string> want;
  };
  // The mixin case lists appleskin from an injection failure that names it, and modmenu from an
  // INFO line containing ERROR, but not iris from a WARN line. Crash-report suspects are read both
  // inline and as an indented block, and a mod seen only in the stack trace is ignored. Mod file
  // lines match by file name whatever the path style, CR LF ending or folder encoding, and a file
  // that is not installed is skipped. Localized loader lines give nothing, yet an English "Mod
  // File:" inside one still counts.
  const std::vector<Case> cases = {
      {"fabric: missing Fabric API as current loaders print it",
       "[12:01:33] [main/ERROR]: Incompatible mods found!\n"
       "net.fabricmc.loader.impl.FormattedException: Some of your mods are incompatible with the game or each other!\n"
       "A potential solution has been determined, this may resolve your problem:\n"
       "\t - Install fabric-api, any version.\n"
       "More details:\n"
       "\t - Mod 'AppleSkin' (appleskin) 2.5.1 requires any version of fabric-api, which is missing!\n"
       "\t - Mod 'Mod Menu' (modmenu) 7.2.2 requires version 0.86.0 or later of fabric, which is missing!\n"
       "\tat net.fabricmc.loader.impl.FormattedException.ofLocalized(FormattedException.java:51)\n",
       {"install|fabric|fabric||его требует другой мод", "install|fabric-api|fabric-api||его требует другой мод"}},
      {"fabric: a removal, a breaking mod and a mod for another game version",
       "A potential solution has been determined, this may resolve your problem:\n"
       "\t - Remove mod 'OptiFabric' (optifabric) 1.13.24.\n"
       "More details:\n"
       "\t - Mod 'Sodium' (sodium) 0.5.3 is incompatible with any version of optifabric, but a matching version is present: 1.13.24!\n"
       "\t - Mod 'Iris' (iris) 1.6.11 requires any version between 1.20- (inclusive) and 1.20.2- (exclusive) of 'Minecraft' "
       "(minecraft), but only the wrong version is present: 1.20.4!\n",
       {"disable|iris|Iris|iris-1.6.11.jar|мод для другой версии Minecraft",
        "disable|optifabric|OptiFabric|optifabric-1.13.24.jar|загрузчик просит убрать этот мод",
        "disable|sodium|Sodium|sodium-fabric-mc1.20.1-0.5.3.jar|несовместим с другим модом"}},
      {"fabric 0.14: an incompatible mod set",
       "[main/ERROR]: Incompatible mod set!\n"
       "net.fabricmc.loader.impl.FormattedException: Mod resolution encountered an incompatible mod set!\n"
       "A potential solution has been determined:\n"
       "\t - Install architectury, version 9.1.12 or later.\n"
       "Unmet dependency listing:\n"
       "\t - Mod 'Roughly Enough Items' (roughlyenoughitems) 12.0.684 requires version 9.1.12 or later of architectury, "
       "which is missing!\n"
       "\t - Mod 'Roughly Enough Items' (roughlyenoughitems) 12.0.684 requires any version of cloth-config, which is missing!\n",
       {"install|architectury|architectury||его требует другой мод"}},  // cloth-config is installed
      {"fabric 0.11: older wordings",
       "net.fabricmc.loader.discovery.ModResolutionException: Errors were found!\n"
       " - Mod 'Mod Menu' (modmenu) 1.16.9 requires any version after 0.25.0 of mod fabric, which is missing!\n"
       " - Mod 'AppleSkin' (appleskin) 2.0.0 requires any version before 5.0 of mod 'Cloth Config v4' (cloth-config2), "
       "which is missing!\n"
       " - Mod 'Create' (create) 0.3 requires version 1.2 of mod 'Architectury' (architectury), which is missing!\n",
       {"install|architectury|architectury||его требует другой мод", "install|cloth-config2|cloth-config2||его требует другой мод",
        "install|fabric|fabric||его требует другой мод"}},
      {"forge 1.18: the list of missing ids",
       "[26Nov.2021 20:51:39.810] [main/ERROR] [net.minecraftforge.fml.loading.ModSorter/LOADING]: Missing mandatory "
       "dependencies: forge, geckolib3, jei\r\n",
       {"install|geckolib3|geckolib3||его требует другой мод"}},
      {"forge 1.19 and later: the dependency table",
       "[19:57:02] [main/ERROR] [net.minecraftforge.fml.loading.ModSorter/LOADING]: Missing or unsupported mandatory dependencies:\n"
       "\tMod ID: 'architectury', Requested by: 'roughlyenoughitems', Expected range: '[9.1.12,)', Actual version: '[MISSING]'\n"
       "\tMod ID: 'forge', Requested by: 'create', Expected range: '[47.1.3,)', Actual version: '47.0.45'\n"
       "\tMod ID: 'minecraft', Requested by: 'farmersrespite', Expected range: '[1.19,1.20)', Actual version: '1.20.1'\n"
       "\tMod ID: 'jei', Requested by: 'create', Expected range: '[16,)', Actual version: '15.2.0.27'\n",
       {"install|architectury|architectury||его требует roughlyenoughitems",
        "disable|farmersrespite|Farmers Respite|farmersrespite-1.19-2.0.jar|мод для другой версии Minecraft"}},
      {"neoforge: the dependency table and the loading errors",
       "[main/ERROR] [net.neoforged.fml.loading.ModSorter/LOADING]: Missing or unsupported mandatory dependencies:\n"
       "\tMod ID: 'geckolib', Requested by: 'create', Expected range: '[4.4.4,)', Actual version: '[MISSING]'\n"
       "[Render thread/FATAL] [net.neoforged.fml.ModLoader/CORE]: Error during pre-loading phase: Mod oculus requires mru "
       "1.0.4 or above\n"
       "\t\tCurrently, mru is not installed\n"
       "[Render thread/FATAL] [net.neoforged.fml.ModLoader/CORE]: Error during pre-loading phase: Mod jei requires "
       "minecraft 1.21 or above\n"
       "Currently, minecraft is 1.20.1\n"
       "[Render thread/FATAL] [net.neoforged.fml.ModLoader/CORE]: Error during pre-loading phase: Mod create requires "
       "sodium 0.6.0 or above\n"
       "Currently, sodium is 0.5.3\n",
       {"install|geckolib|geckolib||его требует create", "install|mru|mru||его требует oculus",
        "disable|jei|Just Enough Items|jei-1.20.1-15.2.0.27.jar|мод для другой версии Minecraft"}},
      {"forge 1.12: MissingModsException",
       "Missing Mods:\n\tunknown : need [4.14.3.242,): have missing\n\n"
       "net.minecraftforge.fml.common.MissingModsException: Mod jee (Just Enough Energistics) requires "
       "[jei@[4.14.3.242,), appliedenergistics2@[rv6-stable-7,)]\n"
       "\tat net.minecraftforge.fml.common.Loader.sortModList(Loader.java:264)\n"
       "net.minecraftforge.fml.common.MissingModsException: Mod chisel (Chisel) requires [forge@[14.23.5.2806,)]\n",
       {"install|appliedenergistics2|appliedenergistics2||его требует jee"}},
      {"mixin failures, and mentions only on lines about an error",
       "[main/ERROR]: Mixin apply for mod lithium failed lithium.mixins.json:ai.pathing.MixinPathNodeMaker from mod lithium "
       "-> net.minecraft.class_14: org.spongepowered.asm.mixin.injection.throwables.InvalidInjectionException\n"
       "org.spongepowered.asm.mixin.injection.throwables.InvalidInjectionException: Critical injection failure: @Inject "
       "annotation on onRender could not find any targets matching 'render' in net.minecraft.class_329. Using refmap "
       "appleskin-refmap.json [PREINJECT Applicator Phase -> appleskin.mixins.json:client.HUDOverlayHandler from mod "
       "appleskin -> Prepare Injections -> handler$zzb000$onRender(Lnet/minecraft/class_332;FLorg/spongepowered/asm/mixin/"
       "injection/callback/CallbackInfo;)V]\n"
       "[Render thread/WARN]: @Redirect conflict. Skipping iris.mixins.json:MixinLevelRenderer from mod iris->@Redirect\n"
       "[Render thread/INFO]: Caught ERROR in modmenu.mixins.json:MixinTitleScreen from mod modmenu\n",
       {"disable|appleskin|AppleSkin|appleskin-fabric-mc1.20.1-2.5.1.jar|упоминается в ошибке",
        "disable|lithium|Lithium|lithium-fabric-mc1.20.1-0.11.2.jar|мод сломался при загрузке (ошибка mixin)",
        "disable|modmenu|Mod Menu|modmenu-7.2.2.jar|упоминается в ошибке"}},
      {"crash reports: suspects on one line and as a block below the heading",
       "-- Head --\nThread: Render thread\n"
       "Suspected Mods: Sodium (sodium), Minecraft (minecraft), Fabric Loader (fabricloader)\n"
       "Stacktrace:\n\tat net.minecraft.class_757.method_3192(class_757.java:954)\n\n"
       "-- Head --\nThread: Render thread\n"
       "Suspected Mod: \n"
       "\tOculus (oculus), Version: 1.6.9\n"
       "\t\tIssue tracker URL: https://github.com/Asek3/Oculus/issues\n"
       "\t\tat TRANSFORMER/oculus@1.6.9/net.coderbot.iris.pipeline.ShadowRenderer.renderShadows(ShadowRenderer.java:410)\n"
       "\tJust Enough Items (jei), Version: 15.2.0.27\n"
       "\t\tat TRANSFORMER/jei@15.2.0.27/mezz.jei.Foo.bar(SourceFile)\n"
       "Stacktrace:\n\tat TRANSFORMER/create@0.5.1.f/com.simibubi.create.Create.init(Create.java:12)\n",
       {"disable|jei|Just Enough Items|jei-1.20.1-15.2.0.27.jar|игра указала его в отчёте о вылете",
        "disable|oculus|Oculus|oculus-mc1.20.1-1.6.9.jar|игра указала его в отчёте о вылете",
        "disable|sodium|Sodium|sodium-fabric-mc1.20.1-0.5.3.jar|игра указала его в отчёте о вылете"}},
      {"mod file lines with Unix and Windows paths",
       "-- MOD create --\nDetails:\n"
       "\tMod File: /data/игрок/.local/share/tavro/instances/pack/game/mods/create-1.20.1-0.5.1.f.jar\n"
       "\tFailure message: Create (create) encountered an error during the common_setup event phase\n"
       "-- MOD iris --\nDetails:\n"
       "\tMod File: C:\\Users\\Игрок\\AppData\\Roaming\\Tavro\\instances\\pack\\game\\mods\\iris-1.6.11.jar\r\n"
       "\tMod File: /data/u/mods/not-installed-1.0.jar\n"
       // A Windows console's own code page: the user's folder is no valid UTF-8.
       "\tMod File: C:\\Users\\\xC2\xE0\xF1\xFF\\AppData\\Roaming\\.minecraft\\mods\\jei-1.20.1-15.2.0.27.jar\n",
       {"disable|create|Create|create-1.20.1-0.5.1.f.jar|ошибка загрузки этого файла",
        "disable|iris|Iris|iris-1.6.11.jar|ошибка загрузки этого файла",
        "disable|jei|Just Enough Items|jei-1.20.1-15.2.0.27.jar|ошибка загрузки этого файла"}},
      {"mods that failed to load",
       "Mod create has failed to load correctly\nmod jei has failed to load correctly\n",
       {"disable|create|Create|create-1.20.1-0.5.1.f.jar|не загрузился",
        "disable|jei|Just Enough Items|jei-1.20.1-15.2.0.27.jar|не загрузился"}},
      {"a localized loader is not misread; an English mark inside a localized line still is",
       "[main/ERROR]: Обнаружены несовместимые моды!\n"
       "net.fabricmc.loader.impl.FormattedException: Некоторые моды несовместимы с игрой или друг с другом!\n"
       "\t - Установите fabric-api, любую версию.\n"
       "\t - Удалите мод 'OptiFabric' (optifabric) 1.13.24.\n"
       "\t - Мод 'Mod Menu' (modmenu) 7.2.2 требует любую версию fabric-api, которая отсутствует!\n"
       "\t - Мод 'Iris' (iris) 1.6.11 несовместим с любой версией 'Sodium' (sodium), но подходящая версия присутствует!\n"
       "Файлу Mod File: create-1.20.1-0.5.1.f.jar не удалось загрузить правильную информацию о наборе ресурсов\n",
       {"disable|create|Create|create-1.20.1-0.5.1.f.jar|ошибка загрузки этого файла"}},
      {"nothing to go by", "[main/INFO]: Loading Minecraft 1.20.1 with Fabric Loader 0.15.11\n", {}},
  };
  // Streaming c.name into the failure message makes a mismatch name its case.
  for (const auto& c : cases) EXPECT_EQ(rows(suspectsInText(c.log, folder())), c.want) << c.name;
}

// The log names somemod and cloth-config through more than one rule. cloth-config first appears in
// a Forge table line requested by modmenu and then in a Fabric requirement line, yet its row
// carries the generic requirement reason. So the rule's rank, not the position in the log, picks
// the reason; likewise somemod gets the removal reason over its mixin failure. Disables come out
// as Alpha, Some Mod, Zeta, which is title order, while their files sort a-zeta, b-alpha, z-some.
TEST(CrashText, TheFirstRuleToNameAModDecidesAndOrderIsInstallsThenTitles) {
  const std::vector<ModInfo> mods = {mod("z-some.jar", "somemod", "Some Mod"), mod("a-zeta.jar", "zeta", "Zeta"),
                                     mod("b-alpha.jar", "alpha", "Alpha")};
  const std::string log =
      "Mixin apply for mod zeta failed zeta.mixins.json:A from mod zeta\n"
      "\t - Remove mod 'Some Mod' (somemod) 1.0.\n"
      "Mixin apply for mod somemod failed somemod.mixins.json:B from mod somemod\n"
      "Mod alpha has failed to load correctly\n"
      "Mod ID: 'cloth-config', Requested by: 'modmenu', Expected range: '[11,)', Actual version: '[MISSING]'\n"
      "\t - Mod 'Zeta' (zeta) 1.0 requires any version of cloth-config, which is missing!\n"
      "Mod ID: 'b-lib', Requested by: 'zeta', Expected range: '[1,)', Actual version: '[MISSING]'\n";
  EXPECT_EQ(rows(suspectsInText(log, mods)), (std::vector<std::string>{
                                                 "install|b-lib|b-lib||его требует zeta",
                                                 "install|cloth-config|cloth-config||его требует другой мод",
                                                 "disable|alpha|Alpha|b-alpha.jar|не загрузился",
                                                 "disable|somemod|Some Mod|z-some.jar|загрузчик просит убрать этот мод",
                                                 "disable|zeta|Zeta|a-zeta.jar|мод сломался при загрузке (ошибка mixin)",
                                             }));
  // A mod that provides the id answers for it: nothing to download.
  const std::vector<ModInfo> withCloth = {mod("cloth.jar", "cloth-config2", "Cloth Config", "11", {"cloth-config"})};
  // withCloth holds none of the mods the log blames, so there are no disable rows. cloth-config2
  // provides cloth-config, so that install is dropped and only b-lib remains.
  EXPECT_EQ(rows(suspectsInText(log, withCloth)), std::vector<std::string>{"install|b-lib|b-lib||его требует zeta"});
}

// Both files carry id sodium, and a mixin failure for that id gives exactly one row. In the first
// list the names sort 0.5.11 before 0.5.8, and in the second the old file sorts first. Both times
// the pick is the 0.5.8 file, so versions, not names, choose it.
TEST(CrashText, OfTwoFilesOfOneModTheOlderIsSuggested) {
  for (bool newerFirst : {true, false}) {
    // By name "sodium-0.5.11" sorts before "sodium-0.5.8"; the other pair the other way round.
    std::vector<ModInfo> mods = {mod("sodium-0.5.11.jar", "sodium", "Sodium", "0.5.11"),
                                 mod("sodium-0.5.8.jar", "sodium", "Sodium", "0.5.8")};
    if (!newerFirst) mods = {mod("a-sodium-old.jar", "sodium", "Sodium", "0.5.8"), mod("b-sodium-new.jar", "sodium", "Sodium", "0.5.11")};
    auto found = suspectsInText("Mixin apply for mod sodium failed\n", mods);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].file, newerFirst ? "sodium-0.5.8.jar" : "a-sodium-old.jar");
  }
}

// newestFile considers only regular files with the given suffix and picks the latest write time.
// folder-2030.txt is a directory and later.log has the wrong suffix, and both are newer.
// crash-new.txt, one hour old, therefore beats crash-old.txt at two hours. No match, or no folder
// at all, yields an empty path.
TEST(CrashFiles, NewestFileAndTail) {
  testing::TempDir dir;
  const fs::path reports = dir / "crash-reports";
  fs::create_directories(reports / "folder-2030.txt");  // a folder, however new
  ASSERT_TRUE(writeFileAtomic(reports / "crash-old.txt", "old"));
  ASSERT_TRUE(writeFileAtomic(reports / "crash-new.txt", "new"));
  ASSERT_TRUE(writeFileAtomic(reports / "later.log", "not a report"));
  const auto now = fs::file_time_type::clock::now();
  std::error_code ec;
  fs::last_write_time(reports / "crash-old.txt", now - std::chrono::hours(2));
  fs::last_write_time(reports / "crash-new.txt", now - std::chrono::hours(1));
  fs::last_write_time(reports / "later.log", now);
  // The error_code overload keeps a failure to set a folder's time from throwing, while the calls
  // above throw on failure.
  fs::last_write_time(reports / "folder-2030.txt", now, ec);  // some systems keep no folder times
  EXPECT_EQ(newestFile(reports, ".txt").filename(), "crash-new.txt");
  EXPECT_TRUE(newestFile(reports, ".json").empty());
  EXPECT_TRUE(newestFile(dir / "missing", ".txt").empty());

  // The Cyrillic name checks a non-ASCII path. tailFile returns the last n bytes: 4 of the 10
  // gives "6789", and n at or beyond the size gives the whole file. A missing file gives an empty
  // string.
  const fs::path file = dir / "журнал.log";
  ASSERT_TRUE(writeFileAtomic(file, "0123456789"));
  EXPECT_EQ(tailFile(file, 4), "6789");
  EXPECT_EQ(tailFile(file, 10), "0123456789");
  EXPECT_EQ(tailFile(file, 100), "0123456789");
  EXPECT_EQ(tailFile(dir / "missing.log", 4), "");
}

// Each test gets a saved fabric 1.20.1 instance with an empty mods folder, and the app's endpoints
// aimed at the fake service so catalog calls and downloads go there. svc is declared before t, so
// it is constructed first and destroyed last.
class Crash : public ::testing::Test {
 protected:
  void SetUp() override {
    t.app().endpoints = svc.endpoints();
    inst = newInstance("Моды", "1.20.1", "fabric", "0.15.11");
    ASSERT_TRUE(saveInstance(t.app(), inst));
    game = instanceGameDir(t.app(), inst);
    mods = game / "mods";
    fs::create_directories(mods);
  }
  // The file name may be any UTF-8 text, including a .disabled suffix, which marks a mod as
  // switched off.
  void jar(const std::string& file, const ModSpec& spec) {
    ASSERT_TRUE(writeFileAtomic(mods / pathFromUtf8(file), fixtures::modJarBytes(spec)));
  }
  // createParents runs first because paths such as logs/latest.log or crash-reports/... sit in
  // folders SetUp does not create.
  void write(const std::string& rel, const std::string& text) {
    ASSERT_TRUE(createParents(game / pathFromUtf8(rel)));
    ASSERT_TRUE(writeFileAtomic(game / pathFromUtf8(rel), text));
  }
  // Names come back sorted, so the expected state of the folder can be written in a fixed order.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& e : dirEntriesSorted(mods)) out.push_back(pathToUtf8(e.path().filename()));
    return out;
  }
  // The report of the task `id` once every task has ended.
  Json finished(const std::string& id) {
    // Waits up to 60 seconds for every task, not just this id, then reads the task through the API
    // as a client would.
    EXPECT_TRUE(t.app().tasks.WaitAll(std::chrono::seconds(60)));
    return Json::parse(t.call("GET", "/api/tasks/" + id).body);
  }

  testing::FakeService svc;
  testing::TestApp t;
  Context ctx = Context::background();
  Instance inst;
  fs::path game, mods;
};

// Filler lines as a game prints them while it runs: nothing any rule looks for.
std::string filler(size_t bytes) {
  // The line is appended whole until the size reaches bytes, so the result can run past bytes by
  // less than one line.
  const std::string line = "[14:02:11] [Server thread/INFO]: [Not Secure] <Игрок> chunk 12,-4 saved in 3 ms\n";
  std::string out;
  while (out.size() < bytes) out += line;
  return out;
}

// Three sources are read together. The running game's log buffer gives lithium's mixin failure. Of
// the two crash reports, the one set 24 hours back is older by write time, so only the other
// report's sodium counts. In latest.log, the modmenu mixin line more than 950 KB before the end
// gives no row, while the fabric requirement 350 KB before the end gives the install.
// iris.jar.disabled and notes.txt do not count as installed mods.
TEST_F(Crash, ReadsGameOutputNewestReportAndTheEndOfALongLatestLog) {
  jar("lithium.jar", {.id = "lithium", .name = "Lithium"});
  jar("modmenu.jar", {.id = "modmenu", .name = "Mod Menu"});
  jar("sodium.jar", {.id = "sodium", .name = "Sodium"});
  jar("iris.jar.disabled", {.id = "iris", .name = "Iris"});  // switched off: not installed
  ASSERT_TRUE(writeFileAtomic(mods / "notes.txt", "Mod 'x'"));

  // The cause sits 350 KB before the end; a complaint 600 KB further back is outside the
  // part that is read.
  write("logs/latest.log", "Mixin apply for mod modmenu failed\n" + filler(600'000) +
                               "\t - Mod 'Mod Menu' (modmenu) 7.2.2 requires any version of fabric, which is missing!\n" +
                               filler(350'000));
  write("crash-reports/crash-2026-12-16_10.00.00-client.txt", "Suspected Mods: Iris (iris), Mod Menu (modmenu)\n");
  write("crash-reports/crash-2026-12-17_10.00.00-client.txt", "Suspected Mods: Sodium (sodium)\n");
  fs::last_write_time(game / "crash-reports/crash-2026-12-16_10.00.00-client.txt",
                      fs::file_time_type::clock::now() - std::chrono::hours(24));

  // Reserve followed by Started records a running game for the instance, and crashSuspects reads
  // that game's output buffer; the slot stays held until the test ends.
  auto slot = gameManager(t.app()).Reserve(inst.id);
  ASSERT_TRUE(slot);
  RunningGame run;
  run.instanceId = inst.id;
  run.log = std::make_shared<LogBuffer>(3000);
  run.log->Add("[Render thread/ERROR]: Mixin apply for mod lithium failed lithium.mixins.json:A from mod lithium");
  slot->Started(std::move(run));

  EXPECT_EQ(rows(crashSuspects(t.app(), ctx, inst)),
            (std::vector<std::string>{"install|fabric|fabric||его требует другой мод",
                                      "disable|lithium|Lithium|lithium.jar|мод сломался при загрузке (ошибка mixin)",
                                      "disable|sodium|Sodium|sodium.jar|игра указала его в отчёте о вылете"}));
}

// With no game output, crash report or latest.log, the list is empty even though a mod is
// installed.
TEST_F(Crash, NoLogsNoSuspects) {
  jar("sodium.jar", {.id = "sodium", .name = "Sodium"});
  EXPECT_TRUE(crashSuspects(t.app(), ctx, inst).empty());
}

// Disables come first, then downloads, then the fixer's own run, which finds x-1 and x-2 sharing
// id x and keeps version 2. gone.jar does not exist and ../instance.json points outside the mods
// folder; neither gives an action or a problem, and instance.json stays in place. Asking for
// fabric and fabric-api leads to a single download of the served fabric-api, with no problem for
// fabric. nowhere, asked twice, is not served and gives one error problem. The report is also
// stored as fix-report.json.
TEST_F(Crash, RepairDisablesAndDownloadsWhatWasChosenThenRunsTheFixer) {
  jar("sodium.jar", {.id = "sodium", .name = "Sodium"});
  jar("lithium.jar", {.id = "lithium", .name = "Lithium"});
  jar("x-1.jar", {.id = "x", .version = "1"});
  jar("x-2.jar", {.id = "x", .version = "2"});
  fixtures::serveModrinthMod(svc, "fabric-api", "P7dR8mSH", "fabric-api-0.92.2+1.20.1.jar",
                             {.id = "fabric-api", .version = "0.92.2+1.20.1", .name = "Fabric API", .provides = {"fabric"}});

  FixReport r = applyCrashFix(t.app(), ctx, nullptr, inst, {"sodium.jar", "gone.jar", "../instance.json"},
                              {"fabric", "fabric", "fabric-api", "nowhere", "nowhere"});
  std::vector<std::string> acts;
  for (const auto& a : r.actions) acts.push_back(a.kind + "|" + a.mod + "|" + a.detail);
  EXPECT_EQ(acts, (std::vector<std::string>{"disabled|Sodium|указан в отчёте о вылете",
                                            "installed|Title fabric-api|скачан, его требовал другой мод",
                                            "disabled|x|дубликат, оставлена версия 2"}));  // the fixer's own run
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0].severity, "error");
  EXPECT_EQ(r.problems[0].mod, "nowhere");
  EXPECT_EQ(r.problems[0].detail, "не удалось скачать — найдите мод в каталоге вручную");
  EXPECT_EQ(r.title, "Исправление вылета");
  EXPECT_TRUE(r.applied);
  EXPECT_EQ(names(), (std::vector<std::string>{"fabric-api-0.92.2+1.20.1.jar", "lithium.jar", "sodium.jar.disabled",
                                               "x-1.jar.disabled", "x-2.jar"}));
  EXPECT_EQ(svc.count("GET /cdn/fabric-api-0.92.2+1.20.1.jar"), 1u);
  EXPECT_TRUE(fs::exists(instanceDir(t.app(), inst.id) / "instance.json"));
  auto stored = readJSON(instanceDir(t.app(), inst.id) / "fix-report.json");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, toJson(r));
}

// Unknown instance ids get 400 on both routes. The listing serializes each suspect as an object
// and leaves out file for installs.
TEST_F(Crash, Routes) {
  jar("sodium.jar", {.id = "sodium", .name = "Sodium"});
  write("logs/latest.log", "Mixin apply for mod sodium failed\n"
                           "Mod ID: 'geckolib', Requested by: 'sodium', Expected range: '[4,)', Actual version: '[MISSING]'\n");
  const std::string base = "/api/instances/" + inst.id;
  EXPECT_EQ(t.call("GET", "/api/instances/nope/crash").status, 400);
  EXPECT_EQ(t.call("POST", "/api/instances/nope/crash-fix").status, 400);

  auto listed = t.call("GET", base + "/crash");
  ASSERT_EQ(listed.status, 200);
  EXPECT_EQ(Json::parse(listed.body),
            Json::parse(R"j([{"id":"geckolib","title":"geckolib","reason":"его требует sodium","action":"install"},
                           {"id":"sodium","title":"Sodium","file":"sodium.jar","reason":"мод сломался при загрузке (ошибка mixin)","action":"disable"}])j"));

  // The game's record still says it runs: the repair goes ahead all the same. An unreadable
  // body asks for nothing but the fixer's run.
  auto slot = gameManager(t.app()).Reserve(inst.id);
  ASSERT_TRUE(slot);
  // "{not json" still gets 200 and a task id. The finished task is done, the task title carries
  // the instance name in «» while the report title does not, and the folder is unchanged.
  auto unreadable = t.call("POST", base + "/crash-fix", "{not json");
  ASSERT_EQ(unreadable.status, 200);
  Json task = finished(Json::parse(unreadable.body)["taskId"].get<std::string>());
  EXPECT_EQ(task["status"], "done");
  EXPECT_EQ(task["title"], "Исправление вылета «Моды»");
  EXPECT_EQ(task["result"]["report"]["title"], "Исправление вылета");
  EXPECT_EQ(task["result"]["report"]["actions"], Json::array());
  EXPECT_EQ(names(), std::vector<std::string>{"sodium.jar"});

  // "Disable" with a capital D still disables sodium.jar.
  auto chosen = t.call("POST", base + "/crash-fix", R"({"Disable": ["sodium.jar"], "install": "geckolib"})");
  task = finished(Json::parse(chosen.body)["taskId"].get<std::string>());
  EXPECT_EQ(task["result"]["report"]["actions"][0],
            (Json{{"kind", "disabled"}, {"mod", "Sodium"}, {"detail", "указан в отчёте о вылете"}}));
  EXPECT_EQ(task["result"]["report"]["problems"], Json::array());  // "install" was no list: nothing asked
  EXPECT_EQ(names(), std::vector<std::string>{"sodium.jar.disabled"});
  // GET /report gives back the report this run stored, equal to the task's result.
  EXPECT_EQ(Json::parse(t.call("GET", base + "/report").body), task["result"]["report"]);
}

}  // namespace
}  // namespace tavro
