// Microsoft sign-in against fake identity, Xbox and Minecraft services.
#include "accounts/module.h"
#include "accounts/microsoft.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/app.h"
#include "core/json_impl.h"
#include "fakes/fake_service.h"
#include "fakes/sign_in_chain.h"
#include "fakes/test_app.h"

namespace tavro {
namespace {

using testing::FakeAnswer;
using testing::FakeService;
using testing::TestApp;

// Each test starts with a fake service, an app whose endpoints point at it, a Microsoft client id
// padded with spaces, and the default answers of the sign-in chain. Tests then override single
// answers with `svc.answer` or `svc.script`.
class Microsoft : public ::testing::Test {
 protected:
  void SetUp() override {
    // The endpoints are swapped before any call, so every request of the chain reaches the fake
    // service.
    t.app().endpoints = svc.endpoints();
    (void)updateSettings(t.app(), [](Settings& s) { s.msClientId = " client-1 "; });
    testing::serveSignInChain(svc);
  }
  // Device-code tests speed the clock up with `setSpeed`, and resetting it here keeps the faster
  // clock out of later tests.
  void TearDown() override { clock::reset(); }

  // Polls the login state up to 2000 times, 2 ms apart. If the status never appears, it returns
  // the last view so the caller's assertion shows the real status instead of hanging.
  LoginState::View waitFor(const std::string& status) {
    for (int i = 0; i < 2000; ++i) {
      auto v = loginState(t.app()).view();
      if (v.status == status) return v;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return loginState(t.app()).view();
  }

  FakeService svc;
  TestApp t;
  Context ctx = Context::background();
};

// Hands a Microsoft token straight to the chain, skipping the device code. It checks the saved
// account, that the account becomes active, and the four requests in order: user authenticate,
// XSTS authorize, login_with_xbox and profile.
TEST_F(Microsoft, ChainSavesTheAccount) {
  auto acc = finishMicrosoftLogin(t.app(), ctx, nullptr, Json{{"access_token", "ms"}, {"refresh_token", "r1"}});
  ASSERT_TRUE(acc.ok()) << acc.error().text();
  EXPECT_EQ(acc->uuid, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(acc->skin, "http://s/2");
  EXPECT_EQ(acc->xuid, "2535");
  EXPECT_EQ(acc->refreshToken, "r1");
  EXPECT_EQ(getSettings(t.app()).activeAccount, acc->uuid);

  // The request records keep call order, so index 0 is the Xbox user authentication.
  auto user = svc.requests()[0];
  Json sent = Json::parse(user.body);
  // The ticket is "d=" followed by the Microsoft access token "ms".
  EXPECT_EQ(sent["Properties"]["RpsTicket"], "d=ms");
  EXPECT_EQ(sent["Properties"]["SiteName"], "user.auth.xboxlive.com");
  EXPECT_EQ(sent["RelyingParty"], "http://auth.xboxlive.com");
  EXPECT_EQ(user.header("x-xbl-contract-version"), "1");
  EXPECT_EQ(Json::parse(svc.requests()[1].body)["RelyingParty"], "rp://api.minecraftservices.com/");
  // The identity token is "XBL3.0 x=" plus the user hash, a semicolon and the XSTS token, here
  // hash1 and xsts-token from the default chain.
  EXPECT_EQ(Json::parse(svc.requests()[2].body)["identityToken"], "XBL3.0 x=hash1;xsts-token");
  EXPECT_EQ(svc.requests()[3].header("Authorization"), "Bearer mc-token");
}

// Each case breaks exactly one step of an otherwise successful chain and expects the exact
// user-facing text. This covers known XErr codes, an unknown code with its number, an empty xui
// list, a 403 from login and a 404 profile.
TEST_F(Microsoft, ChainErrors) {
  struct Case {
    std::string key;
    FakeAnswer answer;
    std::string error;
  } cases[] = {
      {"POST /xblAuth/user/authenticate", {401, R"({"XErr":2148916238})"},
       "вход в Xbox Live: это детский аккаунт — взрослый должен добавить его в семью Microsoft и разрешить игру"},
      {"POST /xblAuth/user/authenticate", {401, R"({"XErr":2148916233})"},
       "вход в Xbox Live: у этого аккаунта Microsoft нет профиля Xbox — зайдите один раз на " + svc.url() +
           "/minecraftSite и создайте его"},
      {"POST /xblAuth/user/authenticate", {200, R"({"Token":"x","DisplayClaims":{"xui":[]}})"},
       "Xbox Live не вернул данные пользователя"},
      {"POST /xsts/xsts/authorize", {401, R"({"XErr":2148916235})"}, "Xbox Live: Xbox Live недоступен в вашей стране"},
      {"POST /xsts/xsts/authorize", {401, R"({"XErr":1})"}, "Xbox Live: ошибка Xbox Live (1)"},
      {"POST /mcServices/authentication/login_with_xbox", {403, ""},
       "Mojang не разрешил вход этому приложению (403). Client ID должен быть одобрен для Minecraft API — "
       "подробности в Настройках"},
      {"GET /mcServices/minecraft/profile", {404, ""},
       "на этом аккаунте не куплена Minecraft: Java Edition (или не создан ник на " + svc.url() + "/minecraftSite)"},
  };
  for (auto& c : cases) {
    // A fresh service per case keeps earlier overrides and recorded requests out of the next case.
    FakeService fresh;
    t.app().endpoints = fresh.endpoints();
    fresh.answer("POST /xblAuth/user/authenticate", {200, R"({"Token":"t","DisplayClaims":{"xui":[{"uhs":"h"}]}})"});
    fresh.answer("POST /xsts/xsts/authorize", {200, R"({"Token":"t"})"});
    fresh.answer("POST /mcServices/authentication/login_with_xbox", {200, R"({"access_token":"m","expires_in":1})"});
    fresh.answer("GET /mcServices/minecraft/profile", {200, R"({"id":"u","name":"n"})"});
    // Registering the same key again replaces the success answer set just above, so only this step
    // fails.
    fresh.answer(c.key, c.answer);
    auto acc = finishMicrosoftLogin(t.app(), ctx, nullptr, Json{{"access_token", "ms"}});
    ASSERT_FALSE(acc.ok()) << c.key;
    std::string want = c.error;
    // The expected texts were built with the fixture's URL. The error names the service actually
    // used, so every occurrence is rewritten to the fresh one.
    size_t at;
    while ((at = want.find(svc.url())) != std::string::npos) want.replace(at, svc.url().size(), fresh.url());
    EXPECT_EQ(acc.error().text(), want) << c.key;
  }
  EXPECT_TRUE(loadAccounts(t.app()).empty());  // nothing saved unless the whole chain worked
}

// With the clock running 1000 times faster, the one-second interval and the slow_down wait pass in
// milliseconds.
TEST_F(Microsoft, DeviceCodeFlow) {
  clock::setSpeed(1000);
  svc.answer("POST /msLogin/consumers/oauth2/v2.0/devicecode",
             {200, R"({"device_code":"dc","user_code":"ABCD-1234","verification_uri":"https://microsoft.com/link","interval":1})"});
  // Scripted answers come in order, so the poller must keep going past pending and slow_down
  // before it gets tokens.
  svc.script("POST /msLogin/consumers/oauth2/v2.0/token",
             {{400, R"({"error":"authorization_pending"})"},
              {400, R"({"error":"slow_down"})"},
              {200, R"({"access_token":"ms","refresh_token":"r"})"}});
  // The endpoint answers at once with the waiting state and user code while polling continues in
  // the background.
  auto first = t.call("POST", "/api/accounts/microsoft", R"({"mode":"code"})");
  ASSERT_EQ(first.status, 200) << first.body;
  Json v = Json::parse(first.body);
  EXPECT_EQ(v["status"], "waiting");
  EXPECT_EQ(v["userCode"], "ABCD-1234");
  EXPECT_EQ(v["message"], "Введите код на странице Microsoft");
  auto done = waitFor("done");
  EXPECT_EQ(done.status, "done");
  EXPECT_EQ(done.name, "Notch");
  EXPECT_EQ(done.message, "Готово");
  // Index 0 is the devicecode request, so index 1 is the first token poll.
  auto poll = svc.requests()[1];
  EXPECT_EQ(poll.header("Content-Type"), "application/x-www-form-urlencoded");
  // The device-code grant type is percent-encoded and the client id appears trimmed.
  EXPECT_EQ(poll.body, "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&client_id=client-1&device_code=dc");
}

TEST_F(Microsoft, DeviceCodeErrorsAndCancel) {
  clock::setSpeed(1000);
  svc.answer("POST /msLogin/consumers/oauth2/v2.0/devicecode", {200, R"({"device_code":"dc","interval":5})"});
  // A declined authorization ends polling with the "Вход отклонён" error.
  svc.answer("POST /msLogin/consumers/oauth2/v2.0/token", {400, R"({"error":"authorization_declined"})"});
  ASSERT_TRUE(startMicrosoftLogin(t.app()).ok());
  EXPECT_EQ(waitFor("error").error, "Вход отклонён");

  // Cancelled while waiting: the state stays idle, even though the sign-in would now succeed
  // for a poller that went on.
  svc.answer("POST /msLogin/consumers/oauth2/v2.0/token", {400, R"({"error":"authorization_pending"})"});
  ASSERT_TRUE(startMicrosoftLogin(t.app()).ok());
  EXPECT_EQ(t.call("DELETE", "/api/accounts/microsoft").status, 200);
  svc.answer("POST /msLogin/consumers/oauth2/v2.0/token", {200, R"({"access_token":"ms","refresh_token":"r"})"});
  loginState(t.app()).startPoller([] {});  // returns once the cancelled poller has ended
  EXPECT_EQ(loginState(t.app()).view().status, "idle");

  // Refused device code, and no client id at all.
  svc.answer("POST /msLogin/consumers/oauth2/v2.0/devicecode",
             {400, R"({"error":"invalid_client","error_description":"AADSTS700016: bad app\r\nTrace ID: x"})"});
  auto refused = t.call("POST", "/api/accounts/microsoft");
  // The description is cut at its first CRLF, dropping the trace line. The API joins error and
  // description with ": ", and the login state prefixes that with "Microsoft отказал: ".
  EXPECT_EQ(Json::parse(refused.body)["error"], "invalid_client: AADSTS700016: bad app");
  EXPECT_EQ(loginState(t.app()).view().error, "Microsoft отказал: invalid_client: AADSTS700016: bad app");
  (void)updateSettings(t.app(), [](Settings& s) { s.msClientId = "  "; });
  EXPECT_EQ(Json::parse(t.call("POST", "/api/accounts/microsoft").body)["code"], "NO_CLIENT_ID");
}

// The refresh threshold is five minutes. With six minutes left, the stored token is returned
// untouched and no request is made; with four minutes left, the account is refreshed.
TEST_F(Microsoft, RefreshBeforeLaunch) {
  svc.answer("POST /msLogin/consumers/oauth2/v2.0/token", {200, R"({"access_token":"ms2","refresh_token":"r2"})"});
  Account a = testing::microsoftAccount(clock::unixNow() + 6 * 60);  // good for more than five minutes
  ASSERT_TRUE(saveAccount(t.app(), a).ok());
  (void)updateSettings(t.app(), [&](Settings& s) { s.activeAccount = a.uuid; });
  auto fresh = activeAccountFresh(t.app(), ctx, nullptr);
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(fresh->accessToken, "old");
  EXPECT_EQ(svc.count(), 0u);

  // Four minutes falls inside the window. The refresh token r1 is exchanged for new Microsoft
  // tokens, and the whole chain runs again, yielding mc-token and the new refresh token r2.
  a.mcExpires = clock::unixNow() + 4 * 60;
  ASSERT_TRUE(saveAccount(t.app(), a).ok());
  fresh = activeAccountFresh(t.app(), ctx, nullptr);
  ASSERT_TRUE(fresh.ok()) << fresh.error().text();
  EXPECT_EQ(fresh->accessToken, "mc-token");
  EXPECT_EQ(fresh->refreshToken, "r2");
  // The space in the scope is form-encoded as '+'.
  EXPECT_EQ(svc.requests()[0].body,
            "grant_type=refresh_token&client_id=client-1&refresh_token=r1&scope=XboxLive.signin+offline_access");

  // Offline profiles are never refreshed; no active account is an error.
  Account off;
  off.uuid = "o";
  off.name = "Off";
  off.type = "offline";
  ASSERT_TRUE(saveAccount(t.app(), off).ok());
  (void)updateSettings(t.app(), [](Settings& s) { s.activeAccount = "o"; });
  // Records are cleared so that the count below covers only the offline call.
  svc.clearRecords();
  EXPECT_TRUE(activeAccountFresh(t.app(), ctx, nullptr).ok());
  EXPECT_EQ(svc.count(), 0u);
  (void)updateSettings(t.app(), [](Settings& s) { s.activeAccount = "none"; });
  EXPECT_EQ(activeAccountFresh(t.app(), ctx, nullptr).error().text(), "сначала войдите в аккаунт (вкладка «Аккаунт»)");
}

}  // namespace
}  // namespace tavro
