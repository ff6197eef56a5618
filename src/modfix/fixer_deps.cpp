// The steps for dependencies and the loader, and downloading a missing mod by its id.
#include <fmt/core.h>

#include <algorithm>
#include <map>

#include "catalog/install.h"
#include "catalog/modrinth.h"
#include "instances/content.h"
#include "instances/loader_install.h"
#include "instances/loader_versions.h"
#include "modfix/fixer.h"
#include "modfix/version_range.h"
#include "util/names.h"

namespace tavro {
namespace {

// Modrinth slugs of mods whose id is not their slug.
const std::map<std::string, std::string>& slugAliases() {
  // These slugs are tried before the id itself. Entries whose slug equals the id are harmless
  // because resolveProject skips repeated candidates.
  static const std::map<std::string, std::string> kAliases = {
      {"fabric", "fabric-api"},
      {"fabric-api-base", "fabric-api"},
      {"cloth_config", "cloth-config"},
      {"cloth-config2", "cloth-config"},
      {"architectury", "architectury-api"},
      {"geckolib3", "geckolib"},
      {"fabric_language_kotlin", "fabric-language-kotlin"},
      {"kotlinforforge", "kotlin-for-forge"},
      {"yet_another_config_lib_v3", "yacl"},
      {"yet-another-config-lib", "yacl"},
      {"forgeconfigapiport", "forge-config-api-port"},
      {"puzzleslib", "puzzles-lib"},
      {"bookshelf", "bookshelf-lib"},
      {"owo", "owo-lib"},
      {"resourcefullib", "resourceful-lib"},
      {"prism", "prism-lib"},
      {"fzzy_config", "fzzy-config"},
      {"roughlyenoughitems", "rei"},
      {"ferritecore", "ferrite-core"},
      {"cristellib", "cristel-lib"},
      {"supermartijn642corelib", "supermartijn642s-core-lib"},
      {"supermartijn642configlib", "supermartijn642s-config-lib"},
      {"collective", "collective"},
      {"playeranimator", "playeranimator"},
      {"placebo", "placebo"},
      {"sophisticatedcore", "sophisticated-core"},
  };
  return kAliases;
}

// The other shader mod, which dependants of either accept.
std::string shaderSwap(const std::string& id) {
  // This is used only when a shader mod needs a graphics mod that conflicts with the kept one, so
  // the other shader mod can stand in for it.
  if (id == "iris") return "oculus";
  if (id == "oculus") return "iris";
  return "";
}

bool isLoaderDep(const std::string& id) {
  return id == "forge" || id == "neoforge" || id == "fabricloader" || id == "fabric-loader" || id == "quilt_loader";
}

// Whether a loader dependency concerns an instance of `loader`.
bool loaderDepApplies(const std::string& id, const std::string& loader) {
  // A "forge" dependency counts only on forge, so a neoforge instance ignores it. "fabricloader"
  // counts only on fabric, and "quilt_loader" only on quilt.
  if (id == "forge" || id == "neoforge") return loader == id;
  if (id == "fabricloader" || id == "fabric-loader") return loader == "fabric";
  return id == "quilt_loader" && loader == "quilt";
}

}  // namespace

// For "cloth_config" the candidates are "cloth-config" (alias) and "cloth_config". The hyphenated
// form repeats the alias and is skipped. The first candidate that is a mod project and has a best
// version for the instance wins, and each candidate tried costs requests.
std::optional<ResolvedProject> resolveProject(fixer& fx, const std::string& id) {
  std::vector<std::string> candidates;
  auto add = [&](const std::string& slug) {
    if (!slug.empty() && std::find(candidates.begin(), candidates.end(), slug) == candidates.end())
      candidates.push_back(slug);
  };
  if (auto alias = slugAliases().find(id); alias != slugAliases().end()) add(alias->second);
  add(id);
  std::string hyphens = id;
  std::replace(hyphens.begin(), hyphens.end(), '_', '-');
  add(hyphens);
  for (const auto& slug : candidates) {
    auto project = modrinthProject(fx.ctx, fx.a, slug);
    if (!project || project->project_type != "mod") continue;
    auto versions = modrinthVersions(fx.ctx, fx.a, project->id, "mod", fx.inst.mcVersion, fx.inst.loader);
    if (!versions) continue;
    if (const ContentVersion* best = pickBestVersion(*versions)) return ResolvedProject{project->id, *best};
  }
  return std::nullopt;
}

bool fixer::installDep(const std::string& id) {
  // The tried set spans the whole run, so each id gets one attempt. A second call returns false
  // even when the first one succeeded.
  if (!tried.insert(id).second) return false;
  if (!apply) {
    act("planned", id, "не хватает — попробую скачать с Modrinth");
    ModInfo planned;
    planned.id = id;
    planned.name = id;
    // The planned entry has no file, so providers() finds it and later dependants stop treating
    // the id as missing. reload() also keeps it.
    mods.push_back(std::move(planned));
    return true;
  }
  msg("Скачиваю недостающий мод " + id);
  auto found = resolveProject(*this, id);
  if (!found) return false;
  auto [title, icon] = projectTitle(ctx, a, "modrinth", found->projectId);
  auto run = newInstallRun(a, ctx, t, "mod", ResolvedTarget{gameDir, "mods", inst.mcVersion, inst.loader});
  // Depth 0 starts the installer's own dependency walk, so the mod's own requirements come with
  // it.
  if (!installProjectRec(run, "modrinth", found->projectId, found->version.id, title, icon, 0)) return false;
  // The new file may carry a name that was disabled earlier in this run.
  gone.erase("file:" + sanitizeName(found->version.fileName));
  act("installed", title, "скачан, его требовал другой мод");
  // The new file is not in the list until the folder is read again. fetchedNow keeps other
  // dependants in this step from asking for the id again.
  fetchedNow.insert(id);
  return true;
}

bool fixer::stepDeps() {
  // The loader lists are rebuilt each pass, so stepLoader, which runs next, sees only the
  // requirements of mods still in the list.
  needLdr.clear();
  ldrDeps.clear();
  fetchedNow.clear();
  bool changed = false;
  // disable and installDep change mods inside the loop, so the walk uses a copy. inList skips mods
  // already disabled earlier in this step, and planned entries are skipped because they have no
  // file.
  const std::vector<ModInfo> snapshot = mods;
  for (const auto& m : snapshot) {
    if (m.file.empty() || !inList(m)) continue;
    for (const auto& d : m.depends) {
      if (isLoaderDep(d.id)) {
        static const std::set<std::string> kModded = {"forge", "neoforge", "fabric", "quilt"};
        if (!kModded.count(inst.loader) || !loaderDepApplies(d.id, inst.loader)) continue;
        ldrDeps.push_back(d);
        // A requirement the version code cannot judge counts as met and never triggers a loader
        // update.
        auto r = versionSatisfies(loaderVersion(), d.range, d.maven);
        if (r.known && !r.satisfied) needLdr.push_back(d);
        continue;
      }
      if (isPlatformId(d.id)) continue;
      const auto present = providers(d.id);
      if (!present.empty()) {
        if (std::any_of(present.begin(), present.end(), [&](const ModInfo& p) {
              return versionSatisfies(p.versionOf(d.id), d.range, d.maven).satisfied;
            }))
          continue;
        const ModInfo& p = present.front();
        // Only the first provider is offered an update, once per file per run through the "upd:"
        // key. A dry run goes straight to the warning.
        if (apply && !p.file.empty() && tried.insert("upd:" + p.file).second) {
          if (auto name = downloadReplacement(p, findReplacements({p}))) {
            disable(p, "заменён на " + *name);
            act("updated", p.title(), "обновлён: " + m.title() + " требует версию " + d.range);
            // Every id of the replaced mod is marked fetched, so dependants of its provided ids
            // wait for the re-read too.
            for (const auto& id : p.ids()) fetchedNow.insert(id);
            changed = true;
            continue;
          }
        }
        problem("warning", m.title(), "просит " + p.title() + " версии " + d.range + ", а стоит " + p.versionOf(d.id));
        continue;
      }
      // Downloaded or replaced a moment ago by this step: present once the folder is read
      // again, not missing.
      if (fetchedNow.count(d.id)) continue;
      // Downloading an alternative to a kept mod would only be disabled again by stepAlternatives,
      // so the dependant is disabled instead. For example, iris on a forge instance that kept
      // embeddium needs sodium, so oculus is installed and iris is turned off. The break skips the
      // disabled mod's remaining dependencies.
      if (inGroupWithKeeper(d.id)) {
        const std::string partner = shaderSwap(m.id);
        if (!partner.empty() && providers(partner).empty() && installDep(partner))
          disable(m, "нужен " + d.id + ", а оставлен другой мод того же типа — вместо него поставлен " + partner);
        else
          disable(m, "нужен " + d.id + ", который конфликтует с оставленными модами");
        changed = true;
        break;
      }
      if (installDep(d.id)) {
        changed = true;
        continue;
      }
      // A mod that cannot get its dependency is disabled, and an error tells the user to find the
      // dependency by hand.
      disable(m, "не хватает мода «" + d.id + "», а скачать его не получилось");
      problem("error", m.title(), "нужен мод «" + d.id + "» — найдите его вручную в каталоге");
      changed = true;
      break;
    }
  }
  return changed;
}

// It acts on needLdr filled by stepDeps earlier in the same pass and picks the first version, in
// the list's order, that meets every loader requirement still in force.
bool fixer::stepLoader() {
  if (needLdr.empty()) return false;
  const std::string title = loaderTitle(inst.loader);
  auto list = loaderVersions(ctx, a, inst.loader, inst.mcVersion);
  if (!list) {
    problem("warning", title, "моды просят более новую версию загрузчика, но список версий недоступен");
    return false;
  }
  const std::string prefix = inst.mcVersion + "-";
  const LoaderVersion* fit = nullptr;
  for (const auto& v : *list) {
    // Versions are stripped of the game prefix like loaderVersion(), so "1.20.1-47.3.0" is checked
    // as "47.3.0".
    std::string plain = v.version.starts_with(prefix) ? v.version.substr(prefix.size()) : v.version;
    if (std::none_of(ldrDeps.begin(), ldrDeps.end(), [&](const ModDep& d) {
          auto r = versionSatisfies(plain, d.range, d.maven);
          return r.known && !r.satisfied;
        })) {
      fit = &v;
      break;
    }
  }
  if (!fit) {
    problem("error", title, "моды требуют версию загрузчика, которой нет для Minecraft " + inst.mcVersion);
    return false;
  }
  const std::string target = fit->version;
  if (!apply) {
    // Later passes of a dry run find the same old loader: one plan is enough.
    if (tried.insert("loader:" + target).second) act("planned", title, "обновлю до " + target);
    needLdr.clear();
    // Returning false with needLdr cleared keeps a dry run from counting this as a change. The
    // "loader:" key lets later passes add no second plan.
    return false;
  }
  msg(fmt::format("Обновляю {} до {}", title, target));
  auto versionId = installLoader(a, ctx, t, inst.loader, inst.mcVersion, target);
  if (!versionId) {
    problem("error", title, "не удалось обновить загрузчик: " + versionId.error().text());
    return false;
  }
  const std::string old = inst.loaderVersion;
  // The stored copy replaces inst, so later loaderVersion() calls and requirement checks use the
  // new loader version.
  auto stored = updateInstance(a, inst.id, [&](Instance& i) -> Status {
    i.versionId = *versionId;
    i.loaderVersion = target;
    return {};
  });
  if (!stored) {
    problem("error", title, "не удалось обновить загрузчик: " + stored.error().text());
    return false;
  }
  inst = *stored;
  act("loader", title, "обновлён с " + old + " до " + target + " — этого требуют моды");
  needLdr.clear();
  return true;
}

}  // namespace tavro
