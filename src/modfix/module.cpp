#include "modfix/module.h"

#include "api/router.h"

namespace tavro::modfix {

void ModfixModule::registerRoutes(api::Router&, App&) {}

}  // namespace tavro::modfix
