// Waiter writes from companion devices: idempotent by device and key, and guarded by the
// order's revision so that a waiter never overwrites a change made meanwhile by the till or
// by another waiter.
#include "config/store.h"
#include "model/kitchen.h"
#include "service/catalog/inventory_service.h"
#include "service/limits.h"
#include "service/sales/order_pricing.h"
#include "service/sales/order_service.h"
#include "util/strings.h"

namespace pos::service {

namespace order_waiter {

constexpr const char* kReusedKey = "waiter idempotency key was already used with different content";
constexpr const char* kRevisionChanged = "order revision changed during mutation";
// Compared with std::string::size, so it counts bytes; the two text limits below are compared with
// TextLength.
constexpr size_t kMaxKeyBytes = 128;
constexpr size_t kMaxOrderNotes = 1000;
constexpr size_t kMaxItemText = 500;

// Absent and blank text both come back as nullopt, so a note sent as spaces clears the stored one
// instead of saving an empty string.
std::optional<std::string> NonBlank(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t = Trim(*text);
  if (t.empty()) return std::nullopt;
  return t;
}

// A removal or reduction reason: trimmed, not blank, at most 500 characters.
std::optional<std::string> BoundedReason(const std::optional<std::string>& reason) {
  // The length is measured after trimming, and a reason that is too long comes back just like a
  // missing one. Callers therefore refuse both cases with a single message that names the limit.
  auto r = NonBlank(reason);
  if (r && TextLength(*r) > kMaxItemText) return std::nullopt;
  return r;
}

// Payments end waiter changes: the till owns an order once money has been taken on it.
void EnsureOrderMutable(const model::Order& order) {
  ensureOrderEditable(order);
  if (order.OrderContext != model::kOrderContextTable) Fail("waiter mutations require a table order");
  // Either sign of money is enough to refuse: a paid amount other than 0, or a payment status that
  // has left unpaid.
  if (order.PaidAmount != 0 || order.PaymentStatus != model::kOrderPaymentStatusUnpaid)
    Fail("cannot modify a waiter order after a payment has been recorded");
}

// Compares the revision the device last saw with the one just read in the same transaction. A
// device that expects 4 while the order is at 5 gets a conflict that carries both numbers.
void EnsureExpectedRevision(const model::Order& order, int64_t expected) {
  if (order.Revision != expected) throw OrderRevisionConflict(expected, order.Revision);
}

}  // namespace order_waiter

// Looks for an earlier mutation by account, device and key. No row means the request is new and
// the caller goes on; a row with the same hash, order and kind means a retry; a row that differs
// in one of these is refused, because the key already stands for another request.
std::optional<model::Order> OrderService::findWaiterReplay(int64_t license, const std::string& deviceID,
                                                           const std::string& key, const std::string& hash,
                                                           const std::string& orderID, const std::string& kind) {
  std::optional<model::CompanionOrderMutation> earlier;
  db_->QueryRow(std::string("SELECT ") + model::kCompanionOrderMutationColumns +
                    " FROM companion_order_mutations WHERE license_id = ? AND device_id = ? AND idempotency_key = ? "
                    "LIMIT 1",
                {license, deviceID, key},
                [&](const db::Row& r) { earlier = model::CompanionOrderMutationFromRow(r); });
  if (!earlier) return std::nullopt;
  // The comparison is exact. It works because the callers trim and lower-case the hash before both
  // this lookup and the insert of the row.
  if (earlier->RequestHash != hash || earlier->OrderID != orderID || earlier->MutationType != kind)
    Fail(order_waiter::kReusedKey);
  // A retry is answered with the order as it stands now, which may include changes made after the
  // first attempt.
  return orders_->GetByID(license, orderID);
}

// Writes the given columns only while the order still has the expected revision. The new revision
// is not added here, so each caller must pass it among the columns. Moving from 4 to 5 alone gives
// SET revision = ?, updated_at = ? with 5 and the current time, then the account, the order and 4
// for the WHERE clause.
void OrderService::updateWaiterOrderColumns(int64_t license, const std::string& orderID, int64_t expectedRevision,
                                            const std::vector<std::pair<std::string, db::Value>>& columns) {
  // The column names are this file's own constants, never request text.
  std::string sql = "UPDATE orders SET ";
  db::Params params;
  for (const auto& [name, value] : columns) {
    sql += name + " = ?, ";
    params.push_back(value);
  }
  // Each loop pass leaves a trailing comma, which updated_at closes, so it must stay last in the
  // SET list. The parameters below are pushed in the order of these placeholders.
  sql += "updated_at = ? WHERE license_id = ? AND id = ? AND revision = ?";
  params.emplace_back(d_.clock->Now());
  params.emplace_back(license);
  params.emplace_back(orderID);
  params.emplace_back(expectedRevision);
  // No row updated means the order is gone or its revision has moved. The exception rolls back
  // what the surrounding transaction wrote before this point.
  if (db_->Exec(sql, params) != 1) Fail(order_waiter::kRevisionChanged);
}

// Unlike the other waiter writes, this adds no mutation row itself. The device, key and hash
// travel on the order, and createTx reports through result.replayed whether the answer is a
// replay.
WaiterOrderResult OrderService::CreateWaiterOrder(model::Order order, const std::string& deviceID,
                                                  const std::string& key, const std::string& requestHash,
                                                  const ShiftActor& actor) {
  const std::string device = Trim(deviceID);
  const std::string idem = Trim(key);
  const std::string hash = ToLower(Trim(requestHash));
  if (device.empty() || idem.empty() || hash.empty())
    Fail("waiter device, idempotency key, and request hash are required");
  order.DeviceID = device;
  order.CreationDeviceID = device;
  order.CreationIdempotencyKey = idem;
  order.CreationRequestHash = hash;
  // Counting starts at 1, which fits the later calls: they refuse an expected revision of 0 or
  // less.
  order.Revision = 1;
  std::vector<model::Payment> none;
  WaiterOrderResult result;
  result.order = createTx(order, none, &actor, &result.replayed);
  return result;
}

// Adds lines to an open table order. The lines, the new totals, the raised revision, the kitchen
// outputs and the mutation row are written in one transaction, so a key is on record only if its
// items were added.
WaiterOrderResult OrderService::AddWaiterItems(const std::string& orderID, std::vector<model::OrderItem> items,
                                               const std::string& deviceID, int64_t expectedRevision,
                                               const std::string& key, const std::string& requestHash,
                                               const std::string& staffID, int64_t companionLicenseID) {
  const std::string id = Trim(orderID);
  const std::string device = Trim(deviceID);
  const std::string idem = Trim(key);
  const std::string hash = ToLower(Trim(requestHash));
  const std::string staff = Trim(staffID);
  if (id.empty() || items.empty() || device.empty() || idem.empty() || hash.empty() || staff.empty() ||
      expectedRevision <= 0 || companionLicenseID <= 0)
    Fail("order, items, device, cashier, Companion license, idempotency key, hash, and expected revision are required");
  const int64_t license = config::RequireLicenseID();
  return db_->WithTx([&]() -> WaiterOrderResult {
    // The replay lookup must come before the revision check. The first attempt raised the revision
    // from, say, 4 to 5, so a retry that still expects 4 would otherwise be refused as a conflict.
    if (auto replay = findWaiterReplay(license, device, idem, hash, id, "add_items")) return {std::move(*replay), true};
    model::Order order = orders_->GetByID(license, id);
    order_waiter::EnsureOrderMutable(order);
    order_waiter::EnsureExpectedRevision(order, expectedRevision);
    // The limit applies to the whole order, not to this request: 40 stored lines and 5 new ones
    // are checked as 45.
    CheckOrderLines(order.Items.value_or(std::vector<model::OrderItem>{}).size() + items.size());

    // Prices the new lines in place under the order's own tax method, so it must run before they
    // are stored.
    prepareItems(db_, license, order.ID, items, model::PricingTaxMethod(order));
    orders_->AddItems(license, order.ID, items);
    // Re-reads the order from the database, so the new lines must already be stored. The revision
    // update below still matches on expectedRevision, and so relies on this save leaving the
    // revision alone.
    recalculateOrderState(d_, license, order.ID);
    const int64_t next = expectedRevision + 1;
    updateWaiterOrderColumns(license, order.ID, expectedRevision, {{"revision", next}});
    d_.kitchen->syncKitchenOutputsForOrderTx(*db_, license, order.ID);

    // This row is what findWaiterReplay finds on a retry. Its hash, order and type must be the
    // same values the lookup above compares, including the literal add_items.
    model::CompanionOrderMutation row;
    row.LicenseID = license;
    row.DeviceID = device;
    row.IdempotencyKey = idem;
    row.RequestHash = hash;
    row.MutationType = "add_items";
    row.OrderID = order.ID;
    row.StaffID = staff;
    row.CompanionLicenseID = companionLicenseID;
    row.ExpectedRevision = expectedRevision;
    row.ResultRevision = next;
    row.CreatedAt = d_.clock->Now();
    db_->Exec(model::kCompanionOrderMutationInsert, model::CompanionOrderMutationParams(row, d_.clock->Now()));
    // Read again because the order loaded above predates the new lines, totals and revision.
    return {orders_->GetByID(license, order.ID), false};
  });
}

// Checks the shape of the request before opening a transaction, then applies exactly one kind of
// change and records it under the device's key. The apply functions run inside this transaction
// and count on its guards having passed.
WaiterOrderResult OrderService::MutateWaiterOrder(const std::string& orderID, const std::string& deviceID,
                                                  const std::string& key, const std::string& requestHash,
                                                  int64_t expectedRevision, WaiterOrderMutation mutation) {
  const std::string id = Trim(orderID);
  const std::string device = Trim(deviceID);
  const std::string idem = Trim(key);
  const std::string hash = ToLower(Trim(requestHash));
  if (id.empty() || device.empty() || idem.empty() || idem.size() > order_waiter::kMaxKeyBytes || hash.empty() ||
      TrimView(mutation.StaffID).empty() || expectedRevision <= 0 || mutation.CompanionLicenseID <= 0)
    Fail("order, device, cashier, Companion license, idempotency key, hash, and expected revision are required");
  mutation.Kind = Trim(mutation.Kind);
  mutation.ItemID = Trim(mutation.ItemID);
  mutation.StaffID = Trim(mutation.StaffID);
  // A reference into mutation, bound after trimming, so the checks, the replay lookup and the
  // stored row all see the same text.
  const std::string& kind = mutation.Kind;
  if (kind == "metadata") {
    if (!mutation.GuestCount && !mutation.OrderNotes && !mutation.TableID)
      Fail("guest count, order notes, or destination table is required");
  } else if (kind == "update_item") {
    if (mutation.ItemID.empty() || (!mutation.Quantity && !mutation.ItemNotes))
      Fail("item and at least one item change are required");
  } else if (kind == "remove_item") {
    // Only the presence of a reason is checked here; blank and overlong ones are refused later,
    // where the change is applied.
    if (mutation.ItemID.empty() || !mutation.Reason) Fail("item and removal reason are required");
  } else if (kind == "cancel") {
    if (!mutation.Reason) Fail("cancellation reason is required");
  } else {
    Fail("invalid waiter mutation type");
  }
  const int64_t license = config::RequireLicenseID();
  return db_->WithTx([&]() -> WaiterOrderResult {
    if (auto replay = findWaiterReplay(license, device, idem, hash, id, kind)) return {std::move(*replay), true};
    model::Order order = orders_->GetByID(license, id);
    order_waiter::EnsureOrderMutable(order);
    order_waiter::EnsureExpectedRevision(order, expectedRevision);

    const int64_t next = expectedRevision + 1;
    // Unknown kinds were refused above, so the last branch receives only update_item and
    // remove_item.
    if (kind == "metadata") applyWaiterMetadataMutation(license, order, mutation, next);
    else if (kind == "cancel") applyWaiterCancellation(license, order, mutation, next);
    else applyWaiterItemMutation(license, order, mutation, next);

    model::CompanionOrderMutation row;
    row.LicenseID = license;
    row.DeviceID = device;
    row.IdempotencyKey = idem;
    row.RequestHash = hash;
    row.MutationType = kind;
    row.OrderID = order.ID;
    row.StaffID = mutation.StaffID;
    row.CompanionLicenseID = mutation.CompanionLicenseID;
    row.Reason = order_waiter::NonBlank(mutation.Reason);
    row.ExpectedRevision = expectedRevision;
    row.ResultRevision = next;
    row.CreatedAt = d_.clock->Now();
    db_->Exec(model::kCompanionOrderMutationInsert, model::CompanionOrderMutationParams(row, d_.clock->Now()));
    return {orders_->GetByID(license, order.ID), false};
  });
}

// Collects only the fields that were sent, so the others keep their stored values. Each change is
// also made on the order in memory, because syncOrderTable works from that object. Lines and
// prices are untouched, so no recalculation is needed.
void OrderService::applyWaiterMetadataMutation(int64_t license, model::Order& order, const WaiterOrderMutation& m,
                                               int64_t newRevision) {
  // Copied before TableID is overwritten; otherwise syncOrderTable could not tell which table the
  // order left.
  const std::optional<std::string> previousTable = order.TableID;
  std::vector<std::pair<std::string, db::Value>> columns;
  if (m.GuestCount) {
    if (*m.GuestCount < 1 || *m.GuestCount > 999) Fail("guest count must be between 1 and 999");
    columns.emplace_back("guest_count", *m.GuestCount);
    order.GuestCount = *m.GuestCount;
  }
  if (m.OrderNotes) {
    if (TextLength(*m.OrderNotes) > order_waiter::kMaxOrderNotes) Fail("order notes cannot exceed 1000 characters");
    order.OrderNotes = order_waiter::NonBlank(m.OrderNotes);
    columns.emplace_back("order_notes", order.OrderNotes);
  }
  if (m.TableID) {
    std::string table = Trim(*m.TableID);
    if (table.empty()) Fail("destination table is required");
    if (db_->QueryInt("SELECT COUNT(*) FROM tables WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
                      {table, license})
            .value_or(0) == 0)
      Fail("table not found");
    columns.emplace_back("table_id", table);
    order.TableID = table;
  }
  columns.emplace_back("revision", newRevision);
  // order.Revision must still be the old value here, as it is the one matched in the WHERE clause;
  // it is raised only after the update succeeds.
  updateWaiterOrderColumns(license, order.ID, order.Revision, columns);
  order.Revision = newRevision;
  d_.kitchen->syncKitchenOutputsForOrderTx(*db_, license, order.ID);
  // Occupying the new table is where a table that does not exist is refused ("table not
  // found"); the old one is freed or handed to the next party on it.
  syncOrderTable(d_, license, order, previousTable);
}

// Removes a line, reprices it for a new quantity, or changes only its notes. All three then share
// the recalculation, the revision step and the inventory and kitchen syncs at the end.
void OrderService::applyWaiterItemMutation(int64_t license, model::Order& order, const WaiterOrderMutation& m,
                                           int64_t newRevision) {
  // Matched on order and account as well as ID, so an item of another order is reported as not
  // found.
  std::optional<model::OrderItem> line;
  db_->QueryRow(std::string("SELECT ") + model::kOrderItemColumns +
                    " FROM order_items WHERE id = ? AND order_id = ? AND license_id = ?",
                {m.ItemID, order.ID, license}, [&](const db::Row& r) { line = model::OrderItemFromRow(r); });
  if (!line) throw NotFoundError();
  db_->Query(std::string("SELECT ") + model::kOrderItemAddonColumns + " FROM order_item_addons WHERE order_item_id = ?",
             {line->ID}, [&](const db::Row& r) { line->Addons.push_back(model::OrderItemAddonFromRow(r)); });

  std::optional<std::string> ticketStatus;
  db_->QueryRow("SELECT status FROM kitchen_tickets WHERE license_id = ? AND order_item_id = ? LIMIT 1",
                {license, line->ID}, [&](const db::Row& r) { ticketStatus = r.Text(0); });
  // A line without a ticket passes, as does one whose ticket has another status; only served
  // blocks the change.
  if (ticketStatus && *ticketStatus == model::kKitchenTicketStatusServed)
    Fail("a served item cannot be changed; use the return or void workflow");

  // Used for removal and for repricing. In the second case, add-on and tax rows left behind would
  // stand next to the newly priced ones.
  auto deleteLineChildren = [&] {
    db_->Exec("DELETE FROM order_item_addons WHERE order_item_id = ?", {line->ID});
    db_->Exec("DELETE FROM order_item_taxes WHERE order_item_id = ?", {line->ID});
  };

  if (m.Kind == "remove_item") {
    if (!order_waiter::BoundedReason(m.Reason)) Fail("an item-removal reason of at most 500 characters is required");
    // With two lines one may go; with a single line the count of 1 is below 2 and the removal is
    // refused, so an order is never emptied this way.
    if (db_->QueryInt("SELECT COUNT(*) FROM order_items WHERE order_id = ? AND license_id = ?", {order.ID, license})
            .value_or(0) < 2)
      Fail("the last item cannot be removed; cancel the order instead");
    deleteLineChildren();
    if (db_->Exec("DELETE FROM order_items WHERE id = ? AND order_id = ? AND license_id = ?",
                  {line->ID, order.ID, license}) != 1)
      throw NotFoundError();
  } else {
    if (m.ItemNotes && TextLength(*m.ItemNotes) > order_waiter::kMaxItemText)
      Fail("item notes cannot exceed 500 characters");
    if (m.Quantity) {
      if (*m.Quantity < 1 || *m.Quantity > 999) Fail("item quantity must be between 1 and 999");
      // Going from 3 to 2 needs a reason; going from 2 to 3, or sending the same quantity again,
      // does not.
      if (*m.Quantity < line->Quantity && !order_waiter::BoundedReason(m.Reason))
        Fail("a reason is required when reducing a sent item quantity");
      // The rebuilt line carries no price: it is priced afresh from the catalogue.
      model::OrderItem rebuilt;
      // The line keeps its ID, and the row is updated rather than replaced, because kitchen
      // tickets refer to it by order_item_id.
      rebuilt.ID = line->ID;
      rebuilt.OrderID = order.ID;
      rebuilt.ProductID = line->ProductID;
      rebuilt.VariantID = line->VariantID;
      rebuilt.Quantity = *m.Quantity;
      // Notes that were not sent keep the stored text, while blank ones clear it.
      rebuilt.ItemNotes = m.ItemNotes ? order_waiter::NonBlank(m.ItemNotes) : line->ItemNotes;
      rebuilt.LicenseID = license;
      for (const auto& a : line->Addons) {
        model::OrderItemAddon addon;
        addon.AddonID = a.AddonID;
        // Add-ons follow the line's quantity: when a line goes from 2 to 5, each of its add-ons is
        // set to 5, whatever it held before.
        addon.Quantity = *m.Quantity;
        rebuilt.Addons.push_back(std::move(addon));
      }
      std::vector<model::OrderItem> lines{std::move(rebuilt)};
      prepareItems(db_, license, order.ID, lines, model::PricingTaxMethod(order));
      model::OrderItem& priced = lines.front();
      deleteLineChildren();
      if (db_->Exec("UPDATE order_items SET quantity = ?, price = ?, sale_price = ?, unit_cost = ?, total = ?, "
                    "tax_amount = ?, product_name = ?, variant_name = ?, item_notes = ? WHERE id = ? AND "
                    "order_id = ? AND license_id = ?",
                    {priced.Quantity, priced.Price, priced.SalePrice, priced.UnitCost, priced.Total, priced.TaxAmount,
                     priced.ProductName, priced.VariantName, priced.ItemNotes, line->ID, order.ID, license}) != 1)
        throw NotFoundError();
      for (auto& addon : priced.Addons) {
        addon.OrderItemID = line->ID;
        db_->Exec(model::kOrderItemAddonInsert, model::OrderItemAddonParams(addon, d_.clock->Now()));
      }
      for (auto& tax : priced.TaxLines) {
        tax.OrderItemID = line->ID;
        db_->Exec(model::kOrderItemTaxInsert, model::OrderItemTaxParams(tax, d_.clock->Now()));
      }
    } else {
      // Notes are surely present here, since MutateWaiterOrder refuses an update with neither
      // quantity nor notes. Price, tax and add-on rows stay as they are.
      if (db_->Exec("UPDATE order_items SET item_notes = ? WHERE id = ? AND order_id = ? AND license_id = ?",
                    {order_waiter::NonBlank(m.ItemNotes), line->ID, order.ID, license}) != 1)
        throw NotFoundError();
    }
  }

  // Replaces the caller's order with the recalculated one. The update below therefore matches on
  // newRevision - 1, the revision the guard checked, and not on a field of the fresh object.
  order = recalculateOrderState(d_, license, order.ID);
  updateWaiterOrderColumns(license, order.ID, newRevision - 1, {{"revision", newRevision}});
  order.Revision = newRevision;
  syncOrderInventoryTx(*db_, license, order.ID, d_.clock->Now());
  d_.kitchen->syncKitchenOutputsForOrderTx(*db_, license, order.ID);
}

// Cancels without touching lines or totals. EnsureOrderMutable has already refused orders with
// money on them, so there is no payment to give back here.
void OrderService::applyWaiterCancellation(int64_t license, model::Order& order, const WaiterOrderMutation& m,
                                           int64_t newRevision) {
  auto reason = order_waiter::BoundedReason(m.Reason);
  if (!reason) Fail("a cancellation reason of at most 500 characters is required");
  // The end and cancellation times never precede the order's creation: with an order created at
  // 12:00 and a clock set back to 11:50, both are stamped 12:00.
  const Time now = StampAfter(d_, {order.CreatedAt});
  updateWaiterOrderColumns(license, order.ID, order.Revision,
                           {{"status", model::kOrderStatusCancelled},
                            {"end_time", now},
                            {"cancelled_at", now},
                            {"cancelled_by_user_id", m.StaffID},
                            {"cancellation_reason", *reason},
                            {"revision", newRevision}});
  // Mirrors the stored columns in memory, because syncOrderTable decides from this object whether
  // the order still occupies its table.
  order.Status = model::kOrderStatusCancelled;
  order.EndTime = now;
  order.CancelledAt = now;
  order.CancelledByUserID = m.StaffID;
  order.CancellationReason = *reason;
  order.Revision = newRevision;
  // Inventory and kitchen are given only the order's ID, so the cancelled status must already be
  // stored when they run.
  syncOrderInventoryTx(*db_, license, order.ID, d_.clock->Now());
  d_.kitchen->syncKitchenOutputsForOrderTx(*db_, license, order.ID);
  // The order did not move, so its own table is passed as the previous one. Being cancelled, it no
  // longer holds the table, which is freed or handed to another open order on it.
  syncOrderTable(d_, license, order, order.TableID);
}

std::vector<model::Order> OrderService::ListActiveTableOrders(int64_t licenseID) {
  return orders_->ListActiveTableOrders(licenseID);
}

}  // namespace pos::service
