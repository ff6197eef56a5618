#pragma once
// Digests, secure random bytes and base64 from the system's own cryptography: OpenSSL's
// libcrypto on POSIX, CNG (bcrypt) and crypt32 on Windows. Callers never see which.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::platform {

enum class DigestKind { md5, sha1, sha256, sha512 };

// A digest fed piece by piece. Not shared between threads; each object is used once.
class Digest {
 public:
  explicit Digest(DigestKind kind);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void update(std::string_view bytes);
  // The raw digest (16, 20, 32 or 64 bytes).
  std::string finish();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Fills `out` from the system's cryptographically secure source; false when it cannot.
bool randomBytes(void* out, size_t n);

// Standard base64 with padding, no line breaks.
std::string base64Encode(std::string_view bytes);
// Nothing when `text` is empty or not padded base64.
std::optional<std::string> base64Decode(std::string_view text);

// Compares without an early exit, so the time taken does not tell where two secrets differ.
inline bool equalConstantTime(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  volatile unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff = diff | static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace tavro::platform
