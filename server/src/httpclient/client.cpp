/*
 * Sends JSON requests and event streams to the cloud account, with the shop's API key and device
 * token taken from the configuration store for each request. The verb methods all go through
 * Request, which joins base and path, checks the address, builds the headers and leaves the
 * exchange to OutboundClient. Stream makes the same check and builds the same headers but drives
 * curl itself, handing body bytes on as they arrive. In both, the address check must stay ahead of
 * the header building, so that a refused address ends the call before any credential is read.
 */
#include "httpclient/client.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstdlib>
#include <mutex>

#include "config/store.h"
#include "httpclient/outbound.h"
#include "util/context.h"
#include "util/strings.h"

namespace pos::httpclient {
namespace client {

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Host of an address in lower case, without user info, port or brackets; empty when there is no
// "://". The part from the first "/", "?" or "#" is cut first, so that an "@" in a path or query
// is not taken for the end of user info. "user@Host:8443" gives "host".
std::string HostOf(const std::string& url) {
  auto p = url.find("://");
  if (p == std::string::npos) return {};
  std::string rest = url.substr(p + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  auto at = rest.rfind('@');
  if (at != std::string::npos) rest = rest.substr(at + 1);
  // An IPv6 host has colons of its own, so it is read up to the bracket instead of the first
  // colon: in "[::1]:80" the bracket closes at index 4, and 3 characters from index 1 give "::1".
  if (!rest.empty() && rest[0] == '[') {
    auto close = rest.find(']');
    return ToLower(rest.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  }
  return ToLower(rest.substr(0, rest.find(':')));
}

struct Body {
  std::string data;
  const std::function<bool(const char*, size_t)>* sink = nullptr;
};

// Returning anything but the length received makes curl stop with CURLE_WRITE_ERROR; Stream counts
// that as the sink's wish to end and not as a failure.
size_t OnWrite(char* ptr, size_t size, size_t n, void* userdata) {
  auto* b = static_cast<Body*>(userdata);
  size_t len = size * n;
  if (b->sink) return (*b->sink)(ptr, len) ? len : 0;
  b->data.append(ptr, len);
  return len;
}

// A non-zero result makes curl abort the transfer. Curl also calls this while no data moves, so a
// silent stream can still be cancelled.
int OnProgress(void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* cancel = static_cast<const CancelFlag*>(p);
  return (cancel && cancel->load()) ? 1 : 0;
}

// Curl does not copy the header list, so the list has to live until the transfer is over; the
// destructor frees both on a throw as well.
struct Easy {
  CURL* h;
  curl_slist* headers = nullptr;
  Easy() : h(curl_easy_init()) {}
  ~Easy() {
    if (headers) curl_slist_free_all(headers);
    curl_easy_cleanup(h);
  }
};

// A context that ends when the caller's cancel flag is set (it never ends without one).
// The flag outlives the request, so the context holds it without owning it.
Context CancelContext(const CancelFlag* cancel) {
  if (!cancel) return Context::Background();
  return Context::Cancellable(std::shared_ptr<const std::atomic<bool>>(std::shared_ptr<const void>(), cancel));
}

}  // namespace client

std::string GetCloudBackendURL() {
  const char* env = std::getenv("CLOUD_API_URL");
  if (env && *env) return env;
  return RAVELTO_DEFAULT_CLOUD_API_URL;
}

bool IsLoopbackURL(const std::string& url) {
  std::string host = client::HostOf(url);
  if (host == "localhost" || host == "::1") return true;
  in_addr a{};
  return inet_pton(AF_INET, host.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

bool IsCredentialSafeURL(const std::string& url) {
  std::string lower = ToLower(url);
  if (StartsWith(lower, "https://")) return !client::HostOf(url).empty();
  if (StartsWith(lower, "http://")) return IsLoopbackURL(url);
  return false;
}

std::optional<std::string> CloudUnavailableReason() {
  std::string base = GetCloudBackendURL();
  if (base.empty()) return std::string("cloud account address is not configured");
  if (!IsCredentialSafeURL(base))
    return "cloud account address " + Quote(base) + " is not https; credentials are only sent over https";
  if (config::GetCloudAPIKey().empty()) return std::string("cloud API key is not configured");
  return std::nullopt;
}

Client::Client(std::string baseURL, std::chrono::milliseconds timeout)
    : BaseURL(std::move(baseURL)), Timeout(timeout) {
  DefaultHeaders["Content-Type"] = "application/json";
  DefaultHeaders["Accept"] = "application/json";
}

// The order sets who wins: the caller's headers replace the defaults, the configured API key
// replaces an x-api-key from either, but the device token is added only when no Authorization
// header is there yet. So a caller can sign in with another token by passing its own.
Headers Client::BuildHeaders(const Headers& extra) const {
  // Header names compare without regard to case; later steps replace earlier ones.
  Headers out;
  auto set = [&](const std::string& k, const std::string& v) {
    // The map's keys are case-sensitive, so without this sweep "accept" and "Accept" would both be
    // sent.
    for (auto it = out.begin(); it != out.end();) {
      if (IEquals(it->first, k)) it = out.erase(it);
      else ++it;
    }
    out[k] = v;
  };
  for (const auto& [k, v] : DefaultHeaders) set(k, v);
  for (const auto& [k, v] : extra) set(k, v);
  std::string key = config::GetCloudAPIKey();
  if (!key.empty()) set("x-api-key", key);
  bool hasAuth = false;
  for (const auto& [k, v] : out) hasAuth = hasAuth || IEquals(k, "Authorization");
  std::string token = config::GetPOSDeviceToken();
  if (!hasAuth && !token.empty()) set("Authorization", "Bearer " + token);
  return out;
}

void Client::Request(const std::string& method, const std::string& path, const Json* request, Json* answer,
                     const Headers& extra, const CancelFlag* cancel) const {
  std::string url = BaseURL + path;
  // The joined address is checked, not BaseURL alone, because a path without a leading slash could
  // extend the host name.
  if (!IsCredentialSafeURL(url)) throw Error("failed to create request: refusing to send credentials to " + Quote(url));
  OutboundRequest out;
  out.method = method;
  out.url = url;
  if (request) {
    try {
      out.body = request->dump();
    } catch (const std::exception& e) {
      throw Error(Wrap("failed to marshal request body", e));
    }
  }
  out.headers = BuildHeaders(extra);
  // The sync server's transport: the same address, redirect and certificate rules.
  OutboundResponse res;
  try {
    res = OutboundClient(Timeout).Send(client::CancelContext(cancel), out);
  } catch (const std::exception& e) {
    // A plain Error means no usable answer came; ErrorResponse is kept for answers with a status
    // outside 200 to 299.
    throw Error(std::string("request failed: ") + e.what());
  }
  if (answer && !res.body.empty()) {
    // Parsing is told not to throw: a body that is not JSON leaves the caller's answer as it was,
    // and the status alone decides success.
    Json parsed = Json::parse(res.body, nullptr, false);
    if (!parsed.is_discarded()) *answer = std::move(parsed);
  }
  // This comes after the parse because the body is moved into the exception. A redirect that Send
  // did not follow, such as a 302 to another origin, ends here too.
  if (res.status < 200 || res.status > 299) throw ErrorResponse(res.status, std::move(res.body));
}

void Client::Get(const std::string& p, Json* a, const Headers& x, const CancelFlag* c) const {
  Request("GET", p, nullptr, a, x, c);
}
void Client::Post(const std::string& p, const Json* r, Json* a, const Headers& x, const CancelFlag* c) const {
  Request("POST", p, r, a, x, c);
}
void Client::Put(const std::string& p, const Json* r, Json* a, const Headers& x, const CancelFlag* c) const {
  Request("PUT", p, r, a, x, c);
}
void Client::Patch(const std::string& p, const Json* r, Json* a, const Headers& x, const CancelFlag* c) const {
  Request("PATCH", p, r, a, x, c);
}
void Client::Delete(const std::string& p, Json* a, const Headers& x, const CancelFlag* c) const {
  Request("DELETE", p, nullptr, a, x, c);
}

// Sets a connect timeout but no limit on the whole transfer: it runs until the server closes,
// onData returns false or cancel is set. Redirects are not followed and error bodies reach onData
// too, so the caller must look at the returned status.
int Client::Stream(const std::string& method, const std::string& path, const Headers& extra,
                   const std::function<bool(const char*, size_t)>& onData, const CancelFlag* cancel,
                   std::chrono::milliseconds connectTimeout) const {
  std::string url = BaseURL + path;
  if (!IsCredentialSafeURL(url)) throw Error("failed to create request: refusing to send credentials to " + Quote(url));
  client::GlobalInitOnce();
  client::Easy e;
  for (const auto& [k, v] : BuildHeaders(extra)) e.headers = curl_slist_append(e.headers, (k + ": " + v).c_str());
  client::Body body;
  body.sink = &onData;
  curl_easy_setopt(e.h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e.h, CURLOPT_HTTPHEADER, e.headers);
  curl_easy_setopt(e.h, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, client::OnWrite);
  curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(e.h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.count()));
  ApplyTransportRules(e.h, TestCAFile());
  // Curl leaves the progress callback uncalled by default; without this line cancel would have no
  // effect.
  curl_easy_setopt(e.h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e.h, CURLOPT_XFERINFOFUNCTION, client::OnProgress);
  curl_easy_setopt(e.h, CURLOPT_XFERINFODATA, const_cast<CancelFlag*>(cancel));
  CURLcode rc = curl_easy_perform(e.h);
  long status = 0;
  curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &status);
  // A stop by onData or cancel is a normal end. If it comes before the response headers, the
  // status returned is 0.
  if (rc != CURLE_OK && rc != CURLE_WRITE_ERROR && rc != CURLE_ABORTED_BY_CALLBACK)
    throw Error(std::string("request failed: ") + curl_easy_strerror(rc));
  return static_cast<int>(status);
}

}  // namespace pos::httpclient
