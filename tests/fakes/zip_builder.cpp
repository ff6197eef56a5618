/*
 * Builds zip archives in memory with libzip. Entries are added to a growable buffer source, and
 * closing the archive makes libzip write it into that buffer. The buffer is then read back into a
 * string, and makeZip writes that string to a file.
 */
#include "fakes/zip_builder.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <fstream>

namespace tavro::testing {

std::string zipBytes(const ZipEntries& entries) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
  // zip_close frees the source the archive was opened on. This extra reference keeps the buffer
  // alive, so the written bytes can still be read after closing.
  zip_source_keep(buffer);
  zip_t* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &err);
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
  std::string out;
  EXPECT_EQ(zip_source_open(buffer), 0);
  char chunk[64 * 1024];
  // The loop reads in 64 KiB chunks until zip_source_read returns 0 at the end or a negative value
  // on error.
  for (zip_int64_t n; (n = zip_source_read(buffer, chunk, sizeof chunk)) > 0;) out.append(chunk, size_t(n));
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&err);
  return out;
}

std::filesystem::path makeZip(const std::filesystem::path& path, const ZipEntries& entries) {
  std::ofstream(path, std::ios::binary) << zipBytes(entries);
  return path;
}

}  // namespace tavro::testing
