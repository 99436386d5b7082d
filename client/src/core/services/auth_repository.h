#pragma once
// The signed-in staff member's session: sign-in with staff id and PIN, one
// shared refresh shortly before the access token runs out, the decision to
// repeat a request after a 401, the session check, and sign-out. The session
// lives in memory only; after a restart staff sign in again.
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "models/auth_session.h"
#include "utils/task.h"

namespace rv {

class PosServerService;

// Keeps the session for the running app and removes the legacy token keys
// that older versions kept in bMain. Each staff session holds its own.
class SessionTokenStore {
 public:
  void writeSession(const AuthSession& s);
  std::optional<AuthSession> readSession();
  void clear();

 private:
  void purgeLegacyStoredTokens();
  std::optional<AuthSession> session_;
};

// Remembers which staff member signed in last and picks whom to preselect.
class LoginPreferences {
 public:
  static void rememberStaff(const QString& staffId);
  static std::optional<QString> lastStaffId();
  // Among active members who are not delivery persons: the preferred id, else
  // the last signed-in member, else the first; none when nobody is eligible.
  static std::optional<AppUser> preferredStaff(const QList<AppUser>& staff, const std::optional<QString>& preferredId);
};

class AuthRepository : public QObject {
  Q_OBJECT
 public:
  static constexpr int kAuthTimeoutMs = 20000;
  // Signs in, refreshes and checks the session through `server` (which must
  // outlive this object); the program's one session belongs to its
  // application services, and the server is handed it back to send its tokens.
  explicit AuthRepository(PosServerService& server, QObject* parent = nullptr);

  const std::optional<AuthSession>& currentSession() const { return session_; }
  std::optional<AppUser> currentStaff() const;
  // Which member session is held: a new number when a session begins (sign-in,
  // a restored session) or ends, never when its tokens are renewed. Work begun
  // under one number that finds another when its answer comes belongs to a
  // session that is over, and leaves the one now held alone.
  quint64 sessionSerial() const { return sessionSerial_; }

  // Raises AuthException / AuthRequestException, and TransportError when no answer came.
  Task<AuthSession> login(QString staffId, QString pin);
  Task<bool> ensureFreshAccessToken();
  Task<bool> refreshSession();
  Task<bool> recoverUnauthorized(std::optional<QString> refusedToken);
  Task<AuthSession> fetchCurrentSession();
  std::optional<AuthSession> restoreSession();
  void persistSession(const AuthSession& s);
  Task<void> logout();
  void clearSession();
  Task<void> handleExpiredSession();

  // Run after an expired session has been cleared (the session controller signs out).
  std::function<Task<void>()> sessionExpiredCallback;

  // Readers, public for the record tests.
  static AuthSession parseAuthSession(const QJsonObject& reply, const QString& failureMessage,
                                      const std::optional<AppUser>& fallbackStaff = std::nullopt,
                                      const std::optional<QString>& currentRefreshToken = std::nullopt);
  static AppUser parseStaffResponse(const QJsonObject& reply, const std::optional<AppUser>& fallbackStaff,
                                    const QString& failureMessage);
  static QString extractErrorMessage(const QJsonObject& reply, const QString& fallback);

 signals:
  void sessionChanged();

 private:
  Task<QJsonObject> postAuth(QString path, QJsonObject body, bool includeAuth = false);
  Task<QJsonObject> getAuth();
  Task<bool> runRefresh(QString refreshToken, AppUser staff, quint64 generation);
  void setSession(std::optional<AuthSession> s);
  PosServerService& server_;
  SessionTokenStore tokens_;
  std::optional<AuthSession> session_;
  quint64 sessionSerial_ = 0;
  std::optional<Task<bool>> pendingRefresh_;
  quint64 refreshGeneration_ = 0;
};

}  // namespace rv
