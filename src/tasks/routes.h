#pragma once
// GET /api/tasks/{id} and POST /api/tasks/{id}/cancel.

namespace tavro {
struct App;
namespace api {
class Router;
}
}  // namespace tavro

namespace tavro::tasks {

void registerRoutes(api::Router& r, App& app);

}  // namespace tavro::tasks
