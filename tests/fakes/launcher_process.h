#pragma once
// The real launcher executable as a child process on its own data folder, with no window,
// for tests of the whole program (start-up, a kill in the middle of work).
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "core/json.h"

namespace tavro::testing {

class LauncherProcess {
 public:
  explicit LauncherProcess(const std::filesystem::path& dataDir);
  // Kills the process unless it has ended.
  ~LauncherProcess();
  LauncherProcess(const LauncherProcess&) = delete;
  LauncherProcess& operator=(const LauncherProcess&) = delete;

  // The exit status once the process has ended within `limit`.
  std::optional<int> waitExit(std::chrono::milliseconds limit);
  // SIGKILL, and waits for the end: no clean-up of any kind runs.
  void killNow();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// settings.json of the data folder; null when absent or unreadable.
Json readSettings(const std::filesystem::path& dir);

// Waits until the launcher on `dir` answers its ping; returns its port (0 when it never
// does). `held` is a port another program holds, which is never asked.
int waitServing(const std::filesystem::path& dir, int held = -1);

// POST /api/quit to the launcher serving `dir` on `port`; true when it answered 200.
bool quitLauncher(const std::filesystem::path& dir, int port);

}  // namespace tavro::testing
