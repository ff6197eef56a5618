#include "util/uploads.h"

#include <gtest/gtest.h>

#include "core/utf8_path.h"
#include "fakes/temp_dir.h"
#include "util/file_io.h"
#include "util/files.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct FormPart {
  std::string filename;
  std::string content;
};

// A form that hands out its parts in 7-byte chunks, the way a socket would. With
// `brokenPart` set it breaks off right after that part's bytes, before its end; `eachChunk`
// runs after every chunk, while the form is still being read.
UploadForm formOf(std::vector<FormPart> parts, int brokenPart = -1, std::function<void()> eachChunk = {}) {
  return [parts = std::move(parts), brokenPart, eachChunk](const auto& onPart, const auto& onData) {
    for (size_t i = 0; i < parts.size(); ++i) {
      if (!onPart(parts[i].filename)) return false;
      std::string_view content = parts[i].content;
      for (size_t at = 0; at < content.size(); at += 7) {
        if (!onData(content.substr(at, 7))) return false;
        if (eachChunk) eachChunk();
      }
      if (static_cast<int>(i) == brokenPart) return false;
    }
    return true;
  };
}

std::string slurp(const fs::path& p) {
  auto r = readFile(p);
  return r ? *r : "<" + r.error().text() + ">";
}

std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : dirEntriesSorted(folder)) out.push_back(pathToUtf8(e.path().filename()));
  return out;
}

const Context ctx = Context::background();

TEST(SaveUploadsTest, StoresFilePartsUnderSanitizedNamesOnCommit) {
  TempDir dir;
  std::string world(1000, 'w');
  auto folder = dir / "uploads/new";
  dir.write("uploads/new/a.jar", "old and longer content");
  auto staged = saveUploads(ctx,
                            formOf({{"C:\\Users\\me\\World:1.zip", world},
                                    {"", "a field, not a file"},
                                    {"../../mods/a.jar", "jar"},
                                    {"🎵 Песня.mp3", "song"}}),
                            folder);
  ASSERT_TRUE(staged.ok()) << staged.error().text();
  EXPECT_EQ(staged->paths(), (std::vector<fs::path>{folder / "World_1.zip", folder / "a.jar", folder / pathFromUtf8("🎵 Песня.mp3")}));
  // Until the commit the final names are untouched.
  EXPECT_FALSE(tavro::exists(folder / "World_1.zip"));
  EXPECT_EQ(slurp(folder / "a.jar"), "old and longer content");

  ASSERT_TRUE(staged->commit().ok());
  EXPECT_EQ(slurp(folder / "World_1.zip"), world);
  EXPECT_EQ(slurp(folder / "a.jar"), "jar");
  EXPECT_EQ(slurp(folder / pathFromUtf8("🎵 Песня.mp3")), "song");
  EXPECT_EQ(names(folder), (std::vector<std::string>{"a.jar", "World_1.zip", "🎵 Песня.mp3"}));
}

TEST(SaveUploadsTest, NotAMultipartForm) {
  TempDir dir;
  auto staged = saveUploads(ctx, UploadForm(), dir / "up");
  ASSERT_FALSE(staged.ok());
  EXPECT_EQ(staged.error().text(), "ожидался файл: request Content-Type isn't multipart/form-data");
  ASSERT_TRUE(staged.error().cause().has_value());
}

// A half-written file is never seen under its final name, so a listing taken meanwhile (or
// after the process died) does not show it, and the file it would replace stays whole.
TEST(SaveUploadsTest, PartsInProgressKeepTheirFinalNamesUntouched) {
  TempDir dir;
  dir.write("up/song.mp3", "the user's song");
  int checks = 0;
  auto staged = saveUploads(ctx,
                            formOf({{"new.mp3", "a long new track"}, {"song.mp3", "a new take of the song"}}, -1,
                                   [&] {
                                     ++checks;
                                     EXPECT_FALSE(tavro::exists(dir / "up/new.mp3"));
                                     EXPECT_EQ(slurp(dir / "up/song.mp3"), "the user's song");
                                   }),
                            dir / "up");
  ASSERT_TRUE(staged.ok()) << staged.error().text();
  EXPECT_GT(checks, 4);
  ASSERT_TRUE(staged->commit().ok());
  EXPECT_EQ(slurp(dir / "up/song.mp3"), "a new take of the song");
}

// Whatever goes wrong, or when the caller refuses the upload, no file of the form is left
// and the files they would have replaced keep their content.
TEST(SaveUploadsTest, FailuresAndRefusalsLeaveNothingBehind) {
  struct Case {
    const char* name;
    std::vector<FormPart> parts;
    int brokenPart;
    bool failsToSave;
  };
  std::string tooLong;  // 80 characters of 4 bytes each: more than a Linux file name holds
  for (int i = 0; i < 100; ++i) tooLong += "🎵";
  std::vector<Case> cases = {
      {"a part cannot be written", {{"first.txt", "new"}, {tooLong, "x"}, {"third.txt", "new"}}, -1, true},
      {"the form breaks off", {{"first.txt", "new"}, {"third.txt", "cut"}}, 1, true},
      {"the caller drops it", {{"first.txt", "new"}, {"third.txt", "new"}}, -1, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("up/first.txt", "old first");
    dir.write("up/third.txt", "old third");
    {
      auto staged = saveUploads(ctx, formOf(c.parts, c.brokenPart), dir / "up");
      EXPECT_EQ(staged.ok(), !c.failsToSave) << c.name;
    }
    EXPECT_EQ(names(dir / "up"), (std::vector<std::string>{"first.txt", "third.txt"})) << c.name;
    EXPECT_EQ(slurp(dir / "up/first.txt"), "old first") << c.name;
    EXPECT_EQ(slurp(dir / "up/third.txt"), "old third") << c.name;
  }
}

TEST(SaveUploadsTest, FailedCommitRemovesWhatItDidNotPlace) {
  TempDir dir;
  auto staged = saveUploads(ctx, formOf({{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}}), dir / "up");
  ASSERT_TRUE(staged.ok());
  fs::create_directories(dir / "up/b.txt/inside");  // a folder that cannot be renamed over
  auto st = staged->commit();
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().text().find("b.txt"), std::string::npos) << st.error().text();
  EXPECT_EQ(names(dir / "up"), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_TRUE(fs::is_directory(dir / "up/b.txt"));
}

}  // namespace
}  // namespace tavro
