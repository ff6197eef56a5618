/*
 * Provides helpers for loopback HTTP and raw sockets, and TestApp, which builds an App on a
 * TempDir, points every outside service at a dead port and starts the real API server. Tests then
 * reach it through httpRequest or uploadFiles, using the token read from its settings.
 */
#include "fakes/test_app.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <httplib.h>

#include "api/api.h"
#include "api/server.h"

namespace tavro::testing {

int freeLoopbackPort() {
  // Binding with port 0 lets the system pick a free port, which getsockname reads back; the socket
  // is closed before returning, so the port is only known to be free at that moment.
  auto fd = static_cast<std::intptr_t>(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  closeSocket(fd);
  return ntohs(a.sin_port);
}

std::intptr_t connectLoopback(int port) {
  auto fd = static_cast<std::intptr_t>(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    closeSocket(fd);
    return -1;
  }
#ifdef _WIN32
  // Windows takes the receive limit as milliseconds in a DWORD, other systems as a timeval; it is
  // 10 s either way.
  DWORD limit = 10000;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
#else
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
#endif
  return fd;
}

bool sendAll(std::intptr_t s, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may write fewer bytes than asked: 10 bytes written as 4 and then 6 take two rounds; 0
    // or an error returns false.
    auto n = send(s, bytes.data(), static_cast<int>(bytes.size()), 0);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void closeSocket(std::intptr_t s) {
#ifdef _WIN32
  closesocket(static_cast<SOCKET>(s));
#else
  close(static_cast<int>(s));
#endif
}

std::string HttpAnswer::header(const std::string& name) const {
  // A case-insensitive scan; the result is empty when no header has that name.
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return {};
}

HttpAnswer httpRequest(int port, const std::string& method, const std::string& target, const std::string& body,
                       const std::multimap<std::string, std::string>& headers, const std::string& contentType) {
  httplib::Client cli("127.0.0.1", port);
  cli.set_read_timeout(30, 0);
  httplib::Headers h(headers.begin(), headers.end());
  // The result stays failed when the method is none of those below, which gives status 0.
  httplib::Result res{nullptr, httplib::Error::Unknown};
  if (method == "GET")
    res = cli.Get(target, h);
  else if (method == "HEAD")
    res = cli.Head(target, h);
  else if (method == "POST")
    res = cli.Post(target, h, body, contentType);
  else if (method == "PUT")
    res = cli.Put(target, h, body, contentType);
  else if (method == "PATCH")
    res = cli.Patch(target, h, body, contentType);
  else if (method == "DELETE")
    res = cli.Delete(target, h, body, contentType);
  HttpAnswer a;
  if (!res) return a;
  a.status = res->status;
  a.body = res->body;
  // All response headers are kept, repeated ones included, since the map is a multimap.
  a.headers.insert(res->headers.begin(), res->headers.end());
  return a;
}

TestApp::TestApp() : app_(std::make_unique<App>(dir_.path())) {
  // Nothing listens on port 1: a test that forgets to point a service at a fake fails
  // instead of reaching the internet.
  app_->endpoints = endpointsAllAt("http://127.0.0.1:1");
  (void)updateSettings(*app_, [](Settings& s) {
    applyStartupDefaults(s);
    // Port 0 asks the system for a port; port() reads the settings afterwards.
    s.port = 0;
  });
  auto st = api::startHTTP(*app_);
  // A server that fails to start throws, so no test runs without a server.
  if (!st) throw std::runtime_error(st.error().text());
}

TestApp::~TestApp() {
  // The server is taken out under httpMu but destroyed after the lock is released, so its shutdown
  // does not run with httpMu held.
  std::unique_ptr<api::HttpServer> srv;
  {
    std::lock_guard lk(app_->httpMu);
    srv = std::move(app_->httpSrv);
  }
  srv.reset();
}

int TestApp::port() const { return getSettings(*app_).port; }
std::string TestApp::token() const { return getSettings(*app_).token; }

HttpAnswer TestApp::call(const std::string& method, const std::string& target, const std::string& body) {
  return httpRequest(port(), method, target, body, {{"X-Token", token()}});
}

HttpAnswer TestApp::upload(const std::string& target, const std::vector<std::pair<std::string, std::string>>& files) {
  return uploadFiles(port(), token(), target, files);
}

HttpAnswer uploadFiles(int port, const std::string& token, const std::string& target,
                       const std::vector<std::pair<std::string, std::string>>& files) {
  httplib::Client cli("127.0.0.1", port);
  httplib::MultipartFormDataItems items;
  // Every part has the form name "file"; its file name is the given name and its type
  // application/octet-stream.
  for (const auto& [name, content] : files) items.push_back({"file", content, name, "application/octet-stream"});
  auto res = cli.Post(target, {{"X-Token", token}}, items);
  HttpAnswer a;
  if (res) {
    a.status = res->status;
    a.body = res->body;
  }
  return a;
}

}  // namespace tavro::testing
