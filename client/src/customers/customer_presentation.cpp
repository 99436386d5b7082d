/*
 * Converts customer records, wallet entries and dates into what the screens show, and form input
 * into request bodies. Both bodies share putFields() for the typed fields and differ in where the
 * identity, status and timestamps come from. customerMap() lays display keys over a record's JSON
 * form, and customerFromMap() reads such a map back into a record. The functions keep no state,
 * and periodBounds() takes the current time as an argument.
 */
#include "customers/customer_presentation.h"

#include <algorithm>

#include "models/record_json.h"

namespace rv::customers {

QString badgeLetter(const QString& name) {
  const QString t = name.trimmed();
  return t.isEmpty() ? QStringLiteral("?") : t.left(1).toUpper();
}

QString orDash(const QString& text) { return text.trimmed().isEmpty() ? QStringLiteral("\u2014") : text; }

QString typeLabel(CustomerType type) {
  return type == CustomerType::business ? QStringLiteral("Business") : QStringLiteral("Individual");
}

// For 51 rows, page 3 and size 25, pageCount is (51 + 24) / 25 = 3, first is 51 and last is
// min(75, 51) = 51. An empty list keeps 0 to 0 and still counts one page. The size is raised to at
// least 1 so the division cannot be by zero.
PagerFigures pagerFigures(qint64 total, int page, int pageSize) {
  PagerFigures f;
  const qint64 size = std::max(pageSize, 1);
  f.pageCount = int(std::max<qint64>(1, (std::max<qint64>(total, 0) + size - 1) / size));
  if (total <= 0) return f;
  f.first = size * (page - 1) + 1;
  f.last = std::min(size * page, total);
  return f;
}

QString ledgerTypeLabel(const CustomerBalanceEntry& entry) {
  if (entry.kind == u"opening") return QStringLiteral("Opening balance");
  if (entry.kind == u"payment")
    return entry.balanceAfter < 0 ? QStringLiteral("Credit sale") : QStringLiteral("Wallet used");
  if (entry.kind == u"credit") {
    // Tested before the balance, so a reversal keeps its own label even when the customer was in
    // debt beforehand.
    if (entry.id.startsWith(u"order-payment:")) return QStringLiteral("Wallet / credit reversed");
    // Subtracting the amount gives the balance before the entry: 20 after a credit of 50 means it
    // stood at -30, so a debt was being paid. With 80 after the same credit it stood at 30, and
    // funds were added.
    if (entry.balanceAfter - entry.amount < 0) return QStringLiteral("Payment received");
    return QStringLiteral("Funds added");
  }
  return QStringLiteral("Adjustment");
}

std::pair<std::optional<QDateTime>, std::optional<QDateTime>> periodBounds(CustomerOrderPeriod period,
                                                                           const QDateTime& now) {
  const QDate today = now.toLocalTime().date();
  const QDate firstOfMonth(today.year(), today.month(), 1);
  switch (period) {
    case CustomerOrderPeriod::all: return {std::nullopt, std::nullopt};
    case CustomerOrderPeriod::today: return {today.startOfDay(), today.addDays(1).startOfDay()};
    case CustomerOrderPeriod::thisWeek: {
      const int weekday = today.dayOfWeek();  // Monday 1 .. Sunday 7
      // On a Wednesday, weekday is 3: the start is 2 days back, on Monday, and the end is 5 days
      // ahead, on the next Monday, which is itself excluded.
      return {today.addDays(1 - weekday).startOfDay(), today.addDays(8 - weekday).startOfDay()};
    }
    case CustomerOrderPeriod::thisMonth: return {firstOfMonth.startOfDay(), firstOfMonth.addMonths(1).startOfDay()};
    case CustomerOrderPeriod::lastMonth: return {firstOfMonth.addMonths(-1).startOfDay(), firstOfMonth.startOfDay()};
  }
  return {std::nullopt, std::nullopt};
}

namespace {

// Name and address each go out under two keys, which must carry the same value. Only the customer
// ID is trimmed here; the other texts are sent as given.
void putFields(QJsonObject& o, const CustomerFields& f) {
  o[QStringLiteral("customerId")] = f.customerId.trimmed();
  o[QStringLiteral("fullName")] = f.name;
  o[QStringLiteral("name")] = f.name;
  o[QStringLiteral("phone")] = f.phone;
  o[QStringLiteral("email")] = f.email;
  o[QStringLiteral("billingAddress")] = f.address;
  o[QStringLiteral("address")] = f.address;
  o[QStringLiteral("taxNumber")] = f.taxNumber;
  o[QStringLiteral("customerType")] = customerTypeName(f.type);
}

}  // namespace

QJsonObject addCustomerBody(const CustomerFields& fields, std::optional<qint64> licenseId) {
  QJsonObject o;
  o[QStringLiteral("id")] = QJsonValue::Null;
  o[QStringLiteral("licenseId")] = rec::orNull(licenseId);
  putFields(o, fields);
  o[QStringLiteral("status")] = QStringLiteral("active");
  o[QStringLiteral("createdAt")] = QJsonValue::Null;
  o[QStringLiteral("updatedAt")] = QJsonValue::Null;
  return o;
}

// Identity, licence, status and timestamps come from the opened record, so an edit sends them back
// unchanged; the rest comes from the form.
QJsonObject editCustomerBody(const POSCustomer& opened, const CustomerFields& fields) {
  QJsonObject o;
  o[QStringLiteral("id")] = rec::orNull(opened.id);
  o[QStringLiteral("licenseId")] = rec::orNull(opened.licenseId);
  putFields(o, fields);
  o[QStringLiteral("status")] = customerStatusName(opened.status);
  o[QStringLiteral("createdAt")] = rec::isoOrNull(opened.createdAt);
  o[QStringLiteral("updatedAt")] = rec::isoOrNull(opened.updatedAt);
  return o;
}

// The raw JSON keys stay beside the display ones, so that customerFromMap() can rebuild the
// record. A negative balance is a debt: -30 gives owes = true and a magnitude of 30, leaving the
// sign to the view.
QVariantMap customerMap(const POSCustomer& c) {
  QVariantMap m = c.toJson().toVariantMap();
  m[QStringLiteral("letter")] = badgeLetter(c.fullName);
  m[QStringLiteral("typeLabel")] = typeLabel(c.customerType);
  m[QStringLiteral("customerIdText")] = orDash(c.customerId);
  m[QStringLiteral("phoneText")] = orDash(c.phone);
  m[QStringLiteral("emailText")] = orDash(c.email);
  m[QStringLiteral("addressText")] = orDash(c.billingAddress);
  m[QStringLiteral("taxNumberText")] = orDash(c.taxNumber);
  m[QStringLiteral("owes")] = c.creditBalance < 0;
  m[QStringLiteral("balanceMagnitude")] = c.creditBalance < 0 ? -c.creditBalance : c.creditBalance;
  return m;
}

std::optional<POSCustomer> customerFromMap(const QVariantMap& map) {
  if (map.isEmpty()) return std::nullopt;
  try {
    return POSCustomer::fromJson(QJsonObject::fromVariantMap(map));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace rv::customers

namespace rv::customers {
// Rethrowing is how the stored exception's type is found. A customers client error with a blank
// message also yields the fallback. The pointer must hold an exception, as it does when taken with
// std::current_exception() inside a catch block.
QString failureMessage(const std::exception_ptr& failure, const QString& fallback) {
  try {
    std::rethrow_exception(failure);
  } catch (const CustomerApiException& e) {
    return e.message().trimmed().isEmpty() ? fallback : e.message();
  } catch (...) {
  }
  return fallback;
}
}  // namespace rv::customers
