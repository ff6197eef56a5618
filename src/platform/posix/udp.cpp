/*
 * IPv4 UDP sockets over POSIX calls. open parses the bind address, then creates and binds a
 * descriptor owned by Impl, which closes it on destruction. sendTo and receive use that
 * descriptor, and receive polls in short slices so it notices both its deadline and the context's
 * end. localAddressFor uses a separate connected but silent socket to learn which local address
 * the system's routing picks.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/udp.h"

namespace tavro::platform {
namespace {

using namespace std::chrono_literals;

// Context deadlines fire no callback, so a wait wakes this often to look at the context.
constexpr auto kPollSlice = 50ms;

Error sysError(const char* what, int code) { return errorf("{}: {}", what, std::generic_category().message(code)); }

bool parseIPv4(const std::string& ip, in_addr& out) { return inet_pton(AF_INET, ip.c_str(), &out) == 1; }

}  // namespace

struct UdpSocket::Impl {
  int fd = -1;
  ~Impl() {
    if (fd >= 0) ::close(fd);
  }
};

UdpSocket::UdpSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UdpSocket::~UdpSocket() = default;
UdpSocket::UdpSocket(UdpSocket&&) noexcept = default;
UdpSocket& UdpSocket::operator=(UdpSocket&&) noexcept = default;

Result<UdpSocket> UdpSocket::open(const std::string& bindIP, uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (!parseIPv4(bindIP, addr.sin_addr)) return errorf("udp: bad address {}", bindIP);
  auto impl = std::make_unique<Impl>();
  impl->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (impl->fd < 0) return sysError("udp socket", errno);
  int ttl = 2;
  // A failure here is ignored: the socket still works, and only the multicast hop limit stays at
  // the system default.
  setsockopt(impl->fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  // Returning here destroys impl, whose destructor closes the socket that failed to bind.
  if (::bind(impl->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return sysError("udp bind", errno);
  return UdpSocket(std::move(impl));
}

uint16_t UdpSocket::localPort() const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  // 0 is returned when the bound address cannot be read.
  if (getsockname(impl_->fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

Status UdpSocket::sendTo(const std::string& ip, uint16_t port, std::string_view bytes) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (!parseIPv4(ip, addr.sin_addr)) return errorf("udp: bad address {}", ip);
  if (::sendto(impl_->fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0)
    return sysError("udp send", errno);
  return {};
}

Result<Datagram> UdpSocket::receive(const Context& ctx, std::chrono::steady_clock::time_point until, size_t maxBytes) {
  for (;;) {
    if (auto e = ctx.err()) return *e;
    auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return Error("i/o timeout");
    // With 120 ms left, the polls last 50, 50 and 20 ms. A remainder under 1 ms truncates to 0,
    // and the max below raises it to 1, so poll waits instead of returning at once.
    auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::min<std::chrono::steady_clock::duration>(left, kPollSlice));
    pollfd pfd{impl_->fd, POLLIN, 0};
    int n = ::poll(&pfd, 1, static_cast<int>(std::max<int64_t>(slice.count(), 1)));
    if (n < 0 && errno != EINTR) return sysError("udp poll", errno);
    // Both a timed-out poll (0) and an interrupted one (-1 with EINTR) go back to check the
    // context and the deadline.
    if (n <= 0) continue;
    Datagram d;
    // The buffer is sized to maxBytes before reading and trimmed to the received length
    // afterwards, so a longer datagram is cut to maxBytes.
    d.bytes.resize(maxBytes);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t got = ::recvfrom(impl_->fd, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (got < 0) {
      // An interrupted or would-block read goes back round the loop, which checks the context and
      // deadline again.
      if (errno == EINTR || errno == EAGAIN) continue;
      return sysError("udp read", errno);
    }
    d.bytes.resize(static_cast<size_t>(got));
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    d.fromIP = text;
    d.fromPort = ntohs(from.sin_port);
    return d;
  }
}

Result<std::string> localAddressFor(const std::string& host, uint16_t port) {
  addrinfo hints{};
  // No family is set in hints, so the first result may be IPv4 or IPv6.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
    return errorf("dial udp {}:{}: {}", host, port, gai_strerror(rc));
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(found, freeaddrinfo);
  int fd = ::socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return sysError("udp socket", errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Connecting a UDP socket sends nothing. It only fixes the route, and with it the local address
  // that getsockname reports next.
  if (::connect(fd, found->ai_addr, found->ai_addrlen) != 0) return sysError("dial udp", errno);
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) return sysError("udp local address", errno);
  char text[INET6_ADDRSTRLEN] = {0};
  if (local.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&local)->sin_addr, text, sizeof text);
    return std::string(text);
  }
  // An IPv4 address reached over a dual-stack socket shows as IPv4-mapped IPv6.
  auto* a6 = reinterpret_cast<sockaddr_in6*>(&local);
  if (IN6_IS_ADDR_V4MAPPED(&a6->sin6_addr)) {
    inet_ntop(AF_INET, a6->sin6_addr.s6_addr + 12, text, sizeof text);
    return std::string(text);
  }
  return Error("нет IPv4-адреса для связи с роутером");
}

}  // namespace tavro::platform
