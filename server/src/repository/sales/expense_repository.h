#pragma once
// Expenses with their supplier, shift (and its staff member) and paying staff member.
// Calls join the calling thread's open transaction.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "repository/row_walk.h"
#include "model/expense.h"
#include "util/clock.h"

namespace pos::repository {

// Criteria of an expense listing; a text criterion that is absent or empty is ignored.
// The date bounds apply to expense_date and are both inclusive.
struct ExpenseFilter {
  std::optional<std::string> ShiftID;
  std::optional<std::string> StaffID;  // matched against paid_by
  std::optional<std::string> Category;
  std::optional<std::string> PaymentSource;
  std::optional<Time> StartDate;
  std::optional<Time> EndDate;
};

class ExpenseRepository {
 public:
  // clock: the writer of record stamps (created and updated times).
  explicit ExpenseRepository(std::shared_ptr<db::Database> db, const TimeSource& clock = SystemTime())
      : db_(std::move(db)), clock_(clock) {}

  void Create(model::Expense& e);
  // Newest expense_date first, then newest created_at, with relations.
  std::vector<model::Expense> GetAll(int64_t licenseID, const ExpenseFilter& filter);
  // The walk through the same expenses in the same order (see RowidWalk), and the expenses of
  // its next rowids with relations.
  RowidWalk WalkAll(int64_t licenseID, const ExpenseFilter& filter);
  std::vector<model::Expense> ByRowids(int64_t licenseID, const ExpenseFilter& filter,
                                       const std::vector<int64_t>& rowids);
  model::Expense GetByID(int64_t licenseID, const std::string& id);

 private:
  std::vector<model::Expense> Select(const std::string& where, const db::Params& params);
  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
};

}  // namespace pos::repository
