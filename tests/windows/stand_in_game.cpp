// Stands in for Java and the game in the Wine smoke test: the fake runtime service serves it as
// bin/java.exe and bin/javaw.exe. Like the fake game jar, it prints its arguments, then follows
// the instruction in "fake-game.txt" of its working folder:
//   exit N    - exit with code N
//   wait      - keep running until killed
// With "-version" alone it answers as a Java 17 would. It also prints whether it has a console
// window and whether its starter asked for a hidden window, as the launcher must.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string utf8(const wchar_t* s) {
  int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
  return out;
}

void put(DWORD which, const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int wmain() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc == 2 && std::wstring(argv[1]) == L"-version") {
    put(STD_ERROR_HANDLE, "openjdk version \"17.0.8\" 2023-07-18\n");
    return 0;
  }

  std::string out = "stand-in game started\n";
  // Each argument on a line of its own, between brackets, so spaces at either end show.
  for (int i = 1; i < argc; ++i) out += "arg[" + utf8(argv[i]) + "]\n";
  out += GetConsoleWindow() ? "console window: shown\n" : "console window: none\n";
  STARTUPINFOW startup{};
  GetStartupInfoW(&startup);
  bool hidden = (startup.dwFlags & STARTF_USESHOWWINDOW) && startup.wShowWindow == SW_HIDE;
  out += hidden ? "window asked: hidden\n" : "window asked: shown\n";
  put(STD_OUTPUT_HANDLE, out);

  std::string what = "exit 0";
  if (std::ifstream in(L"fake-game.txt"); in) {
    std::stringstream text;
    text << in.rdbuf();
    what = text.str();
    while (!what.empty() && (what.back() == '\n' || what.back() == '\r' || what.back() == ' ')) what.pop_back();
  }
  if (what.rfind("exit ", 0) == 0) {
    put(STD_ERROR_HANDLE, "exiting with " + what.substr(5) + "\n");
    return std::stoi(what.substr(5));
  }
  for (;;) Sleep(1000);
}
