#pragma once
// Reading and extracting zip archives.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace tavro {

// An archive open for reading; closes on destruction. One thread at a time.
class ZipReader {
 public:
  static Result<ZipReader> open(const std::filesystem::path& archive);
  ZipReader(ZipReader&&) noexcept;
  ZipReader& operator=(ZipReader&&) noexcept;
  ~ZipReader();

  // Entry names in archive order; an entry's index is its position here.
  const std::vector<std::string>& names() const;
  // The uncompressed content of an entry.
  Result<std::string> read(size_t index) const;

 private:
  struct Impl;
  explicit ZipReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  friend Status extractZipFile(const ZipReader& zip, size_t index, const std::filesystem::path& destination);
};

// Writes one entry's uncompressed content to `destination` (created or truncated), creating
// its parent folders first.
Status extractZipFile(const ZipReader& zip, size_t index, const std::filesystem::path& destination);

// Extracts the entries whose names start with `prefix` (all when empty) into `destination`,
// the prefix removed; backslashes in names count as separators. Entries that would land
// outside `destination` are skipped. Returns the number of files written.
Result<int> extractZip(const std::filesystem::path& archive, const std::filesystem::path& destination,
                       std::string_view prefix);

// The content of the first entry named exactly `name`; a "does not exist" error when none is.
Result<std::string> readZipEntry(const std::filesystem::path& archive, std::string_view name);

// Entry names in archive order.
Result<std::vector<std::string>> listZip(const std::filesystem::path& archive);

}  // namespace tavro
