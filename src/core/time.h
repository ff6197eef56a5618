#pragma once
// Time texts of JSON views.
#include <cstdint>
#include <ctime>
#include <string>

#include "core/clock.h"

namespace tavro {

// RFC 3339 with the local UTC offset and fractional seconds when present
// ("2026-12-16T12:15:42.123+01:00"); a default-constructed time point is the zero time
// "0001-01-01T00:00:00Z".
std::string rfc3339(clock::TimePoint t);
std::string rfc3339Unix(int64_t unixSeconds);

// The calendar fields of `t` in local time and in UTC, through each system's thread-safe call.
std::tm localCalendar(std::time_t t);
std::tm utcCalendar(std::time_t t);
// Seconds east of UTC of the local time `local`, which is localCalendar(t).
long utcOffsetSeconds(std::time_t t, const std::tm& local);

}  // namespace tavro
