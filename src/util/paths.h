#pragma once
// Joining untrusted relative paths and names to folders.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/utf8_path.h"

namespace tavro {

// Joins a relative path from an untrusted source (archive entry, index key, URL segment) to
// `base`, refusing anything that would not land strictly inside it: empty paths, absolute
// paths, colons (drive letters, streams, schemes) and climbs out through "..". Backslashes
// count as separators. The result is cleaned ("." and ".." resolved).
Result<std::filesystem::path> safeJoin(const std::filesystem::path& base, std::string_view relative);

// True when a name from a request or a downloaded file (a version id, an index id, a loader
// version) stays one entry of the folder it is joined to: not empty, "." or "..", without
// separators, colons, the other characters Windows forbids in names or control characters,
// and not ending in a dot or a space (Windows drops those, so "x." would be "x").
bool isSafeSegment(std::string_view name);

// `base` / `name` for a name that passes isSafeSegment; otherwise the error
// "недопустимый идентификатор: %q".
Result<std::filesystem::path> joinSegment(const std::filesystem::path& base, std::string_view name);

}  // namespace tavro
