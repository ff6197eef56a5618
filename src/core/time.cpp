/*
 * Formats time points as RFC 3339 text in local time. It uses each platform's thread-safe calendar
 * call and derives the UTC offset from the calendar fields.
 */
#include "core/time.h"

#include <fmt/core.h>

#include <ctime>

namespace tavro {

std::tm localCalendar(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return tm;
}

std::tm utcCalendar(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &t);
#else
  gmtime_r(&t, &tm);
#endif
  return tm;
}

long utcOffsetSeconds([[maybe_unused]] std::time_t t, const std::tm& local) {
#ifdef _WIN32
  // No offset field: the difference between the local and the UTC reading of the same time.
  std::tm g = utcCalendar(t);
  // Both readings go through mktime as local time with the same DST flag, so their difference is
  // the offset: at UTC+1, 13:00 minus 12:00 gives 3600.
  g.tm_isdst = local.tm_isdst;
  std::tm l = local;
  return static_cast<long>(std::difftime(std::mktime(&l), std::mktime(&g)));
#else
  return local.tm_gmtoff;
#endif
}

std::string rfc3339(clock::TimePoint t) {
  if (t == clock::TimePoint{}) return "0001-01-01T00:00:00Z";
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ns / 1000000000);
  long frac = static_cast<long>(ns % 1000000000);
  // Before the epoch the remainder is negative: -1.5 s gives secs -1 and frac -500000000, which is
  // adjusted to secs -2 and frac 500000000.
  if (frac < 0) {
    frac += 1000000000;
    secs -= 1;
  }
  std::tm tm = localCalendar(secs);
  long off = utcOffsetSeconds(secs, tm);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (frac) {
    std::string f = fmt::format("{:09}", frac);
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += "." + f;
  }
  if (off == 0) return out + "Z";
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  return out + fmt::format("{}{:02}:{:02}", sign, off / 3600, (off % 3600) / 60);
}

std::string rfc3339Unix(int64_t unixSeconds) {
  return rfc3339(clock::TimePoint(std::chrono::seconds(unixSeconds)));
}

}  // namespace tavro
