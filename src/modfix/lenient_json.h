#pragma once
// Reading the JSON that mod authors ship: comments, trailing commas and raw control
// characters inside strings are common, and a jar may carry anything at all.
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace tavro {

// Almost-JSON to JSON: drops a leading byte-order mark and "//" comments, turns raw tabs and
// line breaks inside strings into spaces, and removes commas that only white space or comments
// separate from a closing brace or bracket. Text inside strings is otherwise kept as it is.
// Block comments and unquoted keys stay as they are (and fail to decode).
std::string lenientJSON(std::string_view bytes);

// Decodes JSON, refusing values nested deeper than real metadata ever is, so hostile input
// cannot build a value that later copies or walks run out of stack on. Nothing on failure.
std::optional<Json> decodeMetadataJSON(std::string_view text);

}  // namespace tavro
