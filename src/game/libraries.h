#pragma once
// Libraries of a version resolved for one machine: which apply, where each lives under the
// libraries folder, where it is downloaded from, and unpacking the native ones.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "game/rules.h"
#include "game/version_file.h"
#include "remote/endpoints.h"

namespace tavro {

struct ResolvedLib {
  std::string Name;            // the Maven coordinate
  std::filesystem::path Path;  // absolute, under the libraries folder
  std::string URL;             // may be empty: no known download
  std::string SHA1;
  int64_t Size = 0;
  bool Native = false;               // an archive to unpack, not a classpath entry
  std::vector<std::string> Exclude;  // entry-name prefixes not to unpack
  bool Optional = false;
};

// group/artifact/version/artifact-version[-classifier].ext with forward slashes;
// "a:b:1.0:natives-windows" -> "a/b/1.0/b-1.0-natives-windows.jar",
// "org.x:y:2@zip" -> "org/x/y/2/y-2.zip".
std::string mavenPath(std::string_view coordinate);

// The de-duplication key: group:artifact, or group:artifact:classifier for a classified
// coordinate. The version never takes part.
std::string libKey(std::string_view coordinate);

// A repository base ending in "/": the Mojang libraries service when empty, https instead of
// http, the Forge maven's legacy address replaced by its current one.
std::string repoURL(std::string_view base, const Endpoints& endpoints);

// The libraries of `version` that apply on `os`, in order, the first of each key kept, plus
// a native archive per library that has natives for `os`.
std::vector<ResolvedLib> resolveLibraries(const VersionJSON& version, const std::filesystem::path& librariesDir,
                                          const Endpoints& endpoints, const OsFacts& os);

// Empties `folder` and unpacks every archive of `natives` into it, leaving out folders,
// META-INF/, excluded prefixes and names that would land outside. Later archives overwrite
// earlier ones.
Status extractNatives(const std::vector<ResolvedLib>& natives, const std::filesystem::path& folder);

}  // namespace tavro
