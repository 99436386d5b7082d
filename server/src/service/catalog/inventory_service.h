#pragma once
// The stock ledger. Stock lives in one inventory record per account and product
// size and changes only through movements written here. Every booking carries a
// reference, and callers never say "take 3": they say what the total booked under
// a reference should be, and the ledger books the difference. Running a
// synchronisation twice therefore changes nothing, and any later change of an
// order or a purchase is corrected by booking what is missing.
//
// Every function runs on the calling thread's open transaction (db.WithTx):
// none opens or commits one of its own, and an exception means the caller must
// let its transaction roll back.  The writers take `now`, the time their
// bookings and stock records are stamped with (the caller's clock).
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "db/sqlite.h"
#include "model/inventory.h"
#include "model/order.h"
#include "model/product.h"
#include "model/purchase.h"

namespace pos::service {

// Reasons a user may give for a stock change by hand (exact, lower case).
bool IsStockAdjustmentReason(const std::string& reason);

// Lookups kept for the duration of one synchronisation call.
using InventoryProductCache = std::unordered_map<std::string, model::Product>;  // product id -> product
using DefaultVariantCache = std::unordered_map<std::string, std::string>;      // product id -> size id
using RefundedQuantityCache = std::unordered_map<std::string, int64_t>;        // order item id -> units

// The configuration value of key read as a flag: "1", "true", "yes" and "0",
// "false", "no" (any case, blanks around ignored); anything else, a missing row or
// a read error gives def.
bool configBool(db::Database& tx, const std::string& key, bool def);

// Whether the product keeps stock: mode "track" yes, "ignore" no, "inherit" the
// shop default inventory_enabled_by_default; any other mode its own flag.
bool productTracksInventory(db::Database& tx, const model::Product& product);

// What a booking that would take a size's stock below zero does while
// allow_negative_inventory is off. A sale at this till is refused (the cashier can
// change it before anything is paid); a sale that was already made and paid
// elsewhere (a companion device's bill) is recorded all the same, because refusing it
// would lose it: the stock then stands below zero, where the stock report shows it
// as out and the movement's stock_after as the shortfall, until stock is received or
// counted again.
enum class StockShortfall { kRefuse, kRecord };

// Brings the stock bookings of every line of the account's order in line with the
// order's present state: a completed order consumes each line's quantity less what
// completed refunds returned; any other status consumes nothing.
void syncOrderInventoryTx(db::Database& tx, int64_t licenseID, const std::string& orderID, Time now,
                          StockShortfall shortfall = StockShortfall::kRefuse);

// Brings the stock bookings of a purchase in line with its status and lines: only a
// received purchase holds stock. The purchase is the caller's in-memory record.
void syncPurchaseInventoryTx(db::Database& tx, const model::Purchase& purchase, Time now);

// Sets a size's stock to target by booking the difference as an ADJUSTMENT. The
// stock record is created when missing, even when nothing is booked. A blank note
// takes defaultNote; a blank reason is stored as none. A target beyond the bound of an
// order line's quantity, either side of zero, is refused ("stock must be between ...");
// the stored count itself, sent again, books nothing and is never refused.
void setVariantStockAbsoluteTx(db::Database& tx, int64_t licenseID, const std::string& variantID, int64_t target,
                               const std::string& reference, const std::string& defaultNote,
                               const std::optional<std::string>& actor, const std::string& reason,
                               const std::string& note, Time now);

// The one place that changes Stock and writes a movement. A delta of 0 does nothing.
// Stock falls below zero only through a negative delta while allow_negative_inventory
// is on, or when the shortfall is to be recorded; otherwise such a delta fails with
// "insufficient stock for variant <id>". A positive delta is never refused, even while
// the stock stands below zero.
void applyInventoryDeltaTx(db::Database& tx, model::Inventory& inventory, int64_t delta, const std::string& type,
                           const std::string& reference, const std::string& note,
                           const std::optional<std::string>& actor, const std::optional<std::string>& reason, Time now,
                           StockShortfall shortfall = StockShortfall::kRefuse);

// The stock record of the account's size (deleted ones included), created when missing.
model::Inventory ensureInventoryRecordTx(db::Database& tx, int64_t licenseID, const std::string& variantID, Time now);

// The account's product with that id, deleted products included; cached by id.
const model::Product& loadInventoryProduct(db::Database& tx, int64_t licenseID, const std::string& productID,
                                           InventoryProductCache& cache);

// The line's own size when it names one, else the product's default size.
std::string resolveOrderItemVariantID(db::Database& tx, int64_t licenseID, DefaultVariantCache& cache,
                                      const model::OrderItem& item);

// Among the account's sizes of the product (deleted ones included): the first marked
// default (by id), else the earliest created. None at all is NotFoundError.
std::string resolveDefaultVariantID(db::Database& tx, int64_t licenseID, const std::string& productID,
                                    DefaultVariantCache& cache);

// The sum of the quantities booked on a stock record under exactly this reference.
int64_t sumInventoryReferenceDelta(db::Database& tx, const std::string& inventoryID, const std::string& reference);

// Makes sure cache holds the quantity of the order line returned by the account's
// completed refunds; reads nothing when it already does. One cache may serve all
// the lines of an order.
void loadRefundedQuantity(db::Database& tx, int64_t licenseID, const std::string& orderItemID,
                          RefundedQuantityCache& cache);
// The same for every line of the order in one read; lines with nothing returned are left out.
RefundedQuantityCache loadRefundedQuantitiesOfOrder(db::Database& tx, int64_t licenseID, const std::string& orderID);

}  // namespace pos::service
