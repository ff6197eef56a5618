#include "modfix/version_range.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavro {
namespace {

struct Case {
  std::string version;
  std::string range;
  bool satisfied;
  bool known = true;
};

void checkAll(const std::vector<Case>& cases, bool maven) {
  for (const auto& c : cases) {
    RangeCheck r = versionSatisfies(c.version, c.range, maven);
    EXPECT_EQ(r, (RangeCheck{c.satisfied, c.known}))
        << "version " << c.version << " range " << c.range << " gave (" << r.satisfied << ", " << r.known << ")";
  }
}

TEST(VersionRange, NpmNotation) {
  checkAll({
               {"1.0", "", true},
               {"", "  *  ", true},
               {"", ">=1.0", true, false},
               {"1.20.1", ">=1.20 <1.21", true},
               {"1.21", ">=1.20 <1.21", false},
               {"1.20.1", "~1.20", true},
               {"1.20.1", "^2", false},
               {"2.5.0", "^2", true},
               {"1.20.1", "1.19.x", false},
               {"1.20.1", "1.20.x", true},
               {"1.20", "1.20.x", true},
               {"1.20-pre1", "1.20.x", true},
               {"1.2", "1.x.x", true},
               {"1.20.10", "1.20.1", false},
               {"1.20.10", "1.20.x", true},
               {"1.20.10", "1.20.*", true},
               {"1.20.1+build.3", "1.20.1", true},
               {"1.20.1+build.3", "=1.20.1", true},
               {"1.20.1", "v1.20.1", true},
               {"0.14.21", ">=0.14.0", true},
               {"0.14.21", ">=0.15", false},
               {"1.20.4", "1.19.x || >=1.20", true},
               {"1.18.2", "1.19.x || >=1.20", false},
               {"1.20.4", ">=1.19 <1.20 || 1.20.4", true},
               {"1.20.1", "~1.20.2", false},
               {"1.21", "~1.20", false},
               {"1.20.1", ">1.20.1", false},
               {"1.20.1", "<1.20.1", false},
               {"1.20.1", "<=1.20.1", true},
               {"1.20.1", "*", true},
               {"1.20.1", ">=*", true},
               // Operators compare the stripped wildcard text.
               {"1.21", ">=1.20.x", true},
               {"1.19.4", ">=1.20.x", false},
               // A lone operator reads as ">" with the text "=", which every version is above.
               {"1.20.1", ">=", true},
           },
           false);
}

// Ranges that real Fabric mods declare, where ordering versions run by run gives the wrong
// answer: SemVer puts a release above its pre-releases and numeric pre-release identifiers
// below other ones, and build metadata takes part in no comparison.
TEST(VersionRange, SemVerPrecedenceAndBuildMetadata) {
  checkAll({
               // Mods for 1.16 declare the snapshot that opened the version.
               {"1.16", "~1.16-alpha.20.14.a", true},
               {"1.16.1", "~1.16-alpha.20.14.a", true},
               {"1.16.5", "~1.16-alpha.20.14.a", true},
               {"1.17", "~1.16-alpha.20.14.a", false},
               {"1.15.2", "~1.16-alpha.20.14.a", false},
               {"0.15.0-beta.1", ">=0.15.0", false},
               {"0.15.0", ">=0.15.0-beta.1", true},
               {"0.15.0-beta.2", ">=0.15.0-beta.1", true},
               {"0.15.0-beta.10", ">0.15.0-beta.9", true},
               {"1.0.0-alpha.1", "<1.0.0-alpha.beta", true},  // numeric below alphanumeric
               {"1.0.0-alpha", "<1.0.0-alpha.1", true},       // fewer identifiers first
               {"1.20-pre1", ">=1.20", false},
               {"1.20-pre1", ">=1.20-", true},
               // Fabric API's game range: every 1.20.1 build and nothing of 1.20.2.
               {"1.20.1", ">=1.20.1- <1.20.2-", true},
               {"1.20.1-rc1", ">=1.20.1- <1.20.2-", true},
               {"1.20.2-pre1", ">=1.20.1- <1.20.2-", false},
               {"1.20", ">=1.20.1- <1.20.2-", false},
               {"1.20", "<1.20", false},
               {"1.6.14+1.20.1", "<=1.6.14", true},
               {"1.6.14+1.20.1", ">=1.6.14", true},
               {"1.6.14+1.20.1", "<1.6.14", false},
               {"1.6.15+1.20.1", "<=1.6.14+1.20.1", false},
               {"1.6.14+1.19.4", ">1.6.14+1.19.2", false},
               {"0.92.2+1.20.1", "~0.92", true},
               {"0.92.2+1.20.1", "^0.92.2", true},
               // Missing core components count as 0.
               {"1.20", ">=1.20.0", true},
               {"1.20.0", "<=1.20", true},
               {"1.20", "=1.20.0", true},
           },
           false);
}

TEST(VersionRange, NonSemVerVersionsOrderRunByRun) {
  checkAll({
               {"23w13a", ">=22w40a", true},
               {"b1.7.3", "<b1.8", true},
               {"1.20.1", ">=1.20.1a", false},
           },
           false);
}

TEST(VersionRange, MavenNotation) {
  checkAll({
               {"47.2.0", "[47,)", true},
               {"47.2.0", "[46,48)", true},
               {"47.2.0", "(,48]", true},
               {"47.2.0", "[47.2.0]", true},
               {"47.2.1", "[47.2.0]", false},
               {"47.2.0", "(47.2.0,)", false},
               {"47.2.0", "[48,)", false},
               {"48", "[47,48)", false},
               {"48", "[47,48]", true},
               {"47", "(47,48]", false},
               {"1", "47.1", true},
               {"2.5", "[1.0,2.0),[3.0,)", false},
               {"3.1", "[1.0,2.0),[3.0,)", true},
               {"1.5", " [1.0,2.0) , [3.0,) ", true},
               {"1.20.1-47.2.0", "[47,)", false},
               // Sets are tried in order: a malformed one is only reached when none before it holds.
               {"47.2.0", "[47,),x", true},
               {"47.2.0", "x,[47,)", true, false},
               {"", "[47,)", true, false},
               {"47.2.0", "  ", true},
               {"1.0", "[1.0,2.0]", true},
               {"2.0", "[1.0,2.0]", true},
           },
           true);
}

}  // namespace
}  // namespace tavro
