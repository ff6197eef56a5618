#pragma once
// Cancellation and deadlines for blocking work. A Context is a cheap shared handle: copies
// refer to the same state. Cancelling a parent cancels every child; a child never cancels
// its parent. Every blocking call takes a Context and returns its err() once it is done.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/clock.h"
#include "core/error.h"

namespace tavro {

class Context {
 public:
  // A context that is never cancelled and has no deadline.
  static Context background();

  // A child that can be cancelled on its own.
  Context withCancel() const;
  // A child that is done at `deadline` (program clock).
  Context withDeadline(clock::TimePoint deadline) const;
  Context withTimeout(clock::Duration d) const;

  // Cancels this context and its children. Later calls do nothing.
  void cancel() const;
  // True once cancelled or past the deadline.
  bool done() const;
  // Error::canceled() or Error::deadlineExceeded() once done, else nothing.
  std::optional<Error> err() const;

  // Waits for `d` (shortened through the clock's speed factor). Returns false, early,
  // when the context is cancelled or its deadline passes.
  bool sleepFor(clock::Duration d) const;

  // Waits on `cv`, with `lk` held, until `ready()` holds (true) or this context ends
  // (false). Whoever makes `ready()` true notifies `cv`.
  bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lk,
                 const std::function<bool()>& ready) const;

  // Runs `fn` once when the context is cancelled (at once if it already is). The callback
  // runs on the cancelling thread and must not block. Deadlines do not fire callbacks:
  // code that waits on a deadline polls done().
  using CallbackId = uint64_t;
  CallbackId onCancel(std::function<void()> fn) const;
  void removeCallback(CallbackId id) const;

  struct State;

 private:
  explicit Context(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

// Removes an onCancel callback when it goes out of scope.
class CancelCallback {
 public:
  CancelCallback(const Context& ctx, std::function<void()> fn) : ctx_(ctx), id_(ctx.onCancel(std::move(fn))) {}
  ~CancelCallback() { ctx_.removeCallback(id_); }
  CancelCallback(const CancelCallback&) = delete;
  CancelCallback& operator=(const CancelCallback&) = delete;

 private:
  Context ctx_;
  Context::CallbackId id_;
};

}  // namespace tavro
