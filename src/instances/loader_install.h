#pragma once
// Installing a mod loader: putting its version file (inheriting from the vanilla version)
// into the shared versions folder so launching resolves it like any other version. Fabric
// and Quilt publish ready version files; Forge and NeoForge ship an installer archive that
// either carries the file (old Forge) or is a program run once per loader version. Installers
// are kept in cache/installers/ of the data folder and reused.
#include <filesystem>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "instances/loader_versions.h"

namespace tavro {

struct App;
class Task;

// The version installed when none is asked for: the first tagged "рекомендуемая", else the
// first stable one, else the first; null for an empty list.
const LoaderVersion* chooseLoaderVersion(const std::vector<LoaderVersion>& versions);

// A loader version names the installer's file and is part of its address: one that would
// not stay a single name is refused with "недопустимая версия загрузчика: %q".
Status checkLoaderVersion(const std::string& version);

// Installs `loader` (fabric, quilt, forge, neoforge) of `loaderVersion` for `mcVersion`, or
// the chosen version when `loaderVersion` is empty; returns the id of its version file.
Result<std::string> installLoader(App& app, const Context& ctx, Task* task, const std::string& loader,
                                  const std::string& mcVersion, const std::string& loaderVersion);

// Fabric and Quilt: the profile document at `url` is the version file, written unchanged.
Result<std::string> installProfileJSON(App& app, const Context& ctx, Task* task, const std::string& url);

// Forge and NeoForge from the installer at `installerURL`. Installers are programs from the
// network: each is checked against the SHA-1 its repository publishes beside it (url +
// ".sha1") before it is read or run, also when it comes from the cache.
Result<std::string> installForgeLike(App& app, const Context& ctx, Task* task, const std::string& loader,
                                     const std::string& mcVersion, const std::string& loaderVersion,
                                     const std::string& installerURL);

// The file downloaded from `url` must match the SHA-1 its repository publishes beside it
// (url + ".sha1"); a file that does not is removed so the next attempt downloads it again.
Status verifyInstaller(const Context& ctx, const std::filesystem::path& file, const std::string& url);

// Runs "java -jar installer <mode> <target>" in `workDir` with its output collected into
// `output`. The value is what went wrong with the run (empty after a clean exit); the error
// is the context's. The child dies with its object, so every early return ends it.
Result<std::string> runInstaller(const Context& ctx, const std::filesystem::path& java,
                                 const std::filesystem::path& installer, const std::string& mode,
                                 const std::filesystem::path& target, const std::filesystem::path& workDir,
                                 std::string& output);

}  // namespace tavro
