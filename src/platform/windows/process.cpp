#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace tavro::platform {

namespace {

// Quotes one argument so the receiving program's CommandLineToArgvW (or C runtime) splits it
// back unchanged: backslashes only need doubling where they precede a quote.
void appendQuoted(std::wstring& out, std::wstring_view arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    out += arg;
    return;
  }
  out += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
}

}  // namespace

Status startDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return Error("exec: no command");
  std::wstring commandLine;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) commandLine += L' ';
    appendQuoted(commandLine, win::toWide(argv[i]));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return errorf("exec: {}: {}", quote(argv[0]), win::errorText(GetLastError()));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace tavro::platform
