// The storm tab's actions on a running server (the fake server program): the console
// commands they send and the reload each kind of server takes.
#include <gtest/gtest.h>

#include "servers/server_fixture.h"
#include "servers/storm.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// Posts the action and player as JSON to the storm route and returns the parsed answer.
class StormRunning : public ServerProcess {
 protected:
  Json storm(const std::string& id, const std::string& action, const std::string& player = "") {
    return post(id, "storm", Json{{"action", action}, {"player", player}}.dump());
  }
};

// Install on a stopped server is deferred to the next start. Once running, each action must
// answer, and its command must become the last line of commands.txt. An empty player means @r, a
// name is trimmed, and a selector or a name with a space is refused with no command sent.
TEST_F(StormRunning, ActionsSendTheirCommands) {
  std::string id = makeServer("Шторм");
  EXPECT_EQ(storm(id, "install")["message"], "Датапак установлен — заработает при запуске сервера");
  start(id);
  struct Case {
    std::string action, player, answer, command;
  };
  std::vector<Case> cases = {
      {"spawn", "", "Шторм призван", "execute at @r run function tavro_storm:spawn"},
      {"spawn", " Steve ", "Шторм призван", "execute at Steve run function tavro_storm:spawn"},
      {"spawn", "@a", "неверный ник", ""},
      {"spawn", "Big Bob", "неверный ник", ""},
      {"remove", "", "Шторм убран", "function tavro_storm:remove"},
      {"grief_off", "", "Шторм больше не ломает блоки", "function tavro_storm:grief_off"},
      {"grief_on", "", "Шторм снова ломает блоки", "function tavro_storm:grief_on"},
      {"install", "", "Датапак установлен и включён", "reload"},
  };
  for (const auto& k : cases) {
    auto answer = storm(id, k.action, k.player);
    EXPECT_EQ(answer.contains("message") ? answer["message"] : answer["error"], k.answer) << k.action << " " << k.player;
    if (!k.command.empty()) {
      // ends_with sees only the latest command, so each case waits for its own command before the
      // next case runs.
      EXPECT_TRUE(eventually([&] { return commands(id).ends_with(k.command + "\n"); })) << k.command << "\n" << commands(id);
    }
  }
  // Uninstalling on a running server sends remove then reload and deletes the zip; afterwards
  // remove asks for installation first.
  EXPECT_EQ(storm(id, "uninstall")["message"], "Датапак удалён");
  EXPECT_TRUE(eventually([&] { return commands(id).ends_with("function tavro_storm:remove\nreload\n"); })) << commands(id);
  EXPECT_FALSE(fs::exists(sm().stormPath(sm().Get(id).value())));
  EXPECT_EQ(storm(id, "remove")["error"], "сначала установите датапак");
}

// For a paper server the reload goes out as "minecraft:reload".
TEST_F(StormRunning, PaperReloadsWithTheGameCommand) {
  std::string id = makeServer("Paper", "", "paper");
  start(id);
  EXPECT_EQ(storm(id, "install")["message"], "Датапак установлен и включён");
  EXPECT_TRUE(eventually([&] { return commands(id).ends_with("minecraft:reload\n"); })) << commands(id);
}

}  // namespace
}  // namespace tavro
