#pragma once
// Values kept for a while by key, on the program clock. The lock is held only to read or
// store, never while a value is being made, so two first callers may both make it and the
// later one's value is kept.
#include <map>
#include <mutex>
#include <optional>

#include "core/clock.h"

namespace tavro {

template <class K, class V>
class TtlCache {
 public:
  explicit TtlCache(clock::Duration keepFor) : keepFor_(keepFor) {}

  std::optional<V> get(const K& key) const {
    std::lock_guard lk(mu_);
    auto it = entries_.find(key);
    if (it == entries_.end() || clock::now() - it->second.madeAt >= keepFor_) return std::nullopt;
    return it->second.value;
  }

  void put(const K& key, V value) {
    std::lock_guard lk(mu_);
    entries_.insert_or_assign(key, Entry{clock::now(), std::move(value)});
  }

 private:
  struct Entry {
    clock::TimePoint madeAt;
    V value;
  };
  clock::Duration keepFor_;
  mutable std::mutex mu_;
  std::map<K, Entry> entries_;
};

}  // namespace tavro
