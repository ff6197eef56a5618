/*
 * Checks cfFingerprint against fixed 32-bit values for a set of inputs, and checks which bytes it
 * skips. Spaces, tabs, CR and LF leave the result unchanged, while a vertical tab or a changed
 * letter alters it.
 */
#include "modfix/cf_fingerprint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavro {
namespace {

// Byte i is (i * mul + add) % 256. With n = 256, mul = 1 and add = 0, every byte value appears
// once in order, while mul = 37 with add = 11 spreads the bytes over the whole range.
std::string byteRange(int n, int mul, int add) {
  std::string s;
  for (int i = 0; i < n; ++i) s += char((i * mul + add) % 256);
  return s;
}

// Expected values come from cf_fingerprint_reference.py beside this file, an implementation
// of its own; its cases are the same inputs.
TEST(CfFingerprint, MatchesReferenceImplementation) {
  struct Case {
    std::string name;
    std::string bytes;
    uint32_t expected;
  };
  std::vector<Case> cases = {
      {"empty", "", 1540447798u},
      {"a", "a", 626045324u},
      {"ab", "ab", 1692487918u},
      {"abc", "abc", 1621425345u},
      {"abcd", "abcd", 3376380438u},
      {"abcde", "abcde", 3469237630u},
      {"only white space", " \t\r\n \n", 1540447798u},
      {"text with CR LF tab space", "{\r\n\t\"id\": \"mod\",\r\n  \"v\": 1\n}\n", 1721212539u},
      {"all byte values", byteRange(256, 1, 0), 2094645347u},
      {"high bytes, 1001 long", byteRange(1001, 37, 11), 2168278572u},
  };
  for (const auto& c : cases) EXPECT_EQ(cfFingerprint(c.bytes), c.expected) << c.name;
}

TEST(CfFingerprint, IgnoresSpacesAndLineBreaksOnly) {
  std::string a = "line one\nline two\n";
  EXPECT_EQ(cfFingerprint(a), cfFingerprint("line one\r\n  line\ttwo"));
  // The two strings match because dropping every space turns both into "lineonelinetwo".
  EXPECT_EQ(cfFingerprint(a), cfFingerprint("lineoneline two"));
  EXPECT_NE(cfFingerprint(a), cfFingerprint("line one\vline two"));  // vertical tab counts
  EXPECT_NE(cfFingerprint(a), cfFingerprint("line one line tw0"));
}

}  // namespace
}  // namespace tavro
