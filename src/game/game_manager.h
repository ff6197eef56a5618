#pragma once
// Games started by this process, one record per instance (the latest launch). Records are
// never removed; a new launch of the same instance replaces its record.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/json.h"

namespace tavro {

class LogBuffer;
namespace platform {
class ChildProcess;
}

struct RunningGame {
  std::string instanceId;
  std::string name;
  clock::TimePoint started;
  bool running = false;
  int64_t exitCode = 0;
  bool crashed = false;
  std::shared_ptr<platform::ChildProcess> cmd;
  std::shared_ptr<LogBuffer> log;
};

// The view: instanceId, name, started, running, exitCode, crashed.
Json toJson(const RunningGame& g);

class GameManager {
 public:
  struct GameState {
    bool running = false;
    bool crashed = false;
  };

  std::vector<Json> List() const;
  std::optional<RunningGame> Get(const std::string& instanceId) const;
  bool AnyRunning() const;
  // Forced termination of the instance's game; the waiting thread records the exit.
  void Kill(const std::string& instanceId);

  std::optional<GameState> State(const std::string& instanceId) const;
  bool IsRunning(const std::string& instanceId) const;

  // Stores a started game, replacing the instance's earlier record.
  void Put(RunningGame game);
  // Records the end of the game whose process is `cmd` (a newer launch is left alone).
  void Ended(const std::string& instanceId, const platform::ChildProcess* cmd, int64_t exitCode);

 private:
  mutable std::mutex mu_;
  std::map<std::string, RunningGame> games_;
};

}  // namespace tavro
