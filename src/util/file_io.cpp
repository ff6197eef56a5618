/*
 * Wraps std::ifstream and std::ofstream in small owning types whose calls return Result or Status
 * instead of leaving stream flags to check, and phrases every failure through fsError. Each stream
 * operation clears errno first and reads it right after, so the reason attached comes from that
 * call alone. readFile pulls 64 KiB chunks from a FileReader until a read returns 0.
 */
#include "util/file_io.h"

#include <cerrno>
#include <fstream>

#include "util/paths.h"

namespace tavro {
namespace {

// Streams leave the reason of a failure in errno; an unset errno still must not read as
// success.
Error errnoError(std::string_view op, const std::filesystem::path& path) {
  int e = errno;
  // With errno at 0 the failure is reported as a generic I/O error rather than a message for code
  // 0.
  return fsError(op, path, e ? std::error_code(e, std::generic_category()) : make_error_code(std::errc::io_error));
}

}  // namespace

Error fsError(std::string_view op, const std::filesystem::path& path, std::error_code ec) {
  return errorf("{} {}: {}", op, pathToUtf8(path), ec.message());
}

Status createParents(const std::filesystem::path& path) {
  // A bare name such as "a.json" has no parent, so nothing is created.
  if (!path.has_parent_path()) return {};
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return fsError("mkdir", path.parent_path(), ec);
  return {};
}

Result<std::string> readFile(const std::filesystem::path& path) {
  auto in = FileReader::open(path);
  if (!in) return in.error();
  std::string text;
  char buf[64 * 1024];
  for (;;) {
    auto n = in->read(buf, sizeof buf);
    if (!n) return n.error();
    if (*n == 0) return text;
    text.append(buf, *n);
  }
}

FileReader::FileReader(std::filesystem::path path, std::unique_ptr<std::ifstream> in)
    : path_(std::move(path)), in_(std::move(in)) {}
FileReader::FileReader(FileReader&&) noexcept = default;
FileReader& FileReader::operator=(FileReader&&) noexcept = default;
FileReader::~FileReader() = default;

Result<FileReader> FileReader::open(const std::filesystem::path& path) {
  errno = 0;
  auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!in->is_open()) return errnoError("open", path);
  return FileReader(path, std::move(in));
}

Result<size_t> FileReader::read(char* buf, size_t size) {
  errno = 0;
  in_->read(buf, static_cast<std::streamsize>(size));
  // A short final chunk sets eof and fail but not bad, so it still succeeds with its byte count;
  // only bad counts as an error.
  if (in_->bad()) return errnoError("read", path_);
  return static_cast<size_t>(in_->gcount());
}

FileWriter::FileWriter(std::filesystem::path path, std::unique_ptr<std::ofstream> out)
    : path_(std::move(path)), out_(std::move(out)) {}
FileWriter::FileWriter(FileWriter&&) noexcept = default;
FileWriter& FileWriter::operator=(FileWriter&&) noexcept = default;
FileWriter::~FileWriter() = default;

Result<FileWriter> FileWriter::create(const std::filesystem::path& path) {
  errno = 0;
  auto out = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  if (!out->is_open()) return errnoError("open", path);
  return FileWriter(path, std::move(out));
}

Status FileWriter::write(std::string_view bytes) {
  errno = 0;
  out_->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Tests fail and bad together; a buffered write can pass here and fail only at close.
  if (!*out_) return errnoError("write", path_);
  return {};
}

Status FileWriter::close() {
  errno = 0;
  out_->close();
  // close sets failbit when the final flush or the close itself fails, which is caught here.
  if (!*out_) return errnoError("close", path_);
  return {};
}

}  // namespace tavro
