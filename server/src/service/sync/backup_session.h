#pragma once
// A session with the sync server: the client side that every job exchanging data
// with it shares (backups, catalogue pull and push, analytics, financial commits).
// A job builds a fresh session for each run (backupService::backupSession), calls
// authenticate once, then exchanges JSON through doJSON.
//
// Two ways to sign in:
//   legacy   a login with the terminal's device secret hands out an access token;
//            writes are signed with an HMAC of method, path, time, nonce and body.
//   quillon  the cloud device token is the bearer token; an expired one is renewed
//            through the configuration service once per request and the request
//            replayed.
// A session is used by one task at a time; it owns no thread and no timer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "httpclient/outbound.h"
#include "util/clock.h"
#include "util/context.h"
#include "util/json.h"

namespace pos::service {

class ConfigService;

// A request to the sync server, built by the caller: the method, the absolute
// address (the session's baseURL followed by a path beginning with "/"), the
// body (a JSON text, or empty) and any header of its own. doJSON adds the
// authentication.
struct SyncRequest {
  std::string method = "GET";
  std::string url;
  std::string body;
  httpclient::Headers headers;  // "Content-Type: application/json" for a body
};

// Whether a legacy-mode request carries the body signature (the writes do; the
// login and the reads do not).
enum class BodySigning { kUnsigned, kSigned };

// The four signature headers of a legacy-mode write.
struct BackupSignature {
  std::string Timestamp;   // X-Timestamp: Unix seconds
  std::string Nonce;       // X-Nonce: "pos-" + Unix nanoseconds
  std::string BodySHA256;  // X-Body-SHA256
  std::string Signature;   // X-Signature: hex HMAC-SHA256 of the canonical text
};
// method, path (no query), timestamp, nonce and body hash joined by line feeds,
// signed with the device secret.
BackupSignature signBackupRequest(const std::string& method, const std::string& url, const std::string& body,
                                  const std::string& deviceSecret, Time now);

class backupSession {
 public:
  std::string baseURL;       // no trailing "/"
  std::string deviceSecret;  // legacy mode
  std::string token;         // bearer token; empty before a legacy login
  bool quillon = false;
  std::shared_ptr<const httpclient::OutboundClient> client;
  std::shared_ptr<ConfigService> config;  // renews the device token (quillon)
  std::optional<std::string> authError;   // once set, every request fails with it
  const TimeSource* clock = &SystemTime();

  // Once before the first request; a legacy login, nothing in quillon mode.
  void authenticate(const Context& ctx, const std::string& deviceID, int64_t licenseID);
  // Sends the request with the session's authentication. A 2xx answer with a body
  // is parsed into *answer when one is given (a body that is not JSON throws);
  // any other status throws "backup request %s %s failed with status %d: %s".
  void doJSON(const Context& ctx, const SyncRequest& request, BodySigning signing, Json* answer);
  // The same exchange giving the 2xx answer's body as text, for answers whose numbers must
  // stay as written (the financial feed: devices sign their payloads' number texts).
  std::string doText(const Context& ctx, const SyncRequest& request, BodySigning signing);

 private:
  httpclient::OutboundResponse retryWithDeviceToken(const Context& ctx, const httpclient::OutboundRequest& sent);
  [[noreturn]] void failSticky(const std::string& message);
};

}  // namespace pos::service
