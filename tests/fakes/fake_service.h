#pragma once
// A fake web service for tests: an HTTP server on 127.0.0.1 with a system-chosen port that
// serves canned answers keyed by "METHOD /path", scripted status sequences, computed answers
// and large generated downloads, and records every request it receives.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "remote/endpoints.h"

namespace tavro::testing {

// Name/value pairs; those of a recorded request come ordered by name.
using NameValues = std::vector<std::pair<std::string, std::string>>;

// The decoded pairs of URL-encoded form text (a POSTed form, or what follows "?" in an
// address), in the order written.
NameValues parseForm(std::string_view text);
// The first value of `key` in `pairs`; empty when absent.
std::string formValue(const NameValues& pairs, std::string_view key);

// Every member has an initializer so partial brace and designated initializers stay quiet
// under -Wextra.
struct FakeAnswer {
  int status = 200;
  std::string body{};
  std::string contentType = "application/json";
  NameValues headers{};
  // Slept before answering, to play a slow server.
  std::chrono::milliseconds delay{0};
};

struct RecordedRequest {
  std::string method;
  std::string path;     // without the query
  NameValues query;     // decoded
  std::string target;   // path and query as sent, for tests of their encoding and order
  NameValues headers;
  std::string body;
  // Empty when absent; the first one when repeated.
  std::string header(std::string_view name) const;  // name in any letter case
  std::string queryValue(std::string_view key) const;
};

using FakeHandler = std::function<FakeAnswer(const RecordedRequest&)>;

class FakeService {
 public:
  FakeService();
  // Stops serving, closes the connections clients still hold and waits for their threads.
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  int port() const;
  std::string url() const;  // "http://127.0.0.1:PORT"

  // Routes are keyed by "METHOD /path" and match the exact path whatever the query; a HEAD
  // request uses the GET route. Registering a key again replaces its route. Paths without a
  // route answer 404 "not found".
  void answer(std::string methodAndPath, FakeAnswer a);
  void json(const std::string& path, std::string body, int status = 200);
  void file(const std::string& path, std::string bytes);
  // Answers in turn, the last one repeating (503, 503, 200 gives 200 from then on).
  void script(std::string methodAndPath, std::vector<FakeAnswer> answers);
  // `fn` runs on connection threads, possibly several at once.
  void handle(std::string methodAndPath, FakeHandler fn);
  // A GET download of `size` bytes of `fill`, generated while it is sent; ranges work.
  void stream(const std::string& path, uint64_t size, char fill);
  // A GET answer announcing all of `bytes` that sends only the first `sentBefore` of them,
  // then nothing until the service goes away: a stalled transfer.
  void stall(const std::string& path, std::string bytes, size_t sentBefore);
  // Lower-case hex SHA-1 of what stream(path, size, fill) sends.
  static std::string streamSHA1(uint64_t size, char fill);

  // In the order they arrived.
  std::vector<RecordedRequest> requests() const;
  // Requests to "METHOD /path"; all requests when empty.
  size_t count(std::string_view methodAndPath = "") const;
  void clearRecords();
  // TCP connections accepted so far, to tell whether a client reuses its connections.
  int connectionsAccepted() const;

  // Every service of the launcher under a path of its own on this server.
  Endpoints endpoints() const;
  // endpoints.json for a real launcher process started on `dataDir`.
  void writeEndpointsFile(const std::filesystem::path& dataDir) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavro::testing
