/*
 * Sends HTTP requests to the local server and turns the outcome into a decoded answer, an empty
 * result or an exception. The JSON verbs pass through `jsonVerb` to `send`, which adds the token
 * and handles a 401, and on to `sendRawOn`, which does the network work and throws when no
 * complete answer arrived. `handleResponse` then decodes the body and decides whether a bad status
 * is reported. `multipartPost` does its own token and 401 steps because its body has to be rebuilt
 * from the file for a second attempt. Health probes use `sendRawOn` directly, so they carry no
 * token and report nothing.
 */
#include "services/pos_server_service.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include "configs/client_settings.h"
#include "services/auth_repository.h"
#include "services/crash_reporter.h"
#include "utils/debug_log.h"
#include "utils/json.h"

namespace rv {
namespace {

const QString kSource = QString::fromUtf8("pos_server_service");

bool isGood(int status) { return status >= 200 && status <= 299; }

// Gives a body that is not JSON the shape of the server's error envelope, so callers can read
// `success` without a special case. A 502 with the body "Bad gateway" becomes success false with
// message "Bad gateway" and statusCode 502.
QJsonObject failureMap(const QString& body, int status) {
  return QJsonObject{{QString::fromUtf8("success"), false},
                     {QString::fromUtf8("error"), QJsonObject{{QString::fromUtf8("message"), body},
                                                           {QString::fromUtf8("statusCode"), status}}}};
}

// The caller's path without its query, as the public-path test sees it.
QString pathOnly(const QString& path) { return CrashReporter::withoutQuery(path); }

}  // namespace

// Encoding each segment before joining keeps a slash inside a value from splitting the path:
// {"items", "a/b"} gives "items/a%2Fb". The result has no leading slash, because callers put one
// between the API root and the path.
QString apiPath(std::initializer_list<QString> segments) {
  QStringList out;
  for (const QString& s : segments) out << QString::fromLatin1(QUrl::toPercentEncoding(s));
  return out.join(u'/');
}

// Appends to a query that is already there instead of starting a second one: "orders?x=1" with q =
// "a b" gives "orders?x=1&q=a%20b". The path itself is taken as already encoded.
QString withQuery(const QString& path, const QList<QPair<QString, QString>>& query) {
  if (query.isEmpty()) return path;
  QStringList parts;
  for (const auto& [k, v] : query)
    parts << QString::fromLatin1(QUrl::toPercentEncoding(k)) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(v));
  return path + (path.contains(u'?') ? u'&' : u'?') + parts.join(u'&');
}

PosServerService::PosServerService(CrashReporter& reporter, QObject* parent) : QObject(parent), reporter_(reporter) {}

QNetworkAccessManager* PosServerService::loopbackNetwork(QObject* parent) {
  auto* network = new QNetworkAccessManager(parent);
  // Loopback only: never route the local server through a proxy.
  network->setProxy(QNetworkProxy::NoProxy);
  return network;
}

// Created on first use and then reused; as a child of this service it is destroyed with it.
QNetworkAccessManager& PosServerService::network() {
  if (!network_) network_ = loopbackNetwork(this);
  return *network_;
}

// Brings the forms a path can arrive in to one before comparing: "/v1/staff", "staff" and
// "/staff?x=1" all become "/staff". Matching is exact except below "/swagger/", so "/staff/7"
// still needs a token.
bool PosServerService::isPublicPath(const QString& rawPath) {
  QString path = pathOnly(rawPath);
  // Dropping three characters removes "/v1" but keeps the slash that follows, which the list
  // entries start with.
  if (path.startsWith(u"/v1/")) path = path.mid(3);
  else if (!path.startsWith(u'/')) path.prepend(u'/');
  static const QStringList kPublic = {QString::fromUtf8("/auth/login"), QString::fromUtf8("/auth/refresh"),
                                      QString::fromUtf8("/configs"),    QString::fromUtf8("/configs/refresh"),
                                      QString::fromUtf8("/staff"),      QString::fromUtf8("/staff/validate-pin"),
                                      QString::fromUtf8("/health")};
  return kPublic.contains(path) || path.startsWith(u"/swagger/");
}

QString PosServerService::decodeBody(const QByteArray& body, const QByteArray& contentType) {
  QByteArray charset;
  for (const QByteArray& part : contentType.split(';')) {
    const QByteArray p = part.trimmed();
    if (p.toLower().startsWith("charset=")) charset = p.mid(8).trimmed().replace("\"", "");
  }
  if (!charset.isEmpty()) {
    // A charset name that Qt does not know is not an error; decoding falls through to the rules
    // for a missing charset.
    QStringDecoder dec(charset.constData());
    if (dec.isValid()) return dec(body);
  }
  if (contentType.trimmed().toLower().startsWith("application/json")) return QString::fromUtf8(body);
  return QString::fromLatin1(body);
}

Task<RawReply> PosServerService::sendRaw(QString method, QString url, QByteArray body,
                                         QList<QPair<QByteArray, QByteArray>> headers, int timeoutMs) {
  return sendRawOn(network(), method, url, body, headers, timeoutMs);
}

Task<RawReply> PosServerService::sendRawOn(QNetworkAccessManager& network, QString method, QString url,
                                           QByteArray body, QList<QPair<QByteArray, QByteArray>> headers,
                                           int timeoutMs) {
  // Strict parsing refuses a URL that was not properly percent-encoded instead of repairing it,
  // and leaves an encoded slash inside a segment as it is.
  const QUrl qurl = QUrl::fromEncoded(url.toUtf8(), QUrl::StrictMode);
  if (!qurl.isValid() || qurl.scheme().isEmpty()) throw TransportError("Invalid URL: " + url.toStdString());
  QNetworkRequest req(qurl);
  for (const auto& [k, v] : headers) req.setRawHeader(k, v);
  // A redirect is not followed but comes back with its own 3xx status, which `isGood` counts as a
  // failure.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = nullptr;
  if (method == u"GET") reply = network.get(req);
  else if (method == u"DELETE") reply = network.deleteResource(req);
  else if (method == u"POST") reply = network.post(req, body);
  else if (method == u"PUT") reply = network.put(req, body);
  else if (method == u"PATCH") reply = network.sendCustomRequest(req, "PATCH", body);
  else throw TransportError("Unsupported method " + method.toStdString());

  bool timedOut = false;
  QTimer timer;
  timer.setSingleShot(true);
  // Aborting makes the reply emit `finished`, which wakes the wait below; the flag is what later
  // tells a timeout from other network errors. Using the reply as context drops the connection
  // when the reply is destroyed.
  QObject::connect(&timer, &QTimer::timeout, reply, [&timedOut, reply] {
    timedOut = true;
    reply->abort();
  });
  // A limit of zero or less means the request may take as long as it needs.
  if (timeoutMs > 0) timer.start(timeoutMs);
  // The current state is passed along because a reply that has already finished will not emit the
  // signal again.
  co_await untilSignal(reply, &QNetworkReply::finished, reply->isFinished());
  timer.stop();
  reply->deleteLater();

  RawReply r;
  r.url = url;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Checked before the status, since the headers may have arrived before the abort; without this
  // order a cut-off body would pass as a complete answer.
  if (timedOut) throw TransportError(QString::fromUtf8("TimeoutException: no answer within %1 ms").arg(timeoutMs).toStdString());
  // No status means that no HTTP answer came at all, for example because the connection was
  // refused. An error status such as 404 does not throw here and is returned like any other.
  if (!status.isValid()) {
    throw TransportError(
        QString::fromUtf8("%1 (%2)").arg(CrashReporter::scrub(reply->errorString())).arg(int(reply->error())).toStdString());
  }
  r.status = status.toInt();
  r.body = reply->readAll();
  r.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
  co_return r;
}

// Makes at most two attempts. The second is a recursive call with `hasRetried` set, so it asks for
// a fresh token again and a further 401 goes back to the caller as it is.
Task<RawReply> PosServerService::send(QString method, bool requiresAuth, QString url, std::optional<QByteArray> body,
                                      int timeoutMs, bool hasRetried) {
  const QString root = ClientSettings::apiRoot();
  const QString relative = url.startsWith(root) ? url.mid(root.size()) : url;
  const bool needsToken = requiresAuth && !isPublicPath(relative);
  QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
  std::optional<QString> sentToken;
  if (needsToken && auth_) {
    const bool fresh = co_await auth_->ensureFreshAccessToken();
    // The session object may be destroyed while this coroutine is suspended, so the guarded
    // pointer is tested again after each wait.
    if (fresh && auth_) {
      const auto& s = auth_->currentSession();
      if (s && !s->accessToken.isEmpty()) {
        sentToken = s->accessToken;
        headers.append({"Authorization", "Bearer " + s->accessToken.toUtf8()});
      }
    }
  }
  RawReply r = co_await sendRaw(method, url, body.value_or(QByteArray()), headers, timeoutMs);
  // A 401 on a public path is the server's real answer, such as a refused login, and must not
  // start a recovery. The token this attempt carried is handed over, or none if the request went
  // out without one.
  if (r.status == 401 && needsToken && !hasRetried && auth_) {
    const bool recovered = co_await auth_->recoverUnauthorized(sentToken);
    if (recovered) co_return co_await send(method, requiresAuth, url, body, timeoutMs, true);
  }
  co_return r;
}

// Returns the decoded JSON whatever the status, and the substitute envelope when decoding fails.
// That holds for good statuses too: a 200 with a plain-text body is returned as success false with
// statusCode 200, but is only logged.
Answer PosServerService::handleResponse(const RawReply& r, const QString& path, const QSet<int>& silent) {
  const bool good = isGood(r.status);
  // A 401 and the statuses the caller declared silent are expected outcomes, so they reach the
  // debug log but not the crash reporter.
  const bool reportable = !good && r.status != 401 && !silent.contains(r.status);
  const QString text = decodeBody(r.body, r.contentType);
  QString error;
  const auto decoded = json::parse(text.toUtf8(), &error);
  if (decoded) {
    if (reportable) reportNon2xx(r, path, decoded, {});
    else if (!good) DebugLog::write(QString::fromUtf8("POS Server Error: %1").arg(r.status));
    return decoded;
  }
  DebugLog::write(QString::fromUtf8("Error decoding POS server response: ") + error);
  if (reportable) reportNon2xx(r, path, std::nullopt, error);
  else if (!good) DebugLog::write(QString::fromUtf8("POS Server Error: %1").arg(r.status));
  return QJsonValue(failureMap(text, r.status));
}

void PosServerService::reportNon2xx(const RawReply& r, const QString& path, const std::optional<QJsonValue>& decoded,
                                    const QString& decodeError) {
  DebugLog::write(QString::fromUtf8("POS Server Error: %1 on %2").arg(r.status).arg(path));
  QString body = decodeBody(r.body, r.contentType);
  // The limit counts UTF-16 units, and the ellipsis comes on top, so a cut body is 4001 long and
  // can be told from a complete one.
  if (body.size() > kReportBodyLimit) body = body.left(kReportBodyLimit) + QChar(0x2026);
  QJsonObject ctx{{QString::fromUtf8("status"), r.status},
                  {QString::fromUtf8("path"), path},
                  {QString::fromUtf8("response_body"), body}};
  if (decoded && decoded->isObject()) ctx.insert(QString::fromUtf8("response_decoded"), decoded->toObject());
  if (!decodeError.isEmpty()) ctx.insert(QString::fromUtf8("decode_error"), decodeError);
  if (!r.url.isEmpty()) ctx.insert(QString::fromUtf8("url"), r.url);
  // The title leaves out the query, so the same route with different parameters gives the same
  // message, while the tag and the context keep the path as it was called.
  reporter_.captureMessage(
      QString::fromUtf8("POS Server %1 on %2").arg(r.status).arg(pathOnly(path)),
      {{QString::fromUtf8("http.status_code"), QString::number(r.status)},
       {QString::fromUtf8("http.path"), path},
       {QString::fromUtf8("source"), kSource}},
      QString::fromUtf8("pos_server_response"), ctx);
}

void PosServerService::reportException(const QString& error, const QString& method, const QString& path) {
  DebugLog::write(QString::fromUtf8("POS Server %1 Error [%2]: %3").arg(method, path, error));
  reporter_.captureException(
      error, {{QString::fromUtf8("http.method"), method}, {QString::fromUtf8("http.path"), path}, {QString::fromUtf8("source"), kSource}});
}

// Catches what `send` throws, reports it and returns none, or rethrows when the options ask for
// it. A caller can therefore tell "no answer" (none) from "the server refused" (an answer with
// success false).
Task<Answer> PosServerService::jsonVerb(QString method, QString path, std::optional<QJsonValue> body, RequestOptions o) {
  try {
    const QString url = ClientSettings::apiRoot() + u'/' + path;
    std::optional<QByteArray> bytes;
    if (body) bytes = json::dump(*body);
    RawReply r = co_await send(method, o.requiresAuth, url, bytes, o.timeoutMs, false);
    co_return handleResponse(r, path, o.silentStatusCodes);
  } catch (const std::exception& e) {
    reportException(QString::fromUtf8(e.what()), method, path);
    if (o.rethrowOnError) throw;
  }
  co_return std::nullopt;
}

Task<Answer> PosServerService::get(QString path, RequestOptions o) { return jsonVerb(QString::fromUtf8("GET"), path, std::nullopt, o); }
Task<Answer> PosServerService::post(QString path, QJsonValue body, RequestOptions o) {
  return jsonVerb(QString::fromUtf8("POST"), path, body, o);
}
Task<Answer> PosServerService::put(QString path, QJsonObject body, RequestOptions o) {
  return jsonVerb(QString::fromUtf8("PUT"), path, body, o);
}
Task<Answer> PosServerService::patch(QString path, QJsonObject body, RequestOptions o) {
  return jsonVerb(QString::fromUtf8("PATCH"), path, body, o);
}
Task<Answer> PosServerService::del(QString path, RequestOptions o) {
  return jsonVerb(QString::fromUtf8("DELETE"), path, std::nullopt, o);
}

// Returns the body as text without parsing it, for answers that need not be JSON. None covers both
// a bad status and no answer; an empty body with a good status is an empty string, not none.
Task<std::optional<QString>> PosServerService::getBody(QString path) {
  try {
    RawReply r = co_await send(QString::fromUtf8("GET"), true, ClientSettings::apiRoot() + u'/' + path, std::nullopt, 20000, false);
    if (isGood(r.status)) co_return decodeBody(r.body, r.contentType);
    // Called only for its logging and reporting; the decoded answer is dropped.
    handleResponse(r, path, {});
  } catch (const std::exception& e) {
    reportException(QString::fromUtf8(e.what()), QString::fromUtf8("GET"), path);
  }
  co_return std::nullopt;
}

Task<Answer> PosServerService::multipartPost(QString path, QString filePath,
                                             std::function<void(qint64, qint64)> onSendProgress) {
  const QString method = QString::fromUtf8("POST(multipart)");
  try {
    bool retried = false;
    for (;;) {
      // The file and the multipart body are built anew on each pass, because the first attempt has
      // already read the device to its end.
      auto* file = new QFile(filePath);
      if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        throw TransportError("Cannot read " + filePath.toStdString());
      }
      const qint64 total = file->size();
      auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
      QHttpPart part;
      part.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromUtf8("application/octet-stream"));
      part.setHeader(QNetworkRequest::ContentDispositionHeader,
                     QString::fromUtf8("form-data; name=\"file\"; filename=\"%1\"").arg(QFileInfo(filePath).fileName()));
      part.setBodyDevice(file);
      // The file is read while the upload runs, so it must live as long as the request. It belongs
      // to the multipart body, which later belongs to the reply, and deleting the reply frees all
      // three.
      file->setParent(multi);
      multi->append(part);

      QNetworkRequest req(QUrl::fromEncoded((ClientSettings::apiRoot() + u'/' + path).toUtf8(), QUrl::StrictMode));
      std::optional<QString> sentToken;
      const bool needsToken = !isPublicPath(path);
      bool fresh = false;
      if (needsToken && auth_) fresh = co_await auth_->ensureFreshAccessToken();
      if (fresh && auth_) {
        const auto& s = auth_->currentSession();
        if (s && !s->accessToken.isEmpty()) {
          sentToken = s->accessToken;
          req.setRawHeader("Authorization", "Bearer " + s->accessToken.toUtf8());
        }
      }
      // Runs on each attempt, so progress drops back to 0 when an upload is repeated after a 401.
      if (onSendProgress) onSendProgress(0, total);
      QNetworkReply* reply = network().post(req, multi);
      multi->setParent(reply);
      if (onSendProgress) {
        // Qt counts the whole multipart body, including boundaries and part headers, so the figure
        // is scaled to the file: with a 1000-byte file in a 1200-byte body, 600 sent is shown as
        // 500. Qt can also signal a total of 0 or -1, which would break the division.
        connect(reply, &QNetworkReply::uploadProgress, reply, [onSendProgress, total](qint64 sent, qint64 all) {
          if (all <= 0) return;
          onSendProgress(std::min(total, sent * total / all), total);
        });
      }
      co_await untilSignal(reply, &QNetworkReply::finished, reply->isFinished());
      reply->deleteLater();
      const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
      if (!status.isValid()) throw TransportError(CrashReporter::scrub(reply->errorString()).toStdString());
      RawReply r{status.toInt(), reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                 reply->url().toString()};
      bool recovered = false;
      if (r.status == 401 && needsToken && !retried && auth_) recovered = co_await auth_->recoverUnauthorized(sentToken);
      if (recovered) {
        // Allows one repeat only; a second 401 goes to `handleResponse` as the final answer.
        retried = true;
        continue;
      }
      co_return handleResponse(r, path, {});
    }
  } catch (const std::exception& e) {
    reportException(QString::fromUtf8(e.what()), method, path);
  }
  co_return std::nullopt;
}

Task<HealthInfo> PosServerService::probeHealth(int timeoutMs, QString url) {
  return probeHealthOn(network(), timeoutMs, url.isEmpty() ? ClientSettings::healthUrl() : url);
}

// Any failure, from a refused connection to a body that is not an object, yields the default
// `HealthInfo` with both flags false, so callers need no error handling.
Task<HealthInfo> PosServerService::probeHealthOn(QNetworkAccessManager& network, int timeoutMs, QString url) {
  HealthInfo info;
  try {
    RawReply r = co_await sendRawOn(network, QString::fromUtf8("GET"), url, {}, {}, timeoutMs);
    // Only these two statuses can carry a health answer; with another one the body is not even
    // parsed.
    if (r.status != 200 && r.status != 503) co_return info;
    const auto v = json::parse(r.body);
    if (!v || !v->isObject()) co_return info;
    const QJsonObject o = v->toObject();
    const QJsonObject data = json::objectOf(o.value(u"data"));
    // `success` must be the JSON value true; the string "true" or the number 1 does not count. As
    // this needs a 200 and `starting` needs a 503, the two flags are never set together.
    info.healthy = r.status == 200 && o.value(u"success") == QJsonValue(true) &&
                   data.value(u"status") == QJsonValue(QString::fromUtf8("ok"));
    info.starting = r.status == 503 && data.value(u"status") == QJsonValue(QString::fromUtf8("starting"));
    // Filled in even when neither flag is set, so the name alone does not show that the server is
    // usable.
    info.service = data.value(u"service").toString();
    info.serverVersion = data.value(u"serverVersion").toString();
    if (info.starting) info.activity = data.value(u"activity").toString();
  } catch (...) {
  }
  co_return info;
}

Task<bool> PosServerService::checkHealth(int timeoutMs) { co_return (co_await probeHealth(timeoutMs)).healthy; }

}  // namespace rv
