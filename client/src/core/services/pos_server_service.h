#pragma once
// The client's one road to the local server for business calls.
//
// Paths are relative to http://127.0.0.1:<port>/v1 and must already be
// encoded: build them with `apiPath` and `withQuery`, which percent-encode
// every segment and query value. Each call adds the JSON content type and,
// unless the path is public, a fresh staff bearer token; after a 401 it asks
// the staff authentication once whether to repeat the call. HTTP error
// statuses never raise: the decoded answer (normally the envelope
// {success, data, error}) comes back and the caller reads `success`. A body
// that is not JSON comes back as {success:false, error:{message, statusCode}}.
// When no answer arrived the result is none (or the failure is raised when
// the caller asks for that). Failed calls go to the crash reporter it is
// given; the tokens come from the staff session it is given (`setAuth`).
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

#include "posapi/transport.h"
#include "utils/task.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace rv {

class AuthRepository;
class CrashReporter;

struct RawReply {
  int status = 0;
  QByteArray body;
  QByteArray contentType;
  QString url;
};

// What a health probe saw.
struct HealthInfo {
  bool healthy = false;   // 200, success true, data.status "ok"
  QString service;        // data.service ("ravelto-pos" for our server)
  QString serverVersion;  // data.serverVersion
  bool isOurs() const { return healthy && service == u"ravelto-pos"; }
  // 503 with data.status "starting": a server still at work on its database before it serves
  // (an upgrade, a recount of a large file), saying what it does in data.activity.
  bool starting = false;
  QString activity;
  bool isOursStarting() const { return starting && service == u"ravelto-pos"; }
};

class PosServerService : public QObject, public Transport {
  Q_OBJECT
 public:
  static constexpr int kReportBodyLimit = 4000;

  explicit PosServerService(CrashReporter& reporter, QObject* parent = nullptr);
  // The staff session whose access token goes with every call that is not
  // public, and which is asked whether to repeat a call after a 401; without
  // one, calls go without a token.
  void setAuth(AuthRepository* auth) { auth_ = auth; }
  CrashReporter& crashReporter() const { return reporter_; }
  QNetworkAccessManager& network();
  // A network access for loopback calls: never through a proxy.
  static QNetworkAccessManager* loopbackNetwork(QObject* parent);

  // The transport's calls (see transport.h).
  Task<Answer> get(QString path, RequestOptions o = {}) override;
  Task<Answer> post(QString path, QJsonValue body, RequestOptions o = {}) override;
  Task<Answer> put(QString path, QJsonObject body, RequestOptions o = {}) override;
  Task<Answer> patch(QString path, QJsonObject body, RequestOptions o = {}) override;
  Task<Answer> del(QString path, RequestOptions o = {}) override;
  Task<std::optional<QString>> getBody(QString path) override;
  Task<Answer> multipartPost(QString path, QString filePath,
                             std::function<void(qint64, qint64)> onSendProgress = {}) override;
  Task<bool> checkHealth(int timeoutMs = kHealthProbeMs) override;
  // The same probe with the service's identity.
  Task<HealthInfo> probeHealth(int timeoutMs = 5000, QString url = {});
  // The probe over another network access (the supervisor's own); never raises.
  static Task<HealthInfo> probeHealthOn(QNetworkAccessManager& network, int timeoutMs, QString url);

  // Public paths go without a token: "/auth/login", "/auth/refresh", "/configs",
  // "/configs/refresh", "/staff", "/staff/validate-pin", "/health", "/swagger/...".
  static bool isPublicPath(const QString& path);
  // The decoded body by the charset rule: the Content-Type's charset, UTF-8 for
  // JSON without one, Latin-1 otherwise.
  static QString decodeBody(const QByteArray& body, const QByteArray& contentType);

  // Sends one request and waits for the whole answer; raises TransportError.
  Task<RawReply> sendRaw(QString method, QString url, QByteArray body, QList<QPair<QByteArray, QByteArray>> headers,
                         int timeoutMs);
  static Task<RawReply> sendRawOn(QNetworkAccessManager& network, QString method, QString url, QByteArray body,
                                  QList<QPair<QByteArray, QByteArray>> headers, int timeoutMs);

 private:
  Task<RawReply> send(QString method, bool requiresAuth, QString url, std::optional<QByteArray> body, int timeoutMs,
                      bool hasRetried);
  Answer handleResponse(const RawReply& r, const QString& path, const QSet<int>& silent);
  void reportNon2xx(const RawReply& r, const QString& path, const std::optional<QJsonValue>& decoded,
                    const QString& decodeError);
  void reportException(const QString& error, const QString& method, const QString& path);
  Task<Answer> jsonVerb(QString method, QString path, std::optional<QJsonValue> body, RequestOptions o);
  CrashReporter& reporter_;
  QPointer<AuthRepository> auth_;
  QNetworkAccessManager* network_ = nullptr;
};

}  // namespace rv
