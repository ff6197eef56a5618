/*
 * Hooks the mod-repair module into the API router by registering its fixer, crash and merge
 * routes, in that order.
 */
#include "modfix/module.h"

#include "api/router.h"
#include "modfix/crash_routes.h"
#include "modfix/fixer_routes.h"
#include "modfix/merge_routes.h"

namespace tavro::modfix {

void ModfixModule::registerRoutes(api::Router& r, App& app) {
  registerFixerRoutes(r, app);
  registerCrashRoutes(r, app);
  registerMergeRoutes(r, app);
}

}  // namespace tavro::modfix
