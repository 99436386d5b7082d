#pragma once
// Running totals of the counted orders' lines per account and UTC day, so that the reports
// over a month or a year that add up lines (top products and categories, the cost of goods,
// units sold for the stock report) read a few rows per day instead of every line.
//
// Two tables:
//  - order_line_day_totals: per day, product and size (variant_key: "" for a line without a
//    size, "v" followed by the size's id otherwise) the sums of its lines: how many, units,
//    units sold (a negative quantity counts none), amount (total less discount), the stored
//    cost of the lines that carry one, and the units and count of the lines that do not (they
//    are costed at the size's current cost when the report is made).
//  - order_line_day_orders: per day the number of distinct orders with a line of a product
//    (kind "p", key the product) and with a line of a category (kind "c", key the category id
//    the product has now, "" for none). An order has one day, so the distinct counts of days
//    add up; a category's order count cannot be made from its products' counts (one order
//    with two coffees counts once), so it is kept on its own. Beside them, per day the number
//    of lines sold under each name of a product (kind "n", key LineNameKey), so that the
//    greatest name a product's lines of a span carry is read from a few rows.
//
// Every figure is kept twice: under the UTC day ("2026-03-09") and under the UTC month with an
// "m" in front ("m2026-03"), which sorts after every day, so a range of days never meets a
// month row. A year reads its whole months (a catalogue of 2,000 products that sell every day
// makes ~360,000 day rows a year, but ~24,000 month rows) and the days at its two edges.
//
// The day is the UTC day of the order's stored creation time, "~" for a time not in the form
// this server writes (see order_hour_totals.h: while such a counted order of an account has
// lines, its line reports read the lines). Triggers on orders, order_items and products keep
// both tables exact in the transaction that writes the row, whatever code writes it: a sale,
// a void, a refund, a deleted or edited line, a moved order, a product given another category.
#include "db/schema.h"
#include "db/sqlite.h"

namespace pos::db {

const TableDef& OrderLineDayTotalsTable();
const TableDef& OrderLineDayOrdersTable();

// The names of the triggers that keep the tables; a report reads the tables only when all
// are in place.
const std::vector<std::string>& OrderLineDayTriggers();

// The line figures per (product, variant_key), in this order.
inline constexpr int kLineDayFigureCount = 7;
std::string LineDayFigureColumns();  // "line_count, quantity, sold_quantity, amount, ..."
// The same figures of one line aliased `line`, as the table counts them (each a whole number
// for a sound line; NULLs count as nothing).
std::string LineDayFigureValues(const std::string& line);
// A line's variant_key.
std::string LineDayVariantKey(const std::string& line);
// The key of a line's name count: the byte length of the product id, ":", the product id and
// the name; a name that is not text stands as char(127) (the reports then read the lines).
std::string LineNameKey(const std::string& line);

// Drops and re-creates the triggers and recounts both tables from the orders and their lines,
// in one transaction.
void rebuildOrderLineDayTotals(Database& db);

// Rebuilds when a table or a trigger is missing. Cheap when all is in place.
void ensureOrderLineDayTotals(Database& db);

// The order lines that completed refunds gave units of back, one row per line, so that the
// cost of the goods given back over a span (and the units the stock report takes off its
// sales) is one range of a small table rather than a look-up of each refunded line and its
// order among every line and order the shop has: order_line_returns holds the line's order's
// account, creation time, status and whether it is live, the line's product, size, units and
// stored cost, and over the completed refunds of the order's account: the units they gave
// back (the sum of their whole-number units from 0 to 2^31 - 1), how many of their units are
// anything else (odd_quantities: the reports then read the refunds) and the earliest of their
// times (a time that is not one stands as ''), so that a report over refunds made since an
// instant knows whether all of them were. Triggers on order_refund_lines, order_refunds,
// order_items and orders recount a line's row in the transaction that writes any of them.
const TableDef& OrderLineReturnsTable();
const std::vector<std::string>& OrderLineReturnTriggers();

// Drops and re-creates the triggers and recounts the table, in one transaction.
void rebuildOrderLineReturns(Database& db);

// Rebuilds when the table or a trigger is missing. Cheap when all is in place.
void ensureOrderLineReturns(Database& db);

}  // namespace pos::db
