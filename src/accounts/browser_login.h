#pragma once
// Microsoft sign-in in the system browser (authorisation code with PKCE): the launcher opens
// the identity platform's page, which sends the browser back to the launcher's own "/" with a
// code; the code is exchanged on that request and the result shown as a small page.
#include <mutex>
#include <optional>
#include <string>

#include "accounts/microsoft.h"
#include "api/http.h"
#include "core/clock.h"
#include "core/error.h"

namespace tavro {

struct App;

// The sign-in waiting for its redirect.
struct PendingBrowserLogin {
  std::string state;     // 24 hex digits, compared with the redirect's
  std::string verifier;  // 64 hex digits, the PKCE code verifier
  std::string redirect;  // http://localhost:<port>
  std::string clientId;
  clock::TimePoint expires;  // a redirect later than this is stale
};

// At most one pending sign-in per App; a new start replaces it, a redirect takes it.
class BrowserLoginSlot {
 public:
  void put(PendingBrowserLogin p);
  // The pending sign-in, which is no longer pending afterwards.
  std::optional<PendingBrowserLogin> take();

 private:
  std::mutex mu_;
  std::optional<PendingBrowserLogin> pending_;
};

// Records a new pending sign-in, sets the state "browser" with the authorisation address
// (a device-code sign-in in progress is cancelled) and opens that address; the state's view.
Result<LoginState::View> startBrowserLogin(App& app, const std::string& email);
// Answers the browser's redirect: once per start, with the matching state, before the
// sign-in expires; anything else only shows that the link is stale.
void handleAuthCallback(App& app, api::Request& req, api::Response& res);
// The result page; `text` is shown as text (HTML-escaped).
void authPage(api::Response& res, bool ok, const std::string& text);

}  // namespace tavro
