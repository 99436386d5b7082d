/*
 * Reads expense records and their period report from JSON into plain structs.
 * ExpenseReport::fromMap is the outermost reader: it passes each item to ExpenseModel::fromMap and
 * the totals to ExpenseReportSummary::fromMap, whose breakdowns go through buckets(). List entries
 * of the wrong shape are skipped, but a RecordFormatError raised inside one expense is not caught
 * here, so it ends the reading of the whole report. expenseCategoryLabel stands apart and turns a
 * category key into display text.
 */
#include "models/expense.h"

#include <QJsonArray>
#include <QRegularExpression>

#include "models/record_json.h"
#include "utils/json.h"

namespace rv {

namespace {

QDateTime requiredDate(const QJsonValue& v, const char* what) {
  const auto d = json::parseIsoDate(rec::text(v));
  if (!d) throw RecordFormatError(QStringLiteral("%1 is not a date").arg(QLatin1String(what)));
  return *d;
}

std::optional<QDateTime> optionalStrictDate(const QJsonValue& v, const char* what) {
  // Absence is accepted, a bad value is not: a paidAt left out stays unset, while one that is
  // there but cannot be parsed throws.
  if (!rec::present(v)) return std::nullopt;
  return requiredDate(v, what);
}

QList<ExpenseSummaryBucket> buckets(const QJsonValue& v) {
  QList<ExpenseSummaryBucket> out;
  if (!v.isArray()) return out;
  for (const auto& e : v.toArray())
    if (e.isObject()) out.append(ExpenseSummaryBucket::fromMap(e.toObject()));
  return out;
}

}  // namespace

ExpenseStaffInfo ExpenseStaffInfo::fromMap(const QJsonObject& o) {
  // Positional initialisation: the values must stay in the order in which the struct declares id,
  // name and role.
  return {rec::text(o.value(u"id")), rec::text(o.value(u"name")), rec::text(o.value(u"role"))};
}

ExpenseShiftInfo ExpenseShiftInfo::fromMap(const QJsonObject& o) {
  ExpenseShiftInfo s;
  s.id = rec::text(o.value(u"id"));
  s.status = rec::text(o.value(u"status"));
  s.openedAt = rec::date(o.value(u"openedAt"));
  s.closedAt = rec::date(o.value(u"closedAt"));
  // Left unset unless an object was sent, so "no staff" stays distinct from staff with blank
  // fields.
  if (o.value(u"staff").isObject()) s.staff = ExpenseStaffInfo::fromMap(o.value(u"staff").toObject());
  return s;
}

ExpenseModel ExpenseModel::fromMap(const QJsonObject& o) {
  ExpenseModel e;
  e.id = rec::text(o.value(u"id"));
  e.category = rec::text(o.value(u"category"));
  e.description = rec::text(o.value(u"description"));
  // These fallbacks overwrite the initialisers in the struct, so a changed default has to be
  // changed in both places.
  e.entryType = rec::text(o.value(u"entryType"), QStringLiteral("expense"));
  e.paymentSource = rec::text(o.value(u"paymentSource"), QStringLiteral("cash"));
  e.paymentStatus = rec::text(o.value(u"paymentStatus"), QStringLiteral("paid"));
  e.shiftId = rec::optText(o.value(u"shiftId"));
  e.supplierId = rec::optText(o.value(u"supplierId"));
  e.invoiceRef = rec::optText(o.value(u"invoiceRef"));
  e.paidBy = rec::optText(o.value(u"paidBy"));
  // A missing amount becomes 0; only a value of the wrong kind raises.
  e.amount = rec::strictIntCut(o.value(u"amount"), "amount").value_or(0);
  e.expenseDate = requiredDate(o.value(u"expenseDate"), "expenseDate");
  e.paidAt = optionalStrictDate(o.value(u"paidAt"), "paidAt");
  e.createdAt = optionalStrictDate(o.value(u"createdAt"), "createdAt");
  e.updatedAt = optionalStrictDate(o.value(u"updatedAt"), "updatedAt");
  if (o.value(u"paidByStaff").isObject()) e.paidByStaff = ExpenseStaffInfo::fromMap(o.value(u"paidByStaff").toObject());
  if (o.value(u"shift").isObject()) e.shift = ExpenseShiftInfo::fromMap(o.value(u"shift").toObject());
  for (const auto& a : rec::strictList(o.value(u"attachments"), "attachments")) e.attachments.append(json::textOf(a));
  return e;
}

ExpenseSummaryBucket ExpenseSummaryBucket::fromMap(const QJsonObject& o) {
  return {rec::text(o.value(u"key")), rec::text(o.value(u"label")),
          rec::strictIntCut(o.value(u"amount"), "amount").value_or(0),
          rec::strictIntCut(o.value(u"count"), "count").value_or(0)};
}

ExpenseReportSummary ExpenseReportSummary::fromMap(const QJsonObject& o) {
  ExpenseReportSummary s;
  // The key serves both for the lookup and as the field name in an error.
  auto n = [&](const char* key) { return rec::strictIntCut(o.value(QLatin1String(key)), key).value_or(0); };
  s.totalCount = n("totalCount");
  s.totalAmount = n("totalAmount");
  s.cashAmount = n("cashAmount");
  s.creditAmount = n("creditAmount");
  s.expenseAmount = n("expenseAmount");
  s.withdrawalAmount = n("withdrawalAmount");
  s.byCategory = buckets(o.value(u"byCategory"));
  s.byEntryType = buckets(o.value(u"byEntryType"));
  s.byStaff = buckets(o.value(u"byStaff"));
  s.byShift = buckets(o.value(u"byShift"));
  s.byDay = buckets(o.value(u"byDay"));
  return s;
}

ExpenseReport ExpenseReport::fromMap(const QJsonObject& o) {
  ExpenseReport r;
  if (o.value(u"items").isArray())
    for (const auto& e : o.value(u"items").toArray())
      if (e.isObject()) r.items.append(ExpenseModel::fromMap(e.toObject()));
  // The summary is taken as sent, not added up from the items; without one, its figures stay 0.
  if (o.value(u"summary").isObject()) r.summary = ExpenseReportSummary::fromMap(o.value(u"summary").toObject());
  return r;
}

QString expenseCategoryLabel(const QString& key) {
  // Trimming and lower-casing serve this comparison only, and the whole key must match:
  // "inventory_misc" becomes "Inventory Misc".
  if (key.trimmed().toLower() == u"inventory") return QStringLiteral("Raw Materials");
  static const QRegularExpression kSeparators(QStringLiteral("[_\\s-]+"));
  QStringList words;
  // Skipping empty parts drops the blank piece before a leading separator, so "_STAFF--meals"
  // gives "Staff Meals".
  for (const QString& piece : key.split(kSeparators, Qt::SkipEmptyParts))
    words.append(piece.left(1).toUpper() + piece.mid(1).toLower());
  return words.join(u' ');
}

}  // namespace rv
