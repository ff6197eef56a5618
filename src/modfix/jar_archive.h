#pragma once
// Reading single entries of a jar the way the Java runtime does: names are the raw bytes of the
// central directory (UTF-8), sizes and offsets come from it (ZIP64 included), and only stored
// and deflated entries can be read. Only the directory and the entries asked for are touched,
// and nothing is allocated per entry beyond one index slot, so reading the metadata of a large
// jar costs a small part of reading the jar. Every size in the archive is checked against the
// archive itself: damaged or hostile archives give "not an archive" or "no such entry".
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tavro {

// Random-access bytes: a buffer held by the caller (it must outlive the reader) or an open file.
class JarSource {
 public:
  explicit JarSource(std::string_view bytes) : bytes_(bytes), size_(bytes.size()) {}
  JarSource(std::unique_ptr<std::ifstream> file, uint64_t size) : file_(std::move(file)), size_(size) {}

  uint64_t size() const { return size_; }
  // Up to n bytes at `offset`; fewer when the source ends there or cannot be read. A file's
  // bytes land in `scratch`, a buffer's are returned in place.
  std::string_view at(uint64_t offset, size_t n, std::string& scratch) const;

 private:
  std::string_view bytes_;
  std::unique_ptr<std::ifstream> file_;
  uint64_t size_ = 0;
};

class JarArchive {
 public:
  // Nothing when the source holds no readable zip archive or its directory is larger than
  // `maxDirectory` bytes.
  static std::optional<JarArchive> open(JarSource source, size_t maxDirectory);

  // The last entry of exactly this name exists.
  bool has(std::string_view name) const { return index_.contains(name); }

  // The first `cap` bytes of the last entry of this name. Nothing when there is none, when it is
  // encrypted, compressed otherwise than stored or deflated, or damaged (a wholly read entry
  // must match its checksum), or when producing it would take more than `bytesLeft`; what was
  // produced is taken off `bytesLeft`.
  std::optional<std::string> read(std::string_view name, size_t cap, size_t& bytesLeft) const;

 private:
  JarArchive(JarSource source, uint64_t base) : source_(std::move(source)), base_(base) {}
  bool indexDirectory();

  JarSource source_;
  uint64_t base_;                          // where the archive starts (data may precede it)
  std::unique_ptr<std::string> ownedDir_;  // the directory read from a file
  std::string_view dir_;
  std::unordered_map<std::string_view, uint32_t> index_;  // name → its header's offset in dir_
};

}  // namespace tavro
