/*
 * Matches request paths against registered method-and-pattern routes and turns handler results
 * into HTTP answers. Patterns are split into segments once at registration; find scans every
 * route, keeps the most specific match for the method and notes matches under other methods, so
 * serve can tell 405 from 404. The send helpers write the response envelopes, and readBody reads a
 * request body of at most kMaxBody bytes as a JSON object.
 */
#include "api/router.h"

#include <exception>
#include <stdexcept>

#include "core/json_impl.h"
#include "core/log.h"

namespace tavro::api {
namespace {

constexpr size_t kMaxBody = 4194304;

std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> out;
  size_t i = 0;
  // One leading slash is dropped and empty segments are kept: "/a//b/" gives "a", "", "b", "", and
  // "/" gives a single empty segment.
  if (!path.empty() && path[0] == '/') i = 1;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    out.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

bool isBrace(const std::string& seg) { return seg.size() >= 2 && seg.front() == '{' && seg.back() == '}'; }

bool matches(const std::vector<std::string>& pattern, const std::vector<std::string>& path) {
  if (pattern.size() != path.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (isBrace(pattern[i])) {
      // A brace never matches an empty segment, so "/tasks//cancel" does not fit
      // "/tasks/{id}/cancel".
      if (path[i].empty()) return false;
    } else if (pattern[i] != path[i]) {
      return false;
    }
  }
  return true;
}

// True when `a` is more specific than `b`: at the first place where one has a literal and
// the other a brace, the literal wins.
bool moreSpecific(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool ba = isBrace(a[i]), bb = isBrace(b[i]);
    // The first position where one has a literal and the other a brace decides, e.g.
    // "/mods/search" beats "/mods/{id}".
    if (ba != bb) return !ba;
  }
  return false;
}

// Two patterns that fit exactly the same paths: the same literals, braces at the same places.
bool sameShape(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    bool ba = isBrace(a[i]), bb = isBrace(b[i]);
    if (ba != bb || (!ba && a[i] != b[i])) return false;
  }
  return true;
}

}  // namespace

void Router::handleRaw(std::string_view pattern, RawHandler h, Access access) {
  auto sp = pattern.find(' ');
  // A pattern needs a method, one space, then a path starting with '/'.
  if (sp == std::string_view::npos || pattern.substr(sp + 1).rfind('/', 0) != 0)
    throw std::logic_error("route pattern without method and path: " + std::string(pattern));
  Route r;
  r.method = std::string(pattern.substr(0, sp));
  r.pattern = std::string(pattern.substr(sp + 1));
  r.segments = splitPath(r.pattern);
  r.access = access;
  r.handler = std::move(h);
  // Duplicates are checked per method only; one path may have routes for several methods.
  for (const auto& other : routes_)
    if (other.method == r.method && sameShape(other.segments, r.segments))
      throw std::logic_error("route " + std::string(pattern) + " repeats " + other.method + " " + other.pattern);
  routes_.push_back(std::move(r));
}

void Router::handleJSON(std::string_view pattern, JsonHandler h, Access access) {
  handleRaw(pattern, [h = std::move(h)](Request& req, Response& res) { runJSON(h, req, res); }, access);
}

void Router::handleSignInReturn(RawHandler h) { signInReturn_ = std::move(h); }

bool Router::serveSignInReturn(Request& req, Response& res) const {
  // Only "/" with a non-empty "state" and a "code" or "error" query counts; anything else falls
  // through to the web client.
  if (!signInReturn_ || req.path != "/" || req.queryValue("state").empty() ||
      !(req.hasQuery("code") || req.hasQuery("error")))
    return false;
  signInReturn_(req, res);
  return true;
}

std::vector<std::string> Router::patterns() const {
  std::vector<std::string> out;
  for (const auto& r : routes_) out.push_back(r.method + " " + r.pattern);
  return out;
}

const Router::Route* Router::find(std::string_view method, const std::vector<std::string>& segs,
                                  bool* otherMethod) const {
  // HEAD is looked up as GET.
  if (method == "HEAD") method = "GET";
  const Route* best = nullptr;
  for (const auto& r : routes_) {
    if (!matches(r.segments, segs)) continue;
    if (r.method != method) {
      // Noted even when a route for this method also matches; serve only reads it when nothing
      // matched.
      if (otherMethod) *otherMethod = true;
      continue;
    }
    // Two matching routes with braces in different places always differ at some first position, so
    // this picks one regardless of registration order.
    if (!best || moreSpecific(r.segments, best->segments)) best = &r;
  }
  return best;
}

Access Router::accessFor(std::string_view method, std::string_view path) const {
  const Route* r = find(method, splitPath(path), nullptr);
  // A path with no route needs the token, so unknown API paths are never open.
  return r ? r->access : Access::token;
}

void Router::serve(Request& req, Response& res) const {
  auto segs = splitPath(req.path);
  bool otherMethod = false;
  const Route* best = find(req.method, segs, &otherMethod);
  if (best) {
    for (size_t i = 0; i < best->segments.size(); ++i)
      if (isBrace(best->segments[i])) req.params[best->segments[i].substr(1, best->segments[i].size() - 2)] = segs[i];
    best->handler(req, res);
    return;
  }
  if (otherMethod) {
    sendText(res, 405, "Method Not Allowed\n");
    return;
  }
  sendText(res, 404, "404 page not found\n");
}

void runJSON(const JsonHandler& h, Request& req, Response& res) {
  try {
    auto result = h(req);
    if (!result) {
      sendErr(res, 400, result.error());
    } else if (result->is_null()) {
      sendJSON(res, Json{{"ok", true}});
    } else {
      sendJSON(res, *result);
    }
  } catch (const std::exception& e) {
    logf("http: {} {}: {}", req.method, req.path, e.what());
    sendErr(res, 400, Error(std::string("внутренняя ошибка: ") + e.what()));
  }
}

void sendJSON(Response& res, const Json& value) {
  res.status = 200;
  res.contentType = "application/json; charset=utf-8";
  res.setHeader("Cache-Control", "no-store");
  res.body = jsonCompact(value) + "\n";
}

void sendErr(Response& res, int status, const Error& err) {
  Json body;
  const std::string& text = err.text();
  // These two error texts are replaced by a readable message and a "code" field the client can
  // react to.
  if (text == "NO_CF_KEY") {
    body = {{"error", "Для CurseForge нужен API-ключ — укажите его в Настройках"}, {"code", "NO_CF_KEY"}};
  } else if (text == "NO_CLIENT_ID") {
    body = {{"error", "Для входа через Microsoft нужен Client ID — укажите его в Настройках"},
            {"code", "NO_CLIENT_ID"}};
  } else {
    body = {{"error", text}};
  }
  res.status = status;
  res.contentType = "application/json; charset=utf-8";
  res.body = jsonCompact(body) + "\n";
}

void sendText(Response& res, int status, std::string text) {
  res.status = status;
  res.contentType = "text/plain; charset=utf-8";
  res.setHeader("X-Content-Type-Options", "nosniff");
  res.body = std::move(text);
}

Result<Json> readBody(const Request& req) {
  std::string data;
  bool cut = false;
  bool ok = req.streamBody([&](const char* p, size_t n) {
    // Once data holds kMaxBody bytes room is zero, so any further byte sets cut; the part that
    // fits is kept and reading stops.
    size_t room = kMaxBody - data.size();
    if (n > room) {
      data.append(p, room);
      cut = true;
      return false;
    }
    data.append(p, n);
    return true;
  });
  // A stop caused by the size cap is not a read failure, so an oversized body reaches the parser
  // cut at kMaxBody bytes.
  if (!ok && !cut) return Error("неверный запрос: тело запроса не прочитано");
  // An empty body gives null, which handlers treat as no input.
  if (data.empty() && !cut) return Json();
  auto j = parseJson(data);
  if (!j) return wrap(j.error(), "неверный запрос");
  // A body of "null" passes as well; arrays, strings and numbers are rejected.
  if (!j->is_object() && !j->is_null())
    return Error(std::string("неверный запрос: ожидался объект JSON, получено ") + j->type_name());
  return j;
}

}  // namespace tavro::api
