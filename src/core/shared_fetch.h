#pragma once
// A value fetched from a slow source (a web service) and kept for a while. At most one fetch
// runs at a time and every caller that needs the value meanwhile shares its outcome; no lock
// is held during the fetch, and a waiter whose context ends stops waiting.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "core/clock.h"
#include "core/context.h"
#include "core/error.h"

namespace tavro {

template <typename T>
class SharedFetch {
 public:
  // What a fetch gives: the value and how old it counts as when stored (a copy read from a
  // fallback file is older than a fresh answer).
  struct Fetched {
    T value;
    clock::Duration age{};
  };
  using Fetch = std::function<Result<Fetched>(const Context&)>;

  // The stored value while it is younger than `freshFor`, else the outcome of a fetch (this
  // caller's, or the one already running). A failed fetch keeps the stored value.
  Result<T> get(const Context& ctx, clock::Duration freshFor, const Fetch& fetch) {
    std::unique_lock lk(mu_);
    for (;;) {
      if (value_ && clock::now() - storedAt_ < freshFor) return *value_;
      if (!fetching_) break;
      const uint64_t awaited = round_;
      if (!ctx.waitUntil(fetched_, lk, [&] { return round_ != awaited; })) return *ctx.err();
      if (roundError_) return *roundError_;
    }
    fetching_ = true;
    lk.unlock();
    std::optional<Result<Fetched>> got;
    // Whatever happens in the fetch, the waiters are told it ended.
    auto finish = [&] {
      lk.lock();
      fetching_ = false;
      ++round_;
      roundError_.reset();
      if (got && got->ok()) {
        value_ = (*got)->value;
        storedAt_ = clock::now() - (*got)->age;
      } else if (got && !got->error().isCanceled()) {
        // A fetch that its own caller gave up, or that threw, says nothing about the
        // source: the next waiter fetches again.
        roundError_ = got->error();
      }
      fetched_.notify_all();
    };
    try {
      got = fetch(ctx);
    } catch (...) {
      finish();
      throw;
    }
    finish();
    if (!got->ok()) return got->error();
    return (*got)->value;
  }

  // The last stored value whatever its age; nothing before the first successful fetch.
  std::optional<T> stored() const {
    std::lock_guard lk(mu_);
    return value_;
  }

  // Forgets the stored value.
  void clear() {
    std::lock_guard lk(mu_);
    value_.reset();
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable fetched_;
  std::optional<T> value_;
  clock::TimePoint storedAt_{};
  bool fetching_ = false;
  uint64_t round_ = 0;  // fetches finished so far
  std::optional<Error> roundError_;  // how the last one failed
};

}  // namespace tavro
