// Players and access lists: the players tab's view, and its actions as console commands or
// as edits of the server's list files.
#include "servers/players.h"

#include <fmt/core.h>

#include <algorithm>
#include <ctime>

#include "accounts/account.h"
#include "app/app.h"
#include "core/json_fields.h"
#include "core/time.h"
#include "core/utf8_path.h"
#include "remote/http_client.h"
#include "remote/json_request.h"
#include "servers/properties.h"
#include "servers/server_manager.h"
#include "util/files.h"
#include "util/text.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// Maps the JSON keys of ops.json and the whitelist or allow-list onto PlayerEntry. An empty uuid
// and a level of 0 are left out, so an entry made from a name alone is written as {"name": ...}.
constexpr auto kPlayerFields = fieldTable(field("uuid", &PlayerEntry::uuid).omitEmpty(), field("name", &PlayerEntry::name),
                                          field("level", &PlayerEntry::level).omitEmpty());
// Only the name is always written. A Bedrock ban built with an empty uuid and empty expires
// therefore carries just name, created, source and, when given, reason.
constexpr auto kBanFields =
    fieldTable(field("uuid", &BanEntry::uuid).omitEmpty(), field("name", &BanEntry::name),
               field("created", &BanEntry::created).omitEmpty(), field("source", &BanEntry::source).omitEmpty(),
               field("expires", &BanEntry::expires).omitEmpty(), field("reason", &BanEntry::reason).omitEmpty());

// Used only when a Java ban is written straight to banned-players.json while the server is
// stopped. On the console path an empty reason is simply left out of the command.
constexpr const char* kDefaultBanReason = "Banned by an operator.";

// A list file as the server wrote it; a missing or unreadable one is an empty list.
Json readList(const fs::path& path) {
  // A missing file, bad JSON, or a top-level object all come back as an empty array. A caller that
  // appends and writes back then replaces such a file with a fresh list.
  auto doc = readJSON(path);
  return doc && doc->is_array() ? *doc : Json::array();
}

// Round-trips each object through Entry's field table. The view therefore gets only the known
// keys: server-written extras such as bypassesPlayerLimit are dropped, and non-object items are
// skipped.
template <typename Entry>
Json entriesOf(const Json& list) {
  Json out = Json::array();
  for (const auto& item : list) {
    if (!item.is_object()) continue;
    Entry e;
    fromJson(item, e);
    out.push_back(toJson(e));
  }
  return out;
}

// `wanted` must already be lowercased by the caller. Entries without a readable name never match.
bool sameName(const Json& entry, const std::string& wanted) {
  if (!entry.is_object()) return false;
  std::string name;
  return jget(entry, "name", name) && lowerUtf8(name) == wanted;
}

// Lowercases the wanted name once, then compares it case-insensitively against every entry.
bool listHas(const Json& list, const std::string& name) {
  std::string wanted = lowerUtf8(name);
  return std::any_of(list.begin(), list.end(), [&](const Json& e) { return sameName(e, wanted); });
}

// editPlayerList with add=false skips every matching entry, so all duplicates of the name are
// removed, not just the first.
Json withoutName(const Json& list, const std::string& name) { return editPlayerList(list, name, false, "", "", 0); }

// A missing file or key counts as online mode. Only the exact value "false" turns it off, so
// "False" or "no" still read as online.
bool onlineMode(const fs::path& dir, PropMode mode) {
  auto props = readProperties(dir / "server.properties", mode);
  auto it = props.find("online-mode");
  return it == props.end() || it->second != "false";
}

// Unlike online mode, this defaults to off. It is on only when the key exists and is exactly
// "true". Java servers use white-list, Bedrock uses allow-list.
bool switchOn(const fs::path& dir, const ServerConfig& c) {
  auto props = readProperties(dir / "server.properties", propMode(c));
  auto it = props.find(isJavaServer(c.type) ? "white-list" : "allow-list");
  return it != props.end() && it->second == "true";
}

}  // namespace

Json toJson(const PlayerEntry& e) { return kPlayerFields.write(e); }
void fromJson(const Json& j, PlayerEntry& e) { kPlayerFields.read(j, e); }
Json toJson(const BanEntry& e) { return kBanFields.write(e); }
void fromJson(const Json& j, BanEntry& e) { kBanFields.read(j, e); }

// The server id is converted with pathFromUtf8, so non-ASCII ids map to the right folder on every
// platform.
fs::path bedrockBansPath(const App& app, const std::string& id) {
  return app.dataDir / "servers" / pathFromUtf8(id) / "tavro-bans.json";
}

bool bedrockBanned(const App& app, const std::string& id, const std::string& name) {
  return listHas(readList(bedrockBansPath(app, id)), name);
}

// validPlayerName admits spaces but no quote characters, so wrapping in quotes is enough for any
// name that passes it.
std::string quotedPlayer(const std::string& name) {
  return name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
}

// The ": reason" tail is added only for a non-empty reason. For example, name "Alex B" and reason
// "spam" give kick "Alex B" followed by the message and ": spam".
std::string bedrockBanKick(const std::string& name, const std::string& reason) {
  return "kick " + quotedPlayer(name) + " Вы заблокированы на этом сервере" + (reason.empty() ? "" : ": " + reason);
}

// One leading "." or "*" is removed before checking, so "*Alex" is checked as "Alex" and "." alone
// becomes empty and is rejected. The 32 limit counts bytes after the prefix. Any non-ASCII byte
// fails the character test.
bool validPlayerName(std::string_view name) {
  if (!name.empty() && (name.front() == '.' || name.front() == '*')) name.remove_prefix(1);
  if (name.empty() || name.size() > 32) return false;
  return std::all_of(name.begin(), name.end(), [](char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == ' ';
  });
}

// Adding a name that is already present returns the list unchanged, duplicates and order included.
// Removing drops every match. Entries kept are copied whole, with any fields PlayerEntry does not
// know.
Json editPlayerList(const Json& list, const std::string& name, bool add, const std::string& uuid,
                    const std::string& entryName, int level) {
  std::string wanted = lowerUtf8(name);
  Json out = Json::array();
  bool found = false;
  for (const auto& entry : list) {
    if (sameName(entry, wanted)) {
      found = true;
      if (!add) continue;
    }
    out.push_back(entry);
  }
  // The new entry goes through PlayerEntry's field table, so an empty uuid and level 0 are left
  // out of it.
  if (add && !found) out.push_back(toJson(PlayerEntry{uuid, entryName, level}));
  return out;
}

// Every dash is stripped first, so input that is already dashed is regrouped identically. The
// digits are not checked to be hex. For example, 32 characters become 8-4-4-4-12, while 31 come
// back undashed.
std::string dashedUUID(std::string_view text) {
  std::string plain;
  for (char ch : text)
    if (ch != '-') plain += ch;
  if (plain.size() != 32) return plain;
  return plain.substr(0, 8) + "-" + plain.substr(8, 4) + "-" + plain.substr(12, 4) + "-" + plain.substr(16, 4) + "-" +
         plain.substr(20);
}

// Builds the local date and time followed by a ±HHMM offset. For an offset of -12600 seconds
// (−3:30), the sign is '-' and the absolute 12600 gives hours 03 and minutes 30, so the result
// ends in "-0330".
std::string javaTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm = localCalendar(now);
  long off = utcOffsetSeconds(now, tm);
  char sign = off < 0 ? '-' : '+';
  // The value is made positive before dividing because C++ keeps the sign on % and /. Without
  // this, -12600 would give -3 hours and -30 minutes.
  if (off < 0) off = -off;
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} {}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, sign, off / 3600, (off % 3600) / 60);
}

// Prefixed names are refused before any lookup. In offline mode the UUID is derived locally from
// the name with no network use. In online mode a missing answer, a missing id, or an empty id all
// become the same "player not found" error.
Result<std::string> playerUUID(const Context& ctx, const App& app, const std::string& name, bool online) {
  if (!name.empty() && (name.front() == '.' || name.front() == '*'))
    return Error("Bedrock-игрока можно забанить, только пока сервер запущен — включите сервер и попробуйте снова");
  if (!online) return dashedUUID(offlineUUID(name));
  // The name is escaped as a path segment so characters such as a space cannot change the request
  // path.
  auto answer = doJSON(ctx, "GET", app.endpoints.mojangApi + "/users/profiles/minecraft/" + escapePathSegment(name),
                       std::nullopt, {});
  std::string id;
  if (!answer || !jget(*answer, "id", id) || id.empty())
    return Error(fmt::format("не нашёл игрока «{}» среди аккаунтов Minecraft — проверьте ник", name));
  return dashedUUID(id);
}

// Every call reads the list files fresh from disk. Bedrock bans come from the launcher's own file,
// and the ops list is left empty for Bedrock because only its console grants operator rights.
Json ServerManager::PlayersInfo(const ServerConfig& c) const {
  fs::path dir = Dir(c.id);
  bool java = isJavaServer(c.type);
  Json online = Json::array();
  if (auto p = proc(c.id)) {
    // The process updates its player set concurrently, so the names are copied under its mutex.
    std::lock_guard lk(p->mu);
    for (const auto& name : p->players) online.push_back(name);  // a sorted set
  }
  return Json{
      {"online", online},
      {"banned", entriesOf<BanEntry>(readList(java ? dir / "banned-players.json" : bedrockBansPath(app_, c.id)))},
      {"ops", java ? entriesOf<PlayerEntry>(readList(dir / "ops.json")) : Json::array()},
      {"whitelist", entriesOf<PlayerEntry>(readList(dir / (java ? "whitelist.json" : "allowlist.json")))},
      {"whitelistOn", switchOn(dir, c)},
      {"running", AnyRunningID(c.id)},
      {"bedrock", !java},
      {"onlineMode", onlineMode(dir, propMode(c))},
  };
}

// On success, returns the console command that was sent, or an empty string when a list file was
// edited instead. The route shows this text to the user.
Result<std::string> ServerManager::PlayerAction(const Context& ctx, const ServerConfig& c, const std::string& action,
                                                const std::string& rawName, const std::string& rawReason) {
  std::string name(trim(rawName));
  std::string reason = rawReason;
  // Newlines become spaces so the reason cannot split a console command across two lines.
  std::replace(reason.begin(), reason.end(), '\n', ' ');
  reason = std::string(trim(reason));
  // The name is checked after trimming and before any command or file edit is built. This keeps
  // quotes and separators out of commands.
  if (!validPlayerName(name)) return Error("неверный ник");
  bool running = AnyRunningID(c.id);
  fs::path dir = Dir(c.id);
  // On success, the command text itself becomes the action's result.
  auto send = [&](const std::string& command) -> Result<std::string> {
    if (auto st = Command(c.id, command); !st) return st.error();
    return command;
  };
  // File edits succeed with an empty string, which tells the caller that no command was sent.
  auto written = [](Status st) -> Result<std::string> {
    if (!st) return st.error();
    return std::string();
  };

  if (!isJavaServer(c.type)) {
    fs::path bans = bedrockBansPath(app_, c.id);
    if (action == "op" || action == "deop") {
      // Bedrock has no operator file edited here, so op and deop work only through a running
      // console.
      if (!running) return Error("права оператора на Bedrock-сервере выдаются, пока он запущен");
      return send(action + " " + quotedPlayer(name));
    }
    if (action == "kick") {
      if (!running) return Error("сервер выключен");
      // An empty reason leaves a trailing space after the name.
      return send("kick " + quotedPlayer(name) + " " + reason);
    }
    // The entry is written once, with a case-insensitive check. Banning again while the server
    // runs adds no duplicate but kicks the player again.
    if (action == "ban") {
      if (!bedrockBanned(app_, c.id, name)) {
        Json list = readList(bans);
        // The uuid and expires are empty, so those keys are left out of the Bedrock ban entry.
        list.push_back(toJson(BanEntry{"", name, javaTimestamp(), "Tavro", "", reason}));
        if (auto st = writeJSON(bans, list); !st) return st.error();
      }
      if (!running) return std::string();
      return send(bedrockBanKick(name, reason));
    }
    // Bedrock has no unban command, so unbanning only edits the launcher's file.
    if (action == "unban") return written(writeJSON(bans, withoutName(readList(bans), name)));
    if (action == "whitelist-add" || action == "whitelist-remove") {
      bool add = action == "whitelist-add";
      // While running, the console command edits the server's own list. When stopped,
      // allowlist.json is edited directly, with a name-only entry.
      if (running) return send(std::string("allowlist ") + (add ? "add" : "remove") + " " + quotedPlayer(name));
      fs::path file = dir / "allowlist.json";
      return written(writeJSON(file, editPlayerList(readList(file), name, add, "", name, 0)));
    }
    return Error("неизвестное действие");
  }

  // A running Java server updates its own JSON files from console commands, so nothing is written
  // here. Names are not quoted on this path.
  if (running) {
    if (action == "op" || action == "deop") return send(action + " " + name);
    // The trim removes the trailing space that an empty reason would leave.
    if (action == "ban" || action == "kick") return send(std::string(trim(action + " " + name + " " + reason)));
    if (action == "unban") return send("pardon " + name);
    if (action == "whitelist-add") return send("whitelist add " + name);
    if (action == "whitelist-remove") return send("whitelist remove " + name);
    return Error("неизвестное действие");
  }
  // The properties are always read in Java mode here, since this path serves only Java servers.
  bool online = onlineMode(dir, PropMode::java);
  // If the name is already listed, the call succeeds with an empty string and writes nothing.
  if (action == "ban") {
    auto uuid = playerUUID(ctx, app_, name, online);
    if (!uuid) return uuid.error();
    fs::path file = dir / "banned-players.json";
    Json list = readList(file);
    if (listHas(list, name)) return std::string();
    // The entry is dated with the current local time, never expires, and takes the default reason
    // when none is given.
    list.push_back(toJson(BanEntry{*uuid, name, javaTimestamp(), "Tavro", "forever", reason.empty() ? kDefaultBanReason : reason}));
    return written(writeJSON(file, list));
  }
  if (action == "unban") {
    fs::path file = dir / "banned-players.json";
    // Removes every entry matching the name, whatever its letter case.
    return written(writeJSON(file, withoutName(readList(file), name)));
  }
  // A stopped server has no one connected, so kick cannot be done offline.
  if (action == "kick") return Error("сервер выключен — кикать некого");
  if (action == "op" || action == "deop" || action == "whitelist-add" || action == "whitelist-remove") {
    bool ops = action == "op" || action == "deop";
    bool add = action == "op" || action == "whitelist-add";
    fs::path file = dir / (ops ? "ops.json" : "whitelist.json");
    Json list = readList(file);
    // Removal needs no UUID, so no lookup happens.
    if (!add) return written(writeJSON(file, withoutName(list, name)));
    auto uuid = playerUUID(ctx, app_, name, online);
    if (!uuid) return uuid.error();
    // New operators get level 4. Whitelist entries get level 0, which is left out of the file.
    Json edited = editPlayerList(list, name, true, *uuid, name, ops ? 4 : 0);
    // A new operator gets every key the server writes itself; the entries already there keep
    // theirs as they are.
    if (ops && edited.size() > list.size())
      edited.back() = Json{{"uuid", *uuid}, {"name", name}, {"level", 4}, {"bypassesPlayerLimit", false}};
    // Whitelist additions and existing ops entries are written as editPlayerList returned them.
    return written(writeJSON(file, edited));
  }
  return Error("неизвестное действие");
}

// The property is written first. If that fails, the error is returned and no command is sent. A
// running Java server is also told "whitelist on/off" so the change takes effect immediately, and
// the result of that command is ignored. Bedrock only gets the file change.
Status ServerManager::SetWhitelist(const ServerConfig& c, bool enabled) {
  bool java = isJavaServer(c.type);
  std::string value = enabled ? "true" : "false";
  if (auto st = writeProperties(Dir(c.id) / "server.properties", {{java ? "white-list" : "allow-list", value}}, propMode(c));
      !st)
    return st;
  if (java && AnyRunningID(c.id)) (void)Command(c.id, enabled ? "whitelist on" : "whitelist off");
  return {};
}

}  // namespace tavro
