/*
 * Finds the home router through SSDP and talks UPnP SOAP to it. GatewayFinder sends M-SEARCH
 * datagrams and reads the LOCATION header of each answer. gatewayFromLocation then fetches that
 * device description, picks a WAN connection service and its control URL, and learns the local
 * address to forward to. The resulting UpnpGateway is cached for ten minutes and builds the SOAP
 * requests that read the external address and add or delete port mappings. Every router request
 * carries its own 6 s limit and a 1 MiB cap on the body.
 */
#include "netreach/upnp.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <set>

#include "core/strings.h"
#include "netreach/ip_address.h"
#include "platform/udp.h"
#include "remote/http_client.h"
#include "util/text.h"

namespace tavro::netreach {
namespace {

using namespace std::chrono_literals;

constexpr auto kRequestLimit = 6s;
constexpr size_t kMaxBody = 1 << 20;
constexpr auto kCacheFor = 600s;
// How long answers to one search are collected, passed through clock::scaled.
constexpr auto kSearchWindow = 3s;
constexpr size_t kDatagramSize = 4096;

// Each target gets its own M-SEARCH, so one router may answer several times; repeated locations
// are skipped below.
constexpr const char* kSearchTargets[] = {
    "urn:schemas-upnp-org:device:InternetGatewayDevice:1",
    "urn:schemas-upnp-org:device:InternetGatewayDevice:2",
    "urn:schemas-upnp-org:service:WANIPConnection:1",
    "urn:schemas-upnp-org:service:WANPPPConnection:1",
};

const char* const kNoAnswer = "роутер не ответил по UPnP — возможно, UPnP выключен в его настройках";

Result<HttpAnswer> routerRequest(const Context& ctx, const std::string& method, const std::string& url,
                                 std::optional<std::string> body, const Headers& headers) {
  auto req = newRequest(method, url, std::move(body), headers);
  if (!req) return req.error();
  req->direct = true;
  // Each router request has this limit as well as whatever the caller's context imposes.
  req->timeLimit = kRequestLimit;
  return httpFetch(ctx, *req, kMaxBody);
}

// The first WAN connection service of the device in document order, else of its embedded
// devices, depth first.
std::optional<std::pair<std::string, std::string>> findService(const pugi::xml_node& device) {
  // Service types match by substring, so any version of WANIPConnection or WANPPPConnection
  // qualifies.
  for (auto svc : device.child("serviceList").children("service")) {
    std::string type(trim(svc.child_value("serviceType")));
    if (type.find("WANIPConnection") != std::string::npos || type.find("WANPPPConnection") != std::string::npos)
      return std::pair{type, std::string(trim(svc.child_value("controlURL")))};
  }
  for (auto sub : device.child("deviceList").children("device"))
    if (auto found = findService(sub)) return found;
  return std::nullopt;
}

bool sameHost(const std::string& a, const std::string& b) {
  auto ipA = parseIP(a), ipB = parseIP(b);
  if (ipA || ipB) return ipA == ipB;
  return equalFold(a, b);
}

std::string textBetween(const std::string& body, const std::string& open) {
  size_t at = body.find(open);
  if (at == std::string::npos) return {};
  at += open.size();
  // Text runs up to the next '<', or to the end of the body if there is none, so an element
  // holding nested tags gives empty text.
  return body.substr(at, body.find('<', at) - at);
}

// Only &, < and > are replaced.
std::string xmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

}  // namespace

std::string ssdpLocation(std::string_view answer) {
  std::string location;
  while (!answer.empty()) {
    size_t end = answer.find("\r\n");
    std::string_view line = answer.substr(0, end);
    // Lines split on CRLF; if several headers are named Location, in any case, the last one wins.
    answer = end == std::string_view::npos ? std::string_view{} : answer.substr(end + 2);
    size_t colon = line.find(':');
    // Lines with nothing before a colon, such as the status line, are skipped.
    if (colon == std::string_view::npos || colon == 0) continue;
    if (equalFold(trim(line.substr(0, colon)), "location")) location = std::string(trim(line.substr(colon + 1)));
  }
  return location;
}

Result<UpnpGateway> gatewayFromLocation(const Context& ctx, const std::string& location) {
  auto answer = routerRequest(ctx, "GET", location, std::nullopt, {});
  if (!answer) return answer.error();
  pugi::xml_document doc;
  auto parsed = doc.load_buffer(answer->body.data(), answer->body.size());
  if (!parsed) return errorf("описание роутера не читается: {}", parsed.description());
  pugi::xml_node root = doc.document_element();
  auto service = findService(root.child("device"));
  if (!service) return Error("в роутере нет службы WANIPConnection");

  std::string base = location;
  std::string urlBase(trim(root.child_value("URLBase")));
  // URLBase is used only when it parses as a URL; otherwise a relative control URL resolves
  // against the description's own address.
  if (!urlBase.empty() && parseURL(urlBase)) base = urlBase;
  auto control = resolveURL(base, service->second);
  if (!control) return errorf("адрес управления роутера не читается: {}", quote(service->second));

  auto parts = parseURL(*control);
  if (!parts) return errorf("адрес управления роутера не читается: {}", quote(*control));
  // URLBase and an absolute controlURL may name any host; this computer's address and the
  // ports to forward go only to the device that served the description.
  auto from = parseURL(location);
  if (!from || !sameHost(from->host, parts->host))
    return errorf("адрес управления роутера указывает на другой узел: {}", quote(*control));
  // The local address that reaches the router becomes NewInternalClient; port 1900 is tried when
  // the control port gives none.
  auto local = platform::localAddressFor(parts->host, static_cast<uint16_t>(parts->port));
  if (!local) local = platform::localAddressFor(parts->host, 1900);
  if (!local) return local.error();
  return UpnpGateway{*control, service->first, *local};
}

Result<std::string> UpnpGateway::soap(const Context& ctx, const std::string& action, const std::string& args) const {
  std::string body = "<?xml version=\"1.0\"?>"
                     "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                     "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
                     "<u:" + action + " xmlns:u=\"" + xmlEscape(serviceType) + "\">" + args + "</u:" + action +
                     "></s:Body></s:Envelope>";
  auto answer = routerRequest(ctx, "POST", controlURL, std::move(body),
                              {{"Content-Type", "text/xml; charset=\"utf-8\""},
                               {"SOAPAction", "\"" + serviceType + "#" + action + "\""}});
  if (!answer) return answer.error();
  // Any status other than 200 becomes an HTTP error, which addMapping treats as a refusal; the
  // message carries the router's errorDescription.
  if (answer->status == 200) return std::move(answer->body);
  return Error::http(HTTPError{answer->status, controlURL, answer->body},
                     fmt::format("роутер отказал ({} {})", answer->status, textBetween(answer->body, "<errorDescription>")));
}

Result<std::string> UpnpGateway::externalIP(const Context& ctx) const {
  auto body = soap(ctx, "GetExternalIPAddress", "");
  if (!body) return body.error();
  // An element that is present but empty still counts, and gives an empty address.
  if (body->find("<NewExternalIPAddress>") == std::string::npos) return Error("роутер не сообщил внешний адрес");
  return std::string(trim(textBetween(*body, "<NewExternalIPAddress>")));
}

Status UpnpGateway::addMapping(const Context& ctx, const std::string& protocol, int port,
                               const std::string& description) const {
  // The external and internal port are the same; an empty NewRemoteHost means any remote host.
  auto args = [&](int lease) {
    return fmt::format(
        "<NewRemoteHost></NewRemoteHost><NewExternalPort>{0}</NewExternalPort><NewProtocol>{1}</NewProtocol>"
        "<NewInternalPort>{0}</NewInternalPort><NewInternalClient>{2}</NewInternalClient><NewEnabled>1</NewEnabled>"
        "<NewPortMappingDescription>{3}</NewPortMappingDescription><NewLeaseDuration>{4}</NewLeaseDuration>",
        port, protocol, localIP, xmlEscape(description), lease);
  };
  // Lease 0 is asked for first; after a refusal, the same mapping is requested again with 86400
  // seconds, one day.
  auto first = soap(ctx, "AddPortMapping", args(0));
  if (first) return {};
  // Only a refusal is worth the second try: a router that did not answer will not answer it
  // either.
  if (!first.error().http()) return first.error();
  auto second = soap(ctx, "AddPortMapping", args(86400));
  if (!second) return second.error();
  return {};
}

// Failures are ignored, so closing goes on with the other ports.
void UpnpGateway::deleteMapping(const Context& ctx, const std::string& protocol, int port) const {
  (void)soap(ctx, "DeletePortMapping",
             fmt::format("<NewRemoteHost></NewRemoteHost><NewExternalPort>{}</NewExternalPort><NewProtocol>{}</NewProtocol>",
                         port, protocol));
}

Result<UpnpGateway> GatewayFinder::discoverGateway(const Context& ctx, const std::string& ssdp) {
  std::unique_lock lk(mu_);
  // Waits while another search runs, so only one search is under way at a time; a cancelled
  // context returns its error.
  if (!ctx.waitUntil(cv_, lk, [&] { return !searching_; })) return *ctx.err();
  // A gateway found within the last 600 s is reused without a new search.
  if (cached_ && clock::now() - foundAt_ < kCacheFor) return *cached_;
  searching_ = true;
  // The lock is released during the search so that waiting callers can give up when cancelled.
  lk.unlock();
  auto found = search(ctx, ssdp);
  lk.lock();
  searching_ = false;
  // Failures are not cached, so the next call searches again.
  if (found) {
    cached_ = *found;
    foundAt_ = clock::now();
  }
  cv_.notify_all();
  return found;
}

Result<UpnpGateway> GatewayFinder::search(const Context& ctx, const std::string& ssdp) {
  // "host:port", also when written as an address with a scheme and a path.
  std::string_view target = ssdp;
  if (size_t scheme = target.find("://"); scheme != std::string_view::npos) target.remove_prefix(scheme + 3);
  target = target.substr(0, target.find('/'));
  size_t colon = target.rfind(':');
  std::string host(target.substr(0, colon));
  int port = colon == std::string_view::npos ? 1900 : std::atoi(std::string(target.substr(colon + 1)).c_str());

  auto sock = platform::UdpSocket::open();
  if (!sock) return sock.error();
  // Send errors are ignored; a datagram that does not go out just brings no answer.
  for (const char* st : kSearchTargets) {
    std::string request = std::string("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n") +
                          "MAN: \"ssdp:discover\"\r\nMX: 2\r\nST: " + st + "\r\n\r\n";
    (void)sock->sendTo(host, static_cast<uint16_t>(port), request);
  }
  auto until = std::chrono::steady_clock::now() + clock::scaled(kSearchWindow);
  std::set<std::string> tried;
  for (;;) {
    // Any receive failure ends the loop: cancellation returns its error, and a timeout falls
    // through to kNoAnswer.
    auto d = sock->receive(ctx, until, kDatagramSize);
    if (!d) {
      if (auto e = ctx.err()) return *e;
      break;
    }
    std::string location = ssdpLocation(d->bytes);
    // Answers without a location, or with one already tried, are skipped.
    if (location.empty() || !tried.insert(location).second) continue;
    // Whoever answers names the address the launcher then talks to: only a device of this
    // computer's own network is taken for the router.
    auto parts = parseURL(location);
    if (!parts || !isLocalNetworkIP(parts->host)) continue;
    // The first device whose description yields a usable gateway is taken; if one fails, the next
    // answer is tried.
    if (auto gw = gatewayFromLocation(ctx, location)) return gw;
    if (auto e = ctx.err()) return *e;
  }
  return Error(kNoAnswer);
}

}  // namespace tavro::netreach
