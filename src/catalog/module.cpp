#include "catalog/module.h"

#include <charconv>

#include "api/router.h"
#include "catalog/search.h"
#include "core/json_fields.h"
#include "core/json_impl.h"

namespace tavro::catalog {
namespace {

// A whole decimal number; anything else counts as 0.
int64_t offsetOf(const std::string& text) {
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc() && end == text.data() + text.size() ? n : 0;
}

Result<Json> search(App& app, api::Request& req) {
  SearchQuery q{req.queryValue("type"),   req.queryValue("q"),    req.queryValue("version"),
                req.queryValue("loader"), req.queryValue("sort"), offsetOf(req.queryValue("offset")),
                req.queryValue("server") == "1"};
  auto found = searchContent(req.ctx, app, req.queryValue("source"), q);
  if (!found) return found.error();
  return toJson(*found);
}

Result<Json> versions(App& app, api::Request& req) {
  auto list = contentVersions(req.ctx, app, req.queryValue("source"), req.queryValue("id"), req.queryValue("type"),
                              req.queryValue("version"), req.queryValue("loader"));
  if (!list) return list.error();
  return toJsonValue(*list);
}

}  // namespace

// Installing (POST /api/content/install) arrives with the installer.
void CatalogModule::registerRoutes(api::Router& r, App& app) {
  r.handleJSON("GET /api/content/search", [&app](api::Request& req) { return search(app, req); });
  r.handleJSON("GET /api/content/versions", [&app](api::Request& req) { return versions(app, req); });
}

}  // namespace tavro::catalog
