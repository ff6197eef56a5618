// Browser sign-in end to end: the launcher's real HTTP server, fake identity, Xbox and
// Minecraft services, and libcurl as the browser, which asks the fake authorisation page and
// follows its redirect back to the launcher's "/". A script named xdg-open stands in for the
// system browser and records the address it was given, so these tests need a POSIX shell.
#include "accounts/browser_login.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "accounts/account.h"
#include "accounts/module.h"
#include "api/api.h"
#include "app/app.h"
#include "core/clock.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/fake_service.h"
#include "fakes/gate.h"
#include "fakes/sign_in_chain.h"
#include "fakes/test_app.h"
#include "java/java_fixtures.h"  // EnvGuard, writeExecutable
#include "platform/crypto.h"
#include "remote/http_client.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/ids.h"

namespace tavro {
namespace {

using testing::FakeAnswer;
using testing::RecordedRequest;

// The S256 code challenge of a verifier, as the identity platform computes it.
std::string s256(const std::string& verifier) {
  platform::Digest d(platform::DigestKind::sha256);
  d.update(verifier);
  return base64URLNoPad(d.finish());
}

// The query of an address, decoded, in order.
NameValues queryOf(const std::string& url) {
  auto q = url.find('?');
  return q == std::string::npos ? NameValues{} : testing::parseForm(std::string_view(url).substr(q + 1));
}

std::string value(const NameValues& q, const std::string& key) { return testing::formValue(q, key); }

class BrowserLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    t.app().endpoints = svc.endpoints();
    (void)updateSettings(t.app(), [](Settings& s) { s.msClientId = " client-1 "; });
    testing::serveSignInChain(svc);
    std::filesystem::path bin = t.dataDir() / "bin";
    opened = t.dataDir() / "opened.txt";
    testing::writeExecutable(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + pathToUtf8(opened) + "'\n");
    env.set("PATH", pathToUtf8(bin));

    // The authorisation page: signs the user in at once and sends the browser back with a
    // code, remembering the challenge.
    svc.handle("GET /msLogin/consumers/oauth2/v2.0/authorize", [this](const RecordedRequest& r) {
      std::lock_guard lk(mu);
      challenge = r.queryValue("code_challenge");
      std::string query = formEncode({{"code", "code-1"}, {"state", r.queryValue("state")}});
      return FakeAnswer{.status = 302, .body = "", .contentType = "text/html",
                        .headers = {{"Location", r.queryValue("redirect_uri") + "/?" + query}}};
    });
    // The token endpoint checks the PKCE verifier against the challenge, as the real one does.
    svc.handle("POST /msLogin/consumers/oauth2/v2.0/token", [this](const RecordedRequest& r) {
      std::lock_guard lk(mu);
      if (s256(value(testing::parseForm(r.body), "code_verifier")) != challenge)
        return FakeAnswer{.status = 400,
                          .body = R"({"error":"invalid_grant","error_description":"AADSTS501481: verifier\r\nTrace"})"};
      return FakeAnswer{.body = R"({"access_token":"ms","refresh_token":"r1","expires_in":3600})"};
    });
  }
  void TearDown() override { clock::reset(); }

  // POST /api/accounts/microsoft in browser mode: the state's view.
  Json start(const std::string& email = "") {
    auto r = t.call("POST", "/api/accounts/microsoft", Json{{"mode", "browser"}, {"email", email}}.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    return Json::parse(r.body);
  }
  // The browser: the address fetched, redirects followed; the final page.
  HttpAnswer browse(const std::string& url) {
    // Without keep-alive: a pooled connection to the launcher would hold its shutdown.
    auto req = newRequest("GET", url, std::nullopt, {{"Connection", "close"}});
    EXPECT_TRUE(req.ok());
    auto answer = httpFetch(Context::background(), *req, 1 << 20);
    EXPECT_TRUE(answer.ok()) << (answer ? "" : answer.error().text());
    return answer ? *answer : HttpAnswer{};
  }
  // The launcher's "/" with this query, as a browser coming back would ask for it.
  HttpAnswer back(const std::string& query) { return browse("http://localhost:" + std::to_string(t.port()) + "/?" + query); }

  std::mutex mu;
  std::string challenge;  // of the last authorisation page asked for
  testing::FakeService svc;
  testing::TestApp t;
  testing::EnvGuard env;
  std::filesystem::path opened;
};

constexpr const char* kStale = "Ссылка устарела. Начните вход в лаунчере заново.";

TEST_F(BrowserLogin, ChallengeIsS256OfTheVerifier) {
  // RFC 7636, appendix B.
  EXPECT_EQ(s256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST_F(BrowserLogin, SignsInOnceAndTheSameLinkAgainIsStale) {
  Json view = start("  steve@example.com ");
  EXPECT_EQ(view["status"], "browser");
  EXPECT_EQ(view["message"], "Войдите в открывшемся окне браузера");
  std::string url = view["verificationUri"].get<std::string>();

  // The authorisation address: keys in alphabetical order, the loopback name with the port.
  EXPECT_EQ(url.rfind(svc.url() + "/msLogin/consumers/oauth2/v2.0/authorize?", 0), 0u) << url;
  NameValues q = queryOf(url);
  std::vector<std::string> keys;
  for (const auto& [k, v] : q) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"client_id", "code_challenge", "code_challenge_method", "login_hint", "prompt",
                                            "redirect_uri", "response_mode", "response_type", "scope", "state"}));
  EXPECT_EQ(value(q, "client_id"), "client-1");
  EXPECT_EQ(value(q, "code_challenge_method"), "S256");
  EXPECT_EQ(value(q, "login_hint"), "steve@example.com");
  EXPECT_EQ(value(q, "prompt"), "select_account");
  EXPECT_EQ(value(q, "redirect_uri"), "http://localhost:" + std::to_string(t.port()));
  EXPECT_EQ(value(q, "response_mode"), "query");
  EXPECT_EQ(value(q, "response_type"), "code");
  EXPECT_EQ(value(q, "scope"), "XboxLive.signin offline_access");
  EXPECT_EQ(value(q, "code_challenge").size(), 43u);
  EXPECT_EQ(value(q, "state").size(), 24u);
  EXPECT_NE(url.find("&scope=XboxLive.signin+offline_access&"), std::string::npos);

  // The system browser was handed that address.
  for (int i = 0; i < 500 && !tavro::exists(opened); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto openedText = readFile(opened);
  ASSERT_TRUE(openedText.ok());
  EXPECT_EQ(*openedText, url + "\n");

  auto page = browse(url);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Готово!"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("Вы вошли как Notch. Эту вкладку можно закрыть и вернуться в Tavro."), std::string::npos);
  auto state = loginState(t.app()).view();
  EXPECT_EQ(state.status, "done");
  EXPECT_EQ(state.name, "Notch");
  EXPECT_EQ(state.message, "Готово");
  EXPECT_EQ(getSettings(t.app()).activeAccount, "0123456789abcdef0123456789abcdef");

  // The token request: the code, the same redirect address and the verifier whose S256 is the
  // challenge (the fake refuses any other).
  auto tokens = svc.requests();
  auto token = std::find_if(tokens.begin(), tokens.end(), [](const RecordedRequest& r) { return r.path.ends_with("/token"); });
  ASSERT_NE(token, tokens.end());
  NameValues form = testing::parseForm(token->body);
  EXPECT_EQ(value(form, "grant_type"), "authorization_code");
  EXPECT_EQ(value(form, "client_id"), "client-1");
  EXPECT_EQ(value(form, "code"), "code-1");
  EXPECT_EQ(value(form, "redirect_uri"), value(q, "redirect_uri"));
  EXPECT_EQ(value(form, "code_verifier").size(), 64u);
  EXPECT_EQ(s256(value(form, "code_verifier")), value(q, "code_challenge"));
  EXPECT_EQ(value(form, "scope"), "XboxLive.signin offline_access");

  // Reloading the page: the link is used up; nothing is asked of the services again.
  size_t before = svc.count();
  page = back("code=code-1&state=" + value(q, "state"));
  EXPECT_NE(page.body.find("Не получилось"), std::string::npos);
  EXPECT_NE(page.body.find(kStale), std::string::npos) << page.body;
  EXPECT_EQ(svc.count(), before);
  EXPECT_EQ(loginState(t.app()).view().status, "done");
  EXPECT_EQ(loadAccounts(t.app()).size(), 1u);
}

// What the user's side of the redirect can bring, and what stays of the sign-in afterwards.
TEST_F(BrowserLogin, RedirectsThatDoNotSignIn) {
  struct Case {
    std::string what;
    std::string query;  // "{state}" is the pending state
    std::string page;   // text the page shows
    std::string status;  // of the sign-in state afterwards
    std::string error;
  } cases[] = {
      {"wrong state", "code=code-1&state=0123456789abcdef01234567", kStale, "browser", ""},
      {"state of the right length, one digit off", "code=code-1&state={state}x", kStale, "browser", ""},
      {"user declined", "error=access_denied&error_description=The+user+declined.%0D%0ATrace+ID%3A+1&state={state}",
       "Microsoft отменил вход: The user declined.", "error", "Microsoft отменил вход: The user declined."},
      {"mark-up in the description",
       "error=access_denied&error_description=%3Cscript%3Ealert(%27x%27)%3C%2Fscript%3E+%26+%22q%22&state={state}",
       "Microsoft отменил вход: &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &#34;q&#34;", "error",
       "Microsoft отменил вход: <script>alert('x')</script> & \"q\""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string state = value(queryOf(start()["verificationUri"].get<std::string>()), "state");
    std::string query = c.query;
    if (auto at = query.find("{state}"); at != std::string::npos)
      query.replace(at, 7, c.what == "state of the right length, one digit off" ? state.substr(0, 23) : state);
    auto page = back(query);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<h1>Не получилось</h1>"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("<p>" + c.page + "</p>"), std::string::npos) << page.body;
    EXPECT_EQ(page.body.find("<script>"), std::string::npos);
    auto v = loginState(t.app()).view();
    EXPECT_EQ(v.status, c.status);
    EXPECT_EQ(v.error, c.error);
    // Whatever came back, the sign-in is over: the right state now finds nothing pending.
    EXPECT_NE(back("code=code-1&state=" + state).body.find(kStale), std::string::npos);
  }
  EXPECT_EQ(svc.count("POST /msLogin/consumers/oauth2/v2.0/token"), 0u);
  EXPECT_TRUE(loadAccounts(t.app()).empty());
}

TEST_F(BrowserLogin, LateRedirectAndFailedExchangeSaveNothing) {
  // The user came back after the sign-in's time had run out.
  Json view = start();
  EXPECT_EQ(value(queryOf(view["verificationUri"].get<std::string>()), "login_hint"), "");
  EXPECT_EQ(view["verificationUri"].get<std::string>().find("login_hint"), std::string::npos);
  clock::advance(std::chrono::minutes(17));
  auto page = browse(view["verificationUri"].get<std::string>());
  EXPECT_NE(page.body.find(kStale), std::string::npos) << page.body;
  EXPECT_EQ(loginState(t.app()).view().status, "browser");
  EXPECT_EQ(svc.count("POST /msLogin/consumers/oauth2/v2.0/token"), 0u);

  // A new start replaces the pending sign-in: the older link is stale.
  std::string older = value(queryOf(start()["verificationUri"].get<std::string>()), "state");
  start();
  EXPECT_NE(back("code=c&state=" + older).body.find(kStale), std::string::npos);

  // The token service refuses the code: shown in the tab and in the state, first line only.
  svc.answer("POST /msLogin/consumers/oauth2/v2.0/token",
             {400, R"({"error":"invalid_grant","error_description":"AADSTS70008: code expired\r\nTrace ID: 1"})"});
  page = browse(start()["verificationUri"].get<std::string>());
  EXPECT_NE(page.body.find("<p>AADSTS70008: code expired</p>"), std::string::npos) << page.body;
  auto v = loginState(t.app()).view();
  EXPECT_EQ(v.status, "error");
  EXPECT_EQ(v.error, "AADSTS70008: code expired");
  EXPECT_TRUE(loadAccounts(t.app()).empty());
}

TEST_F(BrowserLogin, RootWithoutCodeOrErrorIsTheWebClient) {
  NameValues q = queryOf(start()["verificationUri"].get<std::string>());
  std::string state = value(q, "state");
  {
    std::lock_guard lk(mu);
    challenge = value(q, "code_challenge");  // as if the authorisation page had been shown
  }
  auto page = testing::httpRequest(t.port(), "GET", "/?state=" + state);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("<script type=\"module\""), std::string::npos);  // index.html
  // ...and the sign-in is still pending: the redirect with a code signs in.
  page = testing::httpRequest(t.port(), "POST", "/?state=" + state + "&code=code-1", "");
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("Вы вошли как Notch"), std::string::npos) << page.body;

  (void)updateSettings(t.app(), [](Settings& s) { s.msClientId = ""; });
  EXPECT_EQ(Json::parse(t.call("POST", "/api/accounts/microsoft", R"({"mode":"browser"})").body)["code"], "NO_CLIENT_ID");
}

// The exchange and the chain have two minutes of the program's clock; a sign-in still going
// then fails and saves nothing.
TEST_F(BrowserLogin, ExchangeOverItsTimeLimitSavesNothing) {
  testing::Gate gate;
  svc.handle("GET /mcServices/minecraft/profile", [&gate](const RecordedRequest&) {
    gate.pass();
    return FakeAnswer{.body = R"({"id":"0123456789abcdef0123456789abcdef","name":"Notch"})"};
  });
  NameValues q = queryOf(start()["verificationUri"].get<std::string>());
  {
    std::lock_guard lk(mu);
    challenge = value(q, "code_challenge");  // as if the authorisation page had been shown
  }
  // Straight to the launcher, through a client that keeps real time, since the clock jumps.
  testing::HttpAnswer page;
  std::thread browser([&] { page = testing::httpRequest(t.port(), "GET", "/?code=code-1&state=" + value(q, "state")); });
  bool arrived = gate.waitArrivals(1);
  if (arrived) {
    clock::advance(std::chrono::seconds(121));
    for (int i = 0; i < 500 && loginState(t.app()).view().status == "working"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  gate.open();
  browser.join();
  ASSERT_TRUE(arrived);
  EXPECT_NE(page.body.find("<h1>Не получилось</h1>"), std::string::npos) << page.body;
  auto v = loginState(t.app()).view();
  EXPECT_EQ(v.status, "error");
  EXPECT_NE(v.error.find("профиль Minecraft: "), std::string::npos) << v.error;
  EXPECT_TRUE(loadAccounts(t.app()).empty());
}

// The browser comes back to this computer's loopback address, so another device asking for
// it gets the device-code sign-in.
TEST_F(BrowserLogin, OtherDevicesSignInByCode) {
  svc.answer("POST /msLogin/consumers/oauth2/v2.0/devicecode",
             {200, R"({"device_code":"dc","user_code":"ABCD-1234","verification_uri":"https://microsoft.com/link","interval":600})"});
  api::Request req;
  req.method = "POST";
  req.path = "/api/accounts/microsoft";
  req.body = R"({"mode":"browser","email":"x@example.com"})";
  req.remoteAddr = "192.168.1.20";
  api::Response res;
  api::buildRouter(t.app()).serve(req, res);
  EXPECT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(Json::parse(res.body)["status"], "waiting");
  EXPECT_EQ(Json::parse(res.body)["userCode"], "ABCD-1234");
  EXPECT_EQ(svc.count("GET /msLogin/consumers/oauth2/v2.0/authorize"), 0u);
  EXPECT_FALSE(tavro::exists(opened));  // no browser was opened
  loginState(t.app()).cancelToIdle();
}

}  // namespace
}  // namespace tavro
