/*
 * Builds the expense report by bringing stored expenses and manual cash withdrawals from the
 * drawer to one entry shape, sorting them newest first and summing them up. Report gathers both
 * kinds: ExpenseEntryOf converts the expenses, and ManualDrawerWithdrawals picks the withdrawals
 * out of the cash movements and applies most of the filter itself. The sort and
 * BuildExpenseSummary work on finished entries and read dates as text, so both depend on the fixed
 * layout that FormatExpenseTime writes.
 */
#include "service/reports/expense_report.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>

#include "config/store.h"
#include "model/shift.h"
#include "model/staff.h"
#include "util/checked.h"
#include "util/json.h"

namespace pos::service {
namespace expense_report {

constexpr const char* kTotalTooLarge = "expense total is too large";

ExpenseStaffInfo StaffInfoOf(const model::Staff& s) { return {s.ID, s.Name, s.Role}; }

ExpenseShiftInfo ShiftInfoOf(const model::Shift& s) {
  ExpenseShiftInfo info;
  info.ID = s.ID;
  // A default Time means not set and is not formatted, as it would otherwise show up as the start
  // of 1970.
  if (s.OpenedAt != Time{}) info.OpenedAt = FormatExpenseTime(s.OpenedAt);
  if (s.ClosedAt) info.ClosedAt = FormatExpenseTime(*s.ClosedAt);
  info.Status = s.Status;
  if (s.Staff) info.Staff = StaffInfoOf(*s.Staff);
  return info;
}

std::vector<std::string> Attachments(const std::string& stored) {
  std::vector<std::string> out;
  if (stored.empty()) return out;
  // Parsing with exceptions off turns broken text into a discarded value, so an unreadable column
  // gives an empty list and the report goes on.
  Json j = Json::parse(stored, nullptr, false);
  if (j.is_discarded() || !j.is_array()) return out;
  for (const auto& a : j) {
    // Reading stops at the first element that is not text and keeps those before it: ["a", 3, "b"]
    // gives only "a".
    if (!a.is_string()) break;
    out.push_back(a.get<std::string>());
  }
  return out;
}

// Buckets keyed by text, in first-seen order until sorted.
class BucketSet {
 public:
  // The first label seen for a key stays; later ones only add to amount and count. The index holds
  // positions, not pointers, because the list moves its elements as it grows.
  void Add(const std::string& key, const std::string& label, int64_t amount) {
    auto it = index_.find(key);
    if (it == index_.end()) {
      index_.emplace(key, list_.size());
      list_.push_back({key, label, amount, 1});
      return;
    }
    auto& b = list_[it->second];
    b.Amount = CheckedAdd(b.Amount, amount, kTotalTooLarge);
    b.Count += 1;
  }
  std::vector<ExpenseSummaryBucket> Sorted() {
    // Sorts the list in place, after which the positions in index_ no longer fit. All Add calls
    // have to come before this one.
    SortExpenseBuckets(list_);
    return list_;
  }

 private:
  std::map<std::string, size_t> index_;
  std::vector<ExpenseSummaryBucket> list_;
};

}  // namespace expense_report

std::string FormatExpenseTime(Time t) {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  long long secs = ms / 1000, frac = ms % 1000;
  // Division rounds towards zero, so a time before 1970 leaves a negative rest. One millisecond
  // before it gives 0 seconds and -1, corrected to -1 seconds and 999.
  if (frac < 0) {
    frac += 1000;
    secs -= 1;
  }
  long off = LocalOffsetSeconds(t);
  // The offset is added first and the sum read as UTC, which yields the local clock time without a
  // second zone lookup.
  std::time_t local = static_cast<std::time_t>(secs + off);
  std::tm tm{};
  gmtime_r(&local, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03lld", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
  std::string out = buf;
  if (off == 0) return out + "Z";
  char sign = off < 0 ? '-' : '+';
  // The sign is already kept apart, so hours and minutes are both taken from a positive number:
  // -12600 seconds becomes -03:30.
  if (off < 0) off = -off;
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, off / 3600, (off % 3600) / 60);
  return out + buf;
}

ExpenseResponse ExpenseEntryOf(const model::Expense& e) {
  ExpenseResponse r;
  r.ID = e.ID;
  r.EntryType = "expense";
  r.ShiftID = e.ShiftID;
  r.Category = e.Category;
  r.Description = e.Description;
  r.Amount = e.Amount;
  r.PaymentSource = e.PaymentSource;
  // The status follows from the payment source alone; PaidAt has no say in it.
  r.PaymentStatus = e.PaymentSource == model::kExpensePaymentSourceCredit ? "credit" : "paid";
  r.SupplierID = e.SupplierID;
  r.InvoiceRef = e.InvoiceRef;
  r.ExpenseDate = FormatExpenseTime(e.ExpenseDate);
  if (e.PaidAt) r.PaidAt = FormatExpenseTime(*e.PaidAt);
  r.PaidBy = e.PaidBy;
  if (e.PaidByStaff) r.PaidByStaff = expense_report::StaffInfoOf(*e.PaidByStaff);
  if (e.Shift) r.Shift = expense_report::ShiftInfoOf(*e.Shift);
  r.Attachments = expense_report::Attachments(e.Attachments);
  r.CreatedAt = FormatExpenseTime(e.CreatedAt);
  r.UpdatedAt = FormatExpenseTime(e.UpdatedAt);
  return r;
}

// Largest amount first, then by label. This holds for the day buckets too, so they do not come out
// in calendar order.
void SortExpenseBuckets(std::vector<ExpenseSummaryBucket>& buckets) {
  std::sort(buckets.begin(), buckets.end(), [](const auto& a, const auto& b) {
    if (a.Amount != b.Amount) return a.Amount > b.Amount;
    return a.Label < b.Label;
  });
}

ExpenseSummaryResponse BuildExpenseSummary(const std::vector<ExpenseResponse>& items) {
  ExpenseSummaryResponse s;
  expense_report::BucketSet byCategory, byEntryType, byStaff, byShift, byDay;
  for (const auto& it : items) {
    s.TotalCount += 1;
    s.TotalAmount = CheckedAdd(s.TotalAmount, it.Amount, expense_report::kTotalTooLarge);
    // Each entry goes to one side of two splits, credit or cash and withdrawal or expense, so each
    // pair adds up to TotalAmount. Any source other than credit counts as cash.
    int64_t& source = it.PaymentSource == model::kExpensePaymentSourceCredit ? s.CreditAmount : s.CashAmount;
    source = CheckedAdd(source, it.Amount, expense_report::kTotalTooLarge);
    int64_t& kind = it.EntryType == "drawer_withdrawal" ? s.WithdrawalAmount : s.ExpenseAmount;
    kind = CheckedAdd(kind, it.Amount, expense_report::kTotalTooLarge);

    byCategory.Add(it.Category, it.Category, it.Amount);
    byEntryType.Add(it.EntryType, it.EntryType, it.Amount);

    const bool hasPaidBy = it.PaidBy && !it.PaidBy->empty();
    // The key is the staff identifier with or without a loaded record, so both cases meet in one
    // bucket; entries naming nobody share the "unknown" one.
    if (it.PaidByStaff) byStaff.Add(it.PaidByStaff->ID, it.PaidByStaff->Name, it.Amount);
    else if (hasPaidBy) byStaff.Add(*it.PaidBy, *it.PaidBy, it.Amount);
    else byStaff.Add("unknown", "Unknown staff", it.Amount);

    if (it.Shift) {
      std::string label = it.Shift->Staff ? it.Shift->Staff->Name + " \xE2\x80\xA2 " + it.Shift->OpenedAt
                                          : it.Shift->OpenedAt;
      byShift.Add(it.Shift->ID, label, it.Amount);
    } else if (it.ShiftID && !it.ShiftID->empty()) {
      byShift.Add(*it.ShiftID, *it.ShiftID, it.Amount);
    } else {
      byShift.Add("no-shift", "No shift", it.Amount);
    }

    // The first ten characters are the local date, so an entry at 23:30 UTC with an offset of
    // +01:00 counts towards the next day.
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

std::vector<ExpenseResponse> ExpenseReportService::ManualDrawerWithdrawals(const repository::ExpenseFilter& f) {
  std::vector<ExpenseResponse> out;
  auto license = config::GetLicenseID();
  // With no account configured the report simply has no withdrawals.
  if (!license) return out;
  // An empty filter value means the same as an absent one.
  auto set = [](const std::optional<std::string>& v) { return v && !v->empty(); };

  // One read per shift and staff member however many withdrawals name them.
  std::map<std::string, std::optional<ExpenseShiftInfo>> shiftInfo;
  std::map<std::string, std::optional<ExpenseStaffInfo>> staffInfo;
  auto shiftOf = [&](const std::string& id) -> const std::optional<ExpenseShiftInfo>& {
    auto it = shiftInfo.find(id);
    if (it != shiftInfo.end()) return it->second;
    std::optional<ExpenseShiftInfo> info;
    try {
      info = expense_report::ShiftInfoOf(shifts_->GetByID(*license, id));
    } catch (const NotFoundError&) {
      // a withdrawal whose shift is gone is still listed, without the shift
    }
    // A record that was not found is remembered as empty, so it is not looked up again. std::map
    // never moves its elements, so the returned reference stays valid as more are added.
    return shiftInfo.emplace(id, std::move(info)).first->second;
  };
  auto staffOf = [&](const std::string& id) -> const std::optional<ExpenseStaffInfo>& {
    auto it = staffInfo.find(id);
    if (it != staffInfo.end()) return it->second;
    std::optional<ExpenseStaffInfo> info;
    try {
      info = expense_report::StaffInfoOf(staff_->FindByIDAndLicense(*license, id));
    } catch (const NotFoundError&) {
      // likewise without the staff member
    }
    return staffInfo.emplace(id, std::move(info)).first->second;
  };

  for (const auto& m : shifts_->ListCashMovements(*license, model::kCashMovementCashOut, f.StartDate, f.EndDate)) {
    std::string purpose = m.Purpose;
    // A movement without a purpose is sorted by its reference: with one it counts as change given
    // on an order and is skipped below, without one as a withdrawal.
    if (purpose.empty())
      purpose = m.ReferenceID && !m.ReferenceID->empty() ? model::kCashPurposeOrderChange
                                                         : model::kCashPurposeDrawerWithdrawal;
    if (purpose != model::kCashPurposeDrawerWithdrawal) continue;
    if (set(f.ShiftID) && *f.ShiftID != m.ShiftID) continue;
    // Withdrawals are cash and have a single category, so a filter for any other source or
    // category leaves none of them.
    if (set(f.PaymentSource) && *f.PaymentSource != model::kExpensePaymentSourceCash) continue;
    if (set(f.Category) && *f.Category != model::kCashPurposeDrawerWithdrawal) continue;
    const auto& creator = staffOf(m.CreatedByID);
    // The filter is matched against the loaded staff record, so a withdrawal whose creator was not
    // found is left out once a staff filter is set.
    if (set(f.StaffID) && (!creator || creator->ID != *f.StaffID)) continue;

    ExpenseResponse r;
    r.ID = m.ID;
    // BuildExpenseSummary recognises withdrawals by the literal "drawer_withdrawal", so this
    // constant has to hold the same text.
    r.EntryType = model::kCashPurposeDrawerWithdrawal;
    r.ShiftID = m.ShiftID;
    r.Category = model::kCashPurposeDrawerWithdrawal;
    r.Description = m.Note && !m.Note->empty() ? *m.Note : "Drawer withdrawal";
    r.Amount = m.Amount;
    r.PaymentSource = model::kExpensePaymentSourceCash;
    r.PaymentStatus = "paid";
    std::string at = FormatExpenseTime(m.CreatedAt);
    r.ExpenseDate = r.CreatedAt = r.UpdatedAt = at;
    r.PaidAt = at;
    r.PaidBy = m.CreatedByID;
    r.PaidByStaff = creator;
    r.Shift = shiftOf(m.ShiftID);
    out.push_back(std::move(r));
  }
  return out;
}

ExpenseReportResponse ExpenseReportService::Report(const repository::ExpenseFilter& filter) {
  ExpenseReportResponse report;
  for (const auto& e : expenses_->GetAll(filter)) report.Items.push_back(ExpenseEntryOf(e));
  for (auto& w : ManualDrawerWithdrawals(filter)) report.Items.push_back(std::move(w));
  // Dates compare as text, which follows time while the entries share one offset, since every
  // field has a fixed width. The stable sort keeps expenses ahead of withdrawals when both dates
  // are equal.
  std::stable_sort(report.Items.begin(), report.Items.end(), [](const auto& a, const auto& b) {
    if (a.ExpenseDate != b.ExpenseDate) return a.ExpenseDate > b.ExpenseDate;
    return a.CreatedAt > b.CreatedAt;
  });
  report.Summary = BuildExpenseSummary(report.Items);
  return report;
}

}  // namespace pos::service
