#include "game/game_manager.h"

#include "core/json_impl.h"

namespace tavro {

std::vector<Json> GameManager::List() const {
  std::lock_guard lk(mu_);
  return {};
}

bool GameManager::AnyRunning() const {
  std::lock_guard lk(mu_);
  return false;
}

}  // namespace tavro
