#pragma once
// Expenses, paid in cash (from a shift's drawer or without a shift) or on credit. A
// cash expense on a shift, with the staff member who paid it, is stored together with
// its twin "expense" cash movement and the shift's recomputed figures in one
// transaction: all of it is stored, or none of it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/expense.h"
#include "repository/sales/expense_repository.h"
#include "repository/sales/shift_repository.h"
#include "service/sales/shift_service.h"
#include "util/clock.h"

namespace pos::service {

class ExpenseService {
 public:
  ExpenseService(std::shared_ptr<db::Database> db, std::shared_ptr<repository::ExpenseRepository> expenses,
                 std::shared_ptr<repository::ShiftRepository> shifts,
                 std::shared_ptr<repository::PaymentTotals> payments, const TimeSource& clock = SystemTime());

  // With an actor, an expense on someone else's shift is refused with a 403 StatusError
  // unless the actor may act on any shift.
  model::Expense Create(model::Expense e, const std::optional<ShiftActor>& actor = std::nullopt);
  // Every expense of the filter at once, newest first (the expense report's items).
  std::vector<model::Expense> GetAll(const repository::ExpenseFilter& filter);
  // The same expenses a batch at a time: the walk is started once and each batch is read on
  // a read-only connection (when the service has them).
  repository::RowidWalk StartWalk(const repository::ExpenseFilter& filter);
  std::vector<model::Expense> NextInWalk(const repository::ExpenseFilter& filter, repository::RowidWalk& walk,
                                         size_t count);
  model::Expense GetByID(const std::string& id);
  void SetReadConnections(std::shared_ptr<db::ReadConnections> reads) { reads_ = std::move(reads); }

 private:
  std::shared_ptr<db::Database> db_;
  std::shared_ptr<repository::ExpenseRepository> expenses_;
  std::shared_ptr<repository::ShiftRepository> shifts_;
  std::shared_ptr<repository::PaymentTotals> payments_;
  const TimeSource& clock_;  // the time of the drawer movement an expense writes
  std::shared_ptr<db::ReadConnections> reads_;
};

}  // namespace pos::service
