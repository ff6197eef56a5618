// Automatic restarts of servers that crash: longer waits each time, and a server that keeps
// crashing is left down rather than restarted for ever.
#include <fmt/core.h>

#include <algorithm>
#include <array>

#include "core/log.h"
#include "servers/server_manager.h"
#include "tasks/log_buffer.h"

namespace tavro {
namespace {

using namespace std::chrono_literals;

// Restart n of a series (counting from 0) waits kWaits[min(n, 2)]: 10 s, then 30 s, then 90 s for
// every later one.
constexpr std::array<clock::Duration, 3> kWaits = {10s, 30s, 90s};
constexpr auto kCrashWindow = 10min;
constexpr size_t kCrashesToGiveUp = 3;

}  // namespace

void ServerManager::afterCrash(const std::string& id) {
  auto c = Get(id);
  if (!c || !c->autoRestart) return;
  const auto now = clock::now();
  clock::Duration wait{};
  uint64_t generation = 0;
  std::string note;
  {
    std::lock_guard lk(restartMu_);
    auto& s = restarts_[id];
    // Only crashes from the last 10 minutes remain. With crashes at 0, 8 and 16 minutes, the one
    // at 0 is dropped, so two remain and nothing gives up. restarts is still 2, so that restart
    // waits 90 s.
    std::erase_if(s.crashes, [&](clock::TimePoint t) { return now - t >= kCrashWindow; });
    // A server that ran for 10 minutes without crashing starts a new series.
    if (s.crashes.empty()) s.restarts = 0;
    s.crashes.push_back(now);
    // Each crash bumps the generation, so a worker still waiting from an earlier crash finds a
    // mismatch and does nothing.
    s.generation++;
    if (s.crashes.size() >= kCrashesToGiveUp) {
      s.note = "Сервер упал три раза за 10 минут — автоматический перезапуск остановлен";
      note = s.note;
    } else {
      wait = kWaits[std::min<size_t>(static_cast<size_t>(s.restarts), kWaits.size() - 1)];
      s.restarts++;
      s.waiting = true;
      generation = s.generation;
    }
  }
  if (!note.empty()) {
    logBuf(id)->Add("[Tavro] " + note);
    logf("server {} left down after repeated crashes", id);
    return;
  }
  logBuf(id)->Add(fmt::format("[Tavro] Сервер упал — перезапуск через {} с",
                              std::chrono::duration_cast<std::chrono::seconds>(wait).count()));
  // waiting is cleared only by the worker whose generation is current, so a newer pending restart
  // keeps its flag. A sleep cut short by life_ ending clears the flag but starts nothing.
  workers_.spawn([this, id, wait, generation] {
    bool slept = life_.sleepFor(wait);
    {
      std::lock_guard lk(restartMu_);
      auto& s = restarts_[id];
      if (s.generation != generation) return;
      s.waiting = false;
    }
    if (!slept) return;
    // Switched off meanwhile, deleted, or started by hand.
    auto now = Get(id);
    if (!now || !now->autoRestart || AnyRunningID(id)) return;
    if (auto st = Start(life_, nullptr, id); !st) logBuf(id)->Add("[Tavro] Перезапуск не удался: " + st.error().text());
  });
}

// The generation bump makes any pending restart worker give up.
void ServerManager::resetAutoRestart(const std::string& id) {
  std::lock_guard lk(restartMu_);
  auto& s = restarts_[id];
  s.crashes.clear();
  s.restarts = 0;
  s.note.clear();
  s.waiting = false;
  s.generation++;
}

// True while at least one server has a restart pending.
bool ServerManager::restartWaiting() const {
  std::lock_guard lk(restartMu_);
  return std::any_of(restarts_.begin(), restarts_.end(), [](const auto& e) { return e.second.waiting; });
}

}  // namespace tavro
