/*
 * Reads the caller-ID feed, links a call to a customer, and wraps the kitchen requests. The three
 * feed readers build a query, send it through feed and take strict values from the data it
 * returns, so a malformed answer raises rather than passing as an empty one. The cursor from
 * baseline or changes is what a later changes call can start after. The kitchen verbs share
 * data(), which returns the envelope's data or throws, and jobs builds on get.
 */
#include "posapi/pos_kitchen_callerid.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

#include "models/record_json.h"
#include "utils/json.h"

namespace rv {

namespace {

const QString kCallsFailed = QStringLiteral("Unable to load calls.");

// A missing or non-integer value raises instead of becoming 0, which would look like a real cursor
// or call id.
qint64 requiredInteger(const QJsonObject& o, const char* key) {
  const auto n = rec::jsonInteger(o.value(QLatin1String(key)));
  if (!n) throw RecordFormatError(kCallsFailed);
  return *n;
}

QList<CallerIdCall> callsOf(const QJsonObject& data) {
  const QJsonValue calls = data.value(u"calls");
  if (!calls.isArray()) throw RecordFormatError(kCallsFailed);
  QList<CallerIdCall> out;
  // Entries are not skipped: one that fromJson refuses fails the whole list.
  for (const auto& e : calls.toArray()) out.append(CallerIdCall::fromJson(e.toObject()));
  return out;
}

}  // namespace

CallerIdCall CallerIdCall::fromJson(const QJsonObject& o) {
  CallerIdCall c;
  const auto id = rec::jsonInteger(o.value(u"id"));
  if (!id) throw RecordFormatError(QStringLiteral("a call needs an integer id"));
  c.id = *id;
  // An update time is optional, unlike the id and occurredAt, which raise when they cannot be
  // read.
  c.updatedAt = json::parseIsoDate(rec::text(o.value(u"updatedAt")));
  const auto occurred = rec::strictText(o.value(u"occurredAt"), "occurredAt");
  const auto when = occurred ? json::parseIsoDate(*occurred) : std::nullopt;
  if (!when) throw RecordFormatError(QStringLiteral("a call needs its time"));
  c.occurredAt = *when;
  rec::strictText(o.value(u"line"), "line");
  c.adapterId = rec::text(o.value(u"adapterId"));
  c.phone = rec::text(o.value(u"phone"));
  c.status = rec::text(o.value(u"status"));
  c.matchStatus = rec::text(o.value(u"matchStatus"));
  c.customerId = rec::text(o.value(u"customerId"));
  c.customerName = rec::text(o.value(u"customerName"));
  // Only a JSON true counts; a missing value, 1 or the text "true" leaves the call unanswered
  // here.
  c.answered = o.value(u"answered") == QJsonValue(true);
  return c;
}

QString CallerIdCall::label() const {
  // A matched call without a name falls through to its phone, as does an ambiguous one. With
  // matchStatus "unavailable" the phone is not shown even if one was sent.
  if (hasCustomer() && !customerName.isEmpty()) return customerName;
  if (matchStatus != u"unavailable" && !phone.isEmpty()) return phone;
  return QStringLiteral("Number unavailable");
}

Task<QJsonObject> PosCallerId::feed(QList<QPair<QString, QString>> query) {
  RequestOptions options;
  // These codes are only marked silent for the transport; a failed reply still raises below.
  options.silentStatusCodes = {403, 404};
  const QString path = withQuery(QStringLiteral("caller-id/calls"), query);
  const ApiReply reply = ApiReply::from(co_await transport_.get(path, options));
  if (!reply.isObject() || reply.failed || !reply.data.isObject()) throw RecordFormatError(kCallsFailed);
  co_return reply.data.toObject();
}

Task<CallerIdChanges> PosCallerId::changes(qint64 after) {
  QList<QPair<QString, QString>> query;
  query.append({QStringLiteral("after"), QString::number(after)});
  query.append({QStringLiteral("limit"), QStringLiteral("50")});
  const QJsonObject data = co_await feed(query);
  // Braced values are evaluated left to right, so the calls are checked before the cursor. Either
  // failing raises, and the caller gets no new cursor without its calls.
  co_return CallerIdChanges{callsOf(data), requiredInteger(data, "cursor")};
}

Task<CallerIdBaseline> PosCallerId::baseline() {
  QList<QPair<QString, QString>> query;
  query.append({QStringLiteral("cursor"), QStringLiteral("latest")});
  const QJsonObject data = co_await feed(query);
  co_return CallerIdBaseline{requiredInteger(data, "cursor"), requiredInteger(data, "lastCallId")};
}

Task<QList<CallerIdCall>> PosCallerId::history(std::optional<qint64> before) {
  QList<QPair<QString, QString>> query;
  query.append({QStringLiteral("limit"), QStringLiteral("50")});
  // Without `before` the parameter is left out and the request carries only the limit; an id of 0
  // would still be sent.
  if (before) query.append({QStringLiteral("before"), QString::number(*before)});
  const QJsonObject data = co_await feed(query);
  co_return callsOf(data);
}

Task<CallerIdAssignment> PosCallerId::assignCustomer(qint64 callId, QString customerId) {
  const QString path = apiPath(
      {QStringLiteral("caller-id"), QStringLiteral("calls"), QString::number(callId), QStringLiteral("customer")});
  QJsonObject body;
  body[QStringLiteral("customerId")] = customerId;
  const ApiReply reply = ApiReply::from(co_await transport_.post(path, body));
  // Data that is not an object turns into an empty one, so the checks below fail and the common
  // error path is taken.
  const QJsonObject data = reply.data.toObject();
  std::optional<CallerIdAssignment> result;
  if (reply.success && data.value(u"call").isObject() && data.value(u"customer").isObject()) {
    try {
      CallerIdAssignment a{CallerIdCall::fromJson(data.value(u"call").toObject()),
                           POSCustomer::fromJson(data.value(u"customer").toObject())};
      // Success needs the answer to describe this very link: the same call, now matched, and the
      // same customer in both records. If call 7 was to get customer "a" and the answer names "b",
      // result stays empty and the method raises.
      if (a.call.id == callId && a.call.hasCustomer() && a.call.customerId == customerId && a.customer.id == customerId)
        result = a;
    } catch (const RecordFormatError&) {
    }
  }
  if (!result) {
    // This case is recognised by the server's wording, so a changed sentence there would lead to
    // the general message instead.
    if (reply.serverMessage && reply.serverMessage->contains(u"already linked to another customer"))
      throw PosCallerIdException(QStringLiteral("This number is already linked to another customer."), reply);
    throw PosCallerIdException(QStringLiteral("Could not save this number. Check the POS connection and try again."),
                               reply);
  }
  // Reached only once the link is confirmed; caches_ is optional and null by default.
  if (caches_) caches_->invalidateCustomers();
  co_return *result;
}

QJsonValue KitchenApi::data(const Answer& answer) {
  const ApiReply reply = ApiReply::from(answer);
  // A success without data gives JSON null, so callers never receive an undefined value.
  if (reply.success) return reply.data.isUndefined() ? QJsonValue() : reply.data;
  const QJsonValue error = reply.object().value(u"error");
  if (reply.isObject() && error.isObject()) {
    // An error object without a usable message gets a fixed sentence; an answer without any error
    // object is reported as an unreachable server.
    const QJsonValue m = error.toObject().value(u"message");
    throw PosKitchenException(rec::present(m) ? json::textOf(m) : QStringLiteral("Unable to update kitchen settings"),
                              reply);
  }
  throw PosKitchenException(QStringLiteral("Unable to reach the POS server. Try again."), reply);
}

// Lenient, unlike callsOf: a value that is not an array gives an empty list, and entries that are
// not objects are dropped.
QList<QJsonObject> KitchenApi::maps(const QJsonValue& value) {
  QList<QJsonObject> out;
  if (!value.isArray()) return out;
  for (const auto& e : value.toArray())
    if (e.isObject()) out.append(e.toObject());
  return out;
}

Task<QJsonValue> KitchenApi::get(QString path) { co_return data(co_await transport_.get(path)); }
Task<QJsonValue> KitchenApi::post(QString path, QJsonObject body) {
  co_return data(co_await transport_.post(path, body));
}
Task<QJsonValue> KitchenApi::put(QString path, QJsonObject body) {
  co_return data(co_await transport_.put(path, body));
}
// The returned value is dropped, but data() must still run because it raises on a refusal.
Task<void> KitchenApi::del(QString path) { data(co_await transport_.del(path)); }

Task<QList<QJsonObject>> KitchenApi::jobs(QString statusFilter) {
  QStringList statuses;
  // "attention" is a name of this client only and becomes two requests of up to 500 jobs each, so
  // the merged list can reach 1000.
  if (statusFilter == u"attention") statuses = {QStringLiteral("unknown"), QStringLiteral("failed")};
  else statuses = {statusFilter};
  QList<Task<QJsonValue>> fetches;
  for (const auto& s : statuses) {
    const QString path = s == u"all" ? QStringLiteral("kot/jobs?limit=500")
                                     : withQuery(QStringLiteral("kot/jobs?limit=500"), {{QStringLiteral("status"), s}});
    fetches.append(get(path));
  }
  QList<QJsonObject> all;
  std::exception_ptr firstFailure;
  // Every fetch is awaited even after one fails, and the first failure is raised afterwards, so a
  // partial list is never returned. TaskAbandoned is the exception: it leaves at once.
  for (auto& f : fetches) {
    try {
      const QJsonValue v = co_await f;
      all += maps(v);
    } catch (const TaskAbandoned&) {
      throw;
    } catch (...) {
      if (!firstFailure) firstFailure = std::current_exception();
    }
  }
  if (firstFailure) std::rethrow_exception(firstFailure);
  // The times are compared as text, so the order is right only while they share one format, as
  // "2024-05-02" sorts above "2024-05-01". Equal times keep their fetch order, unknown before
  // failed.
  std::stable_sort(all.begin(), all.end(), [](const QJsonObject& a, const QJsonObject& b) {
    return rec::text(a.value(u"createdAt")) > rec::text(b.value(u"createdAt"));
  });
  co_return all;
}

}  // namespace rv
