/*
 * Tests the API router in three parts: how it matches method and path patterns, how JSON handlers
 * turn into HTTP responses, and how readBody decodes request bodies. sampleRouter records which
 * handler ran, and with which `{id}` value, in a caller-owned string. That lets each dispatch case
 * check both the status and the handler reached. The envelope test registers one failing or
 * succeeding handler per path. It then reads back the status, the JSON body, the cache header and
 * the content type that serve writes.
 */
#include "api/router.h"

#include <gtest/gtest.h>

#include "core/json_impl.h"

namespace tavro::api {
namespace {

// Each handler writes "name:id" into `hit`, so `hit` must outlive the returned router. On routes
// without `{id}`, `param("id")` yields an empty string, which is why the merge case expects
// "merge:".
Router sampleRouter(std::string& hit) {
  Router r;
  // `name` is copied into each handler and `hit` is captured by reference, so the four routes
  // share one result string but keep their own labels.
  auto mark = [&hit](std::string name) {
    return [&hit, name](Request& req) -> Result<Json> {
      hit = name + ":" + req.param("id");
      return Json();
    };
  };
  r.handleJSON("GET /api/instances/{id}", mark("get"));
  r.handleJSON("POST /api/instances/{id}/launch", mark("launch"));
  r.handleJSON("POST /api/instances/merge", mark("merge"));
  r.handleJSON("POST /api/instances/{id}", mark("post-id"));
  return r;
}

// HEAD is expected to reach the GET handler with status 200. A path that some route matches, but
// not for this method, gives 405. A path that no route matches gives 404 with a plain-text content
// type.
TEST(Router, DispatchTable) {
  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* hit;
  } cases[] = {
      {"GET", "/api/instances/abc", 200, "get:abc"},
      {"HEAD", "/api/instances/abc", 200, "get:abc"},
      {"POST", "/api/instances/merge", 200, "merge:"},  // literal beats the brace segment
      {"POST", "/api/instances/abc", 200, "post-id:abc"},
      {"POST", "/api/instances/abc/launch", 200, "launch:abc"},
      {"DELETE", "/api/instances/abc", 405, ""},
      {"GET", "/api/instances/abc/launch", 405, ""},
      {"GET", "/api/instances/", 404, ""},  // a brace segment needs a non-empty segment
      {"GET", "/api/instances/a/b/c", 404, ""},
      {"GET", "/api/nothing", 404, ""},
  };
  // The router and `hit` are rebuilt for every case, so each case starts with an empty `hit` and
  // no state carries over from an earlier case.
  for (const auto& c : cases) {
    std::string hit;
    Router r = sampleRouter(hit);
    Request req;
    req.method = c.method;
    req.path = c.path;
    Response res;
    r.serve(req, res);
    EXPECT_EQ(res.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(hit, c.hit) << c.method << " " << c.path;
    // Only the 404 cases check the content type; the 405 cases check status and `hit` alone.
    if (c.status == 404) {
      EXPECT_EQ(res.contentType, "text/plain; charset=utf-8");
    }
  }
}

// An error whose whole text is a known code becomes a 400 with a user message and a "code" field.
// A prefixed text such as "Modrinth: NO_CF_KEY" passes through as plain "error" with no code. A
// thrown exception becomes a 400 with a prefixed message. A success is a 200 with compact JSON
// plus a newline, no-store caching and a JSON content type.
TEST(Router, EnvelopesAndCodes) {
  Router r;
  r.handleJSON("GET /a", [](Request&) -> Result<Json> { return Error("NO_CF_KEY"); });
  r.handleJSON("GET /b", [](Request&) -> Result<Json> { return Error("Modrinth: NO_CF_KEY"); });
  r.handleJSON("GET /c", [](Request&) -> Result<Json> { return Error("NO_CLIENT_ID"); });
  r.handleJSON("GET /d", [](Request&) -> Result<Json> { throw std::runtime_error("boom"); });
  r.handleJSON("GET /e", [](Request&) -> Result<Json> { return Json{{"x", 1}}; });
  // Captures `r` by reference and returns the whole Response, so each path is served by the same
  // router.
  auto get = [&](const char* path) {
    Request req;
    req.method = "GET";
    req.path = path;
    Response res;
    r.serve(req, res);
    return res;
  };
  auto a = get("/a");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(Json::parse(a.body),
            Json::parse(R"({"error":"Для CurseForge нужен API-ключ — укажите его в Настройках","code":"NO_CF_KEY"})"));
  // The code is matched on the whole text only, so the prefixed text gets no "code" field and no
  // translated message.
  EXPECT_EQ(Json::parse(get("/b").body), Json::parse(R"({"error":"Modrinth: NO_CF_KEY"})"));
  EXPECT_EQ(Json::parse(get("/c").body)["code"], "NO_CLIENT_ID");
  auto d = get("/d");
  EXPECT_EQ(d.status, 400);
  EXPECT_EQ(Json::parse(d.body)["error"], "внутренняя ошибка: boom");
  auto e = get("/e");
  EXPECT_EQ(e.status, 200);
  EXPECT_EQ(e.body, "{\"x\":1}\n");
  EXPECT_EQ(e.header("Cache-Control"), "no-store");
  EXPECT_EQ(e.contentType, "application/json; charset=utf-8");
}

TEST(Router, ReadBody) {
  auto read = [](std::string body) {
    Request req;
    req.body = std::move(body);
    return readBody(req);
  };
  // An empty body is not an error: it decodes to JSON null.
  EXPECT_TRUE(read("")->is_null());
  EXPECT_EQ((*read(R"({"A":1})"))["A"], 1);
  // An array, broken JSON and a bare number all fail, and each error text starts with the same
  // prefix; only an object is accepted.
  for (const char* bad : {"[1,2]", "{broken", "42"}) {
    auto r = read(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().text().rfind("неверный запрос: ", 0), 0u) << r.error().text();
  }
  // A body over 4 MiB is cut at the limit and fails to decode.
  std::string big = "{\"a\":\"" + std::string(4194304, 'x') + "\"}";
  // The body is 6 + 4194304 + 2 = 4194312 bytes, 8 bytes over 4 MiB. Cutting at the limit leaves
  // the string unclosed, so decoding fails.
  EXPECT_FALSE(read(big).ok());
}

}  // namespace
}  // namespace tavro::api
