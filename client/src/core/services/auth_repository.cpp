/*
 * Obtains, renews and drops the one staff session. Server answers are decoded, read through
 * several alternative key names into a session, and then stored in the token store, the login
 * preference and the live copy, whose change is signalled. Concurrent refreshes share one pending
 * task, and a generation number together with the refresh token tells a finishing refresh whether
 * it still concerns the session held. A sign-out or another sign-in can run during a co_await, so
 * `session_` has to be looked at again after one.
 */
#include "services/auth_repository.h"

#include <QJsonArray>

#include "configs/client_settings.h"
#include "db/main_db.h"
#include "services/pos_server_service.h"
#include "utils/errors.h"
#include "utils/json.h"

namespace rv {
namespace {

// Accepts both a reply wrapped in `data` and a bare one; a `data` that is not an object leaves the
// reply itself as the source.
QJsonObject unwrapData(const QJsonObject& reply) {
  const QJsonValue d = reply.value(u"data");
  return d.isObject() ? d.toObject() : reply;
}

QJsonObject extractTokenMap(const QJsonObject& m) {
  const QJsonValue t = m.value(u"tokens");
  return t.isObject() ? t.toObject() : m;
}

// A malformed entry, or one without a key, is dropped alone and the rest are kept; without an
// array the member has no permissions.
QList<UserPermission> readPermissions(const QJsonObject& staff) {
  QList<UserPermission> out;
  const QJsonValue v = staff.value(u"permissions");
  if (!v.isArray()) return out;
  for (const QJsonValue& e : v.toArray()) {
    if (!e.isObject()) continue;
    UserPermission p = UserPermission::fromMap(e.toObject());
    if (!p.permissionKey.isEmpty()) out.append(p);
  }
  return out;
}

// Decodes an authentication answer; raises AuthRequestException for a status outside 2xx.
QJsonObject decodeAuthResponse(const RawReply& r) {
  const QString text = PosServerService::decodeBody(r.body, r.contentType);
  // Parsed before the status is looked at, because a refusal may carry its message in the body
  // too.
  const auto v = json::parse(text.toUtf8());
  if (r.status >= 200 && r.status <= 299) {
    if (v && v->isObject()) return v->toObject();
    if (v) return QJsonObject{{QString::fromUtf8("success"), true}, {QString::fromUtf8("data"), *v}};
    // A 2xx body that does not parse is not raised here. With status 200 and the text "OK" the
    // result holds error.message "OK"; parseAuthSession then finds no token and raises with that
    // text.
    return QJsonObject{
        {QString::fromUtf8("success"), true},
        {QString::fromUtf8("error"),
         QJsonObject{{QString::fromUtf8("message"), text.isEmpty() ? QString::fromUtf8("Unexpected empty server response") : text},
                     {QString::fromUtf8("statusCode"), r.status}}}};
  }
  QString message = QString::fromUtf8("Authentication request failed (%1)").arg(r.status);
  if (v && v->isObject()) message = AuthRepository::extractErrorMessage(v->toObject(), message);
  throw AuthRequestException(message, r.status);
}

}  // namespace

// ---- SessionTokenStore ----

void SessionTokenStore::writeSession(const AuthSession& s) {
  session_ = s;
  purgeLegacyStoredTokens();
}

std::optional<AuthSession> SessionTokenStore::readSession() {
  purgeLegacyStoredTokens();
  return session_;
}

void SessionTokenStore::clear() {
  session_.reset();
  purgeLegacyStoredTokens();
}

// Does nothing while the database is closed, which is why writing, reading and clearing the
// session each run it again.
void SessionTokenStore::purgeLegacyStoredTokens() {
  if (!DB::isOpen()) return;
  for (const char* k : {"authAccessToken", "authRefreshToken", "authAccessExpiry", "authRefreshExpiry", "authStaff"})
    DB::main().remove(QLatin1String(k));
}

// ---- LoginPreferences ----

void LoginPreferences::rememberStaff(const QString& staffId) {
  // An empty id must not overwrite the member remembered earlier.
  if (staffId.isEmpty()) return;
  DB::main().put(QString::fromUtf8("lastLoggedInStaffId"), staffId);
}

std::optional<QString> LoginPreferences::lastStaffId() {
  const QVariant v = DB::main().get(QString::fromUtf8("lastLoggedInStaffId"));
  // A stored value of another type counts as nothing remembered.
  if (v.metaType().id() != QMetaType::QString || v.toString().isEmpty()) return std::nullopt;
  return v.toString();
}

std::optional<AppUser> LoginPreferences::preferredStaff(const QList<AppUser>& staff,
                                                        const std::optional<QString>& preferredId) {
  QList<AppUser> eligible;
  for (const auto& u : staff)
    if (u.status == u"active" && u.role != u"delivery_person") eligible.append(u);
  // The outer loop runs over the ids, so list order matters only for the final fallback. With
  // eligible members 3 and 5 in that order, preferred id 9 and last id 5, the result is 5, not 3.
  for (const auto& id : {preferredId, lastStaffId()}) {
    if (!id) continue;
    for (const auto& u : eligible)
      if (u.id == *id) return u;
  }
  if (!eligible.isEmpty()) return eligible.first();
  return std::nullopt;
}

// ---- AuthRepository ----

AuthRepository::AuthRepository(PosServerService& server, QObject* parent) : QObject(parent), server_(server) {}

std::optional<AppUser> AuthRepository::currentStaff() const {
  if (!session_) return std::nullopt;
  return session_->staff;
}

void AuthRepository::setSession(std::optional<AuthSession> s) {
  // Renewed tokens and a re-read staff record go on with the same member's session.
  const bool sameMember = session_ && s && session_->staff.id == s->staff.id;
  // Signing in from nothing moves the number from 0 to 1, renewed tokens leave it at 1, and
  // signing out makes it 2. Clearing when no session is held still emits the signal but does not
  // count.
  if (!sameMember && (session_ || s)) ++sessionSerial_;
  session_ = std::move(s);
  emit sessionChanged();
}

// Takes error.message first, then a top-level message, then the fallback; a missing or null value
// passes on to the next.
QString AuthRepository::extractErrorMessage(const QJsonObject& reply, const QString& fallback) {
  const QJsonValue err = reply.value(u"error");
  if (err.isObject()) {
    const QJsonValue m = err.toObject().value(u"message");
    if (!m.isUndefined() && !m.isNull()) return json::textOf(m);
  }
  const QJsonValue m = reply.value(u"message");
  if (!m.isUndefined() && !m.isNull()) return json::textOf(m);
  return fallback;
}

AppUser AuthRepository::parseStaffResponse(const QJsonObject& reply, const std::optional<AppUser>& fallbackStaff,
                                           const QString& failureMessage) {
  const QJsonObject data = unwrapData(reply);
  QJsonObject staff;
  bool found = false;
  // The first of these keys that holds an object wins, even when several are present.
  for (const char* k : {"staff", "user", "me", "profile"}) {
    const QJsonValue v = data.value(QLatin1String(k));
    if (v.isObject()) {
      staff = v.toObject();
      found = true;
      break;
    }
  }
  // Only an `id` key lets the data itself count as the staff record. A refresh answer with nothing
  // but tokens therefore falls through to the fallback member.
  if (!found && data.contains(u"id")) {
    staff = data;
    found = true;
  }
  if (!found) {
    if (fallbackStaff) return *fallbackStaff;
    throw AuthException(extractErrorMessage(reply, failureMessage));
  }
  AppUser u;
  u.id = json::readString(staff, {u"id", u"staffId"}).value_or(QString());
  u.name = json::readString(staff, {u"name", u"username", u"fullName"}).value_or(QString());
  u.role = json::readString(staff, {u"role"}).value_or(QString::fromUtf8("cashier"));
  u.status = json::readString(staff, {u"status"}).value_or(QString::fromUtf8("active"));
  u.permissions = readPermissions(staff);
  return u;
}

AuthSession AuthRepository::parseAuthSession(const QJsonObject& reply, const QString& failureMessage,
                                              const std::optional<AppUser>& fallbackStaff,
                                              const std::optional<QString>& currentRefreshToken) {
  const QJsonObject tokens = extractTokenMap(unwrapData(reply));
  const auto access = json::readString(tokens, {u"accessToken", u"access_token", u"token"});
  auto refresh = json::readString(tokens, {u"refreshToken", u"refresh_token"});
  // A refresh answer may leave out the refresh token, and the current one then stays in use. Login
  // passes none, so its answer must bring both tokens.
  if (!refresh) refresh = currentRefreshToken;
  if (!access || access->isEmpty() || !refresh || refresh->isEmpty())
    throw AuthException(extractErrorMessage(reply, failureMessage));
  AuthSession s;
  s.accessToken = *access;
  s.refreshToken = *refresh;
  s.staff = parseStaffResponse(reply, fallbackStaff, failureMessage);
  s.accessExpiry = json::readDate(tokens, {u"accessExpiry", u"accessExpiresAt", u"accessTokenExpiresAt"});
  // An expiry stated in the answer takes precedence; otherwise it is read from the token itself.
  if (!s.accessExpiry) s.accessExpiry = AuthSession::decodeJwtExpiry(s.accessToken);
  s.refreshExpiry = json::readDate(tokens, {u"refreshExpiry", u"refreshExpiresAt", u"refreshTokenExpiresAt"});
  if (!s.refreshExpiry) s.refreshExpiry = AuthSession::decodeJwtExpiry(s.refreshToken);
  return s;
}

Task<QJsonObject> AuthRepository::postAuth(QString path, QJsonObject body, bool includeAuth) {
  QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
  // Login and refresh go out without the bearer header; logout asks for it.
  if (includeAuth && session_ && !session_->accessToken.isEmpty())
    headers.append({"Authorization", "Bearer " + session_->accessToken.toUtf8()});
  RawReply r = co_await server_.sendRaw(QString::fromUtf8("POST"), ClientSettings::apiRoot() + u'/' + path,
                                        json::dump(body), headers, kAuthTimeoutMs);
  co_return decodeAuthResponse(r);
}

Task<QJsonObject> AuthRepository::getAuth() {
  QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
  if (session_ && !session_->accessToken.isEmpty())
    headers.append({"Authorization", "Bearer " + session_->accessToken.toUtf8()});
  RawReply r = co_await server_.sendRaw(QString::fromUtf8("GET"), ClientSettings::apiRoot() + QString::fromUtf8("/auth/me"),
                                        {}, headers, kAuthTimeoutMs);
  co_return decodeAuthResponse(r);
}

Task<AuthSession> AuthRepository::login(QString staffId, QString pin) {
  QJsonObject body;
  body.insert(u"staffId", staffId);
  body.insert(u"pin", pin);
  const QJsonObject reply = co_await postAuth(QString::fromLatin1("auth/login"), body);
  AuthSession s = parseAuthSession(reply, QString::fromUtf8("Login failed. Check the staff ID and PIN."));
  // Reached only once the answer has parsed, so a failed sign-in leaves the session held before
  // untouched.
  persistSession(s);
  co_return s;
}

void AuthRepository::persistSession(const AuthSession& s) {
  tokens_.writeSession(s);
  LoginPreferences::rememberStaff(s.staff.id);
  // Comes last so that listeners to sessionChanged find the token store and the remembered member
  // already updated.
  setSession(s);
}

Task<bool> AuthRepository::refreshSession() {
  if (!session_ || !session_->hasRefreshToken() || session_->isRefreshExpired()) {
    co_await handleExpiredSession();
    co_return false;
  }
  // Callers that arrive while a refresh runs wait for the same one: three requests near expiry
  // cause a single auth/refresh call.
  if (!pendingRefresh_) {
    ++refreshGeneration_;
    pendingRefresh_ = runRefresh(session_->refreshToken, session_->staff, refreshGeneration_);
  }
  // Awaits its own copy, because the member is reset when the refresh ends or the session is
  // cleared.
  Task<bool> shared = *pendingRefresh_;
  co_return co_await shared;
}

Task<bool> AuthRepository::runRefresh(QString refreshToken, AppUser staff, quint64 generation) {
  bool result = false;
  // C++ forbids co_await inside a catch block, so the handler only notes the expiry and the
  // sign-out follows below.
  bool expired = false;
  try {
    QJsonObject body;
    body.insert(u"refreshToken", refreshToken);
    const QJsonObject reply = co_await postAuth(QString::fromUtf8("auth/refresh"), body);
    AuthSession next = parseAuthSession(reply, QString::fromUtf8("Session refresh failed"), staff, refreshToken);
    // A sign-out or another sign-in happened meanwhile: drop the new session.
    if (session_ && session_->refreshToken == refreshToken) {
      persistSession(next);
      result = true;
    }
  } catch (const AuthRequestException& e) {
    // Only a 401 for the token still held ends the session. A timeout or another status returns
    // false and keeps it for a later try.
    expired = e.statusCode() == 401 && session_ && session_->refreshToken == refreshToken;
  } catch (const std::exception&) {
  }
  // Ends this refresh's turn as the shared one (unless a sign-out already did).
  if (refreshGeneration_ == generation) pendingRefresh_.reset();
  if (expired) co_await handleExpiredSession();
  co_return result;
}

Task<bool> AuthRepository::ensureFreshAccessToken() {
  if (!session_ || !session_->hasAccessToken() || !session_->hasRefreshToken()) co_return false;
  // An expired refresh token ends the session even if the access token could still be used.
  if (session_->isRefreshExpired()) {
    co_await handleExpiredSession();
    co_return false;
  }
  if (session_->isAccessNearExpiry()) co_return co_await refreshSession();
  co_return true;
}

// True tells the caller to repeat its request, false to accept the refusal.
Task<bool> AuthRepository::recoverUnauthorized(std::optional<QString> refusedToken) {
  if (!session_ || !refusedToken) co_return false;
  if (session_->accessToken != *refusedToken) co_return true;  // another call has refreshed already
  int refusedStatus = 0;
  try {
    // Probes the server with the current token to learn whether the token itself is what was
    // refused.
    co_await getAuth();
    co_return false;  // the token is accepted: the refusal had another cause
  } catch (const AuthRequestException& e) {
    refusedStatus = e.statusCode();
  } catch (const std::exception&) {
    co_return false;
  }
  if (session_ && session_->accessToken == *refusedToken) {
    if (refusedStatus == 401) co_return co_await refreshSession();
    co_return false;
  }
  // The token changed during the probe, so repeating makes sense as long as a session is held.
  co_return session_.has_value();
}

Task<AuthSession> AuthRepository::fetchCurrentSession() {
  const QJsonObject reply = co_await getAuth();
  const std::optional<AppUser> fallback = currentStaff();
  AppUser staff = parseStaffResponse(reply, fallback, QString::fromUtf8("Session validation failed"));
  // A sign-out during the request must not be undone by storing its answer.
  if (!session_) throw AuthException(QString::fromUtf8("No active session"));
  AuthSession s = session_->copyWith(staff);
  persistSession(s);
  co_return s;
}

std::optional<AuthSession> AuthRepository::restoreSession() {
  try {
    auto s = tokens_.readSession();
    setSession(s);
    return s;
  } catch (...) {
    clearSession();
    return std::nullopt;
  }
}

Task<void> AuthRepository::logout() {
  if (session_ && session_->hasRefreshToken()) {
    // The server is told while the tokens are still held; whatever comes back, the local session
    // is cleared afterwards.
    try {
      QJsonObject body;
      body.insert(u"refreshToken", session_->refreshToken);
      co_await postAuth(QString::fromUtf8("auth/logout"), body, true);
    } catch (...) {
    }
  }
  clearSession();
}

void AuthRepository::clearSession() {
  if (session_) LoginPreferences::rememberStaff(session_->staff.id);
  tokens_.clear();
  pendingRefresh_.reset();
  // Raising the number cuts off a refresh still running, so it cannot reset one started by a later
  // session.
  ++refreshGeneration_;
  setSession(std::nullopt);
}

Task<void> AuthRepository::handleExpiredSession() {
  // Cleared first, so the callback already finds nobody signed in.
  clearSession();
  if (sessionExpiredCallback) co_await sessionExpiredCallback();
}

}  // namespace rv
