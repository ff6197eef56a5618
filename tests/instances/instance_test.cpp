/*
 * Tests for instance records. It covers how `newInstance` derives names and ids, how
 * `loaderVersionFromID` splits loader ids, how `listInstances` orders records and which folders it
 * skips, the create, read, patch and delete routes, and what happens when an install races with
 * edits or a deletion. Most tests go through `TestApp::call` as HTTP requests; some call the
 * instance functions directly. The `InstallRace` fixture holds the install at the version file
 * download so a test can act while the task waits. Tests that let an install fail speed up `clock`
 * and reset it before they end.
 */
#include "instances/instance.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>

#include "app/app.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/gate.h"
#include "fakes/test_app.h"
#include "fakes/vanilla_fixture.h"
#include "tasks/task.h"

namespace tavro {
namespace {

using testing::TestApp;

// Parses an answer's body as JSON so single fields can be compared.
Json body(const testing::HttpAnswer& a) { return Json::parse(a.body); }

// A blank or all-space name becomes the version plus the loader's title, and an empty loader
// becomes "vanilla". Names are trimmed, and the id slug is transliterated: "Моя Сборка" gives
// "moya-sborka".
TEST(Instances, NewInstanceNamesAndIds) {
  struct Case {
    const char* name;
    const char* version;
    const char* loader;
    const char* wantName;
    const char* wantLoader;
    const char* slug;
  } cases[] = {
      {"", "1.21.1", "neoforge", "1.21.1 NeoForge", "neoforge", "1-21-1-neoforge"},
      {"  ", "1.20.1", "", "1.20.1", "vanilla", "1-20-1"},
      {"  Моя Сборка ", "1.20.1", "fabric", "Моя Сборка", "fabric", "moya-sborka"},
  };
  for (const auto& c : cases) {
    Instance i = newInstance(c.name, c.version, c.loader, "");
    EXPECT_EQ(i.name, c.wantName);
    EXPECT_EQ(i.loader, c.wantLoader);
    EXPECT_EQ(i.versionId, c.version);
    // The id is the slug, a dash and four lowercase hex digits, with the version's dots turned
    // into dashes: "1.21.1" plus "neoforge" gives "1-21-1-neoforge-" and, for example, "a3f0".
    EXPECT_TRUE(std::regex_match(i.id, std::regex(std::string(c.slug) + "-[0-9a-f]{4}"))) << i.id;
    // Every new instance gets a seven-character colour and starts out not installed.
    EXPECT_EQ(i.color.size(), 7u);
    EXPECT_FALSE(i.installed);
  }
}

// For fabric and quilt, "<loader>-loader-<version>-<mc>" yields the middle part. An id that does
// not fit that form comes back unchanged, as "-1.20" and the forge id show.
TEST(Instances, LoaderVersionFromID) {
  struct Case {
    const char* loader;
    const char* id;
    const char* want;
  } cases[] = {
      {"fabric", "fabric-loader-0.16.14-1.21.8", "0.16.14"},
      {"quilt", "quilt-loader-0.26.0-1.20.1", "0.26.0"},
      {"fabric", "-1.20", "-1.20"},
      {"forge", "1.20.1-forge-47.3.0", "1.20.1-forge-47.3.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(loaderVersionFromID(c.loader, c.id), c.want) << c.id;
}

// Saves four records with different created and lastPlayed times, plus three entries that must not
// be listed.
TEST(Instances, ListingOrderAndHiddenFolders) {
  TestApp t;
  auto make = [&](const char* id, int64_t created, int64_t played) {
    Instance i;
    i.id = id;
    i.name = id;
    i.created = created;
    i.lastPlayed = played;
    ASSERT_TRUE(saveInstance(t.app(), i).ok());
  };
  make("old", 100, 0);
  make("new", 200, 0);
  make("played", 50, 500);
  make("played-later", 10, 900);
  // A folder with no instance.json is skipped.
  std::filesystem::create_directories(instancesDir(t.app()) / "no-file");
  std::filesystem::create_directories(instancesDir(t.app()) / "empty-id");
  // A record whose id is empty is skipped.
  std::ofstream(instancesDir(t.app()) / "empty-id" / "instance.json") << R"({"id":"","name":"x"})";
  // A stray file that is not a folder, here holding broken JSON, is skipped too.
  std::ofstream(instancesDir(t.app()) / "broken.json") << "{";
  std::vector<std::string> ids;
  for (const auto& i : listInstances(t.app())) ids.push_back(i.id);
  // Played instances come first, newest play first (900 before 500). The rest follow by creation
  // time, newest first (200 before 100).
  EXPECT_EQ(ids, (std::vector<std::string>{"played-later", "played", "new", "old"}));
}

TEST(Instances, Routes) {
  TestApp t;
  // Runs the clock fast so the retries of the failing install pass within the test.
  clock::setSpeed(100);
  // A body without a Minecraft version is refused.
  auto bad = t.call("POST", "/api/instances", R"({"name":"x"})");
  EXPECT_EQ(body(bad)["error"], "выберите версию Minecraft");

  // Nothing answers the version manifest here, so the install task fails; the record stays.
  auto made = body(t.call("POST", "/api/instances", R"({"NAME":"","MCVERSION":"1.21.1","loader":"neoforge"})"));
  // The keys are upper case here and still read, so the route matches body keys without regard to
  // case.
  ASSERT_TRUE(made.contains("taskId")) << made;
  EXPECT_EQ(made["instance"]["name"], "1.21.1 NeoForge");
  EXPECT_EQ(made["instance"]["loaderTitle"], "NeoForge");
  EXPECT_EQ(made["instance"]["installed"], false);
  // An instance not made from a modpack has no "modpack" key at all.
  EXPECT_FALSE(made["instance"].contains("modpack"));
  std::string id = made["instance"]["id"];
  auto list = body(t.call("GET", "/api/instances"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], id);

  auto one = body(t.call("GET", "/api/instances/" + id));
  // The game folder is the instance folder's "minecraft" subfolder, given as a UTF-8 string.
  EXPECT_EQ(one["dir"], pathToUtf8(instanceDir(t.app(), id) / "minecraft"));

  // Wrong types are skipped, a blank name is ignored, the view still comes back.
  auto patched = body(t.call("PATCH", "/api/instances/" + id,
                             R"({"name":"  ","memoryMB":"lots","jvmArgs":"-Xss2M","color":"red"})"));
  // The blank name is ignored, and the string "lots" does not replace the numeric memoryMB, which
  // stays 0.
  EXPECT_EQ(patched["name"], "1.21.1 NeoForge");
  EXPECT_EQ(patched["memoryMB"], 0);
  EXPECT_EQ(patched["jvmArgs"], "-Xss2M");
  // The colour is taken as given, with no format check.
  EXPECT_EQ(patched["color"], "red");
  // A name with spaces around it is trimmed before it is stored.
  patched = body(t.call("PATCH", "/api/instances/" + id, R"({"name":" Новое ","memoryMB":3072})"));
  EXPECT_EQ(patched["name"], "Новое");
  EXPECT_EQ(patched["memoryMB"], 3072);

  // Ids with a dot, a slash or a backslash are refused without reading anything.
  for (const char* badId : {"a.b", "..a", "a%5Cb"}) {
    // "a%5Cb" is a percent-encoded backslash, so it is refused after the path is decoded.
    auto r = t.call("GET", std::string("/api/instances/") + badId);
    EXPECT_EQ(r.status, 400) << badId;
    EXPECT_EQ(body(r)["error"], "сборка не найдена") << badId;
  }
  // Deleting an unknown id gives the same not-found error as reading one.
  EXPECT_EQ(body(t.call("DELETE", "/api/instances/missing"))["error"], "сборка не найдена");

  auto task = t.app().tasks.Get(made["taskId"].get<std::string>());
  ASSERT_NE(task, nullptr);
  // Polls for up to 3000 × 2 ms for the install to stop running; with no manifest served it ends
  // in "error".
  for (int i = 0; i < 3000 && task->view().status == "running"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(task->view().status, "error");
  // Deleting after the task has ended removes the whole instance folder.
  EXPECT_EQ(t.call("DELETE", "/api/instances/" + id).status, 200);
  EXPECT_FALSE(std::filesystem::exists(instanceDir(t.app(), id)));
  // Restores the normal clock so later tests do not run sped up.
  clock::reset();
}

// An install held at the download of its version file while the test changes its instance.
class InstallRace : public ::testing::Test {
 protected:
  // Speeds up the clock, sends the app to the fake service and serves the vanilla files. It then
  // replaces the 1.20.1 version file handler with one that waits at the gate.
  void SetUp() override {
    clock::setSpeed(1000);
    t.app().endpoints = svc.endpoints();
    (void)updateSettings(t.app(), [](Settings& s) { s.noSystemJava = true; });
    fx.serve(svc);
    svc.handle("GET /mojangMeta/v1/packages/1.20.1.json", [this](const testing::RecordedRequest&) {
      // The install's request thread stops here until the test opens the gate, and then gets the
      // real version file.
      gate.pass();
      return testing::FakeAnswer{200, fx.versionFile, "application/octet-stream"};
    });
  }
  void TearDown() override { clock::reset(); }

  // Creates an instance through the API; returns its id once its install waits at the gate.
  std::string createAndHold() {
    // Returns only after the version file request has reached the gate, so the install is in
    // progress when the test acts.
    made = body(t.call("POST", "/api/instances", R"({"name":"Старое","mcVersion":"1.20.1"})"));
    EXPECT_TRUE(gate.waitArrivals(1)) << made;
    return made["instance"]["id"];
  }
  // Opens the gate and waits up to 5000 × 2 ms for the task to finish. It gives an empty view if
  // the task is gone.
  TaskView finishInstall() {
    gate.open();
    auto task = t.app().tasks.Get(made["taskId"].get<std::string>());
    if (!task) return {};
    for (int i = 0; i < 5000 && task->view().status == "running"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return task->view();
  }

  // Declared first, so it is destroyed last, after the app that sends requests to it.
  testing::FakeService svc;
  TestApp t;
  testing::VanillaFixture fx;
  testing::Gate gate;  // opened when it goes, before the service waits for its handlers
  // The create answer, kept so `finishInstall` can find the task by its id.
  Json made;
};

// A patch made while the install waits must survive the install's own write. The final record has
// the new name and memory together with installed and versionId from the install.
TEST_F(InstallRace, ChangesMadeDuringTheInstallSurviveIt) {
  std::string id = createAndHold();
  auto patched = body(t.call("PATCH", "/api/instances/" + id, R"({"name":"Новое","memoryMB":4096})"));
  EXPECT_EQ(patched["name"], "Новое");
  auto view = finishInstall();
  ASSERT_EQ(view.status, "done") << view.error;

  auto inst = getInstance(t.app(), id);
  ASSERT_TRUE(inst.ok());
  EXPECT_EQ(inst->name, "Новое");
  EXPECT_EQ(inst->memoryMB, 4096);
  EXPECT_TRUE(inst->installed);
  EXPECT_EQ(inst->versionId, "1.20.1");
}

// Deleting during the install makes the task fail with not-found, and the task does not recreate
// the folder or the record.
TEST_F(InstallRace, InstanceDeletedDuringItsInstallStaysDeleted) {
  std::string id = createAndHold();
  EXPECT_EQ(t.call("DELETE", "/api/instances/" + id).status, 200);
  auto view = finishInstall();
  EXPECT_EQ(view.status, "error");
  EXPECT_EQ(view.error, "сборка не найдена");
  EXPECT_FALSE(std::filesystem::exists(instanceDir(t.app(), id)));
  EXPECT_TRUE(listInstances(t.app()).empty());
  // Nor does a later write bring it back.
  auto later = updateInstance(t.app(), id, [](Instance&) -> Status { return {}; });
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error().text(), "сборка не найдена");
  EXPECT_FALSE(std::filesystem::exists(instanceDir(t.app(), id)));
}

// Version ids from the request name folders and join addresses: anything that would not stay
// one name is refused before a record is saved or a task starts.
TEST(Instances, CreateRefusesIdsThatAreNotSingleNames) {
  TestApp t;
  struct Case {
    const char* body;
    const char* want;
  } cases[] = {
      {R"({"mcVersion":"/some/where/x"})", R"(недопустимый идентификатор версии: "/some/where/x")"},
      {R"({"mcVersion":"..\\..\\x"})", R"(недопустимый идентификатор версии: "..\\..\\x")"},
      {R"({"mcVersion":".."})", R"(недопустимый идентификатор версии: "..")"},
      {R"({"mcVersion":"1.20.1","loader":"forge","loaderVersion":"../x"})", R"(недопустимая версия загрузчика: "../x")"},
  };
  // Each body is refused with 400 and the exact message quoting the bad value.
  for (const auto& c : cases) {
    auto r = t.call("POST", "/api/instances", c.body);
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_EQ(body(r)["error"], c.want) << c.body;
  }
  // After all the refusals no record exists and no task has started.
  EXPECT_EQ(body(t.call("GET", "/api/instances")), Json::array());
  EXPECT_TRUE(t.app().tasks.List().empty());
}

// Names with emoji and Cyrillic are kept byte for byte. The slug keeps only the transliterated
// letters: "Мир 🌍 и 🐉" gives "mir-i".
TEST(Instances, EmojiNamesSurviveCreateListAndState) {
  TestApp t;
  clock::setSpeed(100);
  const std::string name = "Мир 🌍 и 🐉";
  auto made = body(t.call("POST", "/api/instances", Json{{"name", name}, {"mcVersion", "1.20.1"}}.dump()));
  ASSERT_TRUE(made.contains("taskId")) << made;
  EXPECT_EQ(made["instance"]["name"], name);
  std::string id = made["instance"]["id"];
  EXPECT_TRUE(std::regex_match(id, std::regex("mir-i-[0-9a-f]{4}"))) << id;
  auto list = body(t.call("GET", "/api/instances"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], name);
  auto state = body(t.call("GET", "/api/state"));
  ASSERT_EQ(state["tasks"].size(), 1u);
  // The install task's title quotes the name in «» marks.
  EXPECT_EQ(state["tasks"][0]["title"], "Установка «" + name + "»");

  auto task = t.app().tasks.Get(made["taskId"].get<std::string>());
  // Waits for the failing install to leave "running" before the clock is reset.
  for (int i = 0; i < 3000 && task->view().status == "running"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  clock::reset();
}

}  // namespace
}  // namespace tavro
