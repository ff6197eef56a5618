/*
 * POSIX versions of system queries and helpers: physical memory size, environment lookup, the home
 * folder, an exclusive advisory file lock held for as long as the returned handle lives, and
 * owner-only file permissions.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "core/utf8_path.h"
#include "platform/platform.h"

namespace tavro::platform {

std::optional<uint64_t> totalMemoryBytes() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return std::nullopt;
  // For example, 4,194,304 pages of 4096 bytes give 17,179,869,184 bytes. The product is taken in
  // 64 bits, so a 32-bit long cannot overflow.
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

std::string getEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::filesystem::path homeDir() {
  if (std::string home = getEnv("HOME"); !home.empty()) return pathFromUtf8(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir) return {};
  return pathFromUtf8(found->pw_dir);
}

std::shared_ptr<void> lockFile(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  auto deadline = std::chrono::steady_clock::now() + limit;
  // Non-blocking attempts are made every 20 ms until the deadline passes; a limit of zero allows
  // exactly one attempt.
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The pointer is never dereferenced. Adding 1 keeps it non-null even for descriptor 0, because
  // null means failure to the caller. Closing the descriptor in the deleter releases the lock.
  return std::shared_ptr<void>(reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1),
                               [fd](void*) { ::close(fd); });
}

Status restrictToOwner(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ec);
  if (ec) return errorf("chmod {}: {}", pathToUtf8(path), ec.message());
  return {};
}

}  // namespace tavro::platform
