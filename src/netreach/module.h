#pragma once
// The network reach module: servers opened to the internet through the home router, the
// virtual-network addresses shown with a server, and the tunnel agent. It hands the server
// manager the internet part of its routes and start and exit paths; at quit every mapping it
// made is removed from the router.
#include <memory>

#include "app/app.h"
#include "netreach/internet.h"

namespace tavro::netreach {

class NetreachModule final : public Module {
 public:
  explicit NetreachModule(App& app);

  // Shared with the server manager's hooks, whose workers may outlive this module's stop.
  std::shared_ptr<InternetAccess> access;

  void registerRoutes(api::Router& r, App& app) override;
  void stop() override { access->closeAll(); }
};

}  // namespace tavro::netreach
