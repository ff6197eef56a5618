#pragma once
// Running game processes. Empty until launching lands; the state snapshot and the idle rule
// already ask it.
#include <mutex>
#include <vector>

#include "core/json.h"

namespace tavro {

class GameManager {
 public:
  // Views of the recorded games, in no particular order.
  std::vector<Json> List() const;
  bool AnyRunning() const;

 private:
  mutable std::mutex mu_;
};

}  // namespace tavro
