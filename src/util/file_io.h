#pragma once
// Byte-level file reading and writing that reports failures the way every file operation of
// the program does: "op path: reason".
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "core/error.h"

namespace tavro {

// "op path: reason", e.g. "open /x/a.json: No such file or directory".
Error fsError(std::string_view op, const std::filesystem::path& path, std::error_code ec);

// Creates the folders above `path` that are missing.
Status createParents(const std::filesystem::path& path);

// The whole content of a file.
Result<std::string> readFile(const std::filesystem::path& path);

// A file opened for reading in chunks.
class FileReader {
 public:
  static Result<FileReader> open(const std::filesystem::path& path);
  FileReader(FileReader&&) noexcept;
  FileReader& operator=(FileReader&&) noexcept;
  ~FileReader();

  // Reads up to `size` bytes into `buf`; 0 at the end of the file.
  Result<size_t> read(char* buf, size_t size);

 private:
  FileReader(std::filesystem::path path, std::unique_ptr<std::ifstream> in);
  std::filesystem::path path_;
  std::unique_ptr<std::ifstream> in_;
};

// A file created (or truncated) for writing. Destroying it without close() closes it
// without reporting errors.
class FileWriter {
 public:
  static Result<FileWriter> create(const std::filesystem::path& path);
  FileWriter(FileWriter&&) noexcept;
  FileWriter& operator=(FileWriter&&) noexcept;
  ~FileWriter();

  Status write(std::string_view bytes);
  // Flushes and closes; writes that were still buffered fail here.
  Status close();
  const std::filesystem::path& path() const { return path_; }

 private:
  FileWriter(std::filesystem::path path, std::unique_ptr<std::ofstream> out);
  std::filesystem::path path_;
  std::unique_ptr<std::ofstream> out_;
};

}  // namespace tavro
