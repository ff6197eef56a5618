/*
 * Wires the shared InternetAccess into the server manager's internet hooks, together with the
 * virtual-address listing, and adds a route that starts the tunnel agent as a background task.
 */
#include "netreach/module.h"

#include "api/router.h"
#include "core/json_fields.h"
#include "netreach/playit.h"
#include "servers/module.h"

namespace tavro::netreach {

NetreachModule::NetreachModule(App& app) : access(std::make_shared<InternetAccess>(app)) {
  auto& hooks = serverManager(app).internet;
  // Each hook holds its own copy of the shared pointer, which keeps InternetAccess alive for as
  // long as the hook exists.
  hooks.state = [a = access](const std::string& id) { return toJson(a->netState(id)); };
  hooks.open = [a = access](const std::string& id) { return toJson(a->openInternet(id)); };
  hooks.close = [a = access](const std::string& id) { a->closeInternet(id); };
  hooks.virtualAddresses = [] { return toJsonValue(virtualAddresses()); };
}

void NetreachModule::registerRoutes(api::Router& r, App& app) {
  r.handleJSON("POST /api/tools/playit", [&app](api::Request&) -> Result<Json> {
    auto task = app.tasks.Run(std::string("Туннель ") + kTunnelName,
                              [&app](const Context& ctx, Task& t) { return startPlayit(app, ctx, t); });
    // Answers at once with the task id; downloading and starting happen inside the task.
    return Json{{"taskId", task->ID()}};
  });
}

}  // namespace tavro::netreach
