/*
 * Checks archive extraction, listing and single-entry reads on archives built by makeZip in a
 * fresh TempDir. Extraction writes only entries under an optional prefix, strips that prefix, and
 * skips any name that would leave the target or carries a drive. It returns the count of files
 * written and stops at the first write failure without undoing earlier files. ZipStreamWriter
 * output is read back by the same reader.
 */
#include "util/zip.h"

#include <gtest/gtest.h>
#include <zip.h>

#include "util/file_io.h"
#include "util/files.h"
#include "util/zip_writer.h"
#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using testing::makeZip;
using testing::TempDir;


std::string slurp(const fs::path& p) {
  auto r = readFile(p);
  return r ? *r : "<" + r.error().text() + ">";
}

class ZipTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(ZipTest, ExtractWithPrefixWritesOnlyEntriesUnderIt) {
  // Directory entries are not counted. The ".." entry and the "C:" entry are skipped, the
  // backslash name lands as mods/b.jar, and "other/overrides/" does not start with the prefix.
  // That leaves a.toml, b.jar and options.txt: 3.
  auto archive = makeZip(dir / "pack.zip", {
                                               {"manifest.json", "{}"},
                                               {"overrides/", ""},
                                               {"overrides/config/", ""},
                                               {"overrides/config/a.toml", "a=1"},
                                               {"overrides/../escape.txt", "bad"},
                                               {"overrides\\mods\\b.jar", "B"},
                                               {"overrides/options.txt", "opt"},
                                               {"overrides/C:/x.txt", "drive"},
                                               {"other/overrides/c.txt", "no"},
                                           });
  auto out = dir / "inst";
  auto n = extractZip(archive, out, "overrides/");
  ASSERT_TRUE(n.ok()) << n.error().text();
  EXPECT_EQ(*n, 3);
  EXPECT_EQ(slurp(out / "config/a.toml"), "a=1");
  EXPECT_EQ(slurp(out / "mods/b.jar"), "B");
  EXPECT_EQ(slurp(out / "options.txt"), "opt");
  EXPECT_FALSE(tavro::exists(out / "manifest.json"));
  EXPECT_FALSE(tavro::exists(dir / "escape.txt"));
  EXPECT_FALSE(tavro::exists(out / "escape.txt"));
  EXPECT_FALSE(tavro::exists(out / "other"));
}

TEST_F(ZipTest, ExtractWithoutPrefixKeepsFoldersAndReplacesFiles) {
  // "empty/" becomes a folder but is not counted. x.txt fully replaces the longer old file, and
  // "../up.txt" is skipped, so the count is 1.
  auto archive = makeZip(dir / "a.zip", {{"empty/", ""}, {"x.txt", "new"}, {"../up.txt", "bad"}});
  dir.write("out/x.txt", "old content that is longer");
  auto n = extractZip(archive, dir / "out", "");
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 1);
  EXPECT_TRUE(fs::is_directory(dir / "out/empty"));
  EXPECT_EQ(slurp(dir / "out/x.txt"), "new");
  EXPECT_FALSE(tavro::exists(dir / "up.txt"));
}

TEST_F(ZipTest, ExtractStopsAtFirstWriteFailure) {
  auto archive = makeZip(dir / "a.zip", {{"a.txt", "A"}, {"blocked/b.txt", "B"}, {"c.txt", "C"}});
  // A file named "blocked" stops blocked/b.txt. The earlier a.txt stays written and the later
  // c.txt is never reached.
  dir.write("out/blocked", "a file where a folder is needed");
  auto n = extractZip(archive, dir / "out", "");
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(slurp(dir / "out/a.txt"), "A");
  EXPECT_FALSE(tavro::exists(dir / "out/c.txt"));
}

TEST_F(ZipTest, BrokenOrMissingArchiveIsAnError) {
  // A missing archive creates no target folder.
  EXPECT_FALSE(extractZip(dir / "none.zip", dir / "out", "").ok());
  EXPECT_FALSE(listZip(dir.write("bad.zip", "not a zip at all")).ok());
  EXPECT_FALSE(tavro::exists(dir / "out"));
}

TEST_F(ZipTest, ReadEntryAndList) {
  std::string big(300 * 1024, 'z');  // more than one read chunk
  auto archive = makeZip(dir / "a.jar", {{"META-INF/", ""}, {"fabric.mod.json", "{\"id\":\"x\"}"}, {"big.bin", big}});
  auto names = listZip(archive);
  ASSERT_TRUE(names.ok());
  // The listing keeps archive order and shows directory entries with their trailing slash.
  EXPECT_EQ(*names, (std::vector<std::string>{"META-INF/", "fabric.mod.json", "big.bin"}));

  auto meta = readZipEntry(archive, "fabric.mod.json");
  ASSERT_TRUE(meta.ok());
  EXPECT_EQ(*meta, "{\"id\":\"x\"}");
  auto b = readZipEntry(archive, "big.bin");
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(*b, big);

  // Entry lookup is case-sensitive, and a missing entry's error text is the system's missing-file
  // message alone.
  auto missing = readZipEntry(archive, "FABRIC.mod.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), std::make_error_code(std::errc::no_such_file_or_directory).message());
}

// Streamed archives read back by libzip, which checks every entry's checksum and sizes: deflated
// entries with data descriptors and stored ones with sizes up front, side by side; a file
// that cannot be opened is left out.
TEST_F(ZipTest, StreamedArchiveReadsBack) {
  std::string big(300 * 1024, 'q');
  // Every seventh byte is varied so the content is not one repeated byte.
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>(i % 251);
  ASSERT_TRUE(writeFileAtomic(dir / "big.jar", big));
  std::string out;
  // Collects every byte the writer emits into out.
  ZipStreamWriter zip([&out](std::string_view b) { out += b; return true; });
  ASSERT_TRUE(zip.add("a.txt", "привет"));
  ASSERT_TRUE(zip.storeFile("mods/big.jar", dir / "big.jar"));
  // The file does not exist; the call still succeeds, and the entry is absent from the listing
  // below.
  ASSERT_TRUE(zip.storeFile("mods/gone.jar", dir / "gone.jar"));
  ASSERT_TRUE(zip.addFile("deflated.bin", dir / "big.jar"));
  // Writes the archive's closing records; out is a complete archive only after this.
  ASSERT_TRUE(zip.close());
  ASSERT_TRUE(writeFileAtomic(dir / "out.zip", out));
  EXPECT_EQ(listZip(dir / "out.zip").value(), (std::vector<std::string>{"a.txt", "mods/big.jar", "deflated.bin"}));
  EXPECT_EQ(readZipEntry(dir / "out.zip", "a.txt").value(), "привет");
  EXPECT_EQ(readZipEntry(dir / "out.zip", "mods/big.jar").value(), big);
  EXPECT_EQ(readZipEntry(dir / "out.zip", "deflated.bin").value(), big);
}

}  // namespace
}  // namespace tavro
