#pragma once
// Running totals of the payments per account, UTC hour of their payment time and payment
// method, so that the reports over a month or a year that split takings by method read a few
// thousand rows instead of every payment.
//
// Like the order totals (order_hour_totals.h) an hour is the UTC hour of the stored time
// ("YYYY-MM-DD HH"), a report adds up the hours whole inside its span and reads the payments
// of the part-hours at its edges. Per hour and method: how many payments, the completed
// payments' amount and count, and the amount given back (refund and void entries, and
// payments refunded or voided) — the figures the reports sum. A payment whose time is text not
// in the form this server writes goes to the hour "~": while any sits there, the reports of
// that account read the payments. Triggers on payments keep the totals in step inside the
// transaction that writes the payment, whichever code writes it.
#include "db/schema.h"
#include "db/sqlite.h"

namespace pos::db {

const TableDef& PaymentHourTotalsTable();

// The names of the triggers that keep the table; a report reads it only when all are there.
const std::vector<std::string>& PaymentHourTriggers();

// The figures per hour and method, in this order: "payment_count, paid_count, paid, given_back".
inline constexpr int kPaymentHourFigureCount = 4;
std::string PaymentHourFigureColumns();
// The same figures summed over the payments aliased `row` ("COUNT(*), SUM(...), ...").
std::string PaymentHourFigureSums(const std::string& row);

// Drops and re-creates the triggers and recounts every account's totals from its payments, in
// one transaction.
void rebuildPaymentHourTotals(Database& db);

// Rebuilds when the table or a trigger is missing. Cheap when all is in place.
void ensurePaymentHourTotals(Database& db);

}  // namespace pos::db
