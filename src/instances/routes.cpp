/*
 * Turns HTTP requests on instance paths into calls on the instance store, the task runner and the
 * game manager, and answers with JSON. Handlers that do slow work (install, repair, launch) check
 * the request first and then hand the work to app.tasks.Run. They reply at once with the task's
 * ID, so the client follows the task instead of waiting. Each task lambda captures its own copy of
 * the Instance and a reference to the App. gameLog reads a running game's log by a cursor that the
 * client passes back on each call.
 */
#include "instances/routes.h"

#include <charconv>

#include "accounts/account.h"
#include "game/module.h"
#include "api/router.h"
#include "app/app.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "game/prepare.h"
#include "game/versions.h"
#include "instances/content.h"
#include "instances/instance.h"
#include "instances/launch.h"
#include "instances/loader_install.h"
#include "instances/module.h"
#include "platform/platform.h"
#include "tasks/log_buffer.h"
#include "tasks/task.h"
#include "util/text.h"

namespace tavro::instances {
namespace {

Result<Json> create(App& app, api::Request& req) {
  auto body = api::readBody(req);
  // A missing or unreadable body counts as empty JSON, so such a request ends on the "choose a
  // version" error rather than on a body error.
  Json b = body ? *body : Json();
  std::string name, mcVersion, loader, loaderVersion;
  jget(b, "name", name);
  jget(b, "mcVersion", mcVersion);
  jget(b, "loader", loader);
  jget(b, "loaderVersion", loaderVersion);
  // Only mcVersion is required. loader may be empty, and loaderVersion is validated only when one
  // is given.
  if (mcVersion.empty()) return Error("выберите версию Minecraft");
  if (auto st = checkVersionId(mcVersion); !st) return st.error();
  if (!loaderVersion.empty())
    if (auto st = checkLoaderVersion(loaderVersion); !st) return st.error();
  Instance inst = newInstance(name, mcVersion, loader, loaderVersion);
  // The record is saved before the install task starts, so it is listed while installing, and a
  // failed save starts no task.
  if (auto st = saveInstance(app, inst); !st) return st.error();
  // The task gets its own copy of the instance, and the reply carries both the view and the task
  // ID.
  auto task = app.tasks.Run("Установка «" + inst.name + "»", [&app, inst](const Context& ctx, Task& t) {
    return installInstance(app, ctx, &t, inst);
  });
  return Json{{"instance", instanceView(app, inst)}, {"taskId", task->ID()}};
}

Result<Json> patch(App& app, api::Request& req) {
  std::string id = req.param("id");
  // The existence check comes first, so an unknown id gives getInstance's error before the body is
  // read.
  if (auto inst = getInstance(app, id); !inst) return inst.error();
  auto body = api::readBody(req);
  if (!body) return body.error();
  auto inst = updateInstance(app, id, [&](Instance& i) -> Status {
    std::string name;
    // The name is replaced only when it is present and not blank after trimming, so "  " keeps the
    // old name; the stored name is the trimmed text.
    if (jget(*body, "name", name) && !trim(name).empty()) i.name = std::string(trim(name));
    jget(*body, "memoryMB", i.memoryMB);
    jget(*body, "jvmArgs", i.jvmArgs);
    jget(*body, "javaPath", i.javaPath);
    jget(*body, "color", i.color);
    return {};
  });
  if (!inst) return inst.error();
  return instanceView(app, *inst);
}

Result<Json> repair(App& app, api::Request& req) {
  auto inst = getInstance(app, req.param("id"));
  if (!inst) return inst.error();
  auto task = app.tasks.Run("Проверка «" + inst->name + "»", [&app, inst = *inst](const Context& ctx, Task& t) -> Status {
    // An instance with no version id, or one not marked installed, gets the whole install again;
    // otherwise only the version's files in its game folder are prepared anew.
    if (inst.versionId.empty() || !inst.installed) return installInstance(app, ctx, &t, inst);
    auto p = prepareVersion(app, ctx, &t, inst.versionId, instanceGameDir(app, inst), true, inst.javaPath);
    // The prepared result is dropped; only its failure matters to the task.
    if (!p) return p.error();
    return {};
  });
  return Json{{"taskId", task->ID()}};
}

Result<Json> launch(App& app, api::Request& req) {
  auto inst = getInstance(app, req.param("id"));
  if (!inst) return inst.error();
  // Launch is refused while the installed flag is unset, which covers a running first install.
  if (!inst->installed) return Error("сборка ещё устанавливается");
  if (launchMode(app) == "official") {
    auto task = app.tasks.Run("Открываю «" + inst->name + "» в Minecraft Launcher", [&app, inst = *inst](const Context& ctx, Task& t) -> Status {
      // The callback is looked up when the task runs, so an unset integration fails the task
      // rather than the request.
      auto& via = app.module<InstancesModule>().launchViaOfficial;
      if (!via) return Error("запуск через Minecraft Launcher здесь недоступен");
      return via(ctx, t, inst);
    });
    return Json{{"mode", "official"}, {"taskId", task->ID()}};
  }
  // Outside official mode an active account is required before any task starts, so a missing
  // account fails the request itself.
  if (auto acc = activeAccountSummary(app); !acc) return acc.error();
  auto task = app.tasks.Run("Запуск «" + inst->name + "»", [&app, inst = *inst](const Context& ctx, Task& t) {
    return launchInstance(app, ctx, &t, inst);
  });
  return Json{{"mode", "tavro"}, {"taskId", task->ID()}};
}

Json gameLog(App& app, api::Request& req) {
  auto game = gameManager(app).Get(req.param("id"));
  // With no running game for the id, the reply is an empty page with cursor 0.
  if (!game) return Json{{"lines", Json::array()}, {"next", 0}};
  // Anything that is not a whole decimal number reads from the start.
  std::string q = req.queryValue("since");
  int64_t since = 0;
  // For example, "42" gives 42, while "", "abc" and "12abc" give 0 (the last stops parsing before
  // the string's end).
  if (auto [end, ec] = std::from_chars(q.data(), q.data() + q.size(), since); ec != std::errc() || end != q.data() + q.size())
    since = 0;
  // The chunk holds the lines after the cursor, and next is the value the client sends as since on
  // its following call.
  auto chunk = game->log->Since(since);
  return Json{{"lines", chunk.lines}, {"next", chunk.next}};
}

}  // namespace

void registerRoutes(api::Router& r, App& app) {
  r.handleJSON("GET /api/instances", [&app](api::Request&) -> Result<Json> {
    Json list = Json::array();
    for (const auto& i : listInstances(app)) list.push_back(instanceView(app, i));
    return list;
  });
  r.handleJSON("POST /api/instances", [&app](api::Request& req) { return create(app, req); });
  r.handleJSON("GET /api/instances/{id}", [&app](api::Request& req) -> Result<Json> {
    auto inst = getInstance(app, req.param("id"));
    if (!inst) return inst.error();
    Json v = instanceView(app, *inst);
    // Only the single-instance view adds dir, the game folder as UTF-8 text; the list omits it.
    v["dir"] = pathToUtf8(instanceGameDir(app, *inst));
    return v;
  });
  r.handleJSON("PATCH /api/instances/{id}", [&app](api::Request& req) { return patch(app, req); });
  r.handleJSON("DELETE /api/instances/{id}", [&app](api::Request& req) -> Result<Json> {
    if (auto st = deleteInstance(app, req.param("id")); !st) return st.error();
    return Json();
  });
  r.handleJSON("POST /api/instances/{id}/repair", [&app](api::Request& req) { return repair(app, req); });
  r.handleJSON("POST /api/instances/{id}/open", [&app](api::Request& req) -> Result<Json> {
    auto inst = getInstance(app, req.param("id"));
    if (!inst) return inst.error();
    auto dir = instanceGameDir(app, *inst);
    std::string kind = req.queryValue("kind");
    // kind is appended only when isContentFolder accepts it; any other or empty kind opens the
    // game folder itself.
    if (isContentFolder(kind)) dir /= pathFromUtf8(kind);
    if (auto st = platform::openFolder(dir); !st) return st.error();
    return Json();
  });
  r.handleJSON("POST /api/instances/{id}/launch", [&app](api::Request& req) { return launch(app, req); });
  r.handleJSON("POST /api/instances/{id}/kill", [&app](api::Request& req) -> Result<Json> {
    // The reply is empty JSON whether or not a game was running.
    gameManager(app).Kill(req.param("id"));
    return Json();
  });
  r.handleJSON("GET /api/instances/{id}/log", [&app](api::Request& req) -> Result<Json> { return gameLog(app, req); });
}

}  // namespace tavro::instances
