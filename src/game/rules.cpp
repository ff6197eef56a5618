/*
 * Provides JSON field tables for rules and evaluates rule lists against a machine's facts and a
 * feature map. A rule matches only when every condition it states holds.
 */
#include "game/rules.h"

#include <re2/re2.h>

#include "core/json_fields.h"

namespace tavro {

namespace {

constexpr auto kOSRuleFields = fieldTable(
    field("name", &OSRule::name),
    field("version", &OSRule::version),
    field("arch", &OSRule::arch));

constexpr auto kRuleFields = fieldTable(
    field("action", &Rule::action),
    field("os", &Rule::os),
    field("features", &Rule::features));

}  // namespace

Json toJson(const OSRule& r) { return kOSRuleFields.write(r); }
void fromJson(const Json& j, OSRule& r) { kOSRuleFields.read(j, r); }
Json toJson(const Rule& r) { return kRuleFields.write(r); }
void fromJson(const Json& j, Rule& r) { kRuleFields.read(j, r); }

OsFacts windowsOsFacts() { return {"windows", "x86_64", "10.0", ";"}; }

bool ruleMatches(const Rule& rule, const Features& features, const OsFacts& os) {
  if (rule.os) {
    const OSRule& want = *rule.os;
    if (!want.name.empty() && want.name != os.name) return false;
    if (!want.arch.empty() && want.arch != os.arch) return false;
    if (!want.version.empty()) {
      RE2::Options opts;
      opts.set_log_errors(false);
      // The pattern is compiled afresh on every call, with error logging off.
      RE2 re(want.version, opts);
      // PartialMatch searches anywhere in the version, so the pattern "^10\." matches "10.0" and
      // "0" matches it too.
      if (!re.ok() || !RE2::PartialMatch(os.version, re)) return false;
    }
  }
  if (rule.features) {
    for (const auto& [name, want] : *rule.features) {
      auto it = features.find(name);
      // A feature missing from the map counts as off, so a rule asking for it to be false matches.
      bool have = it != features.end() && it->second;
      if (have != want) return false;
    }
  }
  return true;
}

bool rulesAllow(const std::vector<Rule>& rules, const Features& features, const OsFacts& os) {
  if (rules.empty()) return true;
  bool allowed = false;
  for (const auto& r : rules)
    if (ruleMatches(r, features, os)) allowed = r.action == "allow";
  return allowed;
}

}  // namespace tavro
