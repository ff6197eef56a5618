#pragma once
// Threads that belong to one owner and are joined before it goes away: nothing started
// through a group outlives the objects it uses. Finished threads are joined as new ones start.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavro {

class ThreadGroup {
 public:
  ThreadGroup() = default;
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;
  ~ThreadGroup();  // waits for every thread, without a bound

  // Starts `fn` on a new thread of the group.
  void spawn(std::function<void()> fn);
  // Waits up to `limit` (real time) for every thread to end and joins them; true when none
  // is left running.
  bool waitAll(std::chrono::milliseconds limit);
  // Threads that have not ended yet.
  size_t running() const;

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void reapLocked();
  bool allDoneLocked() const;

  mutable std::mutex mu_;
  std::condition_variable ended_;
  std::vector<Worker> workers_;
};

}  // namespace tavro
