#pragma once
// Serving files: the embedded web client and files from disk, with content types from the
// extension and conditional requests (ranges are applied by the HTTP layer).
#include <filesystem>
#include <string>
#include <string_view>

#include "api/http.h"

namespace tavro::api {

// Content type for a file name's extension (letter case ignored).
std::string contentTypeFor(std::string_view name);

// Answers every path outside /api/ from the embedded web folder; "/" is index.html.
void serveStatic(Request& req, Response& res);

// Answers a file from disk: 404 "404 page not found" when it cannot be read, 304 when the
// client's copy is current, else the file (ranges honoured).
void serveFile(Request& req, Response& res, const std::filesystem::path& path);

}  // namespace tavro::api
