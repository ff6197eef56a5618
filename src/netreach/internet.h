#pragma once
// Opening a running server to the internet: its ports forwarded by the home router, and an
// honest answer whether friends can reach it (the router's external address against what
// public echo services see). Statuses live in memory only.
//
// Locks: mu_ guards the status table; it is never held during a network request. Router
// searches are serialised by the GatewayFinder.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/json.h"
#include "netreach/upnp.h"
#include "platform/platform.h"

namespace tavro {
struct App;
struct ServerConfig;
}

namespace tavro::netreach {

// The public name of the tunnel service, in task titles and notes.
inline constexpr const char* kTunnelName = "playit.gg";

struct PortMap {
  std::string protocol;  // "TCP" or "UDP"
  int port = 0;
};

// The internet state of one server.
struct NetStatus {
  std::string state = "off";  // "off", "working", "open", "cgnat" or "failed"
  std::string externalIp;     // omitted when empty
  std::string publicIp;       // omitted when empty
  std::string error;          // omitted when empty
  std::vector<std::string> ports;  // "25565/TCP"; omitted when empty
  // Not in JSON: what closing needs.
  std::vector<PortMap> mapped;
  std::optional<UpnpGateway> gw;
};
Json toJson(const NetStatus& s);

// An address of a virtual-network adapter.
struct VirtualAddr {
  std::string name;  // the network's name, e.g. "ZeroTier"
  std::string ip;
};
Json toJson(const VirtualAddr& v);

// Addresses of the adapters that are up and belong to a known virtual network, in adapter
// order.
std::vector<VirtualAddr> virtualAddresses(const std::vector<platform::NetInterface>& adapters);
std::vector<VirtualAddr> virtualAddresses();

// The address the internet sees, from the first of the echo services (the second one asked
// at "/ip") whose answer is an IP address; empty when none gives one.
std::string publicIP(const Context& ctx, const std::vector<std::string>& services);

class InternetAccess {
 public:
  explicit InternetAccess(App& app);

  // A copy of the server's status; "off" when it has none.
  NetStatus netState(const std::string& id) const;
  // Forwards the server's ports and tells whether it is reachable; every failure ends in a
  // status (also written to the server's console), never in an error.
  NetStatus openInternet(const std::string& id);
  // Forgets the server's status and removes its mappings from the router (within 8 s).
  void closeInternet(const std::string& id);
  // At quit: openings under way are cut short and every mapping is removed.
  void closeAll();

 private:
  NetStatus open(const ServerConfig& c);
  void deleteMappings(const NetStatus& s, const Context& ctx);

  App& app_;
  GatewayFinder finder_;
  Context life_ = Context::background().withCancel();
  mutable std::mutex mu_;
  std::map<std::string, NetStatus> table_;
  // Which opening a stored status belongs to: a later opening replaces an earlier one's.
  std::map<std::string, uint64_t> generation_;
  uint64_t nextGeneration_ = 0;
};

}  // namespace tavro::netreach
