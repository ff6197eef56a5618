#pragma once
// The instances module: instance records and their routes, content folders, mod loader
// versions.
#include "app/app.h"
#include "instances/content_routes.h"
#include "instances/loader_versions.h"
#include "instances/routes.h"

namespace tavro::instances {

class InstancesModule final : public Module {
 public:
  void registerRoutes(api::Router& r, App& app) override {
    instances::registerRoutes(r, app);
    registerLoaderRoutes(r, app);
    registerContentRoutes(r, app);
  }
};

}  // namespace tavro::instances
