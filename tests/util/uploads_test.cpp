#include "util/uploads.h"

#include <gtest/gtest.h>

#include "util/file_io.h"
#include "util/files.h"
#include "fakes/temp_dir.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct FormPart {
  api::FilePart head;
  std::string content;
};

// A request whose form hands out its parts in 7-byte chunks, the way a socket would. With
// `brokenPart` set the form breaks off right after that part's bytes, before its end.
api::Request multipartRequest(std::vector<FormPart> parts, int brokenPart = -1) {
  api::Request req;
  req.readMultipart = [parts = std::move(parts), brokenPart](const auto& onPart, const api::DataSink& onData) {
    for (size_t i = 0; i < parts.size(); ++i) {
      if (!onPart(parts[i].head)) return false;
      std::string_view content = parts[i].content;
      for (size_t at = 0; at < content.size(); at += 7) {
        std::string_view chunk = content.substr(at, 7);
        if (!onData(chunk.data(), chunk.size())) return false;
      }
      if (static_cast<int>(i) == brokenPart) return false;
    }
    return true;
  };
  return req;
}

std::string slurp(const fs::path& p) {
  auto r = readFile(p);
  return r ? *r : "<" + r.error().text() + ">";
}

TEST(SaveUploadsTest, StoresFilePartsUnderSanitizedNames) {
  TempDir dir;
  std::string world(1000, 'w');
  auto req = multipartRequest({
      {{"file", "C:\\Users\\me\\World:1.zip", "application/zip"}, world},
      {{"note", "", "text/plain"}, "not a file"},
      {{"file", "/home/me/mods/a.jar", ""}, "jar"},
  });
  auto folder = dir / "uploads/new";
  dir.write("uploads/new/a.jar", "old and longer content");
  auto saved = saveUploads(req, folder);
  ASSERT_TRUE(saved.ok()) << saved.error().text();
  EXPECT_EQ(*saved, (std::vector<fs::path>{folder / "World_1.zip", folder / "a.jar"}));
  EXPECT_EQ(slurp(folder / "World_1.zip"), world);
  EXPECT_EQ(slurp(folder / "a.jar"), "jar");
  EXPECT_EQ(dirEntriesSorted(folder).size(), 2u);
}

TEST(SaveUploadsTest, NotAMultipartForm) {
  TempDir dir;
  api::Request req;
  req.body = "plain";
  auto saved = saveUploads(req, dir / "up");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().text(), "ожидался файл: request Content-Type isn't multipart/form-data");
  ASSERT_TRUE(saved.error().cause().has_value());
}

TEST(SaveUploadsTest, FailureKeepsEarlierFilesAndStopsTheForm) {
  TempDir dir;
  fs::create_directories(dir / "up/taken.zip");  // a folder where the file should go
  auto req = multipartRequest({
      {{"f", "first.txt", ""}, "first"},
      {{"f", "taken.zip", ""}, "second"},
      {{"f", "third.txt", ""}, "third"},
  });
  auto saved = saveUploads(req, dir / "up");
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().text().find("taken.zip"), std::string::npos) << saved.error().text();
  EXPECT_EQ(slurp(dir / "up/first.txt"), "first");
  EXPECT_FALSE(tavro::exists(dir / "up/third.txt"));
}

TEST(SaveUploadsTest, BrokenFormRemovesThePartialFile) {
  TempDir dir;
  auto req = multipartRequest({{{"f", "done.txt", ""}, "complete"}, {{"f", "cut.txt", ""}, "partial"}}, 1);
  auto saved = saveUploads(req, dir / "up");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(slurp(dir / "up/done.txt"), "complete");
  EXPECT_FALSE(tavro::exists(dir / "up/cut.txt"));
}

}  // namespace
}  // namespace tavro
