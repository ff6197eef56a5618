#pragma once
// The one clock of the program. Everything that reads the time or waits goes through here,
// so tests can move time forward and shorten waits without sleeping for real.
#include <chrono>
#include <cstdint>

namespace tavro::clock {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;
using Duration = std::chrono::nanoseconds;

// Current time, plus the test offset.
TimePoint now();
// Current time in Unix seconds.
int64_t unixNow();

// The real time a wait of `d` takes: d divided by the speed factor.
Duration scaled(Duration d);

// Test controls. Both are process-wide and thread-safe.
// Moves now() forward (or back) by `d` from its current offset.
void advance(Duration d);
// Waits take 1/factor of their nominal time (factor 1 restores real waits).
void setSpeed(double factor);
// Clears the offset and the speed factor.
void reset();

}  // namespace tavro::clock
