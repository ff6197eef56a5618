/*
 * Maps three HTTP routes onto the content operations of one instance's game folder: listing a
 * folder, toggling or deleting one file, and uploading files. Each handler first loads the
 * instance record named by the {id} path parameter, so an unknown id fails before the disk is
 * touched. It then passes the instance's game folder as the content root. Folder and file names
 * come straight from the request; the content functions check them, and upload also checks its own
 * folder.
 */
#include "instances/content_routes.h"

#include "api/router.h"
#include "app/app.h"
#include "core/json_fields.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "instances/content.h"
#include "instances/instance.h"
#include "util/uploads.h"

namespace tavro::instances {
namespace {

Result<Json> list(App& app, api::Request& req) {
  auto inst = getInstance(app, req.param("id"));
  if (!inst) return inst.error();
  // The "kind" query value is the folder name; listContent refuses anything outside the content
  // folders.
  auto files = listContent(instanceGameDir(app, *inst), req.queryValue("kind"));
  if (!files) return files.error();
  return toJsonValue(*files);
}

Result<Json> change(App& app, api::Request& req) {
  auto inst = getInstance(app, req.param("id"));
  if (!inst) return inst.error();
  std::string action = req.param("action");
  if (action != "toggle" && action != "delete") return Error("неизвестное действие");
  std::string kind, file;
  // A body that cannot be read leaves kind and file empty, and the content call then fails on the
  // empty folder name.
  if (auto body = api::readBody(req)) {
    jget(*body, "kind", kind);
    jget(*body, "file", file);
  }
  auto root = instanceGameDir(app, *inst);
  auto st = action == "toggle" ? toggleContent(root, kind, file) : deleteContent(root, kind, file);
  if (!st) return st.error();
  return Json();
}

// Worlds arrive as folders, never as uploads.
Result<Json> upload(App& app, api::Request& req) {
  auto inst = getInstance(app, req.param("id"));
  if (!inst) return inst.error();
  std::string kind = req.queryValue("kind");
  // "saves" is a content folder, yet uploads into it are refused.
  if (!isContentFolder(kind) || kind == "saves") return Error("в эту папку нельзя загружать");
  auto staged = saveUploads(req.ctx, req.uploadForm(), instanceGameDir(app, *inst) / pathFromUtf8(kind));
  if (!staged) return staged.error();
  if (auto st = staged->commit(); !st) return st.error();
  Json names = Json::array();
  // Names are returned only after commit succeeds; each is the file name part of a staged path.
  for (const auto& path : staged->paths()) names.push_back(pathToUtf8(path.filename()));
  return names;
}

}  // namespace

void registerContentRoutes(api::Router& r, App& app) {
  r.handleJSON("GET /api/instances/{id}/content", [&app](api::Request& req) { return list(app, req); });
  r.handleJSON("POST /api/instances/{id}/content/{action}", [&app](api::Request& req) { return change(app, req); });
  r.handleJSON("POST /api/instances/{id}/upload", [&app](api::Request& req) { return upload(app, req); });
}

}  // namespace tavro::instances
