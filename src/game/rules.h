#pragma once
// Operating-system and feature rules of version files: which libraries and argument entries
// apply on the machine a game runs on.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace tavro {

// "name" and "arch" compare exactly; "version" is a regular expression searched in the
// system version. Empty fields ask nothing.
struct OSRule {
  std::string name;
  std::string version;
  std::string arch;
};

// Launcher features a rule can ask for; no feature is ever on here, so callers pass an
// empty set.
using Features = std::map<std::string, bool, std::less<>>;

struct Rule {
  std::string action;  // "allow" or "disallow"
  std::optional<OSRule> os;
  std::optional<Features> features;
};

Json toJson(const OSRule& r);
void fromJson(const Json& j, OSRule& r);
Json toJson(const Rule& r);
void fromJson(const Json& j, Rule& r);

// The answers a machine gives to rules, in the words version files use.
struct OsFacts {
  std::string name;                // "windows", "linux", "osx"
  std::string arch;                // "x86_64", "x86", "arm64"
  std::string version;             // system version the "version" patterns are searched in
  std::string classpathSeparator;  // ";" or ":"
};

// 64-bit Windows 10: the platform the launcher is made for.
OsFacts windowsOsFacts();
// The machine this process runs on (Windows: windowsOsFacts()), read once.
OsFacts hostOsFacts();

// Whether the rule's conditions hold on `os` with `features`. A "version" pattern that does
// not compile does not match.
bool ruleMatches(const Rule& rule, const Features& features, const OsFacts& os);
// An empty list allows; otherwise the last matching rule decides, and none matching
// disallows.
bool rulesAllow(const std::vector<Rule>& rules, const Features& features, const OsFacts& os);

}  // namespace tavro
