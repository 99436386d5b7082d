#include "service/sales/order_service.h"

#include <algorithm>
#include <set>

#include "config/store.h"
#include "security/token.h"
#include "service/catalog/inventory_service.h"
#include "service/limits.h"
#include "service/sales/order_pricing.h"
#include "service/sales/order_settlement.h"
#include "service/sales/payment_service.h"
#include "util/checked.h"
#include "util/ids.h"
#include "util/strings.h"

namespace pos::service {

namespace order_service {

bool IsOneOf(const std::string& v, std::initializer_list<const char*> set) {
  for (const char* s : set)
    if (v == s) return true;
  return false;
}

bool ValidType(const std::string& t) {
  return IsOneOf(t, {model::kOrderTypeInShop, model::kOrderTypePickup, model::kOrderTypeDelivery});
}
bool ValidChannel(const std::string& c) {
  return IsOneOf(c, {model::kOrderChannelQR, model::kOrderChannelPOS, model::kOrderChannelKiosk,
                     model::kOrderChannelOnline, model::kOrderChannelWaiter, model::kOrderChannelThirdParty});
}
bool ValidContext(const std::string& c) {
  return IsOneOf(c, {model::kOrderContextTable, model::kOrderContextCounter, model::kOrderContextCurbside});
}
bool IsFinal(const std::string& status) {
  return IsOneOf(status, {model::kOrderStatusCompleted, model::kOrderStatusCancelled, model::kOrderStatusVoided});
}

// A link to a customer or a table is either a real identifier or none: a blank one clears it.
std::optional<std::string> Link(const std::optional<std::string>& id) {
  if (!id || TrimView(*id).empty()) return std::nullopt;
  return id;
}

// The device recorded for orders whose creation is keyed by a payment's idempotency key; the
// key itself is the first keyed payment's.
constexpr const char* kPaymentKeyedCreation = "payment-key";
// The device recorded for orders whose creation carries a key of its own (a till saving an
// order, with or without payments); it keys the creation ahead of any payment key.
constexpr const char* kOrderKeyedCreation = "order-key";

// Everything a creation request decides, as one text: a retry under the same key must send the
// same order and payments to be answered with the first one.
std::string CreationFingerprint(const model::Order& o, const std::vector<model::Payment>& payments) {
  using J = nlohmann::ordered_json;
  J items = J::array();
  for (const auto& it : o.Items.value_or(std::vector<model::OrderItem>{})) {
    J addons = J::array();
    for (const auto& a : it.Addons) addons.push_back(J{a.AddonID, a.Quantity});
    items.push_back(J{it.ProductID, it.VariantID.value_or(""), it.Quantity, it.Price, it.PriceProvided, addons});
  }
  J pays = J::array();
  for (const auto& p : payments)
    pays.push_back(J{p.SettleRemaining, p.Amount, p.TenderAmount ? J(*p.TenderAmount) : J(nullptr),
                     ToLower(Trim(p.PaymentMethod)), p.TransactionRef.value_or(""), p.TakenByUserID.value_or(""),
                     p.ShiftID, p.Note.value_or(""), p.IdempotencyKey.value_or("")});
  J all = J{o.OrderType, o.OrderChannel, o.OrderContext, o.CustomerID.value_or(""), o.TableID.value_or(""),
            o.GuestCount ? J(*o.GuestCount) : J(nullptr), o.OpenedByUserID, o.ShiftID, o.OrderNotes.value_or(""), o.DeliveryPersonID.value_or(""),
            o.DiscountAmount, o.DiscountPercent ? J(*o.DiscountPercent) : J(nullptr),
            o.RoundingApplied ? J(*o.RoundingApplied) : J(nullptr), o.RoundingAmount, o.DeliveryFee,
            o.ExpectedGrandTotal ? J(*o.ExpectedGrandTotal) : J(nullptr), o.SkipKOT, items, pays};
  return security::Sha256Hex("order-creation:" + all.dump());
}

void CheckGuestCount(int64_t guests) {
  if (guests < 0) Invalid("guestCount cannot be negative");
  CheckAtMost("guestCount", guests, kMaxGuestCount);
}

// Refuses a customer or a table that is not a live one of the account, naming the field, before
// anything is written.
void EnsureLinks(db::Database& db, int64_t license, const std::optional<std::string>& customerID,
                 const std::optional<std::string>& tableID) {
  if (customerID && db.QueryInt("SELECT COUNT(*) FROM customers WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
                                {*customerID, license})
                            .value_or(0) == 0)
    Invalid("customerId does not name a customer");
  if (tableID && db.QueryInt("SELECT COUNT(*) FROM tables WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
                             {*tableID, license})
                         .value_or(0) == 0)
    Invalid("tableId does not name a table");
}

// Refuses a payment key that some stored payment already carries (409): a payment is taken
// once under its key. Keys are unique across the whole database.
void EnsurePaymentKeyUnused(db::Database& db, const std::optional<std::string>& key) {
  if (!key) return;
  bool used = false;
  db.QueryRow("SELECT 1 FROM payments WHERE idempotency_key = ? LIMIT 1", {*key}, [&](const db::Row&) { used = true; });
  if (used) throw StatusError(409, kIdempotencyConflict);
}

}  // namespace order_service

OrderService::OrderService(std::shared_ptr<db::Database> db, std::shared_ptr<repository::OrderRepository> orders)
    : OrderService([&] {
        SalesDeps d = SalesDeps::Over(db);
        d.orders = orders;
        return d;
      }()) {}

namespace order_service {

// The discount and cash-rounding fields an edit or a quote may carry: an amount discount
// replaces a percent one; a client rounding amount must lie within the rounding unit.
template <class Request>
void ApplyDiscountAndRounding(const std::shared_ptr<db::Database>& db, model::Order& order, const Request& req) {
  if (req.DiscountAmount) {
    order.DiscountAmount = *req.DiscountAmount;
    order.DiscountPercent.reset();
  }
  if (req.DiscountPercent) order.DiscountPercent = req.DiscountPercent;
  if (req.ApplyRounding) order.RoundingApplied = req.ApplyRounding;
  if (req.RoundingAmount) {
    checkClientRoundingAmount(db, order, *req.RoundingAmount);
    order.RoundingAmount = *req.RoundingAmount;
  }
}

}  // namespace order_service

model::Payment PaymentFromRequest(const model::CreateOrderPayment& rp, const std::string& defaultShiftID) {
  model::Payment p;
  p.SettleRemaining = rp.SettleRemaining;
  p.Amount = rp.Amount;
  p.TenderAmount = rp.TenderAmount;
  p.PaymentMethod = rp.PaymentMethod;
  p.TransactionRef = rp.TransactionRef;
  p.TakenByUserID = rp.TakenByUserID;
  p.Note = rp.Note;
  p.ShiftID = TrimView(rp.ShiftID).empty() ? defaultShiftID : rp.ShiftID;
  if (rp.IdempotencyKey && !TrimView(*rp.IdempotencyKey).empty()) p.IdempotencyKey = Trim(*rp.IdempotencyKey);
  return p;
}

std::vector<model::OrderItem> OrderItemsFromRequest(const std::vector<model::CreateOrderItem>& lines) {
  std::vector<model::OrderItem> items;
  items.reserve(lines.size());
  for (const auto& line : lines) {
    model::OrderItem item;
    item.ID = line.ID;
    item.ProductID = line.ProductID;
    item.VariantID = line.VariantID;
    item.Quantity = line.Quantity;
    item.Price = line.Price;
    item.PriceProvided = line.PriceProvided;
    for (const auto& a : line.Addons) {
      model::OrderItemAddon addon;
      addon.AddonID = a.AddonID.empty() ? a.ID : a.AddonID;
      addon.Quantity = a.Quantity;
      item.Addons.push_back(std::move(addon));
    }
    items.push_back(std::move(item));
  }
  return items;
}

template <class F>
auto OrderService::readOnly(F&& fn) {
  // A read-only connection of its own, in one read transaction: the read sees one committed
  // state and neither waits for the connection that sales write through nor holds it.
  std::optional<db::ReadConnections::Lease> lease;
  if (d_.reads) lease.emplace(d_.reads->Take());
  const std::shared_ptr<db::Database> rdb = lease && lease->shared() != db_ ? lease->shared() : db_;
  repository::OrderRepository orders(rdb, *d_.clock);
  // A long list reads a batch in each such transaction; beside reports, the batches wait their
  // turn while the write-ahead log starts over (a gap the log needs).
  rdb->AwaitLongReadTurn();
  return rdb->WithTx([&] { return fn(rdb == db_ ? *orders_ : orders); });
}

model::Order OrderService::GetByID(const std::string& orderID) {
  if (orderID.empty()) Fail("order ID is required");
  return orders_->GetByID(config::RequireLicenseID(), orderID);
}

std::vector<model::Order> OrderService::WalkOrders(int64_t licenseID, const repository::OrderWalkStep& step,
                                                   repository::OrderWalkCursor* last) {
  return readOnly([&](repository::OrderRepository& orders) { return orders.WalkOrders(licenseID, step, last); });
}

std::vector<repository::OrderFigures> OrderService::WalkOrderFigures(int64_t licenseID,
                                                                     const repository::OrderWalkStep& step,
                                                                     repository::OrderWalkCursor* last) {
  return readOnly([&](repository::OrderRepository& orders) { return orders.WalkOrderFigures(licenseID, step, last); });
}

std::optional<repository::OrderWalkCursor> OrderService::WalkCursorOf(int64_t licenseID, const std::string& orderID) {
  return readOnly([&](repository::OrderRepository& orders) { return orders.WalkCursorOf(licenseID, orderID); });
}

std::vector<model::MostOrderedItem> OrderService::GetMostOrderedItems(int64_t licenseID, int64_t limit) {
  return readOnly([&](repository::OrderRepository& orders) {
    return orders.GetMostOrderedItems(licenseID, limit <= 0 ? 10 : limit);
  });
}

repository::CustomerOrderPage OrderService::ListCustomerOrdersPage(int64_t licenseID, const std::string& customerID,
                                                                   const repository::CustomerOrderPageQuery& q) {
  return readOnly(
      [&](repository::OrderRepository& orders) { return orders.ListCustomerOrdersPage(licenseID, customerID, q); });
}

repository::OrderPage OrderService::ListOrdersPage(int64_t licenseID, const repository::OrderPageQuery& q) {
  return readOnly([&](repository::OrderRepository& orders) { return orders.ListOrdersPage(licenseID, q); });
}

// ---- writes ----------------------------------------------------------------------------------

model::Order OrderService::createTx(model::Order& order, std::vector<model::Payment>& payments,
                                    const ShiftActor* actor, bool* replayed) {
  if (order.OrderType.empty()) Fail("order type is required");
  if (!order_service::ValidType(order.OrderType)) Fail("invalid order type");
  if (order.OrderChannel.empty()) Fail("order channel is required");
  if (!order_service::ValidChannel(order.OrderChannel)) Fail("invalid order channel");
  if (order.OrderContext.empty()) Fail("order context is required");
  if (!order_service::ValidContext(order.OrderContext)) Fail("invalid order context");
  if (order.OpenedByUserID.empty()) Fail("opened by user ID is required");
  if (TrimView(order.ShiftID).empty()) Fail("shift ID is required");
  if (order.LicenseID == 0) Fail("license ID is required");
  if (!order.Items || order.Items->empty()) Fail("at least one item is required");
  CheckOrderLines(order.Items->size());
  if (order.GuestCount) order_service::CheckGuestCount(*order.GuestCount);
  CheckTextLength("orderNotes", order.OrderNotes, kMaxNoteLength);
  CheckTextLength("customerId", order.CustomerID, kMaxCodeLength);
  CheckTextLength("tableId", order.TableID, kMaxCodeLength);
  CheckTextLength("deliveryPersonId", order.DeliveryPersonID, kMaxCodeLength);
  CheckTextLength("shiftId", order.ShiftID, kMaxCodeLength);
  CheckTextLength("openedByUserId", order.OpenedByUserID, kMaxCodeLength);
  if (order.ID.empty()) order.ID = NewUUID();
  order.CustomerID = order_service::Link(order.CustomerID);
  order.TableID = order_service::Link(order.TableID);
  const int64_t license = order.LicenseID;

  // A creation key of its own (given without a device) keys the creation, so that a till
  // retrying a save after a lost answer gets the first order back instead of a second open one.
  if (order.CreationIdempotencyKey && !order.CreationDeviceID) {
    CheckTextLength("idempotencyKey", *order.CreationIdempotencyKey, kMaxCodeLength);
    order.CreationDeviceID = order_service::kOrderKeyedCreation;
    order.CreationRequestHash = order_service::CreationFingerprint(order, payments);
  }
  // Otherwise a payment sent with an idempotency key keys the whole creation, so that a till
  // retrying after a time-out gets the first order back instead of a second paid one.
  std::set<std::string> paymentKeys;
  for (const auto& p : payments) {
    if (!p.IdempotencyKey) continue;
    if (!paymentKeys.insert(*p.IdempotencyKey).second) throw StatusError(409, kIdempotencyConflict);
    if (!order.CreationIdempotencyKey) {
      order.CreationDeviceID = order_service::kPaymentKeyedCreation;
      order.CreationIdempotencyKey = *p.IdempotencyKey;
      order.CreationRequestHash = order_service::CreationFingerprint(order, payments);
    }
  }
  // A till's key reused with another body is a conflict (409), as a payment key's is.
  const bool tillKeyed = order.CreationDeviceID && (*order.CreationDeviceID == order_service::kPaymentKeyedCreation ||
                                                    *order.CreationDeviceID == order_service::kOrderKeyedCreation);

  return db_->WithTx([&]() -> model::Order {
    if (order.CreationDeviceID && order.CreationIdempotencyKey && order.CreationRequestHash) {
      std::optional<std::pair<std::string, std::optional<std::string>>> stored;
      db_->QueryRow(
          "SELECT id, creation_request_hash FROM orders WHERE license_id = ? AND creation_device_id = ? AND "
          "creation_idempotency_key = ? LIMIT 1",
          {license, *order.CreationDeviceID, *order.CreationIdempotencyKey},
          [&](const db::Row& r) { stored.emplace(r.Text(0), r.OptText(1)); });
      if (stored) {
        if (stored->second != order.CreationRequestHash) {
          if (tillKeyed) throw StatusError(409, kIdempotencyConflict);
          Fail("waiter idempotency key was already used with different content");
        }
        if (replayed) *replayed = true;
        return orders_->GetByID(license, stored->first);
      }
    }
    for (const auto& key : paymentKeys) order_service::EnsurePaymentKeyUnused(*db_, key);
    order_service::EnsureLinks(*db_, license, order.CustomerID, order.TableID);
    ensureShiftOpen(d_, license, order.ShiftID, actor);

    const Time now = StampInShift(d_, order.ShiftID, {});
    order.CreatedAt = now;
    order.BusinessDate = LocalDate(now);
    order.OrderNumber = orders_->GetNextOrderNumber(license);
    order.TokenNumber = orders_->GetNextTokenNumber(license, order.BusinessDate);
    order.TokenID = std::to_string(license) + "-" + std::to_string(order.TokenNumber);
    if (order.Status.empty()) order.Status = model::kOrderStatusOpen;
    if (order.PaymentStatus.empty()) order.PaymentStatus = model::kOrderPaymentStatusUnpaid;
    if (order.StartTime == Time{}) order.StartTime = now;

    checkClientRoundingAmount(db_, order, order.RoundingAmount);
    order.TaxMethod = getTaxMethodStatic(db_);
    prepareItems(db_, license, order.ID, *order.Items, order.TaxMethod);
    calculateOrderTotals(db_, order);
    checkExpectedGrandTotal(order, order.ExpectedGrandTotal);
    order.RefundStatus = model::kOrderRefundStatusNone;
    order.RefundedAmount = 0;
    order.NetTotalAmount = order.GrandTotal;
    order.PaidAmount = 0;
    order.BalanceAmount = order.GrandTotal;
    order.ChangeAmount = 0;
    orders_->Create(order);

    d_.kitchen->syncKitchenOutputsForSaveTx(*db_, license, order.ID, order.SkipKOT);
    syncOrderTable(d_, license, order, std::nullopt);
    for (auto& p : payments) addPaymentTx(d_, license, order.ID, p, actor);
    return orders_->GetByID(license, order.ID);
  });
}

void OrderService::Create(model::Order& order, const ShiftActor* actor) {
  std::vector<model::Payment> none;
  model::Order stored = createTx(order, none, actor, nullptr);
  order = std::move(stored);
}

model::Order OrderService::CreateWithPayments(model::Order order, std::vector<model::Payment> payments,
                                              const ShiftActor* actor, bool* replayed) {
  if (replayed) *replayed = false;
  return createTx(order, payments, actor, replayed);
}

void OrderService::Update(model::Order& order) {
  if (order.ID.empty()) Fail("order ID is required");
  const int64_t license = config::RequireLicenseID();
  db_->WithTx([&] {
    ensureOrderEditable(NotFoundAs(kOrderNotFound, [&] { return orders_->GetByID(license, order.ID); }));
    orders_->Update(license, order);
  });
}

void OrderService::AddItems(const std::string& orderID, std::vector<model::OrderItem> items) {
  if (orderID.empty()) Fail("order ID is required");
  if (items.empty()) Fail("at least one item is required");
  const int64_t license = config::RequireLicenseID();
  db_->WithTx([&] {
    model::Order order = NotFoundAs(kOrderNotFound, [&] { return orders_->GetByID(license, orderID); });
    ensureOrderEditable(order);
    CheckOrderLines(order.Items.value_or(std::vector<model::OrderItem>{}).size() + items.size());
    prepareItems(db_, license, order.ID, items, model::PricingTaxMethod(order));
    orders_->AddItems(license, order.ID, items);
    recalculateOrderState(d_, license, order.ID);
    d_.kitchen->syncKitchenOutputsForOrderTx(*db_, license, order.ID);
  });
}

model::Order OrderService::UpdateOrder(const std::string& orderID, const model::UpdateOrderRequest& req,
                                       const ShiftActor* actor) {
  const int64_t license = config::RequireLicenseID();
  return db_->WithTx([&]() -> model::Order {
    model::Order order = NotFoundAs(kOrderNotFound, [&] { return orders_->GetByID(license, orderID); });
    ensureOrderEditable(order);
    order.TaxMethod = model::PricingTaxMethod(order);  // an edit never switches methods
    const std::optional<std::string> previousTable = order.TableID;

    CheckTextLength("orderNotes", req.OrderNotes, kMaxNoteLength);
    CheckTextLength("customerId", req.CustomerID, kMaxCodeLength);
    CheckTextLength("tableId", req.TableID, kMaxCodeLength);
    CheckTextLength("deliveryPersonId", req.DeliveryPersonID, kMaxCodeLength);
    if (req.CustomerID) order.CustomerID = order_service::Link(req.CustomerID);
    if (req.TableID) order.TableID = order_service::Link(req.TableID);
    order_service::EnsureLinks(*db_, license, req.CustomerID ? order.CustomerID : std::nullopt,
                               req.TableID ? order.TableID : std::nullopt);
    if (!req.OrderType.empty()) {
      if (!order_service::ValidType(req.OrderType)) Fail("invalid order type");
      order.OrderType = req.OrderType;
    }
    if (!req.OrderChannel.empty()) {
      if (!order_service::ValidChannel(req.OrderChannel)) Fail("invalid order channel");
      order.OrderChannel = req.OrderChannel;
    }
    if (!req.OrderContext.empty()) {
      if (!order_service::ValidContext(req.OrderContext)) Fail("invalid order context");
      order.OrderContext = req.OrderContext;
    }
    if (req.OrderNotes) order.OrderNotes = req.OrderNotes;
    if (req.DeliveryPersonID) order.DeliveryPersonID = order_service::Link(req.DeliveryPersonID);
    if (req.GuestCount) {
      order_service::CheckGuestCount(req.GuestCount->Value);
      order.GuestCount = req.GuestCount->Value;
    }

    if (req.DiscountAmount && req.DiscountPercent) Fail(kBothDiscounts);
    order_service::ApplyDiscountAndRounding(db_, order, req);

    if (req.Items) {
      const std::vector<model::OrderItem> stored = order.Items.value_or(std::vector<model::OrderItem>{});
      std::vector<model::OrderItem> lines = OrderItemsFromRequest(*req.Items);
      CheckOrderLines(lines.size());
      prepareItems(db_, license, order.ID, lines, order.TaxMethod, &stored);
      orders_->ReplaceItems(license, order.ID, lines);
      order.Items = std::move(lines);
    }
    calculateOrderTotals(db_, order);
    checkExpectedGrandTotal(order, req.ExpectedGrandTotal);
    orders_->Update(license, order);
    order = recalculateOrderState(d_, license, order.ID);

    for (const auto& rp : req.Payments) {
      model::Payment p = PaymentFromRequest(rp, order.ShiftID);
      order_service::EnsurePaymentKeyUnused(*db_, p.IdempotencyKey);
      addPaymentTx(d_, license, order.ID, p, actor);
    }
    order = recalculateOrderState(d_, license, order.ID);
    d_.kitchen->syncKitchenOutputsForSaveTx(*db_, license, order.ID, req.SkipKOT);

    std::vector<std::string> shifts;
    if (!order.ShiftID.empty()) shifts.push_back(order.ShiftID);
    auto reconciled = reconcileOrderNonCashRefundsTx(d_, license, std::move(order));
    order = std::move(reconciled.order);
    shifts.insert(shifts.end(), reconciled.shiftIDs.begin(), reconciled.shiftIDs.end());
    auto givenBack = reconcileOrderCashGiveBackTx(d_, license, std::move(order));
    order = std::move(givenBack.order);
    shifts.insert(shifts.end(), givenBack.shiftIDs.begin(), givenBack.shiftIDs.end());
    shifts.push_back(reconcileOrderCashAdjustmentTx(d_, license, order));
    syncShifts(d_, license, shifts);
    // A lower total can leave the order fully paid and so completed: its stock goes with it.
    syncOrderInventoryTx(*db_, license, order.ID, d_.clock->Now());
    syncOrderTable(d_, license, order, previousTable);
    return orders_->GetByID(license, order.ID);
  });
}

void OrderService::UpdateStatus(const std::string& orderID, const std::string& status) {
  if (orderID.empty()) Fail("order ID is required");
  if (status.empty()) Fail("status is required");
  if (!order_service::IsOneOf(status,
                              {model::kOrderStatusOpen, model::kOrderStatusInProgress, model::kOrderStatusCompleted,
                               model::kOrderStatusCancelled, model::kOrderStatusVoided}))
    Fail("invalid order status");
  const int64_t license = config::RequireLicenseID();
  db_->WithTx([&] {
    model::Order order = NotFoundAs(kOrderNotFound, [&] { return orders_->GetByID(license, orderID); });
    if (order_service::IsFinal(order.Status)) Fail("cannot change status of a " + order.Status + " order");
    if (status == model::kOrderStatusVoided)
      Fail("use the void order endpoint for voiding so payments and movements stay consistent");
    if (status == model::kOrderStatusCancelled) {
      if (order.PaidAmount > 0) Fail("cannot cancel an order with payments; use the void order endpoint");
      if (!order.EndTime) order.EndTime = StampAfter(d_, {order.CreatedAt});
    } else if (status == model::kOrderStatusCompleted) {
      if (order.PaymentStatus != model::kOrderPaymentStatusPaid) Fail("cannot complete an order that is not fully paid");
      if (!order.EndTime) order.EndTime = StampAfter(d_, {order.CreatedAt});
    } else {
      order.EndTime.reset();
    }
    order.Status = status;
    orders_->Update(license, order);
    syncOrderInventoryTx(*db_, license, order.ID, d_.clock->Now());
    d_.kitchen->syncKitchenOutputsForOrderTx(*db_, license, order.ID);
    syncOrderTable(d_, license, order, order.TableID);
  });
}

// ---- quote ------------------------------------------------------------------------------------

namespace order_service {
// The change that saving an edited order hands back now: the change the order holds once
// its payments are settled against the new total, less what the drawer already paid out
// for it (the stored figure). An order edited below what was paid in cash is completed by
// the save, and the difference goes back to the customer; a quote that did not say so
// would leave the cashier keeping it.
int64_t changeHandedBackBySaving(db::Database& db, const model::Order& order, Time now) {
  if (!order.Payments || order.Payments->empty()) return 0;
  model::Order settled = order;
  applyOrderPaymentState(settled, summarizeCompletedPayments(settlementRows(db, order)), now);
  return std::max<int64_t>(CheckedSub(settled.ChangeAmount, order.ChangeAmount), 0);
}

// What saving an edited order refunds by each method other than cash, as the save writes it:
// one entry per method, in the order its first refund is written. A card refund is given on
// the card terminal by the cashier; a quote that left it out would have the books say the
// customer was paid back while the card never was.
std::vector<model::OrderMethodRefund> refundsBySaving(const model::Order& order) {
  std::vector<model::OrderMethodRefund> out;
  if (!order.Payments) return out;
  for (const auto& [row, amount] : planNonCashRefunds(*order.Payments, order.NetTotalAmount).shares) {
    auto it = std::find_if(out.begin(), out.end(),
                           [&](const model::OrderMethodRefund& r) { return r.PaymentMethod == row->PaymentMethod; });
    if (it == out.end()) out.push_back({row->PaymentMethod, amount});
    else it->Amount = CheckedAdd(it->Amount, amount);
  }
  return out;
}
}  // namespace order_service

model::Order OrderService::QuoteOrder(int64_t licenseID, const model::QuoteOrderRequest& req) {
  if (req.DiscountAmount && req.DiscountPercent) Fail(kBothDiscounts);

  // One read transaction for one consistent view of catalogue, taxes and configuration, on a
  // read-only connection of its own: a quote writes nothing, so it neither waits for the
  // connection that sales write through nor holds it, and tills quote side by side.
  std::optional<db::ReadConnections::Lease> lease;
  if (d_.reads) lease.emplace(d_.reads->Take());
  const std::shared_ptr<db::Database> rdb = lease && lease->shared() != db_ ? lease->shared() : db_;
  std::shared_ptr<repository::OrderRepository> orders =
      rdb == db_ ? orders_ : std::make_shared<repository::OrderRepository>(rdb, *d_.clock);
  return rdb->WithTx([&] {
    model::Order order;
    order.LicenseID = licenseID;
    order.TaxMethod = getTaxMethodStatic(rdb);
    order.Status = model::kOrderStatusOpen;
    order.PaymentStatus = model::kOrderPaymentStatusUnpaid;
    order.RefundStatus = model::kOrderRefundStatusNone;
    if (!req.OrderID.empty()) {
      order = orders->GetByID(licenseID, req.OrderID);
      ensureOrderEditable(order);
      order.TaxMethod = model::PricingTaxMethod(order);  // an edit never switches methods
    }

    if (!req.OrderType.empty()) order.OrderType = req.OrderType;
    if (!req.OrderChannel.empty()) order.OrderChannel = req.OrderChannel;
    if (!req.OrderContext.empty()) order.OrderContext = req.OrderContext;

    order_service::ApplyDiscountAndRounding(rdb, order, req);

    if (req.DeliveryFee) {
      const int64_t fee = *req.DeliveryFee;
      const bool online = !req.OrderID.empty() || !req.OnlineOrderID.empty();
      if (fee < 0 || fee > kMaxDeliveryFee || order.OrderType != model::kOrderTypeDelivery ||
          order.OrderChannel != model::kOrderChannelOnline || !online)
        Fail(kDeliveryFeeRefused);
      order.DeliveryFee = fee;
    }

    if (req.Items) {
      // The lines the order had are the stored lines; for a new order there are none, so
      // every line is priced as new under a fresh identifier.
      const std::vector<model::OrderItem> stored = order.Items.value_or(std::vector<model::OrderItem>{});
      std::vector<model::OrderItem> lines = OrderItemsFromRequest(*req.Items);
      CheckOrderLines(lines.size());
      prepareItems(rdb, licenseID, order.ID, lines, order.TaxMethod, &stored);
      order.Items = std::move(lines);
    }

    calculateOrderTotals(rdb, order);
    order.NetTotalAmount = std::max<int64_t>(CheckedSub(order.GrandTotal, order.RefundedAmount), 0);
    order.BalanceAmount = std::max<int64_t>(CheckedSub(order.NetTotalAmount, order.PaidAmount), 0);
    if (!req.OrderID.empty()) {
      order.ChangeAmount = order_service::changeHandedBackBySaving(*rdb, order, d_.clock->Now());
      order.EditRefunds = order_service::refundsBySaving(order);
    }
    return order;
  });
}

}  // namespace pos::service
