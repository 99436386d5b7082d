/*
 * Signs a job in to the sync server and carries its requests, adding the authentication its mode
 * needs. The legacy login in authenticate goes through doJSON, which hands every exchange to
 * doText; the token it yields is the bearer token of the requests after it. A legacy write also
 * gets the signature headers, while a quillon request answered 401 has its token renewed and is
 * sent once more. A sign-in that cannot be renewed is remembered in authError, and from then on
 * doText throws that message before any traffic.
 */
#include "service/sync/backup_session.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "config/store.h"
#include "security/token.h"
#include "service/staff/config_service.h"
#include "util/strings.h"

namespace pos::service {
namespace sync_session {

constexpr size_t kErrorBodyBytes = 500;

// Header names match without regard to case, so a caller's "authorization" is erased before
// "Authorization" is set and the request never carries both.
void ReplaceHeader(httpclient::Headers& headers, const std::string& name, const std::string& value) {
  for (auto it = headers.begin(); it != headers.end();) {
    if (IEquals(it->first, name)) it = headers.erase(it);
    else ++it;
  }
  headers[name] = value;
}

std::string WithoutTrailingSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace sync_session

// Timestamp and nonce come from the same instant: a clock 1.5 s after the epoch gives "1" and
// "pos-1500000000". The method, path and body must be exactly those sent, since the server can
// check the signature only against the same text.
BackupSignature signBackupRequest(const std::string& method, const std::string& url, const std::string& body,
                                  const std::string& deviceSecret, Time now) {
  BackupSignature s;
  auto since = now.time_since_epoch();
  s.Timestamp = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(since).count());
  s.Nonce = "pos-" + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
  s.BodySHA256 = security::Sha256Hex(body);
  // The path as the server reads it: percent escapes decoded (an escaped analytics key).
  std::string canonical = method + "\n" + UrlDecode(httpclient::URLPath(url)) + "\n" + s.Timestamp + "\n" + s.Nonce +
                          "\n" + s.BodySHA256;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int macLength = 0;
  if (!HMAC(EVP_sha256(), deviceSecret.data(), static_cast<int>(deviceSecret.size()),
            reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size(), mac, &macLength))
    throw Error("sign backup request: HMAC failed");
  s.Signature = HexEncode(mac, macLength);
  return s;
}

// The message is stored before the throw, so a caller that catches the failure and goes on with
// this session meets it again at its next request.
void backupSession::failSticky(const std::string& message) {
  authError = message;
  throw Error(message);
}

void backupSession::authenticate(const Context& ctx, const std::string& deviceID, int64_t licenseID) {
  if (quillon) return;
  SyncRequest login;
  login.method = "POST";
  login.url = baseURL + "/v1/device/auth/login";
  login.body = Json{{"deviceId", deviceID}, {"secret", deviceSecret}, {"licenseId", licenseID}}.dump();
  login.headers["Content-Type"] = "application/json";
  Json answer;
  // The login goes out unsigned, and with the token still empty it has no Authorization header
  // either.
  doJSON(ctx, login, BodySigning::kUnsigned, &answer);
  std::string accessToken;
  if (answer.is_object()) {
    auto data = answer.find("data");
    if (data != answer.end() && data->is_object()) {
      auto t = data->find("accessToken");
      if (t != data->end() && t->is_string()) accessToken = Trim(t->get<std::string>());
    }
  }
  // An answer of another shape, a token that is not a text and a blank one all end here, leaving
  // the session's token as it was.
  if (accessToken.empty()) throw Error("backup server returned empty access token");
  token = accessToken;
}

void backupSession::doJSON(const Context& ctx, const SyncRequest& request, BodySigning signing, Json* answer) {
  const std::string body = doText(ctx, request, signing);
  // An empty 2xx body is accepted and leaves *answer untouched, so callers must start from a value
  // that stands for no answer.
  if (answer && !body.empty()) {
    Json parsed = Json::parse(body, nullptr, false);
    if (parsed.is_discarded()) throw Error("decode backup response: the answer is not valid JSON");
    *answer = std::move(parsed);
  }
}

std::string backupSession::doText(const Context& ctx, const SyncRequest& request, BodySigning signing) {
  if (authError) throw Error(*authError);
  httpclient::OutboundRequest out;
  out.method = request.method;
  out.url = request.url;
  out.body = request.body;
  out.headers = request.headers;
  if (!token.empty()) sync_session::ReplaceHeader(out.headers, "Authorization", "Bearer " + token);
  // Signing comes after the method, address and body are final; changing one of them below this
  // point would invalidate the signature.
  if (!quillon && signing == BodySigning::kSigned) {
    BackupSignature s = signBackupRequest(out.method, out.url, out.body, deviceSecret, clock->Now());
    sync_session::ReplaceHeader(out.headers, "X-Timestamp", s.Timestamp);
    sync_session::ReplaceHeader(out.headers, "X-Nonce", s.Nonce);
    sync_session::ReplaceHeader(out.headers, "X-Body-SHA256", s.BodySHA256);
    sync_session::ReplaceHeader(out.headers, "X-Signature", s.Signature);
  }
  httpclient::OutboundResponse res = client->Send(ctx, out);
  // Quillon mode alone renews: a legacy 401 falls through to the plain error below and does not
  // block the session.
  if (quillon && res.status == 401) res = retryWithDeviceToken(ctx, out);
  if (res.status >= 200 && res.status <= 299) return std::move(res.body);
  std::string shown = res.body.substr(0, sync_session::kErrorBodyBytes);
  std::string message = "backup request " + request.method + " " + httpclient::URLPath(request.url) +
                        " failed with status " + std::to_string(res.status) + ": " + shown;
  // A 401 still standing here came from the replay with the renewed token, so further attempts are
  // stopped for this session.
  if (quillon && res.status == 401) failSticky("Sign in again: " + message);
  throw Error(message);
}

httpclient::OutboundResponse backupSession::retryWithDeviceToken(const Context& ctx,
                                                                 const httpclient::OutboundRequest& sent) {
  // The renewal is shared with every other job that finds the same token expired, so
  // it runs on the cloud client's own time limit: this request giving up must not
  // cancel it for the others.
  try {
    if (!config) throw Error("no configuration service");
    config->refreshDeviceSession(nullptr, token);
  } catch (const std::exception& e) {
    failSticky(std::string("Sign in again: could not refresh the device token: ") + e.what());
  }
  // The renewed token is read back from the stored access. It is taken only while the mode is
  // still quillon and the address, without trailing slashes, equals this session's; otherwise a
  // token meant for one server would be sent to another.
  auto [access, deviceToken] = config::GetBackupSession();
  if (TrimView(deviceToken).empty() || access.AuthMode != "quillon" ||
      sync_session::WithoutTrailingSlashes(Trim(access.BaseURL)) != baseURL)
    failSticky("backup access changed while refreshing the device token");
  // Keeping the new token in the session spares its later requests another renewal.
  token = deviceToken;
  httpclient::OutboundRequest replay = sent;
  sync_session::ReplaceHeader(replay.headers, "Authorization", "Bearer " + token);
  return client->Send(ctx, replay);
}

}  // namespace pos::service
