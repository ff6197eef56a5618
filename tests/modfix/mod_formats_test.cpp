/*
 * Tests the metadata-file parsers that fill a ModInfo from each loader's format: fabric JSON in
 * strict and lenient form, quilt JSON, Forge and NeoForge mods.toml, and the old mcmod.info. Each
 * parser fills the ModInfo passed in; input it cannot decode leaves the fields already set
 * unchanged. depList is the shared step that turns a fabric-style id → range object into
 * dependency entries. Several cases also check how extra ids land in provides and how versionOf
 * resolves them.
 */
#include "modfix/mod_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json_impl.h"
#include "modfix/mod_fixtures.h"

namespace tavro {
namespace {

using Deps = std::vector<ModDep>;
using Strings = std::vector<std::string>;

// A string range is kept as is, and a list of strings is joined with " || ". A number or a list
// with any non-string becomes "*", and an empty list becomes an empty range. An input that is not
// an object, such as an array or null, yields nothing.
TEST(ModFormats, DepListMapsEachValueKind) {
  auto deps = depList(Json::parse(R"({"fabricloader": ">=0.14", "minecraft": ["1.20", "1.20.1"], "other": 5,
                                      "mixed": ["1.0", 2], "none": []})"));
  EXPECT_EQ(deps, (Deps{{"fabricloader", ">=0.14"}, {"minecraft", "1.20 || 1.20.1"}, {"other", "*"},
                        {"mixed", "*"}, {"none", ""}}));
  EXPECT_TRUE(depList(Json::array({"a"})).empty());
  EXPECT_TRUE(depList(Json()).empty());
}

TEST(ModFormats, FabricApiWithNestedModules) {
  ModInfo m;
  Strings nested;
  parseFabricJSON(fixtures::kFabricApi, m, nested);
  EXPECT_EQ(m.id, "fabric-api");
  EXPECT_EQ(m.name, "Fabric API");
  EXPECT_EQ(m.version, "0.92.2+1.20.1");
  EXPECT_EQ(m.env, "*");
  EXPECT_EQ(m.depends, (Deps{{"fabricloader", ">=0.15.6"}, {"java", ">=17"}, {"minecraft", ">=1.20.1- <1.20.2-"}}));
  EXPECT_EQ(nested, (Strings{"META-INF/jars/fabric-api-base-0.4.31+ef105b4977.jar",
                             "META-INF/jars/fabric-screen-api-v1-2.0.8+45a670a577.jar"}));
}

// The parser accepts a BOM, a line comment, trailing commas, and raw control characters inside
// strings; the raw tab in the name comes back as a space. A boolean breaks value becomes "*".
TEST(ModFormats, SloppyFabricJsonIsReadLeniently) {
  ModInfo m;
  Strings nested;
  parseFabricJSON(fixtures::kSloppyFabric, m, nested);
  EXPECT_EQ(m.id, "iris");
  EXPECT_EQ(m.name, "Iris Shaders");
  EXPECT_EQ(m.version, "1.6.14+1.20.1");
  EXPECT_EQ(m.env, "client");
  EXPECT_EQ(m.depends, (Deps{{"minecraft", "1.20 || 1.20.1"}, {"sodium", "0.5.8"}}));
  EXPECT_EQ(m.breaks, (Deps{{"optifabric", "*"}, {"sodium", "<0.5.8 || >0.5.8"}, {"canvas", "*"}}));
  EXPECT_EQ(m.conflicts, (Deps{{"continuity", "<3.0.0"}}));
}

// Cases: a block comment, a top-level array, an empty string, and an unterminated object. Line
// comments pass the lenient reader but none of these do, and each leaves the prefilled id and
// version as they were.
TEST(ModFormats, UndecodableFabricJsonChangesNothing) {
  for (std::string bad : {"{/* generated */ \"id\": \"x\"}", "[{\"id\": \"x\"}]", "", "{\"id\": \"x\""}) {
    ModInfo m;
    m.id = "kept";
    m.version = "1";
    Strings nested;
    parseFabricJSON(bad, m, nested);
    EXPECT_EQ(m.id, "kept") << bad;
    EXPECT_EQ(m.version, "1");
    EXPECT_TRUE(nested.empty());
  }
}

// Quilt entries are converted. A bare string means any version, and a Maven-group id keeps only
// the part after the colon. An object-valued range becomes "*". Optional entries, an empty id and
// a non-entry are dropped. A bare provides takes the mod's own version.
TEST(ModFormats, QuiltEntriesAreConverted) {
  ModInfo m;
  Strings nested;
  parseQuiltJSON(fixtures::kQuiltedFabricApi, m, nested);
  EXPECT_EQ(m.id, "quilted_fabric_api");
  EXPECT_EQ(m.name, "Quilted Fabric API (QFAPI)");
  EXPECT_EQ(m.version, "7.4.0+0.89.3-1.20.1");
  EXPECT_EQ(m.depends, (Deps{{"quilt_loader", ">=0.19.1"}, {"minecraft", "1.20 || 1.20.1"}, {"quilt_base", "*"},
                             {"qsl", "*"}}));
  EXPECT_EQ(m.breaks, (Deps{{"sodium", "<0.4"}, {"optifabric", "*"}}));
  EXPECT_EQ(m.provides, (Strings{"fabric-api", "fabric"}));
  EXPECT_EQ(m.versionOf("fabric-api"), "0.89.3+1.20.1");
  EXPECT_EQ(m.versionOf("fabric"), "7.4.0+0.89.3-1.20.1");
  EXPECT_EQ(nested, (Strings{"META-INF/jars/qfapi-base.jar"}));
}

// The third argument replaces the placeholder version; when it is empty the version stays empty
// instead of keeping the placeholder.
TEST(ModFormats, ForgeTomlWithPlaceholderVersion) {
  ModInfo m;
  parseModsToml(fixtures::kCreateModsToml, m, "0.5.1.f");
  EXPECT_EQ(m.id, "create");
  EXPECT_EQ(m.name, "Create");
  EXPECT_EQ(m.version, "0.5.1.f");
  // mandatory=false is optional; the server-only entry is left out, whatever its letter case.
  EXPECT_EQ(m.depends, (Deps{{"forge", "[47.1.3,)", true}, {"minecraft", "[1.20.1,1.20.2)", true},
                             {"flywheel", "[0.6.10,0.6.11)", true}}));
  EXPECT_TRUE(m.breaks.empty());

  ModInfo noManifest;
  parseModsToml(fixtures::kCreateModsToml, noManifest, "");
  EXPECT_EQ(noManifest.version, "");
}

// Here the toml has a literal version, so the manifest version passed in is not used. Required
// entries go to depends, "incompatible" to breaks and "discouraged" to conflicts. Optional and
// server-only entries are left out.
TEST(ModFormats, NeoForgeDependencyTypes) {
  ModInfo m;
  parseModsToml(fixtures::kJeiNeoForgeToml, m, "ignored");
  EXPECT_EQ(m.version, "19.8.2.99");
  EXPECT_EQ(m.depends, (Deps{{"neoforge", "[20.4.0-beta,)", true}, {"minecraft", "[1.20.4,1.20.5)", true}}));
  EXPECT_EQ(m.breaks, (Deps{{"roughlyenoughitems", "", true}}));
  EXPECT_EQ(m.conflicts, (Deps{{"emi", "", true}}));
}

// A dependency with no fields is required. Either field naming it required is enough, whatever the
// order and the letter case of the type. A server side drops it even when it is mandatory, while a
// client side does not.
TEST(ModFormats, TomlDependencyRequirednessTable) {
  struct Case {
    std::string fields;
    bool required;
  };
  for (const auto& c : std::vector<Case>{
           {"", true},
           {"mandatory=true", true},
           {"mandatory=\"true\"", true},
           {"mandatory=false", false},
           {"mandatory=false\ntype=\"required\"", true},
           {"type=\"optional\"", false},
           {"type=\"optional\"\nmandatory=true", true},
           {"type=\"Required\"", true},
           {"side=\"server\"", false},
           {"side=\"Server\"\nmandatory=true", false},
           {"side=\"CLIENT\"", true},
       }) {
    ModInfo m;
    // Each case adds its fields to one dependency of mod "a" on "b", so a depends size of 0 or 1
    // is the whole verdict.
    parseModsToml("[[mods]]\nmodId=\"a\"\n[[dependencies.a]]\nmodId=\"b\"\n" + c.fields + "\n", m, "");
    EXPECT_EQ(m.depends.size(), c.required ? 1u : 0u) << c.fields;
  }
}

// The first mods table supplies the id. Later tables and every provides entry go to provides, each
// with the version of the table it came from; a placeholder version is filled by the argument.
TEST(ModFormats, TomlProvidesAndFurtherMods) {
  ModInfo oculus;
  parseModsToml(fixtures::kOculusToml, oculus, "");
  EXPECT_EQ(oculus.id, "oculus");
  EXPECT_EQ(oculus.ids(), (Strings{"oculus", "iris"}));
  EXPECT_EQ(oculus.versionOf("iris"), "1.6.9");

  ModInfo bundle;
  parseModsToml(fixtures::kMultiModToml, bundle, "2.0.0-build.7");
  EXPECT_EQ(bundle.id, "bundle");
  EXPECT_EQ(bundle.provides, (Strings{"bundle_extras", "bundle_compat", "bundlecompat"}));
  EXPECT_EQ(bundle.versionOf("bundle_extras"), "2.0.0-build.7");
  EXPECT_EQ(bundle.versionOf("bundle_compat"), "1.4.0");
  EXPECT_EQ(bundle.versionOf("bundlecompat"), "1.4.0");

  // A mod already named by an earlier file keeps its name; the tables' ids join the provides.
  ModInfo named;
  // The prefilled id simulates an id already set by an earlier metadata file.
  named.id = "bundle_compat";
  parseModsToml(fixtures::kMultiModToml, named, "");
  EXPECT_EQ(named.id, "bundle_compat");
  EXPECT_EQ(named.provides, (Strings{"bundle", "bundle_extras", "bundlecompat"}));
}

// A plain list uses its first entry. The versioned form uses the first entry of modList, and later
// entries join provides. Entries with an empty modid and non-objects are skipped.
TEST(ModFormats, McmodInfoListAndModList) {
  ModInfo jm;
  parseMcmodInfo(fixtures::kJourneyMapInfo, jm);
  EXPECT_EQ(jm.id, "journeymap");
  EXPECT_EQ(jm.name, "JourneyMap");
  EXPECT_EQ(jm.version, "5.1.4p2");

  ModInfo bc;
  parseMcmodInfo(fixtures::kBuildCraftInfo, bc);
  EXPECT_EQ(bc.id, "BuildCraft|Core");
  EXPECT_EQ(bc.version, "7.1.23");
  EXPECT_EQ(bc.provides, (Strings{"BuildCraft|Builders"}));

  // A top-level object, an empty list, text that is not JSON, and a modList that is not a list
  // each leave the prefilled id unchanged.
  for (std::string bad : {"{\"modid\": \"x\"}", "[]", "not json", "{\"modList\": {}}"}) {
    ModInfo m;
    m.id = "kept";
    parseMcmodInfo(bad, m);
    EXPECT_EQ(m.id, "kept") << bad;
  }
}

}  // namespace
}  // namespace tavro
