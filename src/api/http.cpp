#include "api/http.h"

#include <strings.h>

namespace tavro::api {
namespace {
bool sameFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}
}  // namespace

std::string Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (sameFold(k, name)) return v;
  return {};
}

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

bool Request::streamBody(const DataSink& sink) const {
  if (readBody) return readBody(sink);
  return body.empty() || sink(body.data(), body.size());
}

void Response::setHeader(std::string_view name, std::string value) {
  for (auto& [k, v] : headers)
    if (sameFold(k, name)) {
      v = std::move(value);
      return;
    }
  headers.emplace_back(std::string(name), std::move(value));
}

std::string Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (sameFold(k, name)) return v;
  return {};
}

}  // namespace tavro::api
