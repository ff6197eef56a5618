#pragma once
// Routes of the application object: quit and settings.
namespace tavro {
struct App;
namespace api {
class Router;
}
namespace app {
void registerRoutes(api::Router& r, App& app);
}
}  // namespace tavro
