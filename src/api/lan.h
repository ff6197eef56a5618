#pragma once
// LAN access: which addresses phones can use, and the answer of the LAN routes.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "platform/platform.h"

namespace tavro {
struct App;
}

namespace tavro::api {

// 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, for IPv4 and IPv4-mapped IPv6 addresses.
bool isPrivateIPv4(const std::vector<uint8_t>& ip);

// Private IPv4 addresses of the interfaces that are up and not loopback: those of real
// adapters first, then those of virtual ones, each in the order found.
std::vector<std::string> lanAddresses(const std::vector<platform::NetInterface>& ifaces);
std::vector<std::string> lanAddresses();

// {"enabled", "port", "urls" (null when none), "qr" (when made)}.
Json lanInfo(App& app);

// "data:image/png;base64,..." of a 320x320 QR code (level M) of `text`; empty on failure.
std::string qrDataURL(const std::string& text);

}  // namespace tavro::api
