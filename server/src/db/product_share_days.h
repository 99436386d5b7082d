#pragma once
// A product's kept line shares (order_product_shares.h) summed per UTC day and month, so that
// its statistics over a year read a few hundred rows, and only the part-days at the edges of
// its business days or months read the shares of their lines (a best seller sells thousands
// of lines a day).
//
// order_product_share_days keeps, per account, product and period (the UTC day "2026-03-09",
// and the UTC month with an "m" in front, "m2026-03", which sorts after every day), rows by key:
//  - "v" and the size the line names ("v" alone for a line without one): how many lines, their
//    units, units given back, net sales (each line's share, floored at 0), the stored cost of
//    the units kept of the lines that carry a cost, the units kept of those that do not (the
//    report costs them at the size's cost of the day), how many lines the statistics would
//    read from the lines instead (`odd`: unsure shares, figures that are not whole numbers),
//    and the number of distinct orders with a line of that size;
//  - "": the number of distinct orders with a line of the product;
//  - "b" and a size: the orders that have both a line of that size and a line without one
//    (a line without a size counts under the product's default size, and an order with both
//    counts once there).
// An order has one creation time, so distinct orders of periods add up. An order whose time is
// text in another form than this server writes sits under "~"; while a product has one there,
// its statistics read the shares. Triggers on order_product_shares keep the sums in the
// transaction that writes a share, whatever writes it; they never fail a write (a sum past
// 64 bits becomes a real number, which the report reads as "ask the shares").
#include "db/schema.h"
#include "db/sqlite.h"

namespace pos::db {

const TableDef& ProductShareDaysTable();
const std::vector<std::string>& ProductShareDayTriggers();

// The figures of a "v" row, in this order.
inline constexpr int kShareDayFigureCount = 7;
std::string ShareDayFigureColumns();  // "lines, quantity, returned, net_sales, costed, uncosted, odd"

// Drops the triggers (a recount of the shares is quicker without them; rebuild makes them again).
void dropProductShareDayTriggers(Database& db);

// Drops and re-creates the triggers and recounts the sums from the shares, in one transaction.
void rebuildProductShareDays(Database& db);

// Rebuilds when the table or a trigger is missing. Cheap when all is in place.
void ensureProductShareDays(Database& db);

}  // namespace pos::db
