#include "repository/sales/payment_repository.h"

#include "repository/relation_loading.h"
#include "repository/saturating_sum.h"

// Where a narrower key (the order, the reversed payment, the time range) is given, the account,
// kind and status terms are written "+column": that keeps the planner on the narrow index
// instead of walking every row of the account, which in a shop's database is every row.

namespace pos::repository {

// ---- payments ------------------------------------------------------------------------------

// A row the caller stamped (a payment, refund or void is never stamped before what it belongs
// to) is written at that time throughout: its update time starts there too.
void PaymentRepository::Create(model::Payment& p) {
  db_->Exec(model::kPaymentInsert, model::PaymentParams(p, p.CreatedAt != Time{} ? p.CreatedAt : clock_.Now()));
}

std::vector<model::Payment> PaymentRepository::List(const std::string& where, const db::Params& params) {
  std::vector<model::Payment> out;
  db_->Query(std::string("SELECT ") + model::kPaymentColumns + " FROM payments WHERE " + where, params,
             [&](const db::Row& r) { out.push_back(model::PaymentFromRow(r)); });
  return out;
}

model::Payment PaymentRepository::FindByIdempotencyKey(int64_t licenseID, const std::string& key) {
  auto list = List("license_id = ? AND idempotency_key = ? ORDER BY id LIMIT 1", {licenseID, key});
  if (list.empty()) throw NotFoundError();
  return std::move(list.front());
}

model::Payment PaymentRepository::GetByID(int64_t licenseID, const std::string& paymentID) {
  auto list = List("id = ? AND license_id = ?", {paymentID, licenseID});
  if (list.empty()) throw NotFoundError();
  return std::move(list.front());
}

std::vector<model::Payment> PaymentRepository::ListByOrder(int64_t licenseID, const std::string& orderID) {
  return List("order_id = ? AND +license_id = ? ORDER BY paid_at", {orderID, licenseID});
}

std::vector<model::Payment> PaymentRepository::ListByReversedPayment(int64_t licenseID, const std::string& paymentID) {
  return List("+license_id = ? AND reversed_payment_id = ? ORDER BY paid_at, created_at", {licenseID, paymentID});
}

int64_t PaymentRepository::SumByOrder(int64_t licenseID, const std::string& orderID, const std::string& kind,
                                      const std::string& status) {
  return db_
      ->QueryInt("SELECT COALESCE(SUM(amount), 0) FROM payments WHERE order_id = ? AND +license_id = ? AND +kind = ? "
                 "AND +status = ?",
                 {orderID, licenseID, kind, status})
      .value_or(0);
}

int64_t PaymentRepository::SumByShift(int64_t licenseID, const std::string& shiftID, const std::string& kind,
                                      const std::string& status, const std::vector<std::string>& methods) {
  std::string sql =
      "SELECT COALESCE(SUM(amount), 0) FROM payments WHERE shift_id = ? AND license_id = ? AND kind = ? AND status = ?";
  db::Params params{shiftID, licenseID, kind, status};
  if (!methods.empty()) {
    sql += " AND payment_method IN (" + Placeholders(methods.size()) + ")";
    for (const auto& m : methods) params.emplace_back(m);
  }
  return SaturatingSum(*db_, sql, params);
}

// ---- refunds -------------------------------------------------------------------------------

// The status a completed refund holds while its lines are written, inside the transaction
// that writes it: no reader ever sees it.
constexpr const char* kRefundStatusWritingLines = "pending";

void OrderRefundRepository::Create(model::OrderRefund& r) {
  db_->WithTx([&] {
    // Its lines are written at its own time, the one the caller stamped when it did.
    const Time at = r.CreatedAt != Time{} ? r.CreatedAt : clock_.Now();
    // A completed refund with lines goes in as pending and is completed once all its lines
    // are in: the file's triggers recount what the reports keep of its order when it
    // completes, once, where a completed refund would have them recount the whole order for
    // each line it gains (a return of an order of hundreds of lines then takes minutes).
    const bool completeAfterLines = !r.Lines.empty() && r.Status == model::kPaymentStatusCompleted;
    if (completeAfterLines) r.Status = kRefundStatusWritingLines;
    db_->Exec(model::kOrderRefundInsert, model::OrderRefundParams(r, at));  // assigns the refund's id
    for (auto& line : r.Lines) {
      line.RefundID = r.ID;
      db_->Exec(model::kOrderRefundLineInsert, model::OrderRefundLineParams(line, at));
    }
    if (completeAfterLines) {
      r.Status = model::kPaymentStatusCompleted;
      db_->Exec("UPDATE order_refunds SET status = ? WHERE id = ?", {r.Status, r.ID});
    }
  });
}

std::vector<model::OrderRefund> OrderRefundRepository::List(const std::string& where, const db::Params& params,
                                                            const std::string& tail) {
  std::vector<model::OrderRefund> out;
  db_->Query(std::string("SELECT ") + model::kOrderRefundColumns + " FROM order_refunds WHERE " + where + tail, params,
             [&](const db::Row& r) { out.push_back(model::OrderRefundFromRow(r)); });
  LoadRefundLines(*db_, out);
  return out;
}

model::OrderRefund OrderRefundRepository::FindByID(int64_t licenseID, const std::string& refundID) {
  auto list = List("license_id = ? AND id = ?", {licenseID, refundID}, " LIMIT 1");
  if (list.empty()) throw NotFoundError();
  return std::move(list.front());
}

model::OrderRefund OrderRefundRepository::FindByIdempotencyKey(int64_t licenseID, const std::string& key) {
  auto list = List("license_id = ? AND idempotency_key = ?", {licenseID, key}, " ORDER BY id LIMIT 1");
  if (list.empty()) throw NotFoundError();
  return std::move(list.front());
}

std::vector<model::OrderRefund> OrderRefundRepository::ListByOrder(int64_t licenseID, const std::string& orderID) {
  return List("+license_id = ? AND order_id = ?", {licenseID, orderID}, " ORDER BY created_at, rowid");
}

RefundTotals OrderRefundRepository::Sum(const std::string& where, const db::Params& params) {
  RefundTotals t;
  db_->QueryRow(
      "SELECT COALESCE(SUM(subtotal_amount), 0), COALESCE(SUM(tax_amount), 0), COALESCE(SUM(discount_amount), 0), "
      "COALESCE(SUM(total_amount), 0) FROM order_refunds WHERE " + where,
      params, [&](const db::Row& r) {
        t.SubtotalAmount = r.Int(0);
        t.TaxAmount = r.Int(1);
        t.DiscountAmount = r.Int(2);
        t.TotalAmount = r.Int(3);
      });
  return t;
}

RefundTotals OrderRefundRepository::SumByDateRange(int64_t licenseID, Time from, Time to) {
  return Sum("+license_id = ? AND +status = ? AND created_at >= ? AND created_at <= ?",
             {licenseID, model::kPaymentStatusCompleted, from, to});
}

RefundTotals OrderRefundRepository::SumByOrder(int64_t licenseID, const std::string& orderID) {
  return Sum("order_id = ? AND +license_id = ? AND +status = ?", {orderID, licenseID, model::kPaymentStatusCompleted});
}

int64_t OrderRefundRepository::SumRefundedQuantityByOrderItem(int64_t licenseID, const std::string& orderItemID) {
  return db_
      ->QueryInt("SELECT COALESCE(SUM(quantity), 0) FROM order_refund_lines WHERE +license_id = ? AND order_item_id = ?",
                 {licenseID, orderItemID})
      .value_or(0);
}

RefundLineTotals OrderRefundRepository::SumRefundLinesByOrderItem(int64_t licenseID, const std::string& orderItemID) {
  RefundLineTotals t;
  db_->QueryRow(
      "SELECT COALESCE(SUM(quantity), 0), COALESCE(SUM(subtotal_amount), 0), COALESCE(SUM(tax_amount), 0), "
      "COALESCE(SUM(discount_amount), 0), COALESCE(SUM(total_amount), 0) FROM order_refund_lines "
      "WHERE +license_id = ? AND order_item_id = ?",
      {licenseID, orderItemID}, [&](const db::Row& r) {
        t.Quantity = r.Int(0);
        t.SubtotalAmount = r.Int(1);
        t.TaxAmount = r.Int(2);
        t.DiscountAmount = r.Int(3);
        t.TotalAmount = r.Int(4);
      });
  return t;
}

}  // namespace pos::repository
