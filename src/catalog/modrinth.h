#pragma once
// The Modrinth API v2 client: project search, a project's versions, one version, one
// project. Stateless: every call is one JSON request (with the retries of doJSON).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "core/context.h"
#include "core/error.h"
#include "core/json.h"

namespace tavro {

struct App;

// One version as the service describes it; only the fields the launcher uses.
struct mrFile {
  std::string url;
  std::string filename;
  bool primary = false;
  int64_t size = 0;
  std::map<std::string, std::string> hashes;  // algorithm → hex digest
};

struct mrDependency {
  std::string project_id;
  std::string version_id;
  std::string dependency_type;  // "required", "optional", "incompatible", "embedded"
};

struct mrVersion {
  std::string id;
  std::string project_id;
  std::string name;
  std::string version_number;
  std::vector<std::string> game_versions;
  std::vector<std::string> loaders;
  std::string version_type;
  std::string date_published;
  std::vector<mrFile> files;
  std::vector<mrDependency> dependencies;
};

struct mrProject {
  std::string id;
  std::string slug;
  std::string title;
  std::string icon_url;
  std::string project_type;
};

void fromJson(const Json& j, mrFile& f);
void fromJson(const Json& j, mrDependency& d);
void fromJson(const Json& j, mrVersion& v);
void fromJson(const Json& j, mrProject& p);

// The loader names a type's versions are filtered by, when any: mods and modpacks by their
// loader (Quilt also takes Fabric's), plugins by the plugin platforms a server kind runs,
// datapacks and resource packs by their pseudo-loaders. A "vanilla" loader filters nothing.
std::optional<std::vector<std::string>> modrinthLoaders(const std::string& type, const std::string& loader);

// 24 hits from `offset` on. Errors: "Modrinth не поддерживает этот тип контента" before any
// request for a type Modrinth does not have; "Modrinth: <cause>" for a failed request.
Result<SearchResult> modrinthSearch(const Context& ctx, App& app, const SearchQuery& q);
// The project's versions, newest first as the service lists them. "Modrinth: <cause>".
Result<std::vector<ContentVersion>> modrinthVersions(const Context& ctx, App& app, const std::string& projectId,
                                                     const std::string& type, const std::string& gameVersion,
                                                     const std::string& loader);
// One version or project; the request's error as it is.
Result<ContentVersion> modrinthVersion(const Context& ctx, App& app, const std::string& versionId);
Result<mrProject> modrinthProject(const Context& ctx, App& app, const std::string& projectId);

// The catalogue record of a version: its first primary file (else its first file) and its
// required dependencies.
ContentVersion toContent(const mrVersion& v);

}  // namespace tavro
