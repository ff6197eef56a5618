#include "remote/endpoints.h"

#include "core/json_impl.h"
#include "util/files.h"

namespace tavro {
namespace {

template <typename F>
void forEachField(Endpoints& e, F&& f) {
  f("mojangMeta", e.mojangMeta);
  f("mojangLibraries", e.mojangLibraries);
  f("mojangResources", e.mojangResources);
  f("mojangRuntime", e.mojangRuntime);
  f("adoptium", e.adoptium);
  f("forgeMaven", e.forgeMaven);
  f("forgeMavenLegacy", e.forgeMavenLegacy);
  f("forgeFiles", e.forgeFiles);
  f("neoforgeMaven", e.neoforgeMaven);
  f("fabricMeta", e.fabricMeta);
  f("quiltMeta", e.quiltMeta);
  f("msLogin", e.msLogin);
  f("xblAuth", e.xblAuth);
  f("xsts", e.xsts);
  f("mcServices", e.mcServices);
  f("mojangApi", e.mojangApi);
  f("modrinthApi", e.modrinthApi);
  f("modrinthSite", e.modrinthSite);
  f("curseforgeApi", e.curseforgeApi);
  f("paperFill", e.paperFill);
  f("purpurApi", e.purpurApi);
  f("geyserApi", e.geyserApi);
  f("bedrockLinks", e.bedrockLinks);
  f("bedrockDownloads", e.bedrockDownloads);
  f("publicIp", e.publicIp);
  f("playitReleases", e.playitReleases);
  f("playitPage", e.playitPage);
  f("anthropicApi", e.anthropicApi);
  f("minecraftSite", e.minecraftSite);
  f("xboxSite", e.xboxSite);
  f("eulaUrl", e.eulaUrl);
}

void readField(const Json& j, const char* key, std::string& out) { jget(j, key, out); }

void readField(const Json& j, const char* key, std::vector<std::string>& out) {
  const Json* v = jfind(j, key);
  if (!v) return;
  if (v->is_string()) {
    out = {v->get<std::string>()};
    return;
  }
  if (!v->is_array()) return;
  std::vector<std::string> list;
  for (const auto& item : *v)
    if (item.is_string()) list.push_back(item.get<std::string>());
  if (!list.empty()) out = std::move(list);
}

}  // namespace

Json toJson(const Endpoints& e) {
  Json j = Json::object();
  forEachField(const_cast<Endpoints&>(e), [&](const char* key, const auto& field) { j[key] = field; });
  return j;
}

void fromJson(const Json& j, Endpoints& e) {
  forEachField(e, [&](const char* key, auto& field) { readField(j, key, field); });
}

Endpoints loadEndpoints(const std::filesystem::path& dataDir) {
  Endpoints e;
  if (auto j = readJSON(dataDir / "endpoints.json"); j && j->is_object()) fromJson(*j, e);
  return e;
}

Endpoints endpointsAllAt(const std::string& base) {
  Endpoints e;
  forEachField(e, [&](const char* key, auto& field) {
    using T = std::decay_t<decltype(field)>;
    std::string url = base + "/" + key;
    if constexpr (std::is_same_v<T, std::string>)
      field = url;
    else
      field = {url};
  });
  return e;
}

}  // namespace tavro
