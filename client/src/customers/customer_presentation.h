#pragma once
// The words and figures the customer and wallet screens show, kept apart
// from the controllers so that they can be checked as tables of cases.
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

#include "models/customer.h"
#include "posapi/pos_customers.h"

namespace rv::customers {

// The first letter of the trimmed name in upper case, "?" for a blank name.
QString badgeLetter(const QString& name);
// The text, or "—" when it is empty or only blanks.
QString orDash(const QString& text);
QString typeLabel(CustomerType type);

// The footer figures of a paged list: rows first..last of total, pages.
struct PagerFigures {
  qint64 first = 0;
  qint64 last = 0;
  int pageCount = 1;
};
PagerFigures pagerFigures(qint64 total, int page, int pageSize);

// How a wallet ledger entry reads in the Type column.
QString ledgerTypeLabel(const CustomerBalanceEntry& entry);

// The bounds of an order-history period around `now` (local time): from
// inclusive, to exclusive. Whole calendar days, so a day on which the clocks
// change still ends at the next midnight.
std::pair<std::optional<QDateTime>, std::optional<QDateTime>> periodBounds(CustomerOrderPeriod period,
                                                                           const QDateTime& now);

// What the customer forms type; the server keeps everything else.
struct CustomerFields {
  QString name;
  QString customerId;
  QString address;
  QString phone;
  QString email;
  QString taxNumber;
  CustomerType type = CustomerType::individual;
};
// The body of a new customer. No balance and no usage count: the server starts
// both at 0, and a balance changes only through the wallet's ledger.
QJsonObject addCustomerBody(const CustomerFields& fields, std::optional<qint64> licenseId);
// The body of an edit: the opened record with the edited fields, again
// without the balance and usage count that only the server keeps.
QJsonObject editCustomerBody(const POSCustomer& opened, const CustomerFields& fields);

// A customer as the views read it (the row of a table, the dialogs' input).
QVariantMap customerMap(const POSCustomer& customer);
// The customer of a map made by customerMap or by a picker (its JSON form); none when unreadable.
std::optional<POSCustomer> customerFromMap(const QVariantMap& map);

}  // namespace rv::customers

namespace rv::customers {
// The message a customers screen shows for a failure: the customers client's
// own message (the server's words), else the screen's fallback.
QString failureMessage(const std::exception_ptr& failure, const QString& fallback);
}  // namespace rv::customers
