#pragma once
// The routes of crash analysis: the suspects of an instance's last crash and the repair the
// user chose from them.
namespace tavro {

struct App;
namespace api {
class Router;
}

// GET /api/instances/{id}/crash, POST /api/instances/{id}/crash-fix
void registerCrashRoutes(api::Router& r, App& app);

}  // namespace tavro
