#pragma once
// Steps that bring data stored by older schema versions in line. Each one is
// repeatable: it finds nothing to do on data it already changed.
#include "db/sqlite.h"
#include "util/clock.h"

namespace pos::db {

// Secrets of configs stored in plain text are encrypted; the rows changed are stamped by clock.
void encryptSensitiveConfigs(Database& db, const TimeSource& clock);
// Staff PINs stored in plain text become bcrypt hashes; hashes and portable
// verifiers stay. The rows changed are stamped by clock.
void hashPlaintextPins(Database& db, const TimeSource& clock);
// Purchase money columns written as fractions are rounded to whole minor units.
void normalizePurchaseMoneyColumns(Database& db);
// The table of a removed product tax-group relation is dropped.
void dropLegacyProductTaxGroup(Database& db);
// Commits imported from the financial feed by older versions enter the origin ledger.
void backfillFinancialOriginLedger(Database& db);
// The former rule that a wallet balance may not fall below zero is removed,
// keeping the customers' indexes and triggers.
void removeCustomerWalletCheck(Database& db);
// The former rule that stock may not fall below zero is removed, keeping the
// inventories' indexes and triggers.
void removeInventoryStockCheck(Database& db);
// The keyset pagination index of orders (newest first, live rows).
void createOrderPaginationIndex(Database& db);
// Orders stored without a tax method get the one their amounts show.
void snapshotLegacyOrderTaxMethods(Database& db);
// The index the caller-ID lookup of customers by phone key uses.
void createCallerIDCustomerPhoneIndex(Database& db);
// Unique indexes of soft-deleted catalogue and customer tables that older
// versions created over all rows are rebuilt over live rows only.
void ensureLiveRowUniqueIndexes(Database& db);
// Removes the unique index of open shifts per staff member that earlier versions made. The
// till's rule (one open till shift per staff member) is kept by the shift service inside its
// write transaction; a companion device's own shift, opened through its financial commits,
// stands beside the till's, and an index cannot tell the two apart.
void dropOneOpenShiftPerStaffIndex(Database& db);
// The orders the VAT report reads beside the hourly order totals: live orders that are voided
// (the totals leave them out, the report takes them in) or not paid (the totals count them, the
// report leaves them out), and cancelled ones (out of both). A partial index holds only these,
// a few of a day; the refunds of the orders among them that a report leaves out of its sales
// are found through it too.
inline constexpr const char* kVATAsideOrders =
    "deleted_at IS NULL AND (status IN ('voided', 'cancelled') OR payment_status IS NULL OR payment_status NOT IN "
    "('paid', 'partially_paid', 'refunded', 'voided'))";
// The indexes the reports and the order page read through: each report's aggregate walks one
// index range of its account and span, and the largest ones find every column they sum in the
// index itself; the order page walks its own index newest first and counts from another.
// A shift's running figures read their own covering indexes, and the catalogue finds the
// product whose own record holds a code through one. Created when missing on every start, so
// databases of this schema version gain them too.
void ensureReportIndexes(Database& db);
// One code names one product, and saves refuse a second; a file written before that rule may
// hold a code on two live products of an account (in their records or their sizes). Each such
// code is logged as a "Warning: " line naming the products that hold it; nothing is changed,
// so every product keeps its code until someone gives one of them another.
void warnSharedBarcodes(Database& db);
// Every category's product count, recounted from its live products.
void syncCategoryProductCounts(Database& db);

}  // namespace pos::db
