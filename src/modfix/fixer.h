#pragma once
// The compatibility fixer: one run over an instance's mods folder that disables unfit,
// duplicate, alternative-conflicting and mutually breaking mods, downloads missing and
// outdated dependencies and raises the loader version, repeating until nothing changes. A
// dry run changes nothing and reports what it would do ("будет: …", "planned").
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalog/records.h"
#include "core/context.h"
#include "core/error.h"
#include "instances/instance.h"
#include "modfix/fix_report.h"
#include "modfix/mod_info.h"

namespace tavro {

struct App;
class Task;

// Ids that stand for the game, Java and the loaders with their built-in parts: never a mod
// to install or disable.
bool isPlatformId(const std::string& id);

// The same entry of a fixer's list: the same file, or for planned downloads the same id.
inline bool sameEntry(const ModInfo& a, const ModInfo& b) {
  return a.file.empty() ? b.file.empty() && a.id == b.id : a.file == b.file;
}

// One run's state. Callers that prepare a run themselves (merging, crash repairs) fill prio,
// origin and the report's title and sources before calling run().
struct fixer {
  App& a;
  Context ctx;
  Task* t = nullptr;  // receives the progress messages; null for the plain check
  Instance inst;
  std::filesystem::path gameDir;
  std::filesystem::path modsDir;
  bool apply = false;
  std::map<std::string, int> prio{};            // file name → priority, lower wins
  std::map<std::string, std::string> origin{};  // file name → where it came from
  std::vector<ModInfo> mods{};  // the folder as it is now; entries without a file are planned downloads
  FixReport rep{};
  std::set<std::string> gone{};   // "file:" + name of disabled files
  std::set<std::string> tried{};  // ids whose download was attempted, "upd:" + file of attempted updates
  std::vector<ModDep> needLdr{};  // loader requirements the current loader does not meet
  // Every loader requirement of the mods: a new loader version must keep meeting those the
  // current one meets.
  std::vector<ModDep> ldrDeps{};

  // Reads the mods folder again, keeping the planned entries.
  void reload();
  // Runs the steps until a pass changes nothing (at most 20 passes); the report.
  FixReport run();
  // Takes the mod out of the list and, in an apply run, renames its file to end in
  // ".disabled".
  void disable(const ModInfo& mod, const std::string& reason);
  // Whether the mod is built for the instance's loader and game version; the reason when not.
  std::pair<bool, std::string> compatible(const ModInfo& mod) const;
  // The newest catalogue version fitting the instance for each installed mod it can find,
  // by file name: Modrinth by SHA-1, then CurseForge by fingerprint when a key is set.
  std::map<std::string, ContentVersion> findReplacements(const std::vector<ModInfo>& list);
  // Downloads a version into the mods folder (verified by the catalogue's digest) and records
  // it in the sidecar; a dry run only names the file.
  Result<std::string> downloadVersion(const std::string& source, const std::string& projectId,
                                      const ContentVersion& v, const std::string& title, const std::string& icon);
  // Downloads the replacement found for `mod` when it is another file than the installed one;
  // the new file's name.
  std::optional<std::string> downloadReplacement(const ModInfo& mod, const std::map<std::string, ContentVersion>& found);
  // Downloads a missing mod by id from Modrinth with its own dependencies; false when it was
  // tried before in this run or cannot be had.
  bool installDep(const std::string& id);

  // The mods of the list that answer to `id`, in list order.
  std::vector<ModInfo> providers(const std::string& id) const;
  // The instance's loader version without a leading game version ("1.20.1-47.2.0" → "47.2.0").
  std::string loaderVersion() const;

  void msg(const std::string& text) const;
  // Appends an action; in a dry run every kind but "planned" reads "будет: " + detail.
  void act(const std::string& kind, const std::string& mod, const std::string& detail);
  // Appends a problem unless the same mod and detail are already reported.
  void problem(const std::string& severity, const std::string& mod, const std::string& detail);
  // Takes the mod out of the list without touching its file.
  void drop(const ModInfo& mod);
  bool inList(const ModInfo& mod) const;
  // `id` is a member of a group of mods doing the same job of which some member is installed.
  bool inGroupWithKeeper(const std::string& id) const;

  // The steps, in the order of a pass; each says whether it changed something.
  bool stepCompat();
  bool stepDuplicates();
  bool stepAlternatives();
  bool stepBreaks();
  bool stepDeps();
  bool stepLoader();

  // Ids downloaded (or replaced by a newer file) during the current dependency step: present
  // once the folder is read again, so a second mod needing one of them waits for that.
  std::set<std::string> fetchedNow{};

  struct CachedMod {
    uintmax_t size = 0;
    std::filesystem::file_time_type mtime{};
    ModInfo mod{};
  };
  // Jars read by an earlier reload, by file name: an apply run reads the folder after each
  // changing step, and most files are the same as before.
  std::map<std::string, CachedMod> jarCache{};
};

fixer newFixer(App& app, const Context& ctx, Task* task, const Instance& inst, bool apply);

// "Проверка модов": a run over the instance; an apply run keeps its report in
// instance folder / "fix-report.json".
FixReport checkInstance(App& app, const Context& ctx, Task* task, const Instance& inst, bool apply);

// The Modrinth project and the best version for the instance of a mod known by id: its slug
// alias, the id itself, then the id with "-" for "_".
struct ResolvedProject {
  std::string projectId;
  ContentVersion version;
};
std::optional<ResolvedProject> resolveProject(fixer& fx, const std::string& id);

}  // namespace tavro
