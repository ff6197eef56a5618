#pragma once
// IPv4 UDP sockets: enough to search for the home router with SSDP (a multicast request, then
// unicast answers read until a deadline) and to ask which local address leads to a host.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/context.h"
#include "core/error.h"

namespace tavro::platform {

struct Datagram {
  std::string bytes;
  std::string fromIP;  // dotted IPv4
  uint16_t fromPort = 0;
};

class UdpSocket {
 public:
  // A socket bound to `bindIP` ("0.0.0.0": any local address) and `port` (0: chosen by the
  // system). Multicast requests leave with a TTL of 2, enough for the home network only.
  static Result<UdpSocket> open(const std::string& bindIP = "0.0.0.0", uint16_t port = 0);
  ~UdpSocket();
  UdpSocket(UdpSocket&&) noexcept;
  UdpSocket& operator=(UdpSocket&&) noexcept;

  uint16_t localPort() const;
  // One datagram to an IPv4 address (dotted) and port.
  Status sendTo(const std::string& ip, uint16_t port, std::string_view bytes);
  // Waits for one datagram of at most `maxBytes` (longer ones are cut) until `until` (real
  // time: callers shorten program waits with clock::scaled) or until `ctx` ends, whichever
  // comes first. At the deadline the error is "i/o timeout"; when the context ended, its
  // error.
  Result<Datagram> receive(const Context& ctx, std::chrono::steady_clock::time_point until, size_t maxBytes);

 private:
  struct Impl;
  explicit UdpSocket(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The local IPv4 address the system would send from to reach `host` (an IPv4 or IPv6
// address, or a name) at `port`: a UDP "connection", no datagram is sent.
Result<std::string> localAddressFor(const std::string& host, uint16_t port);

}  // namespace tavro::platform
