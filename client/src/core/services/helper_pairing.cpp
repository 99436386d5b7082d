/*
 * Builds the pairing link from the server's pairing data, or gives none as soon as a required part
 * is unusable. The code is normalised and checked first, then the expiry is rewritten in UTC, then
 * the candidate addresses are reduced to distinct origins. What passes is percent-encoded piece by
 * piece and joined into the query.
 */
#include "services/helper_pairing.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace rv {

namespace {

std::optional<QString> originOf(const QString& candidate) {
  const QUrl url(candidate, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != u"https") return std::nullopt;
  if (url.host().isEmpty() || !url.userInfo().isEmpty() || !url.path().isEmpty() || url.hasQuery() || url.hasFragment())
    return std::nullopt;
  const int port = url.port(443);
  if (port < 1 || port > 65535) return std::nullopt;
  const QString host = url.host().toLower();
  if (host == u"localhost" || host == u"::1" || host == u"[::1]" || host.startsWith(QStringLiteral("127.")))
    return std::nullopt;
  // QUrl gives an IPv6 host without brackets; the origin writes them.
  const QString written = host.contains(u':') ? u'[' + host + u']' : host;
  return QStringLiteral("https://") + written + (port == 443 ? QString() : u':' + QString::number(port));
}

// Query components: unreserved characters stay, a space is "+", everything else %XX.
QString component(const QString& s) {
  QString out;
  for (const char c : s.toUtf8()) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~')
      out += QChar(b);
    else if (b == ' ')
      out += u'+';
    else
      out += QStringLiteral("%%1").arg(b, 2, 16, QChar(u'0')).toUpper();
  }
  return out;
}

std::optional<QString> expiryText(const QString& text) {
  // Microseconds are kept: Qt reads only milliseconds, so they are taken from the text.
  static const QRegularExpression fraction(QStringLiteral(R"(T\d{2}:\d{2}:\d{2}[.,](\d+))"));
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
  if (!t.isValid()) return std::nullopt;
  QString out = t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  const QRegularExpressionMatch m = fraction.match(text);
  if (m.hasMatch() && m.captured(1).size() > 3) {
    // Takes the fourth to sixth fraction digits, padded with zeros: "T10:00:00.123456+02:00" ends
    // as "T08:00:00.123456Z", and a fraction of "1234" adds "400". Further digits are dropped.
    const QString micro = (m.captured(1) + QStringLiteral("000")).mid(3, 3);
    if (micro != u"000") out += micro;
  }
  return out + u'Z';
}

}  // namespace

std::optional<QString> helperPairingQr(const QString& fallbackOrigin, const QJsonObject& pairing) {
  // Twenty digits or capitals without I, L, O and U. Spaces and hyphens are removed and letters
  // raised before the match, so a code grouped for reading passes too.
  static const QRegularExpression codeShape(QStringLiteral("^[0-9A-HJKMNP-TV-Z]{20}$"));
  QString code = pairing.value(u"code").toString();
  code.remove(QRegularExpression(QStringLiteral("[\\s-]")));
  code = code.toUpper();
  if (!codeShape.match(code).hasMatch()) return std::nullopt;

  const std::optional<QString> expires = expiryText(pairing.value(u"expiresAt").toString());
  if (!expires) return std::nullopt;

  QStringList candidates;
  for (const QJsonValue& entry : pairing.value(u"addresses").toArray()) {
    const QJsonValue origin = entry.toObject().value(u"origin");
    if (entry.isObject() && origin.isString()) candidates << origin.toString();
  }
  // The fallback comes last, so it gets a place only when the listed addresses leave one free.
  candidates << fallbackOrigin;
  QStringList origins;
  for (const QString& c : candidates) {
    // The limit counts accepted origins; refused and repeated candidates use up no place.
    if (origins.size() == 8) break;
    const std::optional<QString> origin = originOf(c);
    if (origin && !origins.contains(*origin)) origins << *origin;
  }
  if (origins.isEmpty()) return std::nullopt;

  // The link's frame comes from QUrl; the query is encoded component by component.
  QUrl link;
  link.setScheme(QStringLiteral("ravelto-helper"));
  link.setHost(QStringLiteral("pair"));
  QStringList query{QStringLiteral("v=1"), QStringLiteral("code=") + component(code),
                    QStringLiteral("expiresAt=") + component(*expires)};
  for (const QString& origin : origins) query << QStringLiteral("address=") + component(origin);
  // The pieces are already encoded, and strict parsing takes them without trying to repair them.
  link.setQuery(query.join(u'&'), QUrl::StrictMode);
  return link.toString(QUrl::FullyEncoded);
}

}  // namespace rv
