/*
 * Maps each Endpoints member to a JSON key in one table, used both to write an Endpoints as JSON
 * and to read one back. loadEndpoints lays the contents of endpoints.json from the data folder
 * over the defaults. endpointsAllAt builds an Endpoints whose every address sits under one base.
 * The mirror lists mojangRuntime and publicIp are read through readAddressList; all other fields
 * are read as single values.
 */
#include "remote/endpoints.h"

#include "core/json_fields.h"
#include "util/files.h"

namespace tavro {
namespace {

// A list of mirrors may be given as one address or as a list; an empty list keeps the
// defaults.
bool readAddressList(const Json& v, std::vector<std::string>& out) {
  // A single string becomes a one-element list.
  if (v.is_string()) {
    out = {v.get<std::string>()};
    return true;
  }
  std::vector<std::string> list;
  // A non-list value or an empty list returns false and leaves out unchanged.
  if (!readJsonValue(v, list).value() || list.empty()) return false;
  out = std::move(list);
  return true;
}

constexpr auto kEndpointFields = fieldTable(
    field("mojangMeta", &Endpoints::mojangMeta),
    field("mojangLibraries", &Endpoints::mojangLibraries),
    field("mojangResources", &Endpoints::mojangResources),
    field("mojangRuntime", &Endpoints::mojangRuntime).readWith(readAddressList),
    field("adoptium", &Endpoints::adoptium),
    field("forgeMaven", &Endpoints::forgeMaven),
    field("forgeMavenLegacy", &Endpoints::forgeMavenLegacy),
    field("forgeFiles", &Endpoints::forgeFiles),
    field("neoforgeMaven", &Endpoints::neoforgeMaven),
    field("fabricMeta", &Endpoints::fabricMeta),
    field("quiltMeta", &Endpoints::quiltMeta),
    field("msLogin", &Endpoints::msLogin),
    field("xblAuth", &Endpoints::xblAuth),
    field("xsts", &Endpoints::xsts),
    field("mcServices", &Endpoints::mcServices),
    field("mojangApi", &Endpoints::mojangApi),
    field("modrinthApi", &Endpoints::modrinthApi),
    field("modrinthSite", &Endpoints::modrinthSite),
    field("curseforgeApi", &Endpoints::curseforgeApi),
    field("paperFill", &Endpoints::paperFill),
    field("purpurApi", &Endpoints::purpurApi),
    field("geyserApi", &Endpoints::geyserApi),
    field("bedrockLinks", &Endpoints::bedrockLinks),
    field("bedrockDownloads", &Endpoints::bedrockDownloads),
    field("publicIp", &Endpoints::publicIp).readWith(readAddressList),
    field("playitReleases", &Endpoints::playitReleases),
    field("playitRelease", &Endpoints::playitRelease),
    field("playitPage", &Endpoints::playitPage),
    field("anthropicApi", &Endpoints::anthropicApi),
    field("minecraftSite", &Endpoints::minecraftSite),
    field("xboxSite", &Endpoints::xboxSite),
    field("eulaUrl", &Endpoints::eulaUrl),
    field("ssdp", &Endpoints::ssdp));

}  // namespace

Json toJson(const Endpoints& e) { return kEndpointFields.write(e); }

void fromJson(const Json& j, Endpoints& e) { kEndpointFields.read(j, e); }

Endpoints loadEndpoints(const std::filesystem::path& dataDir) {
  Endpoints e;
  // e starts from default values; a missing or unreadable file, or a top level that is not an
  // object, returns them unchanged.
  if (auto j = readJSON(dataDir / "endpoints.json"); j && j->is_object()) fromJson(*j, e);
  return e;
}

Endpoints endpointsAllAt(const std::string& base) {
  Endpoints e;
  // Visits every table entry, so each field gets an address.
  kEndpointFields.forEach([&](std::string_view key, auto member) {
    auto& field = e.*member;
    using T = std::decay_t<decltype(field)>;
    // Each address is the base plus "/" plus the field's JSON key, e.g. base B gives B/fabricMeta.
    std::string url = base + "/" + std::string(key);
    // String fields take the address itself. The list fields take a one-element list holding it.
    if constexpr (std::is_same_v<T, std::string>)
      field = url;
    else
      field = {url};
  });
  return e;
}

}  // namespace tavro
