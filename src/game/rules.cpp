#include "game/rules.h"

#include <re2/re2.h>

#include "core/json_impl.h"

namespace tavro {

Json toJson(const OSRule& r) { return Json{{"name", r.name}, {"version", r.version}, {"arch", r.arch}}; }

void fromJson(const Json& j, OSRule& r) {
  jget(j, "name", r.name);
  jget(j, "version", r.version);
  jget(j, "arch", r.arch);
}

Json toJson(const Rule& r) {
  Json j = Json::object();
  j["action"] = r.action;
  j["os"] = r.os ? toJson(*r.os) : Json(nullptr);
  j["features"] = Json(nullptr);
  if (r.features) {
    j["features"] = Json::object();
    for (const auto& [name, on] : *r.features) j["features"][name] = on;
  }
  return j;
}

void fromJson(const Json& j, Rule& r) {
  jget(j, "action", r.action);
  if (const Json* os = jfind(j, "os"); os && os->is_object()) fromJson(*os, r.os.emplace());
  if (const Json* f = jfind(j, "features"); f && f->is_object()) {
    Features& features = r.features.emplace();
    for (auto it = f->begin(); it != f->end(); ++it)
      if (it->is_boolean()) features[it.key()] = it->get<bool>();
  }
}

Json toJson(const std::vector<Rule>& rules) {
  Json j = Json::array();
  for (const auto& r : rules) j.push_back(toJson(r));
  return j;
}

void fromJson(const Json& j, std::vector<Rule>& rules) {
  rules.clear();
  if (!j.is_array()) return;
  for (const auto& item : j) {
    if (!item.is_object()) continue;
    fromJson(item, rules.emplace_back());
  }
}

OsFacts windowsOsFacts() { return {"windows", "x86_64", "10.0", ";"}; }

bool ruleMatches(const Rule& rule, const Features& features, const OsFacts& os) {
  if (rule.os) {
    const OSRule& want = *rule.os;
    if (!want.name.empty() && want.name != os.name) return false;
    if (!want.arch.empty() && want.arch != os.arch) return false;
    if (!want.version.empty()) {
      RE2::Options opts;
      opts.set_log_errors(false);
      RE2 re(want.version, opts);
      if (!re.ok() || !RE2::PartialMatch(os.version, re)) return false;
    }
  }
  if (rule.features) {
    for (const auto& [name, want] : *rule.features) {
      auto it = features.find(name);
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
