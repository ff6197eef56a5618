/*
 * Produces canned Modrinth and CurseForge API answers as JSON text for the fake services. Fixed
 * payloads live in raw string templates, and a few hold @NAME@ placeholders that with() replaces
 * by a number the caller passes. List answers join item templates inside a data object or an
 * array. The *With builders parse a template, overwrite the fields a test controls and dump it
 * again. Every function returns a new string and keeps no state between calls.
 */
#include "fakes/catalog_answers.h"


#include "core/json_impl.h"

namespace tavro::testing {
namespace {

// Replaces every occurrence of token with the decimal value: "total_hits": @TOTAL@ with 250
// becomes "total_hits": 250. Searching again from the replaced position works for these tokens
// because the inserted digits never contain @.
std::string with(std::string text, const std::string& token, long long value) {
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at))
    text.replace(at, token.size(), std::to_string(value));
  return text;
}

// A search page with two hits. The first is a fully filled mod. The second is a resource pack
// whose icon_url, color and featured_gallery are null and whose gallery and display_categories are
// empty, so readers meet both shapes. Only total_hits is filled in at call time; offset and limit
// stay fixed.
constexpr const char* kModrinthSearch = R"j({
  "hits": [
    {
      "slug": "sodium",
      "title": "Sodium",
      "description": "The fastest and most compatible rendering optimization mod for Minecraft",
      "categories": ["optimization", "fabric", "neoforge", "quilt"],
      "client_side": "required",
      "server_side": "unsupported",
      "project_type": "mod",
      "downloads": 62510455,
      "icon_url": "https://cdn.modrinth.com/data/AANobbMI/295862f4724dc3f78df3447ad6072b2dcd3ef0c9_96.webp",
      "color": 8703084,
      "thread_id": "AANobbMI",
      "monetization_status": "monetized",
      "project_id": "AANobbMI",
      "author": "jellysquid3",
      "display_categories": ["optimization", "fabric"],
      "versions": ["1.20.1", "1.20.4", "1.21.1"],
      "follows": 23412,
      "date_created": "2020-11-19T23:12:31.587960Z",
      "date_modified": "2024-10-01T17:03:12.245402Z",
      "latest_version": "1.21.1",
      "license": "LicenseRef-Polyform-Shield-License-1.0.0",
      "gallery": [
        "https://cdn.modrinth.com/data/AANobbMI/images/9bab1e1a5d1ba3f97bde8a1b07d3c2ea0fd9d8d4.png",
        "https://cdn.modrinth.com/data/AANobbMI/images/e25a1ea43fda84a3e46e6a1c0b3b2e95c4c2b0a4.png"
      ],
      "featured_gallery": "https://cdn.modrinth.com/data/AANobbMI/images/9bab1e1a5d1ba3f97bde8a1b07d3c2ea0fd9d8d4.png"
    },
    {
      "slug": "faithful-32x",
      "title": "Faithful 32x",
      "description": "Faithful to the original, with twice the resolution",
      "categories": ["32x", "simplistic"],
      "client_side": "required",
      "server_side": "unsupported",
      "project_type": "resourcepack",
      "downloads": 1204,
      "icon_url": null,
      "color": null,
      "thread_id": "Zz1wQrS4",
      "monetization_status": "demonetized",
      "project_id": "Zz1wQrS4",
      "author": "faithful",
      "display_categories": [],
      "versions": ["1.20.1"],
      "follows": 12,
      "date_created": "2023-02-01T10:00:00.000000Z",
      "date_modified": "2023-02-02T10:00:00.000000Z",
      "latest_version": "1.20.1",
      "license": "LicenseRef-All-Rights-Reserved",
      "gallery": [],
      "featured_gallery": null
    }
  ],
  "offset": 0,
  "limit": 24,
  "total_hits": @TOTAL@
})j";

// A single project. Unlike a search hit, license is an object here, and gallery holds objects with
// url and featured fields rather than plain strings. Its versions list holds kModrinthVersion0's
// id and that version's version_number.
constexpr const char* kModrinthProject = R"j({
  "slug": "sodium",
  "title": "Sodium",
  "description": "The fastest and most compatible rendering optimization mod for Minecraft",
  "categories": ["optimization"],
  "client_side": "required",
  "server_side": "unsupported",
  "body": "Sodium is a powerful rendering engine for Minecraft...",
  "status": "approved",
  "requested_status": "approved",
  "additional_categories": [],
  "issues_url": "https://github.com/CaffeineMC/sodium/issues",
  "source_url": "https://github.com/CaffeineMC/sodium",
  "wiki_url": null,
  "discord_url": "https://caffeinemc.net/discord",
  "donation_urls": [{"id": "patreon", "platform": "Patreon", "url": "https://www.patreon.com/jellysquid"}],
  "project_type": "mod",
  "downloads": 62510455,
  "icon_url": "https://cdn.modrinth.com/data/AANobbMI/295862f4724dc3f78df3447ad6072b2dcd3ef0c9_96.webp",
  "color": 8703084,
  "thread_id": "AANobbMI",
  "monetization_status": "monetized",
  "id": "AANobbMI",
  "team": "4reLOAKe",
  "body_url": null,
  "moderator_message": null,
  "published": "2020-11-19T23:12:31.587960Z",
  "updated": "2024-10-01T17:03:12.245402Z",
  "approved": "2021-01-12T00:00:00Z",
  "queued": null,
  "followers": 23412,
  "license": {"id": "LicenseRef-Polyform-Shield-License-1.0.0", "name": "", "url": "https://polyformproject.org/licenses/shield/1.0.0/"},
  "versions": ["yaoBL9D9", "mc1.20.1-0.5.3"],
  "game_versions": ["1.20.1", "1.21.1"],
  "loaders": ["fabric", "neoforge", "quilt"],
  "gallery": [
    {
      "url": "https://cdn.modrinth.com/data/AANobbMI/images/9bab1e1a5d1ba3f97bde8a1b07d3c2ea0fd9d8d4.png",
      "featured": true,
      "title": "Chunk rendering",
      "description": "Far more chunks at once",
      "created": "2021-05-03T00:00:00Z",
      "ordering": 0
    }
  ]
})j";

// A release version whose six dependencies cover each way of naming the target: by project only,
// by version only and by file name only, plus optional, incompatible and embedded entries. The
// first file is a non-primary sources jar, so the primary file must be found by its flag, not by
// its position.
constexpr const char* kModrinthVersion0 = R"j({
    "name": "Sodium 0.5.3 for Fabric 1.20.1",
    "version_number": "mc1.20.1-0.5.3",
    "changelog": "Fixes a crash with some graphics drivers.",
    "dependencies": [
      {"version_id": null, "project_id": "P7dR8mSH", "file_name": null, "dependency_type": "required"},
      {"version_id": "Tf4zq9Bh", "project_id": null, "file_name": null, "dependency_type": "required"},
      {"version_id": null, "project_id": null, "file_name": "fabric-api.jar", "dependency_type": "required"},
      {"version_id": null, "project_id": "YL57xq9U", "file_name": null, "dependency_type": "optional"},
      {"version_id": null, "project_id": "gvQqBUqZ", "file_name": null, "dependency_type": "incompatible"},
      {"version_id": "mc1.20-1.0", "project_id": "Yp8wLY1P", "file_name": null, "dependency_type": "embedded"}
    ],
    "game_versions": ["1.20", "1.20.1"],
    "version_type": "release",
    "loaders": ["fabric", "quilt"],
    "featured": true,
    "status": "listed",
    "requested_status": null,
    "id": "yaoBL9D9",
    "project_id": "AANobbMI",
    "author_id": "uhPSqlnd",
    "date_published": "2023-10-05T16:43:41.522478Z",
    "downloads": 2861733,
    "changelog_url": null,
    "files": [
      {
        "hashes": {
          "sha512": "2eb4c1e1a0c92d3c8ba3fc3f9e2d5e5dd3a9d8c2b1e3a4f5e6d7c8b9a0f1e2d3c4b5a69788796a5b4c3d2e1f0a9b8c7d6e5f4a3b2c1d0e9f8a7b6c5d4e3f2a1b0",
          "sha1": "1111111111111111111111111111111111111111"
        },
        "url": "https://cdn.modrinth.com/data/AANobbMI/versions/yaoBL9D9/sodium-fabric-0.5.3+mc1.20.1-sources.jar",
        "filename": "sodium-fabric-0.5.3+mc1.20.1-sources.jar",
        "primary": false,
        "size": 301254,
        "file_type": null
      },
      {
        "hashes": {
          "sha512": "9d2d5b2f43b6d7b5ad0d4c3d1a0e9f8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a0b9c8d7e6f5a4b3c2d1e0f9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a0",
          "sha1": "2222222222222222222222222222222222222222"
        },
        "url": "https://cdn.modrinth.com/data/AANobbMI/versions/yaoBL9D9/sodium-fabric-0.5.3+mc1.20.1.jar",
        "filename": "sodium-fabric-0.5.3+mc1.20.1.jar",
        "primary": true,
        "size": 1013436,
        "file_type": null
      }
    ]
  })j";

// A beta version with a null changelog, no dependencies and one file that is not primary. That
// file carries only a sha512 hash and sets file_type, so code looking for a primary file or a sha1
// finds neither.
constexpr const char* kModrinthVersion1 = R"j({
    "name": "Sodium 0.5.0 beta",
    "version_number": "mc1.20-0.5.0-beta.1",
    "changelog": null,
    "dependencies": [],
    "game_versions": ["1.20"],
    "version_type": "beta",
    "loaders": ["fabric"],
    "featured": false,
    "status": "listed",
    "requested_status": null,
    "id": "b3tA0500",
    "project_id": "AANobbMI",
    "author_id": "uhPSqlnd",
    "date_published": "2023-06-12T08:00:00.000000Z",
    "downloads": 12001,
    "changelog_url": null,
    "files": [
      {
        "hashes": {"sha512": "00ff"},
        "url": "https://cdn.modrinth.com/data/AANobbMI/versions/b3tA0500/sodium-fabric-0.5.0-beta.1.jar",
        "filename": "sodium-fabric-0.5.0-beta.1.jar",
        "primary": false,
        "size": 990000,
        "file_type": "required-resource-pack"
      }
    ]
  })j";

// A CurseForge mod with a fractional downloadCount, an empty wikiUrl, two authors and a logo. Its
// one latestFilesIndexes entry has a fileId equal to mainFileId and to kCfFile0's id.
constexpr const char* kCfModJei = R"j({
      "id": 238222,
      "gameId": 432,
      "name": "Just Enough Items (JEI)",
      "slug": "jei",
      "links": {
        "websiteUrl": "https://www.curseforge.com/minecraft/mc-mods/jei",
        "wikiUrl": "",
        "issuesUrl": "https://github.com/mezz/JustEnoughItems/issues",
        "sourceUrl": "https://github.com/mezz/JustEnoughItems"
      },
      "summary": "View Items and Recipes",
      "status": 4,
      "downloadCount": 12345.9,
      "isFeatured": false,
      "primaryCategoryId": 421,
      "categories": [
        {"id": 421, "gameId": 432, "name": "API and Library", "slug": "library-api",
         "url": "https://www.curseforge.com/minecraft/mc-mods/library-api",
         "iconUrl": "https://media.forgecdn.net/avatars/6/36/635351496947765531.png",
         "dateModified": "2014-05-23T03:21:44.06Z", "isClass": false, "classId": 6, "parentCategoryId": 6}
      ],
      "classId": 6,
      "authors": [
        {"id": 17072262, "name": "mezz", "url": "https://www.curseforge.com/members/17072262-mezz?username=mezz"},
        {"id": 100, "name": "helper", "url": "https://www.curseforge.com/members/100-helper"}
      ],
      "logo": {
        "id": 29069,
        "modId": 238222,
        "title": "635838945588716414.jpeg",
        "description": "",
        "thumbnailUrl": "https://media.forgecdn.net/avatars/thumbnails/29/69/256/256/635838945588716414.jpeg",
        "url": "https://media.forgecdn.net/avatars/29/69/635838945588716414.jpeg"
      },
      "screenshots": [
        {"id": 1, "modId": 238222, "title": "Recipes", "description": "",
         "thumbnailUrl": "https://media.forgecdn.net/attachments/thumbnails/1/1/310/172/recipes.png",
         "url": "https://media.forgecdn.net/attachments/1/1/recipes.png"}
      ],
      "mainFileId": 4712866,
      "latestFiles": [],
      "latestFilesIndexes": [
        {"gameVersion": "1.20.1", "fileId": 4712866, "filename": "jei-1.20.1-forge-15.2.0.27.jar",
         "releaseType": 1, "gameVersionTypeId": 75125, "modLoader": 1}
      ],
      "latestEarlyAccessFilesIndexes": [],
      "dateCreated": "2015-11-23T17:39:05.3Z",
      "dateModified": "2023-09-20T03:14:09.537Z",
      "dateReleased": "2023-09-20T03:06:26.96Z",
      "allowModDistribution": true,
      "gamePopularityRank": 3,
      "isAvailable": true,
      "thumbsUpCount": 0,
      "rating": null
    })j";

// A sparse mod: null logo and link fields, no authors, categories or file indexes, and a null
// allowModDistribution.
constexpr const char* kCfModNoLogo = R"j({
      "id": 581495,
      "gameId": 432,
      "name": "Tiny Tweaks",
      "slug": "tiny-tweaks",
      "links": {"websiteUrl": "https://www.curseforge.com/minecraft/mc-mods/tiny-tweaks", "wikiUrl": null,
                "issuesUrl": null, "sourceUrl": null},
      "summary": "Small changes",
      "status": 4,
      "downloadCount": 7.0,
      "isFeatured": false,
      "primaryCategoryId": 424,
      "categories": [],
      "classId": 6,
      "authors": [],
      "logo": null,
      "screenshots": [],
      "mainFileId": 1,
      "latestFiles": [],
      "latestFilesIndexes": [],
      "latestEarlyAccessFilesIndexes": [],
      "dateCreated": "2022-01-01T00:00:00Z",
      "dateModified": "2022-01-01T00:00:00Z",
      "dateReleased": "2022-01-01T00:00:00Z",
      "allowModDistribution": null,
      "gamePopularityRank": 90000,
      "isAvailable": true,
      "thumbsUpCount": 0,
      "rating": null
    })j";

// A file with a null downloadUrl and two hashes, where the algo 1 value has 40 hex digits.
// gameVersions mixes game version numbers with labels that are not versions, and dependencies use
// two relation types.
constexpr const char* kCfFile0 = R"j({
      "id": 4712866,
      "gameId": 432,
      "modId": 238222,
      "isAvailable": true,
      "displayName": "jei-1.20.1-forge-15.2.0.27.jar",
      "fileName": "jei-1.20.1-forge-15.2.0.27.jar",
      "releaseType": 1,
      "fileStatus": 4,
      "hashes": [
        {"value": "3333333333333333333333333333333333333333", "algo": 1},
        {"value": "0123456789abcdef0123456789abcdef", "algo": 2}
      ],
      "fileDate": "2023-09-20T03:06:26.96Z",
      "fileLength": 1216380,
      "downloadCount": 2291450,
      "fileSizeOnDisk": 2816413,
      "downloadUrl": null,
      "gameVersions": ["1.20.1", "Forge", "NeoForge", "Client", "Java 17"],
      "sortableGameVersions": [
        {"gameVersionName": "1.20.1", "gameVersionPadded": "0000000001.0000000020.0000000001",
         "gameVersion": "1.20.1", "gameVersionReleaseDate": "2023-06-12T00:00:00Z", "gameVersionTypeId": 75125},
        {"gameVersionName": "Forge", "gameVersionPadded": "0", "gameVersion": "",
         "gameVersionReleaseDate": "2022-10-01T00:00:00Z", "gameVersionTypeId": 68441}
      ],
      "dependencies": [
        {"modId": 306612, "relationType": 3},
        {"modId": 419699, "relationType": 2}
      ],
      "exposeAsAlternative": null,
      "parentProjectFileId": null,
      "alternateFileId": 0,
      "isServerPack": false,
      "serverPackFileId": null,
      "isEarlyAccessContent": false,
      "earlyAccessEndDate": null,
      "fileFingerprint": 3089143260,
      "modules": [
        {"name": "META-INF", "fingerprint": 1234567890},
        {"name": "mezz", "fingerprint": 2345678901}
      ]
    })j";

// A second file of the same mod, with a downloadUrl, releaseType 2 and only an algo 2 hash.
// Several keys present in kCfFile0 are left out entirely, so readers must cope with absent fields
// as well as nulls.
constexpr const char* kCfFile1 = R"j({
      "id": 4690001,
      "gameId": 432,
      "modId": 238222,
      "isAvailable": true,
      "displayName": "JEI 15.1 beta",
      "fileName": "jei-1.20.1-fabric-15.1.0.1.jar",
      "releaseType": 2,
      "fileStatus": 4,
      "hashes": [{"value": "fedcba9876543210fedcba9876543210", "algo": 2}],
      "fileDate": "2023-08-01T00:00:00Z",
      "fileLength": 1100000,
      "downloadCount": 100,
      "fileSizeOnDisk": null,
      "downloadUrl": "https://edge.forgecdn.net/files/4690/1/jei-1.20.1-fabric-15.1.0.1.jar",
      "gameVersions": ["Fabric", "1.20", "1.20.1", "Server"],
      "sortableGameVersions": [],
      "dependencies": [],
      "alternateFileId": 0,
      "isServerPack": false,
      "fileFingerprint": 12,
      "modules": []
    })j";

// A class list in which only the Mods entry's id comes from the caller, through @MODS@.
constexpr const char* kCfClasses = R"j({
  "data": [
    {"id": @MODS@, "gameId": 432, "name": "Mods", "slug": "mc-mods", "url": "https://www.curseforge.com/minecraft/mc-mods",
     "iconUrl": "https://media.forgecdn.net/avatars/6/38/635351497437388438.png", "dateModified": "2014-05-08T17:44:39.057Z",
     "isClass": true, "displayIndex": 1},
    {"id": 4471, "gameId": 432, "name": "Modpacks", "slug": "modpacks", "url": "https://www.curseforge.com/minecraft/modpacks",
     "iconUrl": "https://media.forgecdn.net/avatars/14/474/635596760578719019.png", "dateModified": "2015-02-06T17:34:17.93Z",
     "isClass": true, "displayIndex": 2},
    {"id": 12, "gameId": 432, "name": "Resource Packs", "slug": "texture-packs", "url": "https://www.curseforge.com/minecraft/texture-packs",
     "iconUrl": "https://media.forgecdn.net/avatars/6/36/635351496947765531.png", "dateModified": "2014-05-08T17:44:39.057Z",
     "isClass": true, "displayIndex": 3},
    {"id": 17, "gameId": 432, "name": "Worlds", "slug": "worlds", "url": "https://www.curseforge.com/minecraft/worlds",
     "iconUrl": "https://media.forgecdn.net/avatars/6/39/635351497555976928.png", "dateModified": "2014-05-08T17:44:39.057Z",
     "isClass": true, "displayIndex": 5}
  ]
})j";

// A game list in which the third game's id comes from @BEDROCK@. The pagination counts stay at
// three whatever id is chosen.
constexpr const char* kCfGames = R"j({
  "data": [
    {"id": 432, "name": "Minecraft", "slug": "minecraft", "dateModified": "2023-09-01T00:00:00Z",
     "assets": {"iconUrl": null, "tileUrl": "https://media.forgecdn.net/game-tiles/432.png", "coverUrl": null},
     "status": 6, "apiStatus": 2},
    {"id": 4401, "name": "Minecraft Dungeons", "slug": "minecraft-dungeons", "dateModified": "2023-01-01T00:00:00Z",
     "assets": {"iconUrl": null, "tileUrl": null, "coverUrl": null}, "status": 6, "apiStatus": 2},
    {"id": @BEDROCK@, "name": "Minecraft Bedrock", "slug": "minecraft-bedrock", "dateModified": "2023-07-01T00:00:00Z",
     "assets": {"iconUrl": null, "tileUrl": null, "coverUrl": null}, "status": 6, "apiStatus": 2}
  ],
  "pagination": {"index": 0, "pageSize": 50, "resultCount": 3, "totalCount": 3}
})j";

}  // namespace

// modrinthSearchAnswer(500) reports 500 total hits while the page still carries only the two fixed
// hits, so paging can be tested without building more hits.
std::string modrinthSearchAnswer(long long totalHits) { return with(kModrinthSearch, "@TOTAL@", totalHits); }
std::string modrinthProjectAnswer() { return kModrinthProject; }
// The version list keeps this order: the release template first, then the beta.
std::string modrinthVersionsAnswer() { return std::string("[") + kModrinthVersion0 + "," + kModrinthVersion1 + "]"; }
// The release template alone, as an answer to a lookup of one version.
std::string modrinthVersionAnswer() { return kModrinthVersion0; }

// Two mods inside data, with a pagination whose totalCount is the argument while resultCount stays
// 2. The array's closing bracket comes from the pagination text.
std::string cfSearchAnswer(long long totalCount) {
  return std::string(R"j({"data": [)j") + kCfModJei + "," + kCfModNoLogo +
         with(R"j(], "pagination": {"index": 0, "pageSize": 24, "resultCount": 2, "totalCount": @TOTAL@}})j", "@TOTAL@",
              totalCount);
}
// Single-item answers wrap the item in a data object, just as the list answers wrap an array.
std::string cfModAnswer() { return std::string(R"j({"data": )j") + kCfModJei + "}"; }
// The fixed pagination count of 2 matches the two files joined in data.
std::string cfFilesAnswer() {
  return std::string(R"j({"data": [)j") + kCfFile0 + "," + kCfFile1 +
         R"j(], "pagination": {"index": 0, "pageSize": 50, "resultCount": 2, "totalCount": 2}})j";
}
// The same file as the first entry of cfFilesAnswer, wrapped on its own.
std::string cfFileAnswer() { return std::string(R"j({"data": )j") + kCfFile0 + "}"; }
// Only the Mods class id varies; the other three classes keep fixed ids.
std::string cfClassesAnswer(long long modsClass) { return with(kCfClasses, "@MODS@", modsClass); }
std::string cfGamesAnswer(long long bedrockId) { return with(kCfGames, "@BEDROCK@", bedrockId); }

// Builds a release version for a test's own project by replacing id, project_id and version_type
// in kModrinthVersion0. name, loaders and game_versions stay those of the template.
std::string modrinthVersionWith(const MrVersionSpec& v) {
  Json j = Json::parse(kModrinthVersion0);
  j["id"] = v.id;
  j["project_id"] = v.projectId;
  j["version_type"] = v.channel;
  // Index 1 is the template's primary file; its filename, url and both hashes are replaced.
  Json& primary = j["files"][1];
  primary["filename"] = v.fileName;
  primary["url"] = v.url;
  primary["hashes"] = {{"sha512", v.sha512}, {"sha1", v.sha1}};
  // The sources file gets url + "-sources", so its address never equals the primary file's.
  j["files"][0]["url"] = v.url + "-sources";
  Json deps = Json::array();
  // An empty id becomes JSON null, matching the nulls in the template's dependency entries.
  auto idOrNull = [](const std::string& id) { return id.empty() ? Json(nullptr) : Json(id); };
  // Each (project, version) pair becomes a required dependency. For example, {"abc", ""} gives
  // project_id abc with a null version_id.
  for (const auto& [project, version] : v.deps)
    deps.push_back({{"version_id", idOrNull(version)}, {"project_id", idOrNull(project)}, {"file_name", nullptr},
                    {"dependency_type", "required"}});
  // The template's optional and incompatible entries are copied out before the dependency array is
  // replaced. Every built version carries them after its required ones, while the template's own
  // required and embedded entries are dropped.
  deps.push_back(j["dependencies"][3]);  // optional
  deps.push_back(j["dependencies"][4]);  // incompatible
  j["dependencies"] = deps;
  return j.dump();
}

// A project answer under a test's id. id and slug both take the id and the icon address is derived
// from it. Everything else, including the template's versions list, stays unchanged.
std::string modrinthProjectWith(const std::string& id, const std::string& title) {
  Json j = Json::parse(kModrinthProject);
  j["id"] = id;
  j["slug"] = id;
  j["title"] = title;
  j["icon_url"] = "https://cdn.modrinth.com/data/" + id + "/icon.png";
  return j.dump();
}

// A CurseForge file for a test. fileName fills both displayName and fileName, and an empty url
// gives a null downloadUrl. hashes always starts with the fixed algo 2 entry. The sha1 is appended
// as algo 1 only when given, so an empty sha1 leaves a single hash.
std::string cfFileWith(const CfFileSpec& f) {
  Json j = Json::parse(kCfFile0);
  j["id"] = f.id;
  j["modId"] = f.modId;
  j["displayName"] = f.fileName;
  j["fileName"] = f.fileName;
  j["downloadUrl"] = f.url.empty() ? Json(nullptr) : Json(f.url);
  j["hashes"] = Json::array({{{"value", "0123456789abcdef0123456789abcdef"}, {"algo", 2}}});
  if (!f.sha1.empty()) j["hashes"].push_back({{"value", f.sha1}, {"algo", 1}});
  return j.dump();
}

// A mod answer with a chosen id, classId and website page. name, slug, mainFileId and
// latestFilesIndexes remain those of the template.
std::string cfModWith(long long id, long long classId, const std::string& page) {
  Json j = Json::parse(kCfModJei);
  j["id"] = id;
  j["classId"] = classId;
  j["links"]["websiteUrl"] = page;
  return j.dump();
}

}  // namespace tavro::testing
