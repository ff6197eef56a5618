#include "util/names.h"

#include <gtest/gtest.h>

#include <string>

#include "core/error.h"

namespace tavro {
namespace {

TEST(SanitizeNameTest, Cases) {
  struct Case {
    std::string in, want;
  };
  for (const auto& c : std::vector<Case>{
           {"a:b?.txt", "a_b_.txt"},
           {"  .. name.zip . ", "name.zip"},
           {"...", "file"},
           {"", "file"},
           {"<>:\"/\\|?*", "_________"},
           {std::string("a\x01\x1f\tb\x7f", 6), "a___b\x7f"},
           {std::string("nul\0x", 5), "nul_x"},
           {"Мой мир: 2.zip", "Мой мир_ 2.zip"},
           {std::string(100, 'x'), std::string(80, 'x')},
       }) {
    EXPECT_EQ(sanitizeName(c.in), c.want) << quote(c.in);
  }
}

TEST(SanitizeNameTest, LimitCountsCharactersNotBytes) {
  std::string cyr;
  for (int i = 0; i < 100; ++i) cyr += "ж";
  std::string got = sanitizeName(cyr);
  EXPECT_EQ(got.size(), 160u);  // 80 two-byte letters, none cut in half
  EXPECT_EQ(got, cyr.substr(0, 160));
}

TEST(SlugifyTest, Cases) {
  struct Case {
    std::string in, want;
  };
  for (const auto& c : std::vector<Case>{
           {"Моя Сборка 1.20!", "moya-sborka-1-20"},
           {"!!! ... ???", "item"},
           {"", "item"},
           {"Hello   World", "hello-world"},
           {"--Fabric--", "fabric"},
           {"ЁЖИК Щука", "ezhik-schuka"},
           {"Съешь ещё", "s-esh-esche"},  // hard and soft signs have no letters
           {"Über Café", "ber-caf"},
           {"ОЧЕНЬ-ДЛИННОЕ", "ochen-dlinnoe"},
       }) {
    EXPECT_EQ(slugify(c.in), c.want) << c.in;
  }
}

TEST(SlugifyTest, LongNamesAreCutWithoutTrailingHyphen) {
  EXPECT_EQ(slugify(std::string(40, 'a')), std::string(32, 'a'));
  // The 33rd byte would be the letter after a hyphen at position 32.
  EXPECT_EQ(slugify(std::string(31, 'a') + " bcd"), std::string(31, 'a'));
  // Transliterations longer than one letter count in bytes, not source characters.
  EXPECT_EQ(slugify("щщщщщщщщщщщщ"), "schschschschschschschschschschsc");
}

}  // namespace
}  // namespace tavro
