#pragma once
// Answers of the Modrinth API v2 and the CurseForge API v1 with every field their public
// documentation lists, for fake services: the clients must pick their fields out of real
// records (galleries, licences, several files, every dependency kind, null download
// addresses), not out of objects made to fit them.
#include <string>
#include <utility>
#include <vector>

namespace tavro::testing {

// GET /search: two hits (a Fabric mod with a gallery, a resource pack with a null icon);
// total_hits as given.
std::string modrinthSearchAnswer(long long totalHits = 2);
// GET /project/{id}: Sodium-like project, gallery entries as objects.
std::string modrinthProjectAnswer();
// GET /project/{id}/version: two versions. The first has two files, the second of them
// primary, and dependencies of every kind (one required with both ids null); the second is
// a beta with one non-primary file without a sha1.
std::string modrinthVersionsAnswer();
// GET /version/{id}: the first version of modrinthVersionsAnswer.
std::string modrinthVersionAnswer();

// GET /mods/search: two mods (one without a logo, one with 12345.9 downloads); totalCount as
// given.
std::string cfSearchAnswer(long long totalCount = 2);
// GET /mods/{id}: one mod whose web page is https://www.curseforge.com/minecraft/mc-mods/jei.
std::string cfModAnswer();
// GET /mods/{id}/files: two files; the first with downloadUrl null, SHA-1 and MD5 hashes,
// labels "1.20.1", "Forge", "NeoForge", "Client", "Java 17" and a required and an optional
// dependency; the second a beta without any SHA-1.
std::string cfFilesAnswer();
// GET /mods/{id}/files/{fileId}: the first file of cfFilesAnswer.
std::string cfFileAnswer();
// GET /categories?classesOnly=true: the Minecraft classes, with "mc-mods" as id `modsClass`.
std::string cfClassesAnswer(long long modsClass = 6);
// GET /games: Minecraft and Minecraft Bedrock (id `bedrockId`) among others.
std::string cfGamesAnswer(long long bedrockId = 78022);

// The same records with the values an install test needs; every other field stays as in
// the answers above.

struct MrVersionSpec {
  std::string id;
  std::string projectId;
  std::string fileName;
  std::string url;  // of the primary file; the version also lists a sources jar
  std::string sha1;
  std::string sha512;
  std::string channel = "release";
  // Required dependencies as (project id, version id), either empty (null in the answer);
  // an optional and an incompatible dependency are listed beside them.
  std::vector<std::pair<std::string, std::string>> deps{};
};
// GET /version/{id}, or one element of GET /project/{id}/version.
std::string modrinthVersionWith(const MrVersionSpec& v);
// GET /project/{id}.
std::string modrinthProjectWith(const std::string& id, const std::string& title);

struct CfFileSpec {
  long long id = 0;
  long long modId = 0;
  std::string fileName;
  std::string url;  // empty: downloadUrl null
  std::string sha1;  // empty: only an MD5 hash
};
// One file record (no {"data": …} around it).
std::string cfFileWith(const CfFileSpec& f);
// Lower-case hex SHA-512, the second digest Modrinth publishes.

// One mod record of class `classId` with the web page `page`.
std::string cfModWith(long long id, long long classId, const std::string& page);

}  // namespace tavro::testing
