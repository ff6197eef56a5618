#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace tavro::platform {

Status startDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return Error("exec: no command");
  std::wstring commandLine = win::commandLine(argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return errorf("exec: {}: {}", quote(argv[0]), win::errorText(GetLastError()));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace tavro::platform
