#pragma once
// Locks taken by name, for work that must not run twice on the same thing at once (one
// download per runtime folder, say) while different names proceed side by side. A waiter
// gives up as soon as its own context ends.
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "core/context.h"
#include "core/error.h"

namespace tavro {

class NamedLocks {
 public:
  // Releases its name when destroyed.
  class Held {
   public:
    Held(NamedLocks& locks, std::string name) : locks_(&locks), name_(std::move(name)) {}
    Held(Held&& o) noexcept : locks_(std::exchange(o.locks_, nullptr)), name_(std::move(o.name_)) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held& operator=(Held&&) = delete;
    ~Held() {
      if (locks_) locks_->release(name_);
    }

   private:
    NamedLocks* locks_;
    std::string name_;
  };

  Result<Held> acquire(const Context& ctx, const std::string& name) {
    std::unique_lock lk(mu_);
    if (!ctx.waitUntil(released_, lk, [&] { return !busy_.count(name); })) return *ctx.err();
    busy_.insert(name);
    return Held(*this, name);
  }

 private:
  void release(const std::string& name) {
    {
      std::lock_guard lk(mu_);
      busy_.erase(name);
    }
    released_.notify_all();
  }

  std::mutex mu_;
  std::condition_variable released_;
  std::set<std::string> busy_;
};

}  // namespace tavro
