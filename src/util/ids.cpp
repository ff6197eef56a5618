/*
 * Turns bytes into text forms: hex, base64 and digests through the platform's crypto layer, and
 * random ids from its secure source. In-memory digests take one update. File digests stream the
 * file in 1 MiB chunks through one Digest object, checking the context before each chunk so a
 * cancelled request stops between reads.
 */
#include "util/ids.h"

#include <cstdlib>
#include <vector>

#include "core/log.h"
#include "platform/crypto.h"
#include "util/file_io.h"

namespace tavro {
namespace {

std::string digestHex(platform::DigestKind kind, std::string_view bytes) {
  platform::Digest digest(kind);
  digest.update(bytes);
  return hexLower(digest.finish());
}

Result<std::string> fileDigestHex(const Context& ctx, platform::DigestKind kind, const std::filesystem::path& path) {
  auto in = FileReader::open(path);
  if (!in) return in.error();
  platform::Digest digest(kind);
  std::vector<char> buf(1 << 20);
  for (;;) {
    // The check comes before the first read too, so an already-ended context returns its error
    // without reading anything.
    if (auto err = ctx.err()) return *err;
    auto n = in->read(buf.data(), buf.size());
    if (!n) return n.error();
    if (*n == 0) break;
    digest.update(std::string_view(buf.data(), *n));
  }
  return hexLower(digest.finish());
}

}  // namespace

std::string hexLower(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(2 * bytes.size(), '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    // High nibble first: byte 0xA7 gives "a7", byte 0x05 gives "05".
    out[2 * i] = kDigits[b >> 4];
    out[2 * i + 1] = kDigits[b & 15];
  }
  return out;
}

std::string randID(int n) {
  // Zero or a negative count gives an empty id without touching the random source.
  if (n <= 0) return {};
  std::string buf(static_cast<size_t>(n), '\0');
  // Tokens and ids made from a weak source would be guessable; there is no safe fallback.
  if (!platform::randomBytes(buf.data(), buf.size())) {
    logf("no secure random source");
    std::abort();
  }
  return hexLower(buf);
}

std::string sha1Hex(std::string_view bytes) { return digestHex(platform::DigestKind::sha1, bytes); }
std::string sha256Hex(std::string_view bytes) { return digestHex(platform::DigestKind::sha256, bytes); }
std::string sha512Hex(std::string_view bytes) { return digestHex(platform::DigestKind::sha512, bytes); }
Result<std::string> fileSHA1(const Context& ctx, const std::filesystem::path& path) {
  return fileDigestHex(ctx, platform::DigestKind::sha1, path);
}
Result<std::string> fileSHA256(const Context& ctx, const std::filesystem::path& path) {
  return fileDigestHex(ctx, platform::DigestKind::sha256, path);
}
Result<std::string> fileMD5(const Context& ctx, const std::filesystem::path& path) {
  return fileDigestHex(ctx, platform::DigestKind::md5, path);
}

std::string base64Std(std::string_view bytes) { return platform::base64Encode(bytes); }

std::string base64URLNoPad(std::string_view bytes) {
  std::string out = platform::base64Encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

}  // namespace tavro
