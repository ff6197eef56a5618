/*
 * Builds a merged instance from a base and one or more others. It picks the highest loader version
 * among sources that share the base's game version and loader. The instance is created and saved,
 * reusing the version file of an installed source that matches exactly, or installing otherwise.
 * Next the base's game folder is copied; for each other in turn, only the jars the merged mods
 * folder lacks are added, followed by the rest of its files. The sidecar is rebuilt from all
 * sources, and finally the fixer runs. Along the way the fixer's prio and origin maps record each
 * mod file's source: 0 for the base, k+1 for the k-th other.
 */
#include "modfix/merge.h"

#include <algorithm>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "app/app.h"
#include "core/json_impl.h"
#include "core/log.h"
#include "core/utf8_path.h"
#include "instances/content.h"
#include "modfix/fixer.h"
#include "tasks/task.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/text.h"
#include "util/versions.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// What a merged instance never takes from its base: worlds, logs, the sidecar (merged on its
// own) and per-player files.
const std::set<std::string> kNotFromBase = {"saves", "logs", "crash-reports", "screenshots", "resources",
                                            kContentSidecar, "usercache.json", "servers.dat"};
// From the others also not their mods (taken one by one) and their game options.
std::set<std::string> notFromOthers() {
  // The others lose, besides everything the base loses, their mods folder and options.txt.
  std::set<std::string> s = kNotFromBase;
  s.insert({"mods", "options.txt"});
  return s;
}

bool endsWithJar(const std::string& name) {
  std::string lower = lowerUtf8(name);
  // Case-insensitive: "a.JAR" counts, while a bare ".jar" does not.
  return lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".jar") == 0;
}

void msg(Task* task, const std::string& text) {
  if (task) task->Msg(text);
}

// The first source installed with exactly the merged instance's version and loader: its
// version file can be launched as it is.
const Instance* installedTwin(const std::vector<Instance>& sources, const Instance& merged) {
  // Because the merged loader version may be raised above the base's, the twin can be one of the
  // others, or none at all.
  for (const auto& s : sources)
    if (s.installed && !s.versionId.empty() && s.mcVersion == merged.mcVersion && s.loader == merged.loader &&
        s.loaderVersion == merged.loaderVersion)
      return &s;
  return nullptr;
}

// Copies the other instance's enabled jars that the merged mods folder has in no form; their
// sidecar entries come along. Each copied file's name gets the fixer priority `k`.
Status addMods(fixer& fx, const Instance& other, int k, ContentMetaMap& sidecar) {
  fs::path from = instanceGameDir(fx.a, other) / "mods";
  ContentMetaMap otherMeta = loadContentMeta(instanceGameDir(fx.a, other));
  for (const auto& entry : dirEntriesSorted(from)) {
    std::error_code ec;
    if (!entry.is_regular_file(ec)) continue;
    std::string name = pathToUtf8(entry.path().filename());
    if (!endsWithJar(name)) continue;
    auto target = joinSegment(fx.modsDir, name);
    auto disabledTarget = joinSegment(fx.modsDir, name + std::string(kDisabledSuffix));
    if (!target || !disabledTarget) continue;  // a name this system could not keep anyway
    // Both the plain and the disabled name are checked, so a mod disabled in the merged folder is
    // not added again as enabled. Only exact file names are compared.
    if (tavro::exists(*target) || tavro::exists(*disabledTarget)) continue;
    if (auto st = copyFile(entry.path(), *target); !st) return wrap(st.error(), "копирование " + name);
    // Others are processed in order and existing names are skipped, so a file name keeps the
    // priority of the first source that brought it.
    fx.prio[name] = k;
    fx.origin[name] = other.name;
    if (auto it = otherMeta.find("mods/" + name); it != otherMeta.end()) sidecar["mods/" + name] = it->second;
  }
  // Emplace lets the base and earlier others win over later ones for non-mod keys.
  for (const auto& [key, meta] : otherMeta)
    if (key.rfind("mods/", 0) != 0) sidecar.emplace(key, meta);  // keeps what the sidecar has
  return {};
}

}  // namespace

Result<MergeResult> mergeInstances(App& app, const Context& ctx, Task* task, const std::string& name,
                                   const std::string& baseId, const std::vector<std::string>& otherIds) {
  auto base = getInstance(app, baseId);
  if (!base) return base.error();
  std::vector<Instance> others;
  for (const auto& id : otherIds) {
    // The base is skipped if it is listed among the others.
    if (id == base->id) continue;
    auto other = getInstance(app, id);
    if (!other) return other.error();
    others.push_back(*other);
  }
  // Checked after that skip, so a list holding only the base is refused.
  if (others.empty()) return Error("выберите хотя бы одну сборку, кроме основной");
  if (base->loader.empty() || base->loader == "vanilla")
    return Error("основой выберите сборку с модами — у ванильной нет загрузчика");

  // With the same game version and loader, a base on loader 0.15.0 and an other on 0.16.0 give
  // 0.16.0; others on a different game version do not count.
  std::string loaderVersion = base->loaderVersion;
  for (const auto& o : others)
    if (o.mcVersion == base->mcVersion && o.loader == base->loader && compareVersions(o.loaderVersion, loaderVersion) > 0)
      loaderVersion = o.loaderVersion;

  std::vector<std::string> sourceNames{base->name};
  for (const auto& o : others) sourceNames.push_back(o.name);
  std::string title(trim(name));
  if (title.empty()) {
    // For example, "A + B + C".
    for (const auto& n : sourceNames) title += (title.empty() ? "" : " + ") + n;
  }

  Instance merged = newInstance(title, base->mcVersion, base->loader, loaderVersion);
  merged.color = base->color;
  merged.icon = base->icon;
  merged.memoryMB = base->memoryMB;
  for (const auto& o : others) merged.memoryMB = std::max(merged.memoryMB, o.memoryMB);
  merged.modpack = "Объединение";

  std::vector<Instance> sources{*base};
  sources.insert(sources.end(), others.begin(), others.end());
  // Reusing a twin's version file skips installation. Otherwise the instance is installed and then
  // reloaded, so that `merged` carries what installInstance stored.
  if (const Instance* twin = installedTwin(sources, merged)) {
    merged.versionId = twin->versionId;
    merged.installed = true;
    std::error_code ec;
    // Created here because the copies below write into it.
    fs::create_directories(instanceGameDir(app, merged), ec);
    if (ec) return errorf("mkdir {}: {}", pathToUtf8(instanceGameDir(app, merged)), ec.message());
    if (auto st = saveInstance(app, merged); !st) return st.error();
  } else {
    if (auto st = saveInstance(app, merged); !st) return st.error();
    if (auto st = installInstance(app, ctx, task, merged); !st) return st.error();
    auto installed = getInstance(app, merged.id);
    if (!installed) return installed.error();
    merged = *installed;
  }

  fixer fx = newFixer(app, ctx, task, merged, true);
  fx.rep.title = "Объединение сборок";
  fx.rep.sources = sourceNames;

  msg(task, fmt::format("Копирую «{}»", base->name));
  fs::path gameDir = instanceGameDir(app, merged);
  copyTree(instanceGameDir(app, *base), gameDir, kNotFromBase, true);
  ContentMetaMap sidecar = loadContentMeta(instanceGameDir(app, *base));
  // Every entry left in the mods folder after the base copy gets priority 0, not only jars.
  for (const auto& entry : dirEntriesSorted(fx.modsDir)) {
    std::string file = pathToUtf8(entry.path().filename());
    fx.prio[file] = 0;
    fx.origin[file] = base->name;
  }

  const std::set<std::string> skipOthers = notFromOthers();
  // k + 1, so that the base alone keeps priority 0.
  for (size_t k = 0; k < others.size(); ++k) {
    const Instance& other = others[k];
    msg(task, fmt::format("Добавляю моды из «{}»", other.name));
    if (auto st = addMods(fx, other, static_cast<int>(k + 1), sidecar); !st) return st.error();
    // Runs after addMods, with mods and options.txt excluded, so the other's jars arrive only
    // through addMods.
    copyTree(instanceGameDir(app, other), gameDir, skipOthers, false);
  }
  // The combined sidecar replaces the merged folder's metadata wholesale.
  if (auto st = editContentMeta(gameDir, [&](ContentMetaMap& m) {
        m = sidecar;
        return true;
      });
      !st)
    return st.error();

  msg(task, "Ищу конфликты");
  FixReport rep = fx.run();
  // Reloaded because the fixer may have changed the instance.
  auto after = getInstance(app, merged.id);
  if (!after) return after.error();
  // A report that cannot be written is only logged; the merge still succeeds.
  if (auto st = writeJSON(instanceDir(app, merged.id) / "fix-report.json", toJson(rep)); !st)
    logf("fix report of {} not kept: {}", merged.id, st.error().text());
  return MergeResult{*after, rep};
}

}  // namespace tavro
