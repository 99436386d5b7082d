#pragma once
// Running totals of the counted orders per account, hour and staff member, so that the reports
// over a month or a year read a few thousand rows instead of every order.
//
// An hour is a UTC hour of the stored creation time ("YYYY-MM-DD HH"), not a business day: the
// shop's business day follows its closing time and the server's zone, which may change after
// the sale, while a UTC hour never does, so no setting can make the totals stale. A report adds
// up the hours that lie whole inside its span and reads the orders of the part-hours at its
// edges (order_hour_totals in service/reports).
//
// Triggers on orders keep the totals in step inside the transaction that writes the order,
// whichever code writes it (a sale, a payment, a refund, a void, a cancellation, a deletion,
// an edit, a synchronised order). An order counts when it is live, neither cancelled nor voided
// and its creation time is text. An order whose creation time is not in the form this server
// writes goes to the hour "~": while any counted order sits there, the reports of that account
// read the orders instead.
#include "db/schema.h"
#include "db/sqlite.h"

namespace pos::db {

inline constexpr const char* kOddHour = "~";

const TableDef& OrderHourTotalsTable();

// The figures kept per hour, in this order, and the statement text that sums them over the
// counted orders aliased `row` the way the totals count them.
inline constexpr int kOrderHourFigureCount = 8;
std::string OrderHourFigureColumns();  // "gross, discounts, refunds, net, tax, grand, rounding, sales_base"
std::string OrderHourFigureSums(const std::string& row);  // "SUM(...), SUM(...), ..."
// A statement template with every "X." written for the row named `row` (NEW, OLD or an alias).
std::string ForRow(const std::string& text, const std::string& row);
// A trigger's condition that one of the comma-separated columns changed (OLD.c IS NOT NEW.c),
// with kTypesToo also a change of a value's type (3 and 3.0 are equal, but only one of them is
// a whole number as stored).
inline constexpr bool kTypesToo = true;
std::string ColumnsChanged(const std::string& columns, bool typesToo = false);
// The UTC hour ("YYYY-MM-DD HH") of the time in `column` of the template row "X", as written by
// this server ("YYYY-MM-DD HH:MM:SS.fffffffff+00:00") and within that hour's first and last
// instant as the reports bound it; kOddHour for any other text.
std::string UtcHourOfColumn(const std::string& column);
// The hour of an order aliased `row` ("YYYY-MM-DD HH" or kOddHour), and whether it counts.
std::string OrderHourOf(const std::string& row);
std::string OrderCountedOf(const std::string& row);

// Drops and re-creates the triggers and recounts every account's totals from its orders, in
// one transaction.
void rebuildOrderHourTotals(Database& db);

// Rebuilds the totals when their table or any of their triggers is missing (a file of an
// older version, or one whose triggers were removed by hand). Cheap when all is in place.
void ensureOrderHourTotals(Database& db);

}  // namespace pos::db
