#pragma once
// The appearance module: music and home-screen picture routes and their state keys.
#include "app/app.h"
#include "ui/routes.h"

namespace tavro::ui {

class UiModule final : public Module {
 public:
  void registerRoutes(api::Router& r, App& app) override { ui::registerRoutes(r, app); }
  void addState(App& app, const api::Request& req, Json& state) override;
};

}  // namespace tavro::ui
