#pragma once
// Dedicated servers. Empty until the server issues land; start-up, quit, the idle rule and
// the state snapshot already ask it.
#include <mutex>
#include <vector>

#include "core/json.h"

namespace tavro {

struct App;

class ServerManager {
 public:
  explicit ServerManager(App& app) : app_(app) {}

  // Views of every server in registry order.
  std::vector<Json> List() const;
  bool AnyRunning() const;
  // Stops every running server side by side and waits for them.
  void StopAll();

 private:
  [[maybe_unused]] App& app_;
  mutable std::mutex mu_;
};

}  // namespace tavro
