#include "modfix/crash_routes.h"

#include <string>
#include <vector>

#include "api/router.h"
#include "app/app.h"
#include "core/json_fields.h"
#include "modfix/crash.h"
#include "tasks/task.h"

namespace tavro {
namespace {

// What the user ticked in the crash dialog.
struct CrashFixRequest {
  std::vector<std::string> disable;  // file names
  std::vector<std::string> install;  // mod ids
};

constexpr auto kRequestFields = fieldTable(
    field("disable", &CrashFixRequest::disable),
    field("install", &CrashFixRequest::install));

Result<Json> crash(App& app, api::Request& req) {
  auto inst = getInstance(app, req.param("id"));
  if (!inst) return inst.error();
  Json list = Json::array();
  for (const auto& s : crashSuspects(app, req.ctx, *inst)) list.push_back(toJson(s));
  return list;
}

// Runs while the game does too: a crashed game's record may still say it runs, and the
// repair only renames and adds files.
Result<Json> crashFix(App& app, api::Request& req) {
  auto inst = getInstance(app, req.param("id"));
  if (!inst) return inst.error();
  CrashFixRequest choice;
  if (auto body = api::readBody(req); body && body->is_object()) kRequestFields.read(*body, choice);
  auto task = app.tasks.Run("Исправление вылета «" + inst->name + "»",
                            [&app, inst = *inst, choice](const Context& ctx, Task& t) -> Status {
                              FixReport rep = applyCrashFix(app, ctx, &t, inst, choice.disable, choice.install);
                              t.SetResult(Json{{"report", toJson(rep)}});
                              return {};
                            });
  return Json{{"taskId", task->ID()}};
}

}  // namespace

void registerCrashRoutes(api::Router& r, App& app) {
  r.handleJSON("GET /api/instances/{id}/crash", [&app](api::Request& req) { return crash(app, req); });
  r.handleJSON("POST /api/instances/{id}/crash-fix", [&app](api::Request& req) { return crashFix(app, req); });
}

}  // namespace tavro
