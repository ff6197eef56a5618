#pragma once
// Metadata files written the way popular mods ship them (shortened), shared by the metadata
// and jar tests.
#include <ostream>

#include "modfix/mod_info.h"

namespace tavro {

inline void PrintTo(const ModDep& d, std::ostream* os) {
  *os << "{" << d.id << " " << d.range << (d.maven ? " maven" : "") << "}";
}

}  // namespace tavro

namespace tavro::fixtures {

// Fabric API: depends on the loader and the game, carries its modules as nested jars.
inline constexpr const char* kFabricApi = R"~({
  "schemaVersion": 1,
  "id": "fabric-api",
  "name": "Fabric API",
  "version": "0.92.2+1.20.1",
  "environment": "*",
  "license": "Apache-2.0",
  "icon": "assets/fabric/icon.png",
  "contact": {"homepage": "https://fabricmc.net", "sources": "https://github.com/FabricMC/fabric"},
  "authors": ["FabricMC"],
  "depends": {"fabricloader": ">=0.15.6", "java": ">=17", "minecraft": ">=1.20.1- <1.20.2-"},
  "description": "Core API module providing key hooks and intercompatibility features.",
  "jars": [
    {"file": "META-INF/jars/fabric-api-base-0.4.31+ef105b4977.jar"},
    {"file": "META-INF/jars/fabric-screen-api-v1-2.0.8+45a670a577.jar"}
  ],
  "custom": {"fabric-api:module-lifecycle": "stable", "modmenu": {"badges": ["library"]}}
})~";

inline constexpr const char* kFabricApiBase = R"~({
  "schemaVersion": 1,
  "id": "fabric-api-base",
  "name": "Fabric API Base",
  "version": "0.4.31+ef105b4977",
  "environment": "*",
  "depends": {"fabricloader": ">=0.4.0"}
})~";

inline constexpr const char* kFabricScreenApi = R"~({
  "schemaVersion": 1,
  "id": "fabric-screen-api-v1",
  "name": "Fabric Screen API (v1)",
  "version": "2.0.8+45a670a577",
  "environment": "client",
  "depends": {"fabricloader": ">=0.4.0", "fabric-api-base": "*"},
  "provides": ["fabric-screen-api"]
})~";

// Hand-written metadata: a comment line, trailing commas, a raw tab and raw line breaks inside
// strings, a BOM, breaks written as alternatives.
inline constexpr const char* kSloppyFabric =
    "\xEF\xBB\xBF{\n"
    "  \"schemaVersion\": 1,\n"
    "  \"id\": \"iris\",\n"
    "  // the release line\n"
    "  \"version\": \"1.6.14+1.20.1\",\n"
    "  \"name\": \"Iris\tShaders\",\n"
    "  \"description\": \"A modern shaders mod.\n  Works with Sodium.\",\n"
    "  \"environment\": \"client\",\n"
    "  \"depends\": {\"minecraft\": [\"1.20\", \"1.20.1\"], \"sodium\": \"0.5.8\",},\n"
    "  \"breaks\": {\"optifabric\": \"*\", \"sodium\": \"<0.5.8 || >0.5.8\", \"canvas\": true,},\n"
    "  \"conflicts\": {\"continuity\": \"<3.0.0\"},\n"
    "}\n";

// Old Quilt standard libraries: Maven-group ids, optional entries, alternatives as a list,
// provides with a version of their own.
inline constexpr const char* kQuiltedFabricApi = R"~({
  "schema_version": 1,
  "quilt_loader": {
    "group": "org.quiltmc.quilted-fabric-api",
    "id": "quilted_fabric_api",
    "version": "7.4.0+0.89.3-1.20.1",
    "metadata": {"name": "Quilted Fabric API (QFAPI)", "contributors": {"The Quilt Project": "Owner"}},
    "intermediate_mappings": "net.fabricmc:intermediary",
    "depends": [
      {"id": "quilt_loader", "versions": ">=0.19.1"},
      {"id": "minecraft", "versions": ["1.20", "1.20.1"]},
      "quilt_base",
      {"id": "modmenu", "optional": true},
      {"id": "org.quiltmc:qsl", "versions": {"any": ["6.1.1"]}},
      {"id": "", "versions": "*"},
      42,
    ],
    "breaks": [{"id": "sodium", "versions": "<0.4", "optional": true}, "optifabric"],
    "provides": [{"id": "fabric-api", "version": "0.89.3+1.20.1"}, "fabric"],
    "jars": ["META-INF/jars/qfapi-base.jar"]
  },
  "mixin": "quilted_fabric_api.mixins.json"
})~";

// Forge 1.20.1: the version is filled in at build time, so the manifest has it.
inline constexpr const char* kCreateModsToml = R"~(modLoader="javafml"
loaderVersion="[47,)"
issueTrackerURL="https://github.com/Creators-of-Create/Create/issues"
license="MIT"

[[mods]]
modId="create"
version="${file.jarVersion}"
displayName="Create"
displayURL="https://www.curseforge.com/minecraft/mc-mods/create"
logoFile="logo.png"
authors="simibubi"
description='''
Technology that empowers the player.'''

[[dependencies.create]]
    modId="forge"
    mandatory=true
    versionRange="[47.1.3,)"
    ordering="NONE"
    side="BOTH"

[[dependencies.create]]
    modId="minecraft"
    mandatory=true
    versionRange="[1.20.1,1.20.2)"
    ordering="NONE"
    side="BOTH"

[[dependencies.create]]
    modId="flywheel"
    mandatory=true
    versionRange="[0.6.10,0.6.11)"
    ordering="AFTER"
    side="CLIENT"

[[dependencies.create]]
    modId="jei"
    mandatory=false
    versionRange="[15,)"
    ordering="NONE"
    side="BOTH"

[[dependencies.create]]
    modId="worldedit"
    versionRange="*"
    side="server"
)~";

inline constexpr const char* kCreateManifest =
    "Manifest-Version: 1.0\r\n"
    "Implementation-Title: Create\r\n"
    "Implementation-Version: 0.5.1.f\r\n"
    "Implementation-Vendor: simibubi\r\n"
    "\r\n";

// NeoForge: dependency types instead of the mandatory flag.
inline constexpr const char* kJeiNeoForgeToml = R"~(modLoader="javafml"
loaderVersion="[1,)"
license="MIT"
[[mods]]
modId="jei"
version="19.8.2.99"
displayName="Just Enough Items"
description="""JEI is an item and recipe viewing mod."""

[[dependencies.jei]]
modId="neoforge"
type="required"
versionRange="[20.4.0-beta,)"
ordering="NONE"
side="BOTH"
[[dependencies.jei]]
modId="minecraft"
type="REQUIRED"
versionRange="[1.20.4,1.20.5)"
[[dependencies.jei]]
modId="roughlyenoughitems"
type="incompatible"
reason="Both show recipes"
[[dependencies.jei]]
modId="emi"
type="discouraged"
[[dependencies.jei]]
modId="patchouli"
type="optional"
[[dependencies.jei]]
modId="servercore"
type="required"
side="SERVER"
)~";

// A shader port that answers to the id of the mod it replaces.
inline constexpr const char* kOculusToml = R"~(modLoader="javafml"
loaderVersion="[47,)"
license="LGPL-3.0-only"
[[mods]]
modId="oculus"
version="1.6.9"
displayName="Oculus"
provides = ["iris"] # dependants of iris work with it
)~";

// One jar holding several mods with versions of their own.
inline constexpr const char* kMultiModToml = R"~(modLoader="javafml"
[[mods]]
modId="bundle"
version="2.0.0"
[[mods]]
modId="bundle_extras"
version="${file.jarVersion}"
[[mods]]
modId="bundle_compat"
version="1.4.0"
provides="bundlecompat"
)~";

// Forge 1.7.10: the old info file, as a list and as a versioned list.
inline constexpr const char* kJourneyMapInfo = R"~([
{
  "modid": "journeymap",
  "name": "JourneyMap",
  "description": "JourneyMap Unlimited Edition: Real-time map in-game or in a web browser as you explore.",
  "version": "5.1.4p2",
  "mcversion": "1.7.10",
  "url": "http://journeymap.info",
  "authorList": ["techbrew", "mysticdrew"],
  "dependencies": [],
}
])~";

inline constexpr const char* kBuildCraftInfo = R"~({
  "modListVersion": 2,
  "modList": [
    {"modid": "BuildCraft|Core", "name": "BuildCraft", "version": "7.1.23", "mcversion": "1.7.10"},
    {"modid": "BuildCraft|Builders", "name": "BC Builders", "version": "7.1.23"},
    {"modid": "", "name": "nameless"},
    "not an entry"
  ]
})~";

// NeoForge jar-in-jar list.
inline constexpr const char* kJarJarMetadata = R"~({
  "jars": [
    {
      "identifier": {"group": "com.example", "artifact": "mixinextras-neoforge"},
      "version": {"range": "[0.3.5,)", "artifactVersion": "0.3.5"},
      "path": "META-INF/jarjar/mixinextras-neoforge-0.3.5.jar",
      "isObfuscated": false
    },
    {"path": "META-INF/jarjar/missing.jar"}
  ]
})~";

}  // namespace tavro::fixtures
