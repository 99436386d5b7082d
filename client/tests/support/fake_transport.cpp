/*
 * Stands in for the network with replies scripted per method and path, and records the requests
 * made. The verb methods each build a request for answer(), which records it, takes the next
 * scripted reply, waits in arrival() and then returns the body, returns nothing or throws.
 * getBody() follows the same steps for plain text. A test scripts its replies before the call and
 * can let a held one go with release(); the helpers at the end build a staff member and sign one
 * in.
 */
#include "fake_transport.h"

#include <QJsonDocument>

namespace rv::test {
namespace {

QString keyOf(const QString& method, const QString& path) { return method + u' ' + path; }

QString withoutQuery(const QString& path) {
  const qsizetype q = path.indexOf(u'?');
  return q < 0 ? path : path.left(q);
}

}  // namespace

FakeReply FakeReply::ok(QJsonValue data) {
  return raw(200, QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), data}});
}

FakeReply FakeReply::error(int status, const QString& message, const QString& code) {
  QJsonObject error{{QStringLiteral("message"), message}};
  if (!code.isEmpty()) error.insert(QStringLiteral("code"), code);
  return raw(status, QJsonObject{{QStringLiteral("success"), false}, {QStringLiteral("error"), error}});
}

FakeReply FakeReply::raw(int status, QJsonValue body) {
  FakeReply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

FakeReply FakeReply::noAnswer() {
  FakeReply r;
  r.kind = Kind::NoAnswer;
  return r;
}

FakeReply FakeReply::timeOut() {
  FakeReply r;
  r.kind = Kind::TimeOut;
  return r;
}

// Queues the reply behind those already scripted for this request, while only() below replaces
// them all.
void FakeTransport::on(const QString& method, const QString& path, FakeReply reply) {
  scripts_[keyOf(method, path)].append(std::move(reply));
}

void FakeTransport::only(const QString& method, const QString& path, FakeReply reply) {
  scripts_[keyOf(method, path)] = {std::move(reply)};
}

QList<RecordedRequest> FakeTransport::requestsTo(const QString& method, const QString& path) const {
  QList<RecordedRequest> out;
  for (const auto& r : requests_)
    if (r.method == method && r.path == path) out.append(r);
  return out;
}

std::optional<QJsonValue> FakeTransport::lastBody(const QString& method, const QString& path) const {
  const auto all = requestsTo(method, path);
  if (all.isEmpty()) return std::nullopt;
  return all.last().body;
}

void FakeTransport::release(const QString& method, const QString& path) {
  released_.insert(keyOf(method, path));
  emit answersReleased();
}

// Releasing a bare path also frees requests to it that carry a query; releasing a path with a
// query frees just that one.
bool FakeTransport::released(const QString& method, const QString& path) const {
  return released_.contains(keyOf(method, path)) || released_.contains(keyOf(method, withoutQuery(path)));
}

Task<void> FakeTransport::arrival(FakeReply reply, QString method, QString path) {
  co_await delay(std::chrono::milliseconds(reply.delayMs));
  // The signal wakes the waiters of all requests, so each checks its own key again and goes back
  // to waiting if it was not meant. A release made before the request counts too, as the key is
  // tested before the first wait.
  while (reply.held) {
    if (released(method, path)) break;
    co_await untilSignal(this, &FakeTransport::answersReleased);
  }
}

FakeReply FakeTransport::take(const QString& method, const QString& path) {
  // A script for the exact path with its query wins over one for the bare path.
  for (const QString& key : {keyOf(method, path), keyOf(method, withoutQuery(path))}) {
    auto it = scripts_.find(key);
    if (it == scripts_.end() || it->isEmpty()) continue;
    // The last reply stays and repeats: with A and B scripted, three requests get A, B and B.
    return it->size() > 1 ? it->takeFirst() : it->first();
  }
  // An unscripted request gets an ordinary 404 answer, not a lost connection, so rethrowOnError
  // does not make it throw.
  return FakeReply::error(404, QStringLiteral("Not scripted: ") + method + u' ' + path);
}

Task<Answer> FakeTransport::answer(RecordedRequest request) {
  // Recording and choosing the reply come before the first wait, so overlapping requests take
  // their replies in the order they start, whatever their delays.
  requests_.append(request);
  const FakeReply reply = take(request.method, request.path);
  ++pending_;
  // Answers never arrive inline: the caller's code after the call runs first, as with a socket.
  co_await arrival(reply, request.method, request.path);
  --pending_;
  if (reply.kind != FakeReply::Kind::Answer) {
    // A scripted time-out comes after the reply's own delayMs; timeoutMs is used just for the
    // message.
    if (request.options.rethrowOnError) {
      throw TransportError(reply.kind == FakeReply::Kind::TimeOut
                               ? "TimeoutException: no answer within " + std::to_string(request.options.timeoutMs) + " ms"
                               : std::string("Connection refused"));
    }
    co_return std::nullopt;
  }
  // The status is not looked at: an error reply hands over its body like a good one, and the
  // caller finds success false in it.
  co_return reply.body;
}

Task<Answer> FakeTransport::get(QString path, RequestOptions o) {
  return answer({QStringLiteral("GET"), path, std::nullopt, o, {}});
}
Task<Answer> FakeTransport::post(QString path, QJsonValue body, RequestOptions o) {
  return answer({QStringLiteral("POST"), path, body, o, {}});
}
Task<Answer> FakeTransport::put(QString path, QJsonObject body, RequestOptions o) {
  return answer({QStringLiteral("PUT"), path, QJsonValue(body), o, {}});
}
Task<Answer> FakeTransport::patch(QString path, QJsonObject body, RequestOptions o) {
  return answer({QStringLiteral("PATCH"), path, QJsonValue(body), o, {}});
}
Task<Answer> FakeTransport::del(QString path, RequestOptions o) {
  return answer({QStringLiteral("DELETE"), path, std::nullopt, o, {}});
}

Task<std::optional<QString>> FakeTransport::getBody(QString path) {
  requests_.append({QStringLiteral("GET"), path, std::nullopt, {}, {}});
  const FakeReply reply = take(QStringLiteral("GET"), path);
  ++pending_;
  co_await arrival(reply, QStringLiteral("GET"), path);
  --pending_;
  // Here the status does count, unlike in answer(): anything outside 200 to 299 gives nothing.
  if (reply.kind != FakeReply::Kind::Answer || reply.status < 200 || reply.status > 299) co_return std::nullopt;
  // A JSON string is returned as its bare text, without quotes; other bodies are written out as
  // compact JSON.
  if (reply.body.isString()) co_return reply.body.toString();
  co_return QString::fromUtf8(QJsonDocument::fromVariant(reply.body.toVariant()).toJson(QJsonDocument::Compact));
}

Task<Answer> FakeTransport::multipartPost(QString path, QString filePath,
                                          std::function<void(qint64, qint64)> onSendProgress) {
  // Uploads are scripted and recorded under the method POST(multipart), so a reply scripted for a
  // plain POST does not serve them.
  if (onSendProgress) onSendProgress(0, 1);
  // The request is built in a statement of its own: g++ 12 destroys a temporary
  // of a co_await's full-expression twice (see utils/task.h).
  Task<Answer> sent = answer({QStringLiteral("POST(multipart)"), path, std::nullopt, {}, filePath});
  Answer a = co_await sent;
  // Progress reaches 1 of 1 for an error answer too, but not when no answer came.
  if (a && onSendProgress) onSendProgress(1, 1);
  co_return a;
}

Task<bool> FakeTransport::checkHealth(int) {
  co_await delay(std::chrono::milliseconds(0));
  co_return healthy_;
}

AppUser staffWith(const QStringList& allowed, const QStringList& denied) {
  AppUser u;
  u.id = "s1";
  u.name = "Olivia Owner";
  u.role = "owner";
  u.status = "active";
  for (const QString& k : allowed) u.permissions.append(UserPermission{k, "allow"});
  // Denials follow the allowances, so a key named in both lists yields two entries, allow first.
  for (const QString& k : denied) u.permissions.append(UserPermission{k, "deny"});
  return u;
}

// Puts a session with fixed tokens in place without any sign-in request; the user's id goes into
// the settings as well, so both name the same person.
void signIn(FakeAppServices& app, const AppUser& user) {
  AuthSession s;
  s.accessToken = "token";
  s.refreshToken = "refresh";
  s.staff = user;
  app.auth.persistSession(s);
  app.settings.userId = user.id;
}

}  // namespace rv::test
