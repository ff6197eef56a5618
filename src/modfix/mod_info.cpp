/*
 * Accessors and JSON output for the mod record. The lookups give a display title, the full list of
 * ids and the version offered under each id. toJson always writes file, id, name, version and
 * loaders, and writes the other list and text fields only when they are non-empty.
 */
#include "modfix/mod_info.h"

#include <algorithm>

#include "core/json_impl.h"

namespace tavro {

const std::string& ModInfo::title() const {
  if (!name.empty()) return name;
  if (!id.empty()) return id;
  return file;
}

std::vector<std::string> ModInfo::ids() const {
  std::vector<std::string> out;
  out.reserve(provides.size() + 1);
  if (!id.empty()) out.push_back(id);
  out.insert(out.end(), provides.begin(), provides.end());
  return out;
}

bool ModInfo::hasLoader(std::string_view loader) const {
  return std::find(loaders.begin(), loaders.end(), loader) != loaders.end();
}

// The jar's own id is checked first, so a providedVersions entry under that key is never read; an
// id found in neither place falls back to the jar's version.
const std::string& ModInfo::versionOf(std::string_view providedId) const {
  if (providedId == id) return version;
  auto it = providedVersions.find(providedId);
  return it == providedVersions.end() ? version : it->second;
}

void ModInfo::addProvide(const std::string& providedId, const std::string& ownVersion) {
  provides.push_back(providedId);
  // A repeated id is appended to provides again, but emplace keeps the version stored first.
  if (!ownVersion.empty()) providedVersions.emplace(providedId, ownVersion);
}

Json toJson(const ModDep& d) {
  Json j = {{"id", d.id}};
  if (!d.range.empty()) j["range"] = d.range;
  return j;
}

namespace {

Json depsJson(const std::vector<ModDep>& deps) {
  Json a = Json::array();
  for (const auto& d : deps) a.push_back(toJson(d));
  return a;
}

}  // namespace

// sha1, priority, providedVersions and each dependency's maven flag never appear in this output.
Json toJson(const ModInfo& m) {
  Json j = {{"file", m.file}, {"id", m.id}, {"name", m.name}, {"version", m.version}, {"loaders", m.loaders}};
  if (!m.provides.empty()) j["provides"] = m.provides;
  if (!m.depends.empty()) j["depends"] = depsJson(m.depends);
  if (!m.breaks.empty()) j["breaks"] = depsJson(m.breaks);
  if (!m.conflicts.empty()) j["conflicts"] = depsJson(m.conflicts);
  if (!m.env.empty()) j["env"] = m.env;
  if (!m.origin.empty()) j["origin"] = m.origin;
  return j;
}

}  // namespace tavro
