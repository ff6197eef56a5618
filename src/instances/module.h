#pragma once
// The instances module: instance records and their routes, content folders, mod loader
// versions; per App, the mutex every instance change is made under and the loader lists
// fetched lately.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/context.h"
#include "core/error.h"
#include "core/ttl_cache.h"
#include "instances/content_routes.h"
#include "instances/instance.h"
#include "instances/loader_versions.h"
#include "instances/routes.h"

namespace tavro::instances {

class InstancesModule final : public Module {
 public:
  std::mutex records;  // held for every read-change-write of an instance.json
  // By service address, loader and Minecraft version; 15 minutes keeps the instance dialog
  // quick when the user switches back and forth.
  TtlCache<std::string, std::vector<LoaderVersion>> loaderLists{std::chrono::minutes(15)};
  // Set by the desktop integration: the launch through the official launcher, and what
  // follows an instance's deletion there (its profile leaves the official launcher's files).
  std::function<Status(const Context&, Task&, const Instance&)> launchViaOfficial;
  std::function<void(const std::string& id)> onDeleted;

  void registerRoutes(api::Router& r, App& app) override {
    instances::registerRoutes(r, app);
    registerLoaderRoutes(r, app);
    registerContentRoutes(r, app);
  }
};

}  // namespace tavro::instances
