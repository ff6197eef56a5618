#pragma once
// Conversions between UTF-8 text and paths, and joining untrusted relative paths.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tavro {

// Paths hold the system's native form (UTF-16 on Windows); text in the program is UTF-8.
std::filesystem::path pathFromUtf8(std::string_view text);
std::string pathToUtf8(const std::filesystem::path& path);

// Joins a relative path from an untrusted source (archive entry, index key, URL segment) to
// `base`, refusing anything that would not land strictly inside it: empty paths, absolute
// paths, colons (drive letters, streams, schemes) and climbs out through "..". Backslashes
// count as separators. The result is cleaned ("." and ".." resolved).
Result<std::filesystem::path> safeJoin(const std::filesystem::path& base, std::string_view relative);

}  // namespace tavro
