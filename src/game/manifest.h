#pragma once
// The list of all vanilla versions (version manifest v2), fetched at most every 10 minutes
// and kept in a cache file that serves when the network is down.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/context.h"
#include "core/error.h"
#include "core/json.h"
#include "core/shared_fetch.h"

namespace tavro {

struct App;

struct ManifestVersion {
  std::string id;
  std::string type;  // "release", "snapshot", "old_beta", "old_alpha"
  std::string url;   // address of the version file
  std::string releaseTime;
  std::string sha1;  // of the version file
};

struct ManifestLatest {
  std::string release;
  std::string snapshot;
};

struct VersionManifest {
  ManifestLatest latest;
  std::vector<ManifestVersion> versions;
};

Json toJson(const ManifestVersion& v);
void fromJson(const Json& j, ManifestVersion& v);
Json toJson(const ManifestLatest& l);
void fromJson(const Json& j, ManifestLatest& l);
Json toJson(const VersionManifest& m);
void fromJson(const Json& j, VersionManifest& m);

// The manifest held in memory, one per App: one fetch at a time, shared by every caller
// that needs it meanwhile.
using VersionManifestCache = SharedFetch<VersionManifest>;

// The manifest, from memory when stored less than 10 minutes ago, else from the web
// service; when that fails, from the cache file, which is then kept for 1 minute before
// the network is tried again.
Result<VersionManifest> manifest(const Context& ctx, App& app);

// The entry whose id equals `id`, or nothing; the error only when no manifest can be had.
Result<std::optional<ManifestVersion>> findManifestVersion(const Context& ctx, App& app, std::string_view id);

}  // namespace tavro
