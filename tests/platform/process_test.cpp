// Child processes on POSIX, with real programs (sh, cat, sleep) and real pipes.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/utf8_path.h"
#include "fakes/temp_dir.h"

namespace tavro::platform {
namespace {

using namespace std::chrono_literals;

// Bounds every blocking call, so a fault fails the test instead of hanging it.
Context bounded() { return Context::background().withTimeout(20s); }

// A failed start is recorded as a non-fatal expectation and yields nullptr, so each caller follows
// with ASSERT_TRUE on the pointer.
std::unique_ptr<ChildProcess> startOk(ProcessOptions options) {
  auto child = ChildProcess::start(options);
  EXPECT_TRUE(child.ok()) << (child.ok() ? "" : child.error().text());
  return child.ok() ? std::move(*child) : nullptr;
}

// Collects lines until readLine returns an empty optional, which is how the end of output shows.
// One 20-second context bounds every read.
std::vector<std::string> readLines(ChildProcess& child) {
  std::vector<std::string> lines;
  Context ctx = bounded();
  while (auto line = child.readLine(ctx)) lines.push_back(*line);
  return lines;
}

// A child killed by a signal reports 128 plus the signal number; SIGTERM gives 128 + 15 = 143.
TEST(ChildProcess, ExitCodes) {
  struct Case {
    std::string script;
    int code;
  } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", 128 + 15}};
  for (const auto& c : cases) {
    auto out = runCapture(bounded(), {"sh", "-c", c.script}, 10s);
    ASSERT_TRUE(out.ok()) << c.script << ": " << out.error().text();
    EXPECT_EQ(out->exitCode, c.code) << c.script;
  }
}

// Standard output and standard error come back as one text in the order written, not as two
// separate streams.
TEST(ChildProcess, OutputAndErrorJoinedInOrder) {
  auto out = runCapture(bounded(), {"sh", "-c", "echo one; echo two >&2; echo three; echo four >&2"}, 10s);
  ASSERT_TRUE(out.ok()) << out.error().text();
  EXPECT_EQ(out->output, "one\ntwo\nthree\nfour\n");
}

// printf turns these escapes into "a\r\nb\n\nlast". The text is split on both CRLF and LF, the
// empty line is kept, and the unterminated "last" still comes back as a line.
TEST(ChildProcess, LinesSplitOnEitherBreak) {
  auto child = startOk({{"printf", "a\\r\\nb\\n\\nlast"}});
  ASSERT_TRUE(child);
  EXPECT_EQ(readLines(*child), (std::vector<std::string>{"a", "b", "", "last"}));
  EXPECT_EQ(child->wait(bounded()).value(), 0);
}

// The options give the working folder and one variable to override; all other variables come from
// the parent.
TEST(ChildProcess, WorkingFolderAndEnvironment) {
  testing::TempDir dir;
  setenv("TAVRO_PROBE_KEEP", "kept", 1);
  setenv("TAVRO_PROBE_SET", "old", 1);
  auto child = startOk({{"sh", "-c", "pwd -P; echo \"$TAVRO_PROBE_SET\"; echo \"$TAVRO_PROBE_KEEP\""},
                        dir.path(),
                        {{"TAVRO_PROBE_SET", "new value"}}});
  // Unset right after the start: the child still prints "kept", so the environment was fixed when
  // it started.
  unsetenv("TAVRO_PROBE_KEEP");
  unsetenv("TAVRO_PROBE_SET");
  ASSERT_TRUE(child);
  // canonical matches pwd -P, which resolves any symbolic links in the temporary folder's path.
  EXPECT_EQ(readLines(*child),
            (std::vector<std::string>{pathToUtf8(std::filesystem::canonical(dir.path())), "new value", "kept"}));
}

TEST(ChildProcess, InputEchoedThroughCat) {
  auto child = startOk({{"cat"}});
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->write("hello\n").ok());
  ASSERT_TRUE(child->write("world").ok());
  // Closing twice must be harmless; cat sees end of input and exits.
  child->closeInput();
  child->closeInput();
  EXPECT_EQ(readLines(*child), (std::vector<std::string>{"hello", "world"}));
  EXPECT_EQ(child->wait(bounded()).value(), 0);
  // Once the input is closed and the child is gone, a write fails instead of succeeding silently.
  EXPECT_FALSE(child->write("late").ok());
}

TEST(ChildProcess, WriteToAChildThatStoppedReadingFailsWithoutSignal) {
  auto child = startOk({{"true"}});
  ASSERT_TRUE(child);
  ASSERT_EQ(child->wait(bounded()).value(), 0);
  // With SIGPIPE left to its default this would end the test program.
  auto st = child->write(std::string(256 * 1024, 'x'));
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().text().find("write"), std::string::npos) << st.error().text();
}

TEST(ChildProcess, PipesAreNotInheritedByOtherChildren) {
  auto reader = startOk({{"cat"}});
  ASSERT_TRUE(reader);
  // Started later, this one would hold cat's input open if it inherited our end of it.
  auto bystander = startOk({{"sleep", "30"}});
  ASSERT_TRUE(bystander);
  reader->closeInput();
  // With 10 s as the limit, an inherited pipe end held by the sleeping bystander would show as a
  // timeout instead of exit code 0.
  auto code = reader->wait(bounded(), 10s);
  ASSERT_TRUE(code.ok()) << code.error().text();
  EXPECT_EQ(*code, 0);
}

TEST(ChildProcess, KillTakesTheWholeGroup) {
  // The background sleep holds the output pipe too: the output ends only when both are gone.
  auto child = startOk({{"sh", "-c", "sleep 30 & echo started; sleep 30"}});
  ASSERT_TRUE(child);
  Context ctx = bounded();
  // readLine yields an optional, so it compares with a plain string here and with nullopt below.
  EXPECT_EQ(child->readLine(ctx), "started");
  child->kill();
  EXPECT_EQ(child->readLine(ctx), std::nullopt);
  // The output ended before the 20-second deadline, so the kill reached both sleeps and not only
  // the shell.
  EXPECT_FALSE(ctx.done()) << "output did not end: part of the group survived";
  // SIGKILL is 9, so the code is 128 + 9 = 137.
  EXPECT_EQ(child->wait(ctx).value(), 128 + 9);
  child->kill();  // after the wait: nothing left to signal
}

TEST(ChildProcess, WaitTimeoutLeavesTheChildRunning) {
  auto child = startOk({{"sleep", "30"}});
  ASSERT_TRUE(child);
  // A wait that times out is reported as canceled and leaves the child running, as the kill and
  // wait at the end show.
  auto early = child->wait(Context::background(), 20ms);
  ASSERT_FALSE(early.ok());
  EXPECT_TRUE(early.error().isCanceled());
  // A context canceled beforehand makes wait and read fail at once with "context canceled".
  Context canceled = Context::background().withCancel();
  canceled.cancel();
  EXPECT_EQ(child->wait(canceled).error().text(), "context canceled");
  EXPECT_EQ(child->read(canceled).error().text(), "context canceled");
  child->kill();
  EXPECT_EQ(child->wait(bounded()).value(), 128 + 9);
}

// The limit must kill the child at the scaled deadline, long before "sleep 30" ends. The error
// names the program and is marked as canceled.
TEST(ChildProcess, RunCaptureKillsAtTheLimit) {
  clock::setSpeed(100);  // the 6 s limit passes in 60 ms
  auto started = std::chrono::steady_clock::now();
  auto out = runCapture(Context::background(), {"sh", "-c", "echo partial; sleep 30"}, 6s);
  auto took = std::chrono::steady_clock::now() - started;
  clock::reset();
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().text(), "exec: \"sh\": context deadline exceeded");
  EXPECT_TRUE(out.error().isCanceled());
  EXPECT_LT(took, 10s);
}

TEST(ChildProcess, StartFailures) {
  // A missing program gives the "exec:" prefix and the quoted path. Below, an empty argument list
  // and a missing working folder both fail at start.
  auto missing = runCapture(bounded(), {"/nonexistent/tavro-program"}, 10s);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().text().starts_with("exec: \"/nonexistent/tavro-program\": "))
      << missing.error().text();
  EXPECT_FALSE(ChildProcess::start({{}}).ok());
  EXPECT_FALSE(ChildProcess::start({{"sh", "-c", "true"}, "/nonexistent/folder"}).ok());
}

}  // namespace
}  // namespace tavro::platform
