#pragma once
// The kitchen print-job step of an order save. The kitchen display service runs it right after
// it has brought the order's kitchen tickets in line, on the same open transaction, so the order
// change, its tickets and its print jobs are stored together or not at all.
//
// The kitchen-ticket print service implements it; NoKotJobSync stands in while none is wired
// and queues nothing.
#include <cstdint>
#include <string>

#include "db/sqlite.h"

namespace pos::service {

class KotJobSync {
 public:
  virtual ~KotJobSync() = default;
  // Brings the order's print jobs up to date inside the caller's transaction; an exception
  // fails the whole order change.
  virtual void syncKOTJobsForOrderTx(db::Database& tx, int64_t licenseID, const std::string& orderID) = 0;
};

class NoKotJobSync : public KotJobSync {
 public:
  void syncKOTJobsForOrderTx(db::Database&, int64_t, const std::string&) override {}
};

}  // namespace pos::service
