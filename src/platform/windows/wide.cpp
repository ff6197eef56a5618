/*
 * Converts between UTF-8 and UTF-16, turns Win32 error codes into UTF-8 text, and builds a command
 * line from arguments. commandLine quotes each argument on its own through appendQuoted, so that
 * the receiving program splits the line back into the same arguments.
 */
#include "platform/windows/wide.h"

#include <windows.h>

namespace tavro::platform::win {

std::wstring toWide(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string toUtf8(std::wstring_view s) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string errorText(unsigned long code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  // Code with no system message falls back to "error " plus the number.
  if (n == 0) return "error " + std::to_string(code);
  std::wstring_view text(buf, n);
  // System messages end in ".\r\n".
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.remove_suffix(1);
  // Converted before LocalFree, since text still views the buffer that FormatMessageW allocated.
  std::string out = toUtf8(text);
  LocalFree(buf);
  return out;
}

namespace {

// Backslashes only need doubling where they precede a quote.
void appendQuoted(std::wstring& out, std::wstring_view arg) {
  // An argument with no whitespace or quote goes in unchanged. An empty one gets quoted, so it
  // still counts as an argument.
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
    // Backslashes before a quote are doubled and one more escapes the quote: a\"b becomes
    // "a\\\"b". Backslashes before any other character stay as they are.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
}

}  // namespace

std::wstring commandLine(const std::vector<std::string>& argv) {
  std::wstring out;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) out += L' ';
    appendQuoted(out, toWide(argv[i]));
  }
  return out;
}

}  // namespace tavro::platform::win
