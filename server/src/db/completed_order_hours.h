#pragma once
// Running sums of the completed orders per account, UTC hour of creation and staff member who
// opened them, so that the completed orders of each day of a year (GET /v1/reports/days) come
// from a few thousand rows instead of a range of the orders for every day.
//
// An hour is the UTC hour of the stored creation time ("YYYY-MM-DD HH"), as the order totals
// keep it (order_hour_totals.h): a report adds up the hours that lie whole inside one of its
// days and reads the orders of an hour that a day's bound cuts. An order counts when it is live,
// its status is 'completed', it has an account and its creation time is text; one whose time is
// text not in the form this server writes goes to the hour "~", and while any sits there the
// account's days are read from the orders. Per hour: how many orders (`order_count`), the sum of
// their stored net that is a whole number (`net`), and how many whose stored net is neither a
// whole number nor empty (`odd`: the days of that hour are then read from their orders).
// Triggers on orders keep the sums in step inside the transaction that writes the order,
// whichever code writes it; an order that is not completed before or after a change costs
// that change nothing. The triggers never fail a write: a sum past 64 bits becomes a real
// number, and the days of that hour are then read from their orders.
#include "db/schema.h"
#include "db/sqlite.h"

namespace pos::db {

const TableDef& CompletedOrderHoursTable();

// The names of the triggers that keep the table; a report reads it only when all are there.
const std::vector<std::string>& CompletedOrderHourTriggers();

// Drops and re-creates the triggers and recounts every account's sums from its orders, in one
// transaction.
void rebuildCompletedOrderHours(Database& db);

// Rebuilds when the table or a trigger is missing (a file of an earlier version). Cheap when
// all is in place.
void ensureCompletedOrderHours(Database& db);

}  // namespace pos::db
