/*
 * Checks the TOML reader on the shapes found in mod metadata files. tomlTables takes the whole
 * text and returns the [[mods]] tables in order, plus the [[dependencies.NAME]] tables grouped
 * under NAME, each table holding scalar values and string arrays. The cases fix what is kept: keys
 * before any header or under other tables are left out, a # outside quotes starts a comment, and
 * unclosed strings, arrays or ''' blocks run to the end of the text.
 */
#include "modfix/toml.h"

#include <gtest/gtest.h>

#include <string>

namespace tavro {
namespace {

TEST(Toml, ReadsTheSubsetModFilesUse) {
  auto t = tomlTables(
      "modLoader=\"javafml\" # before any header: dropped\r\n"
      "loaderVersion=\"[47,)\"\r\n"
      "\r\n"
      "[[mods]] # the mod\r\n"
      "  modId = \"examplemod\"\r\n"
      "version='${file.jarVersion}'\r\n"
      "\"displayName\"=\"Example \\\"Mod\\\" \\\\ #1\" # trailing comment\r\n"
      "logoFile = 'logo.png' # literal\r\n"
      "description='''\r\n"
      "# Heading inside the text\r\n"
      "\r\n"
      "    [[not a header]]\r\n"
      "key = not a pair\r\n"
      "  done'''\r\n"
      "credits = \"\"\"same line\"\"\"\r\n"
      "authors = [ \"A ] B\", 'C # D',\r\n"
      "  \"[E\",   # comment ]\r\n"
      "  [\"nested\"], 5 ]\r\n"
      "enabled = true # a bare value\r\n"
      "broken = 'no end\r\n"
      "[modproperties.examplemod]\r\n"
      "ignored = \"x\"\r\n"
      "[[dependencies.examplemod]]\r\n"
      "modId=\"forge\"\r\n"
      "[[dependencies.\"other-mod\"]]\r\n"
      "modId=\"minecraft\"\r\n"
      "[[dependencies.examplemod]]\r\n"
      "modId=\"jei\"\r\n"
      "[[mods]]\r\n"
      "modId=\"second\"\r\n");

  ASSERT_EQ(t.mods.size(), 2u);
  const auto& m = t.mods[0];
  EXPECT_EQ(m.get("modId"), "examplemod");
  EXPECT_EQ(m.get("version"), "${file.jarVersion}");
  EXPECT_EQ(m.get("displayName"), "Example \"Mod\" \\ #1");
  EXPECT_EQ(m.get("logoFile"), "logo.png");
  // In the ''' block the line break right after the opening quotes is kept, CRLF becomes \n and
  // leading spaces go, while header and pair lines inside it stay plain text.
  EXPECT_EQ(m.get("description"), "\n# Heading inside the text\n\n[[not a header]]\nkey = not a pair\ndone");
  EXPECT_EQ(m.get("credits"), "same line");
  EXPECT_EQ(m.get("authors"), "");
  // An array key has no scalar value; only its string items are kept, so the nested array and the
  // 5 are dropped, while brackets, # and commas inside quotes stay in the item.
  EXPECT_EQ(m.arrays.at("authors"), (std::vector<std::string>{"A ] B", "C # D", "[E"}));
  EXPECT_EQ(m.get("enabled"), "true");
  // A single-quoted value that reaches its line end gets no value, and reading goes on with the
  // header on the next line.
  EXPECT_EQ(m.get("broken"), "");
  EXPECT_FALSE(m.values.contains("modLoader"));
  EXPECT_FALSE(m.values.contains("ignored"));
  EXPECT_FALSE(m.values.contains("key"));
  EXPECT_EQ(t.mods[1].get("modId"), "second");

  // Both examplemod tables land in one group even though other-mod comes between them; groups keep
  // first-seen order and a quoted name loses its quotes.
  ASSERT_EQ(t.dependencies.size(), 2u);
  EXPECT_EQ(t.dependencies[0].first, "examplemod");
  ASSERT_EQ(t.dependencies[0].second.size(), 2u);
  EXPECT_EQ(t.dependencies[0].second[0].get("modId"), "forge");
  EXPECT_EQ(t.dependencies[0].second[1].get("modId"), "jei");
  EXPECT_EQ(t.dependencies[1].first, "other-mod");
  EXPECT_EQ(t.dependencies[1].second[0].get("modId"), "minecraft");
}

TEST(Toml, UnclosedConstructsEndAtTheEndOfTheText) {
  // In the second text the open array takes in the [[mods]] line after it, which is why that text
  // also yields one mod.
  for (std::string text : {"[[mods]]\nmodId=\"a\"\nd='''open\nmore\n", "[[mods]]\nmodId=\"a\"\nlist=[\"x\",\n[[mods]]\n",
                           "[[mods]]\nmodId=\"a\"\nname=\"open"}) {
    auto t = tomlTables(text);
    ASSERT_EQ(t.mods.size(), 1u) << text;
    EXPECT_EQ(t.mods[0].get("modId"), "a");
  }
  EXPECT_EQ(tomlTables("[[mods]]\nmodId=\"a\"\nd='''open\nmore\n").mods[0].get("d"), "open\nmore\n");
  EXPECT_EQ(tomlTables("[[mods]]\nname=\"open").mods[0].get("name"), "open");
}

TEST(Toml, StripComment) {
  EXPECT_EQ(tomlStripComment("[[mods]] # x"), "[[mods]] ");
  EXPECT_EQ(tomlStripComment("no comment"), "no comment");
}

}  // namespace
}  // namespace tavro
