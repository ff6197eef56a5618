/*
 * Registers the account HTTP routes: listing the store, adding offline profiles, selecting and
 * deleting accounts, and starting, polling and cancelling a Microsoft sign-in. Each handler reads
 * current settings or accounts on every call and writes through updateSettings, so nothing is
 * cached between requests.
 */
#include "accounts/routes.h"

#include "accounts/account.h"
#include "accounts/browser_login.h"
#include "accounts/microsoft.h"
#include "accounts/module.h"
#include "api/router.h"
#include "app/app.h"
#include "core/json_fields.h"

namespace tavro::accounts {

void registerRoutes(api::Router& r, App& app) {
  r.handleJSON("GET /api/accounts", [&app](api::Request&) -> Result<Json> {
    Settings s = getSettings(app);
    Json answer{{"accounts", toJsonValue(accountViews(app))},
                {"hasClientId", !s.msClientId.empty()},
                {"playVia", s.playVia},
                {"mode", launchMode(app)},
                {"officialLauncher", false},
                {"windows", true},
                {"officialProfiles", Json::array()}};
    // The defaults above ("officialLauncher" false, empty "officialProfiles") stay in the answer
    // unless the hook is set and overwrites them.
    if (auto& official = app.module<AccountsModule>().officialKeys) official(answer);
    return answer;
  });
  r.handleJSON("POST /api/accounts/offline", [&app](api::Request& req) -> Result<Json> {
    std::string name;
    // When the body is missing or has no "name", an empty name goes to addOfflineAccount, which
    // decides what to do with it.
    if (auto body = api::readBody(req)) jget(*body, "name", name);
    auto a = addOfflineAccount(app, name);
    if (!a) return a.error();
    return toJson(*a);
  });
  r.handleJSON("POST /api/accounts/{uuid}/select", [&app](api::Request& req) -> Result<Json> {
    std::string uuid = req.param("uuid");
    auto list = loadAccounts(app);
    // Checked first so the activeAccount setting is only ever set to a uuid that exists in the
    // store.
    if (std::none_of(list.begin(), list.end(), [&](const Account& a) { return a.uuid == uuid; }))
      return Error("аккаунт не найден");
    if (auto st = updateSettings(app, [&](Settings& s) { s.activeAccount = uuid; }); !st) return st.error();
    return Json();
  });
  r.handleJSON("DELETE /api/accounts/{uuid}", [&app](api::Request& req) -> Result<Json> {
    std::string uuid = req.param("uuid");
    if (auto st = removeAccount(app, uuid); !st) return st.error();
    // Deleting the active account hands the selection to the first remaining account, or to an
    // empty uuid when none is left; a failure to save that is ignored, since the removal already
    // succeeded.
    if (getSettings(app).activeAccount == uuid) {
      auto rest = loadAccounts(app);
      std::string next = rest.empty() ? "" : rest.front().uuid;
      (void)updateSettings(app, [&](Settings& s) { s.activeAccount = next; });
    }
    return Json();
  });
  r.handleJSON("POST /api/accounts/microsoft", [&app](api::Request& req) -> Result<Json> {
    std::string mode, email;
    if (auto body = api::readBody(req)) {
      jget(*body, "mode", mode);
      jget(*body, "email", email);
    }
    // The browser comes back to this computer's loopback address, so only a request from
    // this computer can use it; other devices sign in by code.
    auto v = mode == "browser" && api::isLocalRequest(req) ? startBrowserLogin(app, email) : startMicrosoftLogin(app);
    if (!v) return v.error();
    return toJson(*v);
  });
  r.handleSignInReturn([&app](api::Request& req, api::Response& res) { handleAuthCallback(app, req, res); });
  // The web client polls this while a device-code sign-in runs to pick up the code, status and
  // final name.
  r.handleJSON("GET /api/accounts/microsoft", [&app](api::Request&) -> Result<Json> { return toJson(loginState(app).view()); });
  r.handleJSON("DELETE /api/accounts/microsoft", [&app](api::Request&) -> Result<Json> {
    loginState(app).cancelToIdle();
    return Json();
  });
}

}  // namespace tavro::accounts
