#pragma once
// The route that merges instances as a task.
namespace tavro {

struct App;
namespace api {
class Router;
}

// POST /api/instances/merge
void registerMergeRoutes(api::Router& r, App& app);

}  // namespace tavro
