/*
 * Registers a POST route that checks a merge request, then starts mergeInstances as a background
 * task and at once replies with the task id. The task stores the fix report and the merged
 * instance's id as its result.
 */
#include "modfix/merge_routes.h"

#include <string>
#include <vector>

#include "api/router.h"
#include "app/app.h"
#include "core/json_fields.h"
#include "modfix/merge.h"
#include "tasks/task.h"

namespace tavro {
namespace {

struct MergeRequest {
  std::string name;
  std::string base;
  std::vector<std::string> others;
};

constexpr auto kRequestFields = fieldTable(
    field("name", &MergeRequest::name),
    field("base", &MergeRequest::base),
    field("others", &MergeRequest::others));

Result<Json> merge(App& app, api::Request& req) {
  auto body = api::readBody(req);
  if (!body) return body.error();
  MergeRequest m;
  // A body that is not an object leaves every field empty, and the next check then refuses it.
  if (body->is_object()) kRequestFields.read(*body, m);
  if (m.base.empty() || m.others.empty()) return Error("выберите основную сборку и хотя бы одну для добавления");
  // A bad base id fails the request itself rather than the task.
  if (auto base = getInstance(app, m.base); !base) return base.error();
  // The request is copied into the task, which outlives this handler.
  auto task = app.tasks.Run("Объединение сборок", [&app, m](const Context& ctx, Task& t) -> Status {
    auto merged = mergeInstances(app, ctx, &t, m.name, m.base, m.others);
    if (!merged) return merged.error();
    t.SetResult(Json{{"report", toJson(merged->report)}, {"instance", merged->instance.id}});
    return {};
  });
  return Json{{"taskId", task->ID()}};
}

}  // namespace

void registerMergeRoutes(api::Router& r, App& app) {
  r.handleJSON("POST /api/instances/merge", [&app](api::Request& req) { return merge(app, req); });
}

}  // namespace tavro
