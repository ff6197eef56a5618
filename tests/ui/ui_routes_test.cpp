// Music files and the home-screen picture over real HTTP, with multipart uploads.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <fstream>

#include "app/app.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/test_app.h"
#include "util/file_io.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;

// Each test gets a fresh fixture and so its own TestApp, whose data folder, port and token the
// tests read. upload and json are shorthands for a multipart post and for parsing an answer's
// body.
class UiRoutes : public ::testing::Test {
 protected:
  // Sends each name/content pair as one file part of a single multipart form posted to path.
  testing::HttpAnswer upload(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files) {
    return t.upload(path, files);
  }
  Json json(const testing::HttpAnswer& a) { return Json::parse(a.body); }

  TestApp t;
};

// The names of what is in the music folder, temporary files included.
std::vector<std::string> musicFolder(const TestApp& t) {
  // Reads the folder on disk rather than the API listing, so a left-over temporary file would show
  // up. Sorting keeps the comparison independent of directory iteration order.
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(t.dataDir() / "music")) out.push_back(pathToUtf8(e.path().filename()));
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(UiRoutes, MusicUploadListDeleteServe) {
  // The answer is the folder's listing after the upload, and uploading also switches the music
  // source to "files".
  auto two = upload("/api/music", {{"b.ogg", "ogg"}, {"A.flac", "flac"}});
  EXPECT_EQ(json(two), Json::parse(R"(["A.flac","b.ogg"])"));
  EXPECT_EQ(getSettings(t.app()).musicSource, "files");

  auto file = t.call("GET", "/api/music/file/b.ogg");
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, "ogg");
  EXPECT_EQ(file.header("Content-Type"), "audio/ogg");
  // httpRequest bypasses t.call, so the token header is set by hand. Asking for bytes 1-2 of "ogg"
  // gives the two bytes "gg".
  auto part = testing::httpRequest(t.port(), "GET", "/api/music/file/b.ogg", "", {{"X-Token", t.token()}, {"Range", "bytes=1-2"}});
  EXPECT_EQ(part.status, 206);  // the player can seek
  EXPECT_EQ(part.body, "gg");
  // Sending back the Last-Modified value as If-Modified-Since, for an unchanged file, yields 304
  // with no body.
  auto cached = testing::httpRequest(t.port(), "GET", "/api/music/file/b.ogg", "",
                                     {{"X-Token", t.token()}, {"If-Modified-Since", file.header("Last-Modified")}});
  EXPECT_EQ(cached.status, 304);
  // A file put into the folder by hand without an audio extension is not served.
  std::ofstream(t.dataDir() / "music/readme.txt") << "not music";
  EXPECT_EQ(t.call("GET", "/api/music/file/readme.txt").status, 404);

  EXPECT_EQ(json(t.call("DELETE", "/api/music/b.ogg")), Json::parse(R"(["A.flac"])"));
  // A second delete of the same name is answered with 400, not 404.
  EXPECT_EQ(t.call("DELETE", "/api/music/b.ogg").status, 400);  // already gone
  EXPECT_EQ(json(t.call("GET", "/api/music")), Json::parse(R"(["A.flac"])"));
}

// One file that is no track refuses the whole form: nothing of it is added and the tracks it
// would have replaced keep their content.
TEST_F(UiRoutes, RefusedMusicUploadLeavesNothingBehind) {
  ASSERT_EQ(upload("/api/music", {{"song.mp3", "first take"}}).status, 200);
  (void)updateSettings(t.app(), [](Settings& s) { s.musicSource = "gen"; });

  // The non-audio part comes last, after two audio parts, one of which would replace song.mp3.
  // Those earlier parts must be discarded too.
  auto mixed = upload("/api/music", {{"song.mp3", "second take"}, {"new.ogg", "ogg"}, {"notes.txt", "text"}});
  EXPECT_EQ(mixed.status, 400);
  EXPECT_EQ(json(mixed)["error"], "«notes.txt» — не аудиофайл. Подойдут mp3, ogg, wav, m4a, flac");
  EXPECT_EQ(musicFolder(t), std::vector<std::string>{"song.mp3"});
  EXPECT_EQ(readFile(t.dataDir() / "music/song.mp3").value(), "first take");
  EXPECT_EQ(getSettings(t.app()).musicSource, "gen");
}

TEST_F(UiRoutes, EmojiTrackNamesReachTheStateAndThePlayer) {
  // Four-byte emoji and Cyrillic must survive the multipart filename, the JSON state and the URL
  // path unchanged.
  const std::string name = "🎵 Ночная песня 🌙.mp3";
  auto up = upload("/api/music", {{name, "night"}});
  ASSERT_EQ(up.status, 200) << up.body;
  EXPECT_EQ(json(up), Json::array({name}));
  auto state = t.call("GET", "/api/state");
  ASSERT_EQ(state.status, 200);
  EXPECT_EQ(json(state)["music"]["tracks"], Json::array({name}));
  // The name is percent-encoded for the path; the server must decode it back to the same UTF-8
  // name to find the file.
  auto file = t.call("GET", "/api/music/file/" + httplib::detail::encode_query_param(name));
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, "night");
}

TEST_F(UiRoutes, HeroPicture) {
  // The upper-case ".JPG" extension is stored under the lower-case name hero.jpg.
  auto first = upload("/api/ui/hero", {{"Photo.JPG", "jpeg bytes"}});
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_TRUE(fs::exists(t.dataDir() / "ui/hero.jpg"));
  Settings s = getSettings(t.app());
  EXPECT_TRUE(s.uiHero);
  // The picture URL carries the settings' uiHeroVer as a query parameter.
  EXPECT_EQ(json(first)["hero"], "/api/ui/hero?v=" + std::to_string(s.uiHeroVer));
  auto served = t.call("GET", "/api/ui/hero?v=1");
  EXPECT_EQ(served.body, "jpeg bytes");
  EXPECT_EQ(served.header("Cache-Control"), "max-age=31536000");

  // A picture of another type replaces the old file instead of sitting beside it.
  ASSERT_EQ(upload("/api/ui/hero", {{"next.png", "png bytes"}}).status, 200);
  EXPECT_FALSE(fs::exists(t.dataDir() / "ui/hero.jpg"));
  EXPECT_TRUE(fs::exists(t.dataDir() / "ui/hero.png"));

  // A refused type leaves the current picture in place.
  auto bmp = upload("/api/ui/hero", {{"old.bmp", "bmp"}});
  EXPECT_EQ(json(bmp)["error"], "подойдут картинки jpg, png, webp или gif");
  EXPECT_TRUE(fs::exists(t.dataDir() / "ui/hero.png"));
  // A plain JSON post with no multipart form is refused with its own message.
  EXPECT_EQ(json(t.call("POST", "/api/ui/hero", "{}"))["error"], "картинка не получена");

  // Removed by hand: no picture, even though the setting is still on.
  fs::remove(t.dataDir() / "ui/hero.png");
  // Both the state and the GET route follow the file on disk, not only the uiHero flag.
  EXPECT_EQ(json(t.call("GET", "/api/state"))["ui"]["hero"], "");
  EXPECT_EQ(t.call("GET", "/api/ui/hero").status, 404);

  ASSERT_EQ(upload("/api/ui/hero", {{"x.webp", "webp"}}).status, 200);
  // DELETE clears both the setting and the stored file.
  auto removed = json(t.call("DELETE", "/api/ui/hero"));
  EXPECT_EQ(removed["hero"], "");
  EXPECT_FALSE(getSettings(t.app()).uiHero);
  EXPECT_FALSE(fs::exists(t.dataDir() / "ui/hero.webp"));
}

}  // namespace
}  // namespace tavro
