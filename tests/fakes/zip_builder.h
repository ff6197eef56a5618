#pragma once
// Zip archives made in tests.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tavro::testing {

// Builds an archive with these entries in this order; a name ending in "/" is a folder, and
// a later entry of the same name replaces an earlier one.
std::filesystem::path makeZip(const std::filesystem::path& path,
                              const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace tavro::testing
