/*
 * Talks to the Modrinth API for catalogue searches, version lists, single versions and project
 * details, and converts its answers to the launcher's records. modrinthLoaders turns a content
 * type and the target's loader into the loader list that both the search facets and the version
 * filter use. Search builds its facet groups, sort and paging into one GET URL, and reads hits
 * through mrHit and toHit. The version calls read mrVersion through the field tables and reduce it
 * with toContent to one file and the required dependencies. Errors from searches and version lists
 * are wrapped with the service name; single lookups return them as they are.
 */
#include "catalog/modrinth.h"

#include <map>

#include "app/app.h"
#include "core/json_fields.h"
#include "core/json_impl.h"
#include "remote/json_request.h"

namespace tavro {
namespace {

// One search hit; only the fields the launcher shows.
struct mrHit {
  // Members are named after the JSON keys they come from, and kHitFields maps them.
  std::string project_id;
  std::string slug;
  std::string title;
  std::string description;
  std::string icon_url;
  std::string author;
  int64_t downloads = 0;
  std::string project_type;
  std::vector<std::string> display_categories;
};

void fromJson(const Json& j, mrHit& h);

// Search-hit key table; the hit's own project_type is kept only for the page link in toHit.
constexpr auto kHitFields = fieldTable(
    field("project_id", &mrHit::project_id),
    field("slug", &mrHit::slug),
    field("title", &mrHit::title),
    field("description", &mrHit::description),
    field("icon_url", &mrHit::icon_url),
    field("author", &mrHit::author),
    field("downloads", &mrHit::downloads),
    field("project_type", &mrHit::project_type),
    field("display_categories", &mrHit::display_categories));

void fromJson(const Json& j, mrHit& h) { kHitFields.read(j, h); }

// The four tables below back the public fromJson overloads of the version and project records.
constexpr auto kFileFields = fieldTable(
    field("url", &mrFile::url),
    field("filename", &mrFile::filename),
    field("primary", &mrFile::primary),
    field("size", &mrFile::size),
    field("hashes", &mrFile::hashes));

constexpr auto kDependencyFields = fieldTable(
    field("project_id", &mrDependency::project_id),
    field("version_id", &mrDependency::version_id),
    field("dependency_type", &mrDependency::dependency_type));

constexpr auto kVersionFields = fieldTable(
    field("id", &mrVersion::id),
    field("project_id", &mrVersion::project_id),
    field("name", &mrVersion::name),
    field("version_number", &mrVersion::version_number),
    field("game_versions", &mrVersion::game_versions),
    field("loaders", &mrVersion::loaders),
    field("version_type", &mrVersion::version_type),
    field("date_published", &mrVersion::date_published),
    field("files", &mrVersion::files),
    field("dependencies", &mrVersion::dependencies));

constexpr auto kProjectFields = fieldTable(
    field("id", &mrProject::id),
    field("slug", &mrProject::slug),
    field("title", &mrProject::title),
    field("icon_url", &mrProject::icon_url),
    field("project_type", &mrProject::project_type));

// The server's own plugin platforms: Paper and the crossplay server run Paper, Spigot and
// Bukkit plugins; Purpur (and any other) also Purpur's and Folia's.
std::vector<std::string> pluginLoaders(const std::string& loader) {
  if (loader == "paper" || loader == "crossplay") return {"paper", "spigot", "bukkit"};
  return {"paper", "spigot", "bukkit", "purpur", "folia"};
}

// Example: {"paper","spigot"} becomes {"categories:paper","categories:spigot"}.
std::vector<std::string> categories(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& n : names) out.push_back("categories:" + n);
  return out;
}

// The facet groups of a search: the service ANDs the groups and ORs inside each.
Result<std::vector<std::vector<std::string>>> facets(const SearchQuery& q) {
  std::vector<std::vector<std::string>> groups;
  // Example: type "mod", loader "quilt", a server target, version "1.20.1" give
  // [["project_type:mod"], ["categories:quilt","categories:fabric"],
  // ["server_side:required","server_side:optional"], ["versions:1.20.1"]].
  if (q.type == "mod" || q.type == "shader" || q.type == "modpack" || q.type == "resourcepack")
    groups.push_back({"project_type:" + q.type});
  else if (q.type == "datapack")
    groups.push_back({"categories:datapack"});
  else if (q.type == "plugin")
    groups.push_back(categories(pluginLoaders(q.loader)));
  else
    return Error("Modrinth не поддерживает этот тип контента");
  // A loader group is added only for mods and modpacks, and none for vanilla or an empty loader,
  // since modrinthLoaders returns nothing then.
  if (q.type == "mod" || q.type == "modpack")
    if (auto loaders = modrinthLoaders(q.type, q.loader)) groups.push_back(categories(*loaders));
  if (q.server && q.type == "mod") groups.push_back({"server_side:required", "server_side:optional"});
  if (!q.gameVersion.empty()) groups.push_back({"versions:" + q.gameVersion});
  return groups;
}

// Sort names outside the four listed fall back to relevance, so an unknown value never reaches the
// service.
std::string sortIndex(const std::string& sort) {
  if (sort == "downloads" || sort == "newest" || sort == "updated" || sort == "follows") return sort;
  return "relevance";
}

// The returned type is the query's type, not the hit's. The page link does use the hit's own
// project_type and slug.
ContentHit toHit(App& app, const mrHit& h, const std::string& type) {
  return ContentHit{h.project_id,
                    h.slug,
                    h.title,
                    h.description,
                    h.icon_url,
                    h.author,
                    h.downloads,
                    "modrinth",
                    type,
                    app.endpoints.modrinthSite + "/" + h.project_type + "/" + h.slug,
                    h.display_categories};
}

Result<Json> get(const Context& ctx, const std::string& url) { return doJSON(ctx, "GET", url, std::nullopt, {}); }

}  // namespace

void fromJson(const Json& j, mrFile& f) { kFileFields.read(j, f); }
void fromJson(const Json& j, mrDependency& d) { kDependencyFields.read(j, d); }
void fromJson(const Json& j, mrVersion& v) { kVersionFields.read(j, v); }
void fromJson(const Json& j, mrProject& p) { kProjectFields.read(j, p); }

// Vanilla is checked first, so a vanilla target gets no loader filter for any type, plugins
// included.
std::optional<std::vector<std::string>> modrinthLoaders(const std::string& type, const std::string& loader) {
  if (loader == "vanilla") return std::nullopt;
  if (type == "mod" || type == "modpack") {
    // A Quilt target also accepts Fabric builds.
    if (loader == "quilt") return std::vector<std::string>{"quilt", "fabric"};
    if (!loader.empty()) return std::vector<std::string>{loader};
    return std::nullopt;
  }
  if (type == "plugin") return pluginLoaders(loader);
  if (type == "datapack") return std::vector<std::string>{"datapack"};
  if (type == "resourcepack") return std::vector<std::string>{"minecraft"};
  // Shaders and any other type get no loader filter.
  return std::nullopt;
}

Result<SearchResult> modrinthSearch(const Context& ctx, App& app, const SearchQuery& q) {
  auto groups = facets(q);
  if (!groups) return groups.error();
  // Each search asks for a page of 24 hits; q.offset chooses the page.
  std::string url = app.endpoints.modrinthApi + "/search?" +
                    formEncode({{"query", q.query},
                                {"facets", jsonCompact(toJsonValue(*groups))},
                                {"index", sortIndex(q.sort)},
                                {"limit", "24"},
                                {"offset", std::to_string(q.offset)}});
  auto answer = get(ctx, url);
  if (!answer) return wrap(answer.error(), "Modrinth");
  SearchResult result;
  std::vector<mrHit> hits;
  // An answer without "hits" gives an empty list. total stays at its default when "total_hits" is
  // missing.
  if (const Json* h = jfind(*answer, "hits")) (void)readJsonValue(*h, hits);
  for (const auto& h : hits) result.hits.push_back(toHit(app, h, q.type));
  jget(*answer, "total_hits", result.total);
  return result;
}

Result<std::vector<ContentVersion>> modrinthVersions(const Context& ctx, App& app, const std::string& projectId,
                                                     const std::string& type, const std::string& gameVersion,
                                                     const std::string& loader) {
  std::map<std::string, std::string> filters;  // sorted keys, as the query is sent
  if (auto loaders = modrinthLoaders(type, loader)) filters["loaders"] = jsonCompact(toJsonValue(*loaders));
  if (!gameVersion.empty()) filters["game_versions"] = jsonCompact(toJsonValue(std::vector<std::string>{gameVersion}));
  std::string url = app.endpoints.modrinthApi + "/project/" + escapePathSegment(projectId) + "/version";
  // Without a loader or game version there is no query string at all, and every version of the
  // project is returned.
  if (!filters.empty()) url += "?" + formEncode(NameValues(filters.begin(), filters.end()));
  auto answer = get(ctx, url);
  if (!answer) return wrap(answer.error(), "Modrinth");
  std::vector<mrVersion> versions;
  (void)readJsonValue(*answer, versions);
  std::vector<ContentVersion> out;
  for (const auto& v : versions) out.push_back(toContent(v));
  return out;
}

Result<ContentVersion> modrinthVersion(const Context& ctx, App& app, const std::string& versionId) {
  auto answer = get(ctx, app.endpoints.modrinthApi + "/version/" + escapePathSegment(versionId));
  if (!answer) return answer.error();
  mrVersion v;
  fromJson(*answer, v);
  return toContent(v);
}

Result<mrProject> modrinthProject(const Context& ctx, App& app, const std::string& projectId) {
  auto answer = get(ctx, app.endpoints.modrinthApi + "/project/" + escapePathSegment(projectId));
  if (!answer) return answer.error();
  mrProject p;
  fromJson(*answer, p);
  return p;
}

ContentVersion toContent(const mrVersion& v) {
  ContentVersion c;
  c.id = v.id;
  c.name = v.name;
  c.number = v.version_number;
  c.gameVersions = v.game_versions;
  c.loaders = v.loaders;
  c.date = v.date_published;
  c.channel = v.version_type;
  // The primary file wins. Otherwise the first file is used, so for files [a, b(primary), c] the
  // result is b, and for [a, c] it is a.
  const mrFile* chosen = nullptr;
  for (const auto& f : v.files) {
    if (!chosen || f.primary) chosen = &f;
    if (f.primary) break;
  }
  // A version without files keeps an empty file name and URL; callers such as installModpack
  // refuse an empty URL.
  if (chosen) {
    c.fileName = chosen->filename;
    c.fileUrl = chosen->url;
    if (auto it = chosen->hashes.find("sha1"); it != chosen->hashes.end()) c.sha1 = it->second;
    if (auto it = chosen->hashes.find("sha512"); it != chosen->hashes.end()) c.sha512 = it->second;
    c.size = chosen->size;
  }
  // Only required dependencies are kept, and only when they name a project or a version; optional,
  // incompatible and empty entries are dropped.
  for (const auto& d : v.dependencies)
    if (d.dependency_type == "required" && (!d.project_id.empty() || !d.version_id.empty()))
      c.deps.push_back({d.project_id, d.version_id});
  c.projectID = v.project_id;
  return c;
}

}  // namespace tavro
