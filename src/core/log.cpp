/*
 * Writes timestamped lines to standard error and, once openLogFile succeeds, to a file as well.
 * logMu keeps lines from different threads whole and guards replacing the file.
 */
#include "core/log.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>

#include "core/clock.h"
#include "core/time.h"

namespace tavro {
namespace {
std::mutex logMu;
std::unique_ptr<std::ofstream> logFile;
}  // namespace

bool openLogFile(const std::filesystem::path& path) {
  // Opened through the path, so a data folder outside the system's code page works too.
  auto f = std::make_unique<std::ofstream>(path, std::ios::trunc);
  if (!f->is_open()) f.reset();
  bool opened = f != nullptr;
  // The file is opened before locking, so only the swap holds logMu, and a failed open leaves no
  // file.
  std::lock_guard lk(logMu);
  logFile = std::move(f);
  return opened;
}

void logLine(std::string_view message) {
  std::time_t t = clock::Clock::to_time_t(clock::now());
  std::tm tm = localCalendar(t);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &tm);
  std::string line = stamp;
  line.append(message);
  line += '\n';
  std::lock_guard lk(logMu);
  std::fwrite(line.data(), 1, line.size(), stderr);
  // Flushing every line keeps the file current even if the process ends early.
  if (logFile) logFile->write(line.data(), static_cast<std::streamsize>(line.size())).flush();
}

}  // namespace tavro
