/*
 * Reads when a token says it runs out by decoding its second part; the signature is not examined,
 * so a result says nothing about whether the token is genuine.
 */
#include "models/auth_session.h"

#include <QByteArray>
#include <QJsonObject>

#include <cmath>

#include "utils/json.h"

namespace rv {

std::optional<QDateTime> AuthSession::decodeJwtExpiry(const QString& token) {
  const QStringList parts = token.split(u'.');
  if (parts.size() < 2) return std::nullopt;
  QByteArray payload = parts[1].toLatin1();
  // Accept both alphabets; add the padding that JWTs leave out.
  payload.replace('-', '+').replace('_', '/');
  while (payload.size() % 4) payload.append('=');
  // A 10-character payload has gained two "=" by now, since decoding runs in blocks of four.
  const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  const QString text = QString::fromUtf8(*decoded);
  if (text.toUtf8() != *decoded) return std::nullopt;  // not valid UTF-8
  const auto v = json::parse(*decoded);
  if (!v || !v->isObject()) return std::nullopt;
  const QJsonValue exp = v->toObject().value(u"exp");
  if (!exp.isDouble()) return std::nullopt;
  // A fractional claim is cut to whole seconds: 1700000000.9 counts as 1700000000.
  const double seconds = std::trunc(exp.toDouble());
  if (!std::isfinite(seconds)) return std::nullopt;
  return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC).toLocalTime();
}

}  // namespace rv
