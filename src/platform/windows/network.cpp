// Order matters: winsock2 (through ws2tcpip.h) before windows.h, which would otherwise pull in
// the old winsock.h; iphlpapi.h after both.
// clang-format off
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace tavro::platform {

std::vector<NetInterface> networkInterfaces() {
  constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buf;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  // Adapters can appear between the size query and the read; a few tries settle it.
  for (int attempt = 0; attempt < 3 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buf.resize(size);
    rc = GetAdaptersAddresses(AF_UNSPEC, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()),
                              &size);
  }
  if (rc != NO_ERROR) return {};

  std::vector<NetInterface> out;
  for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buf.data()); a; a = a->Next) {
    NetInterface iface;
    iface.name = win::toUtf8(std::wstring_view(a->FriendlyName ? a->FriendlyName : L""));
    iface.up = a->OperStatus == IfOperStatusUp;
    iface.loopback = a->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      const sockaddr* sa = u->Address.lpSockaddr;
      if (!sa) continue;
      if (sa->sa_family == AF_INET) {
        auto* b = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in*>(sa)->sin_addr);
        iface.addresses.push_back(NetAddress{std::vector<uint8_t>(b, b + 4)});
      } else if (sa->sa_family == AF_INET6) {
        auto* b = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr);
        iface.addresses.push_back(NetAddress{std::vector<uint8_t>(b, b + 16)});
      }
    }
    out.push_back(std::move(iface));
  }
  return out;
}

}  // namespace tavro::platform
