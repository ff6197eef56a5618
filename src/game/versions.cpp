/*
 * Turns version ids into file paths under the game folder, fetches a vanilla version file from the
 * manifest when it is missing, and folds an inheritance chain into one version. loadVersionDepth
 * reads one file and notes which version supplies the game jar. It then recurses on inheritsFrom
 * and, on the way back, merges each child over its already merged parent, so the deepest ancestor
 * is the base. Only ids that pass checkVersionId are turned into paths.
 */
#include "game/versions.h"

#include "app/app.h"
#include "core/json_impl.h"
#include "game/manifest.h"
#include "remote/downloads.h"
#include "util/files.h"
#include "util/paths.h"

namespace tavro {
namespace {

// Inheritance loops end here too: a file that inherits from itself reaches the limit.
constexpr int kMaxDepth = 6;

// An empty child value counts as unset, so the parent's value stays; a child can override a field
// but never clear it.
void keepNonEmpty(std::string& into, const std::string& child) {
  if (!child.empty()) into = child;
}

// ext is appended to the id: "1.20.1" with ".json" gives versions/1.20.1/1.20.1.json.
Result<std::filesystem::path> versionFile(const App& app, const std::string& id, const char* ext) {
  if (auto st = checkVersionId(id); !st) return st.error();
  return app.mcDir / "versions" / pathFromUtf8(id) / pathFromUtf8(id + ext);
}

}  // namespace

Status checkVersionId(const std::string& id) {
  if (!isSafeSegment(id)) return errorf("недопустимый идентификатор версии: {}", quote(id));
  return {};
}

Result<std::filesystem::path> versionJSONPath(const App& app, const std::string& id) {
  return versionFile(app, id, ".json");
}

Result<std::filesystem::path> versionJarPath(const App& app, const std::string& id) {
  return versionFile(app, id, ".jar");
}

Status ensureVanillaVersion(const Context& ctx, App& app, const std::string& id) {
  auto path = versionJSONPath(app, id);
  if (!path) return path.error();
  auto found = findManifestVersion(ctx, app, id);
  if (!found) {
    if (tavro::exists(*path)) return {};
    return found.error();
  }
  if (!*found) {
    if (tavro::exists(*path)) return {};
    return errorf("версия {} не найдена", id);
  }
  const ManifestVersion& v = **found;
  return downloadFile(ctx, DL{v.url, pathToUtf8(*path), v.sha1, 0, false, {}});
}

Result<VersionJSON> readVersionFile(const App& app, const std::string& id) {
  auto damaged = [&](const Error& cause) {
    return wrap(cause, fmt::format("файл версии {} не найден или повреждён", id));
  };
  auto path = versionJSONPath(app, id);
  if (!path) return path.error();
  auto j = readJSON(*path);
  if (!j) return damaged(j.error());
  VersionJSON v;
  if (auto st = fromJson(*j, v); !st) return damaged(st.error());
  if (v.id.empty()) v.id = id;
  return v;
}

Result<VersionJSON> loadVersionDepth(const Context& ctx, App& app, const std::string& id, int depth) {
  // Depth starts at 0, so depths 0 to 6 are read; a file inheriting from itself is read seven
  // times and the call at depth 7 fails here.
  if (depth > kMaxDepth) return Error("слишком длинная цепочка наследования версий");
  auto path = versionJSONPath(app, id);
  if (!path) return path.error();
  // Only a missing file leads to a fetch; a file already on disk is read as it stands, without
  // asking the manifest.
  if (!tavro::exists(*path))
    if (auto st = ensureVanillaVersion(ctx, app, id); !st) return st.error();
  auto v = readVersionFile(app, id);
  if (!v) return v;
  // A file with a client download provides its own jar, and an explicit "jar" overrides that;
  // mergeVersions then prefers the child's value, so the nearest file that sets either wins.
  if (v->downloads.count("client")) v->jarVersion = v->id;
  keepNonEmpty(v->jarVersion, v->jar);
  if (v->inheritsFrom.empty()) return v;
  auto parent = loadVersionDepth(ctx, app, v->inheritsFrom, depth + 1);
  if (!parent) return parent;
  // For A inheriting B inheriting C, the result is A laid over (B over C).
  return mergeVersions(*v, *parent);
}

VersionJSON mergeVersions(const VersionJSON& child, const VersionJSON& parent) {
  VersionJSON m = parent;
  m.id = child.id;
  m.inheritsFrom.clear();
  keepNonEmpty(m.type, child.type);
  keepNonEmpty(m.mainClass, child.mainClass);
  keepNonEmpty(m.minecraftArguments, child.minecraftArguments);
  keepNonEmpty(m.assets, child.assets);
  keepNonEmpty(m.jar, child.jar);
  keepNonEmpty(m.jarVersion, child.jarVersion);
  if (child.assetIndex) m.assetIndex = child.assetIndex;
  if (child.javaVersion) m.javaVersion = child.javaVersion;
  // A logging block without a client counts as absent, so it cannot replace the parent's logging.
  if (child.logging && child.logging->client) m.logging = child.logging;
  if (child.arguments) {
    // A parent without arguments starts from empty lists; a child without arguments leaves the
    // parent's lists untouched.
    Arguments args = parent.arguments.value_or(Arguments{});
    args.game.insert(args.game.end(), child.arguments->game.begin(), child.arguments->game.end());
    args.jvm.insert(args.jvm.end(), child.arguments->jvm.begin(), child.arguments->jvm.end());
    m.arguments = std::move(args);
  }
  // When both files list the same library, both entries are kept, with the child's first; nothing
  // is deduplicated here.
  m.libraries.insert(m.libraries.begin(), child.libraries.begin(), child.libraries.end());
  return m;
}

}  // namespace tavro
