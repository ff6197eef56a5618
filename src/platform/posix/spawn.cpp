/*
 * Sets up spawn attributes that start a child in its own session, or its own process group, with a
 * clean signal state. It also collects a child's exit status on a detached thread.
 */
#include "platform/posix/spawn.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace tavro::platform::posix {

void initSpawnAttr(posix_spawnattr_t& attr) {
  posix_spawnattr_init(&attr);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
  flags |= POSIX_SPAWN_SETSID;
#else
  flags |= POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setpgroup(&attr, 0);
#endif
  posix_spawnattr_setflags(&attr, flags);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attr, &signals);
  // SIGPIPE is added only after the mask was set from the empty set, so the child gets it at its
  // default action without it being blocked.
  sigaddset(&signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &signals);
}

void reapInBackground(pid_t pid) {
  try {
    std::thread([pid] {
      // Only an interrupted wait is retried; any other failure ends the thread, for example a
      // child whose status was already collected.
      while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child still runs, only its exit status stays uncollected.
  }
}

}  // namespace tavro::platform::posix
