#pragma once
// Stock purchases from vendors. The service checks a purchase, recomputes every
// amount itself, stores it with its lines and keeps the bought products' stock in
// step with the purchase's status through the stock ledger: only a received
// purchase holds stock. Costs that are not stock belong to expenses.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/read_connections.h"
#include "db/sqlite.h"
#include "repository/catalog/purchase_repository.h"
#include "repository/catalog/vendor_repository.h"
#include "util/clock.h"

namespace pos::service {

class PurchaseService {
 public:
  PurchaseService(std::shared_ptr<db::Database> db, std::shared_ptr<repository::PurchaseRepository> purchases,
                  std::shared_ptr<repository::VendorRepository> vendors, const TimeSource& clock = SystemTime())
      : db_(std::move(db)), purchases_(std::move(purchases)), vendors_(std::move(vendors)), clock_(clock) {}

  model::Purchase Create(model::Purchase p);
  // Takes back what the purchase added to stock, then deletes it.
  void Delete(const std::string& id);
  // The account's purchases newest first, a batch at a time: the walk is started once and
  // each batch is read on a read-only connection (when the service has them).
  repository::RowidWalk StartWalk();
  std::vector<model::Purchase> NextInWalk(repository::RowidWalk& walk, size_t count);
  model::Purchase GetByID(const std::string& id);
  // Replaces the purchase with p's id, its lines included, and books the difference.
  model::Purchase Update(model::Purchase p);
  // Marks a pending purchase received from its stored lines and books them into stock.
  // Nothing but the status and the receipt time comes from the caller, so a client's
  // stale copy of the lines can never re-book stock. A purchase already received is
  // answered as it is (a second receive books nothing); a cancelled one is refused.
  model::Purchase Receive(const std::string& id, std::optional<Time> receivedAt);
  void SetReadConnections(std::shared_ptr<db::ReadConnections> reads) { reads_ = std::move(reads); }

 private:
  void PrepareVendor(model::Purchase& p);
  std::shared_ptr<db::Database> db_;
  std::shared_ptr<repository::PurchaseRepository> purchases_;
  std::shared_ptr<repository::VendorRepository> vendors_;
  const TimeSource& clock_;  // stamps of the stock bookings
  std::shared_ptr<db::ReadConnections> reads_;
};

// Checks and completes a purchase in memory: required fields, status, signs, whole
// positive quantities, and every line and purchase amount recomputed.
void validatePurchase(model::Purchase& p);
// The usable product id of a line: trimmed; empty for blanks and "custom-" lines.
std::string normalizePurchaseItemProductID(const std::string& id);
// round(amount × percent / 100), half away from zero, without floating point on
// the amount (the percentage is taken to six decimals).
int64_t PercentOf(int64_t amount, double percent);

}  // namespace pos::service
