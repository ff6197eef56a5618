// Unpacking tar.gz archives built here with libarchive, hostile entries included.
#include "java/tar_gz.h"

#include <gtest/gtest.h>

#include "fakes/temp_dir.h"
#include "java/java_fixtures.h"
#include "util/file_io.h"
#include "util/files.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using testing::TarEntry;
using testing::TempDir;

// Permission bits only, so they compare equal to perms built from an octal mode.
fs::perms permsOf(const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; }

// Entries with and without a leading "./", a read-only file, an empty folder, a relative link that
// stays inside, and a hard link entry.
TEST(ExtractTarGz, FilesFoldersAndLinksThatStayInside) {
  TempDir dir;
  fs::path archive = dir / "a.tar.gz";
  testing::writeTarGz(archive, {
                                   {"./top/", "", 0755, '5'},
                                   {"./top/bin/java", "#!/bin/sh\n", 0755},
                                   {"top/lib/modules", "data", 0640},
                                   {"top/readonly", "ro", 0444},
                                   {"top/empty/", "", 0700, '5'},
                                   {"top/bin/link", "", 0777, '2', "../lib/modules"},
                                   {"top/hard", "", 0644, '1', "top/lib/modules"},
                               });
  fs::path out = dir / "out";
  // The output folder must exist before extraction, so it is created first.
  fs::create_directories(out);
  ASSERT_TRUE(extractTarGz(archive, out).ok());

  EXPECT_EQ(readFile(out / "top/bin/java").value(), "#!/bin/sh\n");
  EXPECT_EQ(permsOf(out / "top/bin/java"), fs::perms(0755));
  EXPECT_EQ(permsOf(out / "top/lib/modules"), fs::perms(0640));
  EXPECT_EQ(permsOf(out / "top/readonly"), fs::perms(0644));  // always writable by the owner
  EXPECT_TRUE(fs::is_directory(out / "top/empty"));
  ASSERT_TRUE(fs::is_symlink(out / "top/bin/link"));
  EXPECT_EQ(fs::read_symlink(out / "top/bin/link"), fs::path("../lib/modules"));
  // Reading through the link returns the target's content, so the link points at the extracted
  // file.
  EXPECT_EQ(readFile(out / "top/bin/link").value(), "data");
  // The hard link entry is not created at all.
  EXPECT_FALSE(tavro::exists(out / "top/hard"));
}

TEST(ExtractTarGz, EscapingEntriesAndLinksAreSkipped) {
  TempDir dir;
  fs::path archive = dir / "evil.tar.gz";
  testing::writeTarGz(archive, {
                                   {"../escape", "x"},
                                   {"top/../../escape2", "x"},
                                   {"/absolute", "x"},
                                   {"top/up", "", 0777, '2', "../../outside"},
                                   {"top/abs", "", 0777, '2', "/etc/passwd"},
                                   // A link that looks harmless from where its name says it
                                   // is, but sits in a linked folder one level higher up.
                                   {"c/", "", 0755, '5'},
                                   {"x/y/d", "", 0777, '2', "../../c"},
                                   {"x/y/d/l", "", 0777, '2', "../../sneaky"},
                                   {"x/y/d/inside", "ok"},
                                   {"kept", "k"},
                               });
  // The output sits two levels down, so an entry that climbs one or two levels would land in box
  // or in dir, and both are checked below.
  fs::path out = dir / "box/out";
  fs::create_directories(out);
  ASSERT_TRUE(extractTarGz(archive, out).ok());

  EXPECT_FALSE(tavro::exists(dir / "box/escape"));
  // top/../../escape2 goes two levels up from out/top and would land in box. Both this folder and
  // dir are checked.
  EXPECT_FALSE(tavro::exists(dir / "escape2"));
  EXPECT_FALSE(tavro::exists(dir / "box/escape2"));
  EXPECT_FALSE(fs::is_symlink(out / "top/up"));
  EXPECT_FALSE(fs::is_symlink(out / "top/abs"));
  // The link that stays inside is kept. Only l, which leaves through it, is skipped, while inside
  // is written through it into out/c.
  EXPECT_TRUE(fs::is_symlink(out / "x/y/d"));
  EXPECT_FALSE(fs::is_symlink(out / "c/l"));
  EXPECT_EQ(readFile(out / "c/inside").value(), "ok");
  EXPECT_EQ(readFile(out / "kept").value(), "k");
}

TEST(ExtractTarGz, BrokenArchives) {
  TempDir dir;
  fs::path out = dir / "out";
  fs::create_directories(out);
  EXPECT_FALSE(extractTarGz(dir / "missing.tar.gz", out).ok());
  EXPECT_FALSE(extractTarGz(dir.write("garbage.tar.gz", "not an archive at all"), out).ok());

  fs::path whole = dir / "whole.tar.gz";
  // 256 KiB of one byte, so half of the compressed archive still cuts the data short.
  testing::writeTarGz(whole, {{"big", std::string(256 * 1024, 'z')}});
  std::string bytes = readFile(whole).value();
  fs::path cut = dir.write("cut.tar.gz", bytes.substr(0, bytes.size() / 2));
  auto st = extractTarGz(cut, out);
  ASSERT_FALSE(st.ok());
  // The error names the archive, so the message shows which file was cut short.
  EXPECT_NE(st.error().text().find("cut.tar.gz"), std::string::npos) << st.error().text();
}

}  // namespace
}  // namespace tavro
