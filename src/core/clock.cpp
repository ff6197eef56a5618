/*
 * Keeps the test offset and speed factor in two process-wide atomics that now() and scaled() read
 * on every call.
 */
#include "core/clock.h"

#include <atomic>

namespace tavro::clock {
namespace {
std::atomic<int64_t> offsetNs{0};
std::atomic<double> speed{1.0};
}  // namespace

TimePoint now() {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(Duration(offsetNs.load()));
}

int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
}

Duration scaled(Duration d) {
  double f = speed.load();
  if (f == 1.0) return d;
  // With factor 4, a 2 s wait takes 0.5 s; the count is truncated toward zero.
  return Duration(static_cast<int64_t>(static_cast<double>(d.count()) / f));
}

void advance(Duration d) { offsetNs += d.count(); }
// A zero or negative factor falls back to 1, so scaled() never divides by zero or flips a wait's
// sign.
void setSpeed(double factor) { speed = factor > 0 ? factor : 1.0; }
void reset() {
  offsetNs = 0;
  speed = 1.0;
}

}  // namespace tavro::clock
