#pragma once
// What the launcher knows about one installed mod, all of it read from the mod's jar.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace tavro {

// One entry of a mod's depends, breaks or conflicts.
struct ModDep {
  std::string id;
  std::string range;   // omitted from JSON when empty; notation as its source wrote it
  bool maven = false;  // not serialised: Maven range notation (TOML files) instead of npm-like

  bool operator==(const ModDep&) const = default;
};

struct ModInfo {
  std::string file;                  // base name of the jar
  std::string id;
  std::string name;
  std::string version;
  std::vector<std::string> loaders;  // "quilt", "fabric", "neoforge", "forge" in detection order
  std::vector<std::string> provides; // other ids this jar answers to
  std::vector<ModDep> depends;
  std::vector<ModDep> breaks;
  std::vector<ModDep> conflicts;
  std::string sha1;                  // not serialised
  std::string env;                   // Fabric "environment": "*", "client" or "server"
  int priority = 0;                  // not serialised; set by the fixer
  std::string origin;                // set by the fixer

  // Not serialised. A provided id that comes with a version of its own (a module in a nested
  // jar, a further mod entry of the same file) maps to that version; every other id the jar
  // answers to carries `version`.
  std::map<std::string, std::string, std::less<>> providedVersions;

  // The display name, else the id, else the file name.
  const std::string& title() const;
  // The id (when non-empty) followed by the provides.
  std::vector<std::string> ids() const;
  bool hasLoader(std::string_view loader) const;
  // The version this jar offers under `id`: a nested module is compared with its own version,
  // not with the version of the mod that carries it.
  const std::string& versionOf(std::string_view id) const;

  // Appends to provides; a non-empty own version is remembered for versionOf (the first one
  // given for an id wins).
  void addProvide(const std::string& providedId, const std::string& ownVersion = {});
};

Json toJson(const ModDep& d);
Json toJson(const ModInfo& m);

}  // namespace tavro
