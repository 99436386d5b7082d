/*
 * Turns single JSON values into the texts, numbers, flags and dates that records hold, and a few
 * of those back into JSON. Every reader first asks whether the value is usable: the tolerant ones
 * then return a fallback or none, while the strict ones go through kindError and throw. Numbers
 * meant as money pass through numberAsMinor, which keeps whole numbers as they are and rounds
 * fractions on their decimal text.
 */
#include "models/record_json.h"

#include <QTimeZone>

#include <cmath>

#include "utils/json.h"
#include "utils/money.h"

namespace rv::rec {

// Key order is priority order. A null under an earlier key does not stop the search, so a later
// spelling can still supply the value.
QJsonValue first(const QJsonObject& o, std::initializer_list<QStringView> keys) {
  for (QStringView k : keys) {
    const QJsonValue v = o.value(k);
    if (present(v)) return v;
  }
  return QJsonValue(QJsonValue::Undefined);
}

bool present(const QJsonValue& v) { return !v.isUndefined() && !v.isNull(); }

QString text(const QJsonValue& v, const QString& fallback) { return present(v) ? json::textOf(v) : fallback; }

std::optional<QString> optText(const QJsonValue& v) {
  if (!present(v)) return std::nullopt;
  return json::textOf(v);
}

std::optional<qint64> numberAsMinor(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  if (!std::isfinite(d)) return std::nullopt;
  // Whole numbers are taken through toInteger because a double cannot hold every integer above
  // 2^53. The bound stays below the qint64 limit, so the cast used as the default is defined.
  if (d == std::trunc(d) && std::abs(d) < 9.0e18) return v.toInteger(qint64(d));
  // A fraction is rounded on its decimal text: 12.5 becomes 13.
  return exactMinorUnits(realText(d));
}

qint64 amount(const QJsonValue& v, qint64 fallback) {
  if (!present(v)) return fallback;
  if (v.isDouble()) return numberAsMinor(v).value_or(fallback);
  const QString t = json::textOf(v).trimmed();
  // A comma could group thousands or mark decimals, so "1,250" gives the fallback instead of a
  // guess.
  if (t.isEmpty() || t == u"null" || t.contains(u',')) return fallback;
  return exactMinorUnits(t).value_or(fallback);
}

double real(const QJsonValue& v, double fallback) {
  if (!present(v)) return fallback;
  if (v.isDouble()) return v.toDouble();
  bool ok = false;
  const double d = json::textOf(v).trimmed().toDouble(&ok);
  // Qt also parses "inf" and "nan" as numbers, so a successful parse alone is not enough.
  return ok && std::isfinite(d) ? d : fallback;
}

namespace {
// Being noreturn, it lets the strict readers carry on after a check as if the kind were right.
[[noreturn]] void kindError(const char* what, const char* expected) {
  throw RecordFormatError(QStringLiteral("%1 must be %2").arg(QLatin1String(what), QLatin1String(expected)));
}
}  // namespace

std::optional<QString> strictText(const QJsonValue& v, const char* what) {
  if (!present(v)) return std::nullopt;
  if (!v.isString()) kindError(what, "a text");
  return v.toString();
}

std::optional<bool> strictBool(const QJsonValue& v, const char* what) {
  if (!present(v)) return std::nullopt;
  if (!v.isBool()) kindError(what, "a flag");
  return v.toBool();
}

std::optional<qint64> strictIntCut(const QJsonValue& v, const char* what) {
  if (!present(v)) return std::nullopt;
  if (!v.isDouble()) kindError(what, "a number");
  const double d = v.toDouble();
  if (d == std::trunc(d) && std::abs(d) < 9.0e18) return v.toInteger(qint64(d));
  if (!std::isfinite(d)) kindError(what, "a finite number");
  // 12.9 gives 12 and -12.9 gives -12.
  return qint64(std::trunc(d));
}

std::optional<qint64> strictIntNearest(const QJsonValue& v, const char* what) {
  if (!present(v)) return std::nullopt;
  if (!v.isDouble()) kindError(what, "a number");
  const auto n = numberAsMinor(v);
  // Also raised for a finite number that numberAsMinor cannot turn into minor units.
  if (!n) kindError(what, "a finite number");
  return n;
}

std::optional<double> strictReal(const QJsonValue& v, const char* what) {
  if (!present(v)) return std::nullopt;
  if (!v.isDouble()) kindError(what, "a number");
  return v.toDouble();
}

QJsonArray strictList(const QJsonValue& v, const char* what) {
  if (!present(v)) return {};
  if (!v.isArray()) kindError(what, "a list");
  return v.toArray();
}

// 12.0 counts as whole and gives 12.
std::optional<qint64> jsonInteger(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  if (!std::isfinite(d) || d != std::trunc(d) || std::abs(d) >= 9.3e18) return std::nullopt;
  return v.toInteger(qint64(d));
}

std::optional<qint64> looseInt(const QJsonValue& v) {
  if (!present(v)) return std::nullopt;
  if (v.isDouble()) {
    const double d = v.toDouble();
    if (!std::isfinite(d)) return std::nullopt;
    if (d == std::trunc(d) && std::abs(d) < 9.0e18) return v.toInteger(qint64(d));
    return qint64(std::trunc(d));
  }
  bool ok = false;
  // Text must be an integer as it stands: "12.5" gives none, although the number 12.5 gives 12
  // above.
  const qint64 n = json::textOf(v).trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<QDateTime> date(const QJsonValue& v) {
  if (!present(v)) return std::nullopt;
  return json::parseIsoDate(json::textOf(v));
}

QString isoText(const QDateTime& t) {
  // Qt can mark UTC either by time spec or by a time zone object, and both need the Z. Other times
  // are written as their own clock reading, without an offset.
  const bool utc = t.timeSpec() == Qt::UTC || (t.timeSpec() == Qt::TimeZone && t.timeZone() == QTimeZone::utc());
  QString s = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  return utc ? s + u'Z' : s;
}

// A default QJsonValue is null, so the key stays in the object; an Undefined value would remove
// it.
QJsonValue isoOrNull(const std::optional<QDateTime>& t) { return t ? QJsonValue(isoText(*t)) : QJsonValue(); }
QJsonValue orNull(const std::optional<QString>& s) { return s ? QJsonValue(*s) : QJsonValue(); }
QJsonValue orNull(const std::optional<qint64>& n) { return n ? QJsonValue(*n) : QJsonValue(); }

qint64 roundHalfAway(double v) {
  if (!std::isfinite(v)) return 0;
  // 2.5 gives 3 and -2.5 gives -3. A finite value without an exact result is pinned to the qint64
  // limit on its side of zero.
  return exactMinorUnits(realText(v))
      .value_or(v < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max());
}

}  // namespace rv::rec
