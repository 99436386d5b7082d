/*
 * Reads a shift and its cash movements from the server's JSON and writes them back under the same
 * keys. ShiftModel::fromMap works in a fixed order: movements first, then the totals that may be
 * filled from them, then expected and closing cash, and last the difference that rests on both.
 * The text and enum converters hold the wire spellings, and unknown texts fall back to a default
 * instead of failing.
 */
#include "models/shift.h"

#include <QJsonArray>

#include "utils/json.h"

namespace rv {
namespace {

// A number or a decimal text of minor units; anything else is 0.
qint64 amountOf(const QJsonValue& v) { return json::readInt64(v).value_or(0); }
// Tells a sent 0 from a key left out, which amountOf both turns into 0. A value that cannot be
// read as a number counts as not given.
bool isExplicit(const QJsonObject& m, const char* key) {
  const QJsonValue v = m.value(QLatin1String(key));
  return !v.isNull() && !v.isUndefined() && json::readInt64(v).has_value();
}
// Keeps "not given" apart from an empty text.
std::optional<QString> optionalText(const QJsonValue& v) {
  if (v.isNull() || v.isUndefined()) return std::nullopt;
  return json::textOf(v);
}
std::optional<QDateTime> dateOf(const QJsonValue& v) {
  if (v.isNull() || v.isUndefined()) return std::nullopt;
  return json::parseIsoDate(json::textOf(v));
}
// An unset date becomes JSON null, so the key is still written; dateOf reads null back as unset.
QJsonValue isoOrNull(const std::optional<QDateTime>& d) {
  return d ? QJsonValue(d->toString(Qt::ISODateWithMs)) : QJsonValue();
}
QJsonValue textOrNull(const std::optional<QString>& t) { return t ? QJsonValue(*t) : QJsonValue(); }

}  // namespace

// Trimming serves the blank test alone: "OPEN" is open, but " open " keeps its blanks in the
// comparison and reads as closed.
ShiftStatus shiftStatusFromServer(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return ShiftStatus::closed;
  return text->toLower() == u"open" ? ShiftStatus::open : ShiftStatus::closed;
}

// Case counts here, unlike in the status: "Expense" gives general.
CashMovementPurpose cashMovementPurposeFromServer(const std::optional<QString>& text) {
  if (!text) return CashMovementPurpose::general;
  if (*text == u"drawer_withdrawal") return CashMovementPurpose::drawerWithdrawal;
  if (*text == u"expense") return CashMovementPurpose::expense;
  if (*text == u"order_change") return CashMovementPurpose::orderChange;
  if (*text == u"sale") return CashMovementPurpose::sale;
  if (*text == u"refund") return CashMovementPurpose::refund;
  return CashMovementPurpose::general;
}

// The spellings must match those ShiftCashMovement::fromMap compares with, or a movement would
// change type on a round trip. The last return is reached only by a value outside the enum.
QString toServerText(CashMovementType t) {
  switch (t) {
    case CashMovementType::cashIn: return QStringLiteral("cash_in");
    case CashMovementType::cashOut: return QStringLiteral("cash_out");
    case CashMovementType::sale: return QStringLiteral("sale");
    case CashMovementType::refund: return QStringLiteral("refund");
    case CashMovementType::expense: return QStringLiteral("expense");
  }
  return QStringLiteral("cash_in");
}

QString toServerText(CashMovementPurpose p) {
  switch (p) {
    case CashMovementPurpose::general: return QStringLiteral("general");
    case CashMovementPurpose::drawerWithdrawal: return QStringLiteral("drawer_withdrawal");
    case CashMovementPurpose::expense: return QStringLiteral("expense");
    case CashMovementPurpose::orderChange: return QStringLiteral("order_change");
    case CashMovementPurpose::sale: return QStringLiteral("sale");
    case CashMovementPurpose::refund: return QStringLiteral("refund");
  }
  return QStringLiteral("general");
}

ShiftCashMovement ShiftCashMovement::fromMap(const QJsonObject& m) {
  ShiftCashMovement c;
  c.id = json::textOf(m.value(u"id"));
  c.shiftId = json::textOf(m.value(u"shiftId"));
  c.amount = amountOf(m.value(u"amount"));
  const QString type = json::textOf(m.value(u"type"));
  // There is no branch for "cash_in": an absent or unknown type keeps the member's default,
  // cashIn, and so counts in manualCashIn.
  if (type == u"cash_out") c.type = CashMovementType::cashOut;
  else if (type == u"sale") c.type = CashMovementType::sale;
  else if (type == u"refund") c.type = CashMovementType::refund;
  else if (type == u"expense") c.type = CashMovementType::expense;
  c.purpose = cashMovementPurposeFromServer(optionalText(m.value(u"purpose")));
  c.note = json::textOf(m.value(u"note"));
  c.referenceId = optionalText(m.value(u"referenceId"));
  c.createdById = optionalText(m.value(u"createdById"));
  c.createdAt = dateOf(m.value(u"createdAt"));
  return c;
}

QJsonObject ShiftCashMovement::toMap() const {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("shiftId"), shiftId},
          {QStringLiteral("amount"), amount},
          {QStringLiteral("type"), toServerText(type)},
          {QStringLiteral("purpose"), toServerText(purpose)},
          {QStringLiteral("note"), note},
          {QStringLiteral("referenceId"), textOrNull(referenceId)},
          {QStringLiteral("createdById"), textOrNull(createdById)},
          {QStringLiteral("createdAt"), isoOrNull(createdAt)}};
}

ShiftModel ShiftModel::fromMap(const QJsonObject& m) {
  ShiftModel s;
  // A `staff` that is not an object is replaced by an empty one, so the lookups of its id and name
  // below find nothing instead of failing.
  const QJsonValue staffValue = m.value(u"staff");
  const QJsonObject staff = staffValue.isObject() ? staffValue.toObject() : QJsonObject();
  // Must come before the totals, which may be summed from these movements. A missing or non-array
  // value gives no movements, and elements that are not objects are skipped.
  for (const QJsonValue& v : m.value(u"cashMovements").toArray())
    if (v.isObject()) s.cashMovements.append(ShiftCashMovement::fromMap(v.toObject()));

  s.openingCash = amountOf(m.value(u"openingCash"));
  s.totalSales = amountOf(m.value(u"totalSales"));
  s.totalRefunds = amountOf(m.value(u"totalRefunds"));
  s.totalExpenses = amountOf(m.value(u"totalExpenses"));
  s.totalCardPayments = amountOf(m.value(u"totalCardPayments"));
  s.totalCashIn = amountOf(m.value(u"totalCashIn"));
  s.totalCashOut = amountOf(m.value(u"totalCashOut"));
  const bool hasMovements = !s.cashMovements.isEmpty();
  // A total of 0 is taken as left out and summed from the movements; any other figure from the
  // server stands. With a cash-in of 500, a sale of 1200 and no totalCashIn, the total becomes
  // 1700. Refund and expense movements enter neither sum.
  if (hasMovements) {
    if (s.totalCashIn == 0) s.totalCashIn = s.manualCashIn() + s.cashSalesIn();
    if (s.totalCashOut == 0) {
      for (const auto& c : s.cashMovements)
        if (c.type == CashMovementType::cashOut) s.totalCashOut += c.amount;
    }
  }
  // The server keeps the expected cash of every shift, open ones included, and
  // leaves the key out when it is 0: an absent figure is 0. Working it out here
  // from the totals took refunds of every method (card ones too) out of the
  // drawer, and the till, the slip and the server then disagreed.
  s.expectedCash = amountOf(m.value(u"expectedCash"));
  s.closingCash = amountOf(m.value(u"closingCash"));
  s.difference = amountOf(m.value(u"difference"));
  // Derived when no difference was sent: closing 9800 against expected 10000 gives -200. A sent 0
  // is also replaced when movements exist but no closing cash was given, so expected 1500 then
  // gives -1500. A 0 sent together with a closing cash is kept. Both cash figures must be read
  // before this.
  if (!isExplicit(m, "difference") ||
      (!isExplicit(m, "closingCash") && hasMovements && s.difference == 0))
    s.difference = s.closingCash - s.expectedCash;

  // The fallback to `shiftId` depends on `id` being absent or null; an empty text in `id` does not
  // trigger it.
  const QJsonValue id = m.value(u"id");
  s.id = json::textOf(id.isNull() || id.isUndefined() ? m.value(u"shiftId") : id);
  // The top-level id wins over the one in the nested staff map.
  const QJsonValue staffId = m.value(u"staffId");
  s.staffId = json::textOf(staffId.isNull() || staffId.isUndefined() ? staff.value(u"id") : staffId);
  const QString name = json::textOf(staff.value(u"name"));
  // An empty name leaves staffName unset, so toMap writes null for it.
  if (!name.isEmpty()) s.staffName = name;
  s.status = shiftStatusFromServer(optionalText(m.value(u"status")));
  s.deviceId = optionalText(m.value(u"deviceId"));
  s.openedAt = dateOf(m.value(u"openedAt"));
  // createdAt stands in only when openedAt is absent or null. An opening time that is present but
  // unreadable stays unset, not replaced by another moment.
  if (!s.openedAt && (m.value(u"openedAt").isNull() || m.value(u"openedAt").isUndefined()))
    s.openedAt = dateOf(m.value(u"createdAt"));
  s.closedAt = dateOf(m.value(u"closedAt"));
  s.openingNotes = json::textOf(m.value(u"openingNotes"));
  s.closingNotes = json::textOf(m.value(u"closingNotes"));
  return s;
}

// The staff name goes only into the nested map, the one place fromMap looks for it. Difference and
// closing cash are both written even when 0, so reading the map back keeps the difference instead
// of deriving it again.
QJsonObject ShiftModel::toMap() const {
  QJsonArray movements;
  for (const auto& c : cashMovements) movements.append(c.toMap());
  return {{QStringLiteral("id"), id},
          {QStringLiteral("staffId"), staffId},
          {QStringLiteral("staff"), QJsonObject{{QStringLiteral("id"), staffId}, {QStringLiteral("name"), textOrNull(staffName)}}},
          {QStringLiteral("status"), isOpen() ? QStringLiteral("open") : QStringLiteral("closed")},
          {QStringLiteral("deviceId"), textOrNull(deviceId)},
          {QStringLiteral("openedAt"), isoOrNull(openedAt)},
          {QStringLiteral("closedAt"), isoOrNull(closedAt)},
          {QStringLiteral("openingCash"), openingCash},
          {QStringLiteral("expectedCash"), expectedCash},
          {QStringLiteral("closingCash"), closingCash},
          {QStringLiteral("difference"), difference},
          {QStringLiteral("totalSales"), totalSales},
          {QStringLiteral("totalCashIn"), totalCashIn},
          {QStringLiteral("totalCashOut"), totalCashOut},
          {QStringLiteral("totalCardPayments"), totalCardPayments},
          {QStringLiteral("totalRefunds"), totalRefunds},
          {QStringLiteral("totalExpenses"), totalExpenses},
          {QStringLiteral("openingNotes"), openingNotes},
          {QStringLiteral("closingNotes"), closingNotes},
          {QStringLiteral("cashMovements"), movements}};
}

// Amounts are added as they stand, with no sign applied by type; no matching movement gives 0.
qint64 ShiftModel::manualCashIn() const {
  qint64 sum = 0;
  for (const auto& c : cashMovements)
    if (c.type == CashMovementType::cashIn) sum += c.amount;
  return sum;
}

qint64 ShiftModel::cashSalesIn() const {
  qint64 sum = 0;
  for (const auto& c : cashMovements)
    if (c.type == CashMovementType::sale) sum += c.amount;
  return sum;
}

// Any movement at all switches to the sums: a server total of 5000 with movements of 300 cash in
// and 700 sale shows 1000.
qint64 ShiftModel::displayCashIn() const { return cashMovements.isEmpty() ? totalCashIn : manualCashIn() + cashSalesIn(); }

// Once there are movements, only cash-out ones count, so a shift with nothing but sales shows 0
// whatever totalCashOut holds.
qint64 ShiftModel::displayCashOut() const {
  if (cashMovements.isEmpty()) return totalCashOut;
  qint64 sum = 0;
  for (const auto& c : cashMovements)
    if (c.type == CashMovementType::cashOut) sum += c.amount;
  return sum;
}

}  // namespace rv
