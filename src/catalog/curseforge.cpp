/*
 * Talks to the CurseForge REST API and turns its records into the catalogue's search hits and
 * versions. cfHeaders supplies the key, and cfGet and cfPost send requests and shape their errors.
 * The search and file functions build query strings from sorted maps and read the "data" member of
 * each answer. The class table and the Bedrock game id are cached in the catalogue module through
 * SharedFetch. Each file listing costs a second request to learn the mod's web page.
 */
#include "catalog/curseforge.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "app/app.h"
#include "catalog/module.h"
#include "core/json_fields.h"
#include "core/json_impl.h"
#include "remote/json_request.h"
#include "util/text.h"

namespace tavro {
namespace {

using namespace std::chrono_literals;

// How long a fetched class table counts as fresh before cfClassID asks again.
constexpr auto kClassTableFreshFor = 1h;
// The service pages no further than this many results.
constexpr int64_t kMaxTotal = 9900;

// Each field table lists the JSON keys read into a record; only those keys are read.
constexpr auto kLogoFields = fieldTable(field("thumbnailUrl", &cfLogo::thumbnailUrl));
constexpr auto kAuthorFields = fieldTable(field("name", &cfAuthor::name));
constexpr auto kLinksFields = fieldTable(field("websiteUrl", &cfLinks::websiteUrl));

constexpr auto kModFields = fieldTable(
    field("id", &cfMod::id),
    field("name", &cfMod::name),
    field("slug", &cfMod::slug),
    field("summary", &cfMod::summary),
    field("downloadCount", &cfMod::downloadCount),
    field("classId", &cfMod::classId),
    field("logo", &cfMod::logo),
    field("authors", &cfMod::authors),
    field("links", &cfMod::links));

constexpr auto kHashFields = fieldTable(field("value", &cfHash::value), field("algo", &cfHash::algo));
constexpr auto kDependencyFields =
    fieldTable(field("modId", &cfDependency::modId), field("relationType", &cfDependency::relationType));

constexpr auto kFileFields = fieldTable(
    field("id", &cfFile::id),
    field("modId", &cfFile::modId),
    field("displayName", &cfFile::displayName),
    field("fileName", &cfFile::fileName),
    field("releaseType", &cfFile::releaseType),
    field("fileDate", &cfFile::fileDate),
    field("downloadUrl", &cfFile::downloadUrl),
    field("fileLength", &cfFile::fileLength),
    field("fileFingerprint", &cfFile::fileFingerprint),
    field("gameVersions", &cfFile::gameVersions),
    field("hashes", &cfFile::hashes),
    field("dependencies", &cfFile::dependencies));

// Content type → the service's class slug and the class id used when the slug is not in the
// fetched table.
struct ClassRow {
  // Matched against SearchQuery::type.
  std::string_view type;
  // Looked up in the fetched slug-to-id table.
  std::string_view slug;
  // Used when the slug is not in the table, or when no table could be fetched or stored.
  int64_t builtIn;
};
constexpr ClassRow kClasses[] = {
    {"mod", "mc-mods", 6},         {"modpack", "modpacks", 4471}, {"resourcepack", "texture-packs", 12},
    {"shader", "shaders", 6552},   {"datapack", "data-packs", 6945}, {"plugin", "bukkit-plugins", 5},
    {"world", "worlds", 17},
};

std::string sortField(const std::string& sort) {
  // Sort names become the service's numeric sortField values, as strings ready for the query.
  if (sort == "downloads") return "6";
  if (sort == "newest") return "11";
  if (sort == "updated") return "3";
  return "2";  // popularity, for relevance, follows and anything else
}

// Unknown release types give an empty channel, which pickBestVersion never treats as "release".
std::string channelOf(int64_t releaseType) {
  switch (releaseType) {
    case 1: return "release";
    case 2: return "beta";
    case 3: return "alpha";
    default: return "";
  }
}

// "?k=v&..." with the keys in sorted order.
std::string encodeQuery(const std::map<std::string, std::string>& keys) {
  return formEncode(NameValues(keys.begin(), keys.end()));
}

// The record under "data" of a single-record answer.
template <typename T>
T dataOf(const Json& answer) {
  // A missing "data" member yields a value-initialised T, and the read result is discarded.
  // Callers therefore cannot tell an absent record from an empty one.
  T out{};
  if (const Json* d = jfind(answer, "data")) (void)readJsonValue(*d, out);
  return out;
}

// The catalogue module owns the caches that cfClassID and cfBedrockGameID use.
catalog::CatalogModule& module(App& app) { return app.module<catalog::CatalogModule>(); }

// Loader types are sent only where the service files by loader.
bool sortsByLoader(const std::string& type) { return type == "mod" || type == "modpack"; }

}  // namespace

void fromJson(const Json& j, cfLogo& l) { kLogoFields.read(j, l); }
void fromJson(const Json& j, cfAuthor& a) { kAuthorFields.read(j, a); }
void fromJson(const Json& j, cfLinks& l) { kLinksFields.read(j, l); }
void fromJson(const Json& j, cfMod& m) { kModFields.read(j, m); }
void fromJson(const Json& j, cfHash& h) { kHashFields.read(j, h); }
void fromJson(const Json& j, cfDependency& d) { kDependencyFields.read(j, d); }
void fromJson(const Json& j, cfFile& f) { kFileFields.read(j, f); }

Result<Headers> cfHeaders(App& app) {
  std::string key(trim(getSettings(app).cfApiKey));
  // The error text is the bare code "NO_CF_KEY", not a sentence.
  if (key.empty()) return Error("NO_CF_KEY");
  return Headers{{"x-api-key", key}};
}

Result<Json> cfGet(const Context& ctx, App& app, const std::string& path) {
  auto headers = cfHeaders(app);
  if (!headers) return headers.error();
  auto answer = doJSON(ctx, "GET", app.endpoints.curseforgeApi + path, std::nullopt, *headers);
  if (answer) return answer;
  // Only these two statuses get the settings hint; every other failure keeps the wrapped cause.
  if (const HTTPError* h = asHTTP(answer.error()); h && (h->Code == 401 || h->Code == 403))
    return Error("CurseForge отклонил API-ключ — проверьте его в Настройках");
  return wrap(answer.error(), "CurseForge");
}

Result<Json> cfPost(const Context& ctx, App& app, const std::string& path, const Json& body) {
  auto headers = cfHeaders(app);
  if (!headers) return headers.error();
  auto answer = postJSON(ctx, app.endpoints.curseforgeApi + path, body, *headers);
  // Unlike cfGet, a refused key on POST is not singled out.
  if (!answer) return wrap(answer.error(), "CurseForge");
  return answer;
}

int64_t cfClassID(const Context& ctx, App& app, const std::string& type) {
  auto row = std::find_if(std::begin(kClasses), std::end(kClasses), [&](const ClassRow& r) { return r.type == type; });
  // A type without a row returns 0 without touching the cache or the network.
  if (row == std::end(kClasses)) return 0;
  auto& cache = module(app).cfClasses;
  using Table = std::map<std::string, int64_t>;
  // The fetch runs only when the cached table is older than an hour; rows lacking a slug or an id
  // are skipped.
  auto fetched = cache.get(ctx, kClassTableFreshFor, [&](const Context& c) -> Result<SharedFetch<Table>::Fetched> {
    auto answer = cfGet(c, app, "/categories?gameId=432&classesOnly=true");
    if (!answer) return answer.error();
    Table table;
    for (const auto& cls : dataOf<std::vector<Json>>(*answer)) {
      std::string slug;
      int64_t id = 0;
      if (jget(cls, "slug", slug) && jget(cls, "id", id)) table[slug] = id;
    }
    return SharedFetch<Table>::Fetched{std::move(table)};
  });
  // A failed fetch falls back to the last stored table, or to an empty one. In that case every
  // type uses its built-in id: "shader" with nothing stored gives 6552.
  Table table = fetched ? *fetched : cache.stored().value_or(Table{});
  auto it = table.find(std::string(row->slug));
  return it != table.end() ? it->second : row->builtIn;
}

Result<int64_t> cfBedrockGameID(const Context& ctx, App& app) {
  // With the largest freshness, a fetched id is reused for as long as the module keeps it.
  return module(app).cfBedrockGame.get(ctx, clock::Duration::max(), [&](const Context& c) -> Result<SharedFetch<int64_t>::Fetched> {
    auto answer = cfGet(c, app, "/games?pageSize=50");
    if (!answer) return answer.error();
    // Only the first 50 games are searched; a missing slug is an error, not a guessed id.
    for (const auto& game : dataOf<std::vector<Json>>(*answer)) {
      std::string slug;
      int64_t id = 0;
      if (jget(game, "slug", slug) && slug == "minecraft-bedrock" && jget(game, "id", id))
        return SharedFetch<int64_t>::Fetched{id};
    }
    return Error("CurseForge не вернул раздел Minecraft Bedrock");
  });
}

std::optional<int> cfLoaderType(const std::string& loader) {
  if (loader == "forge") return 1;
  if (loader == "fabric") return 4;
  if (loader == "quilt") return 5;
  if (loader == "neoforge") return 6;
  return std::nullopt;
}

Result<SearchResult> cfSearch(const Context& ctx, App& app, const SearchQuery& q) {
  // Without a key neither the class table nor the Bedrock game id is asked for.
  if (auto h = cfHeaders(app); !h) return h.error();
  std::map<std::string, std::string> keys;
  // Bedrock searches send only the Bedrock game id, with no class, game version or loader filter.
  if (q.type == "bedrock") {
    auto game = cfBedrockGameID(ctx, app);
    if (!game) return game.error();
    keys["gameId"] = std::to_string(*game);
  } else {
    keys["gameId"] = std::to_string(kCfMinecraftGameID);
    // A type with no class row sends classId 0.
    keys["classId"] = std::to_string(cfClassID(ctx, app, q.type));
    if (!q.gameVersion.empty()) keys["gameVersion"] = q.gameVersion;
    // The loader filter is added only for a known loader on a mod or modpack search.
    if (auto lt = cfLoaderType(q.loader); lt && sortsByLoader(q.type)) keys["modLoaderType"] = std::to_string(*lt);
  }
  if (!q.query.empty()) keys["searchFilter"] = q.query;
  // std::map keeps the keys sorted, so the same query always produces the same string.
  keys["sortField"] = sortField(q.sort);
  keys["sortOrder"] = "desc";
  keys["pageSize"] = "24";
  // The offset goes straight to the service's index parameter.
  keys["index"] = std::to_string(q.offset);
  auto answer = cfGet(ctx, app, "/mods/search?" + encodeQuery(keys));
  if (!answer) return answer.error();
  SearchResult result;
  for (const auto& m : dataOf<std::vector<cfMod>>(*answer)) {
    ContentHit h;
    h.id = std::to_string(m.id);
    h.slug = m.slug;
    h.title = m.name;
    h.description = m.summary;
    // A mod without a logo gets an empty icon, and only the first author is shown.
    h.icon = m.logo ? m.logo->thumbnailUrl : "";
    h.author = m.authors.empty() ? "" : m.authors.front().name;
    h.downloads = static_cast<int64_t>(m.downloadCount);
    h.source = "curseforge";
    h.type = q.type;
    h.url = m.links.websiteUrl;
    result.hits.push_back(std::move(h));
  }
  // A missing pagination block leaves the total as SearchResult initialises it.
  if (const Json* p = jfind(*answer, "pagination")) jget(*p, "totalCount", result.total);
  // Example: a reported total of 25000 becomes 9900.
  result.total = std::min(result.total, kMaxTotal);
  return result;
}

Result<cfMod> cfModInfo(const Context& ctx, App& app, const std::string& modId) {
  auto answer = cfGet(ctx, app, "/mods/" + escapePathSegment(modId));
  if (!answer) return answer.error();
  return dataOf<cfMod>(*answer);
}

namespace {

// The mod's web page; a mod that cannot be read leaves the file pages empty.
std::string modWebPage(const Context& ctx, App& app, const std::string& modId) {
  auto mod = cfModInfo(ctx, app, modId);
  return mod ? mod->links.websiteUrl : "";
}

}  // namespace

Result<std::vector<ContentVersion>> cfVersions(const Context& ctx, App& app, const std::string& modId,
                                               const std::string& type, const std::string& gameVersion,
                                               const std::string& loader) {
  std::map<std::string, std::string> keys{{"pageSize", "50"}};
  // Bedrock files carry no game versions to filter by.
  if (!gameVersion.empty() && type != "bedrock") keys["gameVersion"] = gameVersion;
  if (auto lt = cfLoaderType(loader); lt && sortsByLoader(type)) keys["modLoaderType"] = std::to_string(*lt);
  auto answer = cfGet(ctx, app, "/mods/" + escapePathSegment(modId) + "/files?" + encodeQuery(keys));
  if (!answer) return answer.error();
  // The page is fetched after the file list, at the cost of one more request; its failure does not
  // fail the listing.
  std::string page = modWebPage(ctx, app, modId);
  std::vector<ContentVersion> out;
  // Files keep the service's order, which is the order pickBestVersion walks.
  for (const auto& f : dataOf<std::vector<cfFile>>(*answer)) out.push_back(toContent(f, page));
  return out;
}

Result<ContentVersion> cfFileByID(const Context& ctx, App& app, const std::string& modId, const std::string& fileId) {
  auto answer = cfGet(ctx, app, "/mods/" + escapePathSegment(modId) + "/files/" + escapePathSegment(fileId));
  if (!answer) return answer.error();
  return toContent(dataOf<cfFile>(*answer), modWebPage(ctx, app, modId));
}

ContentVersion toContent(const cfFile& f, const std::string& modPage) {
  ContentVersion c;
  c.id = std::to_string(f.id);
  c.name = f.displayName;
  // The display name serves as both the name and the version number.
  c.number = f.displayName;
  c.date = f.fileDate;
  c.channel = channelOf(f.releaseType);
  c.fileName = f.fileName;
  c.fileUrl = f.downloadUrl;
  c.size = f.fileLength;
  for (const auto& h : f.hashes)
    if (h.algo == 1) c.sha1 = h.value;
  for (const auto& label : f.gameVersions) {
    std::string lower = lowerUtf8(label);
    // Example: the labels "1.20.1", "Fabric" and "Client" give game version "1.20.1" and loader
    // "fabric". A label that is neither a loader name nor starts with a digit is dropped.
    if (lower == "forge" || lower == "quilt" || lower == "fabric" || lower == "neoforge")
      c.loaders.push_back(lower);
    else if (!label.empty() && label[0] >= '0' && label[0] <= '9')
      c.gameVersions.push_back(label);
  }
  for (const auto& d : f.dependencies)
    if (d.relationType == 3) c.deps.push_back({std::to_string(d.modId), ""});
  // Without a mod page the version has no page URL, so a refused-download error shows an empty
  // link.
  if (!modPage.empty()) c.pageUrl = modPage + "/files/" + c.id;
  return c;
}

}  // namespace tavro
