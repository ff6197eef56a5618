/*
 * Plays a home router for tests on loopback. A background thread answers SSDP M-SEARCH datagrams
 * on a UDP port, and the embedded FakeService serves the device description and the SOAP control
 * address. Both paths record what arrived under mu_ and copy settings_ once per datagram or
 * request, so configure may run at any time and takes effect from the next one. control keeps
 * mappings_ keyed by external port and protocol; AddPortMapping fills it and DeletePortMapping
 * empties it. The destructor cancels life_, which ends both the SSDP loop and any silent SOAP
 * request.
 */
#include "fakes/fake_gateway.h"

#include <chrono>
#include <future>

#include "platform/udp.h"

namespace tavro::testing {
namespace {

using namespace std::chrono_literals;

// Returns the text after the first "<tag>" up to the next '<'. It is empty when the tag is
// missing, and the rest of the text when no '<' follows.
std::string between(const std::string& text, const std::string& tag) {
  std::string open = "<" + tag + ">";
  size_t at = text.find(open);
  if (at == std::string::npos) return {};
  at += open.size();
  return text.substr(at, text.find('<', at) - at);
}

// Matches only a header that follows a CRLF, case-sensitively, so the request line itself never
// matches. The skip of name.size() + 3 passes the CRLF and the colon, so "\r\nST: ssdp:all\r\n"
// gives "ssdp:all".
std::string headerValue(const std::string& text, const std::string& name) {
  size_t at = text.find("\r\n" + name + ":");
  if (at == std::string::npos) return {};
  at += name.size() + 3;
  size_t end = text.find("\r\n", at);
  std::string v = text.substr(at, end - at);
  while (!v.empty() && v.front() == ' ') v.erase(0, 1);
  return v;
}

// A UPnP SOAP fault sent with HTTP status 500, carrying the given error code and description.
FakeAnswer fault(int code, const std::string& description) {
  return {500,
          "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
          "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail><UPnPError "
          "xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
              std::to_string(code) + "</errorCode><errorDescription>" + description +
              "</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>",
          "text/xml"};
}

}  // namespace

std::string gatewayDescription(const std::string& serviceType, const std::string& controlURL,
                               const std::string& urlBase) {
  // The Layer3Forwarding and WANCommonInterfaceConfig services sit at the upper levels, so a
  // client must descend to the innermost device to find serviceType.
  return "<?xml version=\"1.0\"?>\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">" +
         (urlBase.empty() ? std::string() : "<URLBase>" + urlBase + "</URLBase>") +
         "<device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
         "<serviceList><service><serviceType>urn:schemas-upnp-org:service:Layer3Forwarding:1</serviceType>"
         "<controlURL>/ctl/L3F</controlURL></service></serviceList>"
         "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>"
         "<serviceList><service><serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>"
         "<controlURL>/ctl/CmnIfCfg</controlURL></service></serviceList>"
         "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
         "<serviceList><service><serviceType>" +
         serviceType + "</serviceType><controlURL>" + controlURL +
         "</controlURL></service></serviceList></device></deviceList></device></deviceList></device></root>";
}

FakeGateway::FakeGateway() {
  http.handle("POST /ctl/conn", [this](const RecordedRequest& r) { return control(r); });
  configure(Settings{});
  // Port 0 lets the system choose a free port, which is read back for ssdpAddress.
  auto sock = platform::UdpSocket::open("127.0.0.1", 0);
  if (!sock) throw std::runtime_error(sock.error().text());
  udpPort_ = sock->localPort();
  std::promise<void> ready;
  auto started = ready.get_future();
  // The promise makes the constructor wait until the thread is running; the thread holds the
  // socket through a shared_ptr.
  ssdp_ = std::thread([this, s = std::make_shared<platform::UdpSocket>(std::move(*sock)), &ready]() mutable {
    ready.set_value();
    for (;;) {
      // Receive fails once life_ is cancelled, which ends the loop; any other failure is skipped.
      auto d = s->receive(life_, std::chrono::steady_clock::now() + 24h, 4096);
      if (!d) {
        if (life_.done()) return;
        continue;
      }
      // Only datagrams that start with M-SEARCH are counted or answered.
      if (d->bytes.rfind("M-SEARCH", 0) != 0) continue;
      Settings now;
      {
        std::lock_guard lk(mu_);
        searchTexts_.push_back(d->bytes);
        now = settings_;
      }
      std::string st = headerValue(d->bytes, "ST");
      // Sends no answer when searches are off, or when answerTo is set and lacks this ST.
      if (!now.answerSearches || (!now.answerTo.empty() && !now.answerTo.count(st))) continue;
      std::string location = now.location.empty() ? descriptionURL() : now.location;
      std::string answer = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + st +
                           "\r\nUSN: uuid:fake-gateway::" + st + "\r\nEXT:\r\nSERVER: Fake/1.0 UPnP/1.1\r\nLocation: " +
                           location + "\r\n\r\n";
      {
        std::lock_guard lk(mu_);
        // The time is recorded before sending, so it is already stored by the time the client
        // receives the answer.
        answersSent_.push_back(std::chrono::steady_clock::now());
      }
      (void)s->sendTo(d->fromIP, d->fromPort, answer);
    }
  });
  started.wait();
}

FakeGateway::~FakeGateway() {
  life_.cancel();
  ssdp_.join();
}

std::string FakeGateway::ssdpAddress() const { return "127.0.0.1:" + std::to_string(udpPort_); }
std::string FakeGateway::descriptionURL() const { return http.url() + "/rootDesc.xml"; }

void FakeGateway::configure(const Settings& s) {
  {
    std::lock_guard lk(mu_);
    settings_ = s;
  }
  // The control address is always /ctl/conn, the route the constructor registered.
  http.answer("GET /rootDesc.xml", {200, gatewayDescription(s.serviceType, "/ctl/conn"), "text/xml"});
}

FakeAnswer FakeGateway::control(const RecordedRequest& r) {
  std::string action = r.header("SOAPAction");
  Settings now;
  {
    std::lock_guard lk(mu_);
    actions_.push_back(action);
    bodies_.push_back(r.body);
    now = settings_;
  }
  // A silent gateway holds the request until the destructor cancels life_, then answers 503.
  if (now.silent) {
    while (!life_.done()) std::this_thread::sleep_for(20ms);
    return {503, "", "text/plain"};
  }
  std::this_thread::sleep_for(now.delay);
  // Takes the action name after '#' and drops a closing quote, so
  // "\"urn:schemas-upnp-org:service:WANIPConnection:1#AddPortMapping\"" gives AddPortMapping.
  // Without a '#', the whole header is used.
  std::string name = action.substr(action.find('#') + 1);
  if (!name.empty() && name.back() == '"') name.pop_back();
  auto reply = [&](const std::string& inner) {
    return FakeAnswer{200,
                      "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                      "<u:" + name + "Response xmlns:u=\"" + now.serviceType + "\">" + inner + "</u:" + name +
                          "Response></s:Body></s:Envelope>",
                      "text/xml"};
  };
  // Gives, for example, "25565/TCP"; either part is empty when its tag is absent.
  std::string key = between(r.body, "NewExternalPort") + "/" + between(r.body, "NewProtocol");
  if (name == "GetExternalIPAddress")
    return reply(now.externalIP.empty() ? "" : "<NewExternalIPAddress>" + now.externalIP + "</NewExternalIPAddress>");
  if (name == "AddPortMapping") {
    // atoi yields 0 for a missing or unreadable lease, which refuseLeaseZero then refuses.
    int lease = std::atoi(between(r.body, "NewLeaseDuration").c_str());
    if (now.refuseAll) return fault(718, "ConflictInMappingEntry");
    if (now.refuseLeaseZero && lease == 0) return fault(725, "OnlyPermanentLeasesSupported");
    std::lock_guard lk(mu_);
    // A repeated port and protocol overwrites the earlier lease.
    mappings_[key] = lease;
    return reply("");
  }
  if (name == "DeletePortMapping") {
    std::lock_guard lk(mu_);
    // Deleting an unknown mapping returns fault 714.
    if (!mappings_.erase(key)) return fault(714, "NoSuchEntryInArray");
    return reply("");
  }
  // Any other action name gets fault 401.
  return fault(401, "Invalid Action");
}

// Each accessor copies under mu_, because the SSDP thread and the HTTP handlers write
// concurrently.
int FakeGateway::searches() const {
  std::lock_guard lk(mu_);
  return static_cast<int>(searchTexts_.size());
}
std::vector<std::string> FakeGateway::searchTexts() const {
  std::lock_guard lk(mu_);
  return searchTexts_;
}
std::vector<std::chrono::steady_clock::time_point> FakeGateway::answersSent() const {
  std::lock_guard lk(mu_);
  return answersSent_;
}
std::map<std::string, int> FakeGateway::mappings() const {
  std::lock_guard lk(mu_);
  return mappings_;
}
std::vector<std::string> FakeGateway::soapActions() const {
  std::lock_guard lk(mu_);
  return actions_;
}
std::vector<std::string> FakeGateway::soapBodies() const {
  std::lock_guard lk(mu_);
  return bodies_;
}

}  // namespace tavro::testing
