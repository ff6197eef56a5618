#include "servers/module.h"

#include "core/json_impl.h"
#include "servers/routes.h"

namespace tavro::servers {

void ServersModule::registerRoutes(api::Router& r, App& app) { servers::registerRoutes(r, app, servers); }

void ServersModule::addState(App&, const api::Request&, Json& state) {
  Json list = Json::array();
  for (const auto& c : servers.List()) list.push_back(servers.View(c));
  state["servers"] = std::move(list);
}

}  // namespace tavro::servers
