#pragma once
// Unpacking gzip-compressed tar archives (the form Java runtimes are published in).
#include <filesystem>

#include "core/error.h"

namespace tavro {

// Unpacks regular files (mode & 0777 | 0600), folders and symbolic links into
// `destination`. Entries, and links whose target, that would land outside `destination`
// are skipped, as are other entry types; failing to make a link is not an error.
Status extractTarGz(const std::filesystem::path& archive, const std::filesystem::path& destination);

}  // namespace tavro
