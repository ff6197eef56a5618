// The whole API route table in one place: the frame's rows, then each module's (the
// spine's quit and settings rows come as a module), then the rows whose module has not
// landed yet ("функция ещё не готова").
#include "api/api.h"
#include "app/app.h"
#include "tasks/routes.h"

namespace tavro::api {

Router buildRouter(App& app) {
  Router r;
  registerRoutes(r, app);         // ping, state, open-url, manifest, lan
  tasks::registerRoutes(r, app);  // tasks/{id}, tasks/{id}/cancel
  for (const auto& m : app.modules) m->registerRoutes(r, app);
  for (const char* p : {
           "POST /api/instances/merge",
       })
    r.notReady(p);
  return r;
}

}  // namespace tavro::api
