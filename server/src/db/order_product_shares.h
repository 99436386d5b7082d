#pragma once
// Each completed order's lines with their share of what the order really took, so that a
// product's statistics over a month or a year read one row per line of the product instead of
// every order that sold it with all its lines and refunds.
//
// A line's share is the order's takings without tax, fees and rounding, spread over its lines
// in proportion to what each line asked (less its tax when the prices held it), by running
// sums so the shares add up to the takings; less what refunds of the line gave back; less its
// part of the refunds given back by amount alone, spread the same way over what is left. The
// row keeps the line's units, the units given back (never more than it sold) and its stored
// unit cost; a size's current cost stands in for a missing one when the report is made.
//
// Triggers on orders, order_items, order_refunds and order_refund_lines recount an order's
// rows in the transaction that writes any of them, whatever code writes it. The arithmetic is
// exact for orders whose amounts lie within ±3,000,000,000 minor units; an order beyond that,
// or with an amount that is not a whole number, is marked `unsure` and the statistics of its
// products read its lines instead. The triggers never fail a write: nothing in them can
// overflow into an error.
#include "db/schema.h"
#include "db/sqlite.h"

namespace pos::db {

const TableDef& OrderProductSharesTable();

// The names of the triggers that keep the table; a report reads it only when all are in place.
const std::vector<std::string>& OrderProductShareTriggers();

// Drops and re-creates the triggers and recounts the table from every order, in one transaction.
void rebuildOrderProductShares(Database& db);

// Rebuilds when the table or a trigger is missing. Cheap when all is in place.
void ensureOrderProductShares(Database& db);

}  // namespace pos::db
