#include "game/manifest.h"

#include <map>
#include <memory>

#include "app/app.h"
#include "core/json_impl.h"
#include "game/module.h"
#include "remote/json_request.h"
#include "util/files.h"

namespace tavro {
namespace {

using namespace std::chrono_literals;

constexpr auto kFreshFor = 10min;
// A manifest read from the cache file is stored as this old, so the network is tried
// again one minute later.
constexpr auto kFileAge = 9min;

}  // namespace

Json toJson(const ManifestVersion& v) {
  return Json{{"id", v.id}, {"type", v.type}, {"url", v.url}, {"releaseTime", v.releaseTime}, {"sha1", v.sha1}};
}

void fromJson(const Json& j, ManifestVersion& v) {
  jget(j, "id", v.id);
  jget(j, "type", v.type);
  jget(j, "url", v.url);
  jget(j, "releaseTime", v.releaseTime);
  jget(j, "sha1", v.sha1);
}

Json toJson(const VersionManifest& m) {
  Json versions = Json::array();
  for (const auto& v : m.versions) versions.push_back(toJson(v));
  return Json{{"latest", {{"release", m.latest.release}, {"snapshot", m.latest.snapshot}}},
              {"versions", std::move(versions)}};
}

void fromJson(const Json& j, VersionManifest& m) {
  if (const Json* latest = jfind(j, "latest")) {
    jget(*latest, "release", m.latest.release);
    jget(*latest, "snapshot", m.latest.snapshot);
  }
  if (const Json* versions = jfind(j, "versions"); versions && versions->is_array())
    for (const auto& item : *versions)
      if (item.is_object()) fromJson(item, m.versions.emplace_back());
}

Result<VersionManifest> manifest(const Context& ctx, App& app) {
  VersionManifestCache& cache = app.module<game::GameModule>().manifest;
  std::lock_guard lk(cache.mu);
  if (cache.manifest && clock::now() - cache.storedAt < kFreshFor) return *cache.manifest;

  auto cacheFile = app.dataDir / "cache" / "version_manifest_v2.json";
  auto fetched = doJSON(ctx, "GET", app.endpoints.mojangMeta + "/mc/game/version_manifest_v2.json", std::nullopt, {});
  if (fetched) {
    VersionManifest m;
    fromJson(*fetched, m);
    (void)writeJSON(cacheFile, toJson(m));  // the copy on disk is only a fallback
    cache.manifest = m;
    cache.storedAt = clock::now();
    return m;
  }

  VersionManifest m;
  if (auto file = readJSON(cacheFile)) fromJson(*file, m);
  if (m.versions.empty()) return wrap(fetched.error(), "не удалось получить список версий Minecraft");
  cache.manifest = m;
  cache.storedAt = clock::now() - kFileAge;
  return m;
}

Result<std::optional<ManifestVersion>> findManifestVersion(const Context& ctx, App& app, std::string_view id) {
  auto m = manifest(ctx, app);
  if (!m) return m.error();
  for (const auto& v : m->versions)
    if (v.id == id) return std::optional<ManifestVersion>(v);
  return std::optional<ManifestVersion>();
}

}  // namespace tavro
