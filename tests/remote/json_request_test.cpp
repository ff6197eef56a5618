// JSON requests against the fake service over real HTTP, with retry waits shortened.
#include "remote/json_request.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/json_impl.h"
#include "fakes/fake_service.h"

namespace tavro {
namespace {

using testing::FakeAnswer;
using testing::FakeService;

// Each test starts a fake service and speeds up the program clock, then puts it back in TearDown
// so later tests see normal time.
class JsonRequest : public ::testing::Test {
 protected:
  void SetUp() override { clock::setSpeed(100); }  // 1.5 s and 3 s waits take 15 and 30 ms
  void TearDown() override { clock::reset(); }
  Context ctx = Context::background();
  FakeService svc;
};

// Each case sets the number of requests the service must see and the expected error prefix. 404 is
// not retried, 503 and 429 are, and a 503 that persists stops after three requests with the last
// body. The body is trimmed of spaces and line breaks, and an empty body leaves out the ": text"
// part.
TEST_F(JsonRequest, ErrorsAndRetries) {
  std::string body1000(1000, 'e');
  svc.answer("GET /404", {404, "  missing thing \n"});
  svc.answer("GET /404empty", {404, ""});
  svc.script("GET /503", {{503, "busy"}, {503, "busy"}, {503, "still busy"}});
  svc.script("GET /flaky", {{503, ""}, {200, R"({"ok":1})"}});
  svc.script("GET /429", {{429, ""}, {200, "{}"}});
  svc.answer("GET /broken", {200, "{not json"});
  svc.answer("GET /long", {400, body1000});
  std::string host = "127.0.0.1:" + std::to_string(svc.port());

  struct Case {
    const char* path;
    int requests;
    const char* error;  // empty: success
  } cases[] = {
      {"/404", 1, "сервер ответил 404 (HOST/404): missing thing"},
      {"/404empty", 1, "сервер ответил 404 (HOST/404empty)"},
      {"/503", 3, "сервер ответил 503 (HOST/503): still busy"},
      {"/flaky", 2, ""},
      {"/429", 2, ""},
      {"/broken", 1, "не удалось разобрать ответ HOST/broken: "},
  };
  for (const auto& c : cases) {
    svc.clearRecords();
    auto r = doJSON(ctx, "GET", svc.url() + c.path, std::nullopt, {});
    EXPECT_EQ(svc.count(), size_t(c.requests)) << c.path;
    std::string want = c.error;
    if (want.empty()) {
      EXPECT_TRUE(r.ok()) << c.path << ": " << r.error().text();
      continue;
    }
    ASSERT_FALSE(r.ok()) << c.path;
    want.replace(want.find("HOST"), 4, host);
    // Compared by prefix: the parse failure continues with the JSON parser's own details.
    EXPECT_EQ(r.error().text().substr(0, want.size()), want) << c.path;
  }
  auto tooLong = doJSON(ctx, "GET", svc.url() + "/long", std::nullopt, {});
  ASSERT_FALSE(tooLong.ok());
  // asHTTP still finds the HTTP error beneath the "Modrinth" wrap layer. The 1000-byte body is
  // kept only up to its first 300 bytes.
  const HTTPError* h = asHTTP(wrap(tooLong.error(), "Modrinth"));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Code, 400);
  EXPECT_EQ(h->Body, std::string(300, 'e'));
}

// Server errors (5xx), 429 and transport failures count as retryable. Other 4xx codes and
// cancellation do not, and wrapping changes neither answer.
TEST_F(JsonRequest, RetryRule) {
  struct Case {
    Error err;
    bool want;
  } cases[] = {
      {httpError({500, "http://x/", ""}), true},   {httpError({503, "http://x/", ""}), true},
      {httpError({429, "http://x/", ""}), true},   {httpError({404, "http://x/", ""}), false},
      {httpError({400, "http://x/", ""}), false},  {Error("Get \"http://x/\": connection refused"), true},
      {Error::canceled(), false},                  {wrap(Error::canceled(), "a"), false},
      {wrap(httpError({502, "http://x/", ""}), "Modrinth"), true},
  };
  for (const auto& c : cases) EXPECT_EQ(retryable(c.err), c.want) << c.err.text();
}

// The caller's Accept header is replaced by application/json, while other caller headers such as
// X-Api-Key pass through. The Json body is sent in compact form.
TEST_F(JsonRequest, HeadersSent) {
  svc.answer("POST /p", {200, "{}"});
  auto r = postJSON(ctx, svc.url() + "/p", Json{{"a", 1}}, {{"Accept", "text/html"}, {"X-Api-Key", "k"}});
  ASSERT_TRUE(r.ok()) << r.error().text();
  auto rec = svc.requests().back();
  EXPECT_EQ(rec.header("Accept"), "application/json");
  EXPECT_EQ(rec.header("Content-Type"), "application/json");
  EXPECT_EQ(rec.header("User-Agent"), "TavroLauncher/1.3.0 (desktop launcher)");
  EXPECT_EQ(rec.header("X-Api-Key"), "k");
  EXPECT_EQ(rec.body, R"({"a":1})");

  // When the body is given as a string, the caller's own Content-Type is kept.
  auto own = doJSON(ctx, "POST", svc.url() + "/p", "a=1", {{"Content-Type", "application/x-www-form-urlencoded"}});
  ASSERT_TRUE(own.ok());
  EXPECT_EQ(svc.requests().back().header("Content-Type"), "application/x-www-form-urlencoded");
}

// The cancel comes during the wait after the first 503, so only one request is sent.
TEST_F(JsonRequest, CancelDuringTheWait) {
  clock::setSpeed(1);  // a real 1.5-second wait, cut short by the cancellation
  svc.answer("GET /down", {503, ""});
  Context c = ctx.withCancel();
  std::thread canceller([&] {
    while (svc.count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    c.cancel();
  });
  auto r = doJSON(c, "GET", svc.url() + "/down", std::nullopt, {});
  canceller.join();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "context canceled");
  EXPECT_EQ(svc.count(), 1u);  // a wait that ran out would have sent a second request
}

// A non-HTTP address is refused before any connection is made.
TEST_F(JsonRequest, BadAddressFailsWithoutRequest) {
  auto r = doJSON(ctx, "GET", "file:///etc/passwd", std::nullopt, {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(svc.count(), 0u);
}

}  // namespace
}  // namespace tavro
