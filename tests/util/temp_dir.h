#pragma once
// A fresh folder under the system temp folder, removed with everything in it at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "util/files.h"
#include "util/ids.h"

namespace tavro::utiltest {

class TempDir {
 public:
  TempDir() : path_(std::filesystem::temp_directory_path() / ("tavro-util-" + randID(6))) {
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

  // Writes a file below the folder, creating its parents.
  std::filesystem::path write(std::string_view rel, std::string_view content) const {
    auto p = path_ / rel;
    EXPECT_TRUE(writeFileAtomic(p, content).ok());
    return p;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace tavro::utiltest
