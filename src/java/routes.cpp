#include "java/routes.h"

#include "api/router.h"
#include "core/json_fields.h"
#include "java/discovery.h"

namespace tavro::java {

void registerRoutes(api::Router& r, App& app) {
  // Only "1" asks for a fresh scan; any other value answers from the cache.
  r.handleJSON("GET /api/java", [&app](api::Request& req) -> Result<Json> {
    return toJsonValue(findInstalledJavas(app, req.queryValue("refresh") == "1"));
  });
}

}  // namespace tavro::java
