#pragma once
// Whether a version meets a requirement, in the two notations mods write: the npm-like one of
// Fabric and Quilt (comparators such as >=0.15, ~1.20.1 or 1.20.x, space-separated comparators
// that must all hold, alternatives joined by "||") and Maven ranges of Forge and NeoForge
// ([47,), [1.20,1.21), several sets separated by commas).
#include <string_view>

namespace tavro {

struct RangeCheck {
  bool satisfied = true;
  // False when the requirement cannot be evaluated; satisfied is then true.
  bool known = true;

  bool operator==(const RangeCheck&) const = default;
};

// `maven` selects the notation (ModDep::maven). An empty or "*" range holds for every version;
// an empty version cannot be judged against any other.
RangeCheck versionSatisfies(std::string_view version, std::string_view range, bool maven);

// One npm-like alternative. Versions written as SemVer order as SemVer does: a release above
// its pre-releases, numeric pre-release identifiers below other ones, missing core components
// counting as 0, build metadata ("+…") ignored; other versions order by compareVersions.
RangeCheck semverAllOK(std::string_view version, std::string_view alternative);

// A Maven range. A plain version without brackets is only a recommendation and always holds.
RangeCheck mavenRangeOK(std::string_view version, std::string_view range);

}  // namespace tavro
