#pragma once
// The process log: "YYYY/MM/DD HH:MM:SS message" lines to logs/launcher.log and standard
// error. Thread-safe. There are no levels.
#include <fmt/core.h>

#include <filesystem>
#include <string_view>

namespace tavro {

// Also writes to `path` (created or truncated). Returns false when it cannot be opened;
// the log then goes to standard error only.
bool openLogFile(const std::filesystem::path& path);

void logLine(std::string_view message);

template <typename... Args>
void logf(fmt::format_string<Args...> f, Args&&... args) {
  logLine(fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace tavro
