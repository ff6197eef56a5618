#include "modfix/fixer_routes.h"

#include "api/router.h"
#include "app/app.h"
#include "core/json_impl.h"
#include "game/game_manager.h"
#include "game/module.h"
#include "modfix/fixer.h"
#include "tasks/task.h"
#include "util/files.h"

namespace tavro {
namespace {

// A dry run in the request: nothing changes, so it needs no task.
Result<Json> check(App& app, api::Request& req) {
  auto inst = getInstance(app, req.param("id"));
  if (!inst) return inst.error();
  return toJson(checkInstance(app, req.ctx, nullptr, *inst, false));
}

// The last applied fix; an empty object before there is one. Only a stored instance's folder
// is looked into.
Result<Json> report(App& app, api::Request& req) {
  auto inst = getInstance(app, req.param("id"));
  if (!inst) return Json::object();
  auto stored = readJSON(instanceDir(app, inst->id) / "fix-report.json");
  if (!stored || !stored->is_object()) return Json::object();
  return *stored;
}

Result<Json> fix(App& app, api::Request& req) {
  auto inst = getInstance(app, req.param("id"));
  if (!inst) return inst.error();
  if (gameManager(app).IsRunning(inst->id)) return Error("сначала закройте игру");
  auto task = app.tasks.Run("Исправление модов «" + inst->name + "»", [&app, inst = *inst](const Context& ctx, Task& t) -> Status {
    FixReport rep = checkInstance(app, ctx, &t, inst, true);
    t.SetResult(Json{{"report", toJson(rep)}});
    return {};
  });
  return Json{{"taskId", task->ID()}};
}

}  // namespace

void registerFixerRoutes(api::Router& r, App& app) {
  r.handleJSON("GET /api/instances/{id}/check", [&app](api::Request& req) { return check(app, req); });
  r.handleJSON("GET /api/instances/{id}/report", [&app](api::Request& req) { return report(app, req); });
  r.handleJSON("POST /api/instances/{id}/fix", [&app](api::Request& req) { return fix(app, req); });
}

}  // namespace tavro
