#pragma once
// A gate that fake-service handlers wait at until the test opens it, so a test can act while
// it knows a request is in flight. Open it (or let it go out of scope) before the service
// goes away: the service waits for its handlers.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tavro::testing {

class Gate {
 public:
  Gate() = default;
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  ~Gate() { open(); }

  // In a handler: counts the arrival, then waits until the gate is open.
  void pass() {
    std::unique_lock lk(mu_);
    ++arrivals_;
    cv_.notify_all();
    cv_.wait(lk, [this] { return open_; });
  }
  // True once `n` handlers have arrived; false when they have not within 10 s.
  bool waitArrivals(int n) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, std::chrono::seconds(10), [&] { return arrivals_ >= n; });
  }
  int arrivals() {
    std::lock_guard lk(mu_);
    return arrivals_;
  }
  void open() {
    std::lock_guard lk(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int arrivals_ = 0;
  bool open_ = false;
};

}  // namespace tavro::testing
