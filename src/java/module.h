#pragma once
// The Java module: installed Java runtimes and their route.
#include "app/app.h"
#include "java/routes.h"

namespace tavro::java {

class JavaModule final : public Module {
 public:
  void registerRoutes(api::Router& r, App& app) override { java::registerRoutes(r, app); }
};

}  // namespace tavro::java
