/*
 * Runs functions on threads owned by the group and joins them once they are done. Each worker sets
 * its shared done flag under mu_ and signals ended_. spawn reaps finished workers, while waitAll
 * and the destructor wait on ended_.
 */
#include "core/thread_group.h"

#include <algorithm>

namespace tavro {

void ThreadGroup::spawn(std::function<void()> fn) {
  // The flag is shared so the thread can mark itself done while its Worker entry moves inside
  // workers_.
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread t([this, done, fn = std::move(fn)] {
    fn();
    std::lock_guard lk(mu_);
    // Setting it under mu_ means a waiter checking allDoneLocked cannot miss the notify between
    // its check and its wait.
    done->store(true);
    ended_.notify_all();
  });
  std::lock_guard lk(mu_);
  reapLocked();
  workers_.push_back({std::move(t), std::move(done)});
}

void ThreadGroup::reapLocked() {
  std::erase_if(workers_, [](Worker& w) {
    if (!w.done->load()) return false;
    w.thread.join();  // it has set `done` under the lock we hold, so it is about to return
    return true;
  });
}

bool ThreadGroup::allDoneLocked() const {
  return std::all_of(workers_.begin(), workers_.end(), [](const Worker& w) { return w.done->load(); });
}

bool ThreadGroup::waitAll(std::chrono::milliseconds limit) {
  std::unique_lock lk(mu_);
  bool all = ended_.wait_for(lk, limit, [&] { return allDoneLocked(); });
  reapLocked();
  return all;
}

size_t ThreadGroup::running() const {
  std::lock_guard lk(mu_);
  return static_cast<size_t>(std::count_if(workers_.begin(), workers_.end(), [](const Worker& w) { return !w.done->load(); }));
}

ThreadGroup::~ThreadGroup() {
  std::unique_lock lk(mu_);
  ended_.wait(lk, [&] { return allDoneLocked(); });
  reapLocked();
}

}  // namespace tavro
