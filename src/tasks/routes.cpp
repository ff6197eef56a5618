/*
 * Exposes one task's view by id and its cancellation over the JSON API; the cancel route answers
 * null whether or not a task with that id exists.
 */
#include "tasks/routes.h"

#include "api/router.h"
#include "app/app.h"
#include "core/json_impl.h"

namespace tavro::tasks {

void registerRoutes(api::Router& r, App& app) {
  r.handleJSON("GET /api/tasks/{id}", [&app](api::Request& req) -> Result<Json> {
    auto task = app.tasks.Get(req.param("id"));
    if (!task) return Error("задача не найдена");
    return toJson(task->view());
  });
  r.handleJSON("POST /api/tasks/{id}/cancel", [&app](api::Request& req) -> Result<Json> {
    app.tasks.Cancel(req.param("id"));
    return Json(nullptr);
  });
}

}  // namespace tavro::tasks
