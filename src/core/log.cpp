#include "core/log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/clock.h"

namespace tavro {
namespace {
std::mutex logMu;
FILE* logFile = nullptr;
}  // namespace

bool openLogFile(const std::filesystem::path& path) {
  FILE* f = std::fopen(path.string().c_str(), "w");
  std::lock_guard lk(logMu);
  if (logFile) std::fclose(logFile);
  logFile = f;
  return f != nullptr;
}

void logLine(std::string_view message) {
  std::time_t t = clock::Clock::to_time_t(clock::now());
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &tm);
  std::string line = stamp;
  line.append(message);
  line += '\n';
  std::lock_guard lk(logMu);
  std::fwrite(line.data(), 1, line.size(), stderr);
  if (logFile) {
    std::fwrite(line.data(), 1, line.size(), logFile);
    std::fflush(logFile);
  }
}

}  // namespace tavro
