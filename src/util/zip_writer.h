#pragma once
// Writing zip archives front to back into any byte sink (a file, an HTTP answer), without
// seeking: each entry's sizes and CRC follow its data in a data descriptor.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tavro {

class ZipStreamWriter {
 public:
  // Receives the archive's bytes in order; returning false stops the writing.
  using Sink = std::function<bool(std::string_view)>;
  // `level` is zlib's deflate level (-1 for its default, 1 for the fastest).
  explicit ZipStreamWriter(Sink sink, int level = -1);
  ~ZipStreamWriter();
  ZipStreamWriter(const ZipStreamWriter&) = delete;
  ZipStreamWriter& operator=(const ZipStreamWriter&) = delete;

  // A deflated entry; names use "/" and are marked UTF-8.
  Status add(const std::string& name, std::string_view bytes);
  // A deflated entry read from `file` piece by piece. A file that cannot be opened adds nothing.
  Status addFile(const std::string& name, const std::filesystem::path& file);
  // A stored (not compressed) entry for data that is compressed already, such as a jar: the
  // file is read twice, for its checksum and then for its bytes, which costs far less than
  // deflating it again. A file that cannot be opened adds nothing.
  Status storeFile(const std::string& name, const std::filesystem::path& file);
  // The central directory; the archive is complete once this succeeds.
  Status close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavro
