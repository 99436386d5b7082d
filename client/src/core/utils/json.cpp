/*
 * Reads fields from JSON objects whose key spelling and value types vary, and converts between
 * JSON values and text. Lookups by key go through field; readDate chains readString into
 * parseIsoDate. Missing or malformed input comes back as none, a fallback or an empty value. parse
 * and dump both wrap the value in an array, since QJsonDocument takes no bare scalar.
 */
#include "utils/json.h"

#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace rv::json {

QString snakeCase(QStringView camel) {
  QString out;
  out.reserve(camel.size() + 4);
  for (QChar c : camel) {
    if (c.isUpper()) {
      // Each capital gets its own underscore, except at the very start: "userID" becomes
      // "user_i_d" and "Name" becomes "name".
      if (!out.isEmpty()) out += u'_';
      out += c.toLower();
    } else {
      out += c;
    }
  }
  return out;
}

QJsonValue field(const QJsonObject& o, QStringView key) {
  auto it = o.constFind(key);
  // A key that is present wins even when its value is null; the snake-case spelling is then not
  // looked at.
  if (it != o.constEnd()) return *it;
  const QString snake = snakeCase(key);
  if (snake != key) {
    it = o.constFind(snake);
    if (it != o.constEnd()) return *it;
  }
  return QJsonValue(QJsonValue::Undefined);
}

bool has(const QJsonObject& o, QStringView key) { return !field(o, key).isUndefined(); }

QString textOf(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::String:
      return v.toString();
    case QJsonValue::Bool:
      return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
      const double d = v.toDouble();
      // The smallest qint64 serves as the mark for a fraction or an out-of-range number. So 5.0
      // prints as "5", while 2.5 falls through to the shortest decimal form.
      const qint64 i = v.toInteger(std::numeric_limits<qint64>::min());
      if (i != std::numeric_limits<qint64>::min() && double(i) == d) return QString::number(i);
      return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
      return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
      return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default:
      return {};
  }
}

std::optional<QString> readString(const QJsonObject& o, std::initializer_list<QStringView> keys) {
  for (QStringView k : keys) {
    const QJsonValue v = field(o, k);
    if (v.isUndefined() || v.isNull()) continue;
    // Numbers and booleans count as text too: an id sent as 42 reads as "42".
    const QString t = textOf(v).trimmed();
    if (!t.isEmpty()) return t;
  }
  return std::nullopt;
}

std::optional<qint64> readInt64(const QJsonValue& v) {
  if (v.isDouble()) {
    const qint64 i = v.toInteger(std::numeric_limits<qint64>::min());
    // 2.5 gives none, and so does the smallest qint64 itself, as it is the mark for failure.
    if (i == std::numeric_limits<qint64>::min() || double(i) != v.toDouble()) return std::nullopt;
    return i;
  }
  if (v.isString()) {
    bool ok = false;
    // Whole decimal digits only: the text "12.0" is refused, although the number 12.0 reads as 12.
    const qint64 i = v.toString().trimmed().toLongLong(&ok, 10);
    if (ok) return i;
  }
  return std::nullopt;
}

qint64 readInt64Or(const QJsonObject& o, QStringView key, qint64 fallback) {
  // The fallback also stands in for a value that is present but not an integer.
  return readInt64(field(o, key)).value_or(fallback);
}

std::optional<QDateTime> parseIsoDate(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODate);
  if (!dt.isValid()) {
    // RFC 3339 with more than three fraction digits ("…05.123456789Z").
    static const QRegularExpression kFraction(QStringLiteral("^(.*T\\d\\d:\\d\\d:\\d\\d)\\.(\\d{3})\\d+(.*)$"));
    const auto m = kFraction.match(t);
    // Extra digits are cut, not rounded, and the zone is kept: ".123456789Z" becomes ".123Z".
    if (m.hasMatch()) dt = QDateTime::fromString(m.captured(1) + u'.' + m.captured(2) + m.captured(3), Qt::ISODateWithMs);
  }
  if (!dt.isValid()) return std::nullopt;
  // A text without a zone is already taken as local time; one with "Z" or an offset is converted.
  return dt.toLocalTime();
}

std::optional<QDateTime> readDate(const QJsonObject& o, std::initializer_list<QStringView> keys) {
  const auto s = readString(o, keys);
  if (!s) return std::nullopt;
  // The first key with text decides: if that text is no date, later keys are not tried.
  return parseIsoDate(*s);
}

QJsonObject objectOf(const QJsonValue& v) { return v.isObject() ? v.toObject() : QJsonObject(); }

std::optional<QJsonValue> parse(const QByteArray& text, QString* error) {
  // QJsonDocument holds only objects and arrays: wrap the text so that a bare
  // scalar parses too, then insist on exactly one element.
  QJsonParseError pe{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]", &pe);
  // The count catches what the wrapping lets through: "1,2" becomes two elements and an empty text
  // none, and both are refused.
  if (pe.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
    if (error) *error = pe.error != QJsonParseError::NoError ? pe.errorString() : QStringLiteral("not a single JSON value");
    return std::nullopt;
  }
  return doc.array().at(0);
}

QByteArray dump(const QJsonValue& v) {
  QJsonArray a;
  a.append(v);
  QByteArray s = QJsonDocument(a).toJson(QJsonDocument::Compact);
  // Strips the wrapping brackets again: "[5]" becomes "5".
  return s.mid(1, s.size() - 2);
}

}  // namespace rv::json
