#pragma once
// The list of all vanilla versions (version manifest v2), fetched at most every 10 minutes
// and kept in a cache file that serves when the network is down.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/context.h"
#include "core/error.h"
#include "core/json.h"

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

// The manifest held in memory, one per App. At most one fetch runs at a time and every
// caller that needs the manifest meanwhile shares its outcome; no lock is held during the
// fetch, and a waiter whose context ends stops waiting.
class VersionManifestCache {
 public:
  // Fetches the manifest from the web service, else from the cache file; the age is how old
  // the result counts as when it is stored.
  struct Fetched {
    VersionManifest manifest;
    clock::Duration age{};
  };
  using Fetch = std::function<Result<Fetched>(const Context&)>;

  // The stored manifest while it is younger than `freshFor`, else the outcome of a fetch
  // (this caller's, or the one already running).
  Result<VersionManifest> get(const Context& ctx, clock::Duration freshFor, const Fetch& fetch);
  // Forgets the stored manifest.
  void clear();

 private:
  std::mutex mu_;
  std::condition_variable fetched_;
  std::optional<VersionManifest> manifest_;
  clock::TimePoint storedAt_;
  bool fetching_ = false;
  uint64_t round_ = 0;  // fetches finished so far
  std::optional<Error> roundError_;  // how the last one failed
};

// The manifest, from memory when stored less than 10 minutes ago, else from the web
// service; when that fails, from the cache file, which is then kept for 1 minute before
// the network is tried again.
Result<VersionManifest> manifest(const Context& ctx, App& app);

// The entry whose id equals `id`, or nothing; the error only when no manifest can be had.
Result<std::optional<ManifestVersion>> findManifestVersion(const Context& ctx, App& app, std::string_view id);

}  // namespace tavro
