#pragma once
// Instance routes: list, create, view, edit, delete, repair, open; launch, kill and the game log.
namespace tavro {
struct App;
namespace api {
class Router;
}
namespace instances {
void registerRoutes(api::Router& r, App& app);
}
}  // namespace tavro
