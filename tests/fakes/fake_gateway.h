#pragma once
// A fake home router for tests: it answers SSDP searches over real UDP on 127.0.0.1 (the
// launcher is pointed at it through the "ssdp" endpoint), serves its device description and
// takes SOAP actions over HTTP, keeping the port mappings it was asked for.
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/context.h"
#include "fakes/fake_service.h"

namespace tavro::testing {

inline constexpr const char* kWanIP = "urn:schemas-upnp-org:service:WANIPConnection:1";
inline constexpr const char* kWanPPP = "urn:schemas-upnp-org:service:WANPPPConnection:1";

// A description with the WAN service two levels down (InternetGatewayDevice → WANDevice →
// WANConnectionDevice), its control address relative; `urlBase` is written when not empty.
std::string gatewayDescription(const std::string& serviceType, const std::string& controlURL,
                               const std::string& urlBase = "");

class FakeGateway {
 public:
  FakeGateway();
  ~FakeGateway();
  FakeGateway(const FakeGateway&) = delete;
  FakeGateway& operator=(const FakeGateway&) = delete;

  // "127.0.0.1:PORT", the value of the "ssdp" endpoint.
  std::string ssdpAddress() const;
  std::string descriptionURL() const;  // where the default answer's LOCATION points

  struct Settings {
    // The search targets answered (empty: every one); the answer's LOCATION (empty: the
    // description on this gateway).
    std::set<std::string> answerTo;
    std::string location;
    bool answerSearches = true;
    std::string serviceType = kWanIP;
    std::string externalIP = "203.0.113.7";
    bool refuseLeaseZero = false;  // AddPortMapping with lease 0 gets a SOAP fault
    bool refuseAll = false;        // every AddPortMapping gets a SOAP fault
    bool silent = false;           // SOAP requests are never answered (until the gateway goes)
    std::chrono::milliseconds delay{0};  // before each SOAP answer
  };
  // Changes what the router does; the description follows the service type.
  void configure(const Settings& s);

  // Search datagrams received.
  int searches() const;
  // The M-SEARCH texts, in arrival order.
  std::vector<std::string> searchTexts() const;
  // "25565/TCP" → the lease of every mapping currently held.
  std::map<std::string, int> mappings() const;
  // When the search answers were sent (steady clock), in order.
  std::vector<std::chrono::steady_clock::time_point> answersSent() const;
  // SOAPAction headers of every control request, in order.
  std::vector<std::string> soapActions() const;
  // Bodies of every control request, in order.
  std::vector<std::string> soapBodies() const;

 private:
  void answerSearches();
  FakeAnswer control(const RecordedRequest& r);

  mutable std::mutex mu_;
  Settings settings_;
  std::vector<std::string> searchTexts_;
  std::vector<std::chrono::steady_clock::time_point> answersSent_;
  std::map<std::string, int> mappings_;
  std::vector<std::string> actions_, bodies_;
  Context life_ = Context::background().withCancel();
  int udpPort_ = 0;
  std::thread ssdp_;

 public:
  // Last, so it goes first: its handlers use everything above.
  FakeService http;
};

}  // namespace tavro::testing
