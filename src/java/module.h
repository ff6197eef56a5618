#pragma once
// The Java module: installed Java runtimes and their route; per App, the last scan of the
// computer and the runtimes being provided.
#include "app/app.h"
#include "core/named_locks.h"
#include "java/discovery.h"
#include "java/routes.h"

namespace tavro::java {

class JavaModule final : public Module {
 public:
  JavaScanCache scans;
  NamedLocks runtimes;  // by runtime folder name: one provider each

  void registerRoutes(api::Router& r, App& app) override { java::registerRoutes(r, app); }
};

}  // namespace tavro::java

namespace tavro {
inline java::JavaModule& javaModule(App& app) { return app.module<java::JavaModule>(); }
}  // namespace tavro
