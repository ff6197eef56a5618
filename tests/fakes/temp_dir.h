#pragma once
// A fresh folder under the system temp folder, removed with its content afterwards. Its
// name holds Cyrillic letters and spaces.
#include <filesystem>
#include <string_view>

namespace tavro::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // `rel` is UTF-8.
  std::filesystem::path operator/(std::string_view rel) const;
  // Writes a file below the folder, creating its parents.
  std::filesystem::path write(std::string_view rel, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

}  // namespace tavro::testing
