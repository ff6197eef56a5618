// The game versions offered for each server kind.
#include <algorithm>
#include <cctype>

#include "app/app.h"
#include "core/json_impl.h"
#include "game/manifest.h"
#include "instances/loader_versions.h"
#include "remote/json_request.h"
#include "servers/server_manager.h"
#include "util/versions.h"

namespace tavro {
namespace {

// Keeps the first occurrence of each value, in order: {"1.20","1.21","1.20"} becomes
// {"1.20","1.21"}.
void dropDuplicates(std::vector<std::string>& list) {
  std::vector<std::string> out;
  for (auto& v : list)
    if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(std::move(v));
  list = std::move(out);
}

// Removes the suffix once, and only at the end: "1.20.1-latest" becomes "1.20.1".
std::string cutSuffix(std::string s, std::string_view suffix) {
  if (s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0)
    s.resize(s.size() - suffix.size());
  return s;
}

Result<std::vector<std::string>> fetchVersions(const Context& ctx, App& app, const std::string& type) {
  const Endpoints& ep = app.endpoints;
  std::vector<std::string> out;
  if (type == "vanilla") {
    auto m = manifest(ctx, app);
    if (!m) return m.error();
    // Only "release" entries are kept, in the manifest's order, without sorting.
    for (const auto& v : m->versions)
      if (v.type == "release") out.push_back(v.id);
    return out;
  }
  if (type == "paper" || type == "crossplay") {
    auto doc = doJSON(ctx, "GET", ep.paperFill + "/v3/projects/paper", std::nullopt, {});
    if (!doc) return wrap(doc.error(), "Paper");
    // All groups are merged into one list, and ids containing a hyphen are skipped.
    if (const Json* groups = jfind(*doc, "versions"); groups && groups->is_object())
      for (const auto& [group, list] : groups->items())
        if (list.is_array())
          for (const auto& v : list)
            if (v.is_string() && v.get<std::string>().find('-') == std::string::npos) out.push_back(v);
    sortVersionsDesc(out);
    return out;
  }
  if (type == "purpur") {
    auto doc = doJSON(ctx, "GET", ep.purpurApi + "/v2/purpur", std::nullopt, {});
    if (!doc) return wrap(doc.error(), "Purpur");
    if (const Json* list = jfind(*doc, "versions"); list && list->is_array())
      for (const auto& v : *list)
        if (v.is_string()) out.push_back(v);
    sortVersionsDesc(out);
    return out;
  }
  if (type == "fabric") {
    auto doc = doJSON(ctx, "GET", ep.fabricMeta + "/v2/versions/game", std::nullopt, {});
    if (!doc) return wrap(doc.error(), "Fabric");
    if (doc->is_array())
      for (const auto& v : *doc) {
        bool stable = false;
        std::string id;
        // An entry is kept only when it has "stable" set to true and a "version" string.
        if (jget(v, "stable", stable) && stable && jget(v, "version", id)) out.push_back(id);
      }
    return out;
  }
  if (type == "forge") {
    auto doc = doJSON(ctx, "GET", ep.forgeFiles + "/net/minecraftforge/forge/promotions_slim.json", std::nullopt, {});
    if (!doc) return wrap(doc.error(), "Forge");
    if (const Json* promos = jfind(*doc, "promos"); promos && promos->is_object())
      for (const auto& [key, value] : promos->items())
        out.push_back(cutSuffix(cutSuffix(key, "-latest"), "-recommended"));
    dropDuplicates(out);
    sortVersionsDesc(out);
    return out;
  }
  if (type == "neoforge") {
    auto list = fetchMavenVersions(ctx, ep.neoforgeMaven + "/releases/net/neoforged/neoforge/maven-metadata.xml");
    if (!list) return wrap(list.error(), "NeoForge");
    for (const auto& v : *list)
      if (auto mc = neoforgeToMC(v); !mc.empty()) out.push_back(mc);
    // Added before dropDuplicates, so it appears once even if the list already has it.
    out.push_back("1.20.1");  // NeoForge's first line is published under Forge's artifact name
    dropDuplicates(out);
    sortVersionsDesc(out);
    return out;
  }
  // No request is made for Bedrock.
  if (type == "bedrock") return std::vector<std::string>{"latest"};
  return Error("неизвестный тип сервера");
}

bool isDecimal(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

Result<std::vector<std::string>> ServerManager::serverVersions(const Context& ctx, const std::string& type) {
  // Only successful fetches are cached, so a failed fetch is retried on the next call.
  if (auto cached = versions_.get(type)) return *cached;
  auto list = fetchVersions(ctx, app_, type);
  if (list) versions_.put(type, *list);
  return list;
}

std::string neoforgeToMC(const std::string& version) {
  std::string_view v = version;
  // Cuts at the first "-" or "+": "20.4.237-beta" becomes "20.4.237".
  v = v.substr(0, v.find_first_of("-+"));
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t dot = v.find('.', start);
    // Splits on dots and keeps empty pieces: "21..1" gives "21", "", "1".
    parts.push_back(v.substr(start, dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // At most six digits keeps std::stoi from overflowing.
  if (parts.size() < 3 || !isDecimal(parts[0]) || parts[0].size() > 6) return "";
  int major = std::stoi(std::string(parts[0]));
  auto join = [&](size_t n) {
    std::string out(parts[0]);
    for (size_t i = 1; i < n; i++) out += "." + std::string(parts[i]);
    return out;
  };
  // From 25 on, NeoForge numbers follow the game's own year-based versions.
  if (major >= 25) return parts.size() >= 4 && parts[2] != "0" ? join(3) : join(2);
  // "21.0.167" gives "1.21" and "21.1.77" gives "1.21.1".
  if (parts[1] == "0") return "1." + std::string(parts[0]);
  return "1." + std::string(parts[0]) + "." + std::string(parts[1]);
}

}  // namespace tavro
