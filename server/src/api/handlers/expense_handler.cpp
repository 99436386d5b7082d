/*
 * Maps expenses between their request, model and response forms and builds the expense report. For
 * the report, stored expenses and manual drawer withdrawals are brought into one response shape,
 * sorted newest first and then summed into totals and buckets. The list and the report share
 * buildExpenseFilter, and CreateExpense settles who the payer is before it stores anything.
 * Service failures arrive as exceptions, which become 400 for the list and the report, 404 for a
 * single read and the shift error answer for a create.
 */
#include "api/handlers/expense_handler.h"

#include <algorithm>
#include <map>

#include "api/handlers/shift_handler.h"
#include "api/response/envelope.h"
#include "config/store.h"
#include "util/checked.h"

namespace pos::api::handlers {
namespace {

constexpr const char* kExpenseTotalTooLarge = "expense total is too large";

dto::ExpenseStaffInfo ExpenseStaffInfoOf(const model::Staff& s) { return {s.ID, s.Name, s.Role}; }

dto::ExpenseShiftInfo ExpenseShiftInfoOf(const model::Shift& s) {
  dto::ExpenseShiftInfo info;
  info.ID = s.ID;
  // A zero opening time is left out of the answer rather than formatted as if it were real.
  if (s.OpenedAt != Time{}) info.OpenedAt = dto::FormatExpenseTime(s.OpenedAt);
  if (s.ClosedAt) info.ClosedAt = dto::FormatExpenseTime(*s.ClosedAt);
  info.Status = s.Status;
  if (s.Staff) info.Staff = ExpenseStaffInfoOf(*s.Staff);
  return info;
}

// Text that is empty, broken or not an array gives no attachments instead of an error, so one bad
// row does not fail a whole list. Reading stops at the first entry that is not a string: ["a", 5,
// "b"] gives just "a".
std::vector<std::string> ExpenseAttachments(const std::string& stored) {
  std::vector<std::string> out;
  if (stored.empty()) return out;
  Json j = Json::parse(stored, nullptr, false);
  if (j.is_discarded() || !j.is_array()) return out;
  for (const auto& a : j) {
    if (!a.is_string()) break;
    out.push_back(a.get<std::string>());
  }
  return out;
}

// Buckets keyed by text, in first-seen order until sorted.
class ExpenseBucketSet {
 public:
  // index_ holds the position of each key in list_. The first item for a key fixes the label;
  // later ones raise the amount and the count, and their label is ignored.
  void Add(const std::string& key, const std::string& label, int64_t amount) {
    auto it = index_.find(key);
    if (it == index_.end()) {
      index_.emplace(key, list_.size());
      list_.push_back({key, label, amount, 1});
      return;
    }
    auto& b = list_[it->second];
    b.Amount = CheckedAdd(b.Amount, amount, kExpenseTotalTooLarge);
    b.Count += 1;
  }
  std::vector<dto::ExpenseSummaryBucket> Sorted() {
    // Sorting moves the entries but leaves index_ as it was, so Add must not be called after this.
    sortBuckets(list_);
    return list_;
  }

 private:
  std::map<std::string, size_t> index_;
  std::vector<dto::ExpenseSummaryBucket> list_;
};

}  // namespace

repository::ExpenseFilter buildExpenseFilter(const http::Ctx& c) {
  repository::ExpenseFilter f;
  // An empty parameter leaves its field unset, so "staffId=" means no staff filter rather than
  // staff with an empty ID.
  auto text = [&](const char* key, std::optional<std::string>& out) {
    if (std::string v = c.Query(key); !v.empty()) out = v;
  };
  text("shiftId", f.ShiftID);
  text("staffId", f.StaffID);
  text("category", f.Category);
  text("paymentSource", f.PaymentSource);
  f.StartDate = dto::ParseRFC3339(c.Query("startDate"));
  f.EndDate = dto::ParseRFC3339(c.Query("endDate"));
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
  std::optional<Time> date = req.ExpenseDate ? dto::ParseRFC3339(*req.ExpenseDate) : std::nullopt;
  // An absent date and one that does not parse both come out empty, and the expense is then dated
  // now.
  e.ExpenseDate = date.value_or(Now());
  e.PaidAt = req.PaidAt ? dto::ParseRFC3339(*req.PaidAt) : std::nullopt;
  // Attachments are kept as JSON text, with [] for none; ExpenseAttachments reads the same form
  // back.
  e.Attachments = req.Attachments.empty() ? "[]" : Json(req.Attachments).dump();
  // A named source is credit or, for other text, cash. With none named the shift decides: an
  // expense in a shift counts as cash, one without a shift as credit.
  if (req.PaymentSource) {
    e.PaymentSource = *req.PaymentSource == model::kExpensePaymentSourceCredit ? model::kExpensePaymentSourceCredit
                                                                               : model::kExpensePaymentSourceCash;
  } else {
    e.PaymentSource = req.ShiftID && !req.ShiftID->empty() ? model::kExpensePaymentSourceCash
                                                           : model::kExpensePaymentSourceCredit;
  }
  return e;
}

dto::ExpenseResponse mapExpenseResponse(const model::Expense& e) {
  dto::ExpenseResponse r;
  r.ID = e.ID;
  r.EntryType = "expense";
  r.ShiftID = e.ShiftID;
  r.Category = e.Category;
  r.Description = e.Description;
  r.Amount = e.Amount;
  r.PaymentSource = e.PaymentSource;
  // The status follows from the payment source alone, whether or not PaidAt is set.
  r.PaymentStatus = e.PaymentSource == model::kExpensePaymentSourceCredit ? "credit" : "paid";
  r.SupplierID = e.SupplierID;
  r.InvoiceRef = e.InvoiceRef;
  r.ExpenseDate = dto::FormatExpenseTime(e.ExpenseDate);
  if (e.PaidAt) r.PaidAt = dto::FormatExpenseTime(*e.PaidAt);
  r.PaidBy = e.PaidBy;
  if (e.PaidByStaff) r.PaidByStaff = ExpenseStaffInfoOf(*e.PaidByStaff);
  if (e.Shift) r.Shift = ExpenseShiftInfoOf(*e.Shift);
  r.Attachments = ExpenseAttachments(e.Attachments);
  r.CreatedAt = dto::FormatExpenseTime(e.CreatedAt);
  r.UpdatedAt = dto::FormatExpenseTime(e.UpdatedAt);
  return r;
}

// Puts the largest amount first and orders equal amounts by label: A at 300, B at 500 and C at 300
// come out as B, A, C. Buckets equal in both have no fixed order.
void sortBuckets(std::vector<dto::ExpenseSummaryBucket>& buckets) {
  std::sort(buckets.begin(), buckets.end(), [](const auto& a, const auto& b) {
    if (a.Amount != b.Amount) return a.Amount > b.Amount;
    return a.Label < b.Label;
  });
}

dto::ExpenseSummaryResponse buildExpenseSummary(const std::vector<dto::ExpenseResponse>& items) {
  dto::ExpenseSummaryResponse s;
  ExpenseBucketSet byCategory, byEntryType, byStaff, byShift, byDay;
  for (const auto& it : items) {
    s.TotalCount += 1;
    s.TotalAmount = CheckedAdd(s.TotalAmount, it.Amount, kExpenseTotalTooLarge);
    // Each item goes to exactly one of credit and cash, and below to exactly one of withdrawal and
    // expense, so either pair adds up to TotalAmount. A source that is not credit counts as cash.
    int64_t& source = it.PaymentSource == model::kExpensePaymentSourceCredit ? s.CreditAmount : s.CashAmount;
    source = CheckedAdd(source, it.Amount, kExpenseTotalTooLarge);
    int64_t& kind = it.EntryType == "drawer_withdrawal" ? s.WithdrawalAmount : s.ExpenseAmount;
    kind = CheckedAdd(kind, it.Amount, kExpenseTotalTooLarge);

    byCategory.Add(it.Category, it.Category, it.Amount);
    byEntryType.Add(it.EntryType, it.EntryType, it.Amount);

    const bool hasPaidBy = it.PaidBy && !it.PaidBy->empty();
    // Keying by ID keeps two people of the same name apart. An item with only the payer's ID shows
    // that ID as its label, and items with neither share one bucket.
    if (it.PaidByStaff) byStaff.Add(it.PaidByStaff->ID, it.PaidByStaff->Name, it.Amount);
    else if (hasPaidBy) byStaff.Add(*it.PaidBy, *it.PaidBy, it.Amount);
    else byStaff.Add("unknown", "Unknown staff", it.Amount);

    // Without shift details the ID serves as both key and label. Withdrawals whose shift could not
    // be read arrive in that form.
    if (it.Shift) {
      std::string label = it.Shift->Staff ? it.Shift->Staff->Name + " \xE2\x80\xA2 " + it.Shift->OpenedAt
                                          : it.Shift->OpenedAt;
      byShift.Add(it.Shift->ID, label, it.Amount);
    } else if (it.ShiftID && !it.ShiftID->empty()) {
      byShift.Add(*it.ShiftID, *it.ShiftID, it.Amount);
    } else {
      byShift.Add("no-shift", "No shift", it.Amount);
    }

    // The day is the first ten characters, so ExpenseDate has to begin with a ten-character date.
    std::string day = it.ExpenseDate.substr(0, 10);
    byDay.Add(day, day, it.Amount);
  }
  s.ByCategory = byCategory.Sorted();
  s.ByEntryType = byEntryType.Sorted();
  s.ByStaff = byStaff.Sorted();
  s.ByShift = byShift.Sorted();
  s.ByDay = byDay.Sorted();
  return s;
}

// Presents cash taken out of the drawer by hand as expense entries, so that the report can treat
// both kinds alike. The time range is passed to ListCashMovements; the other filters are applied
// in the loop. Without a configured license the result is empty, not an error.
std::vector<dto::ExpenseResponse> ExpenseHandler::listManualDrawerWithdrawals(const repository::ExpenseFilter& f) {
  std::vector<dto::ExpenseResponse> out;
  auto license = config::GetLicenseID();
  if (!license) return out;
  auto set = [](const std::optional<std::string>& v) { return v && !v->empty(); };

  // One read per shift and staff member however many withdrawals name them.
  std::map<std::string, std::optional<dto::ExpenseShiftInfo>> shiftInfo;
  std::map<std::string, std::optional<dto::ExpenseStaffInfo>> staffInfo;
  // The returned reference points into the map and stays valid as entries are added, since
  // std::map does not move its nodes. A failed read is remembered as an empty value, so the
  // withdrawal stays in the report without shift details and the read is not repeated.
  auto shiftOf = [&](const std::string& id) -> const std::optional<dto::ExpenseShiftInfo>& {
    auto it = shiftInfo.find(id);
    if (it != shiftInfo.end()) return it->second;
    std::optional<dto::ExpenseShiftInfo> info;
    try {
      info = ExpenseShiftInfoOf(shifts_->GetByID(*license, id));
    } catch (const std::exception&) {
    }
    return shiftInfo.emplace(id, std::move(info)).first->second;
  };
  // Works as shiftOf does, for the person who recorded the movement.
  auto staffOf = [&](const std::string& id) -> const std::optional<dto::ExpenseStaffInfo>& {
    auto it = staffInfo.find(id);
    if (it != staffInfo.end()) return it->second;
    std::optional<dto::ExpenseStaffInfo> info;
    try {
      info = ExpenseStaffInfoOf(staff_->FindByIDAndLicense(*license, id));
    } catch (const std::exception&) {
    }
    return staffInfo.emplace(id, std::move(info)).first->second;
  };

  for (const auto& m : shifts_->ListCashMovements(*license, model::kCashMovementCashOut, f.StartDate, f.EndDate)) {
    std::string purpose = m.Purpose;
    // A movement without a purpose is classed by its reference: with one it counts as order change
    // and is dropped below, without one it counts as a drawer withdrawal.
    if (purpose.empty())
      purpose = m.ReferenceID && !m.ReferenceID->empty() ? model::kCashPurposeOrderChange
                                                         : model::kCashPurposeDrawerWithdrawal;
    if (purpose != model::kCashPurposeDrawerWithdrawal) continue;
    if (set(f.ShiftID) && *f.ShiftID != m.ShiftID) continue;
    // Withdrawals are reported as cash under a single category, so a filter for credit or for
    // another category leaves none of them.
    if (set(f.PaymentSource) && *f.PaymentSource != model::kExpensePaymentSourceCash) continue;
    if (set(f.Category) && *f.Category != model::kCashPurposeDrawerWithdrawal) continue;
    const auto& creator = staffOf(m.CreatedByID);
    // A creator who could not be read fails a staff filter, but with no such filter the withdrawal
    // is kept.
    if (set(f.StaffID) && (!creator || creator->ID != *f.StaffID)) continue;

    dto::ExpenseResponse r;
    r.ID = m.ID;
    r.EntryType = model::kCashPurposeDrawerWithdrawal;
    r.ShiftID = m.ShiftID;
    r.Category = model::kCashPurposeDrawerWithdrawal;
    r.Description = m.Note && !m.Note->empty() ? *m.Note : "Drawer withdrawal";
    r.Amount = m.Amount;
    r.PaymentSource = model::kExpensePaymentSourceCash;
    r.PaymentStatus = "paid";
    std::string at = dto::FormatExpenseTime(m.CreatedAt);
    // A movement has a single time, which stands in for the expense, creation, update and payment
    // times.
    r.ExpenseDate = r.CreatedAt = r.UpdatedAt = at;
    r.PaidAt = at;
    r.PaidBy = m.CreatedByID;
    r.PaidByStaff = creator;
    r.Shift = shiftOf(m.ShiftID);
    out.push_back(std::move(r));
  }
  return out;
}

void ExpenseHandler::ListExpenses(http::Ctx& c) {
  // The whole list is built before anything is written, so a failure midway answers 400 and not
  // half a list.
  try {
    Json list = Json::array();
    for (const auto& e : expenses_->GetAll(buildExpenseFilter(c))) list.push_back(dto::ToJson(mapExpenseResponse(e)));
    response::JSON(c, 200, list);
  } catch (const std::exception& e) {
    response::Error(c, 400, e.what());
  }
}

void ExpenseHandler::GetExpense(http::Ctx& c) {
  try {
    response::JSON(c, 200, dto::ToJson(mapExpenseResponse(expenses_->GetByID(c.Param("id")))));
  } catch (const std::exception& e) {
    response::Error(c, 404, e.what());
  }
}

void ExpenseHandler::CreateExpense(http::Ctx& c) {
  auto req = dto::ReadExpenseRequest(c.Body());
  if (!req) return response::Error(c, 400, "invalid request body");
  auto actor = ShiftActorOf(c, *perms_);
  // With no actor this handler stops without writing, so ShiftActorOf has to have answered by
  // then.
  if (!actor) return;
  // The expense is recorded as paid by the caller; naming someone else needs shifts.close.any.
  if (!req->PaidBy || req->PaidBy->empty()) req->PaidBy = actor->StaffID;
  // PaidBy has a value here, because the line above fills it in when the request left it out or
  // empty.
  if (*req->PaidBy != actor->StaffID && !actor->AnyShift) return response::Error(c, 403, service::kForbidden);
  try {
    model::Expense stored = expenses_->Create(mapExpenseRequest(*req), actor);
    response::JSON(c, 201, dto::ToJson(mapExpenseResponse(stored)));
  } catch (const std::exception& e) {
    AnswerShiftWriteError(c, e);
  }
}

void ExpenseHandler::GetExpenseReport(http::Ctx& c) {
  repository::ExpenseFilter filter = buildExpenseFilter(c);
  dto::ExpenseReportResponse report;
  try {
    for (const auto& e : expenses_->GetAll(filter)) report.Items.push_back(mapExpenseResponse(e));
    for (auto& w : listManualDrawerWithdrawals(filter)) report.Items.push_back(std::move(w));
    // Times are compared as formatted text, which follows time order only while the format keeps a
    // fixed width and one zone. The stable sort leaves expenses ahead of withdrawals when both
    // times are equal.
    std::stable_sort(report.Items.begin(), report.Items.end(), [](const auto& a, const auto& b) {
      if (a.ExpenseDate != b.ExpenseDate) return a.ExpenseDate > b.ExpenseDate;
      return a.CreatedAt > b.CreatedAt;
    });
    // Stays inside the try so that a failed sum answers 400 as well. The items are already newest
    // first, so a bucket takes its label from its most recent entry.
    report.Summary = buildExpenseSummary(report.Items);
  } catch (const std::exception& e) {
    return response::Error(c, 400, e.what());
  }
  response::JSON(c, 200, dto::ToJson(report));
}

}  // namespace pos::api::handlers
