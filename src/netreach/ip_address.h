#pragma once
// IP address text read without the system's help, and the ranges that tell a home network
// from the internet.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::netreach {

// 16 bytes; an IPv4 address is held IPv4-mapped (::ffff:a.b.c.d).
using IPBytes = std::array<uint8_t, 16>;

// Dotted IPv4 ("192.168.1.1", no leading zeros) or IPv6 text ("fe80::1", "::ffff:10.0.0.1");
// nothing for anything else (names, ports, zones).
std::optional<IPBytes> parseIP(std::string_view text);
// The IPv4 part of an IPv4 or IPv4-mapped address.
std::optional<std::array<uint8_t, 4>> asIPv4(const IPBytes& ip);

// Whether the address cannot be reached from the internet: not an address at all, or an
// IPv4 address (also IPv4-mapped) that is private, loopback, unspecified or in the carrier's
// shared range 100.64.0.0/10. Every other address, IPv6 included, counts as public.
bool isNonPublicIP(std::string_view text);

// Whether the address belongs to this computer or its own network: IPv4 private, link-local
// or loopback; IPv6 loopback, link-local or unique-local. A router's announcements must
// come from such an address.
bool isLocalNetworkIP(std::string_view text);

}  // namespace tavro::netreach
