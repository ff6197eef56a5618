#pragma once
// The storm event's datapack: its files for a game version (folder names, attribute names,
// the custom name's form and the pack format all change between versions) and its zip.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tavro {

// Where the active world's datapacks go and what the pack's namespace is.
inline constexpr std::string_view kStormNamespace = "tavro_storm";
inline constexpr std::string_view kStormZipName = "tavro_storm.zip";
// The game version of the pack served for single-player worlds when none is asked for.
inline constexpr std::string_view kStormDefaultVersion = "1.21.4";

// "не знаю версию сервера" for an empty version, a refusal naming 1.20.5 below it.
Status stormSupported(std::string_view version);

struct StormVersion {
  bool pluralFolders = false;    // "functions", "tags/functions", "tags/blocks"
  bool attributePrefix = false;  // "minecraft:generic.scale" rather than "minecraft:scale"
  bool nameComponent = false;    // the custom name as a text component, not a quoted string
  int packFormat = 0;            // 0: "min_format"/"max_format" instead of "pack_format"
  std::string mcmeta;            // pack.mcmeta
};
StormVersion stormVersion(std::string_view version);

// Every file of the pack by its path inside the zip.
std::map<std::string, std::string> stormFiles(std::string_view version);

// The pack as a zip, entries in byte order of their paths, written into `sink` in pieces of
// 4 KiB; false from the sink stops the writing with an error.
Status writeStormZip(const std::function<bool(std::string_view)>& sink, std::string_view version);

}  // namespace tavro
