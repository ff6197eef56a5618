#pragma once
// Merging instances: a new instance with the base's game version, loader and files, the mods
// of the others that it lacks, then an apply run of the fixer to settle duplicates, conflicts
// and missing dependencies. The sources are only read.
#include <string>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "instances/instance.h"
#include "modfix/fix_report.h"

namespace tavro {

struct App;
class Task;

struct MergeResult {
  Instance instance;  // as the fixer left it
  FixReport report;   // "Объединение сборок", with the source names
};

// Runs inside a task. `name` may be blank (the source names joined by " + "); other ids equal
// to the base id are ignored.
Result<MergeResult> mergeInstances(App& app, const Context& ctx, Task* task, const std::string& name,
                                   const std::string& baseId, const std::vector<std::string>& otherIds);

}  // namespace tavro
