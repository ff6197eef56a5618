#pragma once
// Requests to JSON web services with retries: three attempts, waiting 1.5 s and 3 s between
// them, for transport failures, 5xx and 429 answers; other answers and undecodable bodies
// fail at once. Non-success answers become errors carrying an HTTPError.
#include <optional>
#include <string>

#include "core/context.h"
#include "core/error.h"
#include "core/json.h"
#include "remote/http_client.h"

namespace tavro {

// The HTTPError of a non-success answer: the body trimmed and cut to 300 bytes.
HTTPError errorAnswer(int status, const std::string& url, std::string_view body);
// "сервер ответил 404 (host/path): body"
std::string httpErrorText(const HTTPError& h);
// An error carrying `h`, with its text.
Error httpError(HTTPError h);

// The first HTTPError along the error's cause chain, or null.
const HTTPError* asHTTP(const Error& err);
// Worth another attempt: 5xx and 429 answers and transport failures; not other answers and
// not cancellations.
bool retryable(const Error& err);

// The answer's raw body (at most 64 MiB) after the retry rule. "Accept: application/json"
// is always sent; a body without a Content-Type header is sent as application/json.
Result<std::string> doJSONRaw(const Context& ctx, const std::string& method, const std::string& url,
                              const std::optional<std::string>& body, const Headers& headers);
// The answer decoded as JSON. A body that does not decode fails at once with
// "не удалось разобрать ответ host/path: <decoder error>".
Result<Json> doJSON(const Context& ctx, const std::string& method, const std::string& url,
                    const std::optional<std::string>& body, const Headers& headers);
// POSTs `value` encoded as JSON and decodes the answer.
Result<Json> postJSON(const Context& ctx, const std::string& url, const Json& value, const Headers& headers);

}  // namespace tavro
