/*
 * Publishes the running games into the shared state JSON under "games", one array element per
 * entry.
 */
#include "game/module.h"

#include "core/json_impl.h"

namespace tavro::game {

void GameModule::addState(App&, const api::Request&, Json& state) {
  Json list = Json::array();
  for (auto& g : games.List()) list.push_back(std::move(g));
  state["games"] = std::move(list);
}

}  // namespace tavro::game
