#pragma once
// The routes of checking and fixing an instance's mods.
namespace tavro {

struct App;
namespace api {
class Router;
}

// GET /api/instances/{id}/check, GET /api/instances/{id}/report, POST /api/instances/{id}/fix
void registerFixerRoutes(api::Router& r, App& app);

}  // namespace tavro
