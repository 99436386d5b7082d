#pragma once
// Payments (every kind: payment, refund, void) and refund records with their lines. Every
// operation is scoped by the account (license_id); neither table is soft-deleted. Operations
// join the calling thread's transaction when there is one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/payment.h"
#include "util/clock.h"
#include "util/timeutil.h"

namespace pos::repository {

class PaymentRepository {
 public:
  // clock: the writer of record stamps (created and updated times).
  explicit PaymentRepository(std::shared_ptr<db::Database> db, const TimeSource& clock = SystemTime())
      : db_(std::move(db)), clock_(clock) {}

  // Inserts the row (id and defaults filled); duplicate transaction refs or idempotency keys
  // are refused by the database.
  void Create(model::Payment& p);
  // The first row (lowest id) with that key; NotFoundError when none.
  model::Payment FindByIdempotencyKey(int64_t licenseID, const std::string& key);
  model::Payment GetByID(int64_t licenseID, const std::string& paymentID);
  // Every row of the order, any kind or status, by paid_at; [] when none.
  std::vector<model::Payment> ListByOrder(int64_t licenseID, const std::string& orderID);
  // Rows that reverse the payment, by paid_at then created_at.
  std::vector<model::Payment> ListByReversedPayment(int64_t licenseID, const std::string& paymentID);
  int64_t SumByOrder(int64_t licenseID, const std::string& orderID, const std::string& kind, const std::string& status);
  // Any method when methods is empty.
  int64_t SumByShift(int64_t licenseID, const std::string& shiftID, const std::string& kind, const std::string& status,
                     const std::vector<std::string>& methods = {});

 private:
  std::vector<model::Payment> List(const std::string& where, const db::Params& params);
  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
};

// Sums of refund records in minor units, 0 when nothing matches.
struct RefundTotals {
  int64_t SubtotalAmount = 0;
  int64_t TaxAmount = 0;
  int64_t DiscountAmount = 0;
  int64_t TotalAmount = 0;
};

// What the refund lines of one order item add up to, in units and minor units.
struct RefundLineTotals {
  int64_t Quantity = 0;
  int64_t SubtotalAmount = 0;
  int64_t TaxAmount = 0;
  int64_t DiscountAmount = 0;
  int64_t TotalAmount = 0;
};

class OrderRefundRepository {
 public:
  // clock: the writer of record stamps (created and updated times).
  explicit OrderRefundRepository(std::shared_ptr<db::Database> db, const TimeSource& clock = SystemTime())
      : db_(std::move(db)), clock_(clock) {}

  // Inserts the record and then its lines (each stamped with the refund's id), all or none.
  // A completed record is completed after its lines, so that what the file's triggers keep of
  // its order is recounted once for the whole refund.
  void Create(model::OrderRefund& r);
  model::OrderRefund FindByID(int64_t licenseID, const std::string& refundID);
  // The first record (lowest id) with that key, with its lines; NotFoundError when none.
  model::OrderRefund FindByIdempotencyKey(int64_t licenseID, const std::string& key);
  // Every record of the order by created_at, each with its lines; [] when none.
  std::vector<model::OrderRefund> ListByOrder(int64_t licenseID, const std::string& orderID);
  // Completed records created from `from` to `to`, both included.
  RefundTotals SumByDateRange(int64_t licenseID, Time from, Time to);
  // Completed records of the order.
  RefundTotals SumByOrder(int64_t licenseID, const std::string& orderID);
  // Quantity returned of one order item over every refund, whatever its status.
  int64_t SumRefundedQuantityByOrderItem(int64_t licenseID, const std::string& orderItemID);
  // Units and amounts given back of one order item over every refund, whatever its status.
  RefundLineTotals SumRefundLinesByOrderItem(int64_t licenseID, const std::string& orderItemID);

 private:
  std::vector<model::OrderRefund> List(const std::string& where, const db::Params& params, const std::string& tail);
  RefundTotals Sum(const std::string& where, const db::Params& params);
  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
};

}  // namespace pos::repository
