/*
 * Checks compareVersions on each pair in both orders, so every case also proves that swapping the
 * arguments negates the result. sortVersionsDesc is checked on a mixed list.
 */
#include "util/versions.h"

#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(CompareVersionsTest, Cases) {
  struct Case {
    std::string_view a, b;
    int want;
  };
  for (const auto& c : std::vector<Case>{
           {"1.20.1", "1.20", 1},
           {"1.9", "1.10", -1},
           {"1.20.4", "1.20.4", 0},
           {"b1.7.3", "a1.2.6", 1},
           {"1.20", "1.20-pre1", -1},
           {"1.0", "1-0", 0},
           {"1.02", "1.2", 0},
           {"", "", 0},
           {"", "1", -1},
           {"1.20-rc1", "1.20-pre2", 1},
           {"1.20.1", "1.20.A", -1},   // digits sort before letters
           {"1.20.Z", "1.20.a", -1},   // upper case before lower case
           {"0.15.11+build.2", "0.15.11+build.10", -1},
           {"1.99999999999999999999999", "1.100000000000000000000000", -1},  // beyond 64 bits
           {"1.000000000000000000000000000007", "1.7", 0},
           {"1abc", "1.abc", 0},
       }) {
    EXPECT_EQ(compareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
    EXPECT_EQ(compareVersions(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

TEST(SortVersionsDescTest, GreatestFirst) {
  std::vector<std::string> v{"1.9", "1.20-pre1", "1.10", "1.20.1", "b1.7.3", "1.20", "a1.2.6", "24w14a"};
  sortVersionsDesc(v);
  EXPECT_EQ(v, (std::vector<std::string>{"b1.7.3", "a1.2.6", "24w14a", "1.20-pre1", "1.20.1", "1.20", "1.10", "1.9"}));
}

}  // namespace
}  // namespace tavro
