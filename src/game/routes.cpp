#include "game/routes.h"

#include <charconv>

#include "api/router.h"
#include "app/app.h"
#include "core/json_impl.h"
#include "game/launch.h"
#include "game/manifest.h"
#include "accounts/account.h"
#include "api/router.h"
#include "game/module.h"
#include "instances/instance.h"
#include "tasks/log_buffer.h"
#include "tasks/task.h"

namespace tavro::game {

void registerRoutes(api::Router& r, App& app) {
  r.handleJSON("GET /api/versions", [&app](api::Request& req) -> Result<Json> {
    auto m = manifest(req.ctx, app);
    if (!m) return m.error();
    return toJson(*m);
  });
  r.handleJSON("POST /api/instances/{id}/launch", [&app](api::Request& req) -> Result<Json> {
    auto inst = getInstance(app, req.param("id"));
    if (!inst) return inst.error();
    if (!inst->installed) return Error("сборка ещё устанавливается");
    if (launchMode(app) == "official") {
      // The hand-over to the official launcher arrives with the desktop integration.
      auto task = app.tasks.Run("Открываю «" + inst->name + "» в Minecraft Launcher", [](const Context&, Task&) -> Status {
        return Error("запуск через Minecraft Launcher: функция ещё не готова");
      });
      return Json{{"mode", "official"}, {"taskId", task->ID()}};
    }
    if (auto acc = activeAccountSummary(app); !acc) return acc.error();
    auto task = app.tasks.Run("Запуск «" + inst->name + "»", [&app, inst = *inst](const Context& ctx, Task& t) {
      return launchInstance(app, ctx, &t, inst);
    });
    return Json{{"mode", "tavro"}, {"taskId", task->ID()}};
  });
  r.handleJSON("POST /api/instances/{id}/kill", [&app](api::Request& req) -> Result<Json> {
    gameManager(app).Kill(req.param("id"));
    return Json();
  });
  r.handleJSON("GET /api/instances/{id}/log", [&app](api::Request& req) -> Result<Json> {
    auto game = gameManager(app).Get(req.param("id"));
    if (!game) return Json{{"lines", Json::array()}, {"next", 0}};
    // Anything that is not a whole decimal number reads from the start.
    std::string q = req.queryValue("since");
    int64_t since = 0;
    if (auto [end, ec] = std::from_chars(q.data(), q.data() + q.size(), since); ec != std::errc() || end != q.data() + q.size())
      since = 0;
    auto chunk = game->log->Since(since);
    return Json{{"lines", chunk.lines}, {"next", chunk.next}};
  });
}

}  // namespace tavro::game
