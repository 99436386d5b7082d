#include "api/handlers/sales/expense_handler.h"

#include "api/handlers/request.h"
#include "api/handlers/time_field.h"
#include "api/response/envelope.h"
#include "api/response/list_stream.h"

namespace pos::api::handlers {

repository::ExpenseFilter buildExpenseFilter(const http::Ctx& c) {
  repository::ExpenseFilter f;
  auto text = [&](const char* key, std::optional<std::string>& out) {
    if (std::string v = c.Query(key); !v.empty()) out = v;
  };
  text("shiftId", f.ShiftID);
  text("staffId", f.StaffID);
  text("category", f.Category);
  text("paymentSource", f.PaymentSource);
  // A bound that does not read is dropped; one naming a day that does not exist is refused.
  f.StartDate = ReadTimeField(c.Query("startDate"), "startDate", dto::ParseRFC3339, nullptr);
  f.EndDate = ReadTimeField(c.Query("endDate"), "endDate", dto::ParseRFC3339, nullptr);
  return f;
}

model::Expense mapExpenseRequest(const dto::ExpenseRequest& req) {
  model::Expense e;
  e.ID = req.ID;
  e.ShiftID = req.ShiftID;
  e.Category = req.Category;
  e.Description = req.Description;
  e.Amount = req.Amount;
  e.SupplierID = req.SupplierID;
  e.InvoiceRef = req.InvoiceRef;
  e.PaidBy = req.PaidBy;
  // A date that does not read is refused, never taken as "now", nor one that does not exist
  // rolled over into the next month: the expense would land on another day's books.
  const auto readTime = [](const std::optional<std::string>& text, const char* field) -> std::optional<Time> {
    const std::string unreadable = std::string(field) + " must be a date and time such as 2025-03-14T09:05:00+03:00";
    return ReadTimeField(text.value_or(""), field, dto::ParseRFC3339, unreadable.c_str());
  };
  // None given: the service dates it when it books it (never before the shift it is paid from).
  e.ExpenseDate = readTime(req.ExpenseDate, "expenseDate").value_or(Time{});
  e.PaidAt = readTime(req.PaidAt, "paidAt");
  e.Attachments = req.Attachments.empty() ? "[]" : Json(req.Attachments).dump();
  if (req.PaymentSource) {
    e.PaymentSource = *req.PaymentSource == model::kExpensePaymentSourceCredit ? model::kExpensePaymentSourceCredit
                                                                               : model::kExpensePaymentSourceCash;
  } else {
    e.PaymentSource = req.ShiftID && !req.ShiftID->empty() ? model::kExpensePaymentSourceCash
                                                           : model::kExpensePaymentSourceCredit;
  }
  return e;
}

void ExpenseHandler::ListExpenses(http::Ctx& c) {
  const repository::ExpenseFilter filter = buildExpenseFilter(c);
  auto walk = std::make_shared<repository::RowidWalk>(expenses_->StartWalk(filter));
  response::JSONList(c, [expenses = expenses_, filter, walk](response::ListRows& rows) {
    // Expenses a streamed list reads at a time.
    constexpr size_t kExpenseBatch = 500;
    for (const auto& e : expenses->NextInWalk(filter, *walk, kExpenseBatch))
      rows.Add(dto::ToJson(service::ExpenseEntryOf(e)));
    return !walk->Done();
  });
}

void ExpenseHandler::GetExpense(http::Ctx& c) {
  // Reading one expense answers 404 for every refusal, with the refusal's own text.
  auto expense = RefusalsAs(ErrorKind::kNotFound, [&] { return expenses_->GetByID(c.Param("id")); });
  response::JSON(c, 200, dto::ToJson(service::ExpenseEntryOf(expense)));
}

void ExpenseHandler::CreateExpense(http::Ctx& c) {
  auto req = ReadBody(c, "invalid request body", dto::ReadExpenseRequest);
  const service::ShiftActor actor = ShiftActorOf(c, perms_.get());
  // The expense is recorded as paid by the caller; naming someone else needs shifts.close.any.
  if (!req.PaidBy || req.PaidBy->empty()) req.PaidBy = actor.StaffID;
  if (*req.PaidBy != actor.StaffID && !actor.AnyShift) Refuse(ErrorKind::kForbidden, service::kForbidden);
  model::Expense stored = expenses_->Create(mapExpenseRequest(req), actor);
  response::JSON(c, 201, dto::ToJson(service::ExpenseEntryOf(stored)));
}

void ExpenseHandler::GetExpenseReport(http::Ctx& c) {
  response::JSON(c, 200, dto::ToJson(reports_->Report(buildExpenseFilter(c))));
}

}  // namespace pos::api::handlers
