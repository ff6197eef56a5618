#pragma once
// The user's music files and the home-screen picture.
namespace tavro {
struct App;
namespace api {
class Router;
}
namespace ui {
void registerRoutes(api::Router& r, App& app);
}
}  // namespace tavro
