#include "fakes/temp_dir.h"

#include <fstream>
#include <random>
#include <string>

#include "core/utf8_path.h"

namespace tavro::testing {

// Cyrillic letters and spaces in every test folder: each test also checks that paths
// outside the system's code page and paths that need quoting survive the whole program.
TempDir::TempDir() {
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() /
          pathFromUtf8("tavro тест папка " + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::operator/(std::string_view rel) const { return path_ / pathFromUtf8(rel); }

std::filesystem::path TempDir::write(std::string_view rel, std::string_view content) const {
  auto p = *this / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

}  // namespace tavro::testing
