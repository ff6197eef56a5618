#pragma once
// The entries of a server's access lists as the players tab shows them, and the list edits
// and player lookups behind its actions.
#include <filesystem>
#include <string>

#include "core/context.h"
#include "core/error.h"
#include "core/json.h"

namespace tavro {

struct App;

// A whitelist or allow-list entry, and the form operators are shown in.
struct PlayerEntry {
  std::string uuid;  // dashed; omitted when empty
  std::string name;
  int level = 0;  // operator level; omitted when 0
};
Json toJson(const PlayerEntry& e);
void fromJson(const Json& j, PlayerEntry& e);

// An entry of a ban list; every key but the name is omitted when empty.
struct BanEntry {
  std::string uuid;
  std::string name;
  std::string created;  // see javaTimestamp
  std::string source;   // "Tavro" for the launcher's bans
  std::string expires;  // "forever" for the launcher's Java bans
  std::string reason;
};
Json toJson(const BanEntry& e);
void fromJson(const Json& j, BanEntry& e);

// Where the launcher keeps a Bedrock server's own ban list (its console has no ban command),
// outside the server's working folder.
std::filesystem::path bedrockBansPath(const App& app, const std::string& id);
// Whether that list names the player (letter case ignored).
bool bedrockBanned(const App& app, const std::string& id, const std::string& name);

// A name as console commands take it: in double quotes when it holds a space.
std::string quotedPlayer(const std::string& name);
// The console command that kicks a player banned by the launcher from a Bedrock server.
std::string bedrockBanKick(const std::string& name, const std::string& reason);

// Whether `name` is a player name: an optional "." or "*" (Floodgate's prefix for Bedrock
// players on Java servers), then 1 to 32 Latin letters, digits, underscores or spaces.
bool validPlayerName(std::string_view name);

// `list` (a JSON array as a server wrote it) with the entry named `name` (letter case
// ignored) dropped when `add` is false; when adding, an existing entry is kept as it is and
// otherwise a PlayerEntry (uuid, entryName, level) is appended. Other entries keep every
// field they have.
Json editPlayerList(const Json& list, const std::string& name, bool add, const std::string& uuid,
                    const std::string& entryName, int level);

// A player's UUID in dashed form: offline mode derives it from the name, online mode asks
// the Mojang profile service. Floodgate names have no UUID to find here.
Result<std::string> playerUUID(const Context& ctx, const App& app, const std::string& name, bool online);
// 32 hexadecimal digits as 8-4-4-4-12 groups; any other length stays without dashes.
std::string dashedUUID(std::string_view text);
// The local time as Java servers write ban times: "2026-12-17 14:03:09 +0300".
std::string javaTimestamp();

}  // namespace tavro
