#include "servers/module.h"

#include "api/router.h"
#include "core/json_impl.h"

namespace tavro::servers {

void ServersModule::registerRoutes(api::Router& r, App&) {
  for (const char* p : {
           "GET /api/servers",
           "GET /api/server-versions",
           "POST /api/servers",
           "GET /api/servers/{id}",
           "PATCH /api/servers/{id}",
           "DELETE /api/servers/{id}",
           "POST /api/servers/{id}/{action}",
           "GET /api/servers/{id}/client-pack",
           "GET /api/servers/{id}/storm",
           "GET /api/storm-pack",
           "GET /api/servers/{id}/players",
           "GET /api/servers/{id}/log",
           "GET /api/servers/{id}/properties",
           "GET /api/servers/{id}/files",
       })
    r.notReady(p);
}

void ServersModule::addState(App&, const api::Request&, Json& state) {
  Json list = Json::array();
  for (auto& v : servers.List()) list.push_back(std::move(v));
  state["servers"] = std::move(list);
}

}  // namespace tavro::servers
