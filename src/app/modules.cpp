// Where the feature modules are composed: adding a module is its folder plus one line here.
// The order is the order of their routes and of their stop at quit (reversed).
#include "accounts/module.h"
#include "app/app.h"
#include "assistant/module.h"
#include "app/routes.h"
#include "catalog/module.h"
#include "desktop/module.h"
#include "game/module.h"
#include "instances/module.h"
#include "java/module.h"
#include "modfix/module.h"
#include "netreach/module.h"
#include "servers/module.h"
#include "ui/module.h"

namespace tavro {

void composeModules(App& app) {
  app.modules.push_back(std::make_unique<app::SettingsModule>());  // quit, settings
  app.modules.push_back(std::make_unique<ui::UiModule>());
  app.modules.push_back(std::make_unique<accounts::AccountsModule>());
  app.modules.push_back(std::make_unique<instances::InstancesModule>());
  app.modules.push_back(std::make_unique<game::GameModule>());
  app.modules.push_back(std::make_unique<java::JavaModule>());
  app.modules.push_back(std::make_unique<catalog::CatalogModule>());
  app.modules.push_back(std::make_unique<modfix::ModfixModule>());
  app.modules.push_back(std::make_unique<servers::ServersModule>(app));
  app.modules.push_back(std::make_unique<netreach::NetreachModule>(app));
  app.modules.push_back(std::make_unique<desktop::DesktopModule>(app));
  app.modules.push_back(std::make_unique<assistant::AssistantModule>());
}

}  // namespace tavro
