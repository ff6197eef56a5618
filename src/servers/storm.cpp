/*
 * Builds a datapack for a Java server of a given game version and streams it as a zip archive.
 * stormVersion compares the version with fixed thresholds to choose the folder names, the
 * attribute prefix, the way the custom name is written and the pack metadata. stormFiles turns the
 * embedded templates, two function tags and the block tag table into a map from path to content,
 * filling the placeholders for that version. writeStormZip feeds this map through a BufferedSink
 * into ZipStreamWriter, so entries go out in the map's sorted path order. stormSupported refuses
 * an empty version or one older than kMinVersion.
 */
#include "servers/storm.h"

#include <fmt/core.h>

#include <utility>
#include <vector>

#include "core/json_impl.h"
#include "servers/storm_templates.h"
#include "util/text.h"
#include "util/versions.h"
#include "util/zip_writer.h"

namespace tavro {
namespace {

constexpr std::string_view kMinVersion = "1.20.5";

// Ordered newest first, so the lookup takes the first threshold not above the version: "1.21.3"
// skips "1.21.4" and gets 57.
const std::pair<std::string_view, int> kPackFormats[] = {
    {"1.21.7", 81}, {"1.21.6", 80}, {"1.21.5", 71}, {"1.21.4", 61},
    {"1.21.2", 57}, {"1.21", 48},   {"1.20.5", 41},
};

// A block tag's entry; optional ones let the pack load on versions without that block or tag.
struct TagValue {
  std::string_view id;
  bool optional = false;
};
using Tag = std::vector<TagValue>;

// Lets the entries of kBlockTags read as {"id", opt}.
constexpr bool opt = true;

const std::pair<std::string_view, Tag> kBlockTags[] = {
    {"core", {{"minecraft:command_block"}, {"minecraft:chain_command_block"}, {"minecraft:repeating_command_block"}}},
    {"skip",
     {{"minecraft:air"}, {"minecraft:cave_air"}, {"minecraft:void_air"}, {"minecraft:water"}, {"minecraft:lava"},
      {"minecraft:bubble_column"}, {"minecraft:spawner"}, {"minecraft:hopper"}, {"minecraft:furnace"},
      {"minecraft:blast_furnace"}, {"minecraft:smoker"}, {"minecraft:dispenser"}, {"minecraft:dropper"},
      {"minecraft:brewing_stand"}, {"minecraft:lectern"}, {"minecraft:beacon"}, {"minecraft:nether_portal"},
      {"minecraft:end_portal"}, {"minecraft:end_gateway"}, {"minecraft:crying_obsidian"},
      {"minecraft:chiseled_bookshelf", opt}, {"minecraft:decorated_pot", opt}, {"minecraft:crafter", opt},
      {"minecraft:trial_spawner", opt}, {"minecraft:vault", opt}, {"minecraft:creaking_heart", opt},
      {"#minecraft:wither_immune", opt}, {"#minecraft:guarded_by_piglins", opt}, {"#minecraft:beds", opt},
      {"#minecraft:shulker_boxes", opt}, {"#minecraft:portals", opt}}},
    {"look_dirt",
     {{"#minecraft:dirt", opt}, {"minecraft:farmland"}, {"minecraft:dirt_path"}, {"minecraft:clay"}, {"minecraft:gravel"}}},
    {"look_log", {{"#minecraft:logs", opt}}},
    {"look_leaves", {{"#minecraft:leaves", opt}}},
    {"look_sand", {{"#minecraft:sand", opt}, {"minecraft:sandstone"}, {"minecraft:red_sandstone"}}},
    {"look_stone",
     {{"#minecraft:base_stone_overworld", opt}, {"#minecraft:stone_ore_replaceables", opt}, {"minecraft:stone"},
      {"minecraft:cobblestone"}}},
    {"look_planks", {{"#minecraft:planks", opt}, {"#minecraft:wooden_stairs", opt}, {"#minecraft:wooden_slabs", opt}}},
    {"look_nether",
     {{"minecraft:netherrack"}, {"minecraft:soul_sand"}, {"minecraft:soul_soil"}, {"minecraft:crimson_nylium"},
      {"minecraft:warped_nylium"}, {"minecraft:basalt"}, {"minecraft:blackstone"}}},
    {"look_snow",
     {{"minecraft:snow"}, {"minecraft:snow_block"}, {"minecraft:powder_snow"}, {"minecraft:ice"}, {"minecraft:packed_ice"}}},
};

constexpr std::string_view kNameComponent = R"({"text":"Визер Шторм","color":"dark_purple","bold":true})";
constexpr std::string_view kDebris =
    R"(Tags:["ts_debris"],NoGravity:1b,Time:1,DropItem:0b,HurtEntities:0b,CancelDrop:1b)";
constexpr std::string_view kRing =
    R"(Tags:["ts_ring","ts_new"],NoGravity:1b,Time:1,DropItem:0b,HurtEntities:0b,CancelDrop:1b)";

// Tag files: sorted keys, two-space indentation.
std::string tagFile(const std::vector<Json>& values) {
  Json j = Json::object();
  j["replace"] = false;
  j["values"] = values;
  return j.dump(2);
}

std::string blockTagFile(const Tag& tag) {
  std::vector<Json> values;
  for (const auto& v : tag)
    values.push_back(v.optional ? Json{{"id", v.id}, {"required", false}} : Json(v.id));
  return tagFile(values);
}

std::string fillTemplate(std::string_view text, const StormVersion& v) {
  // From 1.21.5 on the component is inserted as is; older versions get it wrapped in single
  // quotes.
  std::string name = v.nameComponent ? std::string(kNameComponent) : "'" + std::string(kNameComponent) + "'";
  // {A} becomes "generic." below 1.21.2 and nothing from then on.
  std::string out = replaceAll(std::string(text), "{A}", v.attributePrefix ? "generic." : "");
  out = replaceAll(out, "{NAME}", "CustomName:" + name);
  out = replaceAll(out, "{D}", kDebris);
  out = replaceAll(out, "{R}", kRing);
  // Strips only leading newlines; text made only of newlines ends up empty.
  out.erase(0, out.find_first_not_of('\n') == std::string::npos ? out.size() : out.find_first_not_of('\n'));
  return out;
}

// Collects the archive's bytes and hands them on in pieces of 4 KiB.
class BufferedSink {
 public:
  // Keeps a reference, so the sink function must outlive this object, as it does in writeStormZip.
  explicit BufferedSink(const std::function<bool(std::string_view)>& sink) : sink_(sink) {}
  bool write(std::string_view bytes) {
    buf_ += bytes;
    size_t sent = 0;
    // With 10000 bytes buffered, bytes 0 to 4096 and 4096 to 8192 are sent and 1808 stay; a
    // refused piece returns false straight away, before anything is erased.
    for (; buf_.size() - sent >= kSize; sent += kSize)
      if (!sink_(std::string_view(buf_).substr(sent, kSize))) return false;
    buf_.erase(0, sent);
    return true;
  }
  bool flush() {
    // Sends the remainder, even if it is shorter than 4 KiB; an empty buffer calls nothing and
    // counts as success.
    bool ok = buf_.empty() || sink_(buf_);
    buf_.clear();
    return ok;
  }

 private:
  static constexpr size_t kSize = 4096;
  const std::function<bool(std::string_view)>& sink_;
  std::string buf_;
};

}  // namespace

Status stormSupported(std::string_view version) {
  if (version.empty()) return Error("не знаю версию сервера");
  if (compareVersions(version, kMinVersion) < 0)
    return Error(fmt::format("Шторму нужна версия Minecraft {} или новее (на сервере {})", kMinVersion, version));
  return {};
}

StormVersion stormVersion(std::string_view version) {
  StormVersion v;
  // Versions below 1.21 use the plural folder names.
  v.pluralFolders = compareVersions(version, "1.21") < 0;
  v.attributePrefix = compareVersions(version, "1.21.2") < 0;
  v.nameComponent = compareVersions(version, "1.21.5") >= 0;
  Json pack = Json::object();
  pack["description"] = Json{{"color", "dark_purple"}, {"text", "Визер Шторм — для Java и Bedrock (Tavro Launcher)"}};
  // From 1.21.9 the metadata gets a min/max format range instead of pack_format, and this branch
  // does not set packFormat.
  if (compareVersions(version, "1.21.9") < 0) {
    // The default for a version below every threshold in kPackFormats.
    v.packFormat = 41;
    for (const auto& [min, format] : kPackFormats)
      if (compareVersions(version, min) >= 0) {
        v.packFormat = format;
        break;
      }
    pack["pack_format"] = v.packFormat;
  } else {
    pack["max_format"] = 1000;
    pack["min_format"] = 88;
  }
  v.mcmeta = Json{{"pack", pack}}.dump(2);
  return v;
}

std::map<std::string, std::string> stormFiles(std::string_view version) {
  StormVersion v = stormVersion(version);
  std::string functions = v.pluralFolders ? "functions" : "function";
  std::string functionTags = v.pluralFolders ? "tags/functions" : "tags/function";
  std::string blockTags = v.pluralFolders ? "tags/blocks" : "tags/block";
  std::string ns(kStormNamespace);

  std::map<std::string, std::string> files;
  files["pack.mcmeta"] = v.mcmeta;
  for (const auto& t : stormTemplates()) {
    std::string_view name = t.path;
    name.remove_prefix(1);  // the leading "/" of the embedded table
    // A template "/a/b" goes to "data/<ns>/functions/a/b" before 1.21 and to
    // "data/<ns>/function/a/b" from 1.21 on.
    files["data/" + ns + "/" + functions + "/" + std::string(name)] = fillTemplate(t.data, v);
  }
  // The load and tick tags point at the pack's own load and tick functions.
  files["data/minecraft/" + functionTags + "/load.json"] = tagFile({ns + ":load"});
  files["data/minecraft/" + functionTags + "/tick.json"] = tagFile({ns + ":tick"});
  for (const auto& [name, tag] : kBlockTags)
    files["data/" + ns + "/" + blockTags + "/" + std::string(name) + ".json"] = blockTagFile(tag);
  return files;
}

Status writeStormZip(const std::function<bool(std::string_view)>& sink, std::string_view version) {
  BufferedSink out(sink);
  ZipStreamWriter zip([&out](std::string_view bytes) { return out.write(bytes); });
  for (const auto& [path, bytes] : stormFiles(version))
    if (auto st = zip.add(path, bytes); !st) return st;
  if (auto st = zip.close(); !st) return st;
  // Flushed after close, so the archive's last bytes also reach the sink.
  if (!out.flush()) return Error("запись прервана");
  return {};
}

}  // namespace tavro
