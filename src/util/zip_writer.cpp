/*
 * Builds a zip archive strictly front to back through a byte sink. Each entry is written as a
 * local header, its data and, for deflated entries, a trailing data descriptor, while its record
 * is kept in Impl::entries. close() then writes the central directory from those records.
 * Impl::emit buffers output and counts every byte, and that count gives each entry's offset. After
 * a sink failure, or a stored entry whose data did not match its header, the failed flag makes
 * every later write return an error. Offsets, sizes and entry counts are kept within the 32-bit
 * and 16-bit fields of the classic zip format.
 */
#include "util/zip_writer.h"

#include <zlib.h>

#include <fstream>
#include <vector>

#include "core/utf8_path.h"

namespace tavro {
namespace {

constexpr size_t kBuffer = 4096;
// Bit 3 tells readers that the CRC and sizes in the local header are zero and follow the data.
constexpr uint16_t kFlags = 0x0808;  // sizes in a data descriptor; UTF-8 names
constexpr uint16_t kStoredFlags = 0x0800;  // UTF-8 names; sizes known up front
constexpr uint16_t kDeflate = 8;
constexpr uint16_t kStored = 0;
constexpr uint16_t kVersion = 20;
constexpr uint16_t kDosDate = (2026 - 1980) << 9 | 1 << 5 | 1;  // a fixed date keeps archives reproducible

void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8 & 0xff);
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// One entry's central-directory record; offset is where its local header starts in the archive.
struct Entry {
  std::string name;
  uint32_t crc = 0;
  uint64_t compressed = 0;
  uint64_t size = 0;
  uint64_t offset = 0;
  uint16_t flags = kFlags;
  uint16_t method = kDeflate;
};

// A file read in pieces of 64 KiB; `next` gives false after the last one.
struct FileChunks {
  explicit FileChunks(const std::filesystem::path& path) : file(path), in(path, std::ios::binary) {}
  Result<bool> next(std::string& chunk) {
    chunk.resize(64 * 1024);
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // Example: a 100 KiB file gives 64 KiB with true, then 36 KiB with false. A file that is an
    // exact multiple of 64 KiB ends with an empty chunk and false.
    chunk.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) return Error("не удалось прочитать " + pathToUtf8(file));
    return !in.eof();
  }
  std::filesystem::path file;
  std::ifstream in;
};

}  // namespace

struct ZipStreamWriter::Impl {
  Sink sink;
  int level = Z_DEFAULT_COMPRESSION;
  std::string pending;  // bytes not yet handed to the sink
  // Counts bytes accepted by emit, including those still pending, so it is the archive offset of
  // the next byte.
  uint64_t written = 0;
  std::vector<Entry> entries;
  bool failed = false;

  Status emit(std::string_view bytes) {
    if (failed) return Error("архив не записан");
    pending.append(bytes);
    written += bytes.size();
    // Bytes reach the sink in batches of at least kBuffer; close() must flush whatever remains.
    if (pending.size() >= kBuffer) return flush();
    return {};
  }
  Status flush() {
    if (pending.empty()) return {};
    if (!sink(pending)) {
      failed = true;
      return Error("архив не записан");
    }
    pending.clear();
    return {};
  }

  Status localHeader(const Entry& e) {
    std::string head;
    put32(head, 0x04034b50);
    put16(head, kVersion);
    put16(head, e.flags);
    put16(head, e.method);
    put16(head, 0);
    put16(head, kDosDate);
    put32(head, e.crc);
    put32(head, static_cast<uint32_t>(e.compressed));
    put32(head, static_cast<uint32_t>(e.size));
    // After the name length comes an extra-field length of 0.
    put16(head, static_cast<uint32_t>(e.name.size()));
    put16(head, 0);
    head += e.name;
    return emit(head);
  }

  // Writes one entry whose data comes from `next` (false at the end, an error stops).
  Status entry(const std::string& name, const std::function<Result<bool>(std::string&)>& next) {
    // The local header offset must fit the directory's 32-bit field.
    if (written > UINT32_MAX) return Error("архив больше 4 ГБ");
    Entry e{name, 0, 0, 0, written};
    if (auto st = localHeader(e); !st) return st;

    z_stream z{};
    // Negative window bits give raw deflate without a zlib wrapper, which is the form zip entries
    // store.
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      return Error("не удалось сжать " + name);
    std::string in, out(64 * 1024, '\0');
    Status st;
    for (bool more = true; more && st;) {
      auto got = next(in);
      if (!got) {
        st = got.error();
        break;
      }
      more = *got;
      e.crc = static_cast<uint32_t>(crc32(e.crc, reinterpret_cast<const Bytef*>(in.data()), static_cast<uInt>(in.size())));
      e.size += in.size();
      z.next_in = reinterpret_cast<Bytef*>(in.data());
      z.avail_in = static_cast<uInt>(in.size());
      int rc = Z_OK;
      do {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        // The last chunk, even an empty one, is deflated with Z_FINISH so the stream is closed.
        rc = deflate(&z, more ? Z_NO_FLUSH : Z_FINISH);
        size_t made = out.size() - z.avail_out;
        e.compressed += made;
        if (made) st = emit(std::string_view(out.data(), made));
      } while (st && (z.avail_out == 0 || (!more && rc != Z_STREAM_END)));
    }
    deflateEnd(&z);
    if (!st) return st;
    // Checked only after the data is out, because the sizes are known only then; they must fit the
    // descriptor's 32-bit fields.
    if (e.size > UINT32_MAX || e.compressed > UINT32_MAX) return Error(name + ": файл больше 4 ГБ");
    std::string tail;
    put32(tail, 0x08074b50);
    put32(tail, e.crc);
    put32(tail, static_cast<uint32_t>(e.compressed));
    put32(tail, static_cast<uint32_t>(e.size));
    if (auto done = emit(tail); !done) return done;
    // Only an entry written in full gets a central-directory record.
    entries.push_back(std::move(e));
    return {};
  }
};

ZipStreamWriter::ZipStreamWriter(Sink sink, int level) : impl_(std::make_unique<Impl>()) {
  impl_->sink = std::move(sink);
  impl_->level = level;
}
ZipStreamWriter::~ZipStreamWriter() = default;

Status ZipStreamWriter::add(const std::string& name, std::string_view bytes) {
  return impl_->entry(name, [bytes](std::string& chunk) -> Result<bool> {
    chunk.assign(bytes);
    // The whole input is handed over as one chunk that is also the last.
    return false;
  });
}

Status ZipStreamWriter::addFile(const std::string& name, const std::filesystem::path& file) {
  FileChunks chunks(file);
  if (!chunks.in) return {};
  return impl_->entry(name, [&](std::string& chunk) { return chunks.next(chunk); });
}

Status ZipStreamWriter::storeFile(const std::string& name, const std::filesystem::path& file) {
  Impl& z = *impl_;
  if (z.written > UINT32_MAX) return Error("архив больше 4 ГБ");
  Entry e{name, 0, 0, 0, z.written, kStoredFlags, kStored};
  // The first reading gives the checksum and size the header needs, the second the data.
  std::string chunk;
  {
    FileChunks pass(file);
    // Nothing has been emitted yet, so an unopenable file or a failed first reading leaves the
    // archive usable.
    if (!pass.in) return {};
    for (bool more = true; more;) {
      auto got = pass.next(chunk);
      if (!got) return got.error();
      more = *got;
      e.crc = static_cast<uint32_t>(crc32(e.crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size())));
      e.size += chunk.size();
    }
  }
  if (e.size > UINT32_MAX) return Error(name + ": файл больше 4 ГБ");
  e.compressed = e.size;
  if (auto st = z.localHeader(e); !st) return st;
  FileChunks data(file);
  uint64_t sent = 0;
  // If the second open fails, the loop never runs and sent stays 0, so the size check below marks
  // the archive failed unless the file is empty.
  for (bool more = data.in.good(); more;) {
    auto got = data.next(chunk);
    if (!got) {
      z.failed = true;  // the header promised bytes that will not come
      return got.error();
    }
    more = *got;
    sent += chunk.size();
    // Stops before sending more bytes than the header announced.
    if (sent > e.size) break;
    if (auto st = z.emit(chunk); !st) return st;
  }
  // A file that changed in between would leave the header's sizes wrong: the archive is broken.
  if (sent != e.size) {
    z.failed = true;
    return Error(pathToUtf8(file) + " изменился во время записи архива");
  }
  z.entries.push_back(std::move(e));
  return {};
}

Status ZipStreamWriter::close() {
  Impl& z = *impl_;
  uint64_t start = z.written;
  std::string dir;
  for (const auto& e : z.entries) {
    put32(dir, 0x02014b50);
    put16(dir, kVersion);
    // Version made by, then version needed to extract.
    put16(dir, kVersion);
    put16(dir, e.flags);
    put16(dir, e.method);
    put16(dir, 0);
    put16(dir, kDosDate);
    put32(dir, e.crc);
    put32(dir, static_cast<uint32_t>(e.compressed));
    put32(dir, static_cast<uint32_t>(e.size));
    put16(dir, static_cast<uint32_t>(e.name.size()));
    put16(dir, 0);
    // Extra, comment, disk-start and internal-attribute fields, then 32 bits of external
    // attributes, all zero.
    put16(dir, 0);
    put16(dir, 0);
    put16(dir, 0);
    put32(dir, 0);
    put32(dir, static_cast<uint32_t>(e.offset));
    dir += e.name;
  }
  // The end record holds the entry count in 16 bits and the directory offset in 32.
  if (z.entries.size() > 0xffff || start > UINT32_MAX) return Error("архив слишком большой");
  auto dirSize = static_cast<uint32_t>(dir.size());
  put32(dir, 0x06054b50);
  // Both disk numbers are zero; the entry count appears twice (this disk and total), followed by
  // the directory size, its offset and a zero comment length.
  put16(dir, 0);
  put16(dir, 0);
  put16(dir, static_cast<uint32_t>(z.entries.size()));
  put16(dir, static_cast<uint32_t>(z.entries.size()));
  put32(dir, dirSize);
  put32(dir, static_cast<uint32_t>(start));
  put16(dir, 0);
  if (auto st = z.emit(dir); !st) return st;
  return z.flush();
}

}  // namespace tavro
