#pragma once
// The HTTP client for the sync server and the storage addresses it hands out
// (backup uploads). Unlike the cloud account client it adds no stored credential:
// the caller sets every header. Its rules:
//   - only https addresses, or http to this machine (the tests' fakes);
//   - a redirect is followed only when it keeps the scheme and the host (with its
//     port) of the first request, at most 10 in a row; a redirect anywhere else is
//     handed back to the caller as it came, so no header travels to another host;
//   - each request is bounded by the client's time limit and by the caller's context.
// RAVELTO_TEST_CA_FILE (tests only) names the certificate authorities to trust
// instead of the system's; certificates are always checked.
//
// Every outbound request of the server (the cloud account client, the sync server's
// jobs, the event streams) is sent with the transport rules below, so these rules and
// the test authority hold for all of them alike.
#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "httpclient/client.h"
#include "util/context.h"

namespace pos::httpclient {

// The certificate authorities named by RAVELTO_TEST_CA_FILE, or "" for the system's.
std::string TestCAFile();

// The rules every outbound transfer is set up with: http and https only, no proxy, no
// redirect followed by the transfer itself (OutboundClient::Send applies the redirect
// rule), no signals, and certificates checked against caFile when one is named.
void ApplyTransportRules(CURL* transfer, const std::string& caFile);

struct OutboundRequest {
  std::string method = "GET";
  std::string url;  // absolute
  Headers headers;
  std::string body;      // sent as it is (nothing for an empty GET)
  std::string bodyFile;  // when set, the body is streamed from this file instead
};

struct OutboundResponse {
  int status = 0;
  std::string body;
};

// How a request's time is limited: the whole exchange within the client's limit, or
// (for large uploads) no more than the limit without any progress.
enum class TimeLimit { kWholeRequest, kIdle };

class OutboundClient {
 public:
  explicit OutboundClient(std::chrono::milliseconds timeout = std::chrono::seconds(60));

  std::chrono::milliseconds Timeout;
  std::string CAFile = TestCAFile();  // empty: the system's authorities

  // Throws Error for a refused address, a transport failure, the time limit or the
  // context's end; any status is returned as an answer.
  OutboundResponse Send(const Context& ctx, const OutboundRequest& request,
                        TimeLimit limit = TimeLimit::kWholeRequest) const;

  // The largest answer body read; a longer one fails the request.
  static constexpr int64_t kMaxAnswerBytes = 64LL << 20;
};

// scheme://host[:port]/path of an address, without user information, query or
// fragment: what error texts and logs may show of it (a storage address may carry
// its credentials in the query).
std::string RedactURL(const std::string& url);
// The path of an address ("/" when it has none), without query or fragment.
std::string URLPath(const std::string& url);
// Lower-case scheme and authority ("https://host:443" as written), or "" when the
// address has none.
std::string URLOrigin(const std::string& url);

}  // namespace pos::httpclient
