// The Windows program under Wine, driven from the Linux side: tavro-launcher.exe in a fresh
// Wine prefix whose Windows user name holds Cyrillic letters and a space, talking over loopback
// to this process (its API client and the fake web services). The tests run in order and share
// the prefix: the first start finds an empty %APPDATA%, later ones the data folder it made.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include <httplib.h>

#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/fake_service.h"
#include "fakes/test_app.h"
#include "fakes/vanilla_fixture.h"
#include "platform/process.h"
#include "util/file_io.h"
#include "util/files.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The user tests/windows/wine-run.sh runs Windows programs as.
constexpr const char* kUser = "Тест Пользователь";

fs::path prefix() { return pathFromUtf8(TAVRO_WINE_SMOKE_PREFIX); }
fs::path windowsBuild() { return pathFromUtf8(TAVRO_WINDOWS_BUILD); }
fs::path dataDir() {
  return prefix() / "drive_c" / "users" / pathFromUtf8(kUser) / "AppData" / "Roaming" / "TavroLauncher";
}

// A Windows program under Wine, its joined output kept for failure messages.
class WineProcess {
 public:
  explicit WineProcess(std::vector<std::string> args) {
    platform::ProcessOptions opts;
    opts.argv = {TAVRO_WINE_RUN};
    opts.argv.insert(opts.argv.end(), args.begin(), args.end());
    // An empty TAVRO_DATA counts as unset: the data folder comes from %APPDATA%.
    opts.env = {{"WINEPREFIX", pathToUtf8(prefix())}, {"TAVRO_NO_WINDOW", "1"}, {"TAVRO_DATA", ""}};
    auto started = platform::ChildProcess::start(opts);
    if (!started) throw std::runtime_error(started.error().text());
    proc_ = std::move(*started);
    reader_ = std::thread([this] {
      for (;;) {
        auto chunk = proc_->read(reading_);
        if (!chunk || chunk->empty()) break;
        std::lock_guard lk(mu_);
        output_ += *chunk;
      }
    });
  }
  // Programs the Windows one started (Wine's services) may hold the output open after it
  // ended, so the reader stops on its context rather than at the end of the output.
  ~WineProcess() {
    proc_->kill();
    reading_.cancel();
    reader_.join();
  }
  // The exit code once the program has ended within `limit`.
  std::optional<int> waitExit(std::chrono::seconds limit) {
    auto code = proc_->wait(Context::background(), limit);
    return code ? std::optional<int>(*code) : std::nullopt;
  }
  std::string output() {
    std::lock_guard lk(mu_);
    return output_;
  }

 private:
  std::unique_ptr<platform::ChildProcess> proc_;
  Context reading_ = Context::background().withCancel();
  std::thread reader_;
  std::mutex mu_;
  std::string output_;
};

std::unique_ptr<WineProcess> startLauncher() {
  return std::make_unique<WineProcess>(std::vector<std::string>{pathToUtf8(windowsBuild() / "tavro-launcher.exe")});
}

Json readSettings() {
  auto text = readFile(dataDir() / "settings.json");
  return text ? Json::parse(*text, nullptr, false) : Json();
}

// Waits until the launcher answers its ping at the port in settings.json (other than `held`);
// returns that port. Wine starts programs slowly, so the wait is long; it ends at the answer.
int waitServing(int held = -1) {
  for (int i = 0; i < 1200; ++i) {
    Json s = readSettings();
    if (s.is_object() && s["token"].is_string() && s["port"].is_number() && s["port"] != 0 && s["port"] != held) {
      auto a = testing::httpRequest(s["port"], "GET", "/api/ping", "", {{"X-Token", s["token"]}});
      if (a.status == 200) return s["port"];
    }
    std::this_thread::sleep_for(100ms);
  }
  return 0;
}

// One launcher serving at a time, shared by the tests in order.
struct Shared {
  std::unique_ptr<WineProcess> launcher;
  int port = 0;
  std::unique_ptr<testing::FakeService> services;
  std::string instanceId;
};
Shared& shared() {
  static Shared s;
  return s;
}

Json call(const std::string& method, const std::string& target, const std::string& body = "") {
  auto a = testing::httpRequest(shared().port, method, target, body, {{"X-Token", readSettings()["token"]}});
  Json j = a.status == 0 ? Json() : Json::parse(a.body, nullptr, false);
  // A launcher that stopped answering fails the checks, rather than ending the run.
  return j.is_object() ? j : Json::object();
}

// Waits for a task to end; returns its view.
Json finishTask(const Json& answer) {
  std::string id = answer.value("taskId", "");
  Json view;
  for (int i = 0; i < 1200; ++i) {
    view = call("GET", "/api/tasks/" + id);
    if (view.value("status", "") != "running") break;
    std::this_thread::sleep_for(100ms);
  }
  return view;
}

void quitAndExpectZero() {
  auto& s = shared();
  EXPECT_EQ(call("POST", "/api/quit"), Json::parse(R"({"ok":true})"));
  EXPECT_EQ(s.launcher->waitExit(60s), 0) << s.launcher->output();
  s.launcher.reset();
}

class WineSmoke : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::error_code ec;
    fs::remove_all(prefix(), ec);
    // The first Wine program makes the prefix and the user's profile folders.
    WineProcess boot({"wineboot", "--init"});
    ASSERT_EQ(boot.waitExit(300s), 0) << boot.output();
  }
  static void TearDownTestSuite() {
    shared().launcher.reset();
    shared().services.reset();
    // Games outlive the launcher by design; the prefix's programs end with its server.
    WineProcess({"wineboot", "--kill", "--force"}).waitExit(60s);
  }
};

TEST_F(WineSmoke, FirstStartOnAnEmptyAppDataMakesTheDataFolder) {
  ASSERT_FALSE(fs::exists(dataDir())) << "the user's %APPDATA% is not empty";
  auto& s = shared();
  s.launcher = startLauncher();
  s.port = waitServing();
  ASSERT_NE(s.port, 0) << s.launcher->output();
  Json settings = readSettings();
  EXPECT_EQ(settings["token"].get<std::string>().size(), 32u);
  EXPECT_TRUE(fs::is_directory(dataDir() / "minecraft"));
  auto log = readFile(dataDir() / "logs" / "launcher.log");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("Tavro Launcher 1.5.0, data: C:\\users\\" + std::string(kUser) +
                      "\\AppData\\Roaming\\TavroLauncher"),
            std::string::npos)
      << *log;
  Json ping = call("GET", "/api/ping");
  EXPECT_EQ(ping.value("app", ""), "Tavro Launcher") << ping;
}

TEST_F(WineSmoke, SecondStartEndsWithZeroAndLeavesTheFirstServing) {
  auto& s = shared();
  ASSERT_TRUE(s.launcher);
  WineProcess second({pathToUtf8(windowsBuild() / "tavro-launcher.exe")});
  EXPECT_EQ(second.waitExit(120s), 0) << second.output();
  EXPECT_EQ(call("GET", "/api/ping").value("app", ""), "Tavro Launcher");
}

TEST_F(WineSmoke, AssistantKeyIsSealedWithDpapiAndNeverReturned) {
  auto& s = shared();
  ASSERT_TRUE(s.launcher);
  const std::string key = "sk-ant-ключ 123";
  EXPECT_EQ(call("POST", "/api/settings", Json{{"aiKey", key}}.dump()), Json::parse(R"({"ok":true})"));
  std::string stored = readSettings()["aiKey"];
  EXPECT_EQ(stored.rfind("v1:", 0), 0u) << stored;
  EXPECT_EQ(stored.find(key), std::string::npos);
  Json view = call("GET", "/api/settings");
  EXPECT_EQ(view["settings"]["aiKey"], "");
  EXPECT_EQ(view["aiKeySet"], true);
}

TEST_F(WineSmoke, QuitThroughTheApiEndsWithZero) {
  ASSERT_TRUE(shared().launcher);
  quitAndExpectZero();
}

TEST_F(WineSmoke, HeldPortFallsBackAndTheSealedKeyReadsBack) {
  auto& s = shared();
  // Another program holds the launcher's port: an HTTP server that knows no /api/ping, on a
  // port of its own choosing that settings.json then names.
  httplib::Server holder;
  int held = holder.bind_to_any_port("127.0.0.1");
  ASSERT_GT(held, 0);
  std::thread holding([&] { holder.listen_after_bind(); });
  Json settings = readSettings();
  settings["port"] = held;
  ASSERT_TRUE(writeFileAtomic(dataDir() / "settings.json", settings.dump(2)).ok());

  // The fake web services for the tests after this one, read once at start.
  s.services = std::make_unique<testing::FakeService>();
  testing::VanillaFixture fx;
  fx.opts.serveOptional = true;
  auto standIn = readFile(windowsBuild() / "tests" / "windows" / "tavro_stand_in_game.exe");
  ASSERT_TRUE(standIn) << standIn.error().text();
  fx.opts.windowsJava = *standIn;
  fx.serve(*s.services);
  s.services->writeEndpointsFile(dataDir());

  s.launcher = startLauncher();
  s.port = waitServing(held);
  holder.stop();
  holding.join();
  ASSERT_NE(s.port, 0) << s.launcher->output();
  EXPECT_NE(s.port, held);
  EXPECT_EQ(readSettings()["port"], s.port);
  // The key sealed by the previous run was unsealed at start (a key that cannot be read is
  // dropped) and sealed again when the settings were written.
  EXPECT_EQ(call("GET", "/api/settings")["aiKeySet"], true);
}

TEST_F(WineSmoke, VanillaInstanceInstallsWithWindowsNativesAndJava) {
  auto& s = shared();
  ASSERT_TRUE(s.launcher && s.services);
  Json created = call("POST", "/api/instances", R"({"name":"Мир «тест»","mcVersion":"1.20.1"})");
  ASSERT_TRUE(created.is_object() && created["instance"].is_object()) << created << s.launcher->output();
  s.instanceId = created["instance"].value("id", "");
  Json task = finishTask(created);
  ASSERT_EQ(task.value("status", ""), "done") << task << s.launcher->output();
  EXPECT_TRUE(fs::exists(dataDir() / "runtime" / "java-runtime-gamma" / "bin" / "javaw.exe"));
  bool nativesAsked = false;
  for (const auto& r : s.services->requests()) nativesAsked |= r.path.ends_with("natives-windows.jar");
  EXPECT_TRUE(nativesAsked);
}

// The instance's game folder, as the launcher made it.
fs::path gameDir() { return dataDir() / "instances" / pathFromUtf8(shared().instanceId) / "minecraft"; }

void instruct(const std::string& what) {
  fs::create_directories(gameDir());
  std::ofstream(gameDir() / "fake-game.txt") << what;
}

// The game log until a line holds `needle` (or the wait ends).
std::vector<std::string> logUntil(const std::string& needle) {
  std::vector<std::string> lines;
  for (int i = 0; i < 1200; ++i) {
    Json log = call("GET", "/api/instances/" + shared().instanceId + "/log");
    lines = log.value("lines", std::vector<std::string>{});
    for (const auto& l : lines)
      if (l.find(needle) != std::string::npos) return lines;
    std::this_thread::sleep_for(100ms);
  }
  return lines;
}

// The game's entry in the state snapshot; the whole snapshot when it has none.
Json gameState() {
  Json state = call("GET", "/api/state");
  if (state["games"].is_array())
    for (const auto& g : state["games"])
      if (g.value("instanceId", "") == shared().instanceId) return g;
  return state;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST_F(WineSmoke, StandInGameGetsItsArgumentsIntactAndItsExitIsReported) {
  auto& s = shared();
  ASSERT_FALSE(s.instanceId.empty());
  ASSERT_EQ(call("POST", "/api/accounts/offline", R"({"name":"Steve"})").value("error", ""), "");
  (void)call("POST", "/api/settings", R"({"playVia":"tavro"})");
  // Java options with a quote inside a word; the paths in the arguments hold the user's
  // Cyrillic name with its space.
  Json patched = call("PATCH", "/api/instances/" + s.instanceId, R"({"jvmArgs":"-Dtavro.quote=a\"b -Dtavro.x=1"})");
  ASSERT_EQ(patched.value("error", ""), "") << patched;

  for (int code : {0, 3}) {
    instruct("exit " + std::to_string(code));
    Json launched = call("POST", "/api/instances/" + s.instanceId + "/launch");
    ASSERT_EQ(launched.value("mode", ""), "tavro") << launched;
    ASSERT_EQ(finishTask(launched).value("status", ""), "done");
    auto lines = logUntil("Игра закрылась");
    std::string text = joined(lines);
    EXPECT_NE(text.find("stand-in game started"), std::string::npos) << text;
    EXPECT_NE(text.find("arg[-Dtavro.quote=a\"b]"), std::string::npos) << text;
    EXPECT_NE(text.find("arg[-Dtavro.x=1]"), std::string::npos) << text;
    EXPECT_NE(text.find("arg[-Dlog4j.configurationFile=C:\\users\\" + std::string(kUser) +
                        "\\AppData\\Roaming\\TavroLauncher\\minecraft\\"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("arg[Steve]"), std::string::npos) << text;
    EXPECT_NE(text.find("console window: none"), std::string::npos) << text;
    EXPECT_NE(text.find("window asked: hidden"), std::string::npos) << text;
    EXPECT_NE(text.find("exiting with " + std::to_string(code)), std::string::npos) << text;
    EXPECT_NE(text.find("[Tavro] Игра закрылась (код " + std::to_string(code) + ")"), std::string::npos) << text;
    Json g = gameState();
    EXPECT_EQ(g.value("running", true), false) << g;
    EXPECT_EQ(g.value("crashed", false), code != 0) << g;
  }
}

TEST_F(WineSmoke, KillEndsARunningGame) {
  auto& s = shared();
  ASSERT_FALSE(s.instanceId.empty());
  instruct("wait");
  Json launched = call("POST", "/api/instances/" + s.instanceId + "/launch");
  ASSERT_EQ(finishTask(launched).value("status", ""), "done") << launched;
  logUntil("stand-in game started");
  EXPECT_EQ(gameState().value("running", false), true);
  EXPECT_EQ(call("POST", "/api/instances/" + s.instanceId + "/kill").value("error", ""), "");
  std::string text = joined(logUntil("Игра закрылась"));
  EXPECT_NE(text.find("[Tavro] Игра закрылась"), std::string::npos) << text;
  EXPECT_EQ(gameState().value("running", true), false);
}

TEST_F(WineSmoke, QuitAfterPlayingEndsWithZero) {
  ASSERT_TRUE(shared().launcher);
  quitAndExpectZero();
}

}  // namespace
}  // namespace tavro

// Without a Windows build there is nothing to run: the test counts as skipped (77), so a plain
// ctest in build/ stays green; scripts/test.sh builds the Windows program first.
int main(int argc, char** argv) {
  if (!std::filesystem::exists(tavro::windowsBuild() / "tavro-launcher.exe")) {
    std::printf("no Windows build in %s (scripts/build-windows.sh makes it)\n", TAVRO_WINDOWS_BUILD);
    return 77;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
