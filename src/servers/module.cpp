/*
 * Connects the servers module to the app. It registers the server routes and gives the content
 * installer a resolver that says where a mod, plugin or datapack goes on a given server. It also
 * adds each server's view to the app state.
 */
#include "servers/module.h"

#include <algorithm>

#include "catalog/install.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "servers/properties.h"
#include "servers/routes.h"
#include "util/paths.h"

namespace tavro::servers {
namespace {

namespace fs = std::filesystem;

// Checks that the content type suits the server type and picks the target subfolder. Mods go to
// mods on Fabric, Forge or NeoForge; plugins go to plugins on Paper, Purpur or crossplay;
// datapacks go to the folder datapackFolder gives for the world.
Result<ResolvedTarget> serverTarget(const ServerManager& sm, const std::string& id, const std::string& type) {
  if (type != "mod" && type != "plugin" && type != "datapack")
    return Error("этот тип контента нельзя поставить на сервер");
  auto c = sm.Get(id);
  if (!c) return c.error();
  ResolvedTarget t{sm.Dir(c->id), "", c->mcVersion, c->type};
  if (type == "mod") {
    if (c->type != "fabric" && c->type != "forge" && c->type != "neoforge")
      return Error("моды работают на серверах Fabric, Forge и NeoForge");
    t.subFolder = "mods";
  } else if (type == "plugin") {
    if (c->type != "paper" && c->type != "purpur" && c->type != "crossplay")
      return Error("плагины работают на серверах Paper, Purpur и Java + Bedrock");
    t.subFolder = "plugins";
  } else {
    auto props = readProperties(t.gameDir / "server.properties",
                                propMode(*c));
    auto level = props.find("level-name");
    // A missing or empty level-name falls back to "world".
    std::string world = level == props.end() || level->second.empty() ? "world" : level->second;
    // An empty base path makes the resulting folder relative to the server's game directory.
    auto folder = datapackFolder(fs::path(), world);
    if (!folder) return folder.error();
    t.subFolder = *folder;
  }
  return t;
}

}  // namespace

void ServersModule::registerRoutes(api::Router& r, App& app) {
  servers::registerRoutes(r, app, servers);
  // The resolver ignores its second argument and uses only the server id and content type.
  setServerTargets(app, [this](const std::string& id, const std::string&, const std::string& type) {
    return serverTarget(servers, id, type);
  });
}

void ServersModule::addState(App&, const api::Request&, Json& state) {
  Json list = Json::array();
  // The state lists every server the manager returns, each shown through View.
  for (const auto& c : servers.List()) list.push_back(servers.View(c));
  state["servers"] = std::move(list);
}

}  // namespace tavro::servers
