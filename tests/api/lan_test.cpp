/*
 * Tests LAN helpers. They cover which addresses count as private IPv4, including IPv4-mapped IPv6,
 * how adapter addresses are filtered and ordered for display, and that the QR code for a URL comes
 * back as a PNG data URL of fixed size.
 */
#include "api/lan.h"

#include <gtest/gtest.h>

#include "platform/crypto.h"

namespace tavro::api {
namespace {

// Builds a four-byte NetAddress from its octets.
platform::NetAddress v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return {{a, b, c, d}}; }

// The cases probe the edges of 172.16–172.31 and 192.168, and show that loopback is not private. A
// 16-byte address counts only with the ::ffff: mapped prefix; the same tail after fe80 does not.
TEST(Lan, PrivateRanges) {
  struct Case {
    std::vector<uint8_t> ip;
    bool want;
  } cases[] = {
      {{10, 1, 2, 3}, true},       {{172, 16, 0, 1}, true},   {{172, 31, 255, 1}, true},
      {{172, 32, 0, 1}, false},    {{172, 15, 0, 1}, false},  {{192, 168, 1, 5}, true},
      {{192, 169, 1, 5}, false},   {{8, 8, 8, 8}, false},     {{127, 0, 0, 1}, false},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 192, 168, 0, 7}, true},
      {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 192, 168, 0, 7}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPrivateIPv4(c.ip), c.want) << int(c.ip[0]) << "." << int(c.ip[1]);
}

TEST(Lan, RealAdaptersBeforeVirtualOnes) {
  std::vector<platform::NetInterface> ifaces = {
      {"vEthernet (WSL)", true, false, {v4(172, 20, 0, 1)}},
      {"lo", true, true, {v4(127, 0, 0, 1)}},
      {"Wi-Fi", true, false, {v4(8, 8, 4, 4), v4(192, 168, 1, 20)}},
      {"Ethernet 2", false, false, {v4(10, 0, 0, 2)}},
      {"docker0", true, false, {v4(172, 17, 0, 1)}},
  };
  EXPECT_EQ(lanAddresses(ifaces), (std::vector<std::string>{"192.168.1.20", "172.20.0.1", "172.17.0.1"}));
  EXPECT_TRUE(lanAddresses({{"lo", true, true, {v4(127, 0, 0, 1)}}}).empty());
}

// Checks the base64 of the PNG signature at the start, then reads the IHDR fields. These sit after
// the 8-byte signature and the chunk's 4-byte length and 4-byte type, at offsets 16 and 20.
TEST(Lan, QrCodeIsA320PixelPng) {
  std::string url = qrDataURL("http://192.168.1.20:47321/?t=0123456789abcdef0123456789abcdef");
  ASSERT_EQ(url.rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
  std::string b64 = url.substr(url.find(',') + 1);
  auto decoded = platform::base64Decode(b64);
  ASSERT_TRUE(decoded);
  ASSERT_GT(decoded->size(), 24u);
  auto png = [&](size_t at) { return static_cast<unsigned char>((*decoded)[at]); };
  auto be32 = [&](size_t at) { return png(at) << 24 | png(at + 1) << 16 | png(at + 2) << 8 | png(at + 3); };
  EXPECT_EQ(be32(16), 320);  // IHDR width
  EXPECT_EQ(be32(20), 320);  // IHDR height
}

}  // namespace
}  // namespace tavro::api
