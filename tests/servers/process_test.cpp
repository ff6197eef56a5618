// Server processes through the real routes, with a fake Java server program: status,
// players, commands, stop, kill, crashes, restart, stopping several and quitting.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/app.h"
#include "app/settings.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/java_home.h"
#include "fakes/temp_dir.h"
#include "fakes/test_app.h"
#include "java/discovery.h"
#include "servers/module.h"
#include "servers/server_fixture.h"
#include "servers/players.h"
#include "servers/server_proc.h"
#include "tasks/log_buffer.h"
#include "tasks/task.h"
#include "util/file_io.h"
#include "util/files.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TestApp;

// applyConsoleLine reads one console line into a ServerProc. A Done line moves a starting server
// to running. Java join and left lines and Bedrock connect and disconnect lines add or remove
// names in the players set.
TEST(ConsoleLines, StatusAndPlayers) {
  ServerProc p;
  struct Step {
    std::string line, status;
    std::set<std::string> players;
  };
  // Each step lists the status and players expected after its line. The chat line "<Steve> Alex
  // joined the game" changes nothing. On Bedrock the name is taken up to the comma, so "Big Bob"
  // keeps its space.
  std::vector<Step> steps = {
      {"[12:00:00] [Server thread/INFO]: Preparing spawn area: 2%", "starting", {}},
      {"[12:00:01] [Server thread/INFO]: Done (3.2s)! For help, type \"help\"", "running", {}},
      {"[12:00:02] [Server thread/INFO]: Steve joined the game", "running", {"Steve"}},
      {"[12:00:02] [Server thread/INFO]: .Bedrock_Kid joined the game", "running", {".Bedrock_Kid", "Steve"}},
      {"[12:00:03] [Server thread/INFO]: <Steve> Alex joined the game", "running", {".Bedrock_Kid", "Steve"}},
      {"INFO] Player connected: Big Bob, xuid: 1", "running", {".Bedrock_Kid", "Big Bob", "Steve"}},
      {"INFO] Player disconnected: Big Bob, xuid: 1", "running", {".Bedrock_Kid", "Steve"}},
      {"[12:00:04] [Server thread/INFO]: Steve left the game", "running", {".Bedrock_Kid"}},
  };
  for (const auto& s : steps) {
    applyConsoleLine(p, s.line);
    EXPECT_EQ(p.status, s.status) << s.line;
    EXPECT_EQ(p.players, s.players) << s.line;
  }
  // Only a starting server is switched; Bedrock's own start line counts too.
  p.status = "stopping";
  applyConsoleLine(p, "Done (1s)!");
  EXPECT_EQ(p.status, "stopping");
  // With geyserFinish set, reaching running on Bedrock's "Server started." line also returns an
  // effect with finishGeyser set.
  ServerProc b;
  b.geyserFinish = true;
  auto fx = applyConsoleLine(b, "[2026-12-17 12:00:01:000 INFO] Server started.");
  EXPECT_EQ(b.status, "running");
  EXPECT_TRUE(fx.finishGeyser);
  // Each invalid byte, including the truncated sequence at the end, becomes '?', while the valid
  // two-byte letter stays.
  EXPECT_EQ(replaceInvalidUtf8("ok \xff Ж \xd0"), "ok ? Ж ?");
}

TEST_F(ServerProcess, RunPlayersCommandsStop) {
  std::string id = makeServer("Дом");
  // A command sent before the server starts is refused with an error.
  EXPECT_EQ(post(id, "command", R"({"line":"say hi"})")["error"], "сервер не запущен");
  start(id);
  auto view = stateOf(id);
  EXPECT_TRUE(view.contains("started"));
  EXPECT_EQ(post(id, "start")["taskId"].is_string(), true);  // the task itself fails
  // The line is trimmed and its leading slash dropped before it is sent, as the "> join Steve" log
  // line and the commands file show.
  EXPECT_EQ(post(id, "command", R"({"line":"  /join Steve "})").dump(), R"({"ok":true})");
  post(id, "command", R"({"line":"join Alex"})");
  // The players come back in sorted order, Alex before Steve, although Steve joined first.
  ASSERT_TRUE(eventually([&] { return stateOf(id)["players"] == Json::array({"Alex", "Steve"}); })) << logText(id);
  post(id, "command", R"({"line":"leave Steve"})");
  ASSERT_TRUE(eventually([&] { return stateOf(id)["players"] == Json::array({"Alex"}); }));
  post(id, "command", R"({"line":"/say привет"})");
  // Cyrillic text goes through to the server and comes back into the log unchanged.
  ASSERT_TRUE(eventually([&] { return logText(id).find("[Server] привет") != std::string::npos; }));
  std::string log = logText(id);
  EXPECT_NE(log.find("[Tavro] Запускаю сервер «Дом» (Vanilla 1.21.4), порт 25565"), std::string::npos);
  EXPECT_NE(log.find("> join Steve\n"), std::string::npos);
  EXPECT_NE(log.find("> say привет\n"), std::string::npos);
  // commands(id) holds what the server received, in order, and its first line is the cleaned-up
  // join.
  EXPECT_EQ(commands(id).substr(0, 11), "join Steve\n");

  // Deleting or reinstalling is refused while the server runs.
  EXPECT_EQ(app->call("DELETE", "/api/servers/" + id).body, "{\"error\":\"сначала остановите сервер\"}\n");
  EXPECT_NE(post(id, "reinstall").dump().find("сначала остановите сервер"), std::string::npos);
  EXPECT_TRUE(sm().AnyRunning());
  post(id, "stop");
  ASSERT_TRUE(eventually([&] { return status(id) == "stopped"; }));
  // Stopping clears the player list and logs exit code 0.
  EXPECT_EQ(stateOf(id)["players"], Json::array());
  EXPECT_NE(logText(id).find("[Tavro] Сервер остановлен (код 0)"), std::string::npos);
  EXPECT_FALSE(sm().AnyRunning());

  // The console log outlives the process and carries on with the next start.
  start(id);
  EXPECT_NE(logText(id).find("[Tavro] Сервер остановлен (код 0)"), std::string::npos);
  // Kill ends the second run as well, again reaching "stopped".
  post(id, "kill");
  ASSERT_TRUE(eventually([&] { return status(id) == "stopped"; }));
}

// An exit counts as "crashed" only when no stop was requested. Server B exits with code 3 after a
// stop and still reports "stopped", with the code in the log.
TEST_F(ServerProcess, CrashedOnlyWithoutStopRequest) {
  std::string crashing = makeServer("A");
  start(crashing);
  post(crashing, "command", R"({"line":"crash"})");
  ASSERT_TRUE(eventually([&] { return status(crashing) == "crashed"; }));
  EXPECT_NE(logText(crashing).find("[Tavro] Сервер остановлен (код 1)"), std::string::npos);

  std::string stopCode = makeServer("B", "stop-code 3");
  start(stopCode);
  post(stopCode, "stop");
  ASSERT_TRUE(eventually([&] { return status(stopCode) != "stopping"; }));
  EXPECT_EQ(status(stopCode), "stopped");
  EXPECT_NE(logText(stopCode).find("(код 3)"), std::string::npos);

  // Restart after a crash: the new process replaces the record.
  auto task = post(crashing, "restart");
  ASSERT_TRUE(task.contains("taskId"));
  ASSERT_TRUE(eventually([&] { return status(crashing) == "running"; }));
  auto t = app->app().tasks.Get(task["taskId"].get<std::string>());
  ASSERT_TRUE(eventually([&] { return t->view().status == "done"; })) << t->view().error;
  EXPECT_EQ(t->Title(), "Перезапуск «A»");
}

TEST_F(ServerProcess, IgnoredStopEndsWithKill) {
  std::string id = makeServer("Упрямый", "ignore-stop");
  start(id);
  clock::setSpeed(100);  // the 40 s limit passes in 0.4 s
  post(id, "stop");
  // Right after the post the status is still "stopping", so the stop route returns before the
  // process ends.
  EXPECT_EQ(status(id), "stopping");
  ASSERT_TRUE(eventually([&] { return status(id) == "stopped"; })) << status(id);
  // The stop command was sent even though this server ignores it, and the kill came only after the
  // limit.
  EXPECT_NE(commands(id).find("stop\n"), std::string::npos);
  EXPECT_NE(logText(id).find("Stopping the server"), std::string::npos);
}

// StopAll returns only once all three report stopped. Each got a stop line, including the two that
// ignore it and have to be killed.
TEST_F(ServerProcess, StopAllSideBySideAndAtQuit) {
  std::vector<std::string> ids = {makeServer("A", "ignore-stop"), makeServer("B"), makeServer("C", "ignore-stop")};
  for (const auto& id : ids) start(id);
  clock::setSpeed(100);
  sm().StopAll();
  for (const auto& id : ids) {
    EXPECT_EQ(status(id), "stopped") << id;
    EXPECT_NE(commands(id).find("stop\n"), std::string::npos) << id;
  }

#ifndef _WIN32
  // Quitting the launcher stops what still runs. The data folder goes with the test App, so
  // the server's record of commands lives outside it.
  clock::reset();
  testing::TempDir outside;
  std::string last = makeServer("D");
  // The symlink sends the server's commands.txt outside the data folder, so the file can still be
  // read after app.reset() removes that folder.
  fs::create_symlink(outside.path() / "commands.txt", sm().Dir(last) / "commands.txt");
  start(last);
  // Destroying the App stops server D, which receives exactly one "stop" line.
  app.reset();
  EXPECT_EQ(readFile(outside.path() / "commands.txt").value(), "stop\n");
#endif
}

// While the server runs, player actions become console commands instead of file edits. The answer
// carries the sent "command" together with "online" and "running".
TEST_F(ServerProcess, PlayerActionsOnARunningServerAreConsoleCommands) {
  clock::setSpeed(100);
  std::string id = makeServer("Игроки");
  start(id);
  post(id, "command", R"({"line":"join Steve"})");
  ASSERT_TRUE(eventually([&] { return stateOf(id)["players"].size() == 1; }));
  Json info = post(id, "players", R"({"action":"ban","name":"Griefer","reason":"broke\nthe house"})");
  // The newline in the reason becomes a space, and the reason follows the name.
  EXPECT_EQ(info["command"], "ban Griefer broke the house");
  EXPECT_EQ(info["online"], Json::array({"Steve"}));
  EXPECT_TRUE(info["running"].get<bool>());
  EXPECT_EQ(post(id, "players", R"({"action":"kick","name":"Steve"})")["command"], "kick Steve");
  // On Java the '.'-prefixed name is sent unchanged and unquoted, and unban becomes "pardon".
  for (const char* a : {"op", "deop", "unban", "whitelist-add", "whitelist-remove"})
    post(id, "players", Json{{"action", a}, {"name", ".Bedrock Guy"}}.dump());
  post(id, "whitelist", R"({"enabled":true})");
  // This wait is not asserted; the exact comparison of all commands below decides the test.
  eventually([&] { return commands(id).ends_with("whitelist on\n"); });
  EXPECT_EQ(commands(id),
            "join Steve\nban Griefer broke the house\nkick Steve\nop .Bedrock Guy\ndeop .Bedrock Guy\npardon .Bedrock Guy\n"
            "whitelist add .Bedrock Guy\nwhitelist remove .Bedrock Guy\nwhitelist on\n");
  EXPECT_FALSE(fs::exists(sm().Dir(id) / "banned-players.json"));  // the server keeps its own lists
}

#ifndef _WIN32
// When a player joins, the launcher's Bedrock ban file is checked. "Bad Guy" matches the stored
// "bad guy" regardless of case and is kicked, with the quoted name and a message. "Good Guy" is
// left alone.
TEST_F(ServerProcess, BedrockBannedPlayerKicked) {
  auto c = makeFakeBedrock("Край");
  ASSERT_TRUE(writeFileAtomic(bedrockBansPath(app->app(), c.id), R"([{"name":"bad guy","source":"Tavro"}])"));
  start(c.id);
  post(c.id, "command", R"({"line":"join Bad Guy"})");
  post(c.id, "command", R"({"line":"join Good Guy"})");
  ASSERT_TRUE(eventually([&] { return commands(c.id).find("kick") != std::string::npos; })) << logText(c.id);
  ASSERT_TRUE(eventually([&] { return stateOf(c.id)["players"].size() == 2; }));
  EXPECT_EQ(commands(c.id), "join Bad Guy\njoin Good Guy\nkick \"Bad Guy\" Вы заблокированы на этом сервере\n");

  // A ban while it runs is recorded and kicks at once with the reason; ops and the allow-list
  // go through the console.
  clock::setSpeed(100);
  // A ban on a running Bedrock server is recorded, making two entries, and also kicks the player
  // with the reason after a colon.
  Json info = post(c.id, "players", R"({"action":"ban","name":"Good Guy","reason":"griefing"})");
  EXPECT_EQ(info["command"], "kick \"Good Guy\" Вы заблокированы на этом сервере: griefing");
  EXPECT_EQ(info["banned"].size(), 2u);
  post(c.id, "players", R"({"action":"op","name":"Kai"})");
  post(c.id, "players", R"({"action":"whitelist-remove","name":"Kai"})");
  // On Bedrock the list command is "allowlist", not "whitelist".
  EXPECT_TRUE(eventually([&] { return commands(c.id).ends_with("op Kai\nallowlist remove Kai\n"); })) << commands(c.id);
}
#endif

// Geyser writes its configuration during the first start; once the server runs, the
// launcher patches it and restarts the server once. The next start finds the file.
TEST_F(ServerProcess, FirstCrossplayStartPatchesGeyserAndRestartsOnce) {
  clock::setSpeed(100);
  // The test sends "done" itself to let each start finish, so the Geyser config can be written
  // while the server is still starting.
  std::string id = makeServer("Мост", "wait-done");
  auto c = sm().Get(id).value();
  // Giving the server a Bedrock port of 19140 is what later replaces 19132 in Geyser's config.
  c.bedrockPort = 19140;
  ASSERT_TRUE(sm().Save(c));
  ASSERT_TRUE(post(id, "start").contains("taskId"));
  ASSERT_TRUE(eventually([&] { return logText(id).find("Preparing level") != std::string::npos; })) << logText(id);
  const fs::path config = sm().Dir(id) / "plugins/Geyser-Spigot/config.yml";
  ASSERT_TRUE(writeFileAtomic(config, "bedrock:\n  port: 19132\nremote:\n  port: 25565\n  auth-type: online\n"));
  post(id, "command", R"({"line":"done"})");
  // The check waits for a second "Запускаю сервер" log line, which is the single restart.
  ASSERT_TRUE(eventually([&] {
    std::string log = logText(id);
    size_t first = log.find("Запускаю сервер");
    return first != std::string::npos && log.find("Запускаю сервер", first + 1) != std::string::npos;
  })) << logText(id);
  // The patch writes the server's Bedrock port and switches auth-type to floodgate, leaving the
  // remote port as it was.
  EXPECT_EQ(readFile(config).value(), "bedrock:\n  port: 19140\nremote:\n  port: 25565\n  auth-type: floodgate\n");
  std::string log = logText(id);
  EXPECT_NE(log.find("[Tavro] Первый запуск: настроил Geyser и Floodgate, перезапускаю сервер один раз"), std::string::npos);

  // The second start found the configuration: running it to the end restarts nothing.
  ASSERT_TRUE(eventually([&] { return status(id) == "starting"; }));
  post(id, "command", R"({"line":"done"})");
  ASSERT_TRUE(eventually([&] { return status(id) == "running"; }));
  std::this_thread::sleep_for(100ms);  // 10 s on the program's clock: past the 3 s wait
  // No second "Первый запуск" line follows the first one, so the patch and restart happened only
  // once.
  EXPECT_EQ(logText(id).find("Первый запуск", log.find("Первый запуск") + 1), std::string::npos);
  post(id, "stop");
  ASSERT_TRUE(eventually([&] { return status(id) == "stopped"; }));
}

}  // namespace
}  // namespace tavro
