#pragma once
// Readers shared by the client's records. Two families:
// - tolerant readers (orders, shifts) that fall back to defaults on any scalar;
// - strict readers (catalogue, customers, reports) that fail the whole read with
//   RecordFormatError when a value has the wrong JSON kind.
// Money is always integer minor units: a figure sent as a fraction or as text
// is read exactly as decimal and rounded half away from zero, never through a
// floating-point product.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <initializer_list>
#include <optional>

#include "utils/errors.h"

namespace rv {

// A server answer whose shape is not the one the record reads.
class RecordFormatError : public ClientError {
 public:
  using ClientError::ClientError;
};

namespace rec {

// The value of the first key that is present and not null; Undefined otherwise.
QJsonValue first(const QJsonObject& o, std::initializer_list<QStringView> keys);
bool present(const QJsonValue& v);  // neither absent nor null

// Text form of any non-null value (numbers as their decimal text).
QString text(const QJsonValue& v, const QString& fallback = {});
std::optional<QString> optText(const QJsonValue& v);

// Tolerant amount reading: a number, or a decimal text; null, blank, "null" and
// unparsable text give the fallback.
qint64 amount(const QJsonValue& v, qint64 fallback = 0);
// The same for a real quantity or rate.
double real(const QJsonValue& v, double fallback = 0);
// A number read exactly into minor units; none when the value is not a finite number.
std::optional<qint64> numberAsMinor(const QJsonValue& v);

// Strict readers: absent/null gives none; another kind raises RecordFormatError.
std::optional<QString> strictText(const QJsonValue& v, const char* what);
std::optional<bool> strictBool(const QJsonValue& v, const char* what);
std::optional<qint64> strictIntCut(const QJsonValue& v, const char* what);      // fraction cut toward zero
std::optional<qint64> strictIntNearest(const QJsonValue& v, const char* what);  // halves away from zero
std::optional<double> strictReal(const QJsonValue& v, const char* what);
// A list: absent/null empty; another kind raises.
QJsonArray strictList(const QJsonValue& v, const char* what);

// A JSON number without a fraction; none otherwise (no text, no 12.5).
std::optional<qint64> jsonInteger(const QJsonValue& v);

// An integer from a number (cut toward zero) or a decimal integer text; none otherwise.
std::optional<qint64> looseInt(const QJsonValue& v);

// ISO 8601 to local time; none when absent or unparsable.
std::optional<QDateTime> date(const QJsonValue& v);
// ISO 8601 on the wire: milliseconds always, a trailing Z for UTC times.
QString isoText(const QDateTime& t);
QJsonValue isoOrNull(const std::optional<QDateTime>& t);
QJsonValue orNull(const std::optional<QString>& s);
QJsonValue orNull(const std::optional<qint64>& n);

// Rounds a real to the nearest integer, halves away from zero, through its decimal text.
qint64 roundHalfAway(double v);

}  // namespace rec
}  // namespace rv
