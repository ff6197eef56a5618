/*
 * Tests reading whole mod jars, built in memory with zipBytes, into one ModInfo. When several
 * metadata files are present, one supplies the id and version, the others' ids join provides, and
 * each format found adds its loader. Nested jars are followed, and their ids go to provides with
 * their own versions, within JarLimits on bytes, depth and fan-out. The hostile cases check that
 * oversized, deeply nested, truncated or corrupt archives still yield a result. readModJar adds
 * the file name and hash on top of the same parsing.
 */
#include "modfix/mod_jar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json_impl.h"
#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"
#include "modfix/mod_fixtures.h"
#include "modfix/version_range.h"
#include "util/ids.h"

namespace tavro {
namespace {

using testing::TempDir;
using testing::ZipEntries;
using testing::zipBytes;
using Strings = std::vector<std::string>;

ModInfo parse(const ZipEntries& entries, const JarLimits& limits = {}) {
  // Zips the entries and parses them with default JarLimits unless the test passes its own.
  return parseModBytes(zipBytes(entries), 0, limits);
}

// jars is pasted raw into the JSON array, so several refs must already be comma-joined.
std::string fabricJson(const std::string& id, const std::string& version, const std::string& jars = "") {
  return R"({"schemaVersion": 1, "id": ")" + id + R"(", "version": ")" + version +
         R"(", "depends": {"fabricloader": "*"}, "jars": [)" + jars + "]}";
}

std::string jarRef(const std::string& path) { return R"({"file": ")" + path + R"("})"; }

// The quilt id takes precedence, and the fabric file's id is appended to the end of provides;
// loaders list quilt first.
TEST(ModJar, QuiltIdWinsOverFabricId) {
  ModInfo m = parse({{"fabric.mod.json", fabricJson("b", "1.0")}, {"quilt.mod.json", fixtures::kQuiltedFabricApi}});
  EXPECT_EQ(m.id, "quilted_fabric_api");
  EXPECT_EQ(m.loaders, (Strings{"quilt", "fabric"}));
  EXPECT_EQ(m.provides, (Strings{"fabric-api", "fabric", "b"}));
}

// NeoForge metadata wins over the Forge file in the same jar, whose id only joins provides.
TEST(ModJar, NeoForgeJarWithForgeMetadata) {
  std::string forgeToml = "[[mods]]\nmodId=\"jei_forge\"\nversion=\"15.2.0\"\n";
  ModInfo m = parse({{"META-INF/mods.toml", forgeToml}, {"META-INF/neoforge.mods.toml", fixtures::kJeiNeoForgeToml}});
  EXPECT_EQ(m.id, "jei");
  EXPECT_EQ(m.version, "19.8.2.99");
  EXPECT_EQ(m.loaders, (Strings{"neoforge", "forge"}));
  EXPECT_EQ(m.provides, (Strings{"jei_forge"}));
}

TEST(ModJar, ForgeVersionFromManifest) {
  ModInfo m = parse({{"META-INF/MANIFEST.MF", fixtures::kCreateManifest}, {"META-INF/mods.toml", fixtures::kCreateModsToml}});
  EXPECT_EQ(m.id, "create");
  EXPECT_EQ(m.version, "0.5.1.f");
  EXPECT_EQ(m.loaders, (Strings{"forge"}));
  // Without an Implementation-Version line in the manifest, the placeholder version becomes empty.
  EXPECT_EQ(parse({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}, {"META-INF/mods.toml", fixtures::kCreateModsToml}}).version, "");
}

TEST(ModJar, ManifestVersion) {
  EXPECT_EQ(manifestVersion(fixtures::kCreateManifest), "0.5.1.f");
  // The first matching line wins, and the space after the colon is optional; a key that only ends
  // in the name, as in the next case, does not count.
  EXPECT_EQ(manifestVersion("Main-Class: a.B\nImplementation-Version:1.2\nImplementation-Version: 3\n"), "1.2");
  EXPECT_EQ(manifestVersion("X-Implementation-Version: 1.2\n"), "");
  EXPECT_EQ(manifestVersion(""), "");
}

// A class under optifine/ with no other metadata is named OptiFine for both loaders, and an
// mcmod.info alone is read as forge.
TEST(ModJar, OptiFineAndOldInfoFile) {
  ModInfo optifine = parse({{"optifine/Installer.class", "\xCA\xFE\xBA\xBE"}, {"Config.class", "x"}});
  EXPECT_EQ(optifine.id, "optifine");
  EXPECT_EQ(optifine.name, "OptiFine");
  EXPECT_EQ(optifine.loaders, (Strings{"forge", "fabric"}));

  ModInfo old = parse({{"mcmod.info", fixtures::kJourneyMapInfo}});
  EXPECT_EQ(old.id, "journeymap");
  EXPECT_EQ(old.loaders, (Strings{"forge"}));

  // With other metadata present neither rule applies.
  ModInfo fabric = parse({{"optifine/Installer.class", "x"}, {"mcmod.info", fixtures::kJourneyMapInfo},
                          {"fabric.mod.json", fabricJson("optifabric", "1.0")}});
  EXPECT_EQ(fabric.id, "optifabric");
  EXPECT_EQ(fabric.loaders, (Strings{"fabric"}));
  EXPECT_TRUE(fabric.provides.empty());
}

TEST(ModJar, UndecodableMetadataStillRecordsTheLoader) {
  // The block comment makes the file undecodable, yet its presence alone still adds the fabric
  // loader.
  ModInfo m = parse({{"fabric.mod.json", "{/* block */ \"id\": \"x\", \"version\": \"1\"}"}});
  EXPECT_EQ(m.id, "");
  EXPECT_EQ(m.version, "");
  EXPECT_EQ(m.loaders, (Strings{"fabric"}));
}

// Fabric API's modules come as nested jars; a mod that needs one of them needs the module's
// version, which has nothing to do with Fabric API's own.
TEST(ModJar, NestedModulesKeepTheirOwnVersions) {
  // The outer jar lists two modules as nested jars, each with its own fabric.mod.json.
  std::string jar = zipBytes({
      {"fabric.mod.json", fixtures::kFabricApi},
      {"META-INF/jars/fabric-api-base-0.4.31+ef105b4977.jar", zipBytes({{"fabric.mod.json", fixtures::kFabricApiBase}})},
      {"META-INF/jars/fabric-screen-api-v1-2.0.8+45a670a577.jar",
       zipBytes({{"fabric.mod.json", fixtures::kFabricScreenApi}})},
  });
  ModInfo m = parseModBytes(jar, 0);
  EXPECT_EQ(m.id, "fabric-api");
  EXPECT_EQ(m.provides, (Strings{"fabric-api-base", "fabric-screen-api-v1", "fabric-screen-api"}));
  EXPECT_EQ(m.loaders, (Strings{"fabric"}));
  // Only the outer mod's three dependencies are kept.
  EXPECT_EQ(m.depends.size(), 3u);  // the modules' dependencies are not taken over
  EXPECT_EQ(m.env, "*");
  EXPECT_EQ(m.versionOf("fabric-api"), "0.92.2+1.20.1");
  EXPECT_EQ(m.versionOf("fabric-screen-api-v1"), "2.0.8+45a670a577");
  EXPECT_EQ(m.versionOf("fabric-screen-api"), "2.0.8+45a670a577");
  EXPECT_EQ(m.versionOf("fabric-api-base"), "0.4.31+ef105b4977");
  // A real dependency of a screen mod on the module.
  EXPECT_TRUE(versionSatisfies(m.versionOf("fabric-screen-api-v1"), ">=2.0.0", false).satisfied);
  // The base module's own version, 0.4.31, is below 0.92, even though the outer jar is 0.92.2.
  EXPECT_FALSE(versionSatisfies(m.versionOf("fabric-api-base"), ">=0.92", false).satisfied);
}

// Nested jars are found through the metadata list. The entry pointing at a missing jar is skipped,
// and the nested mod's version comes from its own toml.
TEST(ModJar, JarJarMetadataListsNestedJars) {
  std::string inner = zipBytes({{"META-INF/neoforge.mods.toml", "[[mods]]\nmodId=\"mixinextras\"\nversion=\"0.3.5\"\n"}});
  ModInfo m = parse({{"META-INF/neoforge.mods.toml", fixtures::kJeiNeoForgeToml},
                     {"META-INF/jarjar/metadata.json", fixtures::kJarJarMetadata},
                     {"META-INF/jarjar/mixinextras-neoforge-0.3.5.jar", inner}});
  EXPECT_EQ(m.provides, (Strings{"mixinextras"}));
  EXPECT_EQ(m.versionOf("mixinextras"), "0.3.5");
  EXPECT_EQ(m.loaders, (Strings{"neoforge"}));

  // A non-list "jars" value means nothing is followed, even though a jar sits in the archive.
  EXPECT_TRUE(parse({{"META-INF/jarjar/metadata.json", "{\"jars\": 5}"}, {"a.jar", inner}}).provides.empty());
}

TEST(ModJar, NestingIsFollowedThreeLevelsDeep) {
  std::string jar = zipBytes({{"fabric.mod.json", fabricJson("level4", "4")}});
  // Wraps level3 down to level0 around the level4 jar, giving four levels of nesting under level0.
  for (int level = 3; level >= 0; --level) {
    std::string id = "level" + std::to_string(level);
    jar = zipBytes({{"fabric.mod.json", fabricJson(id, std::to_string(level), jarRef("inner.jar"))}, {"inner.jar", jar}});
  }
  ModInfo m = parseModBytes(jar, 0);
  EXPECT_EQ(m.id, "level0");
  // level4 is missing, so only three levels below the top are read.
  EXPECT_EQ(m.provides, (Strings{"level1", "level2", "level3"}));
  EXPECT_EQ(m.versionOf("level3"), "3");
}

TEST(ModJar, LaterEntryOfTheSameNameWins) {
  // Two entries of one name cannot be added through the library, so the name is patched in.
  std::string jar = zipBytes({{"fabric.mod.jsoX", fabricJson("old", "1")}, {"fabric.mod.json", fabricJson("new", "2")}});
  // "fabric.mod.jsoX" is 15 characters long, so at + 14 is the X; every occurrence, local header
  // and central directory alike, is patched.
  for (size_t at; (at = jar.find("fabric.mod.jsoX")) != std::string::npos;) jar[at + 14] = 'n';
  ModInfo m = parseModBytes(jar, 0);
  EXPECT_EQ(m.id, "new");
  EXPECT_EQ(m.version, "2");
}

TEST(ModJar, ReadModJarNamesTheFileAndHashesIt) {
  TempDir dir;
  std::string bytes = zipBytes({{"fabric.mod.json", fixtures::kSloppyFabric}});
  auto path = dir.write("iris-1.6.14.jar", bytes);
  // The ModInfo gets the file's base name and the SHA-1 of its raw bytes.
  auto m = readModJar(path);
  ASSERT_TRUE(m.ok()) << m.error().text();
  EXPECT_EQ(m->file, "iris-1.6.14.jar");
  EXPECT_EQ(m->sha1, sha1Hex(bytes));
  EXPECT_EQ(m->id, "iris");

  auto notZip = readModJar(dir.write("notes.jar", "not a zip archive"));
  // A file that is not a zip archive still gives an ok result with only file and hash set, and its
  // JSON carries no sha1 field.
  ASSERT_TRUE(notZip.ok());
  EXPECT_EQ(notZip->file, "notes.jar");
  EXPECT_EQ(notZip->sha1, sha1Hex("not a zip archive"));
  EXPECT_EQ(toJson(*notZip), Json::parse(R"({"file": "notes.jar", "id": "", "name": "", "version": "", "loaders": []})"));

  auto empty = readModJar(dir.write("empty.jar", ""));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->id, "");

  // Only a file that cannot be read is an error.
  EXPECT_FALSE(readModJar(dir / "missing.jar").ok());
  EXPECT_FALSE(readModMeta(dir / "missing.jar").ok());
}

TEST(ModJar, JsonOfARecord) {
  ModInfo m = parseModBytes(zipBytes({{"fabric.mod.json", fixtures::kSloppyFabric}}), 0);
  m.file = "iris.jar";
  m.origin = "modrinth";
  EXPECT_EQ(jsonCompact(toJson(m)),
            R"({"file":"iris.jar","id":"iris","name":"Iris Shaders","version":"1.6.14+1.20.1","loaders":["fabric"],)"
            R"("depends":[{"id":"minecraft","range":"1.20 || 1.20.1"},{"id":"sodium","range":"0.5.8"}],)"
            R"("breaks":[{"id":"optifabric","range":"*"},{"id":"sodium","range":"<0.5.8 || >0.5.8"},)"
            R"({"id":"canvas","range":"*"}],"conflicts":[{"id":"continuity","range":"<3.0.0"}],)"
            R"("env":"client","origin":"modrinth"})");
}

// A jar is outside input: none of these may crash, hang or take unbounded memory.
TEST(ModJarHostile, ZipBombEntriesAreReadOnlyUpToTheirCaps) {
  // Beyond the 64 MiB cap of an entry and the 1 MiB cap of a metadata file.
  std::string jar = zipBytes({{"fabric.mod.json", fabricJson("bomb", "1", jarRef("META-INF/jars/bomb.jar"))},
                              {"META-INF/jars/bomb.jar", std::string(70 << 20, '\0')},
                              {"META-INF/mods.toml", std::string(2 << 20, '[')}});
  // The zeros and brackets compress to under 1 MiB, so a small jar declares far more data than the
  // caps allow.
  EXPECT_LT(jar.size(), 1u << 20);
  ModInfo m = parseModBytes(jar, 0);
  EXPECT_EQ(m.id, "bomb");
  // The oversized nested jar is skipped, and the oversized toml still adds forge to the loaders.
  EXPECT_TRUE(m.provides.empty());
  EXPECT_EQ(m.loaders, (Strings{"fabric", "forge"}));
}

TEST(ModJarHostile, BudgetsBoundNestedJarFanOut) {
  // Every level lists the same nested jar 40 times: 65,640 nested jars in all.
  std::string refs;
  // 40 refs per level across three levels above the leaf gives 40 + 1600 + 64000 = 65,640 nested
  // jars.
  for (int i = 0; i < 40; ++i) refs += (i ? "," : "") + jarRef("x.jar");
  std::string jar = zipBytes({{"fabric.mod.json", fabricJson("leaf", "1")}});
  std::string top;
  for (int level = 2; level >= 0; --level) {
    top = fabricJson("level" + std::to_string(level), "1", refs);
    jar = zipBytes({{"fabric.mod.json", top}, {"x.jar", jar}});
  }
  JarLimits few;
  few.nestedJars = 5;
  ModInfo m = parseModBytes(jar, 0, few);
  // Depth first: level1, level2 and three leaves under it use up the five jars.
  EXPECT_EQ(m.provides, (Strings{"level1", "level2", "leaf", "leaf", "leaf"}));

  // Enough budget to read the top metadata but not the first nested jar.
  JarLimits small;
  small.totalBytes = top.size() + 100;  // the top metadata, not the first nested jar
  m = parseModBytes(jar, 0, small);
  EXPECT_EQ(m.id, "level0");
  EXPECT_TRUE(m.provides.empty());

  // With default limits the walk stops at 1000 provides.
  EXPECT_EQ(parseModBytes(jar, 0).provides.size(), 1000u);
}

TEST(ModJarHostile, TruncatedOrCorruptArchives) {
  std::string nested = zipBytes({{"fabric.mod.json", fixtures::kFabricApiBase}});
  std::string jar = zipBytes({{"fabric.mod.json", fixtures::kFabricApi},
                              {"META-INF/jars/fabric-api-base-0.4.31+ef105b4977.jar", nested}});
  // Cuts every 13 bytes; no prefix contains the central directory, which sits at the archive's
  // end, so nothing is read.
  for (size_t cut = 0; cut < jar.size(); cut += 13) {
    ModInfo m = parseModBytes(jar.substr(0, cut), 0);
    EXPECT_EQ(m.id, "") << cut;  // without the central directory nothing is found
  }
  // Damaged compressed data of one entry: that entry counts as absent.
  std::string damaged = jar;
  // 20 bytes past the first occurrence of the name is past that 15-character name, inside that
  // entry's compressed data.
  size_t at = damaged.find("fabric.mod.json") + 20;
  for (size_t i = 0; i < 40; ++i) damaged[at + i] = char(~damaged[at + i]);
  ModInfo m = parseModBytes(damaged, 0);
  EXPECT_EQ(m.id, "");
  // Unlike undecodable metadata, an unreadable entry records no loader either.
  EXPECT_EQ(m.loaders, Strings{});
}

TEST(ModJarHostile, InvalidUtf8IsReplaced) {
  ModInfo m = parse({{"fabric.mod.json", "{\"id\": \"cafe\", \"name\": \"Caf\xE9 \xF0\x9F\x98\x80\", \"version\": \"1\"}"},
                     {"META-INF/mods.toml", "[[mods]]\nmodId=\"other\"\ndisplayName=\"\xC0\xAF\"\n"}});
  EXPECT_EQ(m.id, "cafe");
  // The lone invalid byte becomes the replacement character, while the valid four-byte sequence
  // stays.
  EXPECT_EQ(m.name, "Caf\xEF\xBF\xBD \xF0\x9F\x98\x80");
  // The toml's invalid display name does not stop its id from joining provides.
  EXPECT_EQ(m.provides, (Strings{"other"}));
  EXPECT_NO_THROW(toJson(m).dump());
}

TEST(ModJarHostile, AbsurdNestingIsRefused) {
  // 200,000 levels of nesting go into every JSON file and the toml, to check that parsing refuses
  // them instead of overflowing the stack.
  std::string deep = "{\"id\": \"deep\", \"custom\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
  std::string deepToml = "[[mods]]\nmodId=\"t\"\nx=" + std::string(200000, '[') + "\n";
  ModInfo m = parse({{"fabric.mod.json", deep}, {"quilt.mod.json", deep}, {"mcmod.info", deep},
                     {"META-INF/mods.toml", deepToml}, {"META-INF/jarjar/metadata.json", deep}});
  // Every JSON file is refused. The toml still yields its id, and each file present still adds its
  // loader.
  EXPECT_EQ(m.id, "t");
  EXPECT_EQ(m.loaders, (Strings{"quilt", "fabric", "forge"}));
}

}  // namespace
}  // namespace tavro
