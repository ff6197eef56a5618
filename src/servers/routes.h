#pragma once
// The dedicated-server routes: registry, versions, actions, console log and properties.

namespace tavro {
struct App;
class ServerManager;
namespace api {
class Router;
}
namespace servers {
void registerRoutes(api::Router& r, App& app, ServerManager& servers);
}  // namespace servers
}  // namespace tavro
