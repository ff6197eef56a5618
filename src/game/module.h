#pragma once
// The game module: running games and the version manifest, per App.
#include "app/app.h"
#include "game/game_manager.h"
#include "game/manifest.h"
#include "game/routes.h"

namespace tavro::game {

class GameModule final : public Module {
 public:
  GameManager games;
  VersionManifestCache manifest;

  void registerRoutes(api::Router& r, App& app) override { game::registerRoutes(r, app); }
  void addState(App& app, const api::Request& req, Json& state) override;
  bool busy() const override { return games.AnyRunning(); }
};

}  // namespace tavro::game

namespace tavro {
inline GameManager& gameManager(App& app) { return app.module<game::GameModule>().games; }
}  // namespace tavro
