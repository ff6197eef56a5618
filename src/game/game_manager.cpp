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

std::optional<GameManager::GameState> GameManager::State(const std::string&) const {
  std::lock_guard lk(mu_);
  return std::nullopt;
}

bool GameManager::IsRunning(const std::string& instanceId) const {
  auto s = State(instanceId);
  return s && s->running;
}

}  // namespace tavro
