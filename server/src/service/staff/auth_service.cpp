/*
 * Signs staff in by PIN, gives out the tokens of a session and checks them on later calls. A
 * sign-in goes from the PIN check to a stored session row that keeps only token hashes, while the
 * caller gets the plain tokens. Refresh and Authenticate find that row by hashing the token they
 * are given, then judge revocation, expiry, the configured account and the staff member's status
 * in that order. Sign-in, refresh, expiry and sign-out share an in-memory map of issued tokens
 * under its own mutex.
 */
#include "service/staff/auth_service.h"

#include "config/store.h"
#include "security/pin.h"
#include "security/token.h"
#include "util/strings.h"

namespace pos::service {

namespace auth_service {

// A session serves only the account this server is configured for: after the folder is
// activated for another account, the old account's tokens open nothing.
bool ForConfiguredAccount(const model::Session& s) {
  // With no account configured the optional is empty, so every session is refused.
  const auto configured = config::GetLicenseID();
  return configured && *configured == s.LicenseID;
}

}  // namespace auth_service

// The stored text's own format picks the check. Both compare calls report a mismatch by throwing,
// so a plain return means the PIN matched. Plain comparison is reached only by a text that is
// neither kind of hash, so typing a stored hash as the PIN does not match it.
void verifyAndUpgradePIN(repository::StaffRepository& repo, model::Staff& staff, const std::string& pin) {
  if (!staff.Pin || staff.Pin->empty()) throw Error("missing pin");
  const std::string& stored = *staff.Pin;
  if (security::IsPortablePINVerifier(stored)) {
    security::ComparePortablePIN(stored, pin);
    return;
  }
  if (security::IsBcryptHash(stored)) {
    security::ComparePIN(stored, pin);
    return;
  }
  if (security::ConstantTimeEquals(stored, pin)) {
    // The caller's staff object is changed too, so it carries the new hash from here on. A failed
    // write leaves as an exception and ends the sign-in.
    staff.Pin = security::HashPIN(pin);
    repo.Upsert(staff);
    return;
  }
  throw Error("invalid pin");
}

AuthTokens AuthService::Login(int64_t licenseID, const std::string& staffID, const std::string& pin) {
  return LoginDevice(licenseID, staffID, pin, AuthClient{"pos", "", "", 0});
}

AuthTokens AuthService::LoginDevice(int64_t licenseID, const std::string& staffID, const std::string& pin,
                                    const AuthClient& client) {
  try {
    return loginDevice(licenseID, staffID, pin, client);
  } catch (const db::SqliteError& e) {
    // A sign-in the database could not serve says so; it is no verdict on the PIN.
    if (e.IsUnavailable()) Refuse(ErrorKind::kUnavailable, kSignInUnavailable);
    throw;
  }
}

AuthTokens AuthService::loginDevice(int64_t licenseID, const std::string& staffID, const std::string& pin,
                                    const AuthClient& client) {
  if (licenseID == 0) throw Error(config::kNoLicenseError);
  if (staffID.empty() || pin.empty()) throw Error("staffId and pin are required");
  model::Staff staff;
  try {
    staff = staff_->FindByIDAndLicense(licenseID, staffID);
  } catch (const NotFoundError&) {
    // An unknown staff id is answered with the same words as a wrong PIN.
    throw Error("invalid credentials");
  }
  if (!staff.Pin || staff.Pin->empty()) throw Error("staff member has no PIN set");
  if (staff.Status != "active") throw Error("staff member is inactive");
  try {
    verifyAndUpgradePIN(*staff_, staff, pin);
  } catch (const db::SqliteError&) {
    // Must stand before the general catch: otherwise a database that cannot be written would be
    // reported as a wrong PIN, and LoginDevice could not answer that sign-in is unavailable.
    throw;
  } catch (const std::exception&) {
    throw Error("invalid credentials");
  }
  // Works on a copy whose kind is trimmed: " pos " and a blank kind both become "pos". The kind is
  // judged after the PIN, so a wrong PIN is reported first.
  AuthClient c = client;
  c.Kind = Trim(c.Kind);
  if (c.Kind.empty()) c.Kind = "pos";
  if (c.Kind == "companion_lan") {
    if (Trim(c.DeviceID).empty() || c.CompanionLicenseID <= 0)
      throw Error("companion device identity and license are required");
  } else if (c.Kind != "pos") {
    throw Error("unsupported auth client kind");
  }
  return createSession(staff, c);
}

void AuthService::NoteIssued(const std::string& sessionID, const model::Session& s) {
  const Instant now = clock_.Elapsed();
  std::lock_guard lock(issuedMu_);
  // A rotation overwrites its session's entry, so the map holds one entry per session however
  // often it is refreshed.
  issued_[sessionID] = {s.AccessTokenHash, s.RefreshTokenHash, now};
  // Sessions past their refresh lifetime are judged expired by their stored times as well:
  // they are forgotten once the map has doubled since the last sweep.
  if (issued_.size() < 2 * std::max<size_t>(keptAfterSweep_, 64)) return;
  for (auto it = issued_.begin(); it != issued_.end();)
    it = now - it->second.MadeAt > kRefreshTokenLifetime ? issued_.erase(it) : std::next(it);
  // The size left sets the next threshold: 100 kept means the next sweep at 200 entries, 64 or
  // fewer means 128.
  keptAfterSweep_ = issued_.size();
}

bool AuthService::Expired(const model::Session& s, Token token) {
  const auto lifetime = token == Token::kAccess ? std::chrono::seconds(kAccessTokenLifetime) : kRefreshTokenLifetime;
  {
    // The entry counts only when both hashes match the row. A rotation stores its row before
    // NoteIssued runs, and in between the row is judged by its stored times. A token aged exactly
    // its lifetime still passes: an access token at 900 seconds is good, after that it is expired.
    std::lock_guard lock(issuedMu_);
    auto it = issued_.find(s.ID);
    if (it != issued_.end() && it->second.AccessHash == s.AccessTokenHash &&
        it->second.RefreshHash == s.RefreshTokenHash)
      return clock_.Elapsed() - it->second.MadeAt > lifetime;
  }
  return clock_.Now() > (token == Token::kAccess ? s.AccessExpiresAt : s.RefreshExpiresAt);
}

AuthTokens AuthService::createSession(const model::Staff& staff, const AuthClient& client) {
  std::string access = security::GenerateToken("at");
  std::string refresh = security::GenerateToken("rt");
  Time now = clock_.Now();
  model::Session s;
  s.LicenseID = staff.LicenseID;
  s.StaffID = staff.ID;
  s.ClientKind = client.Kind;
  // Empty texts and a license of 0 or less stay unset on the row; Authenticate turns unset fields
  // back into "" and 0.
  if (!client.DeviceID.empty()) s.DeviceID = client.DeviceID;
  if (!client.DeviceName.empty()) s.DeviceName = client.DeviceName;
  if (client.CompanionLicenseID > 0) s.CompanionLicenseID = client.CompanionLicenseID;
  s.AccessTokenHash = security::HashToken(access);
  s.RefreshTokenHash = security::HashToken(refresh);
  s.AccessExpiresAt = now + kAccessTokenLifetime;
  s.RefreshExpiresAt = now + kRefreshTokenLifetime;
  s.LastSeenAt = now;
  try {
    sessions_->CreateSession(s);
  } catch (const db::SqliteError&) {
    throw;
  } catch (const std::exception& e) {
    throw Error(Wrap("create session", e));
  }
  // Needs the session's id, which is not set above, so it has to follow CreateSession.
  NoteIssued(s.ID, s);
  return {access, refresh, s.AccessExpiresAt, s.RefreshExpiresAt, staff};
}

AuthTokens AuthService::rotateSession(model::Session& s, const model::Staff& staff) {
  std::string access = security::GenerateToken("at");
  std::string refresh = security::GenerateToken("rt");
  Time now = clock_.Now();
  // Saved before the next lines overwrite it: RotateSession needs the old hash to tell whether the
  // row still holds the presented token.
  const std::string presented = s.RefreshTokenHash;
  s.AccessTokenHash = security::HashToken(access);
  s.RefreshTokenHash = security::HashToken(refresh);
  // Both lifetimes start again: a session refreshed in hour 23 holds until hour 47.
  s.AccessExpiresAt = now + kAccessTokenLifetime;
  s.RefreshExpiresAt = now + kRefreshTokenLifetime;
  s.LastSeenAt = now;
  // Another refresh of the same token, or a sign-out, came first: this one changes nothing.
  if (!sessions_->RotateSession(s, presented)) throw Error("invalid refresh token");
  NoteIssued(s.ID, s);
  return {access, refresh, s.AccessExpiresAt, s.RefreshExpiresAt, staff};
}

AuthTokens AuthService::Refresh(const std::string& refreshToken) {
  if (refreshToken.empty()) throw Error("refresh token is required");
  model::Session s;
  try {
    s = sessions_->GetSessionByRefreshHash(security::HashToken(refreshToken));
  } catch (const NotFoundError&) {
    throw Error("invalid refresh token");
  }
  if (s.RevokedAt || Expired(s, Token::kRefresh)) throw Error("refresh token expired");
  if (!auth_service::ForConfiguredAccount(s)) throw Error("invalid refresh token");
  // Read afresh, so someone made inactive since signing in cannot refresh.
  model::Staff staff = staff_->FindByIDAndLicense(s.LicenseID, s.StaffID);
  if (staff.Status != "active") throw Error("staff member is inactive");
  return rotateSession(s, staff);
}

void AuthService::Logout(const std::string& sessionID) {
  if (sessionID.empty()) throw Error("access token is required");
  // Only the revocation is written, by the session's id: a rotation that committed meanwhile
  // is revoked with it, and one that comes after finds the session signed out.
  sessions_->RevokeSession(sessionID);
  // The entry goes only once the revocation is stored. Forgetting it early would change no
  // verdict, since callers test RevokedAt before they ask Expired.
  std::lock_guard lock(issuedMu_);
  issued_.erase(sessionID);
}

AuthPrincipal AuthService::Authenticate(const std::string& accessToken) {
  if (accessToken.empty()) throw Error("missing bearer token");
  // Every request of every till comes through here: the session and the staff member are read
  // on a read-only connection, which sees every committed sign-out, rotation and staff change
  // and never waits for the connection that sales write through.
  std::optional<db::ReadConnections::Lease> lease;
  std::optional<repository::AuthRepository> readSessions;
  std::optional<repository::StaffRepository> readStaff;
  // The pointers start at the writing repositories and are redirected when read connections exist,
  // so the lookups below are the same either way.
  repository::AuthRepository* sessions = sessions_.get();
  repository::StaffRepository* staffRepo = staff_.get();
  if (reads_) {
    lease.emplace(reads_->Take());
    sessions = &readSessions.emplace(lease->shared(), clock_);
    staffRepo = &readStaff.emplace(lease->shared(), clock_);
  }
  model::Session s;
  try {
    s = sessions->GetSessionByAccessHash(security::HashToken(accessToken));
  } catch (const NotFoundError&) {
    throw Error("invalid access token");
  }
  Time now = clock_.Now();
  if (s.RevokedAt || Expired(s, Token::kAccess)) throw Error("access token expired");
  if (!auth_service::ForConfiguredAccount(s)) throw Error("invalid access token");
  model::Staff staff = staffRepo->FindByIDAndLicense(s.LicenseID, s.StaffID);
  // Given back before the write below, so a wait there does not keep the read connection from
  // other requests.
  lease.reset();
  if (staff.Status != "active") throw Error("staff member is inactive");
  try {
    // Goes through sessions_, since a read-only connection cannot write. A failure is ignored: a
    // missed last-seen time must not refuse a valid request.
    sessions_->TouchSession(s.ID, now);
  } catch (const std::exception&) {
  }
  AuthPrincipal p;
  p.LicenseID = s.LicenseID;
  p.Staff = std::move(staff);
  p.SessionID = s.ID;
  p.ClientKind = s.ClientKind;
  p.DeviceID = s.DeviceID.value_or("");
  p.DeviceName = s.DeviceName.value_or("");
  p.CompanionLicenseID = s.CompanionLicenseID.value_or(0);
  p.AccessExpiresAt = s.AccessExpiresAt;
  p.RefreshExpiresAt = s.RefreshExpiresAt;
  return p;
}

}  // namespace pos::service
