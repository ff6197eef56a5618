/*
 * Windows desktop actions: an error message box, candidate browser executable paths, and opening
 * URLs, files and folders by starting a separate program.
 */
#include <windows.h>

#include <system_error>

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace tavro::platform {

void showError(std::string_view title, std::string_view text) {
  MessageBoxW(nullptr, win::toWide(text).c_str(), win::toWide(title).c_str(), MB_ICONERROR);
}

std::vector<std::filesystem::path> browserCandidates() {
  std::vector<std::filesystem::path> out;
  // Gives up to six paths, Edge before Chrome under each root. Roots whose variable is unset are
  // skipped, and no path is checked for existence.
  for (const char* var : {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"}) {
    std::string root = getEnv(var);
    if (root.empty()) continue;
    std::filesystem::path base(win::toWide(root));
    out.push_back(base / L"Microsoft" / L"Edge" / L"Application" / L"msedge.exe");
    out.push_back(base / L"Google" / L"Chrome" / L"Application" / L"chrome.exe");
  }
  return out;
}

Status openURL(const std::string& url) {
  return startDetached({"rundll32", "url.dll,FileProtocolHandler", url});
}

Status openFile(const std::filesystem::path& path) { return openURL(win::toUtf8(path.native())); }

Status openFolder(const std::filesystem::path& path) {
  std::error_code ignored;
  // The folder is created first, errors ignored, so Explorer gets a folder that exists whenever it
  // can be made.
  std::filesystem::create_directories(path, ignored);
  return startDetached({"explorer.exe", win::toUtf8(path.native())});
}

}  // namespace tavro::platform
