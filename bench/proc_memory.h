#pragma once
// This process's memory as /proc reports it, for benchmarks that bound what a run holds.
#include <filesystem>
#include <fstream>
#include <string>

namespace tavro::bench {

// A "VmRSS:"/"VmHWM:" figure in KiB; 0 where /proc has none.
inline double procStatusKiB(const std::string& key) {
  std::ifstream in(std::filesystem::path("/proc/self/status"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size()));
  return 0;
}

// Starts a new peak: VmHWM drops to the current resident size.
inline void resetPeak() { std::ofstream(std::filesystem::path("/proc/self/clear_refs")) << "5"; }

}  // namespace tavro::bench
