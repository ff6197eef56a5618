#pragma once
// Running game processes. Nothing starts games yet; the state snapshot, instance views, the
// idle rule and deletion already ask it.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace tavro {

class GameManager {
 public:
  struct GameState {
    bool running = false;
    bool crashed = false;
  };

  // Views of the recorded games, in no particular order.
  std::vector<Json> List() const;
  bool AnyRunning() const;
  // The recorded game of an instance, if any.
  std::optional<GameState> State(const std::string& instanceId) const;
  bool IsRunning(const std::string& instanceId) const;

 private:
  mutable std::mutex mu_;
};

}  // namespace tavro
