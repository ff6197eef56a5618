// The whole API route table in one place: each module registers its rows, and rows whose
// module has not landed yet answer "функция ещё не готова".
#include "accounts/routes.h"
#include "api/api.h"
#include "app/routes.h"
#include "game/routes.h"
#include "instances/loader_versions.h"
#include "instances/routes.h"
#include "java/routes.h"
#include "tasks/routes.h"
#include "ui/routes.h"

namespace tavro::api {

Router buildRouter(App& app) {
  Router r;
  ui::registerRoutes(r, app);     // music, hero picture
  registerRoutes(r, app);         // ping, state, open-url, manifest, lan
  app::registerRoutes(r, app);    // quit, settings
  tasks::registerRoutes(r, app);  // tasks/{id}, tasks/{id}/cancel
  accounts::registerRoutes(r, app);
  instances::registerRoutes(r, app);
  instances::registerLoaderRoutes(r, app);
  game::registerRoutes(r, app);  // versions, launch, kill, game log
  java::registerRoutes(r, app);
  for (const char* p : {
           "GET /api/instances/{id}/content",
           "POST /api/instances/{id}/content/{action}",
           "POST /api/instances/{id}/upload",
           "GET /api/instances/{id}/check",
           "GET /api/instances/{id}/report",
           "POST /api/instances/{id}/fix",
           "GET /api/instances/{id}/crash",
           "POST /api/instances/{id}/crash-fix",
           "POST /api/instances/merge",
           "POST /api/import",
           "POST /api/play-via",
           "POST /api/accounts/from-official",
           "GET /api/bedrock",
           "POST /api/bedrock/launch",
           "POST /api/bedrock/import",
           "POST /api/bedrock/open-folder",
           "GET /api/content/search",
           "GET /api/content/versions",
           "POST /api/content/install",
           "GET /api/servers",
           "GET /api/server-versions",
           "POST /api/servers",
           "GET /api/servers/{id}",
           "PATCH /api/servers/{id}",
           "DELETE /api/servers/{id}",
           "POST /api/servers/{id}/{action}",
           "GET /api/servers/{id}/client-pack",
           "GET /api/servers/{id}/storm",
           "GET /api/storm-pack",
           "POST /api/tools/playit",
           "POST /api/assistant",
           "GET /api/servers/{id}/players",
           "GET /api/servers/{id}/log",
           "GET /api/servers/{id}/properties",
           "GET /api/servers/{id}/files",
       })
    r.notReady(p);
  return r;
}

}  // namespace tavro::api
