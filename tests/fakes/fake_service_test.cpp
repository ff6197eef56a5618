/*
 * Tests of FakeService driven through a real httplib client over loopback: scripted sequences,
 * route matching, request recording, computed answers, connection counting, concurrent use of one
 * script, streamed and ranged downloads and the endpoints file. Each test gets a fresh service
 * from the fixture, so routes, records and connection counts start empty.
 */
#include "fakes/fake_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <thread>

#include "fakes/temp_dir.h"
#include "util/ids.h"

namespace tavro::testing {
namespace {

class FakeServiceTest : public ::testing::Test {
 protected:
  // A new client per call opens its own connection, which the connection-count tests rely on; the
  // 30 s read limit gives the multi-megabyte download time to finish.
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", svc.port());
    c.set_read_timeout(30, 0);
    return c;
  }
  // 0 when the request got no answer at all, so a transport failure differs from any HTTP status.
  int statusOf(const std::string& target) {
    auto res = client().Get(target);
    return res ? res->status : 0;
  }

  FakeService svc;
};

TEST_F(FakeServiceTest, ScriptAnswersInTurnThenRepeatsTheLast) {
  // The default FakeAnswer body is empty, so the first step gives (503, ""); after the third step,
  // requests 4 and 5 keep getting the last answer.
  svc.script("GET /meta", {{.status = 503}, {.status = 503, .body = "again"}, {.status = 200, .body = R"({"ok":true})"}});
  auto c = client();
  std::vector<std::pair<int, std::string>> got;
  for (int i = 0; i < 5; ++i) {
    auto res = c.Get("/meta");
    ASSERT_TRUE(res);
    got.emplace_back(res->status, res->body);
  }
  std::vector<std::pair<int, std::string>> want = {
      {503, ""}, {503, "again"}, {200, R"({"ok":true})"}, {200, R"({"ok":true})"}, {200, R"({"ok":true})"}};
  EXPECT_EQ(got, want);
  // Every request is recorded, those that got a repeated answer included.
  EXPECT_EQ(svc.count("GET /meta"), 5u);
}

TEST_F(FakeServiceTest, RoutesMatchMethodAndExactPath) {
  svc.json("/v2/project", R"({"id":"x"})");
  svc.answer("POST /token", {.status = 201, .body = "made", .contentType = "text/plain", .headers = {{"X-Extra", "1"}}});
  struct Case {
    std::string method, target;
    int status;
    std::string body;
  };
  // HEAD finds the GET route but carries no body; a trailing slash, a shorter path or a method
  // other than the registered one all fall to 404.
  const Case cases[] = {
      {"GET", "/v2/project", 200, R"({"id":"x"})"},
      {"GET", "/v2/project?ignored=1", 200, R"({"id":"x"})"},
      {"HEAD", "/v2/project", 200, ""},
      {"POST", "/token", 201, "made"},
      {"GET", "/v2/project/", 404, "not found"},
      {"GET", "/v2", 404, "not found"},
      {"POST", "/v2/project", 404, "not found"},
      {"GET", "/token", 404, "not found"},
      {"DELETE", "/nowhere", 404, "not found"},
  };
  auto c = client();
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.method + " " + tc.target);
    auto res = tc.method == "GET"    ? c.Get(tc.target)
               : tc.method == "HEAD" ? c.Head(tc.target)
               : tc.method == "POST" ? c.Post(tc.target, "", "text/plain")
                                     : c.Delete(tc.target);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, tc.status);
    EXPECT_EQ(res->body, tc.body);
  }
  // A second POST checks that the answer's extra header arrives and that its own Content-Type
  // replaces the JSON default.
  auto res = c.Post("/token", "", "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->get_header_value("X-Extra"), "1");
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain");
}

TEST_F(FakeServiceTest, RecordsWhatWasSent) {
  // An empty FakeAnswer: status 200 and an empty body.
  svc.answer("PATCH /v1/mods", {});
  auto c = client();
  ASSERT_TRUE(c.Get("/first"));
  // The facets value is percent-encoded on the wire; queryValue returns it decoded, as
  // [["categories:fabric"]].
  ASSERT_TRUE(c.Patch("/v1/mods?gameVersion=1.20.1&facets=%5B%5B%22categories%3Afabric%22%5D%5D",
                      {{"X-Api-Key", "secret"}}, R"({"ids":[1,2]})", "application/json"));

  auto reqs = svc.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].path, "/first");
  const auto& r = reqs[1];
  EXPECT_EQ(r.method, "PATCH");
  EXPECT_EQ(r.path, "/v1/mods");
  EXPECT_EQ(r.queryValue("gameVersion"), "1.20.1");
  EXPECT_EQ(r.queryValue("facets"), R"([["categories:fabric"]])");
  EXPECT_EQ(r.queryValue("missing"), "");
  // Header lookup ignores letter case; a header that was never sent reads as empty.
  EXPECT_EQ(r.header("x-api-key"), "secret");
  EXPECT_EQ(r.header("CONTENT-TYPE"), "application/json");
  EXPECT_EQ(r.header("Authorization"), "");
  EXPECT_EQ(r.body, R"({"ids":[1,2]})");

  EXPECT_EQ(svc.count(), 2u);
  EXPECT_EQ(svc.count("PATCH /v1/mods"), 1u);
  // count matches method and path together, so the same path under GET counts 0.
  EXPECT_EQ(svc.count("GET /v1/mods"), 0u);
  svc.clearRecords();
  EXPECT_EQ(svc.count(), 0u);
  EXPECT_TRUE(svc.requests().empty());
}

TEST_F(FakeServiceTest, HandlerAnswersFromTheRequest) {
  // The handler reads the recorded request: status 418 when X-Want is teapot, else 200, with the
  // body echoing q.
  svc.handle("GET /echo", [](const RecordedRequest& r) {
    return FakeAnswer{.status = r.header("X-Want") == "teapot" ? 418 : 200, .body = r.queryValue("q")};
  });
  auto c = client();
  auto plain = c.Get("/echo?q=hello");
  auto teapot = c.Get("/echo?q=tea", {{"X-Want", "teapot"}});
  ASSERT_TRUE(plain);
  ASSERT_TRUE(teapot);
  EXPECT_EQ(plain->status, 200);
  EXPECT_EQ(plain->body, "hello");
  EXPECT_EQ(teapot->status, 418);
  EXPECT_EQ(teapot->body, "tea");
}

TEST_F(FakeServiceTest, KeepAliveClientUsesOneConnection) {
  svc.json("/a", "{}");
  auto c = client();
  // With keep-alive all four requests go over one TCP connection, so exactly one accept is
  // counted.
  c.set_keep_alive(true);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(c.Get("/a")->status, 200);
  EXPECT_EQ(svc.connectionsAccepted(), 1);
}

TEST_F(FakeServiceTest, SeparateClientsUseSeparateConnections) {
  svc.json("/a", "{}");
  // statusOf builds a new client each time, so three requests mean three accepted connections.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(statusOf("/a"), 200);
  EXPECT_EQ(svc.connectionsAccepted(), 3);
}

// Concurrent requests each take their own step of a script: exactly as many failures as
// scripted, however the requests interleave.
TEST_F(FakeServiceTest, ConcurrentRequestsShareOneScript) {
  // Three 503 steps and then a repeating 200: of twelve clients, three get 503 and nine get 200.
  svc.script("GET /busy", {{.status = 503}, {.status = 503}, {.status = 503}, {.status = 200}});
  constexpr int kClients = 12;
  std::vector<int> statuses(kClients);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot of statuses and uses its own client and connection.
  for (int i = 0; i < kClients; ++i) threads.emplace_back([&, i] { statuses[i] = statusOf("/busy"); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 503), 3);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), kClients - 3);
  EXPECT_EQ(svc.count("GET /busy"), size_t{kClients});
  EXPECT_EQ(svc.connectionsAccepted(), kClients);
}

TEST_F(FakeServiceTest, DownloadsArriveWholeOrInRanges) {
  // kSize is 5,242,957 bytes.
  constexpr uint64_t kSize = 5 * 1024 * 1024 + 77;  // not a whole number of chunks
  svc.stream("/big.bin", kSize, 'z');
  auto c = client();
  auto whole = c.Get("/big.bin");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->get_header_value("Content-Length"), std::to_string(kSize));
  ASSERT_EQ(whole->body.size(), kSize);
  EXPECT_EQ(sha1Hex(whole->body), FakeService::streamSHA1(kSize, 'z'));
  // Every byte of the stream is the fill character, so its hash equals that of a plain string of
  // kSize 'z'.
  EXPECT_EQ(FakeService::streamSHA1(kSize, 'z'), sha1Hex(std::string(kSize, 'z')));

  // An open range from byte 100 answers 206 with kSize - 100 bytes.
  auto tail = c.Get("/big.bin", {{"Range", "bytes=100-"}});
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->status, 206);
  EXPECT_EQ(tail->body, std::string(kSize - 100, 'z'));

  svc.file("/small.bin", "0123456789");
  // Ranges work on file() routes too: bytes 3 to the end of ten digits are "3456789".
  auto part = c.Get("/small.bin", {{"Range", "bytes=3-"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "3456789");
}

TEST_F(FakeServiceTest, EndpointsPointEveryServiceHere) {
  TempDir dir;
  svc.writeEndpointsFile(dir.path());
  auto e = loadEndpoints(dir.path());
  // Each service sits at url() plus "/" and its own name; publicIp is a list of one address.
  EXPECT_EQ(e.modrinthApi, svc.url() + "/modrinthApi");
  EXPECT_EQ(e.publicIp, std::vector<std::string>{svc.url() + "/publicIp"});
  EXPECT_EQ(svc.url(), "http://127.0.0.1:" + std::to_string(svc.port()));
}

}  // namespace
}  // namespace tavro::testing
