/*
 * Maps ServerConfig to and from its JSON record through one field table, so reading and writing
 * use the same keys. It also turns a stored server kind into its display title.
 */
#include "servers/server_config.h"

#include <array>
#include <utility>

#include "core/json_fields.h"

namespace tavro {
namespace {

// Each entry ties a JSON key to a member. The five fields marked omitEmpty are left out of the
// written record while they hold 0, false or an empty string.
constexpr auto kServerFields = fieldTable(
    field("id", &ServerConfig::id),
    field("name", &ServerConfig::name),
    field("type", &ServerConfig::type),
    field("mcVersion", &ServerConfig::mcVersion),
    field("loaderVersion", &ServerConfig::loaderVersion),
    field("memoryMB", &ServerConfig::memoryMB),
    field("port", &ServerConfig::port),
    field("created", &ServerConfig::created),
    field("installed", &ServerConfig::installed),
    field("command", &ServerConfig::command),
    field("bedrockPort", &ServerConfig::bedrockPort).omitEmpty(),
    field("internet", &ServerConfig::internet).omitEmpty(),
    field("hydraulicNote", &ServerConfig::hydraulicNote).omitEmpty(),
    field("autoRestart", &ServerConfig::autoRestart).omitEmpty(),
    field("keepBackups", &ServerConfig::keepBackups).omitEmpty());

// The first of each pair is the stored kind. Any kind not listed here gets an empty title, and
// Create rejects a kind whose title is empty.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTitles = {{
    {"vanilla", "Vanilla"},
    {"paper", "Paper"},
    {"purpur", "Purpur"},
    {"fabric", "Fabric"},
    {"forge", "Forge"},
    {"neoforge", "NeoForge"},
    {"bedrock", "Bedrock"},
    {"crossplay", "Java + Bedrock"},
}};

}  // namespace

Json toJson(const ServerConfig& c) { return kServerFields.write(c); }
void fromJson(const Json& j, ServerConfig& c) { kServerFields.read(j, c); }

std::string_view serverTypeTitle(std::string_view type) {
  for (const auto& [t, title] : kTitles)
    if (t == type) return title;
  return {};
}

}  // namespace tavro
