#pragma once
// Account routes: the store, offline profiles and Microsoft sign-in.
namespace tavro {
struct App;
namespace api {
class Router;
}
namespace accounts {
void registerRoutes(api::Router& r, App& app);
}
}  // namespace tavro
