#pragma once
// Running sums of the cash the sales' drawer movements took in, per account and UTC hour of
// the movement, so that the reconciliation finds the change handed back from a span's cash
// sales (what their movements took in above their payments) from a few thousand rows instead
// of every cash sale of the span.
//
// An hour is the UTC hour of the stored time ("YYYY-MM-DD HH"), as the order and payment
// totals keep it (order_hour_totals.h): a report adds up the hours whole inside its span and
// reads the movements of the part-hours at its edges. A movement counts when it is of type
// 'sale', has an account and a text time; one whose time is text not in the form this server
// writes goes to the hour "~", and while any sits there the account's reconciliation reads the
// movements. Per hour: the whole-number amounts summed (`taken`), how many movements
// (`movements`), and how many whose amount is not a whole number (`odd`: that hour is then read
// from its movements). Triggers on cash_movements keep the sums in step inside the transaction
// that writes the movement, whichever code writes it; a movement of another type costs its
// write nothing. The triggers never fail a write: a sum past 64 bits becomes a real number,
// and the report then reads the movements.
#include "db/schema.h"
#include "db/sqlite.h"

namespace pos::db {

const TableDef& CashSaleHoursTable();

// The names of the triggers that keep the table; a report reads it only when all are there.
const std::vector<std::string>& CashSaleHourTriggers();

// Drops and re-creates the triggers and recounts every account's sums from its movements, in
// one transaction.
void rebuildCashSaleHours(Database& db);

// Rebuilds when the table or a trigger is missing. Cheap when all is in place.
void ensureCashSaleHours(Database& db);

}  // namespace pos::db
