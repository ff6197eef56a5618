#include "modfix/mod_jar.h"

#include <re2/re2.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/json_impl.h"
#include "modfix/lenient_json.h"
#include "modfix/mod_formats.h"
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

struct EntryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// An open archive with its entries indexed by exact name, a later entry of a name replacing
// an earlier one.
class Archive {
 public:
  explicit Archive(zip_t* za) : za_(za) {
    zip_int64_t count = zip_get_num_entries(za, 0);
    index_.reserve(static_cast<size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i)
      if (const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), 0))
        index_[name] = static_cast<zip_uint64_t>(i);
  }
  ~Archive() { zip_discard(za_); }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool has(std::string_view name) const { return index_.contains(name); }

  // The first `cap` bytes of an entry. Nothing when the entry is missing or cannot be read, or
  // when the budget runs out before its end.
  std::optional<std::string> read(std::string_view name, size_t cap, Budget& budget) const {
    auto it = index_.find(name);
    if (it == index_.end()) return std::nullopt;
    std::unique_ptr<zip_file_t, EntryCloser> f(zip_fopen_index(za_, it->second, 0));
    if (!f) return std::nullopt;
    constexpr size_t kChunk = 64 * 1024;
    std::string out;
    while (out.size() < cap) {
      size_t have = out.size();
      out.resize(have + std::min(kChunk, cap - have));
      zip_int64_t n = zip_fread(f.get(), out.data() + have, out.size() - have);
      if (n < 0) return std::nullopt;
      out.resize(have + static_cast<size_t>(n));
      if (n == 0) break;
      if (static_cast<size_t>(n) > budget.bytesLeft) {
        budget.bytesLeft = 0;
        return std::nullopt;
      }
      budget.bytesLeft -= static_cast<size_t>(n);
    }
    return out;
  }

  // A metadata file as valid UTF-8 text.
  std::optional<std::string> text(std::string_view name, Budget& budget) const {
    auto bytes = read(name, budget.limits.metadataBytes, budget);
    if (!bytes) return std::nullopt;
    return validUtf8(*bytes);
  }

 private:
  zip_t* za_;
  std::unordered_map<std::string_view, zip_uint64_t> index_;
};

ModInfo parseArchive(const Archive& zip, int depth, Budget& budget);

// Bytes that are not a zip archive give nothing.
std::unique_ptr<Archive> openBytes(std::string_view bytes) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
  zip_error_fini(&err);
  if (!za) {
    if (src) zip_source_free(src);
    return nullptr;
  }
  return std::make_unique<Archive>(za);
}

ModInfo parseNested(std::string_view bytes, int depth, Budget& budget) {
  auto zip = openBytes(bytes);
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

ModInfo parseArchive(const Archive& zip, int depth, Budget& budget) {
  ModInfo mod;
  std::vector<std::string> nested;
  // A metadata file that is present adds its loader even when it cannot be decoded.
  auto readFormat = [&](std::string_view entry, const char* loader, auto parse) {
    auto t = zip.text(entry, budget);
    if (!t) return;
    std::string earlier = mod.id;
    parse(*t);
    keepEarlierId(mod, std::move(earlier));
    mod.loaders.push_back(loader);
  };
  readFormat("quilt.mod.json", "quilt", [&](const std::string& t) { parseQuiltJSON(t, mod, nested); });
  readFormat("fabric.mod.json", "fabric", [&](const std::string& t) { parseFabricJSON(t, mod, nested); });
  auto manifest = zip.text("META-INF/MANIFEST.MF", budget);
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
  if (auto t = zip.text("META-INF/jarjar/metadata.json", budget)) {
    auto paths = jarjarPaths(*t);
    nested.insert(nested.end(), std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
  }
  if (depth >= kMaxJarDepth) return mod;
  for (const auto& path : nested) {
    if (!zip.has(path)) continue;
    if (budget.jarsLeft <= 0) break;
    --budget.jarsLeft;
    auto bytes = zip.read(path, budget.limits.entryBytes, budget);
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
  ModInfo mod;
  // Failing to read the file is an error; content that is no zip archive is not.
  int code = 0;
  zip_t* za = zip_open(pathToUtf8(path).c_str(), ZIP_RDONLY, &code);
  if (za) {
    Archive zip(za);
    Budget budget = budgetFor(limits);
    mod = parseArchive(zip, 0, budget);
  } else if (code == ZIP_ER_NOENT || code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_SEEK) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    Error e = errorf("open {}: {}", pathToUtf8(path), zip_error_strerror(&err));
    zip_error_fini(&err);
    return e;
  }
  mod.file = pathToUtf8(path.filename());
  return mod;
}

Result<ModInfo> readModJar(const std::filesystem::path& path) {
  auto sha1 = fileSHA1(path);
  if (!sha1) return sha1.error();
  auto mod = readModMeta(path);
  if (mod) mod->sha1 = std::move(*sha1);
  return mod;
}

}  // namespace tavro
