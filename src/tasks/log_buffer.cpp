/*
 * Lines are kept in a deque capped at max_ under one mutex; first_ counts the lines dropped from
 * the front, so a line's absolute number is first_ plus its index and Since can resume from any
 * number.
 */
#include "tasks/log_buffer.h"

#include <algorithm>

namespace tavro {

namespace {
constexpr size_t kMaxLineBytes = 4000;
}

void LogBuffer::Add(std::string line) {
  if (line.size() > kMaxLineBytes) {
    line.resize(kMaxLineBytes);
    line += "…";
  }
  std::lock_guard lk(mu_);
  lines_.push_back(std::move(line));
  while (lines_.size() > max_) {
    lines_.pop_front();
    ++first_;
  }
}

LogBuffer::Chunk LogBuffer::Since(int64_t n) const {
  std::lock_guard lk(mu_);
  Chunk c;
  c.next = first_ + static_cast<int64_t>(lines_.size());
  // With first_ 10 and 5 kept lines, next is 15: Since(3) starts at index 0, Since(12) at index 2,
  // and Since(15) returns nothing.
  if (n < c.next) c.lines.assign(lines_.begin() + (std::max(n, first_) - first_), lines_.end());
  return c;
}

std::string LogBuffer::Tail(size_t n) const {
  std::lock_guard lk(mu_);
  std::string out;
  for (auto it = lines_.end() - static_cast<std::ptrdiff_t>(std::min(n, lines_.size())); it != lines_.end(); ++it) {
    out += *it;
    out += '\n';
  }
  return out;
}

}  // namespace tavro
