#pragma once
// The four metadata formats found in mod jars. Each parser fills what it can decode into a
// ModInfo and leaves the rest alone; none of them fails. Nested jars that a file names are
// appended to `nested` as entry paths.
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "modfix/mod_info.h"

namespace tavro {

// A Fabric-style dependency object (mod id → range, list of ranges, or anything else for "*").
// Entries come in the object's key order; anything but an object gives none.
std::vector<ModDep> depList(const Json& raw);

// fabric.mod.json: id, name, version and environment overwrite; provides, depends, breaks,
// conflicts and jars are appended.
void parseFabricJSON(std::string_view bytes, ModInfo& mod, std::vector<std::string>& nested);

// quilt.mod.json (always read leniently): id, version and name overwrite; optional depends are
// left out; a Maven group before ":" in an id is cut off.
void parseQuiltJSON(std::string_view bytes, ModInfo& mod, std::vector<std::string>& nested);

// META-INF/mods.toml or neoforge.mods.toml. The first [[mods]] table names the mod when it has
// no id yet (a version with a "${…}" build placeholder gives way to `fallbackVersion`); the ids
// of further tables and every table's `provides` join the provides. Dependencies of every mod in
// the file (ranges in Maven notation) go to depends, breaks ("incompatible") or conflicts
// ("discouraged"); server-side ones are left out.
void parseModsToml(std::string_view text, ModInfo& mod, const std::string& fallbackVersion);

// mcmod.info, as a list of mods or as {"modList": [...]}: the first entry names the mod, the
// others join the provides.
void parseMcmodInfo(std::string_view bytes, ModInfo& mod);

}  // namespace tavro
