/*
 * Runs the file helpers against real folders under a fresh TempDir per test. Atomic writes and
 * copies must leave no temporary file beside the target, even when they fail. JSON files must come
 * out indented and read back equal. The existence check must treat dangling links as absent, tree
 * copies must honour top-level skips and an overwrite flag, and listings must come out sorted by
 * lower-cased name.
 */
#include "util/files.h"

#include <gtest/gtest.h>

#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "util/file_io.h"
#include "fakes/temp_dir.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A failed read turns into its error text in angle brackets, so an EXPECT_EQ on it prints the
// reason.
std::string slurp(const fs::path& p) {
  auto r = readFile(p);
  return r ? *r : "<" + r.error().text() + ">";
}

// The folder's names in listing order; left-over temporary files show up here.
std::vector<std::string> names(const fs::path& folder) {
  // Lists through dirEntriesSorted, so the order is fixed and any temporary file shows up in
  // equality checks.
  std::vector<std::string> out;
  for (const auto& e : dirEntriesSorted(folder)) out.push_back(pathToUtf8(e.path().filename()));
  return out;
}

TEST(WriteFileAtomicTest, CreatesMissingFoldersAndLeavesNoTemporary) {
  TempDir dir;
  // Three folder levels are missing. The second write must replace the first, and afterwards only
  // the final name may remain.
  auto path = dir / "a/b/c/settings.json";
  ASSERT_TRUE(writeFileAtomic(path, "first").ok());
  ASSERT_TRUE(writeFileAtomic(path, "second").ok());
  EXPECT_EQ(slurp(path), "second");
  EXPECT_EQ(names(dir / "a/b/c"), std::vector<std::string>{"settings.json"});
}

TEST(WriteFileAtomicTest, FailsWhenParentIsAFile) {
  TempDir dir;
  // "blocker" is a file, so no folder can be created under it; the error text must name that path.
  dir.write("blocker", "x");
  auto st = writeFileAtomic(dir / "blocker/inner.txt", "y");
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().text().find("blocker"), std::string::npos) << st.error().text();
}

TEST(WriteFileAtomicTest, FailedRenameRemovesTemporary) {
  TempDir dir;
  // The final rename onto a non-empty folder fails. Only "target" may remain, so the temporary
  // written beside it must have been removed.
  fs::create_directories(dir / "target/inside");  // a non-empty folder cannot be replaced
  auto st = writeFileAtomic(dir / "target", "data");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"target"});
}

TEST(JsonFileTest, WritesIndentedWithoutTrailingBreakAndReadsBack) {
  TempDir dir;
  Json v = {{"name", "Мир"}, {"list", {1, 2}}};
  auto path = dir / "v.json";
  ASSERT_TRUE(writeJSON(path, v).ok());
  // Two-space indent, Cyrillic kept as raw UTF-8 rather than escapes, and no newline after the
  // closing brace.
  EXPECT_EQ(slurp(path), "{\n  \"name\": \"Мир\",\n  \"list\": [\n    1,\n    2\n  ]\n}");
  auto back = readJSON(path);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, v);
}

TEST(JsonFileTest, MissingAndBrokenFilesAreErrors) {
  TempDir dir;
  auto missing = readJSON(dir / "none.json");
  ASSERT_FALSE(missing.ok());
  // Built from the platform's own message for a missing file, so the comparison holds on each
  // system.
  EXPECT_EQ(missing.error().text(),
            "open " + pathToUtf8(dir / "none.json") + ": " + std::make_error_code(std::errc::no_such_file_or_directory).message());
  auto broken = readJSON(dir.write("bad.json", "{\"a\": "));
  EXPECT_FALSE(broken.ok());
}

TEST(ExistsTest, FilesFoldersAndBrokenLinks) {
  TempDir dir;
  // Qualified because an unqualified exists with an fs::path argument would also find
  // std::filesystem::exists by argument-dependent lookup and be ambiguous.
  EXPECT_TRUE(tavro::exists(dir.path()));
  EXPECT_TRUE(tavro::exists(dir.write("f", "")));
  EXPECT_FALSE(tavro::exists(dir / "none"));
#ifndef _WIN32  // mingw's libstdc++ cannot make symbolic links
  // A link whose target is missing counts as absent.
  fs::create_symlink(dir / "none", dir / "dangling");
  EXPECT_FALSE(tavro::exists(dir / "dangling"));
#endif
}

TEST(CopyFileTest, CopiesIntoNewFoldersReplacingTarget) {
  TempDir dir;
  // The tail "end" lands in the last partial buffer and would be missing if that buffer were
  // dropped.
  std::string content(600 * 1024, 'q');  // more than one copy buffer
  content += "end";
  auto src = dir.write("src.bin", content);
  auto dst = dir / "deep/er/dst.bin";
  // The shorter old content must be fully replaced, with no temporary file left in deep/er.
  dir.write("deep/er/dst.bin", "old");
  ASSERT_TRUE(copyFile(src, dst).ok());
  EXPECT_EQ(slurp(dst), content);
  EXPECT_EQ(names(dir / "deep/er"), std::vector<std::string>{"dst.bin"});
}

TEST(CopyFileTest, MissingSourceCreatesNothing) {
  TempDir dir;
  // The failure happens before the destination's parent folders are created.
  EXPECT_FALSE(copyFile(dir / "none", dir / "out/x").ok());
  EXPECT_FALSE(tavro::exists(dir / "out"));
}

TEST(CopyFileTest, ReadFailureRemovesTemporary) {
  TempDir dir;
  fs::create_directories(dir / "folder");
  // Opening a folder as the source fails on read. The empty listing also holds if out was never
  // made, since a missing folder lists as empty.
  EXPECT_FALSE(copyFile(dir / "folder", dir / "out/x").ok());
  EXPECT_TRUE(names(dir / "out").empty());
}

class CopyTreeTest : public ::testing::Test {
 protected:
  // The destination already holds options.txt with other content, so the overwrite flag decides
  // which text survives.
  void SetUp() override {
    src.write("options.txt", "new options");
    src.write("mods/a.jar", "A");
    src.write("mods/deep/b.jar", "B");
    src.write("saves/world/level.dat", "L");
    src.write("logs/latest.log", "log");
    fs::create_directories(src / "empty");
    dst.write("options.txt", "old options");
  }
  TempDir src, dst;
};

TEST_F(CopyTreeTest, SkipsTopLevelNamesAndKeepsExistingFiles) {
  // With overwrite off, the existing options.txt is kept while new files and the empty folder are
  // still copied.
  copyTree(src.path(), dst.path(), {"saves", "logs"}, false);
  EXPECT_EQ(slurp(dst / "options.txt"), "old options");
  EXPECT_EQ(slurp(dst / "mods/a.jar"), "A");
  EXPECT_EQ(slurp(dst / "mods/deep/b.jar"), "B");
  EXPECT_TRUE(fs::is_directory(dst / "empty"));
  EXPECT_FALSE(tavro::exists(dst / "saves"));
  EXPECT_FALSE(tavro::exists(dst / "logs"));
}

TEST_F(CopyTreeTest, OverwriteReplacesFilesAndSkipAppliesOnlyAtTop) {
  // A "saves" folder below the top level is copied, because the skip list matches only direct
  // children of the source.
  src.write("mods/saves/c.jar", "C");
  copyTree(src.path(), dst.path(), {"saves"}, true);
  EXPECT_EQ(slurp(dst / "options.txt"), "new options");
  EXPECT_EQ(slurp(dst / "mods/saves/c.jar"), "C");
  EXPECT_FALSE(tavro::exists(dst / "saves"));
}

TEST_F(CopyTreeTest, LinkCycleDoesNotRecurse) {
#ifdef _WIN32
  GTEST_SKIP() << "mingw's libstdc++ cannot make symbolic links";
#endif
  // A link back to the source root: copying must neither follow it endlessly nor copy the link
  // itself.
  fs::create_directory_symlink(src.path(), src / "mods/loop");
  copyTree(src.path(), dst.path(), {}, true);
  EXPECT_EQ(slurp(dst / "mods/a.jar"), "A");
  EXPECT_FALSE(tavro::exists(dst / "mods/loop"));
}

TEST(CopyTreeMissingTest, MissingSourceDoesNothing) {
  TempDir dir;
  copyTree(dir / "none", dir / "out", {}, true);
  EXPECT_FALSE(tavro::exists(dir / "out"));
}

TEST(DirEntriesSortedTest, OrdersByLowerCasedName) {
  TempDir dir;
  // Lower-cased, "a.txt" precedes "a1" because '.' sorts below '1', and "b-folder" precedes
  // "b.txt" because '-' sorts below '.'. Cyrillic follows Latin, "яблоко" before "яма". Folders
  // are mixed with files.
  for (auto n : {"b.txt", "A.txt", "Яма", "яблоко", "C", "a1"}) dir.write(n, "");
  fs::create_directories(dir / "B-folder");
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"A.txt", "a1", "B-folder", "b.txt", "C", "яблоко", "Яма"}));
  EXPECT_TRUE(dirEntriesSorted(dir / "none").empty());
}

}  // namespace
}  // namespace tavro
