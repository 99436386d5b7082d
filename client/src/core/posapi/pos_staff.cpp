/*
 * Fetches staff lists and turns the answer into users. The full list and its refresh go through
 * parseStaffResponse, which first raises a reported failure and then reads the list; the delivery
 * list goes straight to parseStaffList. Both requests of the first kind are sent without
 * authentication.
 */
#include "posapi/pos_staff.h"

#include <QJsonArray>
#include <QJsonObject>

#include "utils/debug_log.h"
#include "utils/errors.h"
#include "utils/json.h"

namespace rv {
namespace {

const QString kUnableToLoad = QString::fromUtf8("Unable to load staff. Try again.");

void throwIfStaffRequestFailed(const Answer& answer) {
  if (!answer) throw StaffApiException(QString::fromUtf8("Unable to reach the local POS server."));
  // A bare array has no envelope to report a failure in, so it passes on to the list reader.
  if (!answer->isObject()) return;
  const QJsonObject o = answer->toObject();
  if (o.value(u"success") != QJsonValue(false)) return;
  const QJsonValue err = o.value(u"error");
  if (err.isObject()) {
    const QJsonValue m = err.toObject().value(u"message");
    // An empty message is treated like a missing one, so the user is not shown a blank error.
    if (!m.isUndefined() && !m.isNull() && !json::textOf(m).isEmpty()) throw StaffApiException(json::textOf(m));
  }
  throw StaffApiException(kUnableToLoad);
}

QJsonValue extractPayload(const QJsonValue& answer) {
  if (answer.isObject() && answer.toObject().contains(u"data")) return answer.toObject().value(u"data");
  return answer;
}

}  // namespace

QList<AppUser> PosStaff::parseStaffList(const Answer& answer) {
  QJsonValue payload = extractPayload(answer.value_or(QJsonValue(QJsonValue::Null)));
  // The list may be the payload itself or sit under "staff": [..], {"data":[..]}, {"staff":[..]}
  // and {"data":{"staff":[..]}} all read the same.
  if (payload.isObject() && payload.toObject().value(u"staff").isArray()) payload = payload.toObject().value(u"staff");
  // The server writes an empty staff list as null.
  if (payload.isObject() && payload.toObject().contains(u"staff") && payload.toObject().value(u"staff").isNull())
    return {};
  // No answer arrives here as null and raises too.
  if (!payload.isArray()) throw StaffApiException(kUnableToLoad);
  QList<AppUser> out;
  for (const QJsonValue& e : payload.toArray()) {
    // One entry that is no object fails the whole list, so a partial staff list is not returned.
    if (!e.isObject()) throw StaffApiException(kUnableToLoad);
    out.append(AppUser::fromStaffListEntry(e.toObject()));
  }
  return out;
}

QList<AppUser> PosStaff::parseStaffResponse(const Answer& answer) {
  // Must come first: the list reader would raise only its general sentence and lose the server's
  // message.
  throwIfStaffRequestFailed(answer);
  return parseStaffList(answer);
}

Task<QList<AppUser>> PosStaff::getAllStaff() {
  RequestOptions o;
  o.requiresAuth = false;
  co_return parseStaffResponse(co_await transport_.get(QString::fromUtf8("staff"), o));
}

Task<QList<AppUser>> PosStaff::refreshAllStaff() {
  RequestOptions o;
  o.requiresAuth = false;
  co_return parseStaffResponse(co_await transport_.post(QString::fromUtf8("staff/refresh"), QJsonObject(), o));
}

Task<QList<AppUser>> PosStaff::getDeliveryStaff() {
  const Answer answer = co_await transport_.get(QString::fromUtf8("staff/delivery"));
  const QList<AppUser> list = parseStaffList(answer);
  // Reached only with a readable list, so an empty one is logged and still returned.
  if (list.isEmpty())
    DebugLog::write(QString::fromUtf8("Delivery staff get failed: ") +
                    (answer ? QString::fromUtf8(json::dump(*answer)) : QString::fromUtf8("null")));
  co_return list;
}

}  // namespace rv
