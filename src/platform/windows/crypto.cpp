// Digests and random bytes through CNG (bcrypt), base64 through crypt32.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>
// clang-format on

#include <algorithm>
#include <climits>

#include "platform/crypto.h"

namespace tavro::platform {

namespace {

// Opening a provider is costly; each is opened once and kept for the life of the process.
BCRYPT_ALG_HANDLE provider(DigestKind kind) {
  // Yields null when the provider cannot be opened. A null handle leaves the Digest without a hash
  // object.
  auto open = [](const wchar_t* name) {
    BCRYPT_ALG_HANDLE h = nullptr;
    return BCryptOpenAlgorithmProvider(&h, name, nullptr, 0) == 0 ? h : nullptr;
  };
  // These are function-local statics: all four providers are opened together on the first call,
  // once even under concurrent first calls, and are never closed.
  static const BCRYPT_ALG_HANDLE md5 = open(BCRYPT_MD5_ALGORITHM);
  static const BCRYPT_ALG_HANDLE sha1 = open(BCRYPT_SHA1_ALGORITHM);
  static const BCRYPT_ALG_HANDLE sha256 = open(BCRYPT_SHA256_ALGORITHM);
  static const BCRYPT_ALG_HANDLE sha512 = open(BCRYPT_SHA512_ALGORITHM);
  switch (kind) {
    case DigestKind::md5: return md5;
    case DigestKind::sha1: return sha1;
    case DigestKind::sha256: return sha256;
    case DigestKind::sha512: return sha512;
  }
  // Reached only for a kind outside the four listed values.
  return sha256;
}

}  // namespace

struct Digest::Impl {
  BCRYPT_HASH_HANDLE hash = nullptr;
  size_t size = 0;
  ~Impl() {
    if (hash) BCryptDestroyHash(hash);
  }
};

Digest::Digest(DigestKind kind) : impl_(std::make_unique<Impl>()) {
  // Output length in bytes: 16 for MD5, 20 for SHA-1, 32 for SHA-256, and otherwise 64.
  impl_->size = kind == DigestKind::md5 ? 16 : kind == DigestKind::sha1 ? 20 : kind == DigestKind::sha256 ? 32 : 64;
  // With no object buffer given, CNG allocates the hash state itself.
  if (BCRYPT_ALG_HANDLE alg = provider(kind)) BCryptCreateHash(alg, &impl_->hash, nullptr, 0, nullptr, 0, 0);
}

Digest::~Digest() = default;

void Digest::update(std::string_view bytes) {
  // Without a hash handle, because provider or hash creation failed, input is dropped.
  if (!impl_->hash) return;
  while (!bytes.empty()) {
    // BCryptHashData takes a ULONG length, so input longer than ULONG_MAX bytes is fed over
    // several calls. The const_cast only satisfies the API's non-const parameter.
    auto part = static_cast<ULONG>(std::min<size_t>(bytes.size(), ULONG_MAX));
    BCryptHashData(impl_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), part, 0);
    bytes.remove_prefix(part);
  }
}

std::string Digest::finish() {
  // The result is always impl_->size bytes long; when no hash handle exists, they stay zero.
  std::string out(impl_->size, '\0');
  if (impl_->hash)
    BCryptFinishHash(impl_->hash, reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(out.size()), 0);
  return out;
}

bool randomBytes(void* out, size_t n) {
  auto* p = static_cast<unsigned char*>(out);
  while (n > 0) {
    auto part = static_cast<ULONG>(std::min<size_t>(n, ULONG_MAX));
    // Stops at the first failure; bytes already written stay in the buffer.
    if (BCryptGenRandom(nullptr, p, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return false;
    p += part;
    n -= part;
  }
  return true;
}

std::string base64Encode(std::string_view bytes) {
  constexpr DWORD kFlags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  if (bytes.empty()) return {};
  auto* data = reinterpret_cast<const BYTE*>(bytes.data());
  auto size = static_cast<DWORD>(bytes.size());
  DWORD n = 0;
  // The first call only reports the needed length, terminating NUL included. The second fills the
  // buffer and sets n to the length without the NUL.
  if (!CryptBinaryToStringA(data, size, kFlags, nullptr, &n)) return {};
  std::string out(n, '\0');
  if (!CryptBinaryToStringA(data, size, kFlags, out.data(), &n)) return {};
  out.resize(n);  // without the terminating NUL
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  // Only non-empty text whose length is a multiple of 4 goes on: 8 characters pass this check, 10
  // do not.
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  auto size = static_cast<DWORD>(text.size());
  DWORD n = 0;
  if (!CryptStringToBinaryA(text.data(), size, CRYPT_STRING_BASE64, nullptr, &n, nullptr, nullptr))
    return std::nullopt;
  std::string out(n, '\0');
  if (!CryptStringToBinaryA(text.data(), size, CRYPT_STRING_BASE64, reinterpret_cast<BYTE*>(out.data()), &n,
                            nullptr, nullptr))
    return std::nullopt;
  out.resize(n);
  return out;
}

}  // namespace tavro::platform
