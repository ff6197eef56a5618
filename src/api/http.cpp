/*
 * Implements the request and response helpers: the local-peer test, case-insensitive header
 * lookup, query and path parameter lookup, body streaming and multipart adaptation. Missing
 * headers, query keys and parameters all give an empty string.
 */
#include "api/http.h"

#include "core/strings.h"

namespace tavro::api {

bool isLocalRequest(const Request& req) { return req.remoteAddr == "127.0.0.1" || req.remoteAddr == "::1"; }

// The first header whose name matches, ignoring case, wins.
std::string Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (equalFold(k, name)) return v;
  return {};
}

// Query keys are matched case-sensitively; with repeated keys the first value is returned.
std::string Request::queryValue(std::string_view key) const {
  for (const auto& [k, v] : query)
    if (k == key) return v;
  return {};
}

bool Request::hasQuery(std::string_view key) const {
  for (const auto& kv : query)
    if (kv.first == key) return true;
  return false;
}

std::string Request::param(std::string_view name) const {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

// A streaming reader takes precedence; otherwise the buffered body goes to the sink in one call,
// and an empty body succeeds without calling the sink.
bool Request::streamBody(const DataSink& sink) const {
  if (readBody) return readBody(sink);
  return body.empty() || sink(body.data(), body.size());
}

UploadForm Request::uploadForm() const {
  // Without a multipart reader, the answer is an empty function.
  if (!readMultipart) return {};
  // Captures this, so the returned function must not be called after the Request is gone.
  return [this](const std::function<bool(std::string_view)>& onPart,
                const std::function<bool(std::string_view)>& onData) {
    return readMultipart([&](const FilePart& part) { return onPart(part.filename); },
                         [&](const char* data, size_t len) { return onData(std::string_view(data, len)); });
  };
}

// Replaces the first header whose name matches, ignoring case, and keeps its position; otherwise
// the header is appended.
void Response::setHeader(std::string_view name, std::string value) {
  for (auto& [k, v] : headers)
    if (equalFold(k, name)) {
      v = std::move(value);
      return;
    }
  headers.emplace_back(std::string(name), std::move(value));
}

std::string Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (equalFold(k, name)) return v;
  return {};
}

}  // namespace tavro::api
