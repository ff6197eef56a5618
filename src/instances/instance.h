#pragma once
// Instances: one playable setup each (game version, optional mod loader, own game folder and
// launch options), stored as instances/<id>/instance.json. One process-wide mutex covers
// each single read or write of an instance file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/json.h"

namespace tavro {

struct App;
class Task;

struct Instance {
  std::string id;
  std::string name;
  std::string mcVersion;
  std::string loader;  // vanilla, fabric, quilt, forge, neoforge
  std::string loaderVersion;
  std::string versionId;  // the version file that is launched
  int memoryMB = 0;
  std::string jvmArgs;
  std::string javaPath;
  std::string icon;
  std::string color;
  int64_t created = 0;
  int64_t lastPlayed = 0;
  bool installed = false;
  std::string modpack;  // omitted from the file when empty
};

Json toJson(const Instance& i);
void fromJson(const Json& j, Instance& i);

// "Fabric", "NeoForge", ..., "Ванилла" for vanilla or empty; other values unchanged.
std::string loaderTitle(const std::string& loader);

std::filesystem::path instancesDir(App& app);
std::filesystem::path instanceDir(App& app, const std::string& id);
std::filesystem::path instanceGameDir(App& app, const Instance& inst);

std::vector<Instance> listInstances(App& app);
Result<Instance> getInstance(App& app, const std::string& id);
Status saveInstance(App& app, const Instance& inst);
Instance newInstance(const std::string& name, const std::string& mcVersion, const std::string& loader,
                     const std::string& loaderVersion);
Status installInstance(App& app, const Context& ctx, Task* task, Instance inst);
std::string loaderVersionFromID(const std::string& loader, const std::string& versionId);
Status deleteInstance(App& app, const std::string& id);
Json instanceView(App& app, const Instance& inst);

}  // namespace tavro
