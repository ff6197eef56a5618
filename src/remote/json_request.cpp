/*
 * Sends JSON requests with retries and turns failed answers into errors. doJSONRaw builds a fresh
 * request on each attempt, fetches it through httpFetch with the body capped at kMaxAnswer, and
 * returns the body of any 2xx answer. Any other status is turned into an error through errorAnswer
 * and httpError, and retryable decides whether the loop tries again. doJSON decodes the raw body,
 * and postJSON sends a value as compact JSON through doJSON.
 */
#include "remote/json_request.h"

#include <chrono>

#include "core/json_impl.h"
#include "util/text.h"

namespace tavro {
namespace {

constexpr size_t kMaxAnswer = 67108864;
constexpr size_t kErrorBodyBytes = 300;
constexpr int kAttempts = 3;

}  // namespace

// The body is trimmed before the cut, so whitespace around it does not use up the 300 bytes; a
// shorter body is kept whole.
HTTPError errorAnswer(int status, const std::string& url, std::string_view body) {
  return {status, url, std::string(trim(body).substr(0, kErrorBodyBytes))};
}

std::string httpErrorText(const HTTPError& h) {
  std::string text = fmt::format("сервер ответил {} ({})", h.Code, hostAndPath(h.URL));
  if (!h.Body.empty()) text += ": " + h.Body;
  return text;
}

Error httpError(HTTPError h) {
  std::string text = httpErrorText(h);
  return Error::http(std::move(h), std::move(text));
}

const HTTPError* asHTTP(const Error& err) { return err.http(); }

bool retryable(const Error& err) {
  // A 404 is an HTTP error below 500 and not 429, so it fails at once. A connection reset carries
  // no HTTPError and is not a cancellation, so it is retried.
  if (const HTTPError* h = asHTTP(err)) return h->Code >= 500 || h->Code == 429;
  return !err.isCanceled();
}

Result<std::string> doJSONRaw(const Context& ctx, const std::string& method, const std::string& url,
                              const std::optional<std::string>& body, const Headers& headers) {
  std::optional<Error> last;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    // The wait grows with the attempt: 1500 × (2 − 1) = 1.5 s before attempt 2, and 1500 × 2 = 3 s
    // before attempt 3. A context that ends during the wait returns its own error.
    if (attempt > 1 && !ctx.sleepFor(std::chrono::milliseconds(1500 * (attempt - 1)))) return *ctx.err();
    auto req = newRequest(method, url, body, headers);
    // An unusable address fails the same way every time, so it is returned without retrying.
    if (!req) return req.error();
    // A Content-Type header supplied by the caller is kept.
    if (body && req->header("Content-Type").empty()) req->setHeader("Content-Type", "application/json");
    req->setHeader("Accept", "application/json");

    auto answer = httpFetch(ctx, *req, kMaxAnswer);
    if (!answer) {
      if (!retryable(answer.error())) return answer.error();
      last = answer.error();
      continue;
    }
    if (answer->status >= 200 && answer->status <= 299) return std::move(answer->body);
    Error err = httpError(errorAnswer(answer->status, url, answer->body));
    if (!retryable(err)) return err;
    last = err;
  }
  // Every pass through the loop either returns or sets last, so last holds the third attempt's
  // error here.
  return *last;
}

Result<Json> doJSON(const Context& ctx, const std::string& method, const std::string& url,
                    const std::optional<std::string>& body, const Headers& headers) {
  auto raw = doJSONRaw(ctx, method, url, body, headers);
  if (!raw) return raw.error();
  auto j = parseJson(*raw);
  if (!j) return wrap(j.error(), "не удалось разобрать ответ " + hostAndPath(url));
  return j;
}

Result<Json> postJSON(const Context& ctx, const std::string& url, const Json& value, const Headers& headers) {
  return doJSON(ctx, "POST", url, jsonCompact(value), headers);
}

}  // namespace tavro
