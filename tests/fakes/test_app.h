#pragma once
// An App on a temporary data folder, serving the real API on a system-chosen loopback port,
// and a client that talks to it over real HTTP.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.h"
#include "fakes/temp_dir.h"

namespace tavro::testing {

struct HttpAnswer {
  int status = 0;  // 0 when the request failed
  std::string body;
  std::multimap<std::string, std::string> headers;
  std::string header(const std::string& name) const;
};

// Sends one request to 127.0.0.1:port. Headers are given as name/value pairs.
HttpAnswer httpRequest(int port, const std::string& method, const std::string& target, const std::string& body = "",
                       const std::multimap<std::string, std::string>& headers = {},
                       const std::string& contentType = "application/json");

// POSTs the files (name, content) as one multipart form, each in a part named "file", with
// the token in the X-Token header.
HttpAnswer uploadFiles(int port, const std::string& token, const std::string& target,
                       const std::vector<std::pair<std::string, std::string>>& files);

// A loopback port that nothing listens on right now (another program may take it before
// the caller binds it).
int freeLoopbackPort();

// A raw TCP connection to 127.0.0.1:port with a 10 s receive limit, or -1 (a SOCKET on
// Windows, a descriptor elsewhere); sendAll writes all of `bytes`, closeSocket ends it.
std::intptr_t connectLoopback(int port);
bool sendAll(std::intptr_t s, std::string_view bytes);
void closeSocket(std::intptr_t s);

class TestApp {
 public:
  TestApp();
  ~TestApp();
  App& app() { return *app_; }
  const std::filesystem::path& dataDir() const { return dir_.path(); }
  int port() const;
  std::string token() const;
  // A request with the token in the X-Token header.
  HttpAnswer call(const std::string& method, const std::string& target, const std::string& body = "");
  // POSTs the files (name, content) as one multipart form, each in a part named "file".
  HttpAnswer upload(const std::string& target, const std::vector<std::pair<std::string, std::string>>& files);

 private:
  TempDir dir_;
  std::unique_ptr<App> app_;
};

}  // namespace tavro::testing
