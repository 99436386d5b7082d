#pragma once
// Tolerant JSON readers shared by every record: keys in camel case or snake
// case, numbers given as text, blank texts treated as absent.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <initializer_list>
#include <optional>

namespace rv::json {

// "accessToken" -> "access_token".
QString snakeCase(QStringView camel);

// The value under `key`, else under its snake-case spelling; Undefined when neither exists.
QJsonValue field(const QJsonObject& o, QStringView key);
bool has(const QJsonObject& o, QStringView key);

// The text form of a value: texts as they are, integral numbers without a
// fraction, other numbers in their shortest form, booleans "true"/"false",
// null and absent as the empty text, arrays and objects as compact JSON.
QString textOf(const QJsonValue& v);

// For each key in order (camel or snake spelling), the first present value whose
// trimmed text is not empty, trimmed; none otherwise.
std::optional<QString> readString(const QJsonObject& o, std::initializer_list<QStringView> keys);

// An integer from a JSON number or a decimal text (surrounding blanks allowed).
// Exact: no floating point on the way. A fractional number is refused.
std::optional<qint64> readInt64(const QJsonValue& v);
qint64 readInt64Or(const QJsonObject& o, QStringView key, qint64 fallback);

// An ISO 8601 date-time text turned into local time; none when absent or unparsable.
std::optional<QDateTime> parseIsoDate(const QString& text);
std::optional<QDateTime> readDate(const QJsonObject& o, std::initializer_list<QStringView> keys);

// The object itself when `v` is one, else empty.
QJsonObject objectOf(const QJsonValue& v);

// Any JSON text, scalars included; none when the text is not exactly one JSON value.
std::optional<QJsonValue> parse(const QByteArray& text, QString* error = nullptr);

// Compact JSON text of any value.
QByteArray dump(const QJsonValue& v);

}  // namespace rv::json
