#pragma once
// The accounts module: the account store's routes, the Microsoft sign-in in progress (device
// code or browser), and
// the account part of the state snapshot (the active account and the launch mode).
#include <functional>

#include "accounts/browser_login.h"
#include "accounts/microsoft.h"
#include "accounts/routes.h"
#include "app/app.h"

namespace tavro::accounts {

class AccountsModule final : public Module {
 public:
  LoginState login;
  BrowserLoginSlot browserLogin;
  // Set by the desktop integration: fills "officialLauncher" and "officialProfiles" of
  // GET /api/accounts.
  std::function<void(Json& answer)> officialKeys;

  void registerRoutes(api::Router& r, App& app) override { accounts::registerRoutes(r, app); }
  void addState(App& app, const api::Request& req, Json& state) override;
  void stop() override { login.cancelToIdle(); }
};

}  // namespace tavro::accounts

namespace tavro {
inline LoginState& loginState(App& app) { return app.module<accounts::AccountsModule>().login; }
}  // namespace tavro
