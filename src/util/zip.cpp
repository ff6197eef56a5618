/*
 * Wraps libzip for reading: ZipReader::open opens the archive read-only and caches every entry
 * name up front, so an entry's index is its position in names(). Impl::copyEntry streams one entry
 * in fixed chunks to a caller's sink. read() collects those chunks into a string, and
 * extractZipFile writes them to a temporary file that takes the entry's final name only once
 * complete. extractZip, readZipEntry and listZip each open their own reader, so a single call
 * needs no earlier setup.
 */
#include "util/zip.h"

#include <zip.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "util/file_io.h"
#include "util/files.h"
#include "util/paths.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// Lets EntryHandle close an open entry on every return path of copyEntry, error returns included.
struct EntryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using EntryHandle = std::unique_ptr<zip_file_t, EntryCloser>;

}  // namespace

struct ZipReader::Impl {
  fs::path path;
  zip_t* archive = nullptr;
  // Same length and order as libzip's entry indexes; a name libzip cannot give is stored as an
  // empty string so later indexes do not shift.
  std::vector<std::string> names;

  ~Impl() {
    // The archive is open read-only, so discarding it closes it without writing anything back.
    if (archive) zip_discard(archive);
  }

  // Streams an entry's content to `sink` in chunks.
  template <typename Sink>
  Status copyEntry(size_t index, Sink&& sink) const {
    EntryHandle f(zip_fopen_index(archive, index, 0));
    if (!f) return errorf("zip {}: {}: {}", pathToUtf8(path), names[index], zip_strerror(archive));
    // One 256 KiB buffer is reused for every read of the entry.
    std::vector<char> buf(256 * 1024);
    for (;;) {
      zip_int64_t n = zip_fread(f.get(), buf.data(), buf.size());
      if (n < 0) return errorf("zip {}: {}: {}", pathToUtf8(path), names[index], zip_file_strerror(f.get()));
      // A zero-byte read is the end of the entry; a sink's failing Status stops the copy and is
      // returned unchanged.
      if (n == 0) return {};
      if (auto st = sink(std::string_view(buf.data(), static_cast<size_t>(n))); !st) return st;
    }
  }
};

ZipReader::ZipReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

Result<ZipReader> ZipReader::open(const fs::path& archive) {
  int code = 0;
  zip_t* za = zip_open(pathToUtf8(archive).c_str(), ZIP_RDONLY, &code);
  if (!za) {
    zip_error_t err;
    // open() reports failure only as a numeric code, so an error struct is built from it to get
    // the message text, then released.
    zip_error_init_with_code(&err, code);
    Error e = errorf("open {}: {}", pathToUtf8(archive), zip_error_strerror(&err));
    zip_error_fini(&err);
    return e;
  }
  auto impl = std::make_unique<Impl>();
  impl->path = archive;
  impl->archive = za;
  // A negative count from libzip leaves the name list empty rather than failing the open.
  zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
    impl->names.emplace_back(name ? name : "");
  }
  return ZipReader(std::move(impl));
}

const std::vector<std::string>& ZipReader::names() const { return impl_->names; }

Result<std::string> ZipReader::read(size_t index) const {
  std::string content;
  auto st = impl_->copyEntry(index, [&](std::string_view chunk) -> Status {
    content += chunk;
    return {};
  });
  if (!st) return st.error();
  return content;
}

Status extractZipFile(const ZipReader& zip, size_t index, const fs::path& destination) {
  if (auto st = createParents(destination); !st) return st;
  // Written under a temporary name first: an extraction cut short (a damaged entry, a full
  // disk, the process killed) never leaves a partial file under the entry's name.
  auto out = FileWriter::create(tempBeside(destination));
  if (!out) return out.error();
  // Reaches Impl through the friend declaration; each chunk goes straight to the file, so the
  // whole entry is never held in memory.
  Status st = zip.impl_->copyEntry(index, [&](std::string_view chunk) { return out->write(chunk); });
  st = finishOrRemove(*out, std::move(st));
  if (!st) return st;
  return renameOver(out->path(), destination);
}

Result<int> extractZip(const fs::path& archive, const fs::path& destination, std::string_view prefix) {
  auto zip = ZipReader::open(archive);
  if (!zip) return zip.error();
  int written = 0;
  const auto& names = zip->names();
  for (size_t i = 0; i < names.size(); ++i) {
    std::string name = names[i];
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!prefix.empty()) {
      // Example: prefix "mods/" turns "mods/a.jar" into "a.jar" and skips "config/x.txt".
      if (!name.starts_with(prefix)) continue;
      name.erase(0, prefix.size());
    }
    // A trailing slash marks a folder entry; an empty name is the prefix folder itself and is
    // skipped.
    if (name.empty() || name.back() == '/') {
      if (name.empty()) continue;
      name.pop_back();
      if (auto folder = safeJoin(destination, name)) {
        std::error_code ignored;
        // Folder errors are ignored; extractZipFile creates any parents a file needs anyway.
        fs::create_directories(*folder, ignored);
      }
      continue;
    }
    auto target = safeJoin(destination, name);
    if (!target) continue;
    // The first failing file ends the whole extraction; files written before it stay on disk.
    if (auto st = extractZipFile(*zip, i, *target); !st) return st.error();
    ++written;
  }
  return written;
}

Result<std::string> readZipEntry(const fs::path& archive, std::string_view name) {
  auto zip = ZipReader::open(archive);
  if (!zip) return zip.error();
  const auto& names = zip->names();
  // Matches exactly and case-sensitively, without the backslash normalisation that extractZip
  // does.
  auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) return Error(std::make_error_code(std::errc::no_such_file_or_directory).message());
  return zip->read(static_cast<size_t>(it - names.begin()));
}

Result<std::vector<std::string>> listZip(const fs::path& archive) {
  auto zip = ZipReader::open(archive);
  if (!zip) return zip.error();
  return zip->names();
}

}  // namespace tavro
