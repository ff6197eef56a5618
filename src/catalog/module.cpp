#include "catalog/module.h"

#include <charconv>

#include "api/router.h"
#include "catalog/install.h"
#include "catalog/modpack.h"
#include "catalog/search.h"
#include "core/json_fields.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "util/ids.h"
#include "util/uploads.h"

namespace tavro::catalog {
namespace {

// A whole decimal number; anything else counts as 0.
int64_t offsetOf(const std::string& text) {
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc() && end == text.data() + text.size() ? n : 0;
}

Result<Json> search(App& app, api::Request& req) {
  SearchQuery q{req.queryValue("type"),   req.queryValue("q"),    req.queryValue("version"),
                req.queryValue("loader"), req.queryValue("sort"), offsetOf(req.queryValue("offset")),
                req.queryValue("server") == "1"};
  auto found = searchContent(req.ctx, app, req.queryValue("source"), q);
  if (!found) return found.error();
  return toJson(*found);
}

Result<Json> versions(App& app, api::Request& req) {
  auto list = contentVersions(req.ctx, app, req.queryValue("source"), req.queryValue("id"), req.queryValue("type"),
                              req.queryValue("version"), req.queryValue("loader"));
  if (!list) return list.error();
  return toJsonValue(*list);
}

// The target is checked in the request, so a wrong one is answered at once; modpacks make an
// instance of their own and Bedrock content goes to the Bedrock client.
Result<Json> install(App& app, api::Request& req) {
  auto body = api::readBody(req);
  if (!body) return body.error();
  InstallRequest r;
  fromJson(*body, r);
  if (r.type != "modpack" && r.type != "bedrock")
    if (auto target = resolveTarget(app, r.target.kind, r.target.id, r.target.world, r.type); !target)
      return target.error();
  auto task = app.tasks.Run("Установка «" + r.title + "»", [&app, r](const Context& ctx, Task& t) {
    return installContent(app, ctx, &t, r);
  });
  return Json{{"taskId", task->ID()}};
}

// Each upload gets a folder of its own, removed with everything in it when the import ends:
// two uploads of one name never meet, and only the first file of a form is imported.
Result<Json> importPack(App& app, api::Request& req) {
  auto form = req.uploadForm();
  if (!form) return Error("файл не получен");
  namespace fs = std::filesystem;
  const fs::path folder = app.dataDir / "cache" / "imports" / randID(3);
  auto staged = saveUploads(req.ctx, form, folder);
  std::error_code ignored;
  if (staged && staged->paths().empty()) staged = Error("файл не получен");
  if (staged)
    if (auto st = staged->commit(); !st) staged = st.error();
  if (!staged) {
    fs::remove_all(folder, ignored);
    return staged.error();
  }
  const fs::path file = staged->paths().front();
  auto task = app.tasks.Run("Импорт сборки " + pathToUtf8(file.filename()),
                            [&app, folder, file](const Context& ctx, Task& t) -> Status {
                              auto inst = importModpackArchive(app, ctx, &t, file, pathToUtf8(file.stem()));
                              std::error_code ignored;
                              fs::remove_all(folder, ignored);
                              if (!inst) return inst.error();
                              return {};
                            });
  return Json{{"taskId", task->ID()}};
}

}  // namespace

void CatalogModule::registerRoutes(api::Router& r, App& app) {
  r.handleJSON("GET /api/content/search", [&app](api::Request& req) { return search(app, req); });
  r.handleJSON("GET /api/content/versions", [&app](api::Request& req) { return versions(app, req); });
  r.handleJSON("POST /api/content/install", [&app](api::Request& req) { return install(app, req); });
  r.handleJSON("POST /api/import", [&app](api::Request& req) { return importPack(app, req); });
}

}  // namespace tavro::catalog
