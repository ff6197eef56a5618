/*
 * Builds zip archives either byte by byte with RawZip or through the zip builder, opens them with
 * JarArchive::open, and reads entries by name. Each open is given a limit on directory size. Each
 * read is given a cap on the bytes it returns and a budget that it reduces by what it inflates.
 * The source is either bytes in memory or an open file stream with its size. The tests cover ZIP64
 * records, data before the archive, end-record signatures inside the comment, encrypted or
 * unsupported entries, checksum failures, deflate, and how the budget is spent.
 */
#include "modfix/jar_archive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"

namespace tavro {
namespace {

// Archives written byte by byte, for the shapes the zip library does not make: ZIP64 records,
// data before the archive, odd flags and methods.
class RawZip {
 public:
  // The entry's data is always written as it is, so a nonzero method only labels raw bytes. By the
  // zip standard, method 0 means stored and bit 0 of flags means encrypted.
  struct Entry {
    std::string name, data;
    uint16_t flags = 0, method = 0;
  };
  // Appends a local header and the data to out_, and the matching central record to dir_. In ZIP64
  // mode the central sizes and offset are all ones. The real values then go into an extra field
  // with header id 1 and 24 bytes of body, which is why the extra length is 28.
  void add(const Entry& e) {
    uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size())));
    // The offset of this local header is measured from the start of out_, so bytes that a test
    // later puts in front of the archive are not counted in it.
    uint64_t offset = out_.size();
    put(out_, 0x04034b50, 4), put(out_, 20, 2), put(out_, e.flags, 2), put(out_, e.method, 2), put(out_, 0, 4);
    put(out_, crc, 4), put(out_, e.data.size(), 4), put(out_, e.data.size(), 4), put(out_, e.name.size(), 2);
    put(out_, 0, 2), out_ += e.name, out_ += e.data;
    uint32_t big = zip64_ ? 0xFFFFFFFF : 0;
    put(dir_, 0x02014b50, 4), put(dir_, 20, 2), put(dir_, 20, 2), put(dir_, e.flags, 2), put(dir_, e.method, 2);
    put(dir_, 0, 4), put(dir_, crc, 4), put(dir_, big | e.data.size(), 4), put(dir_, big | e.data.size(), 4);
    put(dir_, e.name.size(), 2), put(dir_, zip64_ ? 28 : 0, 2), put(dir_, 0, 2), put(dir_, 0, 2), put(dir_, 0, 2);
    put(dir_, 0, 4), put(dir_, big | offset, 4), dir_ += e.name;
    if (zip64_) put(dir_, 1, 2), put(dir_, 24, 2), put(dir_, e.data.size(), 8), put(dir_, e.data.size(), 8), put(dir_, offset, 8);
    ++count_;
  }
  // Call once, after every add. It appends the central directory, then in ZIP64 mode the ZIP64 end
  // record and a locator pointing at it, then the classic end record and the comment. In ZIP64
  // mode the classic record carries 0xFFFF counts and all-ones size and offset, so a reader has to
  // follow the locator to find the entries.
  std::string finish(const std::string& comment = "") {
    uint64_t dirOffset = out_.size();
    out_ += dir_;
    if (zip64_) {
      uint64_t record = out_.size();
      put(out_, 0x06064b50, 4), put(out_, 44, 8), put(out_, 45, 2), put(out_, 45, 2), put(out_, 0, 8);
      put(out_, count_, 8), put(out_, count_, 8), put(out_, dir_.size(), 8), put(out_, dirOffset, 8);
      put(out_, 0x07064b50, 4), put(out_, 0, 4), put(out_, record, 8), put(out_, 1, 4);
    }
    uint32_t big = zip64_ ? 0xFFFFFFFF : 0;
    put(out_, 0x06054b50, 4), put(out_, 0, 4), put(out_, zip64_ ? 0xFFFF : count_, 2);
    put(out_, zip64_ ? 0xFFFF : count_, 2), put(out_, big | dir_.size(), 4), put(out_, big | dirOffset, 4);
    put(out_, comment.size(), 2), out_ += comment;
    return out_;
  }
  explicit RawZip(bool zip64 = false) : zip64_(zip64) {}

 private:
  // Writes v little-endian, lowest byte first. For example, put(s, 0x0102, 2) appends 0x02 and
  // then 0x01.
  static void put(std::string& s, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += char(v >> (8 * i));
  }
  bool zip64_;
  std::string out_, dir_;
  uint16_t count_ = 0;
};

// Opens with a 1 MiB directory limit and gives every call a fresh 1 MiB budget, so only cap
// changes between calls. It returns nullopt both when the archive does not open and when the read
// fails.
std::optional<std::string> readAll(std::string_view bytes, std::string_view name, size_t cap = 1 << 20) {
  auto zip = JarArchive::open(JarSource(bytes), 1 << 20);
  if (!zip) return std::nullopt;
  size_t budget = 1 << 20;
  return zip->read(name, cap, budget);
}

TEST(JarArchive, Zip64RecordsAndDataBeforeTheArchive) {
  RawZip z64(true);
  z64.add({"fabric.mod.json", "{\"id\": \"big\"}"});
  z64.add({"b.txt", "second"});
  std::string bytes = z64.finish();
  EXPECT_EQ(readAll(bytes, "fabric.mod.json"), "{\"id\": \"big\"}");
  EXPECT_EQ(readAll(bytes, "b.txt"), "second");

  // A launcher stub before the archive and a comment that holds an end-record signature.
  RawZip plain;
  plain.add({"a.txt", "payload"});
  std::string withComment = plain.finish("note PK\x05\x06 inside");
  // The 100 leading bytes move the whole archive, while the offsets in its records still count
  // from the archive's own start.
  std::string prefixed = std::string(100, 'S') + withComment;
  EXPECT_EQ(readAll(withComment, "a.txt"), "payload");
  EXPECT_EQ(readAll(prefixed, "a.txt"), "payload");
  EXPECT_EQ(readAll(prefixed, "A.txt"), std::nullopt);  // names match byte for byte
}

TEST(JarArchive, UnreadableEntries) {
  RawZip z;
  // The first entry sets the encrypted flag, and the second uses method 12 with its data left raw.
  // Both must come back empty, while the stored entry next to them reads normally.
  z.add({"locked", "secret", 1, 0});
  z.add({"bzip2", "data", 0, 12});
  z.add({"stored", "0123456789"});
  std::string bytes = z.finish();
  EXPECT_EQ(readAll(bytes, "locked"), std::nullopt);
  EXPECT_EQ(readAll(bytes, "bzip2"), std::nullopt);
  EXPECT_EQ(readAll(bytes, "stored"), "0123456789");
  // A cap smaller than the entry returns its first cap bytes, here 4 of the 10.
  EXPECT_EQ(readAll(bytes, "stored", 4), "0123");

  // A changed byte fails the checksum of a whole read; a capped read does not reach the end.
  std::string damaged = bytes;
  // The changed byte is the last of the ten. The capped read below stops after four bytes, so it
  // never meets the bad byte or the checksum.
  damaged[damaged.find("0123456789") + 9] = 'X';
  EXPECT_EQ(readAll(damaged, "stored"), std::nullopt);
  EXPECT_EQ(readAll(damaged, "stored", 4), "0123");
}

TEST(JarArchive, DeflatedEntriesAndTheBudget) {
  std::string text(300000, 'a');
  std::string bytes = testing::zipBytes({{"big.txt", text}, {"small.txt", "hi"}});
  auto zip = JarArchive::open(JarSource(bytes), 1 << 20);
  ASSERT_TRUE(zip);
  size_t budget = 1 << 20;
  EXPECT_EQ(zip->read("big.txt", 1 << 20, budget), text);
  // The budget drops by the inflated size: 1048576 − 300000 = 748576 left.
  EXPECT_EQ(budget, (1u << 20) - text.size());
  EXPECT_EQ(zip->read("big.txt", 1000, budget), text.substr(0, 1000));

  size_t little = 100000;
  // 100000 is less than the 300000 bytes to inflate, so the read fails after spending part of the
  // budget. The remainder still covers the two bytes of small.txt.
  EXPECT_EQ(zip->read("big.txt", 1 << 20, little), std::nullopt);
  EXPECT_LT(little, 100000u);
  EXPECT_EQ(zip->read("small.txt", 10, little), "hi");

  EXPECT_FALSE(JarArchive::open(JarSource(bytes), 10));  // directory larger than allowed
}

TEST(JarArchive, ReadsFromAFile) {
  testing::TempDir dir;
  RawZip z;
  z.add({"x", "from disk"});
  auto path = dir.write("a.jar", z.finish());
  auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
  // The stream is handed over together with the size read from disk. Reading from the file goes
  // through the same cap and budget as reading from memory.
  auto zip = JarArchive::open(JarSource(std::move(file), std::filesystem::file_size(path)), 1 << 20);
  ASSERT_TRUE(zip);
  size_t budget = 100;
  EXPECT_EQ(zip->read("x", 100, budget), "from disk");
}

}  // namespace
}  // namespace tavro
