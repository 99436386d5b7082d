/*
 * Builds the kitchen's view of an order in two reads on the caller's transaction. The head comes
 * first and supplies the order ID that the line read then filters on, so the two calls must run in
 * that order on the same KitchenOrder. The line read collects the lines, then uses an index by
 * line ID to attach refunded quantities and add-ons to them.
 */
#include "service/kitchen/kitchen_order.h"

#include <unordered_map>

#include "service/catalog/inventory_service.h"
#include "util/errors.h"

namespace pos::service {

KitchenOrder LoadKitchenOrderHeadTx(db::Database& tx, int64_t licenseID, const std::string& orderID) {
  KitchenOrder o;
  // The left join keeps an order without a table, or with a deleted one; its table number is then
  // simply absent.
  if (!tx.QueryRow("SELECT o.id, o.status, o.order_number, o.token_number, o.order_type, o.table_id, o.order_notes, "
                   "o.financial_commit_id, o.created_at, t.table_number FROM orders o "
                   "LEFT JOIN tables t ON t.id = o.table_id AND t.license_id = o.license_id AND t.deleted_at IS NULL "
                   "WHERE o.license_id = ? AND o.id = ? AND o.deleted_at IS NULL",
                   {licenseID, orderID}, [&](const db::Row& r) {
                     o.ID = r.Text(0);
                     o.Status = r.Text(1);
                     o.OrderNumber = r.Int(2);
                     o.TokenNumber = r.Int(3);
                     o.OrderType = r.Text(4);
                     o.TableID = r.OptText(5);
                     o.OrderNotes = r.OptText(6);
                     o.FinancialCommitID = r.OptText(7);
                     o.CreatedAt = r.TimeAt(8);
                     o.TableNumber = r.OptText(9);
                   }))
    throw NotFoundError();
  return o;
}

void LoadKitchenOrderLinesTx(db::Database& tx, int64_t licenseID, KitchenOrder& order) {
  order.Lines.clear();
  // Line ID to position in order.Lines. Positions stay valid while the vector grows; pointers to
  // its elements would not.
  std::unordered_map<std::string, size_t> at;
  // The unary plus keeps SQLite off the license_id index: every row of the shop matches it,
  // and because it offers rowid order the planner would otherwise walk all of the shop's
  // lines (every sale ever made) instead of this order's few through the order_id index.
  tx.Query("SELECT i.id, i.product_id, i.product_name, i.variant_name, i.item_notes, i.quantity, "
           "p.id IS NOT NULL, p.category_id FROM order_items i "
           "LEFT JOIN products p ON p.id = i.product_id AND p.license_id = i.license_id AND p.deleted_at IS NULL "
           "WHERE i.order_id = ? AND +i.license_id = ? ORDER BY i.rowid",
           {order.ID, licenseID}, [&](const db::Row& r) {
             KitchenOrderLine l;
             l.ID = r.Text(0);
             l.ProductID = r.Text(1);
             l.ProductName = r.Text(2);
             l.VariantName = r.OptText(3);
             l.ItemNotes = r.OptText(4);
             l.Quantity = r.Int(5);
             l.ProductListed = r.Int(6) != 0;
             l.CategoryID = r.OptText(7);
             // A blank category becomes absent, so routing has one form of "no category" to test.
             if (l.CategoryID && l.CategoryID->empty()) l.CategoryID.reset();
             // Taken before the push, the size is the new line's position (0 for the first), and
             // l.ID is still intact before the move.
             at[l.ID] = order.Lines.size();
             order.Lines.push_back(std::move(l));
           });
  // Without lines there is nothing to attach refunds or add-ons to.
  if (order.Lines.empty()) return;
  for (const auto& [item, quantity] : loadRefundedQuantitiesOfOrder(tx, licenseID, order.ID)) {
    auto it = at.find(item);
    if (it != at.end()) order.Lines[it->second].Refunded = quantity;
  }
  tx.Query("SELECT a.order_item_id, a.addon_name, a.quantity FROM order_item_addons a "
           "JOIN order_items i ON i.id = a.order_item_id "
           "WHERE i.order_id = ? AND +i.license_id = ? AND +a.license_id = ? ORDER BY a.rowid",
           {order.ID, licenseID, licenseID}, [&](const db::Row& r) {
             // Rows arrive in add-on rowid order, so each line's add-ons keep that order.
             auto it = at.find(r.Text(0));
             if (it != at.end()) order.Lines[it->second].Addons.push_back({r.Text(1), r.Int(2)});
           });
}

}  // namespace pos::service
