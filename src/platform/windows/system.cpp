/*
 * Win32 versions of the platform queries and file helpers: physical memory size, environment
 * variables read as UTF-8, a timed exclusive lock on a file, the home folder taken from
 * USERPROFILE, and an access list that gives rights to the current user alone. Strings reach the
 * wide APIs through the win conversion helpers, and failures become errors that carry the system's
 * message text.
 */
#include <windows.h>
// after windows.h
#include <aclapi.h>

#include <memory>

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
    // Zero covers an unset variable, an empty one and a failed read alike; all give an empty
    // string.
    if (n == 0) return {};
    // A buffer that is large enough gets back the length without the terminator. Otherwise the
    // call returns the size it needs including the terminator. For example, a five-character value
    // first returns 6 for the empty buffer; after the resize, the next pass returns 5.
    if (n < value.size()) {
      value.resize(n);
      return win::toUtf8(value);
    }
    value.resize(n);
  }
}

std::shared_ptr<void> lockFile(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  // The deadline counts from after the open, so a zero limit still makes one lock attempt.
  auto deadline = GetTickCount64() + static_cast<ULONGLONG>(limit.count());
  for (;;) {
    OVERLAPPED at{};
    // Locks one byte at offset zero without blocking, retrying every 20 ms. The lock lasts while
    // the handle is open, so the returned pointer's deleter releases it by closing the handle.
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) break;
    if (GetTickCount64() >= deadline) {
      CloseHandle(h);
      return nullptr;
    }
    Sleep(20);
  }
  return std::shared_ptr<void>(h, [](void* p) { CloseHandle(static_cast<HANDLE>(p)); });
}

std::filesystem::path homeDir() { return pathFromUtf8(getEnv("USERPROFILE")); }

Status restrictToOwner(const std::filesystem::path& path) {
  auto fail = [&](const char* what, DWORD code) {
    return errorf("{} {}: {}", what, pathToUtf8(path), win::errorText(code));
  };
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return fail("token", GetLastError());
  DWORD size = 0;
  // The first call only reports the buffer size TokenUser needs.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  bool got = size && GetTokenInformation(token, TokenUser, user.data(), size, &size);
  // Read before CloseHandle, which may overwrite the last error.
  DWORD code = GetLastError();
  CloseHandle(token);
  if (!got) return fail("token user", code);
  PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;

  EXPLICIT_ACCESSW entry{};
  entry.grfAccessPermissions = GENERIC_ALL;
  entry.grfAccessMode = SET_ACCESS;
  entry.grfInheritance = NO_INHERITANCE;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_USER;
  entry.Trustee.ptstrName = static_cast<LPWSTR>(sid);
  PACL acl = nullptr;
  // With no old list passed, the new list holds just this entry: full rights for the user.
  if (DWORD rc = SetEntriesInAclW(1, &entry, nullptr, &acl); rc != ERROR_SUCCESS) return fail("access list", rc);
  std::unique_ptr<ACL, decltype(&LocalFree)> owned(acl, &LocalFree);
  std::wstring wide = path.wstring();
  // The protected flag stops entries from being inherited from the parent, so the owner's entry is
  // the only one left.
  DWORD rc = SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                   nullptr, acl, nullptr);
  // File systems without access lists (FAT on a stick) have nothing to restrict.
  if (rc != ERROR_SUCCESS && rc != ERROR_NOT_SUPPORTED && rc != ERROR_INVALID_FUNCTION) return fail("access list", rc);
  return {};
}

}  // namespace tavro::platform
