#pragma once
// UTF-8 at our interfaces, UTF-16 at the Win32 wide APIs.
#include <string>
#include <string_view>
#include <vector>

namespace tavro::platform::win {

std::wstring toWide(std::string_view s);
std::string toUtf8(std::wstring_view s);

// A command line that the receiving program's CommandLineToArgvW (or C runtime) splits back
// into exactly these arguments.
std::wstring commandLine(const std::vector<std::string>& argv);

// The system's text for a GetLastError() code.
std::string errorText(unsigned long code);

}  // namespace tavro::platform::win
