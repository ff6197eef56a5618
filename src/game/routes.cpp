/*
 * Registers GET /api/versions, which answers with the whole manifest as JSON, or with the error
 * when none can be had.
 */
#include "game/routes.h"

#include "api/router.h"
#include "app/app.h"
#include "core/json_impl.h"
#include "game/manifest.h"

namespace tavro::game {

void registerRoutes(api::Router& r, App& app) {
  r.handleJSON("GET /api/versions", [&app](api::Request& req) -> Result<Json> {
    auto m = manifest(req.ctx, app);
    if (!m) return m.error();
    return toJson(*m);
  });
}

}  // namespace tavro::game
