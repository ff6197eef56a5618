#pragma once
// The home router's port forwarding over UPnP: SSDP search for the Internet Gateway Device,
// its description read for the WAN connection service, and the three SOAP actions the
// launcher needs. Requests to the router go straight to it (no proxy, no redirect), each
// within 6 seconds.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/context.h"
#include "core/error.h"

namespace tavro::netreach {

// A usable router connection; never changed once made, so it may be shared.
struct UpnpGateway {
  std::string controlURL;   // absolute address of the WAN connection service's control endpoint
  std::string serviceType;  // as the router announced it, e.g. "urn:schemas-upnp-org:service:WANIPConnection:1"
  std::string localIP;      // this computer's IPv4 address towards the router

  // POSTs the action with its argument elements (XML text, in order); the answer's body on
  // status 200, else "роутер отказал (code description)" carrying the status.
  Result<std::string> soap(const Context& ctx, const std::string& action, const std::string& args) const;
  Result<std::string> externalIP(const Context& ctx) const;
  // Forwards `port` of `protocol` ("TCP", "UDP") to this computer without expiry; a router
  // that refuses that gets a one-day lease instead.
  Status addMapping(const Context& ctx, const std::string& protocol, int port, const std::string& description) const;
  // Errors are of no use to anyone and are dropped.
  void deleteMapping(const Context& ctx, const std::string& protocol, int port) const;
};

// Reads the device description at `location` into a gateway.
Result<UpnpGateway> gatewayFromLocation(const Context& ctx, const std::string& location);

// Finds the router and keeps it for 10 minutes. One search at a time: callers that arrive
// meanwhile wait for it (leaving with their Context) and then share its result.
class GatewayFinder {
 public:
  // `ssdp` is where searches go: "host:port", a scheme or path around it ignored.
  Result<UpnpGateway> discoverGateway(const Context& ctx, const std::string& ssdp);

 private:
  Result<UpnpGateway> search(const Context& ctx, const std::string& ssdp);

  std::mutex mu_;
  std::condition_variable cv_;
  bool searching_ = false;
  std::optional<UpnpGateway> cached_;
  clock::TimePoint foundAt_{};
};

// The location header of an SSDP answer (the last one counts); empty when there is none.
std::string ssdpLocation(std::string_view answer);

}  // namespace tavro::netreach
