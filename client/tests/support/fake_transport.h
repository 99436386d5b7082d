#pragma once
// A transport for controller and API-client tests: every answer is scripted
// per method and path, every request is recorded, nothing touches a network.
//
//   FakeTransport t;
//   t.on("GET", "shifts/active?staffId=s1", FakeReply::error(404, "Shift not found"));
//   t.on("POST", "shifts/open", FakeReply::ok(QJsonObject{{"id", "sh1"}}));
//   t.on("GET", "staff", FakeReply::noAnswer());
//
// The path is matched exactly as sent (with its query); a script without a
// query also matches the same path with any query. Several replies for one
// key are given in turn and the last one stays. An unscripted request is
// answered with a 404 envelope (and recorded), so a test sees it fail.
//
// Answers arrive through the event loop as the HTTP transport's do, after
// `delayMs` when one is set, or when the test lets them go for a reply
// scripted `heldBack()` (a slow answer whose moment the test chooses:
// `release("GET", "products")`). Mirrors the HTTP transport's contract: error
// statuses come back as the decoded body; no answer and time-out give none,
// or raise TransportError when the request asked for `rethrowOnError`.
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

#include "posapi/transport.h"

namespace rv::test {

struct FakeReply {
  enum class Kind { Answer, NoAnswer, TimeOut };
  Kind kind = Kind::Answer;
  int status = 200;
  QJsonValue body;
  int delayMs = 0;
  bool held = false;

  // 200 with the envelope {success: true, data}.
  static FakeReply ok(QJsonValue data = QJsonValue());
  // `status` with the envelope {success: false, error: {message[, code]}}.
  static FakeReply error(int status, const QString& message, const QString& code = {});
  // Any status with the body as given.
  static FakeReply raw(int status, QJsonValue body);
  static FakeReply noAnswer();
  static FakeReply timeOut();
  FakeReply after(int ms) const {
    FakeReply r = *this;
    r.delayMs = ms;
    return r;
  }
  // Answers once the test calls release() for its method and path.
  FakeReply heldBack() const {
    FakeReply r = *this;
    r.held = true;
    return r;
  }
};

struct RecordedRequest {
  QString method;  // GET, POST, PUT, PATCH, DELETE, POST(multipart)
  QString path;
  std::optional<QJsonValue> body;
  RequestOptions options;
  QString filePath;  // multipart uploads
};

class FakeTransport : public QObject, public Transport {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Scripts the reply for a method and path (replies queue; the last one stays).
  void on(const QString& method, const QString& path, FakeReply reply);
  // Replaces whatever was scripted for the method and path: from now on only this reply.
  void only(const QString& method, const QString& path, FakeReply reply);
  void setHealthy(bool healthy) { healthy_ = healthy; }
  // Lets the held-back answers to the method and path go (the path as scripted: a path without
  // a query lets go every query of it), now and from now on.
  void release(const QString& method, const QString& path);

  const QList<RecordedRequest>& requests() const { return requests_; }
  // Requests with this method and path (exact, query included).
  QList<RecordedRequest> requestsTo(const QString& method, const QString& path) const;
  int count(const QString& method, const QString& path) const { return int(requestsTo(method, path).size()); }
  // The body of the last request to the method and path; none when there was none.
  std::optional<QJsonValue> lastBody(const QString& method, const QString& path) const;
  void clearRequests() { requests_.clear(); }
  // Requests sent whose answers have not arrived yet.
  int pending() const { return pending_; }

  Task<Answer> get(QString path, RequestOptions o = {}) override;
  Task<Answer> post(QString path, QJsonValue body, RequestOptions o = {}) override;
  Task<Answer> put(QString path, QJsonObject body, RequestOptions o = {}) override;
  Task<Answer> patch(QString path, QJsonObject body, RequestOptions o = {}) override;
  Task<Answer> del(QString path, RequestOptions o = {}) override;
  Task<std::optional<QString>> getBody(QString path) override;
  Task<Answer> multipartPost(QString path, QString filePath,
                             std::function<void(qint64, qint64)> onSendProgress = {}) override;
  Task<bool> checkHealth(int timeoutMs = kHealthProbeMs) override;

 signals:
  void answersReleased();

 private:
  bool released(const QString& method, const QString& path) const;
  // Waits for the reply's delay, and for its release when it is held back.
  Task<void> arrival(FakeReply reply, QString method, QString path);
  FakeReply take(const QString& method, const QString& path);
  Task<Answer> answer(RecordedRequest request);
  QMap<QString, QList<FakeReply>> scripts_;
  QList<RecordedRequest> requests_;
  QSet<QString> released_;
  bool healthy_ = true;
  int pending_ = 0;
};

}  // namespace rv::test

#include "services/app_services.h"
#include "services/auth_repository.h"
#include "services/server_connection.h"
#include "services/ui_service.h"

namespace rv::test {

// Settings held in memory: a test sets the signed-in staff member and the
// multiplier without opening boxes, and reads what was mirrored.
class MemorySettings : public AppSettings {
 public:
  qint64 multiplier = 100;
  QString currencyCode = QStringLiteral("AED");
  std::optional<QString> userId;
  std::optional<QString> shiftId;
  std::optional<QVariantMap> shiftData;
  QString device = QStringLiteral("device-test");

  qint64 currencyMultiplier() const override { return multiplier; }
  QString currency() const override { return currencyCode; }
  std::optional<QString> currentUserId() const override { return userId; }
  std::optional<QString> currentShiftId() const override { return shiftId; }
  void setCurrentShift(const std::optional<QString>& id, const std::optional<QVariantMap>& data) override {
    shiftId = id;
    shiftData = data;
  }
  QString deviceId() const override { return device; }
};

// Application services over the fake transport, an own dialog service, a
// staff session of its own (which signs in over HTTP, on the port the test
// points the client at), a manual clock and settings in memory.
struct FakeAppServices {
  FakeTransport transport;
  UiService ui;
  ServerConnection connection;
  AuthRepository& auth = connection.auth;
  ManualClock clock;
  MemorySettings settings;
  AppServices services{{&transport, &ui, &auth, &clock, &settings}};
  operator AppServices&() { return services; }
};

// Olivia Owner (id "s1", an active owner) with these permission keys allowed and denied.
AppUser staffWith(const QStringList& allowed, const QStringList& denied = {});
// Signs `user` in as the sign-in page leaves it: the session holds tokens and
// the staff member, and the terminal remembers who is signed in.
void signIn(FakeAppServices& app, const AppUser& user);

}  // namespace rv::test
