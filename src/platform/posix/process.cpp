/*
 * Starts programs detached on POSIX through posix_spawnp, which searches PATH for argv[0].
 * Standard input comes from /dev/null, and the child is reaped in the background so it never
 * lingers as a zombie.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "platform/posix/spawn.h"

extern char** environ;

namespace tavro::platform {


Status startDetached(const std::vector<std::string>& argv, const std::filesystem::path& workDir) {
  if (argv.empty()) return Error("exec: no command");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow argv's strings, which outlive the spawn call. The trailing null ends the
  // list.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

  // Own session, so a terminal's signals aimed at us do not reach the child.
  posix_spawnattr_t attr;
  posix::initSpawnAttr(attr);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself rather than setting errno.
  if (rc != 0) return errorf("exec: {}: {}", quote(argv[0]), std::generic_category().message(rc));
  posix::reapInBackground(pid);
  return {};
}

// No signature check exists here, so the answer is always nothing.
std::optional<Status> checkCodeSignature(const std::filesystem::path&) { return std::nullopt; }

}  // namespace tavro::platform
