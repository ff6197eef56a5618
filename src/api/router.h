#pragma once
// The API route table. Patterns are "METHOD /path/{param}/literal": a brace segment matches
// exactly one non-empty segment, a literal segment wins over a brace segment at the same
// place, and GET routes also answer HEAD. Unknown paths answer 404 with plain text; paths
// that exist only for other methods answer 405.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "api/http.h"
#include "core/error.h"
#include "core/json.h"

namespace tavro::api {

// A JSON operation: a result (null for "no result", answered {"ok": true}) or an error
// (answered 400 with {"error": ...}).
using JsonHandler = std::function<Result<Json>(Request&)>;
// A handler that writes its own answer (files, archives, the manifest).
using RawHandler = std::function<void(Request&, Response&)>;

// Who may call a route: only holders of the access token, or anyone (the sign-in callback).
enum class Access { token, open };

// Routes are data: method, pattern, access and handler. Registering a pattern that another
// route of the same method already covers (the same literals with braces at the same places)
// is a programming error and throws std::logic_error.
class Router {
 public:
  void handleJSON(std::string_view pattern, JsonHandler h, Access access = Access::token);
  void handleRaw(std::string_view pattern, RawHandler h, Access access = Access::token);

  // The browser coming back from a sign-in page: a request for "/" (any method, no token)
  // whose query has a non-empty "state" and a "code" or an "error".
  void handleSignInReturn(RawHandler h);
  // Runs that handler when `req` is such a return; false otherwise (the web client then).
  bool serveSignInReturn(Request& req, Response& res) const;

  // Finds the route and runs it; always fills `res`.
  void serve(Request& req, Response& res) const;
  // The access of the route a request would reach; paths without a route need the token.
  Access accessFor(std::string_view method, std::string_view path) const;

  // "METHOD /path" of every route, in registration order.
  std::vector<std::string> patterns() const;

 private:
  struct Route {
    std::string method;
    std::string pattern;
    std::vector<std::string> segments;
    Access access = Access::token;
    RawHandler handler;
  };
  // The route for `method` (HEAD as GET) whose pattern fits `segs`, literals first;
  // `otherMethod` tells whether another method has one.
  const Route* find(std::string_view method, const std::vector<std::string>& segs, bool* otherMethod) const;
  std::vector<Route> routes_;
  RawHandler signInReturn_;
};

// Runs a JSON operation and writes its answer: the boundary where errors and stray
// exceptions become HTTP answers.
void runJSON(const JsonHandler& h, Request& req, Response& res);

// Writes `value` with status 200 and the success headers.
void sendJSON(Response& res, const Json& value);
// Writes the error envelope with `status` ("NO_CF_KEY"/"NO_CLIENT_ID" get their message
// and "code").
void sendErr(Response& res, int status, const Error& err);
void sendText(Response& res, int status, std::string text);

// Reads one JSON object of at most 4 MiB from the body; an empty body or null gives null.
// Errors: "неверный запрос: <decoder error>", also for a value that is not an object.
Result<Json> readBody(const Request& req);

}  // namespace tavro::api
