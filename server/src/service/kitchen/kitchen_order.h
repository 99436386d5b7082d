#pragma once
// The order as the kitchen sees it, read inside the order transaction by both kitchen outputs
// (the display tickets and the print jobs): its head with the table's number, and its lines in
// the order they were added, each with its add-ons and the category of its product.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/kitchen.h"

namespace pos::service {

struct KitchenOrderLine {
  std::string ID;
  std::string ProductID;
  std::string ProductName;
  std::optional<std::string> VariantName;
  std::optional<std::string> ItemNotes;
  int64_t Quantity = 0;
  int64_t Refunded = 0;  // returned by the order's completed refunds
  std::vector<model::KitchenTicketAddon> Addons;  // recorded name, quantity of the whole line
  // Whether the product is still in the catalogue, and its category (blank reads as none).
  bool ProductListed = false;
  std::optional<std::string> CategoryID;
};

struct KitchenOrder {
  std::string ID;
  std::string Status;
  int64_t OrderNumber = 0;
  int64_t TokenNumber = 0;
  std::string OrderType;
  std::optional<std::string> TableID;
  std::optional<std::string> TableNumber;  // of a table that still exists
  std::optional<std::string> OrderNotes;
  std::optional<std::string> FinancialCommitID;
  Time CreatedAt{};
  std::vector<KitchenOrderLine> Lines;  // filled by LoadKitchenOrderLinesTx
};

// The order's head; NotFoundError when the account has no such order.
KitchenOrder LoadKitchenOrderHeadTx(db::Database& tx, int64_t licenseID, const std::string& orderID);
// Fills order.Lines.
void LoadKitchenOrderLinesTx(db::Database& tx, int64_t licenseID, KitchenOrder& order);

}  // namespace pos::service
