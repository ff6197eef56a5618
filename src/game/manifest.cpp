/*
 * Converts the manifest types to and from JSON through field tables, and serves the manifest
 * through the App's shared in-memory fetch. A fetch tries the web service first and mirrors a good
 * answer to a cache file. If the service fails, the file is used and stored as already nine
 * minutes old, so it expires one minute later. findManifestVersion builds on manifest() with a
 * linear search by id.
 */
#include "game/manifest.h"

#include <map>
#include <memory>
#include <utility>

#include "app/app.h"
#include "core/json_fields.h"
#include "core/json_impl.h"
#include "game/module.h"
#include "remote/json_request.h"
#include "util/files.h"

namespace tavro {
namespace {

using namespace std::chrono_literals;

// How long a manifest stays stored before a call fetches again.
constexpr auto kFreshFor = 10min;
// A manifest read from the cache file is stored as this old, so the network is tried
// again one minute later.
constexpr auto kFileAge = 9min;

constexpr auto kVersionFields = fieldTable(
    field("id", &ManifestVersion::id),
    field("type", &ManifestVersion::type),
    field("url", &ManifestVersion::url),
    field("releaseTime", &ManifestVersion::releaseTime),
    field("sha1", &ManifestVersion::sha1));

constexpr auto kLatestFields = fieldTable(
    field("release", &ManifestLatest::release),
    field("snapshot", &ManifestLatest::snapshot));

constexpr auto kManifestFields = fieldTable(
    field("latest", &VersionManifest::latest),
    field("versions", &VersionManifest::versions));

}  // namespace

Json toJson(const ManifestVersion& v) { return kVersionFields.write(v); }
void fromJson(const Json& j, ManifestVersion& v) { kVersionFields.read(j, v); }
Json toJson(const ManifestLatest& l) { return kLatestFields.write(l); }
void fromJson(const Json& j, ManifestLatest& l) { kLatestFields.read(j, l); }
Json toJson(const VersionManifest& m) { return kManifestFields.write(m); }
void fromJson(const Json& j, VersionManifest& m) { kManifestFields.read(j, m); }

Result<VersionManifest> manifest(const Context& ctx, App& app) {
  auto cacheFile = app.dataDir / "cache" / "version_manifest_v2.json";
  std::string url = app.endpoints.mojangMeta + "/mc/game/version_manifest_v2.json";
  // The second member of Fetched is the age to store with the result: empty for a network answer,
  // kFileAge for the file copy.
  return app.module<game::GameModule>().manifest.get(ctx, kFreshFor, [&](const Context& c) -> Result<VersionManifestCache::Fetched> {
    auto fetched = doJSON(c, "GET", url, std::nullopt, {});
    VersionManifest m;
    if (fetched) {
      // The parsed manifest is written, not the raw response, so the file holds only the fields
      // the tables know.
      fromJson(*fetched, m);
      (void)writeJSON(cacheFile, toJson(m));  // the copy on disk is only a fallback
      return VersionManifestCache::Fetched{std::move(m), {}};
    }
    // A caller that gave up leaves the choice between the service and the file to the next.
    if (c.done()) return wrap(fetched.error(), "не удалось получить список версий Minecraft");
    // A missing or unreadable file leaves m empty.
    if (auto file = readJSON(cacheFile)) fromJson(*file, m);
    // An empty version list counts as no manifest, so the network error is returned.
    if (m.versions.empty()) return wrap(fetched.error(), "не удалось получить список версий Minecraft");
    return VersionManifestCache::Fetched{std::move(m), kFileAge};
  });
}

Result<std::optional<ManifestVersion>> findManifestVersion(const Context& ctx, App& app, std::string_view id) {
  auto m = manifest(ctx, app);
  if (!m) return m.error();
  // The first entry with a matching id wins; no match is a success holding nothing.
  for (const auto& v : m->versions)
    if (v.id == id) return std::optional<ManifestVersion>(v);
  return std::optional<ManifestVersion>();
}

}  // namespace tavro
