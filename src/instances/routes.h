#pragma once
// Instance routes: list, create, view, edit, delete, repair, open.
namespace tavro {
struct App;
namespace api {
class Router;
}
namespace instances {
void registerRoutes(api::Router& r, App& app);
}
}  // namespace tavro
