/*
 * Forwards a server's ports through a UPnP router and judges whether the result can be reached
 * from the internet, keeping one NetStatus per server id in memory. openInternet marks the server
 * "working" under mu_, runs open() without the lock, and then stores the result only if no close
 * and no later opening came in between, which it tracks with a per-id generation number. open()
 * asks echo services for the public address, discovers the gateway, maps TCP or UDP ports and
 * compares addresses to report "open", "cgnat" or "failed". closeInternet and closeAll remove
 * entries under the lock and delete the router mappings afterwards, with a time limit of their
 * own.
 */
#include "netreach/internet.h"

#include <fmt/format.h>

#include "app/app.h"
#include "core/json_fields.h"
#include "netreach/ip_address.h"
#include "remote/http_client.h"
#include "servers/server_manager.h"
#include "servers/module.h"
#include "tasks/log_buffer.h"
#include "util/text.h"

namespace tavro::netreach {
namespace {

using namespace std::chrono_literals;

// One limit for all of open(): the echo services, the gateway search and every mapping share it,
// and because it derives from life_, closeAll can cut it short.
constexpr auto kOpenLimit = 25s;
// Limit for removing mappings; closing uses a background context, so removal still runs after
// life_ has been cancelled.
constexpr auto kCloseLimit = 8s;
// An echo answer is read only up to this size; an address fits easily.
constexpr size_t kMaxEchoAnswer = 4096;

// With omitEmpty, empty fields are left out, so a default status serialises with only its state.
constexpr auto kNetFields = fieldTable(
    field("state", &NetStatus::state),
    field("externalIp", &NetStatus::externalIp).omitEmpty(),
    field("publicIp", &NetStatus::publicIp).omitEmpty(),
    field("error", &NetStatus::error).omitEmpty(),
    field("ports", &NetStatus::ports).omitEmpty());

constexpr auto kVirtualFields = fieldTable(field("name", &VirtualAddr::name), field("ip", &VirtualAddr::ip));

// The network an adapter belongs to, by its name or its address; empty for none.
std::string virtualNetwork(const std::string& lowerName, const std::array<uint8_t, 4>& ip) {
  // Words are looked for in the lower-cased adapter name, so a name in any case matches.
  auto has = [&](const char* word) { return lowerName.find(word) != std::string::npos; };
  if (has("radmin") || ip[0] == 26) return "Radmin VPN";
  if (has("hamachi") || ip[0] == 25) return "Hamachi";
  // rfind(…, 0) == 0 tests whether the name starts with "zt".
  if (has("zerotier") || lowerName.rfind("zt", 0) == 0) return "ZeroTier";
  if (has("tailscale") || (ip[0] == 100 && (ip[1] & 0xc0) == 64)) return "Tailscale";
  return {};
}

}  // namespace

Json toJson(const NetStatus& s) { return kNetFields.write(s); }
Json toJson(const VirtualAddr& v) { return kVirtualFields.write(v); }

std::vector<VirtualAddr> virtualAddresses(const std::vector<platform::NetInterface>& adapters) {
  std::vector<VirtualAddr> out;
  for (const auto& a : adapters) {
    // Adapters that are down contribute nothing.
    if (!a.up) continue;
    std::string name = lowerUtf8(a.name);
    for (const auto& addr : a.addresses) {
      // Both lengths become 16 bytes so that asIPv4 can treat them alike: 4 bytes become
      // ::ffff:a.b.c.d, 16 bytes are taken as they are, and any other length stays all zero, which
      // asIPv4 rejects.
      IPBytes bytes{};
      if (addr.ip.size() == 4) {
        bytes[10] = bytes[11] = 0xff;
        std::copy(addr.ip.begin(), addr.ip.end(), bytes.begin() + 12);
      } else if (addr.ip.size() == 16) {
        std::copy(addr.ip.begin(), addr.ip.end(), bytes.begin());
      }
      auto v4 = asIPv4(bytes);
      // IPv6 addresses that are not IPv4-mapped are dropped; only IPv4 addresses are listed.
      if (!v4) continue;
      std::string network = virtualNetwork(name, *v4);
      // One adapter can give several entries, one for each matching address.
      if (!network.empty())
        out.push_back({network, fmt::format("{}.{}.{}.{}", (*v4)[0], (*v4)[1], (*v4)[2], (*v4)[3])});
    }
  }
  return out;
}

std::vector<VirtualAddr> virtualAddresses() { return virtualAddresses(platform::networkInterfaces()); }

std::string publicIP(const Context& ctx, const std::vector<std::string>& services) {
  // One try each: the next service is the retry, and the router still has to be asked
  // within the same time limit.
  for (size_t i = 0; i < services.size(); ++i) {
    // A request that cannot be built is skipped, just like a failed one.
    auto req = newRequest("GET", services[i] + (i == 1 ? "/ip" : ""), std::nullopt, {{"Accept", "text/plain"}});
    if (!req) continue;
    auto answer = httpFetch(ctx, *req, kMaxEchoAnswer);
    // A transport error or any status other than 200 moves on to the next service.
    if (!answer || answer->status != 200) continue;
    // Whitespace such as a trailing newline is trimmed; the rest must parse as a bare address,
    // otherwise the next service is asked.
    std::string ip(trim(answer->body));
    if (parseIP(ip)) return ip;
  }
  // Empty when no service gave an address; open() then judges reachability from the router's
  // address alone.
  return {};
}

InternetAccess::InternetAccess(App& app) : app_(app) {}

NetStatus InternetAccess::netState(const std::string& id) const {
  std::lock_guard lk(mu_);
  auto it = table_.find(id);
  // An unknown id gets a default NetStatus, whose state is "off".
  return it == table_.end() ? NetStatus{} : it->second;
}

NetStatus InternetAccess::openInternet(const std::string& id) {
  auto c = serverManager(app_).Get(id);
  // For an unknown server the "failed" status is returned but not stored, so netState keeps
  // reporting whatever it had.
  if (!c) {
    NetStatus failed;
    failed.state = "failed";
    failed.error = c.error().text();
    return failed;
  }
  uint64_t generation = 0;
  {
    std::lock_guard lk(mu_);
    NetStatus working;
    working.state = "working";
    table_[id] = working;
    // Each opening gets a fresh, strictly increasing number; e.g. two quick openings of one server
    // get 1 and 2, and only the one holding 2 may store its result.
    generation = generation_[id] = ++nextGeneration_;
  }
  // Runs without mu_, because the network requests can take up to kOpenLimit.
  NetStatus s = open(*c);
  bool closedMeanwhile = false;
  {
    std::lock_guard lk(mu_);
    auto g = generation_.find(id);
    // The generation still matches, so neither a close nor a newer opening happened, and this
    // result becomes the stored status.
    if (g != generation_.end() && g->second == generation) {
      table_[id] = s;
      return s;
    }
    // Closed while the router was being asked (the server stopped): the mappings just made
    // must not outlive it. A later opening that replaced this one owns the same ports.
    closedMeanwhile = g == generation_.end();
  }
  // Uses a background context because life_ may already be cancelled.
  if (closedMeanwhile) deleteMappings(s, Context::background().withTimeout(kCloseLimit));
  // If a newer opening replaced this one, its current status ("working" or its own result) is
  // returned instead of this stale one.
  return netState(id);
}

NetStatus InternetAccess::open(const ServerConfig& c) {
  NetStatus s;
  s.state = "failed";
  // Messages go to the server's console log.
  auto log = serverManager(app_).logBuf(c.id);
  // Derived from life_, so closeAll cancels an opening that is still running.
  Context ctx = life_.withTimeout(kOpenLimit);
  // Asked before the gateway search; a failure leaves publicIp empty and the opening goes on.
  s.publicIp = publicIP(ctx, app_.endpoints.publicIp);
  auto gw = finder_.discoverGateway(ctx, app_.endpoints.ssdp);
  if (!gw) {
    s.error = gw.error().text();
    log->Add("[Tavro] Интернет: " + s.error);
    return s;
  }
  // A failed externalIP call is not fatal: externalIp stays empty, and the result is later judged
  // grey.
  if (auto ext = gw->externalIP(ctx)) s.externalIp = *ext;
  s.state = "open";
  // Kept so that the mappings can later be deleted from the same gateway.
  s.gw = *gw;

  std::vector<PortMap> wanted;
  // A bedrock server needs only its UDP port; others get TCP, plus UDP when bedrockPort is above
  // 0.
  if (c.type == "bedrock") {
    wanted.push_back({"UDP", c.port});
  } else {
    wanted.push_back({"TCP", c.port});
    if (c.bedrockPort > 0) wanted.push_back({"UDP", c.bedrockPort});
  }
  for (const auto& pm : wanted) {
    // Every port is tried even after a failure. The error shown is that of the last failing port,
    // and mappings that succeeded are still recorded in mapped, so closing removes them.
    if (auto st = gw->addMapping(ctx, pm.protocol, pm.port, "Tavro " + c.name); !st) {
      s.error = fmt::format("порт {}/{}: {}", pm.port, pm.protocol, st.error().text());
      s.state = "failed";
      log->Add("[Tavro] Интернет: не удалось открыть порт — " + s.error);
      continue;
    }
    s.mapped.push_back(pm);
    s.ports.push_back(fmt::format("{}/{}", pm.port, pm.protocol));
  }
  // One failed mapping makes the whole status "failed", while the mappings that succeeded stay on
  // the router until closed.
  if (s.state != "open") return s;

  bool grey = s.externalIp.empty() || isNonPublicIP(s.externalIp) || (!s.publicIp.empty() && s.publicIp != s.externalIp);
  if (!grey) {
    std::string ports;
    // Joins the ports as e.g. "25565/TCP, 19132/UDP".
    for (const auto& p : s.ports) ports += (ports.empty() ? "" : ", ") + p;
    log->Add(fmt::format("[Tavro] Интернет: порты {} открыты, адрес для друзей {}", ports, s.externalIp));
    return s;
  }
  // The mappings stay in place: a cgnat status still carries mapped and gw, so closing can remove
  // them.
  s.state = "cgnat";
  s.error = "порты открыты на роутере, но провайдер не даёт «белый» адрес — из интернета до роутера не достучаться";
  log->Add(std::string("[Tavro] Интернет: роутер получил серый адрес ") + s.externalIp + " — нужен туннель (" +
           kTunnelName + ") или виртуальная сеть");
  return s;
}

void InternetAccess::deleteMappings(const NetStatus& s, const Context& ctx) {
  // A status without a gateway, such as "working" or one that failed before discovery, has nothing
  // to remove.
  if (!s.gw) return;
  // deleteMapping ignores failures, so each port is attempted.
  for (const auto& pm : s.mapped) s.gw->deleteMapping(ctx, pm.protocol, pm.port);
}

void InternetAccess::closeInternet(const std::string& id) {
  NetStatus removed;
  {
    std::lock_guard lk(mu_);
    auto it = table_.find(id);
    // An id with no status is left alone, and nothing is sent to the router.
    if (it == table_.end()) return;
    removed = std::move(it->second);
    table_.erase(it);
    // Erasing the generation lets a running openInternet see the close and remove the mappings it
    // made.
    generation_.erase(id);
  }
  // Runs after mu_ is released, so router requests never happen under the lock.
  deleteMappings(removed, Context::background().withTimeout(kCloseLimit));
}

void InternetAccess::closeAll() {
  // Cancelling first makes running openings end soon; any that still finish find their generation
  // gone and delete their own mappings.
  life_.cancel();
  std::map<std::string, NetStatus> all;
  {
    std::lock_guard lk(mu_);
    all.swap(table_);
    generation_.clear();
  }
  // One time limit for the lot: quitting must not wait 8 s per server.
  Context ctx = Context::background().withTimeout(kCloseLimit);
  for (const auto& [id, s] : all) deleteMappings(s, ctx);
}

}  // namespace tavro::netreach
