#pragma once
// The two tokens of a staff session with their expiries and the staff member.
// Held in memory only.
#include <QDateTime>
#include <QString>

#include <optional>

#include "models/app_user.h"

namespace rv {

struct AuthSession {
  QString accessToken;
  QString refreshToken;
  std::optional<QDateTime> accessExpiry;   // local time; none when unknown
  std::optional<QDateTime> refreshExpiry;  // local time; none when unknown
  AppUser staff;

  bool hasAccessToken() const { return !accessToken.trimmed().isEmpty(); }
  bool hasRefreshToken() const { return !refreshToken.trimmed().isEmpty(); }
  bool isAccessExpired() const { return expired(accessExpiry, 0); }
  bool isRefreshExpired() const { return expired(refreshExpiry, 0); }
  // The access token runs out within 120 s (or has run out already).
  bool isAccessNearExpiry() const { return expired(accessExpiry, 120); }
  AuthSession copyWith(const AppUser& newStaff) const {
    AuthSession s = *this;
    s.staff = newStaff;
    return s;
  }

  // The `exp` claim of a JWT as local time; none for anything unreadable.
  static std::optional<QDateTime> decodeJwtExpiry(const QString& token);

 private:
  // Known and not after now + `aheadSeconds`.
  static bool expired(const std::optional<QDateTime>& at, int aheadSeconds) {
    return at && *at <= QDateTime::currentDateTime().addSecs(aheadSeconds);
  }
};

}  // namespace rv
