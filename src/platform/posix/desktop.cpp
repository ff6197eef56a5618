/*
 * Desktop services on POSIX. Errors go to standard error, and browsers are looked up on PATH.
 * Addresses, files and folders are handed to the system's opener (open on macOS, xdg-open
 * elsewhere), which is started detached through startDetached.
 */
#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <system_error>

#include "core/utf8_path.h"
#include "platform/platform.h"

namespace tavro::platform {

namespace {

#ifdef __APPLE__
constexpr const char* kOpener = "open";
#else
constexpr const char* kOpener = "xdg-open";
#endif

// Both tests are needed: a folder can carry execute permission for searching, so access alone
// would accept it.
bool isExecutableFile(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0;
}

// First executable called `name` in a PATH folder; empty entries are skipped rather than
// read as the current folder.
std::filesystem::path findOnPath(std::string_view name) {
  std::string pathList = getEnv("PATH");
  std::string_view rest = pathList;
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    // An empty entry comes from a leading colon or from '::'.
    if (dir.empty()) continue;
    std::filesystem::path candidate = pathFromUtf8(dir) / pathFromUtf8(name);
    if (isExecutableFile(candidate)) return candidate;
  }
  return {};
}

}  // namespace

void showError(std::string_view title, std::string_view text) {
  // The precision arguments print each view by its length, since the views need not end in a NUL.
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
               static_cast<int>(text.size()), text.data());
}

std::vector<std::filesystem::path> browserCandidates() {
  std::vector<std::filesystem::path> out;
  // The order here is the order of preference. Names not found are left out, so the list may be
  // empty.
  for (const char* name : {"chromium", "chromium-browser", "google-chrome", "microsoft-edge"})
    if (std::filesystem::path p = findOnPath(name); !p.empty()) out.push_back(std::move(p));
  return out;
}

Status openURL(const std::string& url) { return startDetached({kOpener, url}); }

Status openFile(const std::filesystem::path& path) { return startDetached({kOpener, pathToUtf8(path)}); }

Status openFolder(const std::filesystem::path& path) {
  std::error_code ignored;
  // The folder is made first so the opener has something to show. A failure to create it is
  // ignored and the opener is started anyway.
  std::filesystem::create_directories(path, ignored);
  return startDetached({kOpener, pathToUtf8(path)});
}

}  // namespace tavro::platform
