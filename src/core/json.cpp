/*
 * Reads typed values from nlohmann JSON and converts between JSON and text. Each jget finds its
 * key through jfind and hands the member to the matching jread, so a missing key and a wrong type
 * both give false and leave the output untouched.
 */
#include <cmath>

#include "core/json_impl.h"
#include "core/strings.h"

namespace tavro {
namespace {

template <typename T>
bool getMember(const Json& obj, std::string_view key, T& out) {
  const Json* v = jfind(obj, key);
  return v && jread(*v, out);
}

}  // namespace

// An exact lookup runs first, and only on a miss does a linear scan compare keys with equalFold,
// so among keys that differ only in case the first in object order wins.
const Json* jfind(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto exact = obj.find(std::string(key));
  if (exact != obj.end()) return &*exact;
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (equalFold(it.key(), key)) return &it.value();
  return nullptr;
}

bool jread(const Json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

bool jread(const Json& v, bool& out) {
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}

bool jread(const Json& v, int64_t& out) {
  if (!v.is_number()) return false;
  if (v.is_number_integer()) {
    out = v.get<int64_t>();
    return true;
  }
  // A number written with a fraction counts only when it is whole.
  double d = v.get<double>();
  // Whole doubles beyond about 9.2e18 are refused so the cast stays inside int64_t: 3.0 gives 3,
  // while 3.5 gives false.
  if (std::floor(d) != d || std::fabs(d) > 9.2e18) return false;
  out = static_cast<int64_t>(d);
  return true;
}

bool jread(const Json& v, int& out) {
  int64_t wide;
  // A value outside 32 bits, such as 3000000000, is refused rather than truncated.
  if (!jread(v, wide) || wide < INT32_MIN || wide > INT32_MAX) return false;
  out = static_cast<int>(wide);
  return true;
}

bool jread(const Json& v, double& out) {
  if (!v.is_number()) return false;
  out = v.get<double>();
  return true;
}

bool jget(const Json& obj, std::string_view key, std::string& out) { return getMember(obj, key, out); }
bool jget(const Json& obj, std::string_view key, bool& out) { return getMember(obj, key, out); }
bool jget(const Json& obj, std::string_view key, int& out) { return getMember(obj, key, out); }
bool jget(const Json& obj, std::string_view key, int64_t& out) { return getMember(obj, key, out); }
bool jget(const Json& obj, std::string_view key, double& out) { return getMember(obj, key, out); }

Result<Json> parseJson(std::string_view text) {
  try {
    // Decoder exceptions become an Error, so callers never see a throw.
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return Error(e.what());
  }
}

std::string jsonIndented(const Json& v) {
  return v.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string jsonCompact(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace tavro
