// Launching a real Java process (the fake game compiled at build time) through the API.
#include "instances/launch.h"
#include "game/module.h"
#include "instances/launch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "accounts/account.h"
#include "app/app.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/gate.h"
#include "fakes/java_home.h"
#include "fakes/sign_in_chain.h"
#include "fakes/test_app.h"
#include "fakes/vanilla_fixture.h"
#include "instances/instance.h"
#include "tasks/task.h"
#include "util/file_io.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeService;
using testing::TestApp;
using testing::VanillaFixture;

// Each test starts with the instance "Тест" already installed for 1.20.1. Its client jar is the
// fake game with main class FakeGame, and its javaPath is a Java home built by the test helpers.
class Launch : public ::testing::Test {
 protected:
  void SetUp() override {
    java = pathToUtf8(testing::buildJavaHome());
    t.app().endpoints = svc.endpoints();
    (void)updateSettings(t.app(), [](Settings& s) { s.noSystemJava = true; });
    VanillaFixture fx;
    fx.opts.mainClass = "FakeGame";
    // The fake game's jar, built by the project, is served as the 1.20.1 client jar.
    fx.opts.clientJar = readFile(TAVRO_FAKE_GAME_JAR).value();
    fx.opts.serveOptional = true;
    fx.serve(svc);
    inst = newInstance("Тест", "1.20.1", "", "");
    inst.javaPath = java;
    ASSERT_TRUE(saveInstance(t.app(), inst).ok());
    // The clock is sped up only for the install and reset before any game runs.
    clock::setSpeed(100);
    auto st = installInstance(t.app(), ctx, nullptr, inst);
    clock::reset();
    ASSERT_TRUE(st.ok()) << st.error().text();
    // Rereads the record so `inst` carries the installed flag and versionId that the install
    // saved.
    inst = getInstance(t.app(), inst.id).value();
  }

  // Writes the instruction ("exit N", "wait" or "bigline") that the tests give the fake game, into
  // its game folder.
  void instruct(const std::string& what) { std::ofstream(instanceGameDir(t.app(), inst) / "fake-game.txt") << what; }
  Json call(const std::string& method, const std::string& path, const std::string& body = "") {
    auto a = t.call(method, path, body);
    return Json::parse(a.body);
  }
  // Waits for the task to end; returns its view.
  TaskView finish(const Json& answer) {
    // An answer without a taskId gives "", which fails the check and yields an empty view.
    auto task = t.app().tasks.Get(answer.value("taskId", ""));
    EXPECT_NE(task, nullptr) << answer;
    if (!task) return {};
    // Polls for up to 3000 × 5 ms, about fifteen seconds.
    for (int i = 0; i < 3000 && task->view().status == "running"; ++i) std::this_thread::sleep_for(5ms);
    return task->view();
  }
  // Polls the log route until some line contains `needle` or 3000 tries have passed. It returns
  // the last lines read either way, so callers check what they got.
  std::vector<std::string> logUntil(const std::string& needle) {
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i) {
      lines = call("GET", "/api/instances/" + inst.id + "/log")["lines"].get<std::vector<std::string>>();
      for (const auto& l : lines)
        if (l.find(needle) != std::string::npos) return lines;
      std::this_thread::sleep_for(5ms);
    }
    return lines;
  }
  // Picks this instance's entry from the state's "games" list; an empty Json means no entry.
  Json gameState() {
    Json state = call("GET", "/api/state");
    for (const auto& g : state["games"])
      if (g["instanceId"] == inst.id) return g;
    return Json();
  }

  // An active Microsoft account whose token needs renewing: each launch asks the identity
  // service, which waits at `gate`, and then the rest of the sign-in chain.
  void heldMicrosoftAccount() {
    (void)updateSettings(t.app(), [](Settings& s) { s.msClientId = "client-1"; });
    // Every token renewal passes the gate, so a launch stalls here until the test opens it. The
    // answer then lets the renewal succeed.
    svc.handle("POST /msLogin/consumers/oauth2/v2.0/token", [this](const testing::RecordedRequest&) {
      gate.pass();
      return testing::FakeAnswer{200, R"({"access_token":"ms2","refresh_token":"r2"})"};
    });
    testing::serveSignInChain(svc);
    // The account is built from the current clock time; it is saved and made the active account.
    Account a = testing::microsoftAccount(clock::unixNow());
    ASSERT_TRUE(saveAccount(t.app(), a).ok());
    (void)updateSettings(t.app(), [&](Settings& s) { s.activeAccount = a.uuid; });
  }

  FakeService svc;
  TestApp t;
  Context ctx = Context::background();
  Instance inst;
  // The Java home's path as UTF-8, set as the javaPath of every instance the tests create.
  std::string java;
  testing::Gate gate;  // opened when it goes, before the service waits for its handlers
};

TEST_F(Launch, RoutesBeforeTheGameStarts) {
  // Before any launch the log is empty and its next position is 0.
  EXPECT_EQ(call("GET", "/api/instances/" + inst.id + "/log"), Json::parse(R"({"lines":[],"next":0})"));
  // No account and no preference: the official launcher's route.
  EXPECT_EQ(call("POST", "/api/instances/" + inst.id + "/launch")["mode"], "official");
  (void)updateSettings(t.app(), [](Settings& s) { s.playVia = "tavro"; });
  EXPECT_EQ(call("POST", "/api/instances/" + inst.id + "/launch")["error"],
            "сначала войдите в аккаунт Minecraft (раздел «Аккаунт»)");
  // This instance is saved but never installed, so launching it is refused.
  Instance fresh = newInstance("", "1.20.1", "", "");
  ASSERT_TRUE(saveInstance(t.app(), fresh).ok());
  EXPECT_EQ(call("POST", "/api/instances/" + fresh.id + "/launch")["error"], "сборка ещё устанавливается");
}

// Runs the game twice, with exit codes 0 and 3. The launch task is done once the game is started;
// the game's end shows only in the log and the state.
TEST_F(Launch, GameRunsAndEnds) {
  ASSERT_TRUE(addOfflineAccount(t.app(), "Steve").ok());
  struct Case {
    const char* instruction;
    int code;
  } cases[] = {{"exit 0", 0}, {"exit 3", 3}};
  for (const auto& c : cases) {
    instruct(c.instruction);
    auto answer = call("POST", "/api/instances/" + inst.id + "/launch");
    EXPECT_EQ(answer["mode"], "tavro");
    auto view = finish(answer);
    ASSERT_EQ(view.status, "done") << view.error;
    std::string closing = "[Tavro] Игра закрылась (код " + std::to_string(c.code) + ")";
    auto lines = logUntil(closing);
    ASSERT_GE(lines.size(), 3u);
    // The first line is the launcher's header with the instance name and version, then the game's
    // own output, then the closing line with the code.
    EXPECT_EQ(lines.front().rfind("[Tavro] Запуск Тест (1.20.1), Java: ", 0), 0u) << lines.front();
    EXPECT_NE(lines[1].find("fake game started with"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("--username Steve"), std::string::npos) << lines[1];
    EXPECT_EQ(lines.back(), closing);
    Json g = gameState();
    EXPECT_EQ(g["running"], false);
    EXPECT_EQ(g["exitCode"], c.code);
    // A game counts as crashed exactly when its exit code is not zero.
    EXPECT_EQ(g["crashed"], c.code != 0);
  }
  // Reading on from a position, and a since that is no number.
  auto all = call("GET", "/api/instances/" + inst.id + "/log?since=x");
  // "since=x" is no number and reads the whole log, so `all["next"]` is the full count. If next is
  // 9, since=8 returns one line and next stays 9.
  auto tail = call("GET", "/api/instances/" + inst.id + "/log?since=" + std::to_string(all["next"].get<int>() - 1));
  EXPECT_EQ(tail["lines"].size(), 1u);
  EXPECT_EQ(tail["next"], all["next"]);

  // A launch records lastPlayed on the instance and lastInstance in the settings.
  EXPECT_GT(getInstance(t.app(), inst.id)->lastPlayed, 0);
  EXPECT_EQ(getSettings(t.app()).lastInstance, inst.id);
  EXPECT_FALSE(gameManager(t.app()).AnyRunning());
}

// With "wait" the game keeps running after its launch task is done.
TEST_F(Launch, SecondLaunchWhileRunningAndKill) {
  ASSERT_TRUE(addOfflineAccount(t.app(), "Steve").ok());
  instruct("wait");
  ASSERT_EQ(finish(call("POST", "/api/instances/" + inst.id + "/launch")).status, "done");
  EXPECT_TRUE(gameManager(t.app()).AnyRunning());
  EXPECT_EQ(call("GET", "/api/instances/" + inst.id)["running"], true);
  // A second launch starts a task that fails with "already running" rather than starting a second
  // game.
  auto second = finish(call("POST", "/api/instances/" + inst.id + "/launch"));
  EXPECT_EQ(second.error, "эта сборка уже запущена");
  // An instance whose game runs cannot be deleted.
  EXPECT_EQ(call("DELETE", "/api/instances/" + inst.id)["error"], "сначала закройте игру");

  // Kills the game, then waits for the closing line so the state read next is final. A killed game
  // counts as crashed with a non-zero code.
  call("POST", "/api/instances/" + inst.id + "/kill");
  logUntil("[Tavro] Игра закрылась");
  Json g = gameState();
  EXPECT_EQ(g["running"], false);
  EXPECT_EQ(g["crashed"], true);
  EXPECT_NE(g["exitCode"], 0);
  EXPECT_EQ(call("GET", "/api/instances/" + inst.id)["crashed"], true);
}

// Two launches of one instance at once start only one game, and changes made while the first
// launch waits are kept.
TEST_F(Launch, LaunchesAtOnceStartOneGameAndKeepChangesMadeMeanwhile) {
  heldMicrosoftAccount();
  instruct("wait");
  std::string path = "/api/instances/" + inst.id;
  // The first launch is past its "already running" check and waits for the account.
  auto first = call("POST", path + "/launch");
  // The first launch now waits at the token renewal.
  ASSERT_TRUE(gate.waitArrivals(1));
  auto second = finish(call("POST", path + "/launch"));
  EXPECT_EQ(second.status, "error");
  EXPECT_EQ(second.error, "эта сборка уже запущена");
  EXPECT_EQ(call("DELETE", path)["error"], "сначала закройте игру");
  // Renaming is allowed while a launch is in progress.
  EXPECT_EQ(call("PATCH", path, R"({"name":"Переименована"})")["name"], "Переименована");

  gate.open();
  auto view = finish(first);
  ASSERT_EQ(view.status, "done") << view.error;
  EXPECT_EQ(gate.arrivals(), 1);  // the second launch never got as far as the account
  EXPECT_NE(logUntil("fake game started").size(), 0u);
  auto stored = getInstance(t.app(), inst.id);
  ASSERT_TRUE(stored.ok());
  // The rename made during the launch and the launch's lastPlayed both end up in the stored
  // record.
  EXPECT_EQ(stored->name, "Переименована");
  EXPECT_GT(stored->lastPlayed, 0);

  call("POST", path + "/kill");
  logUntil("[Tavro] Игра закрылась");
  // The slot is free again once the game has ended.
  EXPECT_FALSE(gameManager(t.app()).IsRunning(inst.id));
}

// "bigline" prints one huge line. The log keeps its first 4000 bytes followed by "…", which adds
// three bytes in UTF-8.
TEST_F(Launch, HugeLineDoesNotBlockTheGame) {
  ASSERT_TRUE(addOfflineAccount(t.app(), "Steve").ok());
  instruct("bigline");
  ASSERT_EQ(finish(call("POST", "/api/instances/" + inst.id + "/launch")).status, "done");
  auto lines = logUntil("tick 20");
  bool big = false;
  for (const auto& l : lines)
    if (l.size() == 4000 + std::string("…").size() && l.rfind("xxxx", 0) == 0) big = true;
  EXPECT_TRUE(big);
  // The game is still ticking after the huge line, so reading its output did not stall it.
  EXPECT_NE(lines.back().find("tick"), std::string::npos);
  call("POST", "/api/instances/" + inst.id + "/kill");
  logUntil("[Tavro] Игра закрылась");
}

// Each loader's profile inherits from 1.20.1, uses FakeGame as main class and adds one JVM
// argument.
TEST_F(Launch, FabricAndQuiltInstancesInstallAndLaunch) {
  ASSERT_TRUE(addOfflineAccount(t.app(), "Steve").ok());
  struct Case {
    const char* loader;
    const char* profilePath;
    const char* id;
  } cases[] = {
      {"fabric", "/fabricMeta/v2/versions/loader/1.20.1/0.16.14/profile/json", "fabric-loader-0.16.14-1.20.1"},
      {"quilt", "/quiltMeta/v3/versions/loader/1.20.1/0.26.0/profile/json", "quilt-loader-0.26.0-1.20.1"},
  };
  for (const auto& c : cases) {
    svc.json(c.profilePath, Json{{"id", c.id}, {"inheritsFrom", "1.20.1"}, {"mainClass", "FakeGame"},
                                 {"arguments", {{"game", Json::array()}, {"jvm", {"-DloaderTest=" + std::string(c.loader)}}}},
                                 {"libraries", Json::array()}}
                                .dump());
    // The loader version comes from the case's id: 0.16.14 for fabric, 0.26.0 for quilt.
    Instance modded = newInstance("", "1.20.1", c.loader, c.id[0] == 'f' ? "0.16.14" : "0.26.0");
    modded.javaPath = java;
    ASSERT_TRUE(saveInstance(t.app(), modded).ok());
    auto st = installInstance(t.app(), ctx, nullptr, modded);
    ASSERT_TRUE(st.ok()) << c.loader << ": " << st.error().text();
    modded = getInstance(t.app(), modded.id).value();
    EXPECT_TRUE(modded.installed);
    // After install the instance runs the loader's profile id rather than plain 1.20.1.
    EXPECT_EQ(modded.versionId, c.id);

    std::ofstream(instanceGameDir(t.app(), modded) / "fake-game.txt") << "exit 0";
    auto view = finish(call("POST", "/api/instances/" + modded.id + "/launch"));
    ASSERT_EQ(view.status, "done") << view.error;
    inst = modded;  // logUntil follows `inst`
    auto lines = logUntil("[Tavro] Игра закрылась (код 0)");
    ASSERT_GE(lines.size(), 2u) << c.loader;
    // The header names the loader's version id in parentheses.
    EXPECT_NE(lines[0].find(std::string("(") + c.id + ")"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("fake game started with --username Steve"), std::string::npos) << lines[1];
  }
}

}  // namespace
}  // namespace tavro
