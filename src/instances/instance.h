#pragma once
// Instances: one playable setup each (game version, optional mod loader, own game folder and
// launch options), stored as instances/<id>/instance.json. One process-wide mutex covers
// each read of an instance file and each read-change-write of one (updateInstance).
#include <cstdint>
#include <filesystem>
#include <functional>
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
// Writes the whole record: for a new instance. Changes to an existing one go through
// updateInstance, so that they never undo each other.
Status saveInstance(App& app, const Instance& inst);
// Reads the instance, applies `change` and writes it back, all under the instance mutex.
// Fails with "сборка не найдена" when the instance does not exist (it is never re-created
// here), or with the error of `change` (nothing is written then). Returns the new record.
Result<Instance> updateInstance(App& app, const std::string& id, const std::function<Status(Instance&)>& change);
Instance newInstance(const std::string& name, const std::string& mcVersion, const std::string& loader,
                     const std::string& loaderVersion);
// Installs the stored instance of inst.id; a rename or a deletion meanwhile is kept.
Status installInstance(App& app, const Context& ctx, Task* task, const Instance& inst);
std::string loaderVersionFromID(const std::string& loader, const std::string& versionId);
// Refused while the game runs or is being launched.
Status deleteInstance(App& app, const std::string& id);
Json instanceView(App& app, const Instance& inst);

}  // namespace tavro
