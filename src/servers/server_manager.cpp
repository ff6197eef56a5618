#include "servers/server_manager.h"

#include "core/json_impl.h"

namespace tavro {

std::vector<Json> ServerManager::List() const {
  std::lock_guard lk(mu_);
  return {};
}

bool ServerManager::AnyRunning() const {
  std::lock_guard lk(mu_);
  return false;
}

void ServerManager::StopAll() {}

}  // namespace tavro
