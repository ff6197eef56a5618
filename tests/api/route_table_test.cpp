// The route table as data: every row of the documented table is registered exactly once,
// patterns that would shadow each other are refused, and a route's access decides the
// token check.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "api/api.h"
#include "core/json_impl.h"
#include "fakes/test_app.h"

namespace tavro {
namespace {

// Comparing as sets catches routes missing from either side.
TEST(RouteTable, MatchesTheDocumentedTable) {
  const std::set<std::string> documented = {
      "GET /api/music", "POST /api/music", "DELETE /api/music/{name}", "GET /api/music/file/{name}",
      "POST /api/ui/hero", "DELETE /api/ui/hero", "GET /api/ui/hero", "GET /api/ping", "GET /api/state",
      "POST /api/quit", "GET /api/tasks/{id}", "POST /api/tasks/{id}/cancel", "POST /api/open-url",
      "GET /api/settings", "POST /api/settings", "GET /api/java", "GET /api/lan", "POST /api/lan",
      "GET /api/versions", "GET /api/loaders", "GET /api/instances", "POST /api/instances",
      "GET /api/instances/{id}", "PATCH /api/instances/{id}", "DELETE /api/instances/{id}",
      "POST /api/instances/{id}/repair", "POST /api/instances/{id}/launch", "POST /api/instances/{id}/kill",
      "GET /api/instances/{id}/log", "GET /api/instances/{id}/content",
      "POST /api/instances/{id}/content/{action}", "POST /api/instances/{id}/open",
      "POST /api/instances/{id}/upload", "GET /api/instances/{id}/check", "GET /api/instances/{id}/report",
      "POST /api/instances/{id}/fix", "GET /api/instances/{id}/crash", "POST /api/instances/{id}/crash-fix",
      "POST /api/instances/merge", "POST /api/import", "GET /api/accounts", "POST /api/accounts/microsoft",
      "POST /api/play-via", "GET /api/accounts/microsoft", "DELETE /api/accounts/microsoft",
      "POST /api/accounts/from-official", "POST /api/accounts/offline", "POST /api/accounts/{uuid}/select",
      "DELETE /api/accounts/{uuid}", "GET /api/bedrock", "POST /api/bedrock/launch", "POST /api/bedrock/import",
      "POST /api/bedrock/open-folder", "GET /api/content/search", "GET /api/content/versions",
      "POST /api/content/install", "GET /api/servers", "GET /api/server-versions", "POST /api/servers",
      "GET /api/servers/{id}", "PATCH /api/servers/{id}", "DELETE /api/servers/{id}",
      "POST /api/servers/{id}/{action}", "GET /api/servers/{id}/client-pack", "GET /api/manifest",
      "GET /api/servers/{id}/storm", "GET /api/storm-pack", "POST /api/tools/playit", "POST /api/assistant",
      "GET /api/servers/{id}/players", "GET /api/servers/{id}/log", "GET /api/servers/{id}/properties",
      "GET /api/servers/{id}/files", "GET /api/servers/{id}/backups", "POST /api/servers/{id}/backups",
      "POST /api/servers/{id}/backups/{name}/restore", "DELETE /api/servers/{id}/backups/{name}"};
  testing::TestApp t;
  // The router is built from a real app, so the patterns are exactly what the application
  // registers.
  auto patterns = api::buildRouter(t.app()).patterns();
  std::set<std::string> registered(patterns.begin(), patterns.end());
  // A set collapses duplicates, so a size smaller than the list means a pattern was registered
  // twice.
  EXPECT_EQ(registered.size(), patterns.size()) << "a pattern is registered twice";
  EXPECT_EQ(registered, documented);
}

// A literal segment may sit beside a parameter, and the same pattern may serve another method.
// Registering the same pattern again throws logic_error at registration, as does the same shape
// with a different parameter name or a path without a leading slash.
TEST(RouteTable, RefusesPatternsThatShadowEachOther) {
  api::Router r;
  r.handleJSON("GET /api/instances/{id}", [](api::Request&) -> Result<Json> { return Json(); });
  r.handleJSON("GET /api/instances/merge", [](api::Request&) -> Result<Json> { return Json(); });  // literal wins
  r.handleJSON("POST /api/instances/{id}", [](api::Request&) -> Result<Json> { return Json(); });  // other method
  EXPECT_THROW(r.handleJSON("GET /api/instances/{id}", [](api::Request&) -> Result<Json> { return Json(); }),
               std::logic_error);
  EXPECT_THROW(r.handleJSON("GET /api/instances/{name}", [](api::Request&) -> Result<Json> { return Json(); }),
               std::logic_error);
  EXPECT_THROW(r.handleJSON("GET api/no-slash", [](api::Request&) -> Result<Json> { return Json(); }),
               std::logic_error);
}

TEST(RouteTable, AccessComesFromTheRoute) {
  api::Router r;
  // Only this route opts out of the token; the default access is token.
  r.handleJSON("GET /api/callback", [](api::Request&) -> Result<Json> { return Json(); }, api::Access::open);
  r.handleJSON("GET /api/{x}", [](api::Request&) -> Result<Json> { return Json(); });
  EXPECT_EQ(r.accessFor("GET", "/api/callback"), api::Access::open);
  // HEAD resolves to the access of the GET route.
  EXPECT_EQ(r.accessFor("HEAD", "/api/callback"), api::Access::open);
  EXPECT_EQ(r.accessFor("GET", "/api/other"), api::Access::token);
  // A path that exists but with no route for this method falls back to token.
  EXPECT_EQ(r.accessFor("POST", "/api/callback"), api::Access::token);  // no such route: token first
  // {x} matches one segment only, so two segments find no route and need the token.
  EXPECT_EQ(r.accessFor("GET", "/api/a/b"), api::Access::token);
}

}  // namespace
}  // namespace tavro
