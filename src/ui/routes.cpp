/*
 * Routes for the music library under dataDir/music and for the home-screen picture under
 * dataDir/ui. Each change answers with the new track list or uiState, so the client refreshes
 * without a second request. Uploads are staged first and committed only after their names pass the
 * type check.
 */
#include "ui/routes.h"

#include "api/router.h"
#include "api/static_files.h"
#include "app/app.h"
#include "core/json_impl.h"
#include "ui/views.h"
#include "util/paths.h"
#include "util/uploads.h"

namespace tavro::ui {
namespace {

namespace fs = std::filesystem;

Json tracks(App& app) { return musicTracks(app); }

// The form's files take their names only when every one of them is a track, so a refused
// upload adds nothing and replaces nothing.
Result<Json> uploadMusic(App& app, api::Request& req) {
  // saveUploads writes the form's files aside; they take their real names only on commit.
  auto staged = saveUploads(req.ctx, req.uploadForm(), app.dataDir / "music");
  if (!staged) return staged.error();
  for (const auto& path : staged->paths()) {
    std::string name = pathToUtf8(path.filename());
    // A single non-audio name rejects the whole form before anything is committed.
    if (!isAudioName(name)) return errorf("«{}» — не аудиофайл. Подойдут mp3, ogg, wav, m4a, flac", name);
  }
  if (auto st = staged->commit(); !st) return st.error();
  (void)updateSettings(app, [](Settings& s) { s.musicSource = "files"; });
  return tracks(app);
}

// The old picture goes only once the new one is in place, so a failed upload keeps it.
Result<Json> uploadHero(App& app, api::Request& req) {
  // The staging folder is cleared first so files left from an earlier upload cannot become the
  // picture.
  fs::path staging = app.dataDir / "cache" / "hero-upload";
  std::error_code ec;
  fs::remove_all(staging, ec);
  auto staged = saveUploads(req.ctx, req.uploadForm(), staging);
  // Only the first uploaded file is used.
  if (!staged || staged->paths().empty()) return Error("картинка не получена");
  fs::path picture = staged->paths().front();
  std::string name = pathToUtf8(picture.filename());
  if (!isImageName(name)) return Error("подойдут картинки jpg, png, webp или gif");
  if (auto st = staged->commit(); !st) return st.error();
  fs::path old = heroImagePath(app);
  fs::path target = app.dataDir / "ui" / pathFromUtf8("hero" + lowerExt(name));
  fs::create_directories(target.parent_path(), ec);
  // The old picture is still in place if this rename fails.
  fs::rename(picture, target, ec);
  if (ec) return errorf("rename {}: {}", pathToUtf8(picture), ec.message());
  if (!old.empty()) {
    // On a file system that ignores letter case the old picture may be the new one.
    bool same = fs::equivalent(old, target, ec);
    if (!ec && !same) fs::remove(old, ec);
  }
  (void)updateSettings(app, [](Settings& s) {
    s.uiHero = true;
    // Set to the current Unix time on every upload.
    s.uiHeroVer = clock::unixNow();
  });
  return uiState(app);
}

void notFound(api::Response& res) { api::sendText(res, 404, "404 page not found\n"); }

}  // namespace

void registerRoutes(api::Router& r, App& app) {
  r.handleJSON("GET /api/music", [&app](api::Request&) -> Result<Json> { return tracks(app); });
  r.handleJSON("POST /api/music", [&app](api::Request& req) { return uploadMusic(app, req); });
  r.handleJSON("DELETE /api/music/{name}", [&app](api::Request& req) -> Result<Json> {
    // safeJoin decides whether the name is acceptable inside the music folder; its error goes back
    // to the client.
    auto path = safeJoin(app.dataDir / "music", req.param("name"));
    if (!path) return path.error();
    std::error_code ec;
    // remove returns false with no error code when the file does not exist, so that case gets its
    // own text.
    if (!fs::remove(*path, ec)) return errorf("remove {}: {}", pathToUtf8(*path), ec ? ec.message() : "no such file or directory");
    return tracks(app);
  });
  r.handleRaw("GET /api/music/file/{name}", [&app](api::Request& req, api::Response& res) {
    std::string name = req.param("name");
    auto path = safeJoin(app.dataDir / "music", name);
    // An unacceptable name and a non-audio name both get a plain 404.
    if (!path || !isAudioName(name)) return notFound(res);
    api::serveFile(req, res, *path);
  });
  r.handleJSON("POST /api/ui/hero", [&app](api::Request& req) { return uploadHero(app, req); });
  r.handleJSON("DELETE /api/ui/hero", [&app](api::Request&) -> Result<Json> {
    // The picture is removed only if one exists; the setting is cleared either way.
    if (auto old = heroImagePath(app); !old.empty()) {
      std::error_code ec;
      fs::remove(old, ec);
    }
    (void)updateSettings(app, [](Settings& s) { s.uiHero = false; });
    return uiState(app);
  });
  r.handleRaw("GET /api/ui/hero", [&app](api::Request& req, api::Response& res) {
    auto path = heroImagePath(app);
    if (path.empty()) return notFound(res);
    // The response may be cached for a year.
    res.setHeader("Cache-Control", "max-age=31536000");
    api::serveFile(req, res, path);
  });
}

}  // namespace tavro::ui
