/*
 * Wires the desktop integration into the app. The constructor gives the instances module its
 * official-launch and deletion hooks, and gives the accounts module a callback that adds
 * official-launcher keys to its answer. registerRoutes serves the launch mode, taking over an
 * official profile, Bedrock detection, launch and import, and opening the Bedrock folder. A
 * Bedrock import is staged from the upload and committed, then processed by a background task
 * whose id is returned at once.
 */
#include "desktop/module.h"

#include "accounts/account.h"
#include "accounts/module.h"
#include "api/router.h"
#include "catalog/bedrock.h"
#include "core/json_fields.h"
#include "instances/instance.h"
#include "instances/module.h"
#include "platform/platform.h"
#include "util/uploads.h"

namespace tavro::desktop {
namespace fs = std::filesystem;

// The lambdas hold app by reference, so the App must outlive the modules that store these hooks.
DesktopModule::DesktopModule(App& app) {
  auto& instances = app.module<instances::InstancesModule>();
  instances.launchViaOfficial = [&app](const Context& ctx, Task& task, const Instance& inst) {
    return tavro::launchViaOfficial(app, ctx, task, inst);
  };
  instances.onDeleted = [&app](const std::string& id) { removeFromOfficial(app, id); };
  app.module<accounts::AccountsModule>().officialKeys = [&app](Json& answer) {
    answer["officialLauncher"] = bedrockInfo(app, false).officialLauncher;
    answer["officialProfiles"] = toJsonValue(officialProfiles(app));
  };
}

namespace {

// Stored one after another in upload order; the first failure ends the task.
Result<Json> importBedrock(App& app, api::Request& req) {
  // Uploads are staged under dataDir/bedrock and committed before the task starts, so the task
  // only reads files already in place.
  auto staged = saveUploads(req.ctx, req.uploadForm(), app.dataDir / "bedrock");
  if (!staged) return staged.error();
  if (staged->paths().empty()) return Error("файл не получен");
  if (auto st = staged->commit(); !st) return st.error();
  // The path list is captured by value because the staging object and the request are gone by the
  // time the task runs.
  auto task = app.tasks.Run("Импорт в Bedrock", [files = staged->paths()](const Context& ctx, Task& t) -> Status {
    for (const auto& f : files) {
      if (ctx.done()) return *ctx.err();
      if (auto st = importBedrockFile(&t, f); !st) return st;
    }
    return {};
  });
  return Json{{"taskId", task->ID()}};
}

}  // namespace

void DesktopModule::registerRoutes(api::Router& r, App& app) {
  r.handleJSON("POST /api/play-via", [&app](api::Request& req) -> Result<Json> {
    std::string mode;
    if (auto body = api::readBody(req)) jget(*body, "mode", mode);
    if (mode != "" && mode != "tavro" && mode != "official") return Error("неизвестный режим");
    // The mode is read before the update, so the answer holds the mode that was in effect before
    // this request. An empty mode passes the check and is stored as is.
    std::string before = launchMode(app);
    if (auto st = updateSettings(app, [&](Settings& s) { s.playVia = mode; }); !st) return st.error();
    return Json{{"mode", before}};
  });
  r.handleJSON("POST /api/accounts/from-official", [&app](api::Request& req) -> Result<Json> {
    std::string uuid;
    if (auto body = api::readBody(req)) jget(*body, "uuid", uuid);
    auto a = useOfficialProfile(app, uuid);
    if (!a) return a.error();
    return toJson(*a);
  });
  r.handleJSON("GET /api/bedrock", [&app](api::Request& req) -> Result<Json> {
    return toJson(bedrockInfo(app, req.queryValue("refresh") == "1"));
  });
  r.handleJSON("POST /api/bedrock/launch", [](api::Request& req) -> Result<Json> {
    bool preview = false;
    if (auto body = api::readBody(req)) jget(*body, "preview", preview);
    if (auto st = launchBedrock(preview); !st) return st.error();
    return Json();
  });
  r.handleJSON("POST /api/bedrock/import", [&app](api::Request& req) { return importBedrock(app, req); });
  r.handleJSON("POST /api/bedrock/open-folder", [&app](api::Request&) -> Result<Json> {
    fs::path folder = app.dataDir / "bedrock";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (auto st = platform::openFolder(folder); !st) return st.error();
    return Json();
  });
}

}  // namespace tavro::desktop
