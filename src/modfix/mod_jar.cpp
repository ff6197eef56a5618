#include "modfix/mod_jar.h"

#include <re2/re2.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "core/json_impl.h"
#include "modfix/jar_archive.h"
#include "modfix/lenient_json.h"
#include "modfix/mod_formats.h"
#include "util/file_io.h"
#include "core/context.h"
#include "util/ids.h"
#include "util/paths.h"
#include "util/text.h"

namespace tavro {
namespace {

// What is still allowed for one top-level jar, shared by every level below it.
struct Budget {
  const JarLimits& limits;
  size_t bytesLeft;
  int jarsLeft;
};

// Metadata text as the loaders read it: UTF-8, with each byte that starts no valid sequence
// replaced by U+FFFD, so no invalid text reaches a record.
std::string validUtf8(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(text);
  std::string out;
  out.reserve(text.size());
  forEachChar(text, [&](int32_t cp, std::string_view bytes) {
    if (cp < 0)
      out += "\xEF\xBF\xBD";
    else
      out += bytes;
  });
  return out;
}

// A metadata file as valid UTF-8 text; nothing when it is absent or unreadable.
std::optional<std::string> metadataText(const JarArchive& zip, std::string_view name, Budget& budget) {
  auto bytes = zip.read(name, budget.limits.metadataBytes, budget.bytesLeft);
  if (!bytes) return std::nullopt;
  return validUtf8(*bytes);
}

ModInfo parseArchive(const JarArchive& zip, int depth, Budget& budget);

ModInfo parseNested(std::string_view bytes, int depth, Budget& budget) {
  auto zip = JarArchive::open(JarSource(bytes), budget.limits.entryBytes);
  return zip ? parseArchive(*zip, depth, budget) : ModInfo();
}

// When a later metadata file renames a mod that an earlier one named, the earlier id stays and
// the later one becomes an id the jar provides (a Quilt id wins over a Fabric one).
void keepEarlierId(ModInfo& mod, std::string earlier) {
  if (earlier.empty() || mod.id == earlier) return;
  mod.provides.push_back(std::move(mod.id));
  mod.id = std::move(earlier);
}

std::vector<std::string> jarjarPaths(std::string_view metadata) {
  std::vector<std::string> out;
  auto doc = decodeMetadataJSON(metadata);
  const Json* jars = doc ? jfind(*doc, "jars") : nullptr;
  if (!jars || !jars->is_array()) return out;
  for (const auto& jar : *jars) {
    std::string path;
    if (jget(jar, "path", path)) out.push_back(std::move(path));
  }
  return out;
}

ModInfo parseArchive(const JarArchive& zip, int depth, Budget& budget) {
  ModInfo mod;
  std::vector<std::string> nested;
  // A metadata file that is present adds its loader even when it cannot be decoded.
  auto readFormat = [&](std::string_view entry, const char* loader, auto parse) {
    auto t = metadataText(zip, entry, budget);
    if (!t) return;
    std::string earlier = mod.id;
    parse(*t);
    keepEarlierId(mod, std::move(earlier));
    mod.loaders.push_back(loader);
  };
  readFormat("quilt.mod.json", "quilt", [&](const std::string& t) { parseQuiltJSON(t, mod, nested); });
  readFormat("fabric.mod.json", "fabric", [&](const std::string& t) { parseFabricJSON(t, mod, nested); });
  auto manifest = metadataText(zip, "META-INF/MANIFEST.MF", budget);
  std::string fallbackVersion = manifest ? manifestVersion(*manifest) : "";
  auto toml = [&](const std::string& t) { parseModsToml(t, mod, fallbackVersion); };
  readFormat("META-INF/neoforge.mods.toml", "neoforge", toml);
  readFormat("META-INF/mods.toml", "forge", toml);
  if (zip.has("optifine/Installer.class") && mod.id.empty()) {
    mod.id = "optifine";
    mod.name = "OptiFine";
    mod.loaders.insert(mod.loaders.end(), {"forge", "fabric"});
  }
  if (mod.loaders.empty()) readFormat("mcmod.info", "forge", [&](const std::string& t) { parseMcmodInfo(t, mod); });
  if (auto t = metadataText(zip, "META-INF/jarjar/metadata.json", budget)) {
    auto paths = jarjarPaths(*t);
    nested.insert(nested.end(), std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
  }
  if (depth >= kMaxJarDepth) return mod;
  for (const auto& path : nested) {
    if (!zip.has(path)) continue;
    if (budget.jarsLeft <= 0) break;
    --budget.jarsLeft;
    auto bytes = zip.read(path, budget.limits.entryBytes, budget.bytesLeft);
    if (!bytes) continue;
    ModInfo inner = parseNested(*bytes, depth + 1, budget);
    if (!inner.id.empty()) mod.addProvide(inner.id, inner.version);
    for (const auto& p : inner.provides) mod.addProvide(p, inner.versionOf(p));
  }
  return mod;
}

Budget budgetFor(const JarLimits& limits) { return {limits, limits.totalBytes, limits.nestedJars}; }

}  // namespace

std::string manifestVersion(std::string_view manifest) {
  static const RE2 kLine(R"((?m)^Implementation-Version:\s*(\S+))");
  std::string version;
  RE2::PartialMatch(manifest, kLine, &version);
  return version;
}

ModInfo parseModBytes(std::string_view bytes, int depth, const JarLimits& limits) {
  Budget budget = budgetFor(limits);
  return parseNested(bytes, depth, budget);
}

Result<ModInfo> readModMeta(const std::filesystem::path& path, const JarLimits& limits) {
  errno = 0;
  auto file = std::make_unique<std::ifstream>(path, std::ios::binary | std::ios::ate);
  if (!file->is_open())
    return fsError("open", path, std::error_code(errno ? errno : EIO, std::generic_category()));
  auto size = static_cast<std::streamoff>(file->tellg());
  ModInfo mod;
  // Content that cannot be read as a zip archive leaves the record empty; it is no error.
  if (size > 0) {
    if (auto zip = JarArchive::open(JarSource(std::move(file), uint64_t(size)), limits.entryBytes)) {
      Budget budget = budgetFor(limits);
      mod = parseArchive(*zip, 0, budget);
    }
  }
  mod.file = pathToUtf8(path.filename());
  return mod;
}

Result<ModInfo> readModJar(const std::filesystem::path& path) {
  // Nothing here waits on the network or a user; the hash runs to its end.
  auto sha1 = fileSHA1(Context::background(), path);
  if (!sha1) return sha1.error();
  auto mod = readModMeta(path);
  if (mod) mod->sha1 = std::move(*sha1);
  return mod;
}

}  // namespace tavro
