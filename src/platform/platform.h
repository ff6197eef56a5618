#pragma once
// What the program needs from the operating system. posix/ and windows/ implement it;
// nothing else in the program calls OS interfaces for these jobs.
#include <array>
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace tavro::platform {

// A modal error box (Windows: MessageBoxW with MB_ICONERROR). POSIX writes to standard error.
void showError(std::string_view title, std::string_view text);

// Physical memory of the machine in bytes; nothing when the query fails.
std::optional<uint64_t> totalMemoryBytes();

// Environment variable, empty when unset.
std::string getEnv(const char* name);
// The user's home folder; empty when unknown.
std::filesystem::path homeDir();

// Browser executables that can open an application-mode window, in order of preference.
std::vector<std::filesystem::path> browserCandidates();

// Starts a program with these arguments (argv[0] is the program; no shell) and does not
// wait for it, in `workDir` when one is given. A console program gets a console window of
// its own on Windows. The error is that of starting it.
Status startDetached(const std::vector<std::string>& argv, const std::filesystem::path& workDir = {});

// Whether the file carries a publisher signature the system trusts (Windows: Authenticode,
// WinVerifyTrust). Nothing on systems without such a check.
std::optional<Status> checkCodeSignature(const std::filesystem::path& file);

// Hand an address, file or folder to the desktop's default handler (Windows: rundll32
// url.dll,FileProtocolHandler / explorer.exe; POSIX: xdg-open, open on macOS).
Status openURL(const std::string& url);
Status openFile(const std::filesystem::path& path);
Status openFolder(const std::filesystem::path& path);

struct NetAddress {
  // 4 bytes for IPv4, 16 for IPv6.
  std::vector<uint8_t> ip;
};

struct NetInterface {
  std::string name;
  bool up = false;
  bool loopback = false;
  std::vector<NetAddress> addresses;
};

// The machine's network interfaces with their addresses, in the system's order.
std::vector<NetInterface> networkInterfaces();

// Per-user protection of secrets at rest (Windows: CryptProtectData; POSIX: AES-256-GCM
// with a per-user key file, mode 0600, in the user's config folder). The protected form is
// printable text.
Result<std::string> protectSecret(std::string_view plain);
Result<std::string> unprotectSecret(std::string_view protectedText);

// Makes a file readable and writable by the current user alone, before anything secret is
// written to it (POSIX: mode 0600; Windows: a protected access list with one entry, for the
// current user, so nothing is inherited from the folder).
Status restrictToOwner(const std::filesystem::path& path);

// Takes an exclusive lock on `path` (created if missing), waiting up to `limit` while another
// process holds it; the lock lasts until the returned handle goes away. Null when the file
// cannot be opened or the wait ran out.
std::shared_ptr<void> lockFile(const std::filesystem::path& path, std::chrono::milliseconds limit);

}  // namespace tavro::platform
