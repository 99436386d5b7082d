/*
 * Reads shifts and their cash movements from JSON, writes them back, and works out the cash
 * figures. ShiftModel::fromMap loads the movements first, because the cash totals may be filled in
 * from them, then expected cash from those totals, and the difference last. The display methods
 * sum the movements afresh on each call and fall back to the stored totals only when there are no
 * movements.
 */
#include "models/shift.h"

#include <QJsonArray>

#include "models/record_json.h"
#include "utils/json.h"

namespace rv {

namespace {

// A value the server really sent: a number, or text that reads as one.
bool explicitValue(const QJsonObject& o, QStringView key) {
  // Tells a zero that was sent from a figure that was not, which the parsed amount alone cannot
  // show. fromMap relies on this to decide what to work out itself.
  const QJsonValue v = o.value(key);
  if (!rec::present(v)) return false;
  if (v.isDouble()) return true;
  bool ok = false;
  json::textOf(v).toDouble(&ok);
  return ok;
}

std::optional<QString> optionalText(const QJsonValue& v) { return rec::optText(v); }

// Amounts are added with the sign they carry; the result is 0 when no movement has the type.
qint64 sumOf(const QList<ShiftCashMovement>& ms, CashMovementType type) {
  qint64 sum = 0;
  for (const auto& m : ms)
    if (m.type == type) sum += m.amount;
  return sum;
}

}  // namespace

ShiftStatus shiftStatusFromServer(const std::optional<QString>& text) {
  // "OPEN" counts as open, but " open" with a leading space is closed, since the trimmed text is
  // used only for the blank test.
  if (text && !text->trimmed().isEmpty() && text->toLower() == u"open") return ShiftStatus::open;
  return ShiftStatus::closed;
}

// The match is exact, case included, so "Sale" becomes general, as does any unknown text.
CashMovementPurpose cashMovementPurposeFromServer(const std::optional<QString>& text) {
  if (!text) return CashMovementPurpose::general;
  if (*text == u"drawer_withdrawal") return CashMovementPurpose::drawerWithdrawal;
  if (*text == u"expense") return CashMovementPurpose::expense;
  if (*text == u"order_change") return CashMovementPurpose::orderChange;
  if (*text == u"sale") return CashMovementPurpose::sale;
  if (*text == u"refund") return CashMovementPurpose::refund;
  return CashMovementPurpose::general;
}

// These texts must stay in step with the ones ShiftCashMovement::fromMap compares against, or a
// written movement reads back as another type.
QString cashMovementTypeWireText(CashMovementType t) {
  switch (t) {
    case CashMovementType::cashIn: return QStringLiteral("cash_in");
    case CashMovementType::cashOut: return QStringLiteral("cash_out");
    case CashMovementType::sale: return QStringLiteral("sale");
    case CashMovementType::refund: return QStringLiteral("refund");
    case CashMovementType::expense: return QStringLiteral("expense");
  }
  return {};
}

QString cashMovementPurposeWireText(CashMovementPurpose p) {
  switch (p) {
    case CashMovementPurpose::general: return QStringLiteral("general");
    case CashMovementPurpose::drawerWithdrawal: return QStringLiteral("drawer_withdrawal");
    case CashMovementPurpose::expense: return QStringLiteral("expense");
    case CashMovementPurpose::orderChange: return QStringLiteral("order_change");
    case CashMovementPurpose::sale: return QStringLiteral("sale");
    case CashMovementPurpose::refund: return QStringLiteral("refund");
  }
  return {};
}

ShiftCashMovement ShiftCashMovement::fromMap(const QJsonObject& o) {
  ShiftCashMovement m;
  m.id = rec::text(o.value(u"id"));
  m.shiftId = rec::text(o.value(u"shiftId"));
  m.note = rec::text(o.value(u"note"));
  m.amount = rec::amount(o.value(u"amount"));
  const QString type = rec::text(o.value(u"type"));
  // "cash_in" has no test of its own: it lands in the last branch together with missing and
  // unknown types, which therefore count as manual cash in.
  m.type = type == u"cash_out"  ? CashMovementType::cashOut
           : type == u"sale"    ? CashMovementType::sale
           : type == u"refund"  ? CashMovementType::refund
           : type == u"expense" ? CashMovementType::expense
                                : CashMovementType::cashIn;
  m.purpose = cashMovementPurposeFromServer(optionalText(o.value(u"purpose")));
  m.referenceId = optionalText(o.value(u"referenceId"));
  m.createdById = optionalText(o.value(u"createdById"));
  m.createdAt = rec::date(o.value(u"createdAt"));
  return m;
}

QJsonObject ShiftCashMovement::toMap() const {
  QJsonObject o;
  o[QStringLiteral("id")] = id;
  o[QStringLiteral("shiftId")] = shiftId;
  o[QStringLiteral("amount")] = amount;
  o[QStringLiteral("type")] = cashMovementTypeWireText(type);
  o[QStringLiteral("purpose")] = cashMovementPurposeWireText(purpose);
  o[QStringLiteral("note")] = note;
  // An unset optional is written through orNull, so the key stays in the object.
  o[QStringLiteral("referenceId")] = rec::orNull(referenceId);
  o[QStringLiteral("createdById")] = rec::orNull(createdById);
  o[QStringLiteral("createdAt")] = rec::isoOrNull(createdAt);
  return o;
}

ShiftModel ShiftModel::fromMap(const QJsonObject& o) {
  ShiftModel s;
  const QJsonObject staff = o.value(u"staff").toObject();
  // Entries that are not objects are skipped, while a value that is not a list raises.
  for (const auto& e : rec::strictList(o.value(u"cashMovements"), "cashMovements"))
    if (e.isObject()) s.cashMovements.append(ShiftCashMovement::fromMap(e.toObject()));
  s.openingCash = rec::amount(o.value(u"openingCash"));
  s.totalSales = rec::amount(o.value(u"totalSales"));
  s.totalRefunds = rec::amount(o.value(u"totalRefunds"));
  s.totalExpenses = rec::amount(o.value(u"totalExpenses"));
  s.totalCardPayments = rec::amount(o.value(u"totalCardPayments"));
  s.totalCashIn = rec::amount(o.value(u"totalCashIn"));
  s.totalCashOut = rec::amount(o.value(u"totalCashOut"));
  const bool hasMovements = !s.cashMovements.isEmpty();
  if (hasMovements) {
    // A total of 0 is replaced even if the server sent it, but any other sent total stands. Refund
    // and expense movements are not added to either total; expected cash subtracts those through
    // their own fields.
    if (s.totalCashIn == 0) s.totalCashIn = s.manualCashIn() + s.cashSalesIn();
    if (s.totalCashOut == 0) s.totalCashOut = sumOf(s.cashMovements, CashMovementType::cashOut);
  }
  s.expectedCash = rec::amount(o.value(u"expectedCash"));
  // A sent figure is kept unless it is 0 and there are movements. Example: opening 10000, cash in
  // 2500, cash out 1000, refunds 500 and no expenses give 11000. Cash sales enter through
  // totalCashIn when it was filled in above, so totalSales has no place in the sum.
  if (!explicitValue(o, u"expectedCash") || (hasMovements && s.expectedCash == 0))
    s.expectedCash = s.openingCash + s.totalCashIn - s.totalCashOut - s.totalRefunds - s.totalExpenses;
  s.closingCash = rec::amount(o.value(u"closingCash"));
  s.difference = rec::amount(o.value(u"difference"));
  // Negative means less was counted than expected: 10800 against 11000 gives -200. A sent 0 is
  // kept when closingCash was sent too, as the drawer may really balance. This has to follow
  // expectedCash, which may just have been worked out.
  if (!explicitValue(o, u"difference") || (!explicitValue(o, u"closingCash") && hasMovements && s.difference == 0))
    s.difference = s.closingCash - s.expectedCash;
  s.id = rec::text(rec::first(o, {u"id", u"shiftId"}));
  // The shift's own staffId wins over the id inside the staff object.
  s.staffId = rec::text(rec::present(o.value(u"staffId")) ? o.value(u"staffId") : staff.value(u"id"));
  const QString name = rec::text(staff.value(u"name"));
  // staffName stays unset rather than holding an empty text.
  if (!name.isEmpty()) s.staffName = name;
  s.status = shiftStatusFromServer(optionalText(o.value(u"status")));
  s.deviceId = optionalText(o.value(u"deviceId"));
  s.openedAt = rec::date(rec::first(o, {u"openedAt", u"createdAt"}));
  s.closedAt = rec::date(o.value(u"closedAt"));
  s.openingNotes = rec::text(o.value(u"openingNotes"));
  s.closingNotes = rec::text(o.value(u"closingNotes"));
  return s;
}

// Figures that fromMap worked out are written like sent ones, so a later read takes the non-zero
// ones as given instead of deriving them again.
QJsonObject ShiftModel::toMap() const {
  QJsonObject o;
  o[QStringLiteral("id")] = id;
  o[QStringLiteral("staffId")] = staffId;
  // The staff id is written both here and at the top level, the two places fromMap looks for it.
  o[QStringLiteral("staff")] =
      QJsonObject{{QStringLiteral("id"), staffId}, {QStringLiteral("name"), rec::orNull(staffName)}};
  o[QStringLiteral("status")] = status == ShiftStatus::open ? QStringLiteral("open") : QStringLiteral("closed");
  o[QStringLiteral("deviceId")] = rec::orNull(deviceId);
  o[QStringLiteral("openedAt")] = rec::isoOrNull(openedAt);
  o[QStringLiteral("closedAt")] = rec::isoOrNull(closedAt);
  o[QStringLiteral("openingCash")] = openingCash;
  o[QStringLiteral("expectedCash")] = expectedCash;
  o[QStringLiteral("closingCash")] = closingCash;
  o[QStringLiteral("difference")] = difference;
  o[QStringLiteral("totalSales")] = totalSales;
  o[QStringLiteral("totalCashIn")] = totalCashIn;
  o[QStringLiteral("totalCashOut")] = totalCashOut;
  o[QStringLiteral("totalCardPayments")] = totalCardPayments;
  o[QStringLiteral("totalRefunds")] = totalRefunds;
  o[QStringLiteral("totalExpenses")] = totalExpenses;
  o[QStringLiteral("openingNotes")] = openingNotes;
  o[QStringLiteral("closingNotes")] = closingNotes;
  QJsonArray ms;
  for (const auto& m : cashMovements) ms.append(m.toMap());
  o[QStringLiteral("cashMovements")] = ms;
  return o;
}

qint64 ShiftModel::manualCashIn() const { return sumOf(cashMovements, CashMovementType::cashIn); }
qint64 ShiftModel::cashSalesIn() const { return sumOf(cashMovements, CashMovementType::sale); }
// Movements win here even over a non-zero total, unlike in fromMap. With totalCashIn 5000 and
// movements of 2000 cash in and 2500 sale, this gives 4500.
qint64 ShiftModel::displayCashIn() const {
  return cashMovements.isEmpty() ? totalCashIn : manualCashIn() + cashSalesIn();
}
// Refund and expense movements are left out, so a shift with only those shows 0 whatever
// totalCashOut holds.
qint64 ShiftModel::displayCashOut() const {
  return cashMovements.isEmpty() ? totalCashOut : sumOf(cashMovements, CashMovementType::cashOut);
}

}  // namespace rv
