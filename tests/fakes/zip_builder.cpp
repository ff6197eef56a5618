#include "fakes/zip_builder.h"

#include <gtest/gtest.h>
#include <zip.h>

namespace tavro::testing {

std::filesystem::path makeZip(const std::filesystem::path& path,
                              const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  EXPECT_NE(za, nullptr);
  for (const auto& [name, content] : entries) {
    if (name.ends_with('/')) {
      zip_dir_add(za, name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
    EXPECT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0) << name;
  }
  EXPECT_EQ(zip_close(za), 0);
  return path;
}

}  // namespace tavro::testing
