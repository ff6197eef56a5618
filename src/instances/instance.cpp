/*
 * Keeps each instance as an instance.json record in its own folder under the data folder, with
 * every read and write of records serialised through one mutex held by the instances module.
 * updateInstance is the read-change-write step: installInstance uses it both to create the game
 * folder and to store what the install found, so an instance deleted meanwhile is never recreated.
 * deleteInstance removes the record under the mutex before the folder, which hides the instance
 * from every later update. Listing reads each folder's record and puts the most recently played
 * first, then the most recently created.
 */
#include "instances/instance.h"

#include <algorithm>
#include <mutex>

#include "app/app.h"
#include "core/json_fields.h"
#include "core/json_impl.h"
#include "game/module.h"
#include "game/prepare.h"
#include "game/versions.h"
#include "instances/loader_install.h"
#include "instances/module.h"
#include "tasks/task.h"
#include "util/files.h"
#include "util/ids.h"
#include "util/names.h"
#include "util/paths.h"
#include "util/text.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// The mutex belongs to the instances module, so every caller on the same App shares it.
std::mutex& recordsMutex(App& app) { return app.module<instances::InstancesModule>().records; }

constexpr auto kInstanceFields = fieldTable(
    field("id", &Instance::id),
    field("name", &Instance::name),
    field("mcVersion", &Instance::mcVersion),
    field("loader", &Instance::loader),
    field("loaderVersion", &Instance::loaderVersion),
    field("versionId", &Instance::versionId),
    field("memoryMB", &Instance::memoryMB),
    field("jvmArgs", &Instance::jvmArgs),
    field("javaPath", &Instance::javaPath),
    field("icon", &Instance::icon),
    field("color", &Instance::color),
    field("created", &Instance::created),
    field("lastPlayed", &Instance::lastPlayed),
    field("installed", &Instance::installed),
    field("modpack", &Instance::modpack).omitEmpty());

constexpr const char* kPalette[] = {"#4caf6a", "#e0a43a", "#5b8def", "#c95fd6",
                                    "#e5624f", "#3fb6b0", "#8d6e63", "#7c8cff"};

// Rejects empty ids and any containing '/', '\' or '.', so an id is a single folder name and can
// never be "..".
bool validId(const std::string& id) { return !id.empty() && id.find_first_of("/\\.") == std::string::npos; }

fs::path instanceFile(App& app, const std::string& id) { return instanceDir(app, id) / "instance.json"; }

Result<Instance> readInstance(const fs::path& file) {
  auto j = readJSON(file);
  // A missing file, an unreadable one and one that is not an object all give the same "not found"
  // error.
  if (!j || !j->is_object()) return Error("сборка не найдена");
  Instance inst;
  fromJson(*j, inst);
  return inst;
}

}  // namespace

Json toJson(const Instance& i) { return kInstanceFields.write(i); }

void fromJson(const Json& j, Instance& i) { kInstanceFields.read(j, i); }

std::string loaderTitle(const std::string& loader) {
  if (loader == "forge") return "Forge";
  if (loader == "quilt") return "Quilt";
  if (loader == "fabric") return "Fabric";
  if (loader == "neoforge") return "NeoForge";
  // An empty loader is shown as vanilla.
  if (loader == "vanilla" || loader.empty()) return "Ванилла";
  return loader;
}

fs::path instancesDir(App& app) { return app.dataDir / "instances"; }
fs::path instanceDir(App& app, const std::string& id) { return instancesDir(app) / pathFromUtf8(id); }
fs::path instanceGameDir(App& app, const Instance& inst) { return instanceDir(app, inst.id) / "minecraft"; }

std::vector<Instance> listInstances(App& app) {
  std::vector<Instance> out;
  {
    std::lock_guard lk(recordsMutex(app));
    for (const auto& e : dirEntriesSorted(instancesDir(app))) {
      std::error_code ec;
      if (!e.is_directory(ec)) continue;
      auto inst = readInstance(e.path() / "instance.json");
      // Folders without a readable record, or whose record has an empty id, are skipped silently.
      if (inst && !inst->id.empty()) out.push_back(std::move(*inst));
    }
  }
  // stable_sort keeps the folder listing order among instances with equal lastPlayed and created.
  std::stable_sort(out.begin(), out.end(), [](const Instance& a, const Instance& b) {
    if (a.lastPlayed != b.lastPlayed) return a.lastPlayed > b.lastPlayed;
    return a.created > b.created;
  });
  return out;
}

Result<Instance> getInstance(App& app, const std::string& id) {
  // An invalid id gives the same error as a missing instance.
  if (!validId(id)) return Error("сборка не найдена");
  std::lock_guard lk(recordsMutex(app));
  return readInstance(instanceFile(app, id));
}

Status saveInstance(App& app, const Instance& inst) {
  std::lock_guard lk(recordsMutex(app));
  return writeJSON(instanceFile(app, inst.id), toJson(inst));
}

Result<Instance> updateInstance(App& app, const std::string& id, const std::function<Status(Instance&)>& change) {
  if (!validId(id)) return Error("сборка не найдена");
  std::lock_guard lk(recordsMutex(app));
  auto inst = readInstance(instanceFile(app, id));
  if (!inst) return inst.error();
  if (auto st = change(*inst); !st) return st.error();
  if (auto st = writeJSON(instanceFile(app, id), toJson(*inst)); !st) return st.error();
  return inst;
}

Instance newInstance(const std::string& name, const std::string& mcVersion, const std::string& loader,
                     const std::string& loaderVersion) {
  Instance i;
  i.loader = loader.empty() ? "vanilla" : loader;
  std::string display(trim(name));
  // Without a name, mcVersion "1.20.1" with loader "fabric" becomes "1.20.1 Fabric"; vanilla gives
  // just "1.20.1".
  if (display.empty()) display = i.loader == "vanilla" ? mcVersion : mcVersion + " " + loaderTitle(i.loader);
  // The random suffix tells apart instances with the same display name; uniqueness is not checked
  // here.
  i.id = slugify(display) + "-" + randID(2);
  i.name = display;
  i.mcVersion = mcVersion;
  i.versionId = mcVersion;
  i.loaderVersion = loaderVersion;
  i.created = clock::unixNow();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(clock::now().time_since_epoch()).count();
  // The unsigned cast keeps the index non-negative, so it is always 0 to 7.
  i.color = kPalette[static_cast<uint64_t>(ns) % 8];
  return i;
}

Status installInstance(App& app, const Context& ctx, Task* task, const Instance& instIn) {
  fs::path gameDir = instanceGameDir(app, instIn);
  // The game folder is made under the instance mutex and only while the record exists: an
  // instance deleted before its install got here stays deleted.
  auto stored = updateInstance(app, instIn.id, [&](Instance&) -> Status {
    std::error_code ec;
    fs::create_directories(gameDir, ec);
    if (ec) return errorf("mkdir {}: {}", pathToUtf8(gameDir), ec.message());
    return {};
  });
  if (!stored) return stored.error();
  const Instance& inst = *stored;
  if (task) task->Msg(fmt::format("Скачиваю описание Minecraft {}", inst.mcVersion));
  if (auto st = ensureVanillaVersion(ctx, app, inst.mcVersion); !st) return st;
  std::string versionId = inst.mcVersion;
  std::string loaderVersion = inst.loaderVersion;
  if (!inst.loader.empty() && inst.loader != "vanilla") {
    // Loader instances prepare the vanilla version first, with an empty Java path, and only then
    // install the loader; the returned version id replaces versionId.
    if (auto p = prepareVersion(app, ctx, task, inst.mcVersion, gameDir, true, ""); !p) return p.error();
    auto id = installLoader(app, ctx, task, inst.loader, inst.mcVersion, inst.loaderVersion);
    if (!id) return id.error();
    versionId = *id;
    // A loader version left empty at creation is derived from the installed version id.
    if (loaderVersion.empty()) loaderVersion = loaderVersionFromID(inst.loader, versionId);
  }
  // The final prepare uses the instance's own Java path.
  if (auto p = prepareVersion(app, ctx, task, versionId, gameDir, true, inst.javaPath); !p) return p.error();
  // Only what the install found out is written: a rename or other change made while it ran
  // stays, and a deleted instance is not brought back.
  auto done = updateInstance(app, inst.id, [&](Instance& i) -> Status {
    i.versionId = versionId;
    i.loaderVersion = loaderVersion;
    i.installed = true;
    return {};
  });
  if (!done) return done.error();
  return {};
}

std::string loaderVersionFromID(const std::string& loader, const std::string& versionId) {
  std::string prefix = loader == "quilt" ? "quilt-loader-" : loader == "fabric" ? "fabric-loader-" : "";
  if (prefix.empty()) return versionId;
  // For fabric, "fabric-loader-0.15.7-1.20.1" leaves "0.15.7-1.20.1", and cutting at the last dash
  // gives "0.15.7"; other loaders get the whole id back. dash > 0 stops a leading dash from
  // producing an empty version.
  std::string rest = versionId.rfind(prefix, 0) == 0 ? versionId.substr(prefix.size()) : versionId;
  auto dash = rest.rfind('-');
  return dash != std::string::npos && dash > 0 ? rest.substr(0, dash) : rest;
}

Status deleteInstance(App& app, const std::string& id) {
  // A running game blocks deletion before the id is even validated.
  if (gameManager(app).IsRunning(id)) return Error("сначала закройте игру");
  if (!validId(id)) return Error("сборка не найдена");
  std::error_code ec;
  {
    // Without its record the instance is gone for every writer (updateInstance finds
    // nothing), so work still running on it cannot bring it back; the folder follows.
    std::lock_guard lk(recordsMutex(app));
    // Reading the record first makes a missing instance report "not found" instead of quietly
    // succeeding.
    if (auto inst = readInstance(instanceFile(app, id)); !inst) return inst.error();
    fs::remove(instanceFile(app, id), ec);
    if (ec) return errorf("не удалось удалить сборку: {}", ec.message());
  }
  // The folder is removed outside the mutex; if that fails, the record is already gone, so the
  // instance stays hidden while its files remain.
  fs::remove_all(instanceDir(app, id), ec);
  if (ec) return errorf("не удалось удалить сборку: {}", ec.message());
  // The onDeleted hook runs only after both the record and the folder are removed.
  if (auto& hook = app.module<instances::InstancesModule>().onDeleted) hook(id);
  return {};
}

Json instanceView(App& app, const Instance& inst) {
  Json v = toJson(inst);
  // running and crashed are added only when the game manager has state for this id.
  if (auto g = gameManager(app).State(inst.id)) {
    v["running"] = g->running;
    // A game that is running again is not reported as crashed.
    v["crashed"] = g->crashed && !g->running;
  }
  v["loaderTitle"] = loaderTitle(inst.loader);
  return v;
}

}  // namespace tavro
