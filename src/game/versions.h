#pragma once
// Version files in the shared game folder: fetching vanilla ones, reading them and merging
// an inheritance chain into the one effective version.
#include <filesystem>
#include <string>

#include "core/context.h"
#include "core/error.h"
#include "game/version_file.h"

namespace tavro {

struct App;

// Version ids come from requests and downloaded files and name folders: one that would not
// stay a single folder name is refused with "недопустимый идентификатор версии: %q".
Status checkVersionId(const std::string& id);

// mcDir/versions/<id>/<id>.json and <id>.jar, for ids that pass checkVersionId.
Result<std::filesystem::path> versionJSONPath(const App& app, const std::string& id);
Result<std::filesystem::path> versionJarPath(const App& app, const std::string& id);

// Makes sure a version file for `id` is on disk. A listed id is fetched again (verified by
// its SHA-1) and replaced only when that succeeds; an id the manifest does not list, or any
// id while the manifest cannot be had, is fine when its file already exists.
Status ensureVanillaVersion(const Context& ctx, App& app, const std::string& id);

// The version file of `id`; an empty id in the file becomes `id`.
Result<VersionJSON> readVersionFile(const App& app, const std::string& id);

// The effective version of `id` with its whole inheritance chain merged, fetching the
// vanilla file when it is missing. Callers pass depth 0; at most 7 files make a chain.
Result<VersionJSON> loadVersionDepth(const Context& ctx, App& app, const std::string& id, int depth);

// The child laid over its parent: the child's values where it has them, libraries child
// first, argument lists parent first, and always the parent's downloads.
VersionJSON mergeVersions(const VersionJSON& child, const VersionJSON& parent);

}  // namespace tavro
