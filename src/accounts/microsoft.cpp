/*
 * Signs a Microsoft account in to Minecraft by the device-code flow and turns any Microsoft token
 * into a stored, active account. startMicrosoftLogin restarts the LoginState's cancellable
 * context, asks for a device code and starts a poller thread. pollDeviceCode queries the token
 * endpoint until the user finishes, then finishMicrosoftLogin walks Xbox Live user auth, XSTS, the
 * Minecraft login and the profile, then saves the account. LoginState keeps the client's view, the
 * current sign-in context and the poller thread under one mutex. activeAccountFresh runs msRefresh
 * and the same chain when the stored token is near expiry.
 */
#include "accounts/microsoft.h"

#include <chrono>

#include "accounts/module.h"
#include "app/app.h"
#include "core/json_fields.h"
#include "core/log.h"
#include "remote/json_request.h"
#include "tasks/task.h"
#include "util/text.h"

namespace tavro {
namespace {

// Protocol constants of the Xbox Live and Minecraft services, not addresses to configure.
constexpr const char* kXboxSiteName = "user.auth.xboxlive.com";
constexpr const char* kXboxRelyingParty = "http://auth.xboxlive.com";
// The relying party named in the XSTS request, whose token the Minecraft login then takes.
constexpr const char* kMinecraftRelyingParty = "rp://api.minecraftservices.com/";
// Passed to httpFetch as the answer size limit: 1 MiB, or 1048576 bytes.
constexpr size_t kMaxAnswer = 1 << 20;
// 16 minutes for the whole device-code sign-in, requests and polling together.
constexpr auto kSignInLimit = std::chrono::seconds(960);

using LoginView = LoginState::View;
// Every field is written even when empty, so the client always gets all six keys.
constexpr auto kLoginViewFields = fieldTable(
    field("status", &LoginView::status),
    field("userCode", &LoginView::userCode),
    field("verificationUri", &LoginView::verificationUri),
    field("message", &LoginView::message),
    field("error", &LoginView::error),
    field("name", &LoginView::name));

// Returns an empty string unless jget fills v.
std::string str(const Json& j, const char* key) {
  std::string v;
  jget(j, key, v);
  return v;
}

void pollDeviceCode(App& app, Context ctx, std::string deviceCode, int interval) {
  // Waits at least 3 seconds: a missing interval (0) gives 3, and an interval of 5 gives 5.
  auto wait = std::chrono::seconds(std::max(interval, 3));
  for (;;) {
    // sleepFor fails once the context is cancelled or its limit runs out. The view turns to error
    // only while it is still "waiting", which leaves a newer sign-in's state alone.
    if (!ctx.sleepFor(wait)) {
      loginState(app).set([](LoginState::View& v) {
        if (v.status == "waiting") {
          v.status = "error";
          v.error = "Время на вход истекло, попробуйте ещё раз";
        }
      });
      return;
    }
    auto answer = postFormJSON(ctx, msOAuthURL(app, "token"),
                               {{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                                {"client_id", msClientID(app)},
                                {"device_code", deviceCode}});
    // A failed request or an answer that is not JSON is retried at the next tick.
    if (!answer) continue;
    std::string err = str(*answer, "error");
    if (err.empty()) {
      loginState(app).set([](LoginState::View& v) {
        v.status = "working";
        v.message = "Проверяю аккаунт Minecraft…";
      });
      auto acc = finishMicrosoftLogin(app, ctx, nullptr, *answer);
      loginState(app).set([&](LoginState::View& v) {
        if (acc) {
          v.status = "done";
          v.name = acc->name;
          v.message = "Готово";
        } else {
          v.status = "error";
          v.error = acc.error().text();
        }
      });
      return;
    }
    // The user has not finished yet, so polling goes on at the same pace.
    if (err == "authorization_pending") continue;
    if (err == "slow_down") {
      // Each slow_down adds 5 seconds to every later wait: 5, then 10, then 15.
      wait += std::chrono::seconds(5);
      continue;
    }
    // Known codes get fixed texts; any other code is shown with the first line of its description.
    std::string text = err == "authorization_declined" ? "Вход отклонён"
                       : err == "expired_token"        ? "Код устарел, попробуйте ещё раз"
                       : err == "bad_verification_code" ? "Неверный код"
                                                        : err + ": " + firstLine(str(*answer, "error_description"));
    loginState(app).set([&](LoginState::View& v) {
      v.status = "error";
      v.error = text;
    });
    return;
  }
}

}  // namespace

std::string msClientID(App& app) { return std::string(trim(getSettings(app).msClientId)); }

// e.g. the endpoint "token" gives msLogin + "/consumers/oauth2/v2.0/token".
std::string msOAuthURL(App& app, std::string_view endpoint) {
  return app.endpoints.msLogin + "/consumers/oauth2/v2.0/" + std::string(endpoint);
}

std::optional<Error> oauthRefusal(const Json& answer) {
  std::string err = str(answer, "error");
  if (err.empty()) return std::nullopt;
  // A refusal without a description still needs a text the user can act on.
  std::string text = firstLine(str(answer, "error_description"));
  // e.g. {"error":"invalid_grant"} with no description gives the error "invalid_grant".
  return Error(text.empty() ? err : text);
}

LoginState::~LoginState() {
  {
    std::lock_guard lk(mu_);
    // Cancelled under the lock so that the poller's sleep ends.
    if (signIn_) signIn_->cancel();
  }
  // Joined outside the lock, because the poller calls set(), which takes mu_.
  if (poller_.joinable()) poller_.join();
}

LoginState::View LoginState::view() const {
  std::lock_guard lk(mu_);
  return v_;
}

void LoginState::set(const std::function<void(View&)>& change) {
  std::lock_guard lk(mu_);
  change(v_);
}

// Cancels the previous sign-in context, which also ends an older poller's wait, and keeps a fresh
// one with the given limit; the caller gets a copy.
Context LoginState::restart(clock::Duration limit) {
  std::lock_guard lk(mu_);
  if (signIn_) signIn_->cancel();
  signIn_ = Context::background().withTimeout(limit);
  return *signIn_;
}

// Only the status is reset; the other view fields keep their values.
void LoginState::cancelToIdle() {
  std::lock_guard lk(mu_);
  if (signIn_) signIn_->cancel();
  v_.status = "idle";
}

// The old thread is moved out and joined without the lock, since it may be waiting in set().
// Moving it out also leaves poller_ empty, because assigning to a joinable std::thread calls
// std::terminate.
void LoginState::startPoller(std::function<void()> fn) {
  std::thread previous;
  {
    std::lock_guard lk(mu_);
    previous = std::move(poller_);
  }
  if (previous.joinable()) previous.join();  // it was cancelled by restart()
  std::lock_guard lk(mu_);
  poller_ = std::thread(std::move(fn));
}

Json toJson(const LoginState::View& v) { return kLoginViewFields.write(v); }

// An HTTP error status with a JSON body still returns that JSON, so callers must check its "error"
// key. A body that is not JSON becomes an error showing the status and the body, and *status is
// written only on success.
Result<Json> postFormJSON(const Context& ctx, const std::string& url, const NameValues& fields, int* status) {
  auto req = newRequest("POST", url, formEncode(fields),
                        {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}});
  if (!req) return req.error();
  auto answer = httpFetch(ctx, *req, kMaxAnswer);
  if (!answer) return answer.error();
  auto j = parseJson(answer->body);
  if (!j) return errorf("ответ {}: {}", answer->status, trim(answer->body));
  if (status) *status = answer->status;
  return j;
}

Result<Json> xboxPost(App& app, const Context& ctx, const std::string& url, const Json& body) {
  auto req = newRequest("POST", url, jsonCompact(body),
                        {{"Content-Type", "application/json"},
                         {"Accept", "application/json"},
                         {"x-xbl-contract-version", "1"}});
  if (!req) return req.error();
  auto answer = httpFetch(ctx, *req, kMaxAnswer);
  if (!answer) return answer.error();
  auto decoded = parseJson(answer->body);
  // A body that is not a JSON object is treated as {}, so XErr then reads as 0.
  Json j = decoded && decoded->is_object() ? *decoded : Json::object();
  int64_t xerr = 0;
  jget(j, "XErr", xerr);
  // Only a 401 that carries XErr gets a specific text; every other non-200 answer becomes an HTTP
  // error with the body.
  if (answer->status == 401 && xerr != 0) return xboxError(app, xerr);
  if (answer->status == 200) return j;
  return httpError(errorAnswer(answer->status, url, answer->body));
}

Error xboxError(App& app, int64_t code) {
  // Cast to unsigned so the codes compare with the hex literals; any code not listed is shown as a
  // signed 32-bit number.
  switch (static_cast<uint32_t>(code)) {
    case 0x8015DC09:
      return Error("у этого аккаунта Microsoft нет профиля Xbox — зайдите один раз на " + app.endpoints.minecraftSite +
                   " и создайте его");
    case 0x8015DC0B:
      return Error("Xbox Live недоступен в вашей стране");
    case 0x8015DC0C:
    case 0x8015DC0D:
      return Error("аккаунт требует подтверждения возраста на " + app.endpoints.xboxSite);
    case 0x8015DC0E:
      return Error("это детский аккаунт — взрослый должен добавить его в семью Microsoft и разрешить игру");
    default:
      return errorf("ошибка Xbox Live ({})", static_cast<int32_t>(code));
  }
}

Result<Account> finishMicrosoftLogin(App& app, const Context& ctx, Task*, const Json& msToken) {
  // The Microsoft access token goes in as the RPS ticket, with the "d=" prefix.
  Json userReq = {{"Properties",
                   {{"AuthMethod", "RPS"}, {"SiteName", kXboxSiteName}, {"RpsTicket", "d=" + str(msToken, "access_token")}}},
                  {"RelyingParty", kXboxRelyingParty},
                  {"TokenType", "JWT"}};
  auto user = xboxPost(app, ctx, app.endpoints.xblAuth + "/user/authenticate", userReq);
  if (!user) return wrap(user.error(), "вход в Xbox Live");
  const Json* claims = jfind(*user, "DisplayClaims");
  const Json* xui = claims ? jfind(*claims, "xui") : nullptr;
  // The user hash (uhs) of the first xui claim is needed later for the Minecraft identity token.
  if (!xui || !xui->is_array() || xui->empty()) return Error("Xbox Live не вернул данные пользователя");
  std::string uhs = str((*xui)[0], "uhs");

  Json xstsReq = {{"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", {str(*user, "Token")}}}},
                  {"RelyingParty", kMinecraftRelyingParty},
                  {"TokenType", "JWT"}};
  auto xsts = xboxPost(app, ctx, app.endpoints.xsts + "/xsts/authorize", xstsReq);
  if (!xsts) return wrap(xsts.error(), "Xbox Live");

  // The identity token joins the user hash and the XSTS token as "XBL3.0 x=<uhs>;<token>".
  auto login = postJSON(ctx, app.endpoints.mcServices + "/authentication/login_with_xbox",
                        {{"identityToken", "XBL3.0 x=" + uhs + ";" + str(*xsts, "Token")}}, {});
  if (!login) {
    const HTTPError* h = asHTTP(login.error());
    // A 403 here gets a text about the client ID's approval instead of the plain HTTP error.
    if (h && h->Code == 403)
      return Error(
          "Mojang не разрешил вход этому приложению (403). Client ID должен быть одобрен для Minecraft API — "
          "подробности в Настройках");
    return wrap(login.error(), "вход в Minecraft");
  }
  std::string mcToken = str(*login, "access_token");
  int64_t expiresIn = 0;
  // expires_in is in seconds; e.g. 86400 sets mcExpires one day after now. A missing value leaves
  // 0, so the token counts as expiring now.
  jget(*login, "expires_in", expiresIn);

  auto profile = doJSON(ctx, "GET", app.endpoints.mcServices + "/minecraft/profile", std::nullopt,
                        {{"Authorization", "Bearer " + mcToken}});
  if (!profile) {
    const HTTPError* h = asHTTP(profile.error());
    // A 404 for the profile gets the text about the game not being bought or no name being
    // created.
    if (h && h->Code == 404)
      return Error("на этом аккаунте не куплена Minecraft: Java Edition (или не создан ник на " +
                   app.endpoints.minecraftSite + ")");
    return wrap(profile.error(), "профиль Minecraft");
  }

  Account a;
  a.type = "msa";
  a.uuid = str(*profile, "id");
  a.name = str(*profile, "name");
  a.accessToken = mcToken;
  a.mcExpires = clock::unixNow() + expiresIn;
  a.refreshToken = str(msToken, "refresh_token");
  // The xuid comes from the XSTS claims when they are present; otherwise it stays empty.
  if (const Json* xc = jfind(*xsts, "DisplayClaims"))
    if (const Json* x = jfind(*xc, "xui"); x && x->is_array() && !x->empty()) a.xuid = str((*x)[0], "xid");
  // When several skins are ACTIVE, the last one wins.
  if (const Json* skins = jfind(*profile, "skins"); skins && skins->is_array())
    for (const auto& s : *skins)
      if (str(s, "state") == "ACTIVE") a.skin = str(s, "url");
  if (auto st = saveAccount(app, a); !st) return st.error();
  (void)updateSettings(app, [&](Settings& s) { s.activeAccount = a.uuid; });
  return a;
}

Result<LoginState::View> startMicrosoftLogin(App& app) {
  std::string id = msClientID(app);
  // Returns the same NO_CLIENT_ID code as the browser sign-in.
  if (id.empty()) return Error("NO_CLIENT_ID");
  // Cancels any sign-in in progress; ctx bounds both the device-code request and the poller.
  Context ctx = loginState(app).restart(kSignInLimit);
  loginState(app).set([](LoginState::View& v) {
    v.status = "working";
    v.message = "Связываюсь с Microsoft…";
    v.error.clear();
    v.name.clear();
  });
  auto answer = postFormJSON(ctx, msOAuthURL(app, "devicecode"), {{"client_id", id}, {"scope", kMsScope}});
  std::optional<Error> failure;
  if (!answer)
    failure = answer.error();
  else if (std::string err = str(*answer, "error"); !err.empty())
    failure = Error(err + ": " + firstLine(str(*answer, "error_description")));
  if (failure) {
    // Ends the context that restart() just created, since this start has failed.
    ctx.cancel();
    loginState(app).set([&](LoginState::View& v) {
      v.status = "error";
      v.error = "Microsoft отказал: " + failure->text();
    });
    return *failure;
  }
  int interval = 0;
  // A missing interval stays 0, which the poller raises to 3 seconds.
  jget(*answer, "interval", interval);
  loginState(app).set([&](LoginState::View& v) {
    v.status = "waiting";
    v.userCode = str(*answer, "user_code");
    v.verificationUri = str(*answer, "verification_uri");
    v.message = "Введите код на странице Microsoft";
  });
  std::string deviceCode = str(*answer, "device_code");
  // The thread holds app by reference and keeps its own copies of ctx and the code; ~LoginState
  // joins it.
  loginState(app).startPoller([&app, ctx, deviceCode, interval] {
    pollDeviceCode(app, ctx, deviceCode, interval);
    // Ends the context after polling, whatever the outcome.
    ctx.cancel();
  });
  return loginState(app).view();
}

Result<Json> msRefresh(App& app, const Context& ctx, const std::string& refreshToken) {
  std::string id = msClientID(app);
  // A missing client ID is reported as readable text here, not as the NO_CLIENT_ID code.
  if (id.empty()) return Error("не указан Client ID в настройках");
  auto answer = postFormJSON(ctx, msOAuthURL(app, "token"),
                             {{"grant_type", "refresh_token"},
                              {"client_id", id},
                              {"refresh_token", refreshToken},
                              {"scope", kMsScope}});
  if (!answer) return answer.error();
  if (auto refused = oauthRefusal(*answer)) return *refused;
  // Returns the whole token answer, the form finishMicrosoftLogin takes.
  return *answer;
}

Result<Account> activeAccountFresh(App& app, const Context& ctx, Task* task) {
  auto acc = activeAccount(app);
  if (!acc) return Error("сначала войдите в аккаунт (вкладка «Аккаунт»)");
  // Offline accounts have no token to refresh.
  if (acc->type == "offline") return *acc;
  // Keeps a 300-second margin: with mcExpires at now+600 the stored token is used, at now+200 it
  // is refreshed.
  if (clock::unixNow() < acc->mcExpires - 300) return *acc;
  // Reports progress only when a task is given.
  if (task) task->Msg("Обновляю вход в аккаунт");
  if (acc->refreshToken.empty()) return Error("вход устарел — войдите в аккаунт заново");
  auto token = msRefresh(app, ctx, acc->refreshToken);
  if (!token) return wrap(token.error(), "не удалось обновить вход, войдите заново");
  // Reruns the full chain, which saves the new tokens and makes the account active again.
  return finishMicrosoftLogin(app, ctx, task, *token);
}

}  // namespace tavro
