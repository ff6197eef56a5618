#pragma once
// The one HTTP client of the process (libcurl): proxies from the standard environment
// variables, 20 s to connect (TLS included), 40 s from sending to the response headers, TCP
// keep-alive every 30 s, a shared pool of keep-alive connections closed after 90 s idle,
// HTTP/2 where offered, up to 10 redirects and no limit on a whole transfer, but one that
// moves nothing for 60 s fails (retryably). Safe to use from many threads at once.
// Cancelling the Context aborts a transfer within a fraction of a second.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/error.h"

namespace tavro {

using NameValues = std::vector<std::pair<std::string, std::string>>;
using Headers = NameValues;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::optional<std::string> body;
  Headers headers;  // names as given; later entries replace earlier ones of the same name
  // A device on the local network (the home router): no proxy and no redirect.
  bool direct = false;
  // The whole exchange ends after this long (real time) when it is not 0.
  std::chrono::milliseconds timeLimit{0};

  // Sets a header, replacing one of the same name (letter case ignored).
  void setHeader(std::string_view name, std::string value);
  // The header's value; empty when absent.
  std::string header(std::string_view name) const;
};

// The identifying user agent of every request.
inline constexpr const char* kUserAgent = "TavroLauncher/1.3.0 (desktop launcher)";

// A request with the user agent set, then each of `headers` (which may replace it).
// Fails when the address is not a usable http or https URL.
Result<HttpRequest> newRequest(std::string method, std::string url, std::optional<std::string> body,
                               const Headers& headers);

// Receives body bytes as they arrive; returning false stops the transfer.
using BodySink = std::function<bool(std::string_view)>;

// Sends the request and streams the answer's body (any status) to `sink`. Returns the
// final status code. Errors: the Context's error when it ended the transfer, a transport
// error ("Get \"url\": ..."), or the error of a sink that stopped ("transfer stopped").
Result<int> httpSend(const Context& ctx, const HttpRequest& req, const BodySink& sink);

struct HttpAnswer {
  int status = 0;
  std::string body;  // at most the first maxBytes; the rest is read and dropped
};
// One exchange with the body collected in memory.
Result<HttpAnswer> httpFetch(const Context& ctx, const HttpRequest& req, size_t maxBytes);

// application/x-www-form-urlencoded text of the fields, in order (also a URL's query).
std::string formEncode(const NameValues& fields);
// Text escaped to stay one segment of a URL path: "/", "?", "%", spaces and every other
// byte outside the unreserved characters and ":@&=+$" become %XX.
std::string escapePathSegment(std::string_view text);

struct UrlParts {
  std::string scheme;
  std::string host;  // an IPv6 address without its brackets
  int port = 0;      // the scheme's default when the address names none
};
// The parts of an http or https address; nothing when it is not one.
std::optional<UrlParts> parseURL(const std::string& url);
// `ref` read relative to the http or https address `base` (an absolute `ref` stands as it
// is); nothing when either cannot be parsed.
std::optional<std::string> resolveURL(const std::string& base, const std::string& ref);

// The address reduced to host + path for messages (the whole address when it cannot be
// parsed).
std::string hostAndPath(const std::string& url);

}  // namespace tavro
