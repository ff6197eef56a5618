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
#include "tasks/task.h"
#include "util/files.h"
#include "util/ids.h"
#include "util/names.h"
#include "util/paths.h"
#include "util/text.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

std::mutex instancesMu;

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

Result<Instance> readInstance(const fs::path& file) {
  auto j = readJSON(file);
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
  if (loader == "vanilla" || loader.empty()) return "Ванилла";
  return loader;
}

fs::path instancesDir(App& app) { return app.dataDir / "instances"; }
fs::path instanceDir(App& app, const std::string& id) { return instancesDir(app) / pathFromUtf8(id); }
fs::path instanceGameDir(App& app, const Instance& inst) { return instanceDir(app, inst.id) / "minecraft"; }

std::vector<Instance> listInstances(App& app) {
  std::vector<Instance> out;
  {
    std::lock_guard lk(instancesMu);
    for (const auto& e : dirEntriesSorted(instancesDir(app))) {
      std::error_code ec;
      if (!e.is_directory(ec)) continue;
      auto inst = readInstance(e.path() / "instance.json");
      if (inst && !inst->id.empty()) out.push_back(std::move(*inst));
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const Instance& a, const Instance& b) {
    if (a.lastPlayed != b.lastPlayed) return a.lastPlayed > b.lastPlayed;
    return a.created > b.created;
  });
  return out;
}

Result<Instance> getInstance(App& app, const std::string& id) {
  if (id.empty() || id.find_first_of("/\\.") != std::string::npos) return Error("сборка не найдена");
  std::lock_guard lk(instancesMu);
  return readInstance(instanceDir(app, id) / "instance.json");
}

Status saveInstance(App& app, const Instance& inst) {
  std::lock_guard lk(instancesMu);
  return writeJSON(instanceDir(app, inst.id) / "instance.json", toJson(inst));
}

Instance newInstance(const std::string& name, const std::string& mcVersion, const std::string& loader,
                     const std::string& loaderVersion) {
  Instance i;
  i.loader = loader.empty() ? "vanilla" : loader;
  std::string display(trim(name));
  if (display.empty()) display = i.loader == "vanilla" ? mcVersion : mcVersion + " " + loaderTitle(i.loader);
  i.id = slugify(display) + "-" + randID(2);
  i.name = display;
  i.mcVersion = mcVersion;
  i.versionId = mcVersion;
  i.loaderVersion = loaderVersion;
  i.created = clock::unixNow();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(clock::now().time_since_epoch()).count();
  i.color = kPalette[static_cast<uint64_t>(ns) % 8];
  return i;
}

Status installInstance(App& app, const Context& ctx, Task* task, Instance inst) {
  fs::path gameDir = instanceGameDir(app, inst);
  std::error_code ec;
  fs::create_directories(gameDir, ec);
  if (ec) return errorf("mkdir {}: {}", pathToUtf8(gameDir), ec.message());
  if (auto st = saveInstance(app, inst); !st) return st;
  if (task) task->Msg(fmt::format("Скачиваю описание Minecraft {}", inst.mcVersion));
  if (auto st = ensureVanillaVersion(ctx, app, inst.mcVersion); !st) return st;
  inst.versionId = inst.mcVersion;
  if (!inst.loader.empty() && inst.loader != "vanilla") {
    if (auto p = prepareVersion(app, ctx, task, inst.mcVersion, gameDir, true, ""); !p) return p.error();
    auto id = installLoader(app, ctx, task, inst.loader, inst.mcVersion, inst.loaderVersion);
    if (!id) return id.error();
    inst.versionId = *id;
    if (inst.loaderVersion.empty()) inst.loaderVersion = loaderVersionFromID(inst.loader, inst.versionId);
  }
  if (auto p = prepareVersion(app, ctx, task, inst.versionId, gameDir, true, inst.javaPath); !p) return p.error();
  inst.installed = true;
  return saveInstance(app, inst);
}

std::string loaderVersionFromID(const std::string& loader, const std::string& versionId) {
  std::string prefix = loader == "quilt" ? "quilt-loader-" : loader == "fabric" ? "fabric-loader-" : "";
  if (prefix.empty()) return versionId;
  std::string rest = versionId.rfind(prefix, 0) == 0 ? versionId.substr(prefix.size()) : versionId;
  auto dash = rest.rfind('-');
  return dash != std::string::npos && dash > 0 ? rest.substr(0, dash) : rest;
}

Status deleteInstance(App& app, const std::string& id) {
  if (gameManager(app).IsRunning(id)) return Error("сначала закройте игру");
  if (auto inst = getInstance(app, id); !inst) return inst.error();
  std::error_code ec;
  fs::remove_all(instanceDir(app, id), ec);
  if (ec) return errorf("не удалось удалить сборку: {}", ec.message());
  return {};
}

Json instanceView(App& app, const Instance& inst) {
  Json v = toJson(inst);
  if (auto g = gameManager(app).State(inst.id)) {
    v["running"] = g->running;
    v["crashed"] = g->crashed && !g->running;
  }
  v["loaderTitle"] = loaderTitle(inst.loader);
  return v;
}

}  // namespace tavro
