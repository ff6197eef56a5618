#pragma once
// The CurseForge API v1 client: search, a mod's description, its files, one file, and the
// batch requests of modpacks and the fixer (cfPost). Every request carries the user's API
// key; without one every request fails with "NO_CF_KEY" before any traffic. The class table
// and the Bedrock game id are kept per App in the catalogue module.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "core/context.h"
#include "core/error.h"
#include "core/json.h"
#include "remote/http_client.h"

namespace tavro {

struct App;

// The service's records; only the fields the launcher uses.
struct cfLogo {
  std::string thumbnailUrl;
};

struct cfAuthor {
  std::string name;
};

struct cfLinks {
  std::string websiteUrl;
};

struct cfMod {
  int64_t id = 0;
  std::string name;
  std::string slug;
  std::string summary;
  double downloadCount = 0;
  int64_t classId = 0;
  std::optional<cfLogo> logo;  // null for mods without one
  std::vector<cfAuthor> authors;
  cfLinks links;
};

struct cfHash {
  std::string value;
  int64_t algo = 0;  // 1 = SHA-1
};

struct cfDependency {
  int64_t modId = 0;
  int64_t relationType = 0;  // 3 = required
};

struct cfFile {
  int64_t id = 0;
  int64_t modId = 0;
  std::string displayName;
  std::string fileName;
  int64_t releaseType = 0;  // 1 release, 2 beta, 3 alpha
  std::string fileDate;
  std::string downloadUrl;  // empty or null when the author forbids downloads by other programs
  int64_t fileLength = 0;
  int64_t fileFingerprint = 0;  // unsigned 32-bit
  std::vector<std::string> gameVersions;  // game versions, loader names and other labels mixed
  std::vector<cfHash> hashes;
  std::vector<cfDependency> dependencies;
};

void fromJson(const Json& j, cfLogo& l);
void fromJson(const Json& j, cfAuthor& a);
void fromJson(const Json& j, cfLinks& l);
void fromJson(const Json& j, cfMod& m);
void fromJson(const Json& j, cfHash& h);
void fromJson(const Json& j, cfDependency& d);
void fromJson(const Json& j, cfFile& f);

// The game id of Minecraft: Java Edition at CurseForge.
inline constexpr int64_t kCfMinecraftGameID = 432;

// The key header ("x-api-key") from the cfApiKey setting, trimmed; "NO_CF_KEY" without one.
Result<Headers> cfHeaders(App& app);
// GET or POST of the API base address + `path` with the key; the whole answer. A refused key
// (401, 403 on GET) is "CurseForge отклонил API-ключ — проверьте его в Настройках", any other
// failure "CurseForge: <cause>".
Result<Json> cfGet(const Context& ctx, App& app, const std::string& path);
Result<Json> cfPost(const Context& ctx, App& app, const std::string& path, const Json& body);

// The class id of a content type: the service's class table (refetched hourly; a failed
// refetch keeps the last one) by the type's class slug, else the built-in id; 0 for a type
// without a class. Never fails.
int64_t cfClassID(const Context& ctx, App& app, const std::string& type);
// The game id of Minecraft Bedrock, asked of the service once per App.
Result<int64_t> cfBedrockGameID(const Context& ctx, App& app);
// The loader-type number of a loader ("forge" 1, "fabric" 4, "quilt" 5, "neoforge" 6), or
// nothing for loaders CurseForge does not sort by.
std::optional<int> cfLoaderType(const std::string& loader);

// 24 hits from `offset` on; the total is capped at 9900 (the service pages no further). The
// server flag plays no part.
Result<SearchResult> cfSearch(const Context& ctx, App& app, const SearchQuery& q);
Result<cfMod> cfModInfo(const Context& ctx, App& app, const std::string& modId);
// Up to 50 files, in the service's order.
Result<std::vector<ContentVersion>> cfVersions(const Context& ctx, App& app, const std::string& modId,
                                               const std::string& type, const std::string& gameVersion,
                                               const std::string& loader);
Result<ContentVersion> cfFileByID(const Context& ctx, App& app, const std::string& modId, const std::string& fileId);

// The catalogue record of a file; `modPage` is the mod's web page (may be empty).
ContentVersion toContent(const cfFile& f, const std::string& modPage);

}  // namespace tavro
