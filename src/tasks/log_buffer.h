#pragma once
// The recent output of a game or server process: a sliding window of lines with absolute
// numbering, so a client polling with the last number it saw never gets a line twice.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace tavro {

class LogBuffer {
 public:
  // Keeps at most `max` lines.
  explicit LogBuffer(size_t max) : max_(max) {}

  // Lines longer than 4000 bytes are cut to their first 4000 bytes plus "…".
  void Add(std::string line);

  struct Chunk {
    std::vector<std::string> lines;
    int64_t next = 0;  // the number the next added line will get
  };
  // Kept lines numbered `n` or later (the oldest kept line when `n` is older).
  Chunk Since(int64_t n) const;
  // The last `n` lines, each ending with a line break; empty when there are none.
  std::string Tail(size_t n) const;

 private:
  mutable std::mutex mu_;
  std::deque<std::string> lines_;
  int64_t first_ = 0;  // number of lines_.front()
  const size_t max_;
};

}  // namespace tavro
