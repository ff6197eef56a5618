/*
 * Adds the account keys to the state snapshot: the active account's summary, or null when there is
 * none, and the launch mode that follows from it.
 */
#include "accounts/module.h"

#include "accounts/account.h"
#include "core/json_impl.h"

namespace tavro::accounts {

void AccountsModule::addState(App& app, const api::Request&, Json& state) {
  auto account = activeAccountSummary(app);
  state["account"] = account ? *account : Json();
  state["playMode"] = launchModeFor(getSettings(app).playVia, account.ok());
}

}  // namespace tavro::accounts
