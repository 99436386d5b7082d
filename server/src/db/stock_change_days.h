#pragma once
// The stock movements' quantities summed per account, UTC day and stock record, so that the
// products report's stock at a month's start and end (today's stock less what moved since)
// reads a few rows per record and day instead of every movement from the month's first day
// to now (a café that counts its stock writes one with every line it sells).
//
// stock_change_days keeps each sum twice, under the UTC day ("2026-03-09") and under the UTC
// month with an "m" in front ("m2026-03", after every day), with the number of movements and
// of those whose quantity is not a whole number (`odd`: the report then reads the movements).
// A movement whose time is text in another form than this server writes sits under "~"; while
// any does, the account's report reads the movements. A movement without an account, a stock
// record or a time in text is never summed by the report and is left out. Triggers on
// inventory_movements keep the sums in the transaction that writes a movement, whoever writes
// it; they never fail a write (a sum past 64 bits becomes a real number, read as "ask the
// movements").
#include "db/schema.h"
#include "db/sqlite.h"

namespace pos::db {

const TableDef& StockChangeDaysTable();
const std::vector<std::string>& StockChangeDayTriggers();

// Drops and re-creates the triggers and recounts the sums from the movements, in one
// transaction.
void rebuildStockChangeDays(Database& db);

// Rebuilds when the table or a trigger is missing. Cheap when all is in place.
void ensureStockChangeDays(Database& db);

}  // namespace pos::db
