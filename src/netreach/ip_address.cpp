/*
 * Reads IP address text into 16 bytes without the system's help and sorts addresses into public,
 * non-public and local ones. parseIP tries strict dotted IPv4 first and stores it IPv4-mapped. It
 * falls back to the IPv6 parser only when the text contains a colon. The classifiers parse with it
 * and use asIPv4 to choose the IPv4 rules.
 */
#include "netreach/ip_address.h"

#include <vector>

namespace tavro::netreach {
namespace {

std::optional<std::array<uint8_t, 4>> parseIPv4(std::string_view s) {
  std::array<uint8_t, 4> out{};
  // Exactly four parts, each one after the first preceded by a dot.
  for (size_t i = 0; i < 4; ++i) {
    if (i > 0) {
      if (s.empty() || s.front() != '.') return std::nullopt;
      s.remove_prefix(1);
    }
    size_t n = 0;
    int value = 0;
    while (n < s.size() && n < 4 && s[n] >= '0' && s[n] <= '9') value = value * 10 + (s[n++] - '0');
    // Rejects an empty part, more than three digits, values over 255 and leading zeros; e.g. "01"
    // and "256" fail, while "0" passes.
    if (n == 0 || n > 3 || value > 255 || (n > 1 && s[0] == '0')) return std::nullopt;
    out[i] = static_cast<uint8_t>(value);
    s.remove_prefix(n);
  }
  // Trailing text such as ":25565" makes the whole text invalid.
  if (!s.empty()) return std::nullopt;
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<IPBytes> parseIPv6(std::string_view s) {
  // Groups before and after a "::", each 16 bits; a dotted IPv4 tail counts as two groups.
  std::vector<uint16_t> head, tail;
  std::vector<uint16_t>* cur = &head;
  bool gap = false;
  // A leading "::" sends every later group to the tail, after the gap.
  if (s.substr(0, 2) == "::") {
    gap = true;
    cur = &tail;
    s.remove_prefix(2);
  }
  while (!s.empty()) {
    size_t end = s.find(':');
    std::string_view group = s.substr(0, end);
    if (group.find('.') != std::string_view::npos) {
      // A dotted IPv4 tail has to be the last part.
      if (end != std::string_view::npos) return std::nullopt;
      auto v4 = parseIPv4(group);
      if (!v4) return std::nullopt;
      cur->push_back(static_cast<uint16_t>((*v4)[0] << 8 | (*v4)[1]));
      cur->push_back(static_cast<uint16_t>((*v4)[2] << 8 | (*v4)[3]));
      s = {};
      break;
    }
    if (group.empty() || group.size() > 4) return std::nullopt;
    uint16_t value = 0;
    for (char c : group) {
      int d = hexDigit(c);
      if (d < 0) return std::nullopt;
      value = static_cast<uint16_t>(value << 4 | d);
    }
    cur->push_back(value);
    if (end == std::string_view::npos) {
      s = {};
      break;
    }
    s.remove_prefix(end + 1);
    // A second colon right after a group is the "::" gap, and only one is allowed.
    if (!s.empty() && s.front() == ':') {
      if (gap) return std::nullopt;
      gap = true;
      cur = &tail;
      s.remove_prefix(1);
    } else if (s.empty()) {
      return std::nullopt;  // a trailing single ":"
    }
  }
  size_t groups = head.size() + tail.size();
  // Without a gap exactly eight groups are needed; with a gap at most seven, since the gap stands
  // for at least one zero group. E.g. "fe80::1" gives head {0xfe80} and tail {1}.
  if (gap ? groups > 7 : groups != 8) return std::nullopt;
  IPBytes out{};
  for (size_t i = 0; i < head.size(); ++i) {
    out[2 * i] = static_cast<uint8_t>(head[i] >> 8);
    out[2 * i + 1] = static_cast<uint8_t>(head[i]);
  }
  for (size_t i = 0; i < tail.size(); ++i) {
    // Tail groups are right-aligned; e.g. with two tail groups the first one lands at byte 12.
    size_t at = 16 - 2 * (tail.size() - i);
    out[at] = static_cast<uint8_t>(tail[i] >> 8);
    out[at + 1] = static_cast<uint8_t>(tail[i]);
  }
  return out;
}

}  // namespace

std::optional<IPBytes> parseIP(std::string_view text) {
  if (auto v4 = parseIPv4(text)) {
    IPBytes out{};
    out[10] = out[11] = 0xff;
    for (size_t i = 0; i < 4; ++i) out[12 + i] = (*v4)[i];
    return out;
  }
  // Text without a colon that failed as IPv4, such as a host name, is rejected without trying
  // IPv6.
  if (text.find(':') == std::string_view::npos) return std::nullopt;
  return parseIPv6(text);
}

std::optional<std::array<uint8_t, 4>> asIPv4(const IPBytes& ip) {
  for (size_t i = 0; i < 10; ++i)
    if (ip[i] != 0) return std::nullopt;
  if (ip[10] != 0xff || ip[11] != 0xff) return std::nullopt;
  return std::array<uint8_t, 4>{ip[12], ip[13], ip[14], ip[15]};
}

bool isNonPublicIP(std::string_view text) {
  auto ip = parseIP(text);
  // Text that does not parse counts as non-public.
  if (!ip) return true;
  auto v4 = asIPv4(*ip);
  // Native IPv6 addresses count as public here.
  if (!v4) return false;
  auto [a, b, c, d] = *v4;
  bool unspecified = a == 0 && b == 0 && c == 0 && d == 0;
  return a == 10 || (a == 172 && (b & 0xf0) == 16) || (a == 192 && b == 168) || a == 127 || unspecified ||
         (a == 100 && (b & 0xc0) == 64);
}

bool isLocalNetworkIP(std::string_view text) {
  auto ip = parseIP(text);
  if (!ip) return false;
  if (auto v4 = asIPv4(*ip)) {
    auto [a, b, c, d] = *v4;
    (void)c;
    (void)d;
    // Unlike isNonPublicIP, this includes 169.254 link-local and leaves out 100.64/10 and 0.0.0.0.
    return a == 10 || (a == 172 && (b & 0xf0) == 16) || (a == 192 && b == 168) || (a == 169 && b == 254) || a == 127;
  }
  const IPBytes& v6 = *ip;
  // ::1 means byte 15 is 1 and all 15 bytes before it are zero.
  bool loopback = v6[15] == 1;
  for (size_t i = 0; i < 15 && loopback; ++i) loopback = v6[i] == 0;
  // fe80::/10 is link-local and fc00::/7 is unique-local.
  return loopback || (v6[0] == 0xfe && (v6[1] & 0xc0) == 0x80) || (v6[0] & 0xfe) == 0xfc;
}

}  // namespace tavro::netreach
