#pragma once
// Zip archives made in tests.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tavro::testing {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// The bytes of an archive with these entries in this order; a name ending in "/" is a folder,
// and a later entry of the same name replaces an earlier one.
std::string zipBytes(const ZipEntries& entries);

// Writes zipBytes(entries) to `path`.
std::filesystem::path makeZip(const std::filesystem::path& path, const ZipEntries& entries);

}  // namespace tavro::testing
