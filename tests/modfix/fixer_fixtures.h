#pragma once
// Mod jars as the loaders' own tools write them, built from a short description: the fixer's
// and crash analysis' scenario tests and the benchmarks fill mods folders with them, and a
// fake Modrinth serves them as projects.
#include <string>
#include <utility>
#include <vector>

#include "core/json_impl.h"
#include "fakes/catalog_answers.h"
#include "fakes/fake_service.h"
#include "fakes/zip_builder.h"
#include "util/ids.h"

namespace tavro::fixtures {

struct ModSpec {
  std::string loader = "fabric";  // "fabric" (fabric.mod.json), "forge" (mods.toml), "neoforge"
  std::string id{};
  std::string version = "1.0.0";
  std::string name{};  // empty: the id
  // (id, range) in the notation of the loader's metadata; every mod also depends on its
  // loader and the game.
  std::vector<std::pair<std::string, std::string>> depends{};
  std::vector<std::pair<std::string, std::string>> breaks{};
  std::vector<std::pair<std::string, std::string>> conflicts{};
  std::vector<std::string> provides{};
  std::string minecraft = "";  // the game range; empty: 1.20.1 in the loader's notation
  std::string loaderRange = "";  // empty: a range every test instance meets
};

inline std::string fabricModJson(const ModSpec& m) {
  Json depends = {{"fabricloader", m.loaderRange.empty() ? ">=0.14.21" : m.loaderRange},
                  {"minecraft", m.minecraft.empty() ? "~1.20.1" : m.minecraft},
                  {"java", ">=17"}};
  for (const auto& [id, range] : m.depends) depends[id] = range;
  Json j = {{"schemaVersion", 1},
            {"id", m.id},
            {"version", m.version},
            {"name", m.name.empty() ? m.id : m.name},
            {"description", "A mod for tests."},
            {"authors", Json::array({"Tavro"})},
            {"license", "MIT"},
            {"environment", "*"},
            {"entrypoints", {{"main", Json::array({"com.example." + m.id + ".Mod"})}}},
            {"mixins", Json::array({m.id + ".mixins.json"})},
            {"depends", depends}};
  if (!m.breaks.empty()) {
    j["breaks"] = Json::object();
    for (const auto& [id, range] : m.breaks) j["breaks"][id] = range;
  }
  if (!m.conflicts.empty()) {
    j["conflicts"] = Json::object();
    for (const auto& [id, range] : m.conflicts) j["conflicts"][id] = range;
  }
  if (!m.provides.empty()) j["provides"] = m.provides;
  return j.dump(2);
}

// Forge writes `mandatory`, NeoForge `type`.
inline std::string modsToml(const ModSpec& m) {
  const bool neo = m.loader == "neoforge";
  std::string t = "modLoader=\"javafml\"\nloaderVersion=\"[1,)\"\nlicense=\"MIT\"\n\n[[mods]]\nmodId=\"" + m.id +
                  "\"\nversion=\"" + m.version + "\"\ndisplayName=\"" + (m.name.empty() ? m.id : m.name) +
                  "\"\ndescription='''\nA mod for tests.'''\n";
  auto dep = [&](const std::string& id, const std::string& range, const std::string& kind) {
    t += "\n[[dependencies." + m.id + "]]\n    modId=\"" + id + "\"\n";
    if (kind != "required" || neo)
      t += "    type=\"" + kind + "\"\n";
    else
      t += "    mandatory=true\n";
    t += "    versionRange=\"" + range + "\"\n    ordering=\"NONE\"\n    side=\"BOTH\"\n";
  };
  dep(neo ? "neoforge" : "forge", m.loaderRange.empty() ? "[1,)" : m.loaderRange, "required");
  dep("minecraft", m.minecraft.empty() ? "[1.20.1,1.21)" : m.minecraft, "required");
  for (const auto& [id, range] : m.depends) dep(id, range, "required");
  for (const auto& [id, range] : m.breaks) dep(id, range, "incompatible");
  for (const auto& [id, range] : m.conflicts) dep(id, range, "discouraged");
  return t;
}

inline std::string modJarBytes(const ModSpec& m) {
  testing::ZipEntries entries = {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"}};
  if (m.loader == "fabric")
    entries.emplace_back("fabric.mod.json", fabricModJson(m));
  else
    entries.emplace_back(m.loader == "neoforge" ? "META-INF/neoforge.mods.toml" : "META-INF/mods.toml", modsToml(m));
  entries.emplace_back("com/example/" + m.id + "/Mod.class", std::string("\xCA\xFE\xBA\xBE", 4) + m.id + m.version);
  entries.emplace_back("assets/" + m.id + "/lang/en_us.json", "{\"mod." + m.id + "\": \"" + m.id + "\"}");
  return testing::zipBytes(entries);
}

// A Modrinth project at `slug` (and at its id) titled "Title " + the mod's id, whose one
// version is `file`, a jar of `spec` served by `svc`.
inline void serveModrinthMod(testing::FakeService& svc, const std::string& slug, const std::string& projectId,
                             const std::string& file, const ModSpec& spec) {
  std::string bytes = modJarBytes(spec);
  std::string version = testing::modrinthVersionWith(
      {"v-" + projectId, projectId, file, svc.url() + "/cdn/" + file, sha1Hex(bytes), sha512Hex(bytes)});
  Json project = Json::parse(testing::modrinthProjectWith(projectId, "Title " + spec.id));
  project["slug"] = slug;
  svc.json("/modrinthApi/project/" + slug, project.dump());
  svc.json("/modrinthApi/project/" + projectId, project.dump());
  svc.json("/modrinthApi/project/" + projectId + "/version", "[" + version + "]");
  svc.json("/modrinthApi/version/v-" + projectId, version);
  svc.file("/cdn/" + file, bytes);
}

}  // namespace tavro::fixtures
