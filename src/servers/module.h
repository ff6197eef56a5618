#pragma once
// The servers module: dedicated servers, per App. Quit stops every running server.
#include "app/app.h"
#include "servers/server_manager.h"

namespace tavro::servers {

class ServersModule final : public Module {
 public:
  explicit ServersModule(App& app) : servers(app) {}
  ServerManager servers;

  void registerRoutes(api::Router& r, App& app) override;
  void addState(App& app, const api::Request& req, Json& state) override;
  bool busy() const override { return servers.AnyRunning() || servers.restartWaiting(); }
  void stop() override { servers.StopAll(); }
};

}  // namespace tavro::servers

namespace tavro {
inline ServerManager& serverManager(App& app) { return app.module<servers::ServersModule>().servers; }
}  // namespace tavro
