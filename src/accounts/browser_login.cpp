/*
 * Runs the Microsoft sign-in through the system browser with PKCE. startBrowserLogin builds a
 * pending record (state, verifier, redirect, client id, expiry), stores it in the App's single
 * BrowserLoginSlot, switches the shared login view to "browser" and opens the authorisation
 * address. handleAuthCallback takes that record when the redirect arrives, checks it, exchanges
 * the code and runs the Xbox and Minecraft chain through finishMicrosoftLogin. Both sides report
 * in the same LoginState the device-code flow uses, and the browser gets its result as a page from
 * authPage.
 */
#include "accounts/browser_login.h"

#include <chrono>
#include <utility>

#include "accounts/module.h"
#include "app/app.h"
#include "core/json_impl.h"
#include "platform/crypto.h"
#include "platform/platform.h"
#include "remote/http_client.h"
#include "util/ids.h"
#include "util/text.h"

namespace tavro {
namespace {

// How long the user has on the Microsoft page: as long as a device-code sign-in.
constexpr auto kPendingLimit = std::chrono::seconds(960);
// The code exchange and the whole service chain, while the browser waits for the page.
constexpr auto kExchangeLimit = std::chrono::seconds(120);
// Shown for every redirect with no pending sign-in, a late arrival or a different state.
constexpr const char* kStale = "Ссылка устарела. Начните вход в лаунчере заново.";

// Makes the S256 challenge: SHA-256 of the verifier, base64url-encoded without padding. Only this
// goes into the address; the verifier itself is sent later with the code exchange.
std::string pkceChallenge(const std::string& verifier) {
  platform::Digest d(platform::DigestKind::sha256);
  d.update(verifier);
  return base64URLNoPad(d.finish());
}

// Works in one pass per character, so an inserted entity is never escaped twice; e.g. "a<b&c"
// becomes "a&lt;b&amp;c".
std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      default: out += c;
    }
  }
  return out;
}

void setLoginError(App& app, const std::string& text) {
  loginState(app).set([&](LoginState::View& v) {
    v.status = "error";
    v.error = text;
  });
}

// The token exchange and the chain; the signed-in account.
Result<Account> exchangeCode(App& app, const Context& ctx, const PendingBrowserLogin& p, const std::string& code) {
  // The redirect_uri and code_verifier must match those of the authorisation request, so both come
  // from the pending record.
  auto answer = postFormJSON(ctx, msOAuthURL(app, "token"),
                             {{"grant_type", "authorization_code"},
                              {"client_id", p.clientId},
                              {"code", code},
                              {"redirect_uri", p.redirect},
                              {"code_verifier", p.verifier},
                              {"scope", kMsScope}});
  if (!answer) return answer.error();
  // A JSON answer that names an error becomes an Error even though the request itself succeeded.
  if (auto refused = oauthRefusal(*answer)) return *refused;
  // Passes no task, so the chain reports progress only through the login state.
  return finishMicrosoftLogin(app, ctx, nullptr, *answer);
}

}  // namespace

void BrowserLoginSlot::put(PendingBrowserLogin p) {
  std::lock_guard lk(mu_);
  // Drops any earlier pending sign-in, so that sign-in's redirect will no longer match.
  pending_ = std::move(p);
}

std::optional<PendingBrowserLogin> BrowserLoginSlot::take() {
  std::lock_guard lk(mu_);
  // Leaves the slot empty, so a second take returns nothing.
  return std::exchange(pending_, std::nullopt);
}

Result<LoginState::View> startBrowserLogin(App& app, const std::string& email) {
  PendingBrowserLogin p;
  p.clientId = msClientID(app);
  // Returns a code rather than text, and stops before anything is stored.
  if (p.clientId.empty()) return Error("NO_CLIENT_ID");
  p.verifier = randID(32);
  p.state = randID(12);
  // The reserved loopback name, not an address: the app registration lists it so.
  p.redirect = "http://localhost:" + std::to_string(getSettings(app).port);
  // The 960-second window starts when the address is built.
  p.expires = clock::now() + kPendingLimit;

  NameValues query = {{"client_id", p.clientId},
                      {"code_challenge", pkceChallenge(p.verifier)},
                      {"code_challenge_method", "S256"}};
  // The hint is added only when something is left after trimming.
  if (std::string hint(trim(email)); !hint.empty()) query.emplace_back("login_hint", hint);
  query.insert(query.end(), {{"prompt", "select_account"},
                             {"redirect_uri", p.redirect},
                             {"response_mode", "query"},
                             {"response_type", "code"},
                             {"scope", kMsScope},
                             {"state", p.state}});
  std::string url = msOAuthURL(app, "authorize") + "?" + formEncode(query);
  // Stored before the browser opens, so even an instant redirect finds it.
  app.module<accounts::AccountsModule>().browserLogin.put(std::move(p));

  // Cancels any device-code sign-in and its poller's context before the view switches to
  // "browser".
  loginState(app).cancelToIdle();
  loginState(app).set([&](LoginState::View& v) {
    v.status = "browser";
    v.verificationUri = url;
    v.message = "Войдите в открывшемся окне браузера";
    v.userCode.clear();
    v.error.clear();
    v.name.clear();
  });
  // If the browser cannot be opened, the error is returned, with the pending record and the
  // "browser" view already in place.
  if (auto st = platform::openURL(url); !st) return st.error();
  return loginState(app).view();
}

void handleAuthCallback(App& app, api::Request& req, api::Response& res) {
  // The record is taken before any check, so every redirect, valid or not, ends the pending
  // sign-in. equalConstantTime keeps the comparison time the same wherever the strings differ.
  auto pending = app.module<accounts::AccountsModule>().browserLogin.take();
  if (!pending || clock::now() > pending->expires ||
      !platform::equalConstantTime(req.queryValue("state"), pending->state))
    return authPage(res, false, kStale);

  if (std::string err = req.queryValue("error"); !err.empty()) {
    // Only the first line of the description is shown.
    std::string text = "Microsoft отменил вход: " + firstLine(req.queryValue("error_description"));
    setLoginError(app, text);
    return authPage(res, false, text);
  }

  loginState(app).set([](LoginState::View& v) {
    v.status = "working";
    v.message = "Проверяю аккаунт Minecraft…";
  });
  // The 120-second limit bounds the code exchange and the whole service chain on this request's
  // context.
  auto acc = exchangeCode(app, req.ctx.withTimeout(kExchangeLimit), *pending, req.queryValue("code"));
  if (!acc) {
    setLoginError(app, acc.error().text());
    return authPage(res, false, acc.error().text());
  }
  loginState(app).set([&](LoginState::View& v) {
    v.status = "done";
    v.name = acc->name;
    v.message = "Готово";
  });
  authPage(res, true, "Вы вошли как " + acc->name + ". Эту вкладку можно закрыть и вернуться в Tavro.");
}

// Always answers with status 200; the outcome is carried by the page. no-store keeps the browser
// from caching it.
void authPage(api::Response& res, bool ok, const std::string& text) {
  res.status = 200;
  res.contentType = "text/html; charset=utf-8";
  res.setHeader("Cache-Control", "no-store");
  res.body = std::string("<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Tavro</title>"
                         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><style>"
                         "html,body{height:100%;margin:0}"
                         "body{display:flex;align-items:center;justify-content:center;background:#17182b;"
                         "color:#ebe9f7;font:16px system-ui,-apple-system,\"Segoe UI\",Roboto,sans-serif}"
                         "main{max-width:440px;padding:24px;text-align:center}h1{color:") +
             (ok ? "#4fd98c" : "#f05d5a") + "}</style></head><body><main><h1>" + (ok ? "Готово!" : "Не получилось") +
             "</h1><p>" + htmlEscape(text) + "</p></main></body></html>\n";
}

}  // namespace tavro
