#pragma once
// What an order transaction asks of the kitchen: keep the kitchen display tickets and the
// kitchen print jobs in line with the order's lines. Both calls run inside the caller's open
// transaction (db::Database::WithTx) and an exception fails the whole order change.
//
// The order engine holds this interface only; the kitchen service implements it. Until the
// kitchen service is wired in, NoKitchenOutputs stands in and produces nothing.
#include <cstdint>
#include <string>

#include "db/sqlite.h"

namespace pos::service {

class KitchenOutputs {
 public:
  virtual ~KitchenOutputs() = default;
  // Tickets, then print jobs, for the order as it now stands (after added lines, a status
  // change, a payment, a refund or a void).
  virtual void syncKitchenOutputsForOrderTx(db::Database& tx, int64_t licenseID, const std::string& orderID) = 0;
  // The same right after an order is stored or edited; with skipKOT only the tickets.
  virtual void syncKitchenOutputsForSaveTx(db::Database& tx, int64_t licenseID, const std::string& orderID,
                                           bool skipKOT) = 0;
};

// Produces no tickets and no print jobs.
class NoKitchenOutputs : public KitchenOutputs {
 public:
  void syncKitchenOutputsForOrderTx(db::Database&, int64_t, const std::string&) override {}
  void syncKitchenOutputsForSaveTx(db::Database&, int64_t, const std::string&, bool) override {}
};

}  // namespace pos::service
