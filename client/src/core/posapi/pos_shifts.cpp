/*
 * Sends the shift requests and reads their answers in two steps: extractPayload strips the
 * envelope, then parseShift, parseShifts or addCashMovement checks the shape and builds the
 * record. A single record that cannot be found in the answer raises, with the text chosen by
 * extractErrorMessage, while a list falls back to empty. Looking up the active shift combines
 * both: it tries the direct route first and then searches the open shifts.
 */
#include "posapi/pos_shifts.h"

#include <QJsonArray>

namespace rv {

// Null stands for both no answer and a refusal, so callers need only test the shape they want. A
// missing "success" does not count as false, and an object without "data" is itself the payload:
// {"id":"7"} comes back whole.
QJsonValue PosShifts::extractPayload(const Answer& answer) {
  if (!answer) return QJsonValue();
  if (!answer->isObject()) return *answer;
  const QJsonObject o = answer->toObject();
  if (o.value(u"success") == QJsonValue(false)) return QJsonValue();
  if (o.contains(u"data")) return o.value(u"data");
  return o;
}

// The message inside "error" wins over one at the top level, and null counts as missing in both
// places. A numeric message is turned into text, so 404 gives "404".
QString PosShifts::extractErrorMessage(const Answer& answer, const QString& fallback) {
  if (!answer || !answer->isObject()) return fallback;
  const QJsonObject o = answer->toObject();
  const QJsonValue error = o.value(u"error");
  if (error.isObject()) {
    const QJsonValue m = error.toObject().value(u"message");
    if (!m.isNull() && !m.isUndefined()) return m.isString() ? m.toString() : QString::number(m.toDouble());
  }
  const QJsonValue m = o.value(u"message");
  if (!m.isNull() && !m.isUndefined()) return m.isString() ? m.toString() : QString::number(m.toDouble());
  return fallback;
}

ShiftModel PosShifts::parseShift(const Answer& answer, const QString& fallback) {
  const QJsonValue payload = extractPayload(answer);
  // The "id" check keeps an object that is no shift, such as a bare {"success":true}, from being
  // read as one.
  if (payload.isObject() && payload.toObject().contains(u"id")) return ShiftModel::fromMap(payload.toObject());
  throw PosShiftsException(extractErrorMessage(answer, fallback));
}

QList<ShiftModel> PosShifts::parseShifts(const Answer& answer) {
  QList<ShiftModel> out;
  const QJsonValue payload = extractPayload(answer);
  if (!payload.isArray()) return out;
  // Elements that are not objects are skipped rather than failing the list.
  for (const QJsonValue& v : payload.toArray())
    if (v.isObject()) out.append(ShiftModel::fromMap(v.toObject()));
  return out;
}

QString PosShifts::activeShiftPath(const QString& staffId) {
  return withQuery(QString::fromUtf8("shifts/active"), {{QString::fromUtf8("staffId"), staffId}});
}

Task<std::optional<ShiftModel>> PosShifts::getActiveShift(QString staffId) {
  RequestOptions o;
  o.silentStatusCodes = {404};
  const QString path = activeShiftPath(staffId);
  const Answer answer = co_await transport_.get(path, o);
  std::optional<ShiftModel> active;
  // Only the parse is guarded, so an exception from the transport still reaches the caller. The
  // search comes after the handler because C++ does not allow co_await inside a catch block.
  try {
    active = parseShift(answer, QString::fromUtf8("Fetching active shift failed"));
  } catch (const PosShiftsException&) {
  }
  if (active) co_return active;
  const QList<ShiftModel> open = co_await listShifts();
  // The list covers other staff too, so the owner must match as well as the open state.
  for (const ShiftModel& s : open)
    if (s.staffId == staffId && s.isOpen()) co_return s;
  co_return std::nullopt;
}

Task<QList<ShiftModel>> PosShifts::listShifts() {
  co_return parseShifts(co_await transport_.get(QString::fromUtf8("shifts?status=open")));
}

Task<ShiftModel> PosShifts::getShift(QString shiftId) {
  const QString path = apiPath({QString::fromUtf8("shifts"), shiftId});
  const Answer answer = co_await transport_.get(path);
  co_return parseShift(answer, QString::fromUtf8("Fetching shift failed"));
}

Task<ShiftModel> PosShifts::openShift(QJsonObject body) {
  co_return parseShift(co_await transport_.post(QString::fromUtf8("shifts/open"), body), QString::fromUtf8("Opening shift failed"));
}

Task<ShiftModel> PosShifts::closeShift(QString shiftId, QJsonObject body) {
  const QString path = apiPath({QString::fromUtf8("shifts"), shiftId, QString::fromUtf8("close")});
  const Answer answer = co_await transport_.post(path, body);
  co_return parseShift(answer, QString::fromUtf8("Closing shift failed"));
}

Task<ShiftCashMovement> PosShifts::addCashMovement(QString shiftId, QJsonObject body) {
  const QString path = apiPath({QString::fromUtf8("shifts"), shiftId, QString::fromUtf8("cash-movements")});
  const Answer answer = co_await transport_.post(path, body);
  const QJsonValue payload = extractPayload(answer);
  // Unlike parseShift, this accepts any object payload without asking for an "id".
  if (payload.isObject()) co_return ShiftCashMovement::fromMap(payload.toObject());
  throw PosShiftsException(extractErrorMessage(answer, QString::fromUtf8("Adding cash movement failed")));
}

}  // namespace rv
