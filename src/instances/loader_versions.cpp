/*
 * Lists the versions of a mod loader available for one Minecraft version and serves them as JSON.
 * loaderVersions finds the loader in kSources and builds a cache key from the service address,
 * loader and Minecraft version. It returns a cached list or runs the source's fetcher and stores a
 * successful result. Fabric and Quilt read a meta service's JSON array. Forge and NeoForge read
 * maven-metadata.xml, keep the builds matching the Minecraft version and sort them newest first;
 * Forge also tags its promoted builds.
 */
#include "instances/loader_versions.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <pugixml.hpp>
#include <string_view>

#include "api/router.h"
#include "app/app.h"
#include "core/clock.h"
#include "core/json_fields.h"
#include "remote/json_request.h"
#include "util/versions.h"
#include "instances/module.h"

namespace tavro {
namespace {

using namespace std::chrono_literals;
using LoaderList = std::vector<LoaderVersion>;

// Shared by toJson and fromJson, so both use the same field names; an empty tag is left out.
constexpr auto kLoaderVersionFields = fieldTable(
    field("version", &LoaderVersion::version),
    field("stable", &LoaderVersion::stable),
    field("tag", &LoaderVersion::tag).omitEmpty());

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The versions starting with `prefix`, newest first; versions that rank equal keep the
// repository's order so the pick of a build stays the same from one fetch to the next.
std::vector<std::string> newestWithPrefix(const std::vector<std::string>& all, const std::string& prefix) {
  std::vector<std::string> kept;
  for (const auto& v : all)
    if (v.starts_with(prefix)) kept.push_back(v);
  // Sorts in descending order through compareVersions.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const std::string& a, const std::string& b) { return compareVersions(a, b) > 0; });
  return kept;
}

// The short version is the promoted one itself or a build of it with a suffix after a hyphen
// (old Forge builds end in -<mc version>).
bool matchesPromotion(std::string_view shortVersion, const std::string& promoted) {
  // For a promotion of 47.3.0: "47.3.0" matches and so does an old-style "47.3.0-1.20.1", but
  // "47.3.01" does not, because the character after the promotion is not a hyphen.
  if (promoted.empty() || !shortVersion.starts_with(promoted)) return false;
  return shortVersion.size() == promoted.size() || shortVersion[promoted.size()] == '-';
}

using Fetcher = Result<LoaderList> (*)(const Context&, App&, const std::string&);

struct LoaderSource {
  std::string_view loader;
  // This is a pointer to member, read from the app's own Endpoints when the key is built.
  std::string Endpoints::*service;  // part of the cache key, so apps on other mirrors never share lists
  Fetcher fetch;
};

// The lambdas capture nothing, so they convert to the plain Fetcher pointer.
const LoaderSource kSources[] = {
    {"fabric", &Endpoints::fabricMeta,
     [](const Context& ctx, App& app, const std::string& mc) {
       return fabricLikeVersions(ctx, app.endpoints.fabricMeta + "/v2/versions/loader/" + mc);
     }},
    {"quilt", &Endpoints::quiltMeta,
     [](const Context& ctx, App& app, const std::string& mc) {
       return fabricLikeVersions(ctx, app.endpoints.quiltMeta + "/v3/versions/loader/" + mc);
     }},
    {"forge", &Endpoints::forgeMaven, forgeVersions},
    {"neoforge", &Endpoints::neoforgeMaven, neoforgeVersions},
};

}  // namespace

Json toJson(const LoaderVersion& v) { return kLoaderVersionFields.write(v); }

void fromJson(const Json& j, LoaderVersion& v) { kLoaderVersionFields.read(j, v); }

Result<LoaderList> loaderVersions(const Context& ctx, App& app, const std::string& loader,
                                  const std::string& mcVersion) {
  // A linear search by name; "vanilla" has no entry, so it gets the unknown-loader error.
  auto source = std::find_if(std::begin(kSources), std::end(kSources),
                             [&](const LoaderSource& s) { return s.loader == loader; });
  if (source == std::end(kSources)) return errorf("неизвестный загрузчик {}", loader);

  // For example, "<fabric meta address>|fabric|1.21.1".
  std::string key = app.endpoints.*source->service + "|" + loader + "|" + mcVersion;
  auto& cache = app.module<instances::InstancesModule>().loaderLists;
  if (auto kept = cache.get(key)) return *std::move(kept);
  auto list = source->fetch(ctx, app, mcVersion);
  if (!list) return list.error();
  // Only successful fetches reach the cache, empty lists included.
  cache.put(key, *list);
  return list;
}

Result<LoaderList> fabricLikeVersions(const Context& ctx, const std::string& url) {
  auto answer = doJSON(ctx, "GET", url, std::nullopt, {});
  if (!answer) {
    const HTTPError* h = asHTTP(answer.error());
    // The empty list for 400 or 404 counts as a success, so loaderVersions caches it too.
    if (h && (h->Code == 400 || h->Code == 404)) return LoaderList{};
    return answer.error();
  }
  LoaderList list;
  // A reply that is not an array also gives an empty list rather than an error.
  if (!answer->is_array()) return list;
  for (const auto& item : *answer) {
    const Json* loader = jfind(item, "loader");
    LoaderVersion v;
    if (!loader || !jget(*loader, "version", v.version)) continue;  // nothing an installer could use
    // Without a stable flag, the name decides: "0.15.0-beta.1" is marked unstable.
    if (!jget(*loader, "stable", v.stable))
      v.stable = !contains(v.version, "beta") && !contains(v.version, "pre");
    list.push_back(std::move(v));
  }
  return list;
}

Result<std::vector<std::string>> fetchMavenVersions(const Context& ctx, const std::string& url) {
  auto raw = doJSONRaw(ctx, "GET", url, std::nullopt, {});
  if (!raw) return raw.error();
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(raw->data(), raw->size());
  if (!parsed) return errorf("не удалось разобрать ответ {}: {}", hostAndPath(url), parsed.description());
  std::vector<std::string> versions;
  // A pugixml node that is missing yields an empty node, so a document without this path gives an
  // empty list, not an error.
  for (pugi::xml_node v : doc.document_element().child("versioning").child("versions").children("version"))
    versions.emplace_back(v.child_value());
  return versions;
}

Result<LoaderList> forgeVersions(const Context& ctx, App& app, const std::string& mcVersion) {
  auto all =
      fetchMavenVersions(ctx, app.endpoints.forgeMaven + "/net/minecraftforge/forge/maven-metadata.xml");
  if (!all) return all.error();

  // Without the promotions file the list is still complete, only untagged.
  std::string recommended, latest;
  auto promotions =
      doJSON(ctx, "GET", app.endpoints.forgeFiles + "/net/minecraftforge/forge/promotions_slim.json",
             std::nullopt, {});
  if (promotions) {
    if (const Json* promos = jfind(*promotions, "promos")) {
      // Keys look like "1.20.1-recommended" and "1.20.1-latest"; missing keys leave the promotion
      // empty, which matches nothing.
      jget(*promos, mcVersion + "-recommended", recommended);
      jget(*promos, mcVersion + "-latest", latest);
    }
  }

  // The hyphen keeps 1.20.10 builds out of the 1.20.1 list.
  std::string prefix = mcVersion + "-";
  LoaderList list;
  for (auto& version : newestWithPrefix(*all, prefix)) {
    // For example, "1.20.1-47.3.0" with the prefix "1.20.1-" gives "47.3.0".
    std::string_view shortVersion = std::string_view(version).substr(prefix.size());
    // Every Forge build is marked stable; only the tag tells them apart.
    LoaderVersion v{version, true, ""};
    // When a build matches both promotions, the recommended tag wins.
    if (matchesPromotion(shortVersion, recommended))
      v.tag = "рекомендуемая";
    else if (matchesPromotion(shortVersion, latest))
      v.tag = "новейшая";
    list.push_back(std::move(v));
  }
  return list;
}

std::string neoforgePrefix(const std::string& mcVersion) {
  if (mcVersion == "1.20.1") return "1.20.1-";
  std::string_view mc = mcVersion;
  if (mc.starts_with("1.")) {
    std::string_view rest = mc.substr(2);
    size_t dot = rest.find('.');
    // Traced: "1.21.1" gives "21.1.", "1.21" gives "21.0." and "1.21.10" gives "21.10.".
    if (dot == std::string_view::npos) return std::string(rest) + ".0.";
    std::string_view minor = rest.substr(dot + 1);
    minor = minor.substr(0, minor.find('.'));
    return std::string(rest.substr(0, dot)) + "." + std::string(minor) + ".";
  }
  size_t dots = std::count(mc.begin(), mc.end(), '.');
  // Versions not starting with "1.": "25.1" gives "25.1.0." and "25.1.2" gives "25.1.2.".
  return dots == 1 ? mcVersion + ".0." : mcVersion + ".";
}

Result<LoaderList> neoforgeVersions(const Context& ctx, App& app, const std::string& mcVersion) {
  // NeoForge for 1.20.1 was published under the old Forge artifact name.
  std::string artifact = mcVersion == "1.20.1" ? "net/neoforged/forge" : "net/neoforged/neoforge";
  auto all =
      fetchMavenVersions(ctx, app.endpoints.neoforgeMaven + "/releases/" + artifact + "/maven-metadata.xml");
  if (!all) return all.error();

  auto kept = newestWithPrefix(*all, neoforgePrefix(mcVersion));
  // For versions not starting with "1." the shorter prefix is tried when the first matches
  // nothing; "25.1" falls back from "25.1.0." to "25.1.".
  if (kept.empty() && !mcVersion.starts_with("1.")) kept = newestWithPrefix(*all, mcVersion + ".");
  LoaderList list;
  for (auto& version : kept) {
    // Stability is judged from the name alone, so "21.1.0-beta" is unstable.
    bool stable = !contains(version, "beta") && !contains(version, "alpha");
    list.push_back({std::move(version), stable, ""});
  }
  return list;
}

namespace instances {

void registerLoaderRoutes(api::Router& r, App& app) {
  r.handleJSON("GET /api/loaders", [&app](api::Request& req) -> Result<Json> {
    // The list is returned in the order loaderVersions gives, each entry written through toJson.
    auto list = loaderVersions(req.ctx, app, req.queryValue("loader"), req.queryValue("mc"));
    if (!list) return list.error();
    return toJsonValue(*list);
  });
}

}  // namespace instances
}  // namespace tavro
