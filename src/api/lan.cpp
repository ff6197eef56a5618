/*
 * Picks the private IPv4 addresses a phone on the same network could reach and builds the LAN
 * status answer from them. isPrivateIPv4 accepts raw 4-byte addresses or 16-byte IPv4-mapped ones;
 * lanAddresses filters the platform's interface list through it and orders real adapters ahead of
 * virtual ones; lanInfo turns each address into a URL carrying the port and access token and
 * renders the first one as a QR image.
 */
#include "api/lan.h"

#include <algorithm>

#include "app/app.h"
#include "core/json_impl.h"
#include "util/ids.h"

namespace tavro::api {

bool isPrivateIPv4(const std::vector<uint8_t>& ip) {
  const uint8_t* v4 = nullptr;
  if (ip.size() == 4) {
    v4 = ip.data();
  } else if (ip.size() == 16) {
    // The mapped form is ten zero bytes, two 0xff bytes, then the four IPv4 bytes; any other
    // 16-byte address counts as not private.
    bool mapped = std::all_of(ip.begin(), ip.begin() + 10, [](uint8_t b) { return b == 0; }) && ip[10] == 255 &&
                  ip[11] == 255;
    if (mapped) v4 = ip.data() + 12;
  }
  if (!v4) return false;
  // Masking keeps the second byte in 16..31: 172.20.x.x passes (20 & 0xf0 == 16), 172.32.x.x does
  // not.
  return v4[0] == 10 || (v4[0] == 172 && (v4[1] & 0xf0) == 16) || (v4[0] == 192 && v4[1] == 168);
}

std::vector<std::string> lanAddresses(const std::vector<platform::NetInterface>& ifaces) {
  static const char* const virtualMarks[] = {"virtual", "vethernet", "vmware", "vbox", "docker", "wsl", "hyper-v"};
  std::vector<std::string> real, virt;
  for (const auto& ifc : ifaces) {
    if (!ifc.up || ifc.loopback) continue;
    std::string name = ifc.name;
    // Lowercased first so the markers match in any letter case, e.g. "vEthernet (WSL)" counts as
    // virtual.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    bool isVirtual = std::any_of(std::begin(virtualMarks), std::end(virtualMarks),
                                 [&](const char* m) { return name.find(m) != std::string::npos; });
    for (const auto& a : ifc.addresses) {
      if (!isPrivateIPv4(a.ip)) continue;
      // isPrivateIPv4 has already rejected every size but 4 and 16, so this offset lands on the
      // four IPv4 bytes.
      const uint8_t* v4 = a.ip.data() + (a.ip.size() == 16 ? 12 : 0);
      (isVirtual ? virt : real).push_back(fmt::format("{}.{}.{}.{}", v4[0], v4[1], v4[2], v4[3]));
    }
  }
  real.insert(real.end(), virt.begin(), virt.end());
  return real;
}

std::vector<std::string> lanAddresses() { return lanAddresses(platform::networkInterfaces()); }

Json lanInfo(App& app) {
  Settings s = getSettings(app);
  auto addrs = lanAddresses();
  // Starts null, so with no addresses "urls" stays null; the first push_back makes it an array.
  Json urls = Json();
  for (const auto& a : addrs) urls.push_back(fmt::format("http://{}:{}/?t={}", a, s.port, s.token));
  Json out = {{"enabled", s.lan}, {"port", s.port}, {"urls", urls}};
  if (!addrs.empty()) {
    // Only the first URL gets a QR code, which is a real adapter's whenever one exists.
    std::string qr = qrDataURL(urls[0].get<std::string>());
    if (!qr.empty()) out["qr"] = qr;
  }
  return out;
}

}  // namespace tavro::api
