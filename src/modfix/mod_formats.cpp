/*
 * Turns loader metadata into a ModInfo. fabric.mod.json is decoded strictly first, then leniently;
 * quilt.mod.json and mcmod.info are decoded leniently only; mods.toml goes through tomlTables.
 * Each parser takes id, name and version from the main entry, records other ids through
 * addProvide, and appends depends, breaks and conflicts as ModDep values whose flag is true only
 * for mods.toml dependencies. The Fabric and Quilt parsers also append nested jar paths to
 * `nested`. JSON that fails to decode, or is not an object, returns before mod or nested is
 * touched.
 */
#include "modfix/mod_formats.h"

#include <optional>

#include "core/json_impl.h"
#include "core/strings.h"
#include "modfix/lenient_json.h"
#include "modfix/toml.h"

namespace tavro {
namespace {

// Empty unless jget fills it.
std::string text(const Json& obj, std::string_view key) {
  std::string out;
  jget(obj, key, out);
  return out;
}

// The strings of a list member, in order; anything else in the list is left out.
std::vector<std::string> texts(const Json& obj, std::string_view key) {
  std::vector<std::string> out;
  const Json* list = jfind(obj, key);
  if (!list || !list->is_array()) return out;
  for (const auto& v : *list)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// A range written as a string, or as a list of strings meaning any of them; "*" otherwise.
std::string rangeOf(const Json& v) {
  // ["1.0", ">=2"] gives "1.0 || >=2"; a list holding a non-string gives "*"; an empty list gives
  // an empty string.
  if (v.is_string()) return v.get<std::string>();
  if (!v.is_array()) return "*";
  std::string out;
  for (const auto& alt : v) {
    if (!alt.is_string()) return "*";
    if (!out.empty()) out += " || ";
    out += alt.get<std::string>();
  }
  return out;
}

void append(std::vector<ModDep>& to, std::vector<ModDep> from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Decoded metadata that must be an object; tries the text as it is first when `strictFirst`.
std::optional<Json> decodeObject(std::string_view bytes, bool strictFirst) {
  // Valid files decode without the rewriting pass; the lenient rewrite is the fallback.
  if (strictFirst) {
    auto doc = decodeMetadataJSON(bytes);
    if (doc && doc->is_object()) return doc;
  }
  auto doc = decodeMetadataJSON(lenientJSON(bytes));
  if (doc && doc->is_object()) return doc;
  return std::nullopt;
}

struct QuiltEntry {
  ModDep dep;
  std::string ownVersion;  // a provides entry's "version"
};

// One entry of a Quilt depends, breaks or provides list; nothing when it is dropped.
std::optional<QuiltEntry> quiltEntry(const Json& v, bool dropOptional) {
  // A bare string is an id with any version.
  if (v.is_string()) return QuiltEntry{{v.get<std::string>(), "*", false}, {}};
  if (!v.is_object()) return std::nullopt;
  std::string id = text(v, "id");
  bool optional = false;
  jget(v, "optional", optional);
  // Only the depends list drops optional entries.
  if (id.empty() || (dropOptional && optional)) return std::nullopt;
  // Only the part after the first colon is kept: "a:b" gives "b".
  if (size_t colon = id.find(':'); colon != std::string::npos) id.erase(0, colon + 1);
  const Json* versions = jfind(v, "versions");
  return QuiltEntry{{std::move(id), versions ? rangeOf(*versions) : "*", false}, text(v, "version")};
}

std::vector<QuiltEntry> quiltList(const Json& loader, std::string_view key, bool dropOptional) {
  std::vector<QuiltEntry> out;
  const Json* list = jfind(loader, key);
  if (!list || !list->is_array()) return out;
  for (const auto& v : *list)
    if (auto e = quiltEntry(v, dropOptional)) out.push_back(std::move(*e));
  return out;
}

std::string tomlVersion(const TomlTable& t, const std::string& fallback) {
  std::string v = t.get("version");
  // A version containing "${" is treated as unusable, and the fallback is used instead.
  return v.find("${") == std::string::npos ? v : fallback;
}

}  // namespace

// Each member's key becomes the id and its value the range; anything but an object gives no
// dependencies.
std::vector<ModDep> depList(const Json& raw) {
  std::vector<ModDep> out;
  if (!raw.is_object()) return out;
  for (auto it = raw.begin(); it != raw.end(); ++it) out.push_back({it.key(), rangeOf(it.value()), false});
  return out;
}

void parseFabricJSON(std::string_view bytes, ModInfo& mod, std::vector<std::string>& nested) {
  auto doc = decodeObject(bytes, true);
  if (!doc) return;
  mod.id = text(*doc, "id");
  mod.name = text(*doc, "name");
  mod.version = text(*doc, "version");
  mod.env = text(*doc, "environment");
  for (auto& p : texts(*doc, "provides")) mod.addProvide(p);
  // A default Json is null, so a missing key yields an empty list.
  static const Json kNone;
  auto deps = [&](std::string_view key) {
    const Json* v = jfind(*doc, key);
    return depList(v ? *v : kNone);
  };
  append(mod.depends, deps("depends"));
  append(mod.breaks, deps("breaks"));
  append(mod.conflicts, deps("conflicts"));
  if (const Json* jars = jfind(*doc, "jars"); jars && jars->is_array())
    for (const auto& jar : *jars)
      if (std::string file = text(jar, "file"); !file.empty()) nested.push_back(std::move(file));
}

void parseQuiltJSON(std::string_view bytes, ModInfo& mod, std::vector<std::string>& nested) {
  auto doc = decodeObject(bytes, false);
  if (!doc) return;
  static const Json kEmpty = Json::object();
  const Json* found = jfind(*doc, "quilt_loader");
  // Without a quilt_loader object, id, version and name are still assigned, and become empty.
  const Json& loader = found && found->is_object() ? *found : kEmpty;
  mod.id = text(loader, "id");
  mod.version = text(loader, "version");
  const Json* metadata = jfind(loader, "metadata");
  mod.name = metadata ? text(*metadata, "name") : "";
  for (auto& e : quiltList(loader, "depends", true)) mod.depends.push_back(std::move(e.dep));
  for (auto& e : quiltList(loader, "breaks", false)) mod.breaks.push_back(std::move(e.dep));
  for (auto& e : quiltList(loader, "provides", false)) mod.addProvide(e.dep.id, e.ownVersion);
  for (auto& jar : texts(loader, "jars")) nested.push_back(std::move(jar));
}

void parseModsToml(std::string_view text, ModInfo& mod, const std::string& fallbackVersion) {
  TomlTables tables = tomlTables(text);
  // When mod.id was already set, the first table does not overwrite it: with id "a" and one table
  // "b", "b" is added as a provide with its version.
  bool first = true;
  for (const auto& t : tables.mods) {
    std::string modId = t.get("modId");
    if (modId.empty()) continue;
    std::string version = tomlVersion(t, fallbackVersion);
    if (first && mod.id.empty()) {
      mod.id = modId;
      mod.name = t.get("displayName");
      mod.version = version;
    } else if (modId != mod.id) {
      mod.addProvide(modId, version);
    }
    first = false;
    // Written as a string or a list of strings; either way the ids carry this table's version.
    std::string one = t.get("provides");
    auto list = t.arrays.find("provides");
    if (list != t.arrays.end()) {
      for (const auto& p : list->second) mod.addProvide(p, version);
    } else if (!one.empty()) {
      mod.addProvide(one, version);
    }
  }
  // Dependency groups are keyed by owner, but every group is applied to this mod.
  for (const auto& [owner, group] : tables.dependencies) {
    for (const auto& t : group) {
      ModDep dep{t.get("modId"), t.get("versionRange"), true};
      // Server-only dependencies are skipped; the side is compared case-insensitively.
      if (dep.id.empty() || equalFold(t.get("side"), "SERVER")) continue;
      std::string type = t.get("type");
      std::string mandatory = t.get("mandatory");
      if (equalFold(type, "incompatible")) {
        mod.breaks.push_back(std::move(dep));
      } else if (equalFold(type, "discouraged")) {
        mod.conflicts.push_back(std::move(dep));
      } else if (mandatory == "true" || equalFold(type, "required") || (type.empty() && mandatory.empty())) {
        mod.depends.push_back(std::move(dep));
      }
    }
  }
}

void parseMcmodInfo(std::string_view bytes, ModInfo& mod) {
  auto doc = decodeMetadataJSON(lenientJSON(bytes));
  if (!doc) return;
  const Json* list = &*doc;
  // Accepts either a bare list or an object with a "modList" list.
  if (!list->is_array()) list = jfind(*doc, "modList");
  if (!list || !list->is_array()) return;
  bool first = true;
  for (const auto& entry : *list) {
    if (!entry.is_object()) continue;
    // The first object entry becomes the main mod even when its modid is empty. Later entries
    // count only when they carry a modid.
    if (first) {
      mod.id = text(entry, "modid");
      mod.name = text(entry, "name");
      mod.version = text(entry, "version");
      first = false;
    } else if (std::string id = text(entry, "modid"); !id.empty()) {
      mod.addProvide(id, text(entry, "version"));
    }
  }
}

}  // namespace tavro
