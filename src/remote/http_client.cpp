#include "remote/http_client.h"

#include "remote/curl_exchange.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <mutex>
#include <vector>

#include "core/clock.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/utf8_path.h"
#include "platform/platform.h"
#include "util/file_io.h"

namespace tavro {
namespace {

constexpr long kConnectTimeoutMs = 20000;
constexpr auto kHeaderTimeout = std::chrono::seconds(40);
// A transfer that moves no byte either way for this long is given up (a retryable failure)
// instead of holding its worker for good. Measured on the program clock.
constexpr auto kStallLimit = std::chrono::seconds(60);

// The process-wide connection pool, DNS cache and TLS sessions of single requests, and the
// DNS cache and TLS sessions that batches share (each batch keeps its own connections).
class SharedClient {
 public:
  SharedClient() {
    curl_global_init(CURL_GLOBAL_ALL);
    share_ = makeShare(true);
    batchShare_ = makeShare(false);
    // Tests and benchmarks against a local TLS server name their own certificates; read once,
    // so a later change of the file or the variable changes nothing.
    if (std::string bundle = platform::getEnv("TAVRO_CA_BUNDLE"); !bundle.empty()) {
      if (auto pem = readFile(pathFromUtf8(bundle)))
        caBundle_ = std::move(*pem);
      else
        logf("TAVRO_CA_BUNDLE: {}", pem.error().text());
    }
  }
  CURLSH* share(bool connections) const { return connections ? share_ : batchShare_; }
  // The certificates that replace the system's, or none.
  const std::optional<std::string>& caBundle() const { return caBundle_; }

  // Easy handles are kept between transfers and reused by whichever thread sends next, and
  // never cleaned up: a cleanup at thread exit (a thread_local handle) crashes libcurl on
  // Windows once the handle has used the shared connection pool.
  CURL* acquire() {
    std::lock_guard lk(idleMu_);
    if (idle_.empty()) return curl_easy_init();
    CURL* h = idle_.back();
    idle_.pop_back();
    return h;
  }
  void release(CURL* h) {
    std::lock_guard lk(idleMu_);
    idle_.push_back(h);
  }

 private:
  CURLSH* makeShare(bool connections) {
    CURLSH* s = curl_share_init();
    curl_share_setopt(s, CURLSHOPT_LOCKFUNC, &SharedClient::lock);
    curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, &SharedClient::unlock);
    curl_share_setopt(s, CURLSHOPT_USERDATA, this);
    if (connections) curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return s;
  }
  // Both shares take the same locks: libcurl never holds one share's lock while taking the
  // other's.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<SharedClient*>(self)->mu_[data % kLocks].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<SharedClient*>(self)->mu_[data % kLocks].unlock();
  }
  static constexpr int kLocks = CURL_LOCK_DATA_LAST;
  CURLSH* share_;
  CURLSH* batchShare_;
  std::mutex mu_[kLocks];
  std::mutex idleMu_;
  std::vector<CURL*> idle_;
  std::optional<std::string> caBundle_;
};

SharedClient& sharedClient() {
  static SharedClient* client = new SharedClient();  // lives for the whole process
  return *client;
}

using Progress = CurlExchange::Progress;

size_t onBody(char* data, size_t, size_t n, void* p) {
  auto* t = static_cast<Progress*>(p);
  t->gotHeaders = true;
  t->lastActivity = clock::now();
  if (!(*t->sink)(std::string_view(data, n))) {
    t->sinkStopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

size_t onHeader(char*, size_t, size_t n, void* p) {
  auto* t = static_cast<Progress*>(p);
  t->gotHeaders = true;
  t->lastActivity = clock::now();
  return n;
}

int onRequestReady(void* p, char*, char*, int, int) {
  auto* t = static_cast<Progress*>(p);
  t->sent = true;
  t->sentAt = std::chrono::steady_clock::now();
  t->lastActivity = clock::now();
  return CURL_PREREQFUNC_OK;
}

int onProgress(void* p, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto* t = static_cast<Progress*>(p);
  if (t->ctx->done()) return 1;
  if (!t->sent) return 0;  // connecting has its own limit
  if (!t->gotHeaders && std::chrono::steady_clock::now() - t->sentAt > kHeaderTimeout) {
    t->headerTimeout = true;
    return 1;
  }
  if (downloaded != t->downloaded || uploaded != t->uploaded) {
    t->downloaded = downloaded;
    t->uploaded = uploaded;
    t->lastActivity = clock::now();
  } else if (clock::now() - t->lastActivity > kStallLimit) {
    t->stalled = true;
    return 1;
  }
  return 0;
}

std::string verb(const std::string& method) {
  if (method.empty()) return "Get";
  std::string v = method;
  for (size_t i = 1; i < v.size(); ++i) v[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(v[i])));
  return v;
}

}  // namespace

void HttpRequest::setHeader(std::string_view name, std::string value) {
  for (auto& [k, v] : headers)
    if (equalFold(k, name)) {
      v = std::move(value);
      return;
    }
  headers.emplace_back(std::string(name), std::move(value));
}

std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (equalFold(k, name)) return v;
  return {};
}

Result<HttpRequest> newRequest(std::string method, std::string url, std::optional<std::string> body,
                               const Headers& headers) {
  CURLU* u = curl_url();
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), 0);
  char* scheme = nullptr;
  if (rc == CURLUE_OK) curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
  bool web = scheme && (std::string_view(scheme) == "http" || std::string_view(scheme) == "https");
  curl_free(scheme);
  curl_url_cleanup(u);
  if (rc != CURLUE_OK || !web) return errorf("parse {}: недопустимый адрес", quote(url));
  HttpRequest req{std::move(method), std::move(url), std::move(body), {}, false, {}};
  req.setHeader("User-Agent", kUserAgent);
  for (const auto& [k, v] : headers) req.setHeader(k, v);
  return req;
}

CurlExchange::CurlExchange(const Context& ctx, const HttpRequest& req, BodySink sink, bool sharedConnections)
    : ctx_(ctx), req_(req), sink_(std::move(sink)), h_(sharedClient().acquire()), progress_{&ctx_, &sink_} {
  SharedClient& client = sharedClient();
  CURL* h = h_;
  curl_easy_reset(h);
  for (const auto& [k, v] : req.headers) headers_ = curl_slist_append(headers_, (k + ": " + v).c_str());
  // libcurl adds "Expect: 100-continue" to larger bodies; services answer without waiting.
  headers_ = curl_slist_append(headers_, "Expect:");

  curl_easy_setopt(h, CURLOPT_SHARE, client.share(sharedConnections));
  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  if (req.method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (req.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf_);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &progress_);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &progress_);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress_);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, onRequestReady);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &progress_);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 30L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 30L);
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, 90L);
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, 64L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  // Addresses come from catalogues and pack files: newRequest takes only web addresses, and
  // redirects may not lead elsewhere either (curl's default also follows them to FTP).
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, req.direct ? 0L : 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  if (req.direct) curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  if (req.timeLimit.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeLimit.count()));
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_TCP_NODELAY, 1L);
  if (const auto& pem = client.caBundle()) {
    curl_blob blob{const_cast<char*>(pem->data()), pem->size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }
}

CurlExchange::~CurlExchange() {
  curl_easy_setopt(h_, CURLOPT_SHARE, nullptr);
  curl_slist_free_all(headers_);
  sharedClient().release(h_);
}

Result<int> CurlExchange::result(CURLcode rc) const {
  long status = 0;
  curl_easy_getinfo(h_, CURLINFO_RESPONSE_CODE, &status);
  if (rc == CURLE_OK) return static_cast<int>(status);
  if (auto e = ctx_.err()) return *e;
  std::string what = errbuf_[0] ? errbuf_ : curl_easy_strerror(rc);
  if (progress_.headerTimeout) what = "timeout awaiting response headers";
  if (progress_.stalled) what = "nothing received for 60 s";
  if (progress_.sinkStopped) what = "transfer stopped";
  return errorf("{} {}: {}", verb(req_.method), quote(req_.url), what);
}

Result<int> httpSend(const Context& ctx, const HttpRequest& req, const BodySink& sink) {
  if (auto e = ctx.err()) return *e;
  CurlExchange exchange(ctx, req, sink, true);
  return exchange.result(curl_easy_perform(exchange.handle()));
}

Result<HttpAnswer> httpFetch(const Context& ctx, const HttpRequest& req, size_t maxBytes) {
  HttpAnswer a;
  auto status = httpSend(ctx, req, [&](std::string_view chunk) {
    // Past the cap the rest is read and dropped, so the answer still ends cleanly.
    if (a.body.size() < maxBytes) a.body.append(chunk.substr(0, maxBytes - a.body.size()));
    return true;
  });
  if (!status) return status.error();
  a.status = *status;
  return a;
}

namespace {

// Appends `text` with every byte other than letters, digits and `keep` written as %XX (a
// space as "+" in form text).
void appendEscaped(std::string& out, std::string_view text, std::string_view keep, bool spaceAsPlus) {
  for (unsigned char c : text) {
    if (std::isalnum(c) || (c != 0 && keep.find(static_cast<char>(c)) != std::string_view::npos))
      out += static_cast<char>(c);
    else if (c == ' ' && spaceAsPlus)
      out += '+';
    else
      out += fmt::format("%{:02X}", c);
  }
}

}  // namespace

std::string formEncode(const NameValues& fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    appendEscaped(out, k, "-_.~", true);
    out += '=';
    appendEscaped(out, v, "-_.~", true);
  }
  return out;
}

std::string escapePathSegment(std::string_view text) {
  std::string out;
  appendEscaped(out, text, "-_.~:@&=+$", false);
  return out;
}

std::string hostAndPath(const std::string& url) {
  CURLU* u = curl_url();
  std::string out = url;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* host = nullptr;
    char* path = nullptr;
    char* port = nullptr;
    if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PATH, &path, 0) == CURLUE_OK) {
      out = host;
      if (curl_url_get(u, CURLUPART_PORT, &port, 0) == CURLUE_OK) out += std::string(":") + port;
      out += path;
    }
    curl_free(host);
    curl_free(path);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return out;
}

namespace {

// Owns a parsed address and reads its parts.
struct ParsedUrl {
  CURLU* u = curl_url();
  ~ParsedUrl() { curl_url_cleanup(u); }
  std::optional<std::string> part(CURLUPart which, unsigned flags = 0) const {
    char* text = nullptr;
    if (curl_url_get(u, which, &text, flags) != CURLUE_OK) return std::nullopt;
    std::string out = text;
    curl_free(text);
    return out;
  }
  bool web() const {
    auto scheme = part(CURLUPART_SCHEME);
    return scheme && (*scheme == "http" || *scheme == "https");
  }
};

}  // namespace

std::optional<UrlParts> parseURL(const std::string& url) {
  ParsedUrl p;
  if (curl_url_set(p.u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK || !p.web()) return std::nullopt;
  auto host = p.part(CURLUPART_HOST);
  auto port = p.part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!host || !port) return std::nullopt;
  if (host->size() > 1 && host->front() == '[' && host->back() == ']') *host = host->substr(1, host->size() - 2);
  return UrlParts{*p.part(CURLUPART_SCHEME), *host, std::atoi(port->c_str())};
}

std::optional<std::string> resolveURL(const std::string& base, const std::string& ref) {
  ParsedUrl p;
  if (curl_url_set(p.u, CURLUPART_URL, base.c_str(), 0) != CURLUE_OK || !p.web()) return std::nullopt;
  // Setting an address on a parsed one reads it relative to it, as a browser would.
  if (curl_url_set(p.u, CURLUPART_URL, ref.c_str(), 0) != CURLUE_OK || !p.web()) return std::nullopt;
  return p.part(CURLUPART_URL);
}

}  // namespace tavro
