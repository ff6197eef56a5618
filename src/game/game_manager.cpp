/*
 * Keeps one record per instance for games started by this process, plus a set of launches still
 * under way, both guarded by mu_. A launch calls Reserve, which fails while the instance is busy
 * and otherwise returns a LaunchSlot. The slot then either stores the started game through Started
 * or, when destroyed unused, frees the reservation. The waiting side reports the exit through
 * Ended, which ignores an exit from a process that is no longer the instance's current one.
 */
#include "game/game_manager.h"

#include "core/json_fields.h"
#include "core/json_impl.h"
#include <utility>
#include "core/time.h"
#include "platform/process.h"
#include "tasks/log_buffer.h"

namespace tavro {

namespace {

// The process handle and the log stay out of the view.
constexpr auto kRunningGameFields = fieldTable(
    field("instanceId", &RunningGame::instanceId),
    field("name", &RunningGame::name),
    field("started", &RunningGame::started).writeWith(rfc3339),
    field("running", &RunningGame::running),
    field("exitCode", &RunningGame::exitCode),
    field("crashed", &RunningGame::crashed));

}  // namespace

Json toJson(const RunningGame& g) { return kRunningGameFields.write(g); }

// One view per record, in instanceId order since games_ is a std::map, and including games that
// have ended.
std::vector<Json> GameManager::List() const {
  std::lock_guard lk(mu_);
  std::vector<Json> out;
  for (const auto& [id, g] : games_) out.push_back(toJson(g));
  return out;
}

std::optional<RunningGame> GameManager::Get(const std::string& instanceId) const {
  std::lock_guard lk(mu_);
  auto it = games_.find(instanceId);
  if (it == games_.end()) return std::nullopt;
  // Returns a copy of the record, taken while the lock is held.
  return it->second;
}

bool GameManager::AnyRunning() const {
  std::lock_guard lk(mu_);
  for (const auto& [id, g] : games_)
    if (g.running) return true;
  return false;
}

void GameManager::Kill(const std::string& instanceId) {
  std::shared_ptr<platform::ChildProcess> cmd;
  {
    std::lock_guard lk(mu_);
    auto it = games_.find(instanceId);
    if (it != games_.end()) cmd = it->second.cmd;
  }
  // The handle is copied under the lock and killed after the lock is released. The shared pointer
  // keeps the process object alive even if the record is replaced in between.
  if (cmd) cmd->kill();
}

std::optional<GameManager::GameState> GameManager::State(const std::string& instanceId) const {
  std::lock_guard lk(mu_);
  auto it = games_.find(instanceId);
  if (it == games_.end()) return std::nullopt;
  return GameState{it->second.running, it->second.crashed};
}

bool GameManager::busyLocked(const std::string& instanceId) const {
  auto it = games_.find(instanceId);
  return launching_.count(instanceId) || (it != games_.end() && it->second.running);
}

bool GameManager::IsRunning(const std::string& instanceId) const {
  std::lock_guard lk(mu_);
  return busyLocked(instanceId);
}

std::optional<GameManager::LaunchSlot> GameManager::Reserve(const std::string& instanceId) {
  std::lock_guard lk(mu_);
  // The check and the insert happen under one lock, so two concurrent Reserve calls for one
  // instance cannot both succeed.
  if (busyLocked(instanceId)) return std::nullopt;
  launching_.insert(instanceId);
  return LaunchSlot(*this, instanceId);
}

// The moved-from slot gets a null manager, so its destructor releases nothing.
GameManager::LaunchSlot::LaunchSlot(LaunchSlot&& o) noexcept
    : mgr_(std::exchange(o.mgr_, nullptr)), instanceId_(std::move(o.instanceId_)) {}

GameManager::LaunchSlot::~LaunchSlot() {
  if (!mgr_) return;
  std::lock_guard lk(mgr_->mu_);
  mgr_->launching_.erase(instanceId_);
}

void GameManager::LaunchSlot::Started(RunningGame game) {
  std::lock_guard lk(mgr_->mu_);
  mgr_->games_[instanceId_] = std::move(game);
  mgr_->launching_.erase(instanceId_);
  // Clearing mgr_ makes the destructor skip, since the reservation has already been removed here.
  mgr_ = nullptr;
}

void GameManager::Ended(const std::string& instanceId, const platform::ChildProcess* cmd, int64_t exitCode) {
  std::lock_guard lk(mu_);
  auto it = games_.find(instanceId);
  // Comparing process pointers keeps a late exit of an older process from marking a newer launch
  // as ended.
  if (it == games_.end() || it->second.cmd.get() != cmd) return;
  it->second.running = false;
  it->second.exitCode = exitCode;
  // Any nonzero exit code, including one from Kill, counts as a crash.
  it->second.crashed = exitCode != 0;
}

}  // namespace tavro
