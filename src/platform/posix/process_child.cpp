#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/process.h"
#include "platform/posix/spawn.h"
#include "platform/process_impl.h"

extern char** environ;

namespace tavro::platform {

namespace {

Error sysError(std::string_view op, int code) {
  return errorf("{}: {}", op, std::generic_category().message(code));
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Our environment with `extra` set on top.
std::vector<std::string> childEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [k, v] : extra) replaced = replaced || k == name;
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [k, v] : extra) env.push_back(k + "=" + v);
  return env;
}

// Both ends close on exec, so children started later by other threads never hold them; the
// child's own ends become its 0, 1 and 2 through dup2, which clears the flag.
Status makePipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) return sysError("pipe", errno);
  return {};
}

}  // namespace

struct ChildProcess::Impl {
  pid_t pid = 0;
  int out = -1;  // reading end of the joined output
  bool outlive = false;

  std::mutex inMu;
  int in = -1;  // writing end of the child's standard input

  // Reaping and signalling happen under this lock, so a signal never reaches a process that
  // took over the number of a reaped child.
  std::mutex stateMu;
  bool reaped = false;
  int exitCode = 0;

  // Reaps the child if it has ended. Caller holds stateMu.
  bool reapLocked() {
    if (reaped) return true;
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, WNOHANG);
    } while (r == -1 && errno == EINTR);
    if (r == 0) return false;
    reaped = true;
    if (r == -1)
      exitCode = -1;  // someone else collected it; nothing more can be known
    else if (WIFEXITED(status))
      exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      exitCode = 128 + WTERMSIG(status);
    return true;
  }
};

Result<std::unique_ptr<ChildProcess>> ChildProcess::start(const ProcessOptions& options) {
  if (options.argv.empty()) return Error("exec: no command");
  std::vector<char*> args;
  for (const std::string& a : options.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStrings = childEnvironment(options.env);
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  int outPipe[2], inPipe[2];
  if (auto st = makePipe(outPipe); !st) return st.error();
  if (auto st = makePipe(inPipe); !st) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return st.error();
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDERR_FILENO);
  // POSIX paths are bytes already: the native form goes to the system unchanged.
  if (!options.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());

  // A session of its own makes the child the leader of a new process group: kill() reaches
  // its descendants.
  posix_spawnattr_t attr;
  posix::initSpawnAttr(attr);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(inPipe[0]);
  if (rc != 0) {
    ::close(outPipe[0]);
    ::close(inPipe[1]);
    return errorf("exec: {}: {}", quote(options.argv[0]), std::generic_category().message(rc));
  }
  // The reader tries a read before it polls (one system call per chunk while output flows,
  // not two), and a chatty child gets a deeper pipe to write into while the reader catches up.
  ::fcntl(outPipe[0], F_SETFL, ::fcntl(outPipe[0], F_GETFL) | O_NONBLOCK);
#ifdef F_SETPIPE_SZ
  ::fcntl(outPipe[0], F_SETPIPE_SZ, 1 << 20);
#endif
  auto impl = std::make_unique<Impl>();
  impl->pid = pid;
  impl->out = outPipe[0];
  impl->in = inPipe[1];
  impl->outlive = options.outliveLauncher;
  return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(impl)));
}

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ChildProcess::~ChildProcess() {
  closeInput();
  closeFd(impl_->out);
  if (!impl_->outlive) kill();
  std::lock_guard lk(impl_->stateMu);
  if (impl_->reapLocked()) return;
  posix::reapInBackground(impl_->pid);
}

int ChildProcess::pid() const { return impl_->pid; }

Status ChildProcess::write(std::string_view bytes) {
  std::lock_guard lk(impl_->inMu);
  if (impl_->in < 0) return Error("write: input closed");
  // A child that stopped reading makes the write raise SIGPIPE, whose default action would
  // end the launcher: block it on this thread and swallow the one the write raised.
  sigset_t pipeSignal, previous, pendingSet;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  sigpending(&pendingSet);
  bool alreadyPending = sigismember(&pendingSet, SIGPIPE) == 1;
  int failure = 0;
  while (!bytes.empty()) {
    ssize_t n = ::write(impl_->in, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (failure == EPIPE && !alreadyPending) {
    timespec none{};
    while (sigtimedwait(&pipeSignal, nullptr, &none) == -1 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (failure) return sysError("write", failure);
  return {};
}

void ChildProcess::closeInput() {
  std::lock_guard lk(impl_->inMu);
  closeFd(impl_->in);
}

void ChildProcess::kill() {
  std::lock_guard lk(impl_->stateMu);
  if (impl_->reaped) return;
  if (::kill(-impl_->pid, SIGKILL) != 0) ::kill(impl_->pid, SIGKILL);
}

namespace detail {

Result<std::optional<std::string>> readWithin(ChildProcess::Impl& impl, std::chrono::milliseconds slice) {
  char buf[64 * 1024];
  for (bool polled = false;; polled = true) {
    ssize_t n = ::read(impl.out, buf, sizeof buf);
    if (n >= 0) return std::optional<std::string>(std::string(buf, static_cast<size_t>(n)));
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return sysError("read", errno);
    if (polled) return std::optional<std::string>();
    pollfd p{impl.out, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(slice.count()));
    if (ready < 0 && errno != EINTR) return sysError("poll", errno);
    if (ready <= 0) return std::optional<std::string>();
  }
}

std::optional<int> exitWithin(ChildProcess::Impl& impl, std::chrono::milliseconds slice) {
  auto check = [&]() -> std::optional<int> {
    std::lock_guard lk(impl.stateMu);
    if (impl.reapLocked()) return impl.exitCode;
    return std::nullopt;
  };
  if (auto code = check()) return code;
  // A poll interval of the system, not a wait of the program: scaling it would only spin.
  std::this_thread::sleep_for(slice);
  return check();
}

}  // namespace detail

}  // namespace tavro::platform
