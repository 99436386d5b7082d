/*
 * Turns request lines into order lines, hands order reads to the repository, and prices a cart or
 * an edit of a stored order. QuoteOrder builds an order in memory, either blank or loaded, lays
 * the request's fields over it, and then runs the line and total routines of order_pricing.h on
 * the result. The sequence matters: the delivery fee check reads the type and channel laid over
 * just before, and the totals need the finished lines.
 */
#include "service/order_service.h"

#include "config/store.h"
#include "service/order_pricing.h"
#include "util/checked.h"

namespace pos::service {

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

std::vector<model::Order> OrderService::GetAll(int64_t licenseID, const std::optional<std::string>& status) {
  return orders_->GetAll(licenseID, status);
}

model::Order OrderService::GetByID(const std::string& orderID) {
  if (orderID.empty()) Fail("order ID is required");
  return orders_->GetByID(config::RequireLicenseID(), orderID);
}

std::vector<model::Order> OrderService::GetFilteredOrders(int64_t licenseID, const repository::OrderFilter& filter) {
  return orders_->GetFilteredOrders(licenseID, filter);
}

std::vector<model::MostOrderedItem> OrderService::GetMostOrderedItems(int64_t licenseID, int64_t limit) {
  return orders_->GetMostOrderedItems(licenseID, limit <= 0 ? 10 : limit);
}

repository::CustomerOrderPage OrderService::ListCustomerOrdersPage(int64_t licenseID, const std::string& customerID,
                                                                   const repository::CustomerOrderPageQuery& q) {
  return orders_->ListCustomerOrdersPage(licenseID, customerID, q);
}

repository::OrderPage OrderService::ListOrdersPage(int64_t licenseID, const repository::OrderPageQuery& q) {
  return orders_->ListOrdersPage(licenseID, q);
}

model::Order OrderService::QuoteOrder(int64_t licenseID, const model::QuoteOrderRequest& req) {
  // It is the presence of both fields that is refused, not their values, so an amount of 0 sent
  // beside a percent fails too.
  if (req.DiscountAmount && req.DiscountPercent) Fail(kBothDiscounts);

  // One transaction for one consistent view of catalogue, taxes and configuration; it
  // writes nothing.
  return db_->WithTx([&] {
    model::Order order;
    order.LicenseID = licenseID;
    order.TaxMethod = getTaxMethodStatic(db_);
    order.Status = model::kOrderStatusOpen;
    order.PaymentStatus = model::kOrderPaymentStatusUnpaid;
    order.RefundStatus = model::kOrderRefundStatusNone;
    if (!req.OrderID.empty()) {
      // The load replaces the whole order, so the defaults above survive only for a new cart.
      // Whether it may be edited is checked before any request field is laid over it, so the check
      // sees the stored state.
      order = orders_->GetByID(licenseID, req.OrderID);
      ensureOrderEditable(order);
      order.TaxMethod = model::PricingTaxMethod(order);  // an edit never switches methods
    }

    // Empty text means not sent and keeps the value the order already has.
    if (!req.OrderType.empty()) order.OrderType = req.OrderType;
    if (!req.OrderChannel.empty()) order.OrderChannel = req.OrderChannel;
    if (!req.OrderContext.empty()) order.OrderContext = req.OrderContext;

    if (req.DiscountAmount) {
      order.DiscountAmount = *req.DiscountAmount;
      // A percent loaded with the stored order would otherwise stay beside the new fixed amount.
      order.DiscountPercent.reset();
    }
    if (req.DiscountPercent) order.DiscountPercent = req.DiscountPercent;
    if (req.ApplyRounding) order.RoundingApplied = req.ApplyRounding;
    if (req.RoundingAmount) {
      checkClientRoundingAmount(db_, order, *req.RoundingAmount);
      order.RoundingAmount = *req.RoundingAmount;
    }

    if (req.DeliveryFee) {
      const int64_t fee = *req.DeliveryFee;
      // A fee is taken only for an online delivery tied to a stored or an online order. Type and
      // channel are the ones after the overlay, so an edit that turns the order into another type
      // and still sends a fee is refused, even a fee of 0.
      const bool online = !req.OrderID.empty() || !req.OnlineOrderID.empty();
      if (fee < 0 || fee > kMaxDeliveryFee || order.OrderType != model::kOrderTypeDelivery ||
          order.OrderChannel != model::kOrderChannelOnline || !online)
        Fail(kDeliveryFeeRefused);
      order.DeliveryFee = fee;
    }

    // Without Items the loaded lines stay as they are and only the totals are worked out again.
    if (req.Items) {
      // The lines the order had are the stored lines; for a new order there are none, so
      // every line is priced as new under a fresh identifier.
      const std::vector<model::OrderItem> stored = order.Items.value_or(std::vector<model::OrderItem>{});
      std::vector<model::OrderItem> lines = OrderItemsFromRequest(*req.Items);
      prepareItems(db_, licenseID, order.ID, lines, order.TaxMethod, &stored);
      order.Items = std::move(lines);
    }

    calculateOrderTotals(db_, order);
    // Both figures stop at 0. A total of 1000 with 300 refunded and 900 paid gives a net of 700
    // and a balance of 0, not -200.
    order.NetTotalAmount = std::max<int64_t>(CheckedSub(order.GrandTotal, order.RefundedAmount), 0);
    order.BalanceAmount = std::max<int64_t>(CheckedSub(order.NetTotalAmount, order.PaidAmount), 0);
    return order;
  });
}

}  // namespace pos::service
