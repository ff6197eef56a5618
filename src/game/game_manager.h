#pragma once
// Games started by this process, one record per instance (the latest launch). Records are
// never removed; a new launch of the same instance replaces its record.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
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

  // The right to launch one instance, held from the "already running" check until its game
  // is stored: a second launch of the instance meanwhile is refused.
  class LaunchSlot {
   public:
    LaunchSlot(LaunchSlot&& o) noexcept;
    LaunchSlot(const LaunchSlot&) = delete;
    LaunchSlot& operator=(const LaunchSlot&) = delete;
    LaunchSlot& operator=(LaunchSlot&&) = delete;
    // Gives the slot back when no game was stored.
    ~LaunchSlot();
    // Stores the started game, replacing the instance's earlier record.
    void Started(RunningGame game);

   private:
    friend class GameManager;
    LaunchSlot(GameManager& mgr, std::string instanceId) : mgr_(&mgr), instanceId_(std::move(instanceId)) {}
    GameManager* mgr_;
    std::string instanceId_;
  };

  std::vector<Json> List() const;
  std::optional<RunningGame> Get(const std::string& instanceId) const;
  bool AnyRunning() const;
  // Forced termination of the instance's game; the waiting thread records the exit.
  void Kill(const std::string& instanceId);

  std::optional<GameState> State(const std::string& instanceId) const;
  // True while the instance's game runs or a launch of it is under way.
  bool IsRunning(const std::string& instanceId) const;

  // Reserves the instance's launch; nothing while its game runs or another launch of it is
  // under way.
  std::optional<LaunchSlot> Reserve(const std::string& instanceId);
  // Records the end of the game whose process is `cmd` (a newer launch is left alone).
  void Ended(const std::string& instanceId, const platform::ChildProcess* cmd, int64_t exitCode);

 private:
  bool busyLocked(const std::string& instanceId) const;  // mu_ held

  mutable std::mutex mu_;
  std::map<std::string, RunningGame> games_;
  std::set<std::string> launching_;
};

}  // namespace tavro
