/*
 * Maps file extensions to content types and answers requests for files, either from the web client
 * embedded in the binary or from disk. Embedded files are indexed by path once, on first use, each
 * with an entity tag from the first 16 hex digits of its SHA-1, so serveStatic can answer a
 * matching If-None-Match with 304 and no body. serveFile instead derives a Last-Modified date from
 * the file's write time and compares it as text with If-Modified-Since. For a disk file it leaves
 * the path in the response instead of loading the bytes here.
 */
#include "api/static_files.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <system_error>

#include "api/router.h"
#include "core/time.h"
#include "core/utf8_path.h"
#include "util/ids.h"
#include "web/assets.h"

namespace tavro::api {
namespace {

// Takes the extension from the last path segment only, so a dot in a folder name is ignored:
// "a.b/readme" gives "" and "x/Logo.PNG" gives ".png". The dot is kept so results match the keys
// of contentTypeFor's table.
std::string lowerExt(std::string_view name) {
  auto slash = name.find_last_of('/');
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// serveFile both sends this text as Last-Modified and compares If-Modified-Since against it, so
// both must come from this one function.
std::string httpDate(std::time_t t) {
  std::tm tm = utcCalendar(t);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

struct EmbeddedFile {
  std::string_view data;
  std::string etag;
};

// The embedded files by path, with their entity tags computed once.
const std::map<std::string, EmbeddedFile, std::less<>>& embedded() {
  // A function-local static is initialised once, on first call, and C++ makes that initialisation
  // thread-safe, so concurrent first requests hash the assets only once.
  static const auto files = [] {
    std::map<std::string, EmbeddedFile, std::less<>> m;
    for (const auto& a : web::assets())
      m[std::string(a.path)] = EmbeddedFile{a.data, "\"" + sha1Hex(a.data).substr(0, 16) + "\""};
    return m;
  }();
  return files;
}

}  // namespace

std::string contentTypeFor(std::string_view name) {
  static const std::map<std::string, std::string, std::less<>> types = {
      {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},    {".json", "application/json"},
      {".svg", "image/svg+xml"},              {".png", "image/png"},
      {".jpg", "image/jpeg"},                 {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},                  {".webp", "image/webp"},
      {".ico", "image/x-icon"},               {".ttf", "font/ttf"},
      {".woff", "font/woff"},                 {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},  {".mp3", "audio/mpeg"},
      {".ogg", "audio/ogg"},                  {".opus", "audio/ogg"},
      {".wav", "audio/wav"},                  {".m4a", "audio/mp4"},
      {".flac", "audio/flac"},                {".webm", "audio/webm"},
      {".zip", "application/zip"},            {".webmanifest", "application/manifest+json"},
  };
  // Names with no extension or an unlisted one fall back to application/octet-stream.
  auto it = types.find(lowerExt(name));
  return it == types.end() ? "application/octet-stream" : it->second;
}

// The three headers are set first so they go with every answer, 404, 405 and 304 included. A path
// missing from the embedded map is 404 whatever the method; a known path with a method other than
// GET or HEAD is 405.
void serveStatic(Request& req, Response& res) {
  res.setHeader("Cache-Control", "no-cache");
  res.setHeader("X-Content-Type-Options", "nosniff");
  res.setHeader("Referrer-Policy", "no-referrer");
  std::string path = req.path == "/" ? "/index.html" : req.path;
  const auto& files = embedded();
  auto it = files.find(path);
  if (it == files.end() || (req.method != "GET" && req.method != "HEAD")) {
    sendText(res, it == files.end() ? 404 : 405, it == files.end() ? "404 page not found\n" : "Method Not Allowed\n");
    return;
  }
  // The ETag is sent on 304 too, so the client keeps the tag it revalidates with.
  res.setHeader("ETag", it->second.etag);
  if (req.header("If-None-Match") == it->second.etag) {
    res.status = 304;
    return;
  }
  res.status = 200;
  res.contentType = contentTypeFor(path);
  res.body = std::string(it->second.data);
}

void serveFile(Request& req, Response& res, const std::filesystem::path& path) {
  std::error_code ec;
  // status follows symlinks, so a link to a regular file is served and a link to a folder is 404;
  // any error querying the path is also 404.
  auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::is_regular_file(status)) {
    sendText(res, 404, "404 page not found\n");
    return;
  }
  // When the write time can't be read, no Last-Modified is sent and no 304 is possible; the file
  // is still served.
  auto mtime = std::filesystem::last_write_time(path, ec);
  if (!ec) {
    // The file_clock time is converted to system time and cut to whole seconds, the resolution of
    // an HTTP date, so a client echoing the date back matches exactly.
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::file_clock::to_sys(mtime).time_since_epoch())
                    .count();
    std::string lm = httpDate(static_cast<std::time_t>(secs));
    res.setHeader("Last-Modified", lm);
    if (req.header("If-Modified-Since") == lm) {
      res.status = 304;
      return;
    }
  }
  res.status = 200;
  // The type comes from the file name on disk, not from the request path.
  res.contentType = contentTypeFor(pathToUtf8(path.filename()));
  res.filePath = path;
}

}  // namespace tavro::api
