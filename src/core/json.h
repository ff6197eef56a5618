#pragma once
// JSON conventions. Output is nlohmann ordered_json (keys in record field order); input keys
// are matched without regard to letter case and unknown keys are ignored. Only the forward
// declaration is included here; .cpp files that build or read JSON include core/json_impl.h,
// and records map to JSON through the field tables of core/json_fields.h.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tavro {

using Json = nlohmann::ordered_json;

// The member of `obj` whose key equals `key` ignoring ASCII letter case (an exact match
// wins); null when `obj` is not an object or has no such key.
const Json* jfind(const Json& obj, std::string_view key);

// Typed readers of one value: when `v` has the right JSON type, store it in `out` and
// return true; otherwise leave `out` unchanged and return false. Integers also accept whole
// numbers written with a fraction, within their range.
bool jread(const Json& v, std::string& out);
bool jread(const Json& v, bool& out);
bool jread(const Json& v, int& out);
bool jread(const Json& v, int64_t& out);
bool jread(const Json& v, double& out);

// The same for the member `key` of `obj`.
bool jget(const Json& obj, std::string_view key, std::string& out);
bool jget(const Json& obj, std::string_view key, bool& out);
bool jget(const Json& obj, std::string_view key, int& out);
bool jget(const Json& obj, std::string_view key, int64_t& out);
bool jget(const Json& obj, std::string_view key, double& out);

// Parses text into a JSON value; the error carries the decoder's message.
Result<Json> parseJson(std::string_view text);

// Two-space indented text without a trailing line break (the file form).
std::string jsonIndented(const Json& v);
// Compact text (the wire form).
std::string jsonCompact(const Json& v);

}  // namespace tavro
