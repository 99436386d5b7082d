#pragma once
// Staff sign-in and sessions: an opaque access token (15 minutes) and refresh
// token (24 hours) per session; only their SHA-256 hashes are stored.
#include <cstdint>
#include <memory>
#include <string>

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
  void Logout(const std::string& accessToken);
  AuthTokens Refresh(const std::string& refreshToken);

 private:
  AuthTokens loginDevice(int64_t licenseID, const std::string& staffID, const std::string& pin,
                         const AuthClient& client);
  AuthTokens createSession(const model::Staff& staff, const AuthClient& client);
  AuthTokens rotateSession(model::Session& session, const model::Staff& staff);
  std::shared_ptr<repository::AuthRepository> sessions_;
  std::shared_ptr<repository::StaffRepository> staff_;
  const TimeSource& clock_;
  std::shared_ptr<db::ReadConnections> reads_;
};

// Checks a PIN against the stored verifier: a portable verifier, a bcrypt hash,
// or a legacy plain PIN (which is then replaced by its bcrypt hash). Throws on a
// mismatch.
void verifyAndUpgradePIN(repository::StaffRepository& repo, model::Staff& staff, const std::string& pin);

}  // namespace pos::service
