#include "util/ids.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "core/log.h"
#include "util/file_io.h"

namespace tavro {
namespace {

std::string hex(const unsigned char* p, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(2 * n, '\0');
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = kDigits[p[i] >> 4];
    out[2 * i + 1] = kDigits[p[i] & 15];
  }
  return out;
}

std::string digestHex(const EVP_MD* md, std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &len, md, nullptr);
  return hex(out, len);
}

Result<std::string> fileDigestHex(const Context& ctx, const EVP_MD* md, const std::filesystem::path& path) {
  auto in = FileReader::open(path);
  if (!in) return in.error();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(digest.get(), md, nullptr);
  std::vector<char> buf(1 << 20);
  for (;;) {
    if (auto err = ctx.err()) return *err;
    auto n = in->read(buf.data(), buf.size());
    if (!n) return n.error();
    if (*n == 0) break;
    EVP_DigestUpdate(digest.get(), buf.data(), *n);
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(digest.get(), out, &len);
  return hex(out, len);
}

}  // namespace

std::string randID(int n) {
  if (n <= 0) return {};
  std::vector<unsigned char> buf(static_cast<size_t>(n));
  // Tokens and ids made from a weak source would be guessable; there is no safe fallback.
  if (RAND_bytes(buf.data(), n) != 1) {
    logf("RAND_bytes failed: no secure random source");
    std::abort();
  }
  return hex(buf.data(), buf.size());
}

std::string sha1Hex(std::string_view bytes) { return digestHex(EVP_sha1(), bytes); }
std::string sha256Hex(std::string_view bytes) { return digestHex(EVP_sha256(), bytes); }
Result<std::string> fileSHA1(const Context& ctx, const std::filesystem::path& path) {
  return fileDigestHex(ctx, EVP_sha1(), path);
}
Result<std::string> fileSHA256(const Context& ctx, const std::filesystem::path& path) {
  return fileDigestHex(ctx, EVP_sha256(), path);
}
Result<std::string> fileMD5(const Context& ctx, const std::filesystem::path& path) {
  return fileDigestHex(ctx, EVP_md5(), path);
}

std::string base64Std(std::string_view bytes) {
  // EVP_EncodeBlock takes an int length, so long inputs go in chunks of whole 3-byte groups;
  // it also writes a terminating NUL, hence the extra byte.
  constexpr size_t kChunk = 3 << 20;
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

}  // namespace tavro
