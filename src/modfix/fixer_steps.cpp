// The steps for unfit and conflicting mods: compatibility, duplicates, alternatives, breaks.
#include <fmt/core.h>

#include <algorithm>
#include <map>

#include "modfix/fixer.h"
#include "modfix/version_range.h"
#include "util/versions.h"

namespace tavro {
namespace {

// Mods that do the same job and must not be installed together, with the members preferred
// per instance loader.
struct AltGroup {
  std::string name;
  std::vector<std::string> members;
  std::map<std::string, std::vector<std::string>> preferred;  // loader → member ids, best first
};

// optifabric and optifine belong to both the graphics and shader groups, so such a mod is judged
// in each of them.
const std::vector<AltGroup>& altGroups() {
  static const std::vector<AltGroup> kGroups = {
      {"ускорение графики",
       {"sodium", "embeddium", "rubidium", "magnesium", "canvas", "optifabric", "optifine"},
       {{"fabric", {"sodium"}}, {"quilt", {"sodium"}}, {"forge", {"embeddium", "rubidium"}},
        {"neoforge", {"sodium", "embeddium"}}}},
      {"шейдеры",
       {"iris", "oculus", "optifabric", "optifine"},
       {{"fabric", {"iris"}}, {"quilt", {"iris"}}, {"forge", {"oculus"}}, {"neoforge", {"iris", "oculus"}}}},
      {"освещение", {"starlight", "scalablelux", "phosphor"}, {}},
      {"оптимизация логики",
       {"lithium", "radium", "canary"},
       {{"fabric", {"lithium"}}, {"quilt", {"lithium"}}, {"forge", {"radium", "canary"}}, {"neoforge", {"lithium"}}}},
      {"динамический свет", {"lambdynlights", "sodiumdynamiclights", "dynamiclightsreforged", "ryoamiclights"}, {}},
  };
  return kGroups;
}

bool contains(const std::vector<std::string>& list, const std::string& x) {
  return std::find(list.begin(), list.end(), x) != list.end();
}

// Position in the loader's preferred list, else 10 + position in the group.
size_t rank(const AltGroup& g, const std::string& loader, const std::string& id) {
  if (auto pref = g.preferred.find(loader); pref != g.preferred.end()) {
    auto at = std::find(pref->second.begin(), pref->second.end(), id);
    if (at != pref->second.end()) return static_cast<size_t>(at - pref->second.begin());
  }
  return 10 + static_cast<size_t>(std::find(g.members.begin(), g.members.end(), id) - g.members.begin());
}

}  // namespace

// Planned entries count as installed members, and the id itself would count if present. stepDeps
// calls this only when nothing provides the id.
bool fixer::inGroupWithKeeper(const std::string& id) const {
  for (const auto& g : altGroups()) {
    if (!contains(g.members, id)) continue;
    if (std::any_of(mods.begin(), mods.end(), [&](const ModInfo& m) { return contains(g.members, m.id); }))
      return true;
  }
  return false;
}

bool fixer::stepCompat() {
  std::vector<std::pair<ModInfo, std::string>> unfit;
  for (const auto& m : mods) {
    // Planned entries are skipped because they have no jar metadata to judge.
    if (m.file.empty()) continue;
    if (auto [fit, reason] = compatible(m); !fit) unfit.emplace_back(m, reason);
  }
  if (unfit.empty()) return false;
  const std::string loader = loaderTitle(inst.loader);
  msg(fmt::format("Подбираю версии {} модов под {} {}", unfit.size(), loader, inst.mcVersion));
  std::map<std::string, ContentVersion> found;
  // Catalogue lookups happen only in an apply run. A dry run finds no replacement and plans every
  // unfit mod.
  if (apply) {
    std::vector<ModInfo> list;
    for (const auto& [m, reason] : unfit) list.push_back(m);
    found = findReplacements(list);
  }
  for (const auto& [m, reason] : unfit) {
    if (auto name = downloadReplacement(m, found)) {
      disable(m, reason);
      act("ported", m.title(), "скачана подходящая версия " + *name);
      continue;
    }
    if (apply) {
      disable(m, reason + ", подходящей версии не нашлось");
      problem("warning", m.title(), "нет версии для " + loader + " " + inst.mcVersion + " — мод выключен");
    } else {
      act("planned", m.title(), reason + " — поищу подходящую версию, иначе выключу");
      // The dry run only drops the mod, without marking it gone, which is why run() does not
      // reload outside apply mode.
      drop(m);
    }
  }
  // Any unfit mod counts as a change, so run() goes on to another pass.
  return true;
}

bool fixer::stepDuplicates() {
  std::map<std::string, std::vector<ModInfo>> byId;
  for (const auto& m : mods)
    if (!m.id.empty() && !m.file.empty()) byId[m.id].push_back(m);
  bool changed = false;
  for (auto& [id, group] : byId) {
    if (group.size() < 2) continue;
    // The newest version is kept. Equal versions keep the lower priority number, and full ties
    // keep the folder order, since the sort is stable.
    std::stable_sort(group.begin(), group.end(), [](const ModInfo& x, const ModInfo& y) {
      int c = compareVersions(x.version, y.version);
      return c != 0 ? c > 0 : x.priority < y.priority;
    });
    for (size_t i = 1; i < group.size(); ++i) disable(group[i], "дубликат, оставлена версия " + group[0].version);
    changed = true;
  }
  return changed;
}

bool fixer::stepAlternatives() {
  bool changed = false;
  for (const auto& g : altGroups()) {
    std::vector<ModInfo> found;
    // Planned entries are included here, so a planned download that loses to an installed member
    // is dropped with a disabled action.
    for (const auto& m : mods)
      if (contains(g.members, m.id)) found.push_back(m);
    if (found.size() < 2) continue;
    std::stable_sort(found.begin(), found.end(), [&](const ModInfo& x, const ModInfo& y) {
      // A caller's priority beats the loader preference. For example, a member with priority 0
      // beats one with priority 1 even if it ranks lower.
      if (x.priority != y.priority) return x.priority < y.priority;
      return rank(g, inst.loader, x.id) < rank(g, inst.loader, y.id);
    });
    const ModInfo& keeper = found.front();
    for (size_t i = 1; i < found.size(); ++i) {
      // Copies of the keeper itself are the duplicates step's.
      if (found[i].id == keeper.id) continue;
      disable(found[i], "конфликтует с " + keeper.title() + " (" + g.name + "), оставлен " + keeper.title());
      changed = true;
    }
  }
  return changed;
}

// Each call disables at most one mod and returns true, so the next pass re-reads the list before
// judging the next break. Conflicts only produce warnings.
bool fixer::stepBreaks() {
  // The mods other than `m` that depend on one of its ids.
  auto dependents = [&](const ModInfo& m) {
    const auto ids = m.ids();
    return std::count_if(mods.begin(), mods.end(), [&](const ModInfo& other) {
      if (sameEntry(other, m)) return false;
      return std::any_of(other.depends.begin(), other.depends.end(), [&](const ModDep& d) { return contains(ids, d.id); });
    });
  };
  const std::vector<ModInfo> snapshot = mods;
  for (const auto& m : snapshot) {
    for (const auto& b : m.breaks) {
      if (isPlatformId(b.id)) continue;
      for (const auto& x : providers(b.id)) {
        if (sameEntry(x, m)) continue;
        // The break applies only when the other mod's version is known to fall in the range.
        if (!versionSatisfies(x.versionOf(b.id), b.range, b.maven).satisfied) continue;
        // The lower priority number stays. On equal priority the mod with fewer dependants is
        // dropped, and a tie drops x. For example, m at priority 0 against x at priority 1
        // disables x.
        bool dropM = x.priority != m.priority ? x.priority < m.priority : dependents(m) < dependents(x);
        const ModInfo& off = dropM ? m : x;
        const ModInfo& kept = dropM ? x : m;
        disable(off, "несовместим с " + kept.title());
        return true;
      }
    }
    for (const auto& c : m.conflicts)
      for (const auto& x : providers(c.id))
        if (!sameEntry(x, m)) problem("warning", m.title(), "автор предупреждает о проблемах вместе с " + x.title());
  }
  return false;
}

}  // namespace tavro
