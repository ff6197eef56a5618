/*
 * Finds a zip archive's end record among the last bytes of a source, follows it (and a ZIP64 end
 * record when its locator is present) to the central directory, and indexes each directory header
 * by its raw name. read then takes one entry at a time: it looks up the header, checks the local
 * header, and copies stored bytes or inflates deflated ones in 64 KiB chunks. JarSource::at is the
 * only way bytes are fetched; for a file it fills the caller's scratch string, so a returned view
 * lasts only until that scratch is reused. base_ shifts every local offset so that an archive with
 * other data before it still resolves.
 */
#include "modfix/jar_archive.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace tavro {
namespace {

constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kEnd64Sig = 0x06064b50;
constexpr uint32_t kEnd64LocatorSig = 0x07064b50;
constexpr uint32_t kDirSig = 0x02014b50;
constexpr uint32_t kLocalSig = 0x04034b50;
// Fixed lengths of the end record, the ZIP64 end record, its locator, a directory header and a
// local header, not counting their variable name, extra and comment fields.
constexpr size_t kEndSize = 22, kEnd64Size = 56, kEnd64LocatorSize = 20, kDirSize = 46, kLocalSize = 30;
// The end record's comment length is 16 bits, so the record starts at most this far plus its own
// size before the end.
constexpr size_t kMaxComment = 0xFFFF;
constexpr size_t kChunk = 64 * 1024;

// No bounds are checked: the caller must make sure `at` plus the width lies inside `s`.
uint16_t le16(std::string_view s, size_t at) {
  return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}
uint32_t le32(std::string_view s, size_t at) { return le16(s, at) | uint32_t(le16(s, at + 2)) << 16; }
uint64_t le64(std::string_view s, size_t at) { return le32(s, at) | uint64_t(le32(s, at + 4)) << 32; }

struct EntryPlace {
  uint16_t flags, method;
  uint32_t crc;
  uint64_t compressed, size, localOffset;
};

// Sizes and offset of the directory header at `h`, with the ZIP64 values that stand in for
// fields set to all ones.
EntryPlace entryPlace(std::string_view dir, size_t h) {
  EntryPlace e{le16(dir, h + 8), le16(dir, h + 10), le32(dir, h + 16), le32(dir, h + 20), le32(dir, h + 24),
               le32(dir, h + 42)};
  constexpr uint32_t kAllOnes = 0xFFFFFFFF;
  // The ZIP64 extra block is consulted only when at least one of the three fields is saturated.
  if (e.size != kAllOnes && e.compressed != kAllOnes && e.localOffset != kAllOnes) return e;
  // indexDirectory has already checked that this header's name, extra and comment fit in dir_, so
  // this slice starts in range.
  std::string_view extra = dir.substr(h + kDirSize + le16(dir, h + 28), le16(dir, h + 30));
  for (size_t at = 0; at + 4 <= extra.size();) {
    uint16_t id = le16(extra, at), len = le16(extra, at + 2);
    std::string_view block = extra.substr(at + 4, len);
    at += 4 + len;
    if (id != 0x0001) continue;
    size_t next = 0;
    // The block lists only the saturated values, in this order. With only the offset saturated,
    // the offset comes from the block's first 8 bytes. When the block is too short, the field
    // stays all ones.
    for (uint64_t* field : {&e.size, &e.compressed, &e.localOffset}) {
      if (*field != kAllOnes || next + 8 > block.size()) continue;
      *field = le64(block, next);
      next += 8;
    }
    break;
  }
  return e;
}

// Negative window bits select raw deflate with no zlib header. When init fails, ready is false and
// inflateEnd is skipped.
struct Inflater {
  z_stream zs{};
  bool ready = inflateInit2(&zs, -MAX_WBITS) == Z_OK;
  ~Inflater() {
    if (ready) inflateEnd(&zs);
  }
};

}  // namespace

std::string_view JarSource::at(uint64_t offset, size_t n, std::string& scratch) const {
  if (offset >= size_) return {};
  n = size_t(std::min<uint64_t>(n, size_ - offset));
  if (!file_) return bytes_.substr(size_t(offset), n);
  scratch.resize(n);
  // Clears eof and fail flags left by an earlier short read, which would otherwise make the seek
  // and read do nothing.
  file_->clear();
  file_->seekg(std::streamoff(offset));
  file_->read(scratch.data(), std::streamsize(n));
  scratch.resize(file_->gcount() > 0 ? size_t(file_->gcount()) : 0);
  return scratch;
}

std::optional<JarArchive> JarArchive::open(JarSource source, size_t maxDirectory) {
  uint64_t size = source.size();
  if (size < kEndSize) return std::nullopt;
  std::string tailScratch;
  // A 100-byte file is taken whole; a larger one gives 22 + 65535 + 20 + 56 = 65633 bytes, which
  // also covers a locator just before an end record with the longest comment.
  size_t tailSize = size_t(std::min<uint64_t>(size, kEndSize + kMaxComment + kEnd64LocatorSize + kEnd64Size));
  uint64_t tailStart = size - tailSize;
  std::string_view tail = source.at(tailStart, tailSize, tailScratch);
  if (tail.size() != tailSize) return std::nullopt;
  // The end record is searched from the back; a candidate counts only when the directory it
  // describes lies inside the file and starts with a directory header (or is empty).
  for (size_t i = tailSize - kEndSize + 1; i-- > 0;) {
    if (le32(tail, i) != kEndSig) continue;
    uint64_t endPos = tailStart + i;
    uint64_t dirSize = le32(tail, i + 12), dirOffset = le32(tail, i + 16);
    uint64_t dirEnd = endPos;
    // Fields at their maximum may stand for values in a ZIP64 end record; without its locator
    // they are taken as they are.
    bool zip64 = dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF || le16(tail, i + 10) == 0xFFFF;
    // `i >= kEnd64LocatorSize` keeps the locator read inside the tail.
    if (zip64 && i >= kEnd64LocatorSize && le32(tail, i - kEnd64LocatorSize) == kEnd64LocatorSig) {
      uint64_t recordPos = le64(tail, i - kEnd64LocatorSize + 8);
      std::string scratch;
      std::string_view record = source.at(recordPos, kEnd64Size, scratch);
      if (record.size() != kEnd64Size || le32(record, 0) != kEnd64Sig || recordPos > endPos) continue;
      dirSize = le64(record, 40);
      dirOffset = le64(record, 48);
      // With ZIP64, the directory ends where the ZIP64 end record begins, not at the end record.
      dirEnd = recordPos;
    }
    // Written as two comparisons so the check cannot overflow: the directory must end at dirEnd
    // and its recorded offset must fit before it.
    if (dirSize > dirEnd || dirOffset > dirEnd - dirSize) continue;
    // An oversized directory ends the search at once; earlier candidates are not tried.
    if (dirSize > maxDirectory) return std::nullopt;
    // For example, a directory found at byte 1100 whose recorded offset is 1000 gives a base of
    // 100, the bytes that precede the archive.
    JarArchive archive(std::move(source), dirEnd - dirSize - dirOffset);
    // A heap string keeps a fixed address, so dir_ and the index's views still point at it after
    // the archive is moved out of open.
    archive.ownedDir_ = std::make_unique<std::string>();
    archive.dir_ = archive.source_.at(dirEnd - dirSize, size_t(dirSize), *archive.ownedDir_);
    if (archive.dir_.size() == dirSize && archive.indexDirectory()) return archive;
    // The source is taken back so that the next, earlier candidate can be tried with it.
    source = std::move(archive.source_);
  }
  return std::nullopt;
}

// Headers follow each other to the first bytes that are not a whole header.
bool JarArchive::indexDirectory() {
  // An empty directory is accepted as an archive with no entries.
  if (!dir_.empty() && (dir_.size() < 4 || le32(dir_, 0) != kDirSig)) return false;
  index_.reserve(dir_.size() / 64);
  for (size_t at = 0; at + kDirSize <= dir_.size() && le32(dir_, at) == kDirSig;) {
    size_t nameLen = le16(dir_, at + 28);
    size_t total = kDirSize + nameLen + le16(dir_, at + 30) + le16(dir_, at + 32);
    if (total > dir_.size() - at) break;
    // A later header with the same name replaces the earlier one, so has and read see the last
    // entry of a name.
    index_.insert_or_assign(dir_.substr(at + kDirSize, nameLen), uint32_t(at));
    at += total;
  }
  return true;
}

std::optional<std::string> JarArchive::read(std::string_view name, size_t cap, size_t& bytesLeft) const {
  auto it = index_.find(name);
  if (it == index_.end()) return std::nullopt;
  EntryPlace e = entryPlace(dir_, it->second);
  if ((e.flags & 1) || (e.method != 0 && e.method != 8)) return std::nullopt;
  std::string scratch;
  // Guards the addition below against overflow.
  if (e.localOffset > std::numeric_limits<uint64_t>::max() - base_) return std::nullopt;
  uint64_t local = base_ + e.localOffset;
  std::string_view header = source_.at(local, kLocalSize, scratch);
  if (header.size() != kLocalSize || le32(header, 0) != kLocalSig) return std::nullopt;
  // The local header's own name and extra lengths, which may differ from the directory's, decide
  // where the data starts.
  uint64_t data = local + kLocalSize + le16(header, 26) + le16(header, 28);
  if (data > source_.size() || e.compressed > source_.size() - data) return std::nullopt;

  std::string out;
  bool complete = false;
  // Appends what was produced, minding the budget.
  auto take = [&](size_t produced) {
    if (produced > bytesLeft) return false;
    bytesLeft -= produced;
    return true;
  };
  if (e.method == 0) {
    // Stored data is cut at cap: with 100 compressed bytes and a cap of 40, 40 bytes are read,
    // complete stays false and the checksum is skipped.
    uint64_t end = data + std::min<uint64_t>(e.compressed, cap);
    for (uint64_t pos = data; pos < end;) {
      std::string_view chunk = source_.at(pos, size_t(std::min<uint64_t>(kChunk, end - pos)), scratch);
      if (chunk.empty() || !take(chunk.size())) return std::nullopt;
      out += chunk;
      pos += chunk.size();
    }
    complete = e.compressed <= cap;
  } else {
    Inflater inf;
    if (!inf.ready) return std::nullopt;
    uint64_t pos = data, end = data + e.compressed;
    // With cap 0 the loop never runs, and an empty, unchecked result is returned.
    while (out.size() < cap) {
      // Input is refilled only after zlib has used up the previous chunk, because next_in still
      // points into scratch until then.
      if (inf.zs.avail_in == 0 && pos < end) {
        std::string_view chunk = source_.at(pos, size_t(std::min<uint64_t>(kChunk, end - pos)), scratch);
        if (chunk.empty()) return std::nullopt;
        inf.zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
        inf.zs.avail_in = uInt(chunk.size());
        pos += chunk.size();
      }
      size_t have = out.size();
      size_t room = std::min(kChunk, cap - have);
      out.resize(have + room);
      inf.zs.next_out = reinterpret_cast<Bytef*>(out.data() + have);
      inf.zs.avail_out = uInt(room);
      int rc = inflate(&inf.zs, Z_NO_FLUSH);
      // Shrinks the buffer to what inflate actually wrote.
      out.resize(have + room - inf.zs.avail_out);
      if (!take(room - inf.zs.avail_out)) return std::nullopt;
      if (rc == Z_STREAM_END) {
        complete = true;
        break;
      }
      if (rc != Z_OK) return std::nullopt;  // damaged data, or it ends before the stream does
    }
  }
  // The checksum is checked only when the whole entry was produced; a result cut at cap is
  // returned unchecked.
  if (complete && crc32_z(0, reinterpret_cast<const Bytef*>(out.data()), out.size()) != e.crc) return std::nullopt;
  return out;
}

}  // namespace tavro
