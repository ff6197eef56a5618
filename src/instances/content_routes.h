#pragma once
// Content folder routes of an instance: list, toggle or delete a file, upload files.
namespace tavro {
struct App;
namespace api {
class Router;
}
namespace instances {
void registerContentRoutes(api::Router& r, App& app);
}
}  // namespace tavro
