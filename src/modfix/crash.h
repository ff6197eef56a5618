#pragma once
// Reading a crashed game's output, newest crash report and latest.log for the complaints
// loaders and the game print, and turning them into suspects: installed mods to switch off
// and missing mods to download. A crash repair then does what the user ticked and runs the
// whole fixer over the instance.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/json.h"
#include "instances/instance.h"
#include "modfix/fix_report.h"
#include "modfix/mod_info.h"

namespace tavro {

struct App;
class Task;

struct CrashSuspect {
  std::string id;      // mod id
  std::string title;   // an installed mod's title; a missing mod's id
  std::string file;    // an installed mod's file name; omitted when empty
  std::string reason;  // why it is suspected
  std::string action;  // "disable" or "install"
};

Json toJson(const CrashSuspect& s);

// Each log source is read only this far back, so a log of any size costs the same.
inline constexpr size_t kCrashTailBytes = 400'000;
inline constexpr size_t kCrashOutputLines = 4'000;

// The suspects named in `text`, given the installed mods in folder order: install suggestions
// first, then switching off, each group by title.
std::vector<CrashSuspect> suspectsInText(std::string_view text, const std::vector<ModInfo>& installed);

// The suspects of the instance's last crash, from the game's output kept by this process, the
// newest crash report and latest.log. Missing logs and folders contribute nothing; a cancelled
// context stops reading the mods folder.
std::vector<CrashSuspect> crashSuspects(App& app, const Context& ctx, const Instance& inst);

// The file in `folder` (not a folder) whose name ends with `suffix` and whose modification
// time in whole seconds is the latest, the first in directory order among equals; empty
// when there is none or the folder cannot be read.
std::filesystem::path newestFile(const std::filesystem::path& folder, std::string_view suffix);

// The last `n` bytes of the file (all of it when shorter); empty when it cannot be read.
// Only those bytes are read.
std::string tailFile(const std::filesystem::path& path, size_t n);

// "Исправление вылета": switches off the mods of the folder with these file names (names that
// match none are ignored), downloads these mod ids (each once, skipping ids that a mod of the
// folder already answers to), runs the whole fixer and keeps the report in
// instance folder / "fix-report.json".
FixReport applyCrashFix(App& app, const Context& ctx, Task* task, const Instance& inst,
                        const std::vector<std::string>& disable, const std::vector<std::string>& install);

}  // namespace tavro
