#pragma once
// Pieces shared by the POSIX ways of starting programs.
#include <spawn.h>
#include <sys/types.h>

namespace tavro::platform::posix {

// Spawn attributes for a child in a session of its own (so it leads a new process group and
// a terminal's signals aimed at us do not reach it), with an empty signal mask and SIGPIPE
// at its default: ours would otherwise be inherited. Destroy with posix_spawnattr_destroy.
void initSpawnAttr(posix_spawnattr_t& attr);

// Collects the child's exit status on a thread of its own, so it never lingers as a zombie.
void reapInBackground(pid_t pid);

}  // namespace tavro::platform::posix
