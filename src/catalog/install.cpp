/*
 * Installs catalogue content into the game folder of an instance or a server. resolveTarget turns
 * the request's target into a game folder, subfolder, game version and loader. newInstallRun
 * starts a run that holds the project ids already installed there. installProjectRec picks a
 * version, downloads it, removes older files of the same project, records metadata and recurses
 * into required dependencies. Modpacks and Bedrock content leave this path in installContent.
 * Every level of the recursion shares the run's seen and installed sets.
 */
#include "catalog/install.h"

#include <algorithm>

#include "catalog/bedrock.h"
#include "catalog/curseforge.h"
#include "catalog/modpack.h"
#include "catalog/modrinth.h"
#include "catalog/module.h"
#include "catalog/search.h"
#include "core/utf8_path.h"
#include "instances/content.h"
#include "instances/instance.h"
#include "remote/downloads.h"
#include "tasks/task.h"
#include "util/names.h"
#include "util/paths.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// Progress messages go to the task only when there is one.
void say(const InstallRun& run, std::string text) {
  if (run.task) run.task->Msg(std::move(text));
}

Result<ResolvedTarget> instanceTarget(App& app, const std::string& id, const std::string& world,
                                      const std::string& type) {
  auto inst = getInstance(app, id);
  if (!inst) return inst.error();
  // The subfolder starts empty and is set by type below; every other field comes from the
  // instance.
  ResolvedTarget t{instanceGameDir(app, *inst), "", inst->mcVersion, inst->loader};
  if (type == "mod") {
    if (inst->loader == "vanilla")
      return Error("в ванильную сборку моды не ставятся — создайте сборку с Fabric, Forge, NeoForge или Quilt");
    t.subFolder = "mods";
  } else if (type == "plugin") {
    return Error("плагины ставятся на сервер, а не в сборку");
  } else if (type == "shader") {
    t.subFolder = "shaderpacks";
  } else if (type == "resourcepack") {
    t.subFolder = "resourcepacks";
  } else if (type == "datapack") {
    // Without a world, datapacks go to a "datapacks" folder in the game folder; with one, into
    // that world's folder under "saves".
    if (world.empty()) {
      t.subFolder = "datapacks";
    } else {
      auto folder = datapackFolder("saves", world);
      if (!folder) return folder.error();
      t.subFolder = *folder;
    }
  } else {
    // Any other type is refused.
    return Error("не выбрано, куда устанавливать");
  }
  return t;
}

}  // namespace

Result<std::string> datapackFolder(const fs::path& worlds, const std::string& world) {
  // Joined to a relative base, so the result is the world's path below the game folder.
  auto inside = safeJoin(worlds, world);
  if (!inside) return inside.error();
  std::string rel = pathToUtf8(*inside);
  // Backslashes become slashes, matching the '/' used when subFolder is joined to file names.
  // Example: world "My World" gives "saves/My World/datapacks".
  std::replace(rel.begin(), rel.end(), '\\', '/');
  return rel + "/datapacks";
}

Result<ResolvedTarget> resolveTarget(App& app, const std::string& kind, const std::string& id,
                                     const std::string& world, const std::string& type) {
  if (kind == "instance") return instanceTarget(app, id, world, type);
  if (kind == "server") {
    const auto& servers = app.module<catalog::CatalogModule>().serverTargets;
    // Server targets come from a callback installed through setServerTargets; until one is set,
    // every server target fails.
    if (!servers) return Error("сервер не найден");
    return servers(id, world, type);
  }
  return Error("не выбрано, куда устанавливать");
}

void setServerTargets(App& app, ServerTargets targets) {
  app.module<catalog::CatalogModule>().serverTargets = std::move(targets);
}

InstallRun newInstallRun(App& app, const Context& ctx, Task* task, std::string type, ResolvedTarget target) {
  // The installed ids are read once per run, and installProjectRec adds to them as it goes.
  auto installed = installedProjectIDs(target.gameDir);
  return InstallRun{app, ctx, task, std::move(type), std::move(target), {}, std::move(installed)};
}

const ContentVersion* pickBestVersion(const std::vector<ContentVersion>& versions) {
  // The first release in list order wins; with none, the first entry of any channel wins; an empty
  // list gives null.
  for (const auto& v : versions)
    if (v.channel == "release") return &v;
  return versions.empty() ? nullptr : &versions.front();
}

std::pair<std::string, std::string> projectTitle(const Context& ctx, App& app, const std::string& source,
                                                 const std::string& projectId) {
  if (source == "modrinth") {
    if (auto p = modrinthProject(ctx, app, projectId)) return {p->title, p->icon_url};
  } else if (auto m = cfModInfo(ctx, app, projectId)) {
    return {m->name, m->logo ? m->logo->thumbnailUrl : ""};
  }
  // When the lookup fails, the project id serves as the title, with no icon.
  return {projectId, ""};
}

Status downloadVersionFile(const Context& ctx, const ContentVersion& v, const fs::path& dest) {
  return downloadFile(ctx, DL{v.fileUrl, pathToUtf8(dest), v.sha1, 0, false, {}, v.sha512});
}

void removeOldProjectFiles(const fs::path& gameDir, const std::string& subFolder, const std::string& source,
                           const std::string& projectId, const std::string& newFileName) {
  // Without a project id no entry can match, so nothing is removed.
  if (projectId.empty()) return;
  const std::string keep = subFolder + "/" + newFileName;
  (void)editContentMeta(gameDir, [&](ContentMetaMap& meta) {
    bool dropped = false;
    for (auto it = meta.begin(); it != meta.end();) {
      std::string key = it->first;
      std::replace(key.begin(), key.end(), '\\', '/');
      auto slash = key.rfind('/');
      std::string parent = slash == std::string::npos ? "" : key.substr(0, slash);
      // An entry is removed only when it has the same source and project, lies directly in the
      // same subfolder and is not the new file. Example: with subFolder "mods", "mods/old.jar"
      // goes, while "mods/new.jar" and "mods/extra/x.jar" stay.
      if (it->second.source != source || it->second.projectId != projectId || it->first == keep || parent != subFolder) {
        ++it;
        continue;
      }
      // The key comes from a file anyone can edit: it must name a file inside the folder.
      if (auto file = safeJoin(gameDir, it->first)) {
        fs::path disabled = *file;
        disabled += pathFromUtf8(kDisabledSuffix);
        std::error_code ignored;
        // Removal errors are ignored, so a file that is already gone does not stop the cleanup;
        // both the file and its disabled twin are tried.
        fs::remove(*file, ignored);
        fs::remove(disabled, ignored);
      }
      // The entry is dropped even when its key fails safeJoin and no file is touched.
      it = meta.erase(it);
      dropped = true;
    }
    // Tells editContentMeta whether anything changed.
    return dropped;
  });
}

Status installProjectRec(InstallRun& run, const std::string& source, std::string projectId,
                         const std::string& versionId, const std::string& title, const std::string& icon, int depth) {
  const ResolvedTarget& target = run.target;
  std::optional<ContentVersion> chosen;
  // A Modrinth version given without a project is fetched first to learn its project id, and then
  // serves as the chosen version.
  if (projectId.empty() && !versionId.empty() && source == "modrinth") {
    auto v = modrinthVersion(run.ctx, run.app, versionId);
    if (!v) return v.error();
    projectId = v->projectID;
    chosen = std::move(*v);
  }
  const std::string key = source + ":" + projectId;
  // seen stops cycles and repeats within the run. installed skips only dependencies, so a
  // requested project is downloaded again even when it is already present.
  if (run.seen.count(key) || (depth > 0 && run.installed.count(key))) return {};
  run.seen.insert(key);

  if (!chosen && !versionId.empty()) {
    auto v = source == "modrinth" ? modrinthVersion(run.ctx, run.app, versionId)
                                  : cfFileByID(run.ctx, run.app, projectId, versionId);
    if (!v) return v.error();
    chosen = std::move(*v);
  } else if (!chosen) {
    // Without a version id the list is filtered by the target's game version and loader before a
    // version is picked.
    auto list = contentVersions(run.ctx, run.app, source, projectId, run.type, target.gameVersion, target.loader);
    if (!list) return list.error();
    if (const ContentVersion* best = pickBestVersion(*list)) chosen = *best;
  }

  // The request's title and icon are used only at the top level; dependencies are looked up.
  auto [name, picture] = !title.empty() && depth == 0 ? std::pair{title, icon}
                                                      : projectTitle(run.ctx, run.app, source, projectId);
  if (!chosen) {
    // A missing version fails the request only at the top level; a missing dependency is reported
    // and skipped.
    if (depth == 0)
      return errorf("у «{}» нет версии для Minecraft {} {}", name, target.gameVersion, loaderTitle(target.loader));
    say(run, fmt::format("Зависимость {} не найдена для {} — пропускаю", name, target.gameVersion));
    return {};
  }
  // Dependencies hit this too, and the calling loop reports their error.
  if (chosen->fileUrl.empty())
    return errorf("автор «{}» запретил скачивание через сторонние лаунчеры. Скачайте файл вручную: {}", name,
                  chosen->pageUrl);

  say(run, "Скачиваю " + name);
  const std::string fileName = sanitizeName(chosen->fileName);
  fs::path dest = target.gameDir / pathFromUtf8(target.subFolder) / pathFromUtf8(fileName);
  if (auto st = downloadVersionFile(run.ctx, *chosen, dest); !st) return st;
  // Old files are removed only after the new one has downloaded, so a failed download leaves the
  // previous version in place.
  removeOldProjectFiles(target.gameDir, target.subFolder, source, projectId, fileName);
  recordContentMeta(target.gameDir, target.subFolder + "/" + fileName,
                    ContentMeta{source, projectId, chosen->id, name, picture});
  run.installed.insert(key);

  // Depths 0 to 4 are installed, and only mods and plugins follow their dependencies.
  if (depth < 4 && (run.type == "mod" || run.type == "plugin")) {
    for (const auto& dep : chosen->deps) {
      // A dependency known only by version id passes that id; one with a project id gets its best
      // version picked.
      auto st = installProjectRec(run, source, dep.ProjectID, dep.ProjectID.empty() ? dep.VersionID : "", "", "",
                                  depth + 1);
      // A failed dependency is reported but does not fail the install.
      if (!st) say(run, "Не удалось поставить зависимость: " + st.error().text());
    }
  }
  return {};
}

Status installContent(App& app, const Context& ctx, Task* task, const InstallRequest& req) {
  if (req.type == "modpack") return installModpack(app, ctx, task, req);
  // Bedrock content is handled separately whether the target kind or the type names it.
  if (req.target.kind == "bedrock" || req.type == "bedrock") return installBedrockContent(app, ctx, task, req);
  auto target = resolveTarget(app, req.target.kind, req.target.id, req.target.world, req.type);
  if (!target) return target.error();
  // Plugins of every server kind that runs them are published for Paper.
  if (target->loader == "paper" || target->loader == "purpur" || target->loader == "crossplay") target->loader = "paper";
  auto run = newInstallRun(app, ctx, task, req.type, std::move(*target));
  return installProjectRec(run, req.source, req.projectId, req.versionId, req.title, req.icon, 0);
}

}  // namespace tavro
