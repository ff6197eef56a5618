// The storm datapack on a server: where it goes, whether it fits the server, and the
// actions of the server page's storm tab.
#include <fmt/core.h>

#include <system_error>

#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "servers/players.h"
#include "servers/properties.h"
#include "servers/server_manager.h"
#include "servers/storm.h"
#include "util/files.h"
#include "util/text.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// Shown by StormInfo as the reason for any kind isJavaServer rejects; StormAction returns it as
// the error.
const char* kBedrockReason =
    "Датапаки работают только на Java-серверах. Для игры вместе с Bedrock создайте сервер «Java + Bedrock».";

// Paper, Purpur and the crossplay kind (Paper underneath) have a "reload" of their own.
std::string reloadCommand(const ServerConfig& c) {
  // Every other kind gets the plain "reload". Install and uninstall send it after changing the
  // datapacks folder, so a running server picks up the change.
  return c.type == "paper" || c.type == "purpur" || c.type == "crossplay" ? "minecraft:reload" : "reload";
}

}  // namespace

// The world folder is named by "level-name". A name that is empty or contains "/", "\\", ":" or
// ".." falls back to "world", so the result is always one folder below Dir(c.id). For example,
// "../x" becomes "world".
fs::path ServerManager::stormWorldDir(const ServerConfig& c) const {
  fs::path dir = Dir(c.id);
  auto props = readProperties(dir / "server.properties", propMode(c));
  std::string level = props.count("level-name") ? props["level-name"] : "";
  if (level.empty() || level.find_first_of("/\\:") != std::string::npos || level.find("..") != std::string::npos)
    level = "world";
  return dir / pathFromUtf8(level);
}

fs::path ServerManager::stormPath(const ServerConfig& c) const {
  return stormWorldDir(c) / "datapacks" / pathFromUtf8(kStormZipName);
}

// "supported" and "installed" stay false and "reason" is set when the kind is not Java or
// stormSupported refuses the version; "running" is always filled.
Json ServerManager::StormInfo(const ServerConfig& c) const {
  Json info{{"supported", false}, {"installed", false}, {"running", AnyRunningID(c.id)}};
  if (!isJavaServer(c.type)) {
    info["reason"] = kBedrockReason;
    return info;
  }
  if (auto st = stormSupported(c.mcVersion); !st) {
    info["reason"] = st.error().text();
    return info;
  }
  std::error_code ec;
  info["supported"] = true;
  // An error from exists (ec set) counts as not installed.
  info["installed"] = fs::exists(stormPath(c), ec);
  // True for the crossplay kind or for any server with a Bedrock port set.
  info["bedrock"] = c.type == "crossplay" || c.bedrockPort > 0;
  return info;
}

Result<std::string> ServerManager::StormAction(const ServerConfig& c, const std::string& action,
                                               const std::string& player) {
  // Support, running and installed all come from StormInfo, so the errors here match the tab's
  // reason.
  Json info = StormInfo(c);
  if (!info["supported"].get<bool>()) return Error(info["reason"].get<std::string>());
  bool running = info["running"].get<bool>();
  // The command actions need both a running server and an installed pack; spawn checks this before
  // it even looks at the name.
  auto ready = [&]() -> Status {
    if (!running) return Error("сначала запустите сервер");
    if (!info["installed"].get<bool>()) return Error("сначала установите датапак");
    return {};
  };
  auto command = [&](const std::string& line, const std::string& message) -> Result<std::string> {
    if (auto st = ready(); !st) return st.error();
    if (auto st = Command(c.id, line); !st) return st.error();
    return message;
  };

  if (action == "spawn") {
    if (auto st = ready(); !st) return st.error();
    // An empty name targets "@r", a random player. A name with a space is refused, because it
    // would split the command line.
    std::string who(trim(player));
    if (who.empty()) who = "@r";
    else if (!validPlayerName(who) || who.find(' ') != std::string::npos) return Error("неверный ник");
    return command("execute at " + who + " run function tavro_storm:spawn", "Шторм призван");
  }
  if (action == "remove") return command("function tavro_storm:remove", "Шторм убран");
  if (action == "grief_on") return command("function tavro_storm:grief_on", "Шторм снова ломает блоки");
  if (action == "grief_off") return command("function tavro_storm:grief_off", "Шторм больше не ломает блоки");
  if (action == "install") {
    std::string zip;
    // The zip is built in memory and written with writeFileAtomic, so the datapacks folder never
    // holds a half-written pack.
    if (auto st = writeStormZip([&zip](std::string_view bytes) { zip += bytes; return true; }, c.mcVersion); !st)
      return st.error();
    if (auto st = writeFileAtomic(stormPath(c), zip); !st) return st.error();
    // A stopped server loads the pack with the world on its next start, so no reload is sent.
    if (!running) return std::string("Датапак установлен — заработает при запуске сервера");
    (void)Command(c.id, reloadCommand(c));
    return std::string("Датапак установлен и включён");
  }
  if (action == "uninstall") {
    // The storm is removed while its functions are still loaded; after the file is deleted and
    // reloaded they would be gone. A missing file is not reported.
    if (running) (void)Command(c.id, "function tavro_storm:remove");
    std::error_code ec;
    fs::remove(stormPath(c), ec);
    if (running) (void)Command(c.id, reloadCommand(c));
    return std::string("Датапак удалён");
  }
  // Any other action string ends up here.
  return Error("неизвестное действие");
}

}  // namespace tavro
