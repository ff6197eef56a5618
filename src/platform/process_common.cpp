// The parts of child processes that are the same on every system: waiting and reading with
// a context, line splitting and runCapture.
#include <algorithm>
#include <utility>

#include "platform/process.h"
#include "platform/process_impl.h"

namespace tavro::platform {

namespace {

using namespace std::chrono_literals;

// How often a blocked reader or waiter looks at its context. Deadlines fire no callbacks,
// so they are noticed only by looking.
constexpr std::chrono::milliseconds kReadSlice = 50ms;
constexpr std::chrono::milliseconds kLongestWaitSlice = 50ms;

// A line longer than this is handed out in pieces rather than held without bound.
constexpr size_t kMaxLine = 1 << 20;

}  // namespace

Result<std::string> ChildProcess::read(const Context& ctx) {
  for (;;) {
    if (auto err = ctx.err()) return *err;
    auto got = detail::readWithin(*impl_, kReadSlice);
    if (!got) return got.error();
    if (*got) return std::move(**got);
  }
}

std::optional<std::string> ChildProcess::readLine(const Context& ctx) {
  auto finish = [](std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  };
  for (;;) {
    // Lines are cut from an offset rather than erased from the front, so a large chunk of
    // short lines is split in linear time.
    size_t nl = pending_.find('\n', pendingStart_);
    size_t end = nl;
    if (nl == std::string::npos && pending_.size() - pendingStart_ >= kMaxLine)
      end = pendingStart_ + kMaxLine;
    if (end != std::string::npos) {
      std::string line = pending_.substr(pendingStart_, end - pendingStart_);
      pendingStart_ = nl == std::string::npos ? end : end + 1;
      return finish(std::move(line));
    }
    pending_.erase(0, pendingStart_);
    pendingStart_ = 0;
    auto chunk = read(ctx);
    if (!chunk) return std::nullopt;
    if (chunk->empty()) {
      if (pending_.empty()) return std::nullopt;
      return finish(std::exchange(pending_, {}));
    }
    pending_ += *chunk;
  }
}

Result<int> ChildProcess::wait(const Context& ctx, clock::Duration timeout) {
  Context limited = timeout == clock::Duration::max() ? ctx : ctx.withTimeout(clock::scaled(timeout));
  // Short programs end within milliseconds of their output; long ones are looked at less often.
  std::chrono::milliseconds slice = 1ms;
  for (;;) {
    if (auto code = detail::exitWithin(*impl_, slice)) return *code;
    if (auto err = limited.err()) return *err;
    slice = std::min(slice * 2, kLongestWaitSlice);
  }
}

Result<ProcessOutput> runCapture(const Context& ctx, const std::vector<std::string>& argv,
                                 clock::Duration limit) {
  auto child = ChildProcess::start({argv});
  if (!child) return child.error();
  ChildProcess& proc = **child;
  proc.closeInput();
  // The child dies with its object when one of these returns early.
  Context run = ctx.withTimeout(clock::scaled(limit));
  auto fail = [&](const Error& err) { return wrap(err, fmt::format("exec: {}", quote(argv[0]))); };
  ProcessOutput out;
  for (;;) {
    auto chunk = proc.read(run);
    if (!chunk) return fail(chunk.error());
    if (chunk->empty()) break;
    out.output += *chunk;
  }
  auto code = proc.wait(run);
  if (!code) return fail(code.error());
  out.exitCode = *code;
  return out;
}

}  // namespace tavro::platform
