// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include <algorithm>
#include <mutex>

#include "platform/udp.h"

namespace tavro::platform {
namespace {

using namespace std::chrono_literals;

// Context deadlines fire no callback, so a wait wakes this often to look at the context.
constexpr auto kPollSlice = 50ms;

// Every entry point that creates sockets calls this first; call_once makes the startup run only
// once per process, even across threads.
void startWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

// Reads the thread's last Winsock error when called, so it must come right after the failing call.
Error sysError(const char* what) { return errorf("{}: winsock error {}", what, WSAGetLastError()); }

// Accepts only a numeric IPv4 address; host names and IPv6 fail here.
bool parseIPv4(const std::string& ip, in_addr& out) { return inet_pton(AF_INET, ip.c_str(), &out) == 1; }

}  // namespace

// Owns the socket and closes it when the UdpSocket that holds it is destroyed, including when open
// fails partway.
struct UdpSocket::Impl {
  SOCKET s = INVALID_SOCKET;
  ~Impl() {
    if (s != INVALID_SOCKET) closesocket(s);
  }
};

UdpSocket::UdpSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UdpSocket::~UdpSocket() = default;
UdpSocket::UdpSocket(UdpSocket&&) noexcept = default;
UdpSocket& UdpSocket::operator=(UdpSocket&&) noexcept = default;

// Port 0 lets the system choose a port, which localPort reads back afterwards.
Result<UdpSocket> UdpSocket::open(const std::string& bindIP, uint16_t port) {
  startWinsock();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (!parseIPv4(bindIP, addr.sin_addr)) return errorf("udp: bad address {}", bindIP);
  auto impl = std::make_unique<Impl>();
  impl->s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (impl->s == INVALID_SOCKET) return sysError("udp socket");
  // Multicast datagrams sent from this socket go at most two router hops.
  DWORD ttl = 2;
  setsockopt(impl->s, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<const char*>(&ttl), sizeof ttl);
  if (::bind(impl->s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return sysError("udp bind");
  return UdpSocket(std::move(impl));
}

// Returns 0 when the local address cannot be read.
uint16_t UdpSocket::localPort() const {
  sockaddr_in addr{};
  int len = sizeof addr;
  if (getsockname(impl_->s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

Status UdpSocket::sendTo(const std::string& ip, uint16_t port, std::string_view bytes) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (!parseIPv4(ip, addr.sin_addr)) return errorf("udp: bad address {}", ip);
  if (::sendto(impl_->s, bytes.data(), static_cast<int>(bytes.size()), 0, reinterpret_cast<sockaddr*>(&addr),
               sizeof addr) == SOCKET_ERROR)
    return sysError("udp send");
  return {};
}

// Waits in slices of at most kPollSlice, re-checking the context and the deadline before each
// slice. A cut datagram and an ICMP reset do not end the wait.
Result<Datagram> UdpSocket::receive(const Context& ctx, std::chrono::steady_clock::time_point until, size_t maxBytes) {
  for (;;) {
    if (auto e = ctx.err()) return *e;
    auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return Error("i/o timeout");
    auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::min<std::chrono::steady_clock::duration>(left, kPollSlice));
    WSAPOLLFD pfd{impl_->s, POLLRDNORM, 0};
    // A remainder under 1 ms would round to 0 and make the poll return at once; the floor of 1 ms
    // keeps it waiting.
    int n = WSAPoll(&pfd, 1, static_cast<INT>(std::max<int64_t>(slice.count(), 1)));
    if (n == SOCKET_ERROR) return sysError("udp poll");
    // Nothing arrived in this slice; the loop checks the context and deadline again.
    if (n == 0) continue;
    Datagram d;
    // A datagram longer than maxBytes keeps only its first maxBytes bytes.
    d.bytes.resize(maxBytes);
    sockaddr_in from{};
    int len = sizeof from;
    int got = ::recvfrom(impl_->s, d.bytes.data(), static_cast<int>(d.bytes.size()), 0,
                         reinterpret_cast<sockaddr*>(&from), &len);
    if (got == SOCKET_ERROR) {
      int code = WSAGetLastError();
      // A datagram longer than the buffer arrives cut; an ICMP "port unreachable" from an
      // earlier send is no answer and no reason to stop listening.
      if (code == WSAEMSGSIZE) got = static_cast<int>(d.bytes.size());
      else if (code == WSAECONNRESET) continue;
      else return sysError("udp read");
    }
    d.bytes.resize(static_cast<size_t>(got));
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    d.fromIP = text;
    d.fromPort = ntohs(from.sin_port);
    return d;
  }
}

// Finds the local address the system would use to reach host:port. Connecting a UDP socket sends
// nothing; it only picks the route and local address that getsockname then reads.
Result<std::string> localAddressFor(const std::string& host, uint16_t port) {
  startWinsock();
  addrinfo hints{};
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
    return errorf("dial udp {}:{}: error {}", host, port, rc);
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(found, freeaddrinfo);
  // Only the first resolved address is tried; its family may be IPv4 or IPv6, since hints leave it
  // open.
  SOCKET s = ::socket(found->ai_family, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return sysError("udp socket");
  struct Closer {
    SOCKET s;
    ~Closer() { closesocket(s); }
  } closer{s};
  if (::connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0) return sysError("dial udp");
  sockaddr_storage local{};
  int len = sizeof local;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &len) != 0) return sysError("udp local address");
  char text[INET6_ADDRSTRLEN] = {0};
  if (local.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&local)->sin_addr, text, sizeof text);
    return std::string(text);
  }
  auto* a6 = reinterpret_cast<sockaddr_in6*>(&local);
  // An IPv4-mapped IPv6 address carries the IPv4 address in its last four bytes, from offset 12.
  if (IN6_IS_ADDR_V4MAPPED(&a6->sin6_addr)) {
    inet_ntop(AF_INET, &a6->sin6_addr.s6_addr[12], text, sizeof text);
    return std::string(text);
  }
  return Error("нет IPv4-адреса для связи с роутером");
}

}  // namespace tavro::platform
