#pragma once
// Our own request and answer types. Handlers see only these, so they can be tested without
// a socket; api/server.cpp adapts them to cpp-httplib.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/context.h"
#include "util/uploads.h"

namespace tavro::api {

// Receives body bytes in chunks; returning false stops the reading.
using DataSink = std::function<bool(const char* data, size_t len)>;

// The head of one multipart form part.
struct FilePart {
  std::string name;      // form field name
  std::string filename;  // empty for parts that are not files
  std::string contentType;
};

struct Request {
  std::string method;  // "GET", "POST", ... (HEAD is answered by GET routes)
  std::string path;    // decoded path without the query
  std::vector<std::pair<std::string, std::string>> query;    // in the order sent
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent
  std::string remoteAddr;  // the peer's IP address as text, without port or brackets
  std::map<std::string, std::string, std::less<>> params;  // values of {brace} segments
  Context ctx = Context::background();  // cancelled when the connection goes away

  // The body, for requests built in tests or already read. When `readBody` is set it is
  // the source instead, read in chunks.
  std::string body;
  std::function<bool(const DataSink&)> readBody;
  // Set when the body is a multipart form: calls onPart at the start of each part and
  // onData with that part's bytes. Returns false when the form is broken or a callback
  // stopped it.
  std::function<bool(const std::function<bool(const FilePart&)>& onPart, const DataSink& onData)>
      readMultipart;

  // First header of that name, ignoring letter case; empty when absent.
  std::string header(std::string_view name) const;
  // First query value of that key; empty when absent.
  std::string queryValue(std::string_view key) const;
  bool hasQuery(std::string_view key) const;
  // Value of a {brace} segment of the matched route.
  std::string param(std::string_view name) const;
  // Streams the body to `sink` from `readBody` or `body`. False when reading failed.
  bool streamBody(const DataSink& sink) const;
  // The multipart form as saveUploads reads it; empty when the body is not one.
  UploadForm uploadForm() const;
};

// The peer is 127.0.0.1 or ::1: a request from this computer.
bool isLocalRequest(const Request& req);

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string contentType;
  std::string body;
  // A file answered with the usual file-serving rules (content type, range and conditional
  // requests); set by serveFile instead of `body`.
  std::filesystem::path filePath;
  // A body made while it is sent (archives built on the fly), chunked; set instead of `body`.
  // It writes to the sink and returns false to cut the answer short.
  std::function<bool(const DataSink&)> stream;

  void setHeader(std::string_view name, std::string value);
  std::string header(std::string_view name) const;
};

}  // namespace tavro::api
