#pragma once
// Routes of game versions: the version list.
namespace tavro {
struct App;
namespace api {
class Router;
}
namespace game {
void registerRoutes(api::Router& r, App& app);
}
}  // namespace tavro
