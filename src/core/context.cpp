/*
 * Each Context points at a State holding its cancel flag, deadline and cancel callbacks. A child
 * registers a callback in its parent that cancels it, so cancellation flows down the tree.
 * Deadlines fire nothing: err() and the waits look up the earliest deadline along the parent chain
 * each time.
 */
#include "core/context.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace tavro {

struct Context::State {
  std::mutex mu;
  std::condition_variable cv;
  bool canceled = false;
  std::optional<clock::TimePoint> deadline;
  std::map<CallbackId, std::function<void()>> callbacks;
  CallbackId nextId = 1;
  std::shared_ptr<State> parent;
  CallbackId parentLink = 0;  // our callback in the parent, removed when we go away

  // Drops the child's callback from its parent; a parentLink of 0, left when the parent was
  // already cancelled, matches nothing, since ids start at 1.
  ~State() {
    if (parent) {
      std::lock_guard lk(parent->mu);
      parent->callbacks.erase(parentLink);
    }
  }
};

namespace {

// Callbacks run after the lock is released, so one that locks this state or cancels a child cannot
// deadlock; the early return makes repeat cancels do nothing.
void cancelState(Context::State& s) {
  std::map<Context::CallbackId, std::function<void()>> fns;
  {
    std::lock_guard lk(s.mu);
    if (s.canceled) return;
    s.canceled = true;
    fns.swap(s.callbacks);
  }
  s.cv.notify_all();
  for (auto& [id, fn] : fns) fn();
}

// The nearest deadline wins: a 10 s child under a 5 s parent ends at 5 s.
std::optional<clock::TimePoint> effectiveDeadline(const Context::State* s) {
  std::optional<clock::TimePoint> best;
  for (; s; s = s->parent.get())
    if (s->deadline && (!best || *s->deadline < *best)) best = s->deadline;
  return best;
}

}  // namespace

Context Context::background() { return Context(std::make_shared<State>()); }

Context Context::withCancel() const {
  auto child = std::make_shared<State>();
  child->parent = state_;
  // The parent holds only a weak pointer, so a child dropped by its users is freed without waiting
  // for the parent.
  std::weak_ptr<State> weak = child;
  std::unique_lock lk(state_->mu);
  if (state_->canceled) {
    child->canceled = true;
    return Context(child);
  }
  child->parentLink = state_->nextId++;
  state_->callbacks[child->parentLink] = [weak] {
    if (auto c = weak.lock()) cancelState(*c);
  };
  return Context(child);
}

Context Context::withDeadline(clock::TimePoint deadline) const {
  Context c = withCancel();
  c.state_->deadline = deadline;
  return c;
}

Context Context::withTimeout(clock::Duration d) const { return withDeadline(clock::now() + d); }

void Context::cancel() const { cancelState(*state_); }

std::optional<Error> Context::err() const {
  {
    std::lock_guard lk(state_->mu);
    if (state_->canceled) return Error::canceled();
  }
  auto dl = effectiveDeadline(state_.get());
  if (dl && clock::now() >= *dl) return Error::deadlineExceeded();
  return std::nullopt;
}

bool Context::done() const { return err().has_value(); }

bool Context::sleepFor(clock::Duration d) const {
  auto realEnd = std::chrono::steady_clock::now() + clock::scaled(d);
  auto dl = effectiveDeadline(state_.get());
  if (dl) {
    auto left = std::chrono::duration_cast<clock::Duration>(*dl - clock::now());
    auto dlEnd = std::chrono::steady_clock::now() + clock::scaled(left);
    // When the deadline comes first, the wait stops there and reports false even if nothing was
    // cancelled.
    if (dlEnd < realEnd) {
      std::unique_lock lk(state_->mu);
      state_->cv.wait_until(lk, dlEnd, [&] { return state_->canceled; });
      return false;
    }
  }
  std::unique_lock lk(state_->mu);
  return !state_->cv.wait_until(lk, realEnd, [&] { return state_->canceled; });
}

bool Context::waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lk,
                        const std::function<bool()>& ready) const {
  // The callback cannot take the caller's mutex (cancel() may run under it), so a wake-up
  // can slip in between the check and the wait: short waits catch that, and deadlines,
  // which fire no callbacks.
  CancelCallback wake(*this, [&cv] { cv.notify_all(); });
  for (;;) {
    if (ready()) return true;
    if (done()) return false;
    cv.wait_for(lk, std::chrono::milliseconds(20));
  }
}

Context::CallbackId Context::onCancel(std::function<void()> fn) const {
  {
    std::lock_guard lk(state_->mu);
    if (!state_->canceled) {
      CallbackId id = state_->nextId++;
      state_->callbacks[id] = std::move(fn);
      return id;
    }
  }
  // An already cancelled context runs fn at once, outside the lock, and returns id 0, which
  // removeCallback then has nothing to erase for.
  fn();
  return 0;
}

void Context::removeCallback(CallbackId id) const {
  std::lock_guard lk(state_->mu);
  state_->callbacks.erase(id);
}

}  // namespace tavro
