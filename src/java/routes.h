#pragma once
// GET /api/java: the Java installations found on the computer.

namespace tavro {
struct App;
namespace api {
class Router;
}
}  // namespace tavro

namespace tavro::java {

void registerRoutes(api::Router& r, App& app);

}  // namespace tavro::java
