#pragma once
// Modpacks: Modrinth packs (a zip with "modrinth.index.json") and CurseForge packs (a zip with
// "manifest.json"), chosen in the catalogue or uploaded. Each becomes a new instance: its
// game version and loader come from the pack, its files are downloaded side by side in one
// verified batch, and its override folders are unpacked over the game folder. Nothing in a
// pack can write outside that folder: file paths and archive entries that would leave it
// are skipped.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "core/context.h"
#include "core/error.h"
#include "core/json.h"
#include "instances/instance.h"

namespace tavro {

struct App;
class Task;

struct mrpackFile {
  std::string path;  // relative to the game folder
  std::map<std::string, std::string> hashes;  // "sha1", "sha512" → hex digest
  std::vector<std::string> downloads;         // only the first is used
  int64_t fileSize = 0;
  std::map<std::string, std::string> env;  // "client" → "required", "optional" or "unsupported"
};

struct mrpackIndex {
  int64_t formatVersion = 0;
  std::string game;
  std::string name;
  std::string versionId;
  std::vector<mrpackFile> files;
  std::map<std::string, std::string> dependencies;  // "minecraft", "fabric-loader", "forge", ...
};

struct cfManifestLoader {
  std::string id;  // e.g. forge-47.2.0
  bool primary = false;
};

struct cfManifestGame {
  std::string version;
  std::vector<cfManifestLoader> modLoaders;
};

struct cfManifestFile {
  int64_t projectID = 0;
  int64_t fileID = 0;
  bool required = false;
};

struct cfManifest {
  cfManifestGame minecraft;
  std::string name;
  std::string version;
  std::string overrides;  // the overrides folder inside the archive
  std::vector<cfManifestFile> files;
};

void fromJson(const Json& j, mrpackFile& f);
void fromJson(const Json& j, mrpackIndex& i);
void fromJson(const Json& j, cfManifestLoader& l);
void fromJson(const Json& j, cfManifestGame& g);
void fromJson(const Json& j, cfManifestFile& f);
void fromJson(const Json& j, cfManifest& m);

// The loader of a pack and its version as the loader installer wants it.
struct PackLoader {
  std::string loader = "vanilla";
  std::string version;
};

// From the index's dependency keys (the first of fabric-loader, quilt-loader, forge, neoforge
// that is present); Forge versions get the game version in front, and so do NeoForge
// versions for 1.20.1, unless they already have it.
PackLoader mrpackLoader(const mrpackIndex& index);
// From the manifest's primary loader (or its only one); "загрузчик %s не поддерживается"
// for loaders other than Forge, NeoForge, Fabric and Quilt.
Result<PackLoader> cfPackLoader(const cfManifest& manifest);

// The catalogue's install of a modpack: the chosen (or best) pack version is downloaded,
// checked and imported; the archive is deleted afterwards.
Status installModpack(App& app, const Context& ctx, Task* task, const InstallRequest& req);

// Imports either kind of pack; `fallbackTitle` names the instance when the pack has no name.
Result<Instance> importModpackArchive(App& app, const Context& ctx, Task* task, const std::filesystem::path& archive,
                                      const std::string& fallbackTitle);
Result<Instance> installMrpack(App& app, const Context& ctx, Task* task, const std::filesystem::path& archive,
                               const mrpackIndex& index, const std::string& fallbackTitle);
// Files whose authors allow only manual downloads are listed in the task result, with the
// folder each belongs in.
Result<Instance> installCFPack(App& app, const Context& ctx, Task* task, const std::filesystem::path& archive,
                               const cfManifest& manifest, const std::string& fallbackTitle);

}  // namespace tavro
