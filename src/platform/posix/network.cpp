/*
 * Lists network interfaces from getifaddrs. Its one-entry-per-address list is folded into one
 * record per interface name, carrying the flags of that name's first entry and each IPv4 or IPv6
 * address in list order. When the call fails, the list is empty.
 */
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

#include "platform/platform.h"

namespace tavro::platform {

std::vector<NetInterface> networkInterfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  // The guard frees the list on every return.
  std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> guard(list, freeifaddrs);

  // getifaddrs yields one entry per address; the interface appears where it first shows up.
  std::vector<NetInterface> out;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    auto it =
        std::find_if(out.begin(), out.end(), [&](const NetInterface& i) { return i.name == a->ifa_name; });
    if (it == out.end()) {
      NetInterface iface;
      iface.name = a->ifa_name;
      iface.up = (a->ifa_flags & IFF_UP) != 0;
      iface.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
      out.push_back(std::move(iface));
      it = std::prev(out.end());
    }
    // The interface is recorded before this check, so one without an address still appears, with
    // no addresses.
    if (!a->ifa_addr) continue;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    if (a->ifa_addr->sa_family == AF_INET) {
      bytes = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr);
      size = 4;
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      bytes = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr.s6_addr;
      size = 16;
    } else {
      // Other families, such as link-layer entries, add nothing.
      continue;
    }
    it->addresses.push_back(NetAddress{std::vector<uint8_t>(bytes, bytes + size)});
  }
  return out;
}

}  // namespace tavro::platform
