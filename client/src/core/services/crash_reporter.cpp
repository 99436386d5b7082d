/*
 * Builds a crash event from an error text or a message, scrubs it, remembers it and posts it as
 * JSON when an address is set. Both capture methods end in send, which scrubs before it stores, so
 * recentEvents shows the same texts that are posted. Posting is fire and forget: no result is read
 * and nothing is retried.
 */
#include "services/crash_reporter.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace rv {

// Cuts at the first question mark and then at the first hash sign, so "/orders?id=5#top" and
// "/orders#top?id=5" both become "/orders".
QString CrashReporter::withoutQuery(const QString& pathOrUrl) {
  const qsizetype q = pathOrUrl.indexOf(u'?');
  QString s = q < 0 ? pathOrUrl : pathOrUrl.left(q);
  const qsizetype h = s.indexOf(u'#');
  return h < 0 ? s : s.left(h);
}

QString CrashReporter::scrub(const QString& text) {
  static const QRegularExpression kQuery(QStringLiteral("(https?://[^\\s\"'<>?#]*)[?#][^\\s\"'<>]*"));
  static const QRegularExpression kBearer(QStringLiteral("bearer\\s+[^\\s\"',]+"), QRegularExpression::CaseInsensitiveOption);
  // Matches a quoted JSON member whose name contains one of these words in any case, with a string
  // or whole number as its value. "staffPin":1234 becomes "staffPin":"[omitted]", which is still
  // valid JSON.
  static const QRegularExpression kMember(
      QStringLiteral("\"([A-Za-z_]*(?:token|pin|password|secret|signature)[A-Za-z_]*)\"\\s*:\\s*(\"(?:[^\"\\\\]|\\\\.)*\"|-?\\d+)"),
      QRegularExpression::CaseInsensitiveOption);
  // Catches three dot-separated Base64url parts beginning with eyJ, the usual look of a JWT, even
  // where no bearer prefix or member name gives it away.
  static const QRegularExpression kJwt(QStringLiteral("eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]*"));
  QString s = text;
  s.replace(kQuery, QStringLiteral("\\1"));
  s.replace(kBearer, QStringLiteral("Bearer [omitted]"));
  s.replace(kMember, QStringLiteral("\"\\1\":\"[omitted]\""));
  s.replace(kJwt, QStringLiteral("[omitted]"));
  return s;
}

void CrashReporter::captureException(const QString& errorText, const QMap<QString, QString>& tags) {
  send(CrashEvent{errorText, tags, {}, {}});
}

void CrashReporter::captureMessage(const QString& message, const QMap<QString, QString>& tags,
                                   const QString& contextName, const QJsonObject& context) {
  send(CrashEvent{message, tags, contextName, context});
}

void CrashReporter::send(CrashEvent e) {
  e.message = scrub(e.message);
  for (auto it = e.tags.begin(); it != e.tags.end(); ++it) {
    // The address pattern in scrub needs http or https in front, so a bare path must lose its
    // query here.
    if (it.key() == u"http.path") it.value() = withoutQuery(it.value());
    it.value() = scrub(it.value());
  }
  QJsonObject ctx;
  for (auto it = e.context.begin(); it != e.context.end(); ++it) {
    if (it.key() == u"url" || it.key() == u"path") {
      ctx.insert(it.key(), withoutQuery(it.value().toString()));
    } else if (it.value().isString()) {
      ctx.insert(it.key(), scrub(it.value().toString()));
    } else if (it.value().isObject()) {
      // The object is scrubbed as compact JSON text because the member rule needs to see names and
      // values side by side. If the result did not parse, an empty object would be stored.
      const QString scrubbed =
          scrub(QString::fromUtf8(QJsonDocument(it.value().toObject()).toJson(QJsonDocument::Compact)));
      ctx.insert(it.key(), QJsonDocument::fromJson(scrubbed.toUtf8()).object());
    } else {
      ctx.insert(it.key(), it.value());
    }
  }
  e.context = ctx;
  // Stored before the address is looked at, so events can be read back even when sending is off.
  // Only the newest 50 are kept.
  recent_.append(e);
  while (recent_.size() > 50) recent_.removeFirst();
  if (address_.isEmpty()) return;

  if (!network_) {
    network_ = new QNetworkAccessManager(this);
    network_->setProxy(QNetworkProxy::NoProxy);
  }
  QJsonObject tags;
  for (auto it = e.tags.begin(); it != e.tags.end(); ++it) tags.insert(it.key(), it.value());
  QJsonObject event{{QStringLiteral("message"), e.message},
                    {QStringLiteral("tags"), tags},
                    {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                    {QStringLiteral("platform"), QStringLiteral("ravelto-desktop")}};
  // A context without a name is left out of the posted event, as the name is its key.
  if (!e.contextName.isEmpty())
    event.insert(QStringLiteral("contexts"), QJsonObject{{e.contextName, e.context}});
  QNetworkRequest req{QUrl(address_)};
  req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  req.setTransferTimeout(10000);
  QNetworkReply* reply = network_->post(req, QJsonDocument(event).toJson(QJsonDocument::Compact));
  // The network manager owns its replies until it is destroyed itself, so each one is released as
  // soon as it finishes.
  connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

}  // namespace rv
