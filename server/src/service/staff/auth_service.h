#pragma once
// Staff sign-in and sessions: an opaque access token (15 minutes) and refresh
// token (24 hours) per session; only their SHA-256 hashes are stored.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "db/read_connections.h"
#include "model/staff.h"
#include "repository/staff/auth_repository.h"
#include "repository/staff/staff_repository.h"

#include "util/clock.h"

namespace pos::service {

struct AuthClient {
  std::string Kind;  // "pos" or "companion_lan"; empty means "pos"
  std::string DeviceID;
  std::string DeviceName;
  int64_t CompanionLicenseID = 0;
};

struct AuthTokens {
  std::string AccessToken;
  std::string RefreshToken;
  Time AccessExpiresAt{};
  Time RefreshExpiresAt{};
  model::Staff Staff;
};

struct AuthPrincipal {
  int64_t LicenseID = 0;
  model::Staff Staff;
  std::string SessionID;
  std::string ClientKind;
  std::string DeviceID;
  std::string DeviceName;
  int64_t CompanionLicenseID = 0;
  Time AccessExpiresAt{};
  Time RefreshExpiresAt{};
};

inline constexpr std::chrono::seconds kAccessTokenLifetime{900};
inline constexpr const char* kSignInUnavailable = "Sign-in is unavailable: the database cannot be written";
inline constexpr std::chrono::seconds kRefreshTokenLifetime{86400};

class AuthService {
 public:
  // The clock decides token expiry and the times stored on sessions.
  AuthService(std::shared_ptr<repository::AuthRepository> sessions, std::shared_ptr<repository::StaffRepository> staff,
              const TimeSource& clock = SystemTime())
      : sessions_(std::move(sessions)), staff_(std::move(staff)), clock_(clock) {}

  // Authenticate reads the session and the staff member through these read-only connections
  // when given (the server gives them; the writing connection otherwise).
  void SetReadConnections(std::shared_ptr<db::ReadConnections> reads) { reads_ = std::move(reads); }

  AuthPrincipal Authenticate(const std::string& accessToken);
  AuthTokens Login(int64_t licenseID, const std::string& staffID, const std::string& pin);
  AuthTokens LoginDevice(int64_t licenseID, const std::string& staffID, const std::string& pin, const AuthClient& client);
  // Ends the signed-in session (the id Authenticate gave), whatever tokens it holds by now:
  // a refresh that rotated it meanwhile ends with it.
  void Logout(const std::string& sessionID);
  // Rotates the session's tokens only while it still holds this refresh token and is not
  // signed out: of two refreshes of one session at once, one wins and the other is refused
  // ("invalid refresh token").
  AuthTokens Refresh(const std::string& refreshToken);

 private:
  // When this process made a session's current tokens, on the clock's elapsed reading. Their
  // lifetimes are measured from it, so a wall clock set back or forward neither stretches nor
  // ends them; a session made by an earlier run of the server is judged by the expiry times
  // stored with it.
  struct Issued {
    std::string AccessHash;
    std::string RefreshHash;
    Instant MadeAt{};
  };
  enum class Token { kAccess, kRefresh };
  bool Expired(const model::Session& s, Token token);
  void NoteIssued(const std::string& sessionID, const model::Session& s);
  AuthTokens loginDevice(int64_t licenseID, const std::string& staffID, const std::string& pin,
                         const AuthClient& client);
  AuthTokens createSession(const model::Staff& staff, const AuthClient& client);
  AuthTokens rotateSession(model::Session& session, const model::Staff& staff);
  std::shared_ptr<repository::AuthRepository> sessions_;
  std::shared_ptr<repository::StaffRepository> staff_;
  const TimeSource& clock_;
  std::shared_ptr<db::ReadConnections> reads_;
  std::mutex issuedMu_;
  std::unordered_map<std::string, Issued> issued_;  // by session id
  size_t keptAfterSweep_ = 0;
};

// Checks a PIN against the stored verifier: a portable verifier, a bcrypt hash,
// or a legacy plain PIN (which is then replaced by its bcrypt hash). Throws on a
// mismatch.
void verifyAndUpgradePIN(repository::StaffRepository& repo, model::Staff& staff, const std::string& pin);

}  // namespace pos::service
