#pragma once
// Child processes: an argument vector (no shell), a working folder, extra environment
// entries, standard output and error joined into one pipe we read, a standard input we
// write, and the child in a group of its own (POSIX: a new session; Windows: a job object,
// no console window, hidden window) so kill() takes its descendants along.
//
// Threading: one thread reads the output (read/readLine) while others may write, wait and
// kill at the same time. wait() may be called from several threads at once.
//
// Durations given here (wait's timeout, runCapture's limit) are waits of the program clock:
// clock::setSpeed shortens them the way it shortens Context::sleepFor.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/error.h"

namespace tavro::platform {

struct ProcessOptions {
  // argv[0] is the program; without a folder part it is looked up on PATH.
  std::vector<std::string> argv;
  // Empty: the launcher's own working folder.
  std::filesystem::path workDir{};
  // Set on top of the launcher's environment, replacing variables of the same name.
  std::vector<std::pair<std::string, std::string>> env{};
  // When false the child dies with its object (and, on Windows, with the launcher through
  // the job object). Games set it: they keep running after the launcher quits.
  bool outliveLauncher = false;
};

class ChildProcess {
 public:
  static Result<std::unique_ptr<ChildProcess>> start(const ProcessOptions& options);
  // Closes our ends of the pipes and, unless outliveLauncher was set, kills a child that
  // still runs. Reader and waiter threads must be done by then.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const;

  // The next bytes of output as they arrive; empty at the end of the output (every holder of
  // the pipe's writing end is gone). Fails with the context's error once it is done.
  Result<std::string> read(const Context& ctx);
  // The next line without its line break ("\n" or "\r\n"); a last line without a break is
  // returned too. Nothing at the end of the output or once `ctx` is done.
  std::optional<std::string> readLine(const Context& ctx);

  // Writes all of `bytes` to the child's standard input; fails once the child stopped
  // reading it (never with a signal).
  Status write(std::string_view bytes);
  // Closes the standard input, so a child reading it sees its end. Later calls do nothing.
  void closeInput();

  // The exit code once the child has ended (128 + signal number for a child ended by a
  // POSIX signal). Fails with the context's error once it is done, or with the deadline
  // error when `timeout` passes first; the child is left running either way.
  Result<int> wait(const Context& ctx, clock::Duration timeout = clock::Duration::max());
  // Kills the child and its group at once. Nothing happens once it has been waited for.
  void kill();

  struct Impl;

 private:
  explicit ChildProcess(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::string pending_;      // output read but not yet handed out by readLine
  size_t pendingStart_ = 0;  // where the part not yet handed out begins
};

struct ProcessOutput {
  int exitCode = 0;
  std::string output;  // standard output and error as they were interleaved
};

// Runs a program with an empty standard input and collects its joined output. At `limit`
// (or when `ctx` is done) the program and its group are killed and the error is the
// deadline (or cancellation) error after "exec: \"program\": ". A non-zero exit is no error.
Result<ProcessOutput> runCapture(const Context& ctx, const std::vector<std::string>& argv,
                                 clock::Duration limit);

}  // namespace tavro::platform
