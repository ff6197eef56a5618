// Secrets at rest are sealed with AES-256-GCM under a random key kept in a per-user file
// that only the owner can read. Protected form: "v1:" + base64(nonce || ciphertext || tag).
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <system_error>

#include "core/utf8_path.h"
#include "platform/crypto.h"
#include "platform/platform.h"

namespace tavro::platform {

namespace {

// An AES-256 key. The 12-byte nonce and 16-byte tag are the GCM sizes used in both directions, so
// a sealed value is 28 bytes longer than its plaintext.
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// Marks the protected form; unprotectSecret rejects text without it before decoding anything.
constexpr std::string_view kPrefix = "v1:";

using Key = std::array<unsigned char, kKeySize>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string errnoText(int err) { return std::generic_category().message(err); }

Result<std::filesystem::path> keyFilePath() {
  // XDG_CONFIG_HOME counts only when set to an absolute path. Otherwise the key goes to
  // <home>/.config/tavro-launcher/secret.key.
  std::filesystem::path base = pathFromUtf8(getEnv("XDG_CONFIG_HOME"));
  if (base.empty() || base.is_relative()) {
    std::filesystem::path home = homeDir();
    if (home.empty()) return Error("secret key: no home folder");
    base = home / ".config";
  }
  return base / "tavro-launcher" / "secret.key";
}

// The key in `path`, or nothing when the file does not exist yet.
Result<std::optional<Key>> readKey(const std::filesystem::path& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is not an error. loadOrCreateKey then makes a key, while unprotectSecret
    // reports that none exists.
    if (errno == ENOENT) return std::optional<Key>{};
    return errorf("secret key: {}", errnoText(errno));
  }
  // One byte more than a key, so a longer file is noticed.
  std::array<unsigned char, kKeySize + 1> buf{};
  size_t got = 0;
  while (got < buf.size()) {
    ssize_t n = read(fd, buf.data() + got, buf.size() - got);
    if (n < 0 && errno == EINTR) continue;
    // End of file or a read error ends the loop; either way, the byte count decides below.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  // An empty file, a short one, or one of 33 or more bytes all fail here. The buffer holds 33
  // bytes, and only exactly 32 pass.
  if (got != kKeySize) return errorf("secret key: {} is damaged", quote(pathToUtf8(path)));
  Key key;
  std::copy_n(buf.begin(), kKeySize, key.begin());
  return std::optional<Key>(key);
}

bool writeAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop cannot spin.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Writes a fresh key beside `path` and links it into place. link() never replaces an existing
// file, so when another process got there first its key wins and is the one returned.
Result<Key> createKey(const std::filesystem::path& path) {
  std::error_code ec;
  // The folders above tavro-launcher are made with default modes. The tavro-launcher folder itself
  // is made by mkdir so it gets 0700, and an existing one is accepted as it is.
  std::filesystem::create_directories(path.parent_path().parent_path(), ec);
  if (mkdir(path.parent_path().c_str(), 0700) != 0 && errno != EEXIST)
    return errorf("secret key: {}", errnoText(errno));

  Key key;
  if (!randomBytes(key.data(), key.size())) return Error("secret key: no random source");

  // mkstemp replaces the six X characters in place, so temp ends up naming the file actually
  // created. It sits in the same folder, as link needs.
  std::string temp = path.native() + ".XXXXXX";
  int fd = mkstemp(temp.data());  // mode 0600
  if (fd < 0) return errorf("secret key: {}", errnoText(errno));
  bool written = writeAll(fd, key.data(), key.size()) && fsync(fd) == 0;
  // errno is saved before close can change it.
  int writeErr = errno;
  close(fd);
  if (!written) {
    unlink(temp.c_str());
    return errorf("secret key: {}", errnoText(writeErr));
  }
  int linked = link(temp.c_str(), path.c_str());
  int linkErr = errno;
  // The temporary name is removed whether or not the link worked. After a successful link, the
  // data stays reachable under the key file's name.
  unlink(temp.c_str());
  if (linked == 0) return key;
  if (linkErr != EEXIST) return errorf("secret key: {}", errnoText(linkErr));
  // Losing the race means reading the winner's key, so both processes seal with the same key.
  auto existing = readKey(path);
  if (!existing) return existing.error();
  if (!*existing) return Error("secret key: key file vanished");
  return **existing;
}

Result<Key> loadOrCreateKey() {
  auto path = keyFilePath();
  if (!path) return path.error();
  auto found = readKey(*path);
  if (!found) return found.error();
  if (*found) return **found;
  return createKey(*path);
}

}  // namespace

Result<std::string> protectSecret(std::string_view plain) {
  auto key = loadOrCreateKey();
  if (!key) return key.error();

  // The layout is nonce, then ciphertext the same length as the plaintext, then tag. For example,
  // a 10-byte secret gives 38 bytes, 52 base64 characters, and a 55-character result with the
  // prefix.
  std::string sealed(kNonceSize + plain.size() + kTagSize, '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
  unsigned char* body = nonce + kNonceSize;
  unsigned char* tag = body + plain.size();
  // A fresh random nonce on each call means sealing the same secret twice gives different text
  // under one key.
  if (!randomBytes(nonce, kNonceSize)) return Error("protect secret: no random source");

  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), body, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), body + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) != 1)
    return Error("protect secret: encryption failed");
  return std::string(kPrefix) + base64Encode(sealed);
}

Result<std::string> unprotectSecret(std::string_view protectedText) {
  if (!protectedText.starts_with(kPrefix)) return Error("not a protected value");
  auto sealed = base64Decode(protectedText.substr(kPrefix.size()));
  // Anything shorter than nonce plus tag cannot have been sealed here. Exactly 28 bytes is an
  // empty secret.
  if (!sealed || sealed->size() < kNonceSize + kTagSize) return Error("not a protected value");

  auto path = keyFilePath();
  if (!path) return path.error();
  // Unlike protectSecret, this never creates a key, because a new key could not open anything
  // sealed before.
  auto key = readKey(*path);
  if (!key) return key.error();
  if (!*key) return Error("secret key: not found");

  auto* nonce = reinterpret_cast<unsigned char*>(sealed->data());
  const unsigned char* body = nonce + kNonceSize;
  size_t bodySize = sealed->size() - kNonceSize - kTagSize;
  // The tag argument of EVP_CTRL_GCM_SET_TAG is not const in the API.
  unsigned char* tag = nonce + kNonceSize + bodySize;

  std::string plain(bodySize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, (*key)->data(), nonce) != 1 ||
      EVP_DecryptUpdate(ctx.get(), out, &len, body, static_cast<int>(bodySize)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out + len, &len) != 1)
    return Error("protected value does not match this user's key");
  return plain;
}

}  // namespace tavro::platform
