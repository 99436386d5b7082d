/*
 * Keeps stock counts and the movement ledger in step with orders, purchases and counts set by
 * hand. The order and purchase synchronisations work out the total that should be booked, sum what
 * the ledger already holds, and pass the difference to applyInventoryDeltaTx, which writes the
 * count and its movement together. Products, default sizes and refunded quantities are remembered
 * in caches that live for one call, so lines sharing a product read it once. Records and bookings
 * are written one by one, so a failure halfway is undone only by the caller's rollback.
 */
#include "service/catalog/inventory_service.h"

#include <cmath>
#include <map>

#include "config/store.h"
#include "db/statements.h"
#include "service/limits.h"
#include "util/checked.h"
#include "util/strings.h"

namespace pos::service {

namespace inventory_service {

const char* const kLedgerNoteOrderSale = "order sale sync";
const char* const kLedgerNoteOrderReturn = "order inventory sync";
const char* const kLedgerNotePurchaseReceive = "purchase receive sync";
const char* const kLedgerNotePurchaseReversal = "purchase reversal sync";

// Turns an empty text into none, so a movement carries no actor or reason instead of an empty one.
// Nothing is trimmed here: a text of blanks is kept.
std::optional<std::string> OptText(const std::optional<std::string>& s) {
  if (s && !s->empty()) return s;
  return std::nullopt;
}

// productTracksInventory, reading the shop default of mode "inherit" at most once per
// memo, so a synchronisation of many lines reads it once.
bool Tracks(db::Database& tx, const model::Product& product, std::optional<bool>& inheritDefault) {
  if (product.InventoryMode == model::kInventoryModeTrack) return true;
  if (product.InventoryMode == model::kInventoryModeIgnore) return false;
  if (product.InventoryMode == model::kInventoryModeInherit) {
    if (!inheritDefault) inheritDefault = configBool(tx, "inventory_enabled_by_default", false);
    return *inheritDefault;
  }
  return product.TrackInventory;
}

// The first text that no text starting with prefix reaches: references starting with
// prefix are exactly those in [prefix, PrefixEnd(prefix)), a range the index on
// reference serves. prefix ends with ':', so bumping its last byte cannot overflow.
std::string PrefixEnd(std::string prefix) {
  // ';' follows ':' in ASCII, so "purchase-item:p1:" becomes "purchase-item:p1;". The range then
  // holds "purchase-item:p1:s9" but not "purchase-item:p10:s9", because '0' sorts before ':'.
  prefix.back() = static_cast<char>(prefix.back() + 1);
  return prefix;
}

}  // namespace inventory_service

bool IsStockAdjustmentReason(const std::string& reason) {
  for (const char* r : {"recount", "damaged", "lost", "received", "correction"})
    if (reason == r) return true;
  return false;
}

bool configBool(db::Database& tx, const std::string& key, bool def) {
  config::Lookup v;
  try {
    v = config::GetConfigValue(tx, key);
  } catch (const std::exception&) {
    return def;
  }
  if (!v.found) return def;
  std::string s = ToLower(Trim(v.value));
  if (s == "1" || s == "true" || s == "yes") return true;
  if (s == "0" || s == "false" || s == "no") return false;
  return def;
}

bool productTracksInventory(db::Database& tx, const model::Product& product) {
  std::optional<bool> inheritDefault;
  return inventory_service::Tracks(tx, product, inheritDefault);
}

// The new count is computed from the Stock of the object passed in, not from a fresh read, so that
// object must match the stored row. It is updated in place, and a further delta on the same object
// starts from the new count.
void applyInventoryDeltaTx(db::Database& tx, model::Inventory& inventory, int64_t delta, const std::string& type,
                           const std::string& reference, const std::string& note,
                           const std::optional<std::string>& actor, const std::optional<std::string>& reason,
                           Time now, StockShortfall shortfall) {
  if (delta == 0) return;
  // Stock 2 with delta -3 gives -1: kRefuse throws unless negative stock is allowed, kRecord
  // stores -1. Stock -5 with delta 2 gives -3 and is stored under either setting.
  const int64_t next = CheckedAdd(inventory.Stock, delta, "stock quantity is too large");
  // Only taking stock away can be refused: a return, a void or a purchase that adds
  // stock always goes through, even while the stock stands below zero.
  if (delta < 0 && next < 0 && shortfall == StockShortfall::kRefuse &&
      !configBool(tx, "allow_negative_inventory", false))
    throw Error("insufficient stock for variant " + inventory.VariantID);

  static const std::string update = db::UpdateByKeySql("inventories", model::kInventoryColumns);
  inventory.Stock = next;
  inventory.UpdatedAt = now;
  tx.Exec(update, db::KeyLast(model::InventoryParams(inventory, now)));

  model::InventoryMovement m;
  m.InventoryID = inventory.ID;
  m.LicenseID = inventory.LicenseID;
  m.Type = type;
  // The quantity keeps the sign of the delta; sumInventoryReferenceDelta relies on this to net
  // sales against returns.
  m.Quantity = delta;
  m.Reference = reference;
  if (!TrimView(note).empty()) m.Note = note;
  m.Reason = inventory_service::OptText(reason);
  m.CreatedBy = inventory_service::OptText(actor);
  m.StockAfter = next;
  tx.Exec(model::kInventoryMovementInsert, model::InventoryMovementParams(m, now));
}

model::Inventory ensureInventoryRecordTx(db::Database& tx, int64_t licenseID, const std::string& variantID, Time now) {
  // The order by rowid makes each call settle on the same record should a size have several, so
  // bookings and their sums do not drift apart.
  static const std::string select = std::string("SELECT ") + model::kInventoryColumns +
                                    " FROM inventories WHERE license_id = ? AND variant_id = ? ORDER BY rowid LIMIT 1";
  model::Inventory inv;
  if (tx.QueryRow(select, {licenseID, variantID}, [&](const db::Row& r) { inv = model::InventoryFromRow(r); }))
    return inv;
  inv.LicenseID = licenseID;
  inv.VariantID = variantID;
  tx.Exec(model::kInventoryInsert, model::InventoryParams(inv, now));
  return inv;
}

void setVariantStockAbsoluteTx(db::Database& tx, int64_t licenseID, const std::string& variantID, int64_t target,
                               const std::string& reference, const std::string& defaultNote,
                               const std::optional<std::string>& actor, const std::string& reason,
                               const std::string& note, Time now) {
  model::Inventory inv = ensureInventoryRecordTx(tx, licenseID, variantID, now);
  if (target == inv.Stock) return;
  // A count set by hand or from a file is bounded as a sale's quantity is: stock times cost
  // in the stock report, and the sums of movements, stay exact.
  CheckWithin("stock", target, kMaxQuantity);
  std::string n = Trim(note);
  if (n.empty()) n = defaultNote;
  std::optional<std::string> r;
  if (std::string t = Trim(reason); !t.empty()) r = t;
  // The difference is booked, not the target: setting 12 on a stock of 15 books -3. The shortfall
  // stays at its default, kRefuse, so lowering a count below zero needs allow_negative_inventory,
  // while raising -5 to -2 passes.
  applyInventoryDeltaTx(tx, inv, CheckedSub(target, inv.Stock, "stock quantity is too large"),
                        model::kInventoryMovementAdjustment, reference, n, actor, r, now);
}

// The returned reference points into the cache. An unordered_map keeps its elements in place when
// others are inserted, so the reference stays valid while more products are loaded, but not after
// its entry is erased or the cache is gone.
const model::Product& loadInventoryProduct(db::Database& tx, int64_t licenseID, const std::string& productID,
                                           InventoryProductCache& cache) {
  if (auto it = cache.find(productID); it != cache.end()) return it->second;
  static const std::string select =
      std::string("SELECT ") + model::kProductColumns + " FROM products WHERE id = ? AND license_id = ?";
  model::Product p;
  if (!tx.QueryRow(select, {productID, licenseID}, [&](const db::Row& r) { p = model::ProductFromRow(r); }))
    throw NotFoundError();
  return cache.emplace(productID, std::move(p)).first->second;
}

std::string resolveDefaultVariantID(db::Database& tx, int64_t licenseID, const std::string& productID,
                                    DefaultVariantCache& cache) {
  if (auto it = cache.find(productID); it != cache.end()) return it->second;
  // The id settles ties in both queries, so repeated calls on unchanged data choose the same size
  // and a later correction reaches the record that was booked first. The cache is filled only
  // after a size was found.
  auto id = tx.QueryText(
      "SELECT id FROM product_variants WHERE license_id = ? AND product_id = ? AND is_default = 1 ORDER BY id LIMIT 1",
      {licenseID, productID});
  if (!id)
    id = tx.QueryText(
        "SELECT id FROM product_variants WHERE license_id = ? AND product_id = ? ORDER BY created_at, id LIMIT 1",
        {licenseID, productID});
  if (!id) throw NotFoundError();
  cache.emplace(productID, *id);
  return *id;
}

std::string resolveOrderItemVariantID(db::Database& tx, int64_t licenseID, DefaultVariantCache& cache,
                                      const model::OrderItem& item) {
  // A size id made only of blanks counts as none and falls through to the product's default size.
  if (item.VariantID) {
    std::string v = Trim(*item.VariantID);
    if (!v.empty()) return v;
  }
  return resolveDefaultVariantID(tx, licenseID, item.ProductID, cache);
}

// INDEXED BY makes SQLite reject the statement when that index does not exist, so dropping or
// renaming the index breaks this query instead of slowing it down.
int64_t sumInventoryReferenceDelta(db::Database& tx, const std::string& inventoryID, const std::string& reference) {
  // A reference names one order line, so its index finds a handful of rows; the index on the
  // stock record would walk every movement a best seller ever had, and a shop's statistics
  // (or their absence) may well prefer it.
  return tx
      .QueryInt("SELECT COALESCE(SUM(quantity), 0) FROM inventory_movements INDEXED BY idx_inventory_movements_reference "
                "WHERE inventory_id = ? AND reference = ?",
                {inventoryID, reference})
      .value_or(0);
}

void loadRefundedQuantity(db::Database& tx, int64_t licenseID, const std::string& orderItemID,
                          RefundedQuantityCache& cache) {
  if (cache.count(orderItemID)) return;
  // The unary + keeps SQLite from choosing an index on license or status, leaving order_item_id to
  // lead the search. A line without refunds is cached as 0, so it is not read again.
  cache[orderItemID] = tx.QueryInt(
                             "SELECT COALESCE(SUM(l.quantity), 0) FROM order_refund_lines l "
                             "JOIN order_refunds r ON r.id = l.refund_id "
                             "WHERE +l.license_id = ? AND l.order_item_id = ? AND +r.license_id = ? AND +r.status = ?",
                             {licenseID, orderItemID, licenseID, "completed"})
                           .value_or(0);
}

RefundedQuantityCache loadRefundedQuantitiesOfOrder(db::Database& tx, int64_t licenseID, const std::string& orderID) {
  RefundedQuantityCache out;
  // The join to order_items admits only refund lines whose order line belongs to the refund's own
  // order.
  tx.Query("SELECT l.order_item_id, SUM(l.quantity) FROM order_refund_lines l "
           "JOIN order_refunds r ON r.id = l.refund_id "
           "JOIN order_items i ON i.id = l.order_item_id "
           "WHERE r.order_id = ? AND i.order_id = r.order_id AND +l.license_id = ? AND +r.license_id = ? AND +r.status = ? "
           "GROUP BY l.order_item_id",
           {orderID, licenseID, licenseID, "completed"}, [&](const db::Row& r) { out[r.Text(0)] = r.Int(1); });
  return out;
}

void syncOrderInventoryTx(db::Database& tx, int64_t licenseID, const std::string& orderID, Time now,
                          StockShortfall shortfall) {
  std::string status;
  std::optional<std::string> openedBy;
  // A deleted order counts as missing and throws before any stock is touched, so this function can
  // correct an order's bookings only while deleted_at is unset.
  if (!tx.QueryRow("SELECT status, opened_by_user_id FROM orders WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
                   {orderID, licenseID}, [&](const db::Row& r) {
                     status = r.Text(0);
                     openedBy = r.OptText(1);
                   }))
    throw NotFoundError();
  std::vector<model::OrderItem> items;
  tx.Query(std::string("SELECT ") + model::kOrderItemColumns + " FROM order_items WHERE order_id = ? ORDER BY rowid",
           {orderID}, [&](const db::Row& r) { items.push_back(model::OrderItemFromRow(r)); });

  InventoryProductCache products;
  DefaultVariantCache defaults;
  RefundedQuantityCache refunded;
  std::optional<bool> inheritDefault;
  const bool completed = status == model::kOrderStatusCompleted;
  for (const auto& item : items) {
    loadRefundedQuantity(tx, licenseID, item.ID, refunded);
    const model::Product& product = loadInventoryProduct(tx, licenseID, item.ProductID, products);
    // Skipping leaves earlier bookings of the line as they are: if a product stops tracking stock,
    // later changes to the order no longer move its count.
    if (!inventory_service::Tracks(tx, product, inheritDefault)) continue;
    model::Inventory inv =
        ensureInventoryRecordTx(tx, licenseID, resolveOrderItemVariantID(tx, licenseID, defaults, item), now);

    // Five sold and two refunded give consumed 3. If -5 is already booked, change is -3 - (-5) =
    // 2, booked as a return. If the order then leaves the completed status, consumed is 0 and the
    // remaining -3 gives a return of 3. The floor at 0 keeps refunds above the line's quantity
    // from adding stock that was never taken.
    int64_t consumed = 0;
    if (completed)
      consumed = std::max<int64_t>(0, CheckedSub(item.Quantity, refunded[item.ID], "stock quantity is too large"));
    // This text is how later runs find what the line has already booked. With another format the
    // sum would be 0 for existing orders, and their stock would be taken a second time.
    const std::string reference = "order-item:" + orderID + ":" + item.ID;
    const int64_t booked = sumInventoryReferenceDelta(tx, inv.ID, reference);
    const int64_t change = CheckedSub(-consumed, booked, "stock quantity is too large");
    if (change == 0) continue;
    // Only the branch that takes stock passes shortfall on; a positive change is never refused, so
    // the return needs no such choice.
    if (change < 0)
      applyInventoryDeltaTx(tx, inv, change, model::kInventoryMovementSale, reference,
                            inventory_service::kLedgerNoteOrderSale, openedBy, std::nullopt, now, shortfall);
    else
      applyInventoryDeltaTx(tx, inv, change, model::kInventoryMovementReturn, reference,
                            inventory_service::kLedgerNoteOrderReturn, openedBy, std::nullopt, now);
  }
}

void syncPurchaseInventoryTx(db::Database& tx, const model::Purchase& purchase, Time now) {
  // One slot per stock record, because several purchase lines may share a size and must be
  // compared with the ledger as one total. A slot is fed from two sides: target from the lines,
  // booked from the ledger. A record known to only one side keeps 0 for the other, and inventory
  // stays empty while only the ledger has named it.
  struct Slot {
    std::optional<model::Inventory> inventory;
    int64_t target = 0;
    int64_t booked = 0;
  };
  std::map<std::string, Slot> slots;  // by stock record id

  // For any other status no target is set, so whatever the purchase had booked is reversed below.
  // A received purchase whose Items are absent is treated the same way, so the caller must have
  // loaded its lines before calling.
  if (purchase.Status == model::kPurchaseStatusReceived && purchase.Items) {
    InventoryProductCache products;
    DefaultVariantCache defaults;
    std::optional<bool> inheritDefault;
    for (const auto& item : *purchase.Items) {
      const model::Product& product = loadInventoryProduct(tx, purchase.LicenseID, item.ProductID, products);
      // An order skips a product that keeps no stock; a received purchase fails on it, even when
      // the other lines are fine.
      if (!inventory_service::Tracks(tx, product, inheritDefault))
        throw Error("stock purchase product must track inventory");
      model::Inventory inv = ensureInventoryRecordTx(
          tx, purchase.LicenseID, resolveDefaultVariantID(tx, purchase.LicenseID, item.ProductID, defaults), now);
      // Each line is cut towards zero before it is added, so two lines of 2.5 give 4, not 5. The
      // bound keeps the cast within int64_t and within the range where a double holds whole
      // numbers exactly; NaN and infinity fail the isfinite test.
      const double whole = std::trunc(item.Quantity);
      if (!std::isfinite(whole) || std::fabs(whole) > 9.0e15) throw Error("stock purchase quantity is too large");
      Slot& s = slots[inv.ID];
      s.target = CheckedAdd(s.target, static_cast<int64_t>(whole), "stock quantity is too large");
      // The first line's copy of the record is kept. Later lines for the same record read the same
      // count, since this loop books nothing. The slot is looked up before the move, while inv.ID
      // is still intact.
      if (!s.inventory) s.inventory = std::move(inv);
    }
  }

  // What the purchase already booked, per stock record. The prefix is compared as a
  // range of texts (never with LIKE, whose wildcards an identifier may hold); the
  // unary + steers the read to the reference index, not the account-wide one.
  const std::string prefix = "purchase-item:" + purchase.ID + ":";
  // Indexing slots by the ledger's record id also creates a slot for a record that no line names
  // any more. Its target stays 0, so removing a line from a received purchase takes its stock
  // back.
  tx.Query(
      "SELECT inventory_id, SUM(quantity) FROM inventory_movements "
      "WHERE reference >= ? AND reference < ? AND +license_id = ? GROUP BY inventory_id",
      {prefix, inventory_service::PrefixEnd(prefix), purchase.LicenseID},
      [&](const db::Row& r) { slots[r.Text(0)].booked = r.Int(1); });

  static const std::string selectInventory =
      std::string("SELECT ") + model::kInventoryColumns + " FROM inventories WHERE id = ? AND license_id = ?";
  for (auto& [id, s] : slots) {
    // A slot that came only from the ledger has no record loaded yet. It is fetched by id, and a
    // missing one is an error, not a reason to create an empty record.
    if (!s.inventory) {
      model::Inventory inv;
      if (!tx.QueryRow(selectInventory, {id, purchase.LicenseID},
                       [&](const db::Row& r) { inv = model::InventoryFromRow(r); }))
        throw NotFoundError();
      s.inventory = std::move(inv);
    }
    // With 10 booked, a target of 10 writes nothing, 12 books a purchase of 2, and 7 books an
    // adjustment of -3. The negative case keeps the default kRefuse, so reversing goods that have
    // since been sold fails unless negative stock is allowed.
    const int64_t change = CheckedSub(s.target, s.booked, "stock quantity is too large");
    if (change == 0) continue;
    if (change > 0)
      applyInventoryDeltaTx(tx, *s.inventory, change, model::kInventoryMovementPurchase, prefix + id,
                            inventory_service::kLedgerNotePurchaseReceive, purchase.CreatedBy, std::nullopt, now);
    else
      applyInventoryDeltaTx(tx, *s.inventory, change, model::kInventoryMovementAdjustment, prefix + id,
                            inventory_service::kLedgerNotePurchaseReversal, purchase.CreatedBy, std::nullopt, now);
  }
}

}  // namespace pos::service
