#pragma once
// What one run of the fixer did and found, as the web client shows it and as
// fix-report.json keeps it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"

namespace tavro {

// One change, in the order performed. `kind` is "disabled", "ported", "updated", "installed",
// "loader" or "planned"; `mod` a mod's title, a loader's title or a mod id.
struct FixAction {
  std::string kind;
  std::string mod;
  std::string detail;
};

// Something left for the user; `severity` is "warning" or "error".
struct FixProblem {
  std::string severity;
  std::string mod;
  std::string detail;
};

struct FixReport {
  std::string title;  // "Проверка модов", "Исправление вылета", "Объединение сборок"
  std::string instanceId;
  std::string instance;
  bool applied = false;
  int64_t mods = 0;  // mods with a file left when the run ended
  std::vector<FixAction> actions;
  std::vector<FixProblem> problems;
  std::vector<std::string> sources;  // merged instances; omitted when empty
  int64_t created = 0;               // Unix seconds
};

Json toJson(const FixAction& a);
Json toJson(const FixProblem& p);
Json toJson(const FixReport& r);

}  // namespace tavro
