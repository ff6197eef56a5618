/*
 * Checks lastLines, which keeps the last n lines with trailing empty lines dropped, and lowerUtf8,
 * which passes bytes that are not valid UTF-8 through unchanged.
 */
#include "util/text.h"

#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(LastLinesTest, Cases) {
  struct Case {
    std::string_view text;
    int n;
    std::string_view want;
  };
  for (const auto& c : std::vector<Case>{
           {"a\nb\nc\n\n", 2, "b\nc"},
           {"a\nb\nc", 1, "c"},
           {"a\nb\nc", 5, "a\nb\nc"},
           {"a\n\nb\n", 2, "\nb"},
           {"\nx", 2, "\nx"},
           {"", 3, ""},
           {"a\nb", 0, ""},
       }) {
    EXPECT_EQ(lastLines(c.text, c.n), c.want) << c.text << " n=" << c.n;
  }
}

TEST(LowerUtf8Test, LowersCyrillicAndKeepsBrokenBytes) {
  EXPECT_EQ(lowerUtf8("Моя СБОРКА Ё ABC"), "моя сборка ё abc");
  EXPECT_EQ(lowerUtf8(std::string_view("A\xff\xd0Z", 4)), std::string_view("a\xff\xd0z", 4));
}

}  // namespace
}  // namespace tavro
