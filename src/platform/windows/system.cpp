#include <windows.h>

#include "core/utf8_path.h"
#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace tavro::platform {

std::optional<uint64_t> totalMemoryBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return status.ullTotalPhys;
}

std::string getEnv(const char* name) {
  std::wstring wname = win::toWide(name);
  std::wstring value;
  // The variable can grow between the size query and the read; then ask again.
  for (;;) {
    DWORD n = GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return {};
    if (n < value.size()) {
      value.resize(n);
      return win::toUtf8(value);
    }
    value.resize(n);
  }
}

std::filesystem::path homeDir() { return pathFromUtf8(getEnv("USERPROFILE")); }

}  // namespace tavro::platform
