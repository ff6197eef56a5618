// The whole API route table in one place: the frame's rows, then each module's (the
// spine's quit and settings rows come as a module).
#include "api/api.h"
#include "app/app.h"
#include "tasks/routes.h"

namespace tavro::api {

Router buildRouter(App& app) {
  Router r;
  registerRoutes(r, app);         // ping, state, open-url, manifest, lan
  tasks::registerRoutes(r, app);  // tasks/{id}, tasks/{id}/cancel
  for (const auto& m : app.modules) m->registerRoutes(r, app);
  return r;
}

}  // namespace tavro::api
