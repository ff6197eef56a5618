#pragma once
// Routes of the application object: quit and settings.
#include "app/module.h"

namespace tavro::app {

void registerRoutes(api::Router& r, App& app);

// The spine's own rows as a module, so the frame needs no header of app/.
class SettingsModule final : public Module {
 public:
  void registerRoutes(api::Router& r, App& app) override { app::registerRoutes(r, app); }
};

}  // namespace tavro::app
