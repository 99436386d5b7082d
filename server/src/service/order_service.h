#pragma once
// The order engine: reads of orders and the price quote of a cart. Pricing itself lives in
// order_pricing.h so that the writes of orders price through the same routines.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/order.h"
#include "model/order_requests.h"
#include "repository/order_repository.h"

namespace pos::service {

class OrderService {
 public:
  OrderService(std::shared_ptr<db::Database> db, std::shared_ptr<repository::OrderRepository> orders)
      : db_(std::move(db)), orders_(std::move(orders)) {}

  std::vector<model::Order> GetAll(int64_t licenseID, const std::optional<std::string>& status = std::nullopt);
  // The order with relations in the configured account; "order ID is required" for an empty
  // id, NotFoundError when there is no such order.
  model::Order GetByID(const std::string& orderID);
  std::vector<model::Order> GetFilteredOrders(int64_t licenseID, const repository::OrderFilter& filter);
  // A limit of 0 or less means 10.
  std::vector<model::MostOrderedItem> GetMostOrderedItems(int64_t licenseID, int64_t limit);
  repository::CustomerOrderPage ListCustomerOrdersPage(int64_t licenseID, const std::string& customerID,
                                                       const repository::CustomerOrderPageQuery& q);
  repository::OrderPage ListOrdersPage(int64_t licenseID, const repository::OrderPageQuery& q);

  // Prices a cart, or a stored order being edited (OrderID), without storing anything.
  model::Order QuoteOrder(int64_t licenseID, const model::QuoteOrderRequest& req);

 private:
  std::shared_ptr<db::Database> db_;
  std::shared_ptr<repository::OrderRepository> orders_;
};

// Order lines from request lines: identifier, product, variant, quantity, price (and whether
// one was sent), and each add-on by its addonId, or its id when addonId is empty.
std::vector<model::OrderItem> OrderItemsFromRequest(const std::vector<model::CreateOrderItem>& lines);

}  // namespace pos::service
