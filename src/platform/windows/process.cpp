// clang-format off
#include <windows.h>
#include <softpub.h>
#include <wintrust.h>
// clang-format on

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace tavro::platform {

Status startDetached(const std::vector<std::string>& argv, const std::filesystem::path& workDir) {
  if (argv.empty()) return Error("exec: no command");
  std::wstring commandLine = win::commandLine(argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // The command line goes in as a modifiable buffer because CreateProcessW may write into it. No
  // handles are inherited, and the child is not waited for.
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      workDir.empty() ? nullptr : workDir.c_str(), &startup,
                      &process))
    return errorf("exec: {}: {}", quote(argv[0]), win::errorText(GetLastError()));
  // Closing both handles does not stop the child; it only drops our references to it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

std::optional<Status> checkCodeSignature(const std::filesystem::path& file) {
  WINTRUST_FILE_INFO fileInfo{};
  fileInfo.cbStruct = sizeof fileInfo;
  fileInfo.pcwszFilePath = file.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  // Revocation is not checked and no dialog is shown.
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG rc = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  // The close call releases the state data that the verify call kept.
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  // A failure code is printed as 8 hexadecimal digits, so 1 appears as 0x00000001.
  if (rc != ERROR_SUCCESS) return Status(errorf("подпись не подтверждена (0x{:08x})", static_cast<unsigned long>(rc)));
  return Status();
}

}  // namespace tavro::platform
