/*
 * Decides whether a version meets a dependency range and returns a RangeCheck that marks ranges it
 * cannot judge as unknown. npm-like ranges are split on "||" into alternatives of
 * whitespace-separated comparators. These are judged with a semver ordering when both sides parse
 * as semver, and with compareVersions otherwise. Maven ranges are split into bracketed sets, and
 * any one of them may hold. Build metadata after "+" is dropped before comparing.
 */
#include "modfix/version_range.h"

#include <re2/re2.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "util/text.h"
#include "util/versions.h"

namespace tavro {
namespace {

constexpr RangeCheck kHolds{true, true};
constexpr RangeCheck kFails{false, true};
constexpr RangeCheck kUnknown{true, false};

int sign(int v) { return (v > 0) - (v < 0); }

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The result always has at least one piece, and empty pieces are kept: "1..2" gives "1", "", "2".
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (size_t start = 0;;) {
    size_t end = s.find(sep, start);
    out.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

// Build metadata never takes part in an ordering.
std::string_view withoutBuild(std::string_view v) { return v.substr(0, v.find('+')); }

struct SemVer {
  std::vector<std::string_view> core;        // numbers
  std::vector<std::string_view> prerelease;  // empty for a release
};

// A version whose part before any "-" is dot-separated numbers; nothing otherwise.
std::optional<SemVer> parseSemVer(std::string_view v) {
  // "1.20.1-rc.2" gives core 1, 20, 1 and pre-release rc, 2; "1.20a" or an empty string gives
  // nothing, because each core piece must be non-empty digits.
  size_t dash = v.find('-');
  SemVer out{split(v.substr(0, dash), '.'), {}};
  if (!std::all_of(out.core.begin(), out.core.end(), allDigits)) return std::nullopt;
  if (dash != std::string_view::npos) out.prerelease = split(v.substr(dash + 1), '.');
  return out;
}

// Numeric identifiers by value and below all others, others byte-wise; an empty one (as in
// "1.20-", the lowest pre-release) below everything.
int compareIdentifiers(std::string_view a, std::string_view b) {
  // With one side empty this gives -1 or 1, and with both empty it gives 0.
  if (a.empty() || b.empty()) return int(!a.empty()) - int(!b.empty());
  bool na = allDigits(a), nb = allDigits(b);
  if (na && nb) return compareVersions(a, b);
  if (na != nb) return na ? -1 : 1;
  return sign(a.compare(b));
}

int compareSemVer(const SemVer& a, const SemVer& b) {
  // Missing core parts count as "0", so "1.20" equals "1.20.0".
  for (size_t i = 0; i < std::max(a.core.size(), b.core.size()); ++i) {
    std::string_view x = i < a.core.size() ? a.core[i] : "0";
    std::string_view y = i < b.core.size() ? b.core[i] : "0";
    if (int c = compareVersions(x, y)) return c;
  }
  // A release ranks above any pre-release of the same core: 1.0 > 1.0-rc.
  if (a.prerelease.empty() || b.prerelease.empty())
    return int(a.prerelease.empty()) - int(b.prerelease.empty());
  for (size_t i = 0; i < std::min(a.prerelease.size(), b.prerelease.size()); ++i)
    if (int c = compareIdentifiers(a.prerelease[i], b.prerelease[i])) return c;
  // When the shared identifiers are equal, the longer list ranks higher: "1.0-rc" < "1.0-rc.1".
  return sign(int(a.prerelease.size()) - int(b.prerelease.size()));
}

// Both without build metadata.
int compareForRange(std::string_view version, std::string_view text) {
  auto a = parseSemVer(version);
  auto b = parseSemVer(text);
  if (a && b) return compareSemVer(*a, *b);
  return compareVersions(version, text);
}

// Splits the text into runs of digits or runs of letters and skips every other character:
// "1.20.1-pre2" gives 1, 20, 1, pre, 2.
std::vector<std::string_view> components(std::string_view s) {
  std::vector<std::string_view> out;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  for (size_t i = 0; i < s.size();) {
    bool (*same)(char) = digit(s[i]) ? +digit : letter(s[i]) ? +letter : nullptr;
    if (!same) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < s.size() && same(s[i])) ++i;
    out.push_back(s.substr(start, i - start));
  }
  return out;
}

// The first n components of the requirement (fewer when it has fewer) equal the version's.
bool leadingComponentsEqual(std::string_view version, std::string_view text, size_t n) {
  auto v = components(version);
  auto t = components(text);
  n = std::min(n, t.size());
  return v.size() >= n && std::equal(t.begin(), t.begin() + n, v.begin());
}

bool comparatorHolds(std::string_view version, std::string_view op, std::string_view text) {
  if (text == "*") return true;
  std::string stripped(withoutBuild(text));
  if (stripped.find_first_of("xX*") != std::string::npos) {
    // Wildcard parts are cut out and trailing dots are trimmed: "1.20.x" and "1.20.*" both become
    // "1.20".
    for (const char* piece : {".x", ".X", ".*"})
      for (size_t at; (at = stripped.find(piece)) != std::string::npos;) stripped.erase(at, 2);
    while (stripped.ends_with('.')) stripped.pop_back();
    // A plain or "=" wildcard matches the prefix only at a "." or "-" boundary, so "1.20" matches
    // 1.20, 1.20.4 and 1.20-rc but not 1.200.
    if (op.empty() || op == "=") {
      return version == stripped ||
             (version.starts_with(stripped) && version.size() > stripped.size() &&
              (version[stripped.size()] == '.' || version[stripped.size()] == '-'));
    }
  }
  int c = compareForRange(version, stripped);
  if (op.empty() || op == "=") return c == 0;
  if (op == ">=") return c >= 0;
  if (op == "<=") return c <= 0;
  if (op == ">") return c > 0;
  if (op == "<") return c < 0;
  // Only "^" and "~" reach this point, since the pattern admits no other operator. Both need at
  // least the given version. "^" also needs the same first component and "~" the same first two:
  // "~1.20" fails for 1.21.0, while "^1.20" holds for it.
  return c >= 0 && leadingComponentsEqual(version, stripped, op == "^" ? 1 : 2);
}

}  // namespace

RangeCheck versionSatisfies(std::string_view version, std::string_view range, bool maven) {
  range = trim(range);
  // An empty or "*" range holds even for an empty version; any other range makes an empty version
  // unknown.
  if (range.empty() || range == "*") return kHolds;
  if (version.empty()) return kUnknown;
  if (maven) return mavenRangeOK(version, range);
  for (size_t start = 0;;) {
    size_t end = range.find("||", start);
    // Alternatives are tried left to right: one that holds wins, but one that cannot be judged
    // ends the search as unknown, even if a later one would hold.
    RangeCheck r = semverAllOK(version, trim(range.substr(start, end == std::string_view::npos ? end : end - start)));
    if (!r.known) return kUnknown;
    if (r.satisfied) return kHolds;
    if (end == std::string_view::npos) return kFails;
    start = end + 2;
  }
}

RangeCheck semverAllOK(std::string_view version, std::string_view alternative) {
  alternative = trim(alternative);
  if (alternative.empty() || alternative == "*") return kHolds;
  static const RE2 kComparator(R"((>=|<=|>|<|=|\^|~)?\s*v?(.+))", RE2::Latin1);
  version = withoutBuild(version);
  bool holds = true;
  // Each whitespace-separated token is one comparator, and all of them must hold. For example,
  // ">=1.20 <1.21" holds for 1.20.4, since its core 1, 20, 4 is above 1, 20, 0 and below 1, 21.
  for (size_t i = 0; i < alternative.size();) {
    size_t end = alternative.find_first_of(" \t\n\r\f\v", i);
    if (end == std::string_view::npos) end = alternative.size();
    std::string_view token = alternative.substr(i, end - i);
    i = end + 1;
    if (token.empty()) continue;
    re2::StringPiece op, text;
    if (!RE2::FullMatch(token, kComparator, &op, &text)) return kUnknown;
    // Once holds is false, later comparators are no longer evaluated, but a token the pattern
    // rejects still makes the result unknown.
    holds = holds && comparatorHolds(version, {op.data(), op.size()}, {text.data(), text.size()});
  }
  return holds ? kHolds : kFails;
}

RangeCheck mavenRangeOK(std::string_view version, std::string_view range) {
  // Text with no bracket, such as a bare "1.20", puts no bound on the version and always holds.
  if (range.find_first_of("[(") == std::string_view::npos) return kHolds;
  std::vector<std::string_view> sets;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < range.size(); ++i) {
    char c = range[i];
    if (c == '[' || c == '(') ++depth;
    if (c == ']' || c == ')') --depth;
    // Only commas outside brackets split sets: "[1.0,2.0),[3.0,)" gives two sets.
    if (c == ',' && depth == 0) {
      sets.push_back(range.substr(start, i - start));
      start = i + 1;
    }
  }
  sets.push_back(range.substr(start));
  for (std::string_view set : sets) {
    set = trim(set);
    if (set.size() < 2) return kUnknown;
    std::string_view inner = set.substr(1, set.size() - 2);
    size_t comma = inner.find(',');
    // A set with no comma, such as "[1.20.1]", holds only for exactly that version.
    if (comma == std::string_view::npos) {
      if (compareVersions(version, trim(inner)) == 0) return kHolds;
      continue;
    }
    std::string_view lower = trim(inner.substr(0, comma)), upper = trim(inner.substr(comma + 1));
    int cl = compareVersions(version, lower), cu = compareVersions(version, upper);
    // An empty bound is open, and a round bracket excludes the bound itself. With "[1.20,1.21)",
    // version 1.21 has cu == 0 and the set ends with ")", so the set fails.
    bool aboveLower = lower.empty() || cl > 0 || (cl == 0 && set.front() != '(');
    bool belowUpper = upper.empty() || cu < 0 || (cu == 0 && set.back() != ')');
    if (aboveLower && belowUpper) return kHolds;
  }
  return kFails;
}

}  // namespace tavro
