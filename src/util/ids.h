#pragma once
// Random identifiers, digests and base64.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/error.h"

namespace tavro {

// n bytes from the system's cryptographically secure source as 2n lower-case hex digits
// (16 for the API token, 6 for task ids, 3 for temporary file suffixes).
std::string randID(int n);

// Bytes as lower-case hex, two digits each.
std::string hexLower(std::string_view bytes);

// Digests as lower-case hex.
std::string sha1Hex(std::string_view bytes);
std::string sha256Hex(std::string_view bytes);
std::string sha512Hex(std::string_view bytes);
// Digests of a file's content, read as a stream; a context that ends stops the reading
// between two chunks (a big file takes a while).
Result<std::string> fileSHA1(const Context& ctx, const std::filesystem::path& path);
Result<std::string> fileSHA256(const Context& ctx, const std::filesystem::path& path);
Result<std::string> fileMD5(const Context& ctx, const std::filesystem::path& path);

// Standard base64 with padding.
std::string base64Std(std::string_view bytes);
// The URL-safe alphabet of base64 ("-" and "_") without padding.
std::string base64URLNoPad(std::string_view bytes);

}  // namespace tavro
