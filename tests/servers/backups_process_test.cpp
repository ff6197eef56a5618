// Backups of running servers and automatic restarts, with the fake Java server program: the
// console hand-shake around a copy, a reinstall that backs up first, crash restarts with
// their waits, and the real launcher killed in the middle of a backup.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "app/app.h"
#include "app/settings.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/fake_service.h"
#include "fakes/java_home.h"
#include "fakes/launcher_process.h"
#include "fakes/temp_dir.h"
#include "fakes/test_app.h"
#include "servers/server_fixture.h"
#include "fakes/vanilla_fixture.h"
#include "java/discovery.h"
#include "servers/module.h"
#include "tasks/task.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/zip.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Searches again from one past each match, so overlapping occurrences count too.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// Adds API and file helpers to the ServerProcess fixture for the backup and restart tests that
// follow.
class LiveServer : public ServerProcess {
 protected:
  // A vanilla server with a world.
  std::string makeServer(const std::string& mode = "") {
    // A known world file lets every later backup, restore and reinstall be traced by its content.
    std::string id = ServerProcess::makeServer("Дом", mode, "vanilla", "1.20.1");
    EXPECT_TRUE(writeFileAtomic(sm().Dir(id) / "world/level.dat", "old level"));
    return id;
  }
  // Sends a request to the app and parses the body; a body that does not parse gives a null Json.
  Json call(const std::string& method, const std::string& target, const std::string& body = "") {
    auto doc = parseJson(app->call(method, target, body).body);
    return doc ? *doc : Json();
  }
  Json view(const std::string& id) { return call("GET", "/api/servers/" + id); }
  // Starts a task through the API and waits until it has left "running", then returns its final
  // view. An answer without a taskId gives an empty view after a failed expectation.
  TaskView runTask(const std::string& method, const std::string& target) {
    Json answer = call(method, target);
    EXPECT_TRUE(answer.contains("taskId")) << answer.dump();
    if (!answer.contains("taskId")) return {};
    auto task = app->app().tasks.Get(answer["taskId"].get<std::string>());
    EXPECT_TRUE(eventually([&] { return task->view().status != "running"; }));
    return task->view();
  }
  fs::path backupPath(const std::string& id, const std::string& name) {
    return sm().root() / pathFromUtf8(id) / "backups" / pathFromUtf8(name);
  }
};

using ServerBackupsLive = LiveServer;
using ServerAutoRestart = LiveServer;

TEST_F(ServerBackupsLive, RunningServerSavesFirstAndRestoreWaitsForStop) {
  std::string id = makeServer();
  start(id);
  post(id, "command", R"({"line":"join Steve"})");
  post(id, "command", R"({"line":"join Alex"})");
  ASSERT_TRUE(eventually([&] { return view(id)["players"].size() == 2; }));

  auto v = runTask("POST", "/api/servers/" + id + "/backups");
  ASSERT_EQ(v.status, "done") << v.error << "\n" << logText(id);
  std::string name = (*v.result)["backup"].get<std::string>();
  EXPECT_EQ(commands(id), "join Steve\njoin Alex\nsave-off\nsave-all flush\nsave-on\n");
  // Each command went out only after the one before had been answered.
  std::string log = logText(id);
  // Each step must be found at or after the previous one's position, so every command comes before
  // its answer and after the answer before it.
  std::vector<std::string> order = {"> save-off", "Automatic saving is now disabled", "> save-all flush",
                                    "Saved the game", "> save-on", "Automatic saving is now enabled"};
  size_t at = 0;
  for (const auto& step : order) {
    size_t found = log.find(step, at);
    ASSERT_NE(found, std::string::npos) << step << "\n" << log;
    at = found;
  }
  // The copy was taken after the flush had written the world.
  EXPECT_EQ(readZipEntry(backupPath(id, name), "world/flushed.txt").value(), "flushed");
  EXPECT_EQ(readZipEntry(backupPath(id, name), "world/level.dat").value(), "old level");
  EXPECT_EQ(view(id)["players"].size(), 2u);
  EXPECT_EQ(status(id), "running");

  ASSERT_TRUE(writeFileAtomic(sm().Dir(id) / "world/level.dat", "new level"));
  // A running server refuses a restore both through the API and by direct call, and the world
  // keeps "new level".
  EXPECT_EQ(post(id, "backups/" + name + "/restore")["error"], "сначала остановите сервер");
  EXPECT_EQ(sm().Restore(Context::background(), nullptr, id, name).error().text(), "сначала остановите сервер");
  EXPECT_EQ(readFile(sm().Dir(id) / "world/level.dat").value(), "new level");

  post(id, "stop");
  ASSERT_TRUE(eventually([&] { return status(id) == "stopped"; }));
  v = runTask("POST", "/api/servers/" + id + "/backups/" + name + "/restore");
  ASSERT_EQ(v.status, "done") << v.error;
  EXPECT_EQ(readFile(sm().Dir(id) / "world/level.dat").value(), "old level");
  // The restore first backed up the current world, so there are now two backups, and the first in
  // the list holds "new level".
  auto list = sm().backups(id);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(readZipEntry(backupPath(id, list[0].name), "world/level.dat").value(), "new level");
}

// Bedrock has no save-off: it holds its saves, says when its files are ready, and resumes.
TEST_F(ServerBackupsLive, RunningBedrockServerHoldsItsSaves) {
  // The archive entries start at the worlds folder: the entry is "Bedrock level/level.dat" without
  // the "worlds/" prefix.
  auto c = makeFakeBedrock("Край");
  ASSERT_TRUE(writeFileAtomic(sm().Dir(c.id) / "worlds/Bedrock level/level.dat", "bedrock level"));
  start(c.id);
  auto v = runTask("POST", "/api/servers/" + c.id + "/backups");
  ASSERT_EQ(v.status, "done") << v.error << "\n" << logText(c.id);
  EXPECT_EQ(commands(c.id), "save hold\nsave query\nsave resume\n");
  EXPECT_EQ(readZipEntry(backupPath(c.id, (*v.result)["backup"].get<std::string>()), "Bedrock level/level.dat").value(), "bedrock level");
  EXPECT_EQ(status(c.id), "running");
}

// The fake service supplies the new server jar; the one backup made before the reinstall still
// holds the old world.
TEST_F(ServerBackupsLive, ReinstallBacksUpFirst) {
  testing::FakeService svc;
  app->app().endpoints = svc.endpoints();
  testing::VanillaFixture fx;
  fx.opts.serverJar = "vanilla server jar";
  fx.serve(svc);
  std::string id = makeServer();
  auto v = runTask("POST", "/api/servers/" + id + "/reinstall");
  ASSERT_EQ(v.status, "done") << v.error;
  EXPECT_EQ(readFile(sm().Dir(id) / "server.jar").value(), "vanilla server jar");
  auto list = sm().backups(id);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(readZipEntry(backupPath(id, list[0].name), "world/level.dat").value(), "old level");
}

// In "crash-on-start" mode every start fails. Three starts with waits of 10 s and 30 s between
// them make the launcher give up. The status stays "crashed" with 2 restarts and a note, and no
// start follows even after 100 s of program time.
TEST_F(ServerAutoRestart, ThreeCrashesOnStartLeaveItDown) {
  std::string id = makeServer("crash-on-start");
  EXPECT_FALSE(view(id)["autoRestart"].get<bool>());  // off for new servers
  EXPECT_TRUE(call("PATCH", "/api/servers/" + id, R"({"autoRestart":true})")["autoRestart"].get<bool>());
  EXPECT_TRUE(sm().Get(id)->autoRestart);
  clock::setSpeed(100);
  auto began = std::chrono::steady_clock::now();
  ASSERT_TRUE(post(id, "start").contains("taskId"));
  const std::string gaveUp = "Сервер упал три раза за 10 минут — автоматический перезапуск остановлен";
  ASSERT_TRUE(eventually([&] { return logText(id).find(gaveUp) != std::string::npos; })) << logText(id);
  // 10 s and 30 s of the program's clock passed between the starts.
  EXPECT_GE(std::chrono::steady_clock::now() - began, clock::scaled(40s));
  std::string log = logText(id);
  EXPECT_EQ(count(log, "[Tavro] Запускаю сервер"), 3u) << log;
  size_t first = log.find("[Tavro] Сервер упал — перезапуск через 10 с");
  size_t second = log.find("[Tavro] Сервер упал — перезапуск через 30 с");
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_LT(first, second);
  Json v = view(id);
  EXPECT_EQ(v["status"], "crashed");
  EXPECT_EQ(v["restarts"], 2);
  EXPECT_EQ(v["restartNote"], gaveUp);
  std::this_thread::sleep_for(clock::scaled(100s));
  EXPECT_EQ(count(logText(id), "[Tavro] Запускаю сервер"), 3u);

  // Starting it by hand begins anew.
  ASSERT_TRUE(post(id, "start").contains("taskId"));
  // A second "10 s" wait shows the count began anew, and the note is gone.
  ASSERT_TRUE(eventually([&] { return count(logText(id), "перезапуск через 10 с") == 2; })) << logText(id);
  EXPECT_FALSE(view(id).contains("restartNote"));
}

// Auto-restart off: a crash is left alone. On: the waits triple each time (10, 30, 90 s). A stop
// by the user or a kill is never followed by a restart, and a stop during a wait cancels it.
TEST_F(ServerAutoRestart, WaitsGrowAndUserStopsNeverRestart) {
  std::string id = makeServer();
  clock::setSpeed(100);
  // Off: a crash stays a crash.
  start(id);
  post(id, "command", R"({"line":"crash"})");
  ASSERT_TRUE(eventually([&] { return status(id) == "crashed"; }));
  std::this_thread::sleep_for(clock::scaled(20s));
  EXPECT_EQ(count(logText(id), "[Tavro] Запускаю сервер"), 1u);

  call("PATCH", "/api/servers/" + id, R"({"autoRestart":true})");
  // Crashes further apart than 10 minutes from the first: 10 s, 30 s, then 90 s.
  start(id);
  for (const char* wait : {"10 с", "30 с", "90 с"}) {
    size_t starts = count(logText(id), "[Tavro] Запускаю сервер");
    post(id, "command", R"({"line":"crash"})");
    ASSERT_TRUE(eventually([&] { return count(logText(id), "[Tavro] Запускаю сервер") == starts + 1; })) << logText(id);
    EXPECT_NE(logText(id).find(std::string("перезапуск через ") + wait), std::string::npos) << wait << "\n" << logText(id);
    ASSERT_TRUE(eventually([&] { return status(id) == "running"; }));
    // With 8 minutes between crashes, no three fall within the ten-minute window that makes the
    // launcher give up, yet the waits still grow.
    clock::advance(8min);
  }
  EXPECT_EQ(view(id)["restarts"], 3);

  // Stopping with an error code, or killing, is the user's doing.
  ASSERT_TRUE(writeFileAtomic(sm().Dir(id) / "fake-server.txt", "stop-code 3"));
  post(id, "restart");
  // Starts counted: the first manual start, the second, three automatic restarts, and this restart
  // make 6.
  ASSERT_TRUE(eventually([&] { return count(logText(id), "[Tavro] Запускаю сервер") == 6; }));
  ASSERT_TRUE(eventually([&] { return status(id) == "running"; }));
  post(id, "stop");
  ASSERT_TRUE(eventually([&] { return status(id) == "stopped"; }));
  start(id);
  post(id, "kill");
  ASSERT_TRUE(eventually([&] { return status(id) == "stopped"; }));
  std::this_thread::sleep_for(clock::scaled(100s));
  // The start before the kill makes 7, and no restart followed the error code or the kill.
  EXPECT_EQ(count(logText(id), "[Tavro] Запускаю сервер"), 7u);
  EXPECT_EQ(status(id), "stopped");

  // A stop while a restart waits (2.5 s here) calls it off.
  start(id);
  // At speed 4 the 10-second wait takes 2.5 s in real time.
  clock::setSpeed(4);
  size_t waits = count(logText(id), "перезапуск через 10 с");
  post(id, "command", R"({"line":"crash"})");
  ASSERT_TRUE(eventually([&] { return count(logText(id), "перезапуск через 10 с") == waits + 1; })) << logText(id);
  EXPECT_TRUE(sm().restartWaiting());  // the launcher does not quit for being idle meanwhile
  post(id, "stop");
  EXPECT_FALSE(sm().restartWaiting());
  std::this_thread::sleep_for(clock::scaled(20s));
  // The start before the crash makes 8, and the called-off wait added none.
  EXPECT_EQ(count(logText(id), "[Tavro] Запускаю сервер"), 8u);
}

// The real launcher is killed while it compresses a large world. Only a ".part" file may remain,
// never a ".zip" that might be taken for a complete backup.
TEST(ServerBackupKilled, NoFileUnderAFinalName) {
  testing::TempDir data;
  const std::string id = "dom-1a2b";
  const fs::path server = data.path() / "servers" / id;
  ASSERT_TRUE(writeJSON(server / "tavro-server.json",
                        Json{{"id", id}, {"name", "Дом"}, {"type", "vanilla"}, {"mcVersion", "1.20.1"}, {"created", 1}}));
  ASSERT_TRUE(writeFileAtomic(server / "files/world/level.dat", "level"));
  fs::create_directories(server / "files/world/region");
  {
    // Zeros on disk cost nothing and take the copy seconds to compress.
    std::ofstream big(server / "files/world/region/r.0.0.mca", std::ios::binary);
    // Seeking to 3 GiB minus one and writing one byte gives a 3 GiB file of zeros.
    big.seekp((3LL << 30) - 1);
    big.put('\0');
  }
  testing::LauncherProcess launcher(data.path());
  int port = testing::waitServing(data.path());
  ASSERT_GT(port, 0);
  std::string token = testing::readSettings(data.path())["token"];
  // The request is answered before the copy ends, and the ".part" file is polled for below.
  auto a = testing::httpRequest(port, "POST", "/api/servers/" + id + "/backups", "", {{"X-Token", token}});
  ASSERT_EQ(a.status, 200) << a.body;
  const fs::path backups = server / "backups";
  auto partial = [&] {
    for (const auto& e : dirEntriesSorted(backups))
      if (pathToUtf8(e.path().filename()).ends_with(".part")) return true;
    return false;
  };
  ASSERT_TRUE(eventually(partial));
  launcher.killNow();
  EXPECT_TRUE(partial());  // killed in the middle
  for (const auto& e : dirEntriesSorted(backups))
    EXPECT_FALSE(pathToUtf8(e.path().filename()).ends_with(".zip")) << pathToUtf8(e.path().filename());
}

}  // namespace
}  // namespace tavro
