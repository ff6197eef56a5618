// Digests, random bytes and base64 through OpenSSL's libcrypto.
#include "platform/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>

namespace tavro::platform {

// Owns the OpenSSL digest context. The context is made as the Impl is built and freed when the
// Impl goes, through the Digest's unique_ptr.
struct Digest::Impl {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Impl() { EVP_MD_CTX_free(ctx); }
};

Digest::Digest(DigestKind kind) : impl_(std::make_unique<Impl>()) {
  // The last branch is the fallback: any kind other than the first three selects SHA-512.
  const EVP_MD* md = kind == DigestKind::md5    ? EVP_md5()
                    : kind == DigestKind::sha1   ? EVP_sha1()
                    : kind == DigestKind::sha256 ? EVP_sha256()
                                                 : EVP_sha512();
  EVP_DigestInit_ex(impl_->ctx, md, nullptr);
}

Digest::~Digest() = default;

void Digest::update(std::string_view bytes) { EVP_DigestUpdate(impl_->ctx, bytes.data(), bytes.size()); }

// EVP_DigestFinal_ex writes the chosen digest's length into len, so the string takes exactly that
// many bytes of a buffer sized for the largest digest.
std::string Digest::finish() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(impl_->ctx, out, &len);
  return std::string(reinterpret_cast<const char*>(out), len);
}

// RAND_bytes takes an int count, so large requests go in pieces of at most INT_MAX bytes. A
// request for zero bytes returns true at once. A failing piece returns false and leaves the buffer
// partly filled.
bool randomBytes(void* out, size_t n) {
  auto* p = static_cast<unsigned char*>(out);
  while (n > 0) {
    int part = static_cast<int>(std::min<size_t>(n, INT_MAX));
    if (RAND_bytes(p, part) != 1) return false;
    p += part;
    n -= static_cast<size_t>(part);
  }
  return true;
}

std::string base64Encode(std::string_view bytes) {
  // EVP_EncodeBlock takes an int length, so long inputs go in chunks of whole 3-byte groups;
  // it also writes a terminating NUL, hence the extra byte.
  constexpr size_t kChunk = 3 << 20;
  // Room for each 3-byte group as 4 characters plus the NUL. For example, 5 bytes make 2 groups
  // and a 9-byte buffer, and the resize to the 8 characters returned drops the NUL. Empty input
  // gives an empty string.
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  size_t at = 0;
  for (size_t pos = 0; pos < bytes.size(); pos += kChunk) {
    std::string_view part = bytes.substr(pos, kChunk);
    at += static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + at),
                                              reinterpret_cast<const unsigned char*>(part.data()),
                                              static_cast<int>(part.size())));
  }
  out.resize(at);
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  // Only whole 4-character groups whose length fits EVP_DecodeBlock's int are accepted.
  if (text.empty() || text.size() % 4 != 0 || text.size() > INT_MAX) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  // For example, 8 characters ending in two '=' decode to 6 bytes by EVP_DecodeBlock's count, of
  // which 4 are kept.
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

}  // namespace tavro::platform
