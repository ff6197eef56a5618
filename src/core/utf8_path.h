#pragma once
// The one way between UTF-8 text and paths. Paths hold the system's native form (UTF-16 on
// Windows); the rest of the program speaks UTF-8. The narrow conversions of the standard
// library (path::string(), a path built from a std::string, fopen of a narrow name) use the
// legacy code page on Windows and break names outside it, so every conversion goes through
// these two functions (scripts/lint-paths.sh refuses the others).
#include <filesystem>
#include <string>
#include <string_view>

namespace tavro {

std::filesystem::path pathFromUtf8(std::string_view text);
std::string pathToUtf8(const std::filesystem::path& path);

}  // namespace tavro
