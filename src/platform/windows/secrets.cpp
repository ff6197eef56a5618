// Secrets at rest are sealed with DPAPI for the current user. Protected form: "v1:" + base64.
// wincrypt.h needs the types from windows.h.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <memory>

#include "platform/crypto.h"
#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace tavro::platform {

namespace {

// Version tag placed before the base64 text; unprotectSecret refuses any value that lacks it.
constexpr std::string_view kPrefix = "v1:";

struct LocalFreeDeleter {
  void operator()(BYTE* p) const { LocalFree(p); }
};
using LocalBytes = std::unique_ptr<BYTE, LocalFreeDeleter>;

// The blob points into s without copying, so s must outlive every use of it; the const_cast only
// fits the non-const pointer field.
DATA_BLOB blobOf(std::string_view s) {
  return DATA_BLOB{static_cast<DWORD>(s.size()), reinterpret_cast<BYTE*>(const_cast<char*>(s.data()))};
}

}  // namespace

Result<std::string> protectSecret(std::string_view plain) {
  DATA_BLOB in = blobOf(plain);
  DATA_BLOB out{};
  // No extra entropy and no prompt, so the sealed bytes depend only on the current user's key.
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return errorf("protect secret: {}", win::errorText(GetLastError()));
  // DPAPI allocates the output buffer; owning it here frees it with LocalFree after base64 has
  // copied the bytes.
  LocalBytes owned(out.pbData);
  return std::string(kPrefix) + base64Encode(std::string_view(reinterpret_cast<const char*>(out.pbData), out.cbData));
}

Result<std::string> unprotectSecret(std::string_view protectedText) {
  // A missing prefix and bad base64 give the same error.
  if (!protectedText.starts_with(kPrefix)) return Error("not a protected value");
  auto sealed = base64Decode(protectedText.substr(kPrefix.size()));
  if (!sealed) return Error("not a protected value");
  DATA_BLOB in = blobOf(*sealed);
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return Error("protected value does not match this user's key");
  LocalBytes owned(out.pbData);
  return std::string(reinterpret_cast<const char*>(out.pbData), out.cbData);
}

}  // namespace tavro::platform
