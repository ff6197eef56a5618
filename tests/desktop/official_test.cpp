// The official launcher's files in a temporary home: export of a Fabric instance (version
// files, outside libraries, profiles in both files with backups, `created` kept), removal
// when the instance goes, an unreadable profile file left as it was, profiles taken over with
// masked e-mail addresses, the launch mode route and the "official" launch.
#include "desktop/official.h"

#include <gtest/gtest.h>

#include <regex>

#include "accounts/account.h"
#include "app/app.h"
#include "core/clock.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "desktop/module.h"
#include "fakes/fake_service.h"
#include "fakes/temp_dir.h"
#include "fakes/test_app.h"
#include "game/libraries.h"
#include "instances/instance.h"
#include "tasks/task.h"
#include "util/file_io.h"
#include "util/files.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using testing::FakeService;
using testing::TempDir;
using testing::TestApp;

// The Fabric version file inherits kVanilla. kFabricLib has only a url field of its own, while
// kMojangLib has a download under the mojangLibraries endpoint. Export therefore copies the first
// library and leaves the second for the official launcher to fetch.
constexpr const char* kVanilla = "1.21.4";
constexpr const char* kFabric = "fabric-loader-0.16.9-1.21.4";
constexpr const char* kFabricLib = "net.fabricmc:fabric-loader:0.16.9";
constexpr const char* kMojangLib = "com.mojang:brigadier:1.0.18";

Json body(const testing::HttpAnswer& a) { return Json::parse(a.body); }
std::string read(const fs::path& p) { return readFile(p).value(); }
void write(const fs::path& p, std::string_view bytes) { ASSERT_TRUE(writeFileAtomic(p, bytes).ok()); }

// The fixture holds a test app whose endpoints point at a fake service, a temporary home with the
// official launcher's folder, and one installed Fabric instance whose version files and libraries
// are already on disk. Members are built in declaration order, so svc exists before t takes its
// endpoints.
class Official : public ::testing::Test {
 protected:
  void SetUp() override {
    t.app().endpoints = svc.endpoints();  // the manifest answers 404: the files on disk stand
    auto& facts = t.app().module<desktop::DesktopModule>().facts;
    // Only the roaming folder and the home are set. The other facts stay empty, so no launcher
    // executable is known until a test sets one.
    facts = DesktopFacts{home.path() / "AppData" / "Roaming", home.path(), {}, {}};
    official = officialMinecraftDir(facts);
    ASSERT_EQ(official, home.path() / "AppData" / "Roaming" / ".minecraft");

    fs::path versions = t.app().mcDir / "versions";
    std::string mojang = t.app().endpoints.mojangLibraries;
    Json vanilla = {{"id", kVanilla},
                    {"type", "release"},
                    {"mainClass", "net.minecraft.client.main.Main"},
                    {"downloads", {{"client", {{"url", mojang + "/client.jar"}, {"sha1", "00"}, {"size", 1}}}}},
                    {"libraries", Json::array({{{"name", kMojangLib},
                                                {"downloads", {{"artifact", {{"path", mavenPath(kMojangLib)},
                                                                             {"url", mojang + "/" + mavenPath(kMojangLib)},
                                                                             {"sha1", "00"},
                                                                             {"size", 1}}}}}}})}};
    Json fabric = {{"id", kFabric},
                   {"inheritsFrom", kVanilla},
                   {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
                   {"libraries", Json::array({{{"name", kFabricLib}, {"url", "https://maven.fabricmc.net/"}}})}};
    write(versions / kVanilla / (std::string(kVanilla) + ".json"), vanilla.dump());
    write(versions / kFabric / (std::string(kFabric) + ".json"), fabric.dump());
    // Each library file holds its own coordinate string, so a copied file can be recognised by its
    // content.
    for (const char* lib : {kFabricLib, kMojangLib}) write(t.app().mcDir / "libraries" / pathFromUtf8(mavenPath(lib)), lib);

    inst = newInstance("Фабрик", kVanilla, "fabric", "0.16.9");
    inst.versionId = kFabric;
    inst.installed = true;
    // The spaces around the argument must be trimmed: the exported javaArgs has to end with a
    // plain -Dfoo=1.
    inst.jvmArgs = "  -Dfoo=1  ";
    ASSERT_TRUE(saveInstance(t.app(), inst).ok());
    // 3072 MB becomes the -Xmx3072M at the start of the exported javaArgs.
    ASSERT_TRUE(updateSettings(t.app(), [](Settings& s) { s.memoryMB = 3072; }).ok());
  }
  // Undoes clock::advance so that a shifted clock does not carry into other tests.
  void TearDown() override { clock::reset(); }

  Json profiles(const char* file) { return Json::parse(read(official / file)); }
  // This is the key of the instance's entry in the profiles object of both profile files.
  std::string key() const { return "tavro-" + inst.id; }

  FakeService svc;
  TestApp t;
  TempDir home;
  fs::path official;
  Instance inst;
};

// With no profile file present, export writes only what the official launcher cannot download: the
// Fabric version file and kFabricLib. javaArgs is -Xmx from the 3072 MB setting, then the fixed G1
// flags, then the instance's trimmed arguments. created is an ISO time with milliseconds and a Z,
// and it equals lastUsed on a first export.
TEST_F(Official, ExportCopiesWhatTheOfficialLauncherCannotFetch) {
  auto name = exportToOfficial(t.app(), Context::background(), inst);
  ASSERT_TRUE(name.ok()) << name.error().text();
  EXPECT_EQ(*name, "Фабрик (Tavro)");

  // Only the Fabric version file and the library from outside the Mojang repository.
  EXPECT_TRUE(tavro::exists(official / "versions" / kFabric / (std::string(kFabric) + ".json")));
  EXPECT_FALSE(tavro::exists(official / "versions" / kVanilla));
  EXPECT_EQ(read(official / "libraries" / pathFromUtf8(mavenPath(kFabricLib))), kFabricLib);
  EXPECT_FALSE(tavro::exists(official / "libraries" / pathFromUtf8(mavenPath(kMojangLib))));

  // Neither profile file existed: the classic one is made, with nothing else in it.
  EXPECT_FALSE(tavro::exists(official / "launcher_profiles_microsoft_store.json"));
  EXPECT_FALSE(tavro::exists(official / "launcher_profiles.json.tavro-backup"));
  Json j = profiles("launcher_profiles.json");
  EXPECT_EQ(j["version"], 3);
  ASSERT_EQ(j["profiles"].size(), 1u);
  Json p = j["profiles"][key()];
  EXPECT_EQ(p["name"], "Фабрик (Tavro)");
  EXPECT_EQ(p["type"], "custom");
  EXPECT_EQ(p["icon"], "Furnace");
  EXPECT_EQ(p["lastVersionId"], kFabric);
  EXPECT_EQ(p["gameDir"], pathToUtf8(instanceGameDir(t.app(), inst)));
  EXPECT_EQ(p["javaArgs"],
            "-Xmx3072M -XX:+UnlockExperimentalVMOptions -XX:+UseG1GC -XX:G1NewSizePercent=20 -XX:G1ReservePercent=20 "
            "-XX:MaxGCPauseMillis=50 -XX:G1HeapRegionSize=32M -Dfoo=1");
  std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  EXPECT_TRUE(std::regex_match(p["created"].get<std::string>(), iso)) << p["created"];
  EXPECT_EQ(p["created"], p["lastUsed"]);
}

// The classic file keeps its version 2, its settings and the foreign profile. The store file,
// whose profiles is a string, gets an object holding our entry, keeps clientToken and receives
// version 3. Each write first saves the previous bytes as .tavro-backup.
TEST_F(Official, BothFilesKeepTheirDataWithBackupsAndLoseOnlyOurProfileOnDelete) {
  std::string classic = R"({"profiles":{"mine":{"name":"Мой","type":"custom"}},"settings":{"locale":"ru-ru"},"version":2})";
  std::string store = R"({"profiles":"not an object","clientToken":"x"})";
  write(official / "launcher_profiles.json", classic);
  write(official / "launcher_profiles_microsoft_store.json", store);

  ASSERT_TRUE(exportToOfficial(t.app(), Context::background(), inst).ok());
  EXPECT_EQ(read(official / "launcher_profiles.json.tavro-backup"), classic);
  EXPECT_EQ(read(official / "launcher_profiles_microsoft_store.json.tavro-backup"), store);
  Json c = profiles("launcher_profiles.json");
  EXPECT_EQ(c["version"], 2);
  EXPECT_EQ(c["settings"]["locale"], "ru-ru");
  EXPECT_EQ(c["profiles"]["mine"]["name"], "Мой");
  Json s = profiles("launcher_profiles_microsoft_store.json");
  EXPECT_EQ(s["clientToken"], "x");
  EXPECT_EQ(s["version"], 3);
  ASSERT_TRUE(s["profiles"].contains(key()));
  std::string created = c["profiles"][key()]["created"];

  // A second export keeps `created`; the backup is then the first export's result.
  std::string afterFirst = read(official / "launcher_profiles.json");
  // Two hours later, a second export rewrites lastUsed but keeps created. The backup now holds the
  // first export's output instead of the original file.
  clock::advance(std::chrono::hours(2));
  ASSERT_TRUE(exportToOfficial(t.app(), Context::background(), inst).ok());
  Json again = profiles("launcher_profiles.json")["profiles"][key()];
  EXPECT_EQ(again["created"], created);
  EXPECT_NE(again["lastUsed"], created);
  EXPECT_EQ(read(official / "launcher_profiles.json.tavro-backup"), afterFirst);

  // Deleting the instance through the route removes our key from both files and leaves everything
  // else in place.
  auto del = t.call("DELETE", "/api/instances/" + inst.id);
  ASSERT_EQ(del.status, 200) << del.body;
  for (const char* file : {"launcher_profiles.json", "launcher_profiles_microsoft_store.json"})
    EXPECT_FALSE(profiles(file)["profiles"].contains(key())) << file;
  EXPECT_TRUE(profiles("launcher_profiles.json")["profiles"].contains("mine"));
}

// Malformed JSON stops the export before any write: the error names the file, the bytes stay as
// they were and no backup appears. Deleting the instance still answers 200 and leaves the file
// alone.
TEST_F(Official, UnreadableProfileFileIsLeftAsItWas) {
  write(official / "launcher_profiles.json", "{\"profiles\": {broken");
  auto name = exportToOfficial(t.app(), Context::background(), inst);
  ASSERT_FALSE(name.ok());
  EXPECT_TRUE(name.error().text().starts_with("не удалось прочитать launcher_profiles.json официального лаунчера: "))
      << name.error().text();
  EXPECT_EQ(read(official / "launcher_profiles.json"), "{\"profiles\": {broken");
  EXPECT_FALSE(tavro::exists(official / "launcher_profiles.json.tavro-backup"));

  // Deleting the instance still works and leaves the file alone.
  ASSERT_EQ(t.call("DELETE", "/api/instances/" + inst.id).status, 200);
  EXPECT_EQ(read(official / "launcher_profiles.json"), "{\"profiles\": {broken");
}

// Masking keeps the first character before @ and replaces the rest with bullets, at most six.
// steve gets 4 bullets after s, while twelveletter has 11 more letters but gets only 6. Text
// without @, or with an empty or one-letter part before it, comes back unchanged.
TEST(OfficialMask, MaskEmail) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"no-at-sign", "no-at-sign"},
      {"@example.com", "@example.com"},
      {"a@example.com", "a@example.com"},
      {"ab@example.com", "a•@example.com"},
      {"steve@example.com", "s••••@example.com"},
      {"twelveletter@x.org", "t••••••@x.org"},
  };
  for (const auto& c : cases) EXPECT_EQ(maskEmail(c.in), c.out) << c.in;
}

// Steve's entry comes from the store accounts file. In that file, b has an empty id and is
// dropped. c in the classic file repeats Steve's id, so only the first entry and its e-mail are
// kept, masked as s plus six bullets. Dashes are removed from the UUIDs.
TEST_F(Official, ProfilesAreTakenOverWithoutTokens) {
  write(official / "launcher_accounts_microsoft_store.json",
        R"({"accounts":{"a":{"username":"steve.smith@example.com","accessToken":"secret-token",
            "minecraftProfile":{"id":"069a79f4-44e9-4726-a5be-fca90e38aaf5","name":"Steve"}},
          "b":{"username":"nobody@example.com","minecraftProfile":{"id":"","name":"X"}}}})");
  write(official / "launcher_accounts.json",
        R"({"accounts":{"c":{"username":"dup@example.com","minecraftProfile":{"id":"069a79f4-44e9-4726-a5be-fca90e38aaf5","name":"Steve"}},
          "d":{"username":"al@example.com","minecraftProfile":{"id":"853c80ef3c3749fdaa49938b674adae6","name":"Alex"}}}})");

  Json accounts = body(t.call("GET", "/api/accounts"));
  EXPECT_EQ(accounts["officialProfiles"], Json::parse(R"([
      {"uuid":"069a79f444e94726a5befca90e38aaf5","name":"Steve","email":"s••••••@example.com"},
      {"uuid":"853c80ef3c3749fdaa49938b674adae6","name":"Alex","email":"a•@example.com"}])"));
  // No launcher executable is set in the facts, so this stays false.
  EXPECT_EQ(accounts["officialLauncher"], false);
  // The access token must never appear anywhere in the listing.
  EXPECT_EQ(accounts.dump().find("secret-token"), std::string::npos);

  // An unknown UUID gets a 400 with a hint to sign in to the official launcher.
  auto bad = t.call("POST", "/api/accounts/from-official", R"({"uuid":"0000"})");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(body(bad)["error"], "профиль не найден — войдите в официальный Minecraft Launcher и попробуйте снова");

  // Taking over a profile while playVia is official switches it back to tavro, and the key is
  // accepted written as UUID in capitals. The account is stored as offline, verified official, and
  // made active, and accounts.json holds no token.
  ASSERT_TRUE(updateSettings(t.app(), [](Settings& s) { s.playVia = "official"; }).ok());
  auto took = t.call("POST", "/api/accounts/from-official", R"({"UUID":"069a79f444e94726a5befca90e38aaf5"})");
  ASSERT_EQ(took.status, 200) << took.body;
  EXPECT_EQ(body(took), Json::parse(R"({"uuid":"069a79f444e94726a5befca90e38aaf5","name":"Steve","type":"offline","verified":"official"})"));
  Settings s = getSettings(t.app());
  EXPECT_EQ(s.activeAccount, "069a79f444e94726a5befca90e38aaf5");
  EXPECT_EQ(s.playVia, "tavro");
  EXPECT_EQ(read(t.dataDir() / "accounts.json").find("secret-token"), std::string::npos);
  Json listed = body(t.call("GET", "/api/accounts"))["accounts"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["verified"], "official");
}

// auto is refused as an unknown mode, while MODE in capitals is accepted. The answer's mode is the
// one in effect before the change. With no account and no choice that was official. After tavro is
// stored, clearing the choice to empty answers tavro.
TEST_F(Official, PlayViaStoresTheChoiceAndAnswersTheModeBefore) {
  auto refused = t.call("POST", "/api/play-via", R"({"mode":"auto"})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(body(refused)["error"], "неизвестный режим");

  // No account: the automatic choice was the official launcher.
  auto a = t.call("POST", "/api/play-via", R"({"MODE":"tavro"})");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(body(a)["mode"], "official");
  EXPECT_EQ(getSettings(t.app()).playVia, "tavro");
  EXPECT_EQ(body(t.call("POST", "/api/play-via", R"({"mode":""})"))["mode"], "tavro");
  EXPECT_EQ(getSettings(t.app()).playVia, "");
}

TEST_F(Official, OfficialLaunchNeedsTheOfficialLauncher) {
  // Checks that the launch picked official, waits up to 20 seconds for all tasks, and returns the
  // view of the task that was started.
  auto waitTask = [&](const Json& started) {
    EXPECT_EQ(started["mode"], "official");
    EXPECT_TRUE(t.app().tasks.WaitAll(std::chrono::seconds(20)));
    return t.app().tasks.Get(started["taskId"].get<std::string>())->view();
  };
  // No account and no choice: the launch goes to the official launcher, which is missing.
  auto none = waitTask(body(t.call("POST", "/api/instances/" + inst.id + "/launch")));
  EXPECT_EQ(none.status, "error");
  EXPECT_TRUE(none.error.starts_with("официальный Minecraft Launcher не найден.")) << none.error;
  EXPECT_FALSE(tavro::exists(official / "launcher_profiles.json"));

  // A classic launcher that cannot start: the instance is exported all the same.
  auto& facts = t.app().module<desktop::DesktopModule>().facts;
  // A file that is not a program sits where the classic launcher is looked for. The export and the
  // lastInstance and lastPlayed bookkeeping happen before the start fails.
  facts.programFiles = home.path() / "Program Files";
  write(facts.programFiles / "Minecraft Launcher" / "MinecraftLauncher.exe", "not a program");
  auto broken = waitTask(body(t.call("POST", "/api/instances/" + inst.id + "/launch")));
  EXPECT_EQ(broken.status, "error");
  EXPECT_TRUE(broken.error.starts_with("сборка добавлена, но открыть Minecraft Launcher не получилось: ")) << broken.error;
  EXPECT_TRUE(profiles("launcher_profiles.json")["profiles"].contains(key()));
  EXPECT_EQ(getSettings(t.app()).lastInstance, inst.id);
  EXPECT_GT(getInstance(t.app(), inst.id)->lastPlayed, 0);
}

}  // namespace
}  // namespace tavro
