// What reaches the API before a handler runs: the token is checked on the request's head,
// so no body is read for a caller without it, and bodies that would be held in memory whole
// are refused.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <string>

#include "fakes/test_app.h"

namespace tavro {
namespace {

// Sends only `head` on a fresh connection and returns the status line of the answer, or ""
// when none came within 10 s (the server is waiting for a body that never arrives).
std::string statusLineAfterHead(int port, const std::string& head) {
  auto fd = testing::connectLoopback(port);
  if (fd < 0) return "";
  (void)testing::sendAll(fd, head);
  char buf[256];
  auto n = recv(fd, buf, sizeof buf, 0);
  testing::closeSocket(fd);
  if (n <= 0) return "";
  std::string got(buf, static_cast<size_t>(n));
  return got.substr(0, got.find("\r\n"));
}

TEST(RequestLimits, NoBodyIsReadWithoutTheToken) {
  testing::TestApp t;
  for (const char* method : {"GET", "OPTIONS", "POST", "DELETE"}) {
    std::string head = std::string(method) + " /api/state HTTP/1.1\r\nHost: x\r\nContent-Length: 536870912\r\n\r\n";
    EXPECT_EQ(statusLineAfterHead(t.port(), head), "HTTP/1.1 401 Unauthorized") << method;
  }
}

TEST(RequestLimits, LargeBodiesOfBodilessMethodsAreRefused) {
  testing::TestApp t;
  std::string tok = t.token();
  for (const char* path : {"/api/state", "/"}) {
    std::string head = std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\nX-Token: " + tok +
                       "\r\nContent-Length: 536870912\r\n\r\n";
    EXPECT_EQ(statusLineAfterHead(t.port(), head), "HTTP/1.1 413 Payload Too Large") << path;
  }
  std::string chunked = "OPTIONS /api/state HTTP/1.1\r\nHost: x\r\nX-Token: " + tok +
                        "\r\nTransfer-Encoding: chunked\r\n\r\n";
  EXPECT_EQ(statusLineAfterHead(t.port(), chunked), "HTTP/1.1 413 Payload Too Large");
  // A small body on a GET is still read and ignored, as before.
  auto a = testing::httpRequest(t.port(), "GET", "/api/ping", "{}", {{"X-Token", tok}});
  EXPECT_EQ(a.status, 200);
}

}  // namespace
}  // namespace tavro
