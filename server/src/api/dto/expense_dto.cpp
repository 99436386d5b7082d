/*
 * Reads expense requests, checks the form of timestamps and writes expense records and report
 * totals as JSON. ReadExpenseRequest gives a complete record or nothing. On the way out, the
 * ToJson overloads nest: a report calls the one for each expense and for the summary, which in
 * turn call those for staff, shift and buckets. Missing values either become null or lose their
 * key, depending on the field.
 */
#include "api/dto/expense_dto.h"

#include <cstdio>
#include <ctime>

#include "api/handlers/body.h"

namespace pos::api::dto {
namespace expense_dto {

Json OptText(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// True when n ASCII digits start at pos. Text that ends too early gives false, so callers need no
// length check of their own first.
bool DigitsAt(std::string_view s, size_t pos, size_t n) {
  if (pos + n > s.size()) return false;
  for (size_t i = pos; i < pos + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

}  // namespace expense_dto

// Checks the shape strictly by fixed positions, then lets ParseTime work out the value. The length
// test comes before s[4] is read, because the indexes up to 16 used directly rely on it.
std::optional<Time> ParseRFC3339(std::string_view s) {
  // 2006-01-02T15:04:05[.frac](Z|+07:00)
  if (!expense_dto::DigitsAt(s, 0, 4) || s.size() < 20 || s[4] != '-' || !expense_dto::DigitsAt(s, 5, 2) ||
      s[7] != '-' || !expense_dto::DigitsAt(s, 8, 2) || (s[10] != 'T' && s[10] != 't') ||
      !expense_dto::DigitsAt(s, 11, 2) || s[13] != ':' || !expense_dto::DigitsAt(s, 14, 2) || s[16] != ':' ||
      !expense_dto::DigitsAt(s, 17, 2))
    return std::nullopt;
  // Position 19 is the first one after the seconds, where a fraction or the zone begins.
  size_t p = 19;
  if (p < s.size() && s[p] == '.') {
    size_t start = ++p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
    // A dot needs at least one digit after it, so "05.Z" is refused.
    if (p == start) return std::nullopt;
  }
  // Reached when the fraction runs to the end of the text, as in "05.123" with no zone.
  if (p >= s.size()) return std::nullopt;
  if (s[p] == 'Z' || s[p] == 'z') {
    if (p + 1 != s.size()) return std::nullopt;
  } else if (s[p] == '+' || s[p] == '-') {
    // An offset takes exactly six characters from its sign: in "+07:00" the hours are at p + 1,
    // the colon at p + 3 and the minutes at p + 4. The length test comes first so that s[p + 3]
    // exists.
    if (p + 6 != s.size() || !expense_dto::DigitsAt(s, p + 1, 2) || s[p + 3] != ':' ||
        !expense_dto::DigitsAt(s, p + 4, 2))
      return std::nullopt;
  } else {
    return std::nullopt;
  }
  // Only digits and separators were checked so far; a month of 13 gets this far and is left to
  // ParseTime.
  return ParseTime(s);
}

std::optional<ExpenseRequest> ReadExpenseRequest(const std::string& text) {
  auto b = handlers::Body::Parse(text);
  if (!b) return std::nullopt;
  ExpenseRequest r;
  r.ID = b->Str("id");
  r.ShiftID = b->OptStr("shiftId");
  r.Category = b->Str("category");
  r.Description = b->Str("description");
  r.Amount = b->Int("amount");
  r.PaymentSource = b->OptStr("paymentSource");
  r.SupplierID = b->OptStr("supplierId");
  r.InvoiceRef = b->OptStr("invoiceRef");
  r.ExpenseDate = b->OptStr("expenseDate");
  r.PaidAt = b->OptStr("paidAt");
  r.PaidBy = b->OptStr("paidBy");
  // Covers all the fields read above; the attachments are checked by hand below.
  if (!b->ok()) return std::nullopt;
  if (const Json* list = b->Raw("attachments")) {
    if (!list->is_array()) return std::nullopt;
    for (const auto& a : *list) {
      // One entry that is not a string refuses the whole request; get<std::string>() would throw
      // on it.
      if (!a.is_string()) return std::nullopt;
      r.Attachments.push_back(a.get<std::string>());
    }
  }
  return r;
}

Json ToJson(const ExpenseStaffInfo& s) {
  Json j{{"id", s.ID}, {"name", s.Name}};
  if (!s.Role.empty()) j["role"] = s.Role;
  return j;
}

// Unset or empty details lose their key, so a shift known only by its id becomes {"id": ...}.
Json ToJson(const ExpenseShiftInfo& s) {
  Json j{{"id", s.ID}};
  if (!s.OpenedAt.empty()) j["openedAt"] = s.OpenedAt;
  if (s.ClosedAt) j["closedAt"] = *s.ClosedAt;
  if (!s.Status.empty()) j["status"] = s.Status;
  if (s.Staff) j["staff"] = ToJson(*s.Staff);
  return j;
}

// Optional ids and texts stay as null, while paidByStaff and shift are left out when unset. A
// paidBy id can therefore appear without the matching staff record.
Json ToJson(const ExpenseResponse& e) {
  Json j{{"id", e.ID},
         {"entryType", e.EntryType},
         {"shiftId", expense_dto::OptText(e.ShiftID)},
         {"category", e.Category},
         {"description", e.Description},
         {"amount", e.Amount},
         {"paymentSource", e.PaymentSource},
         {"paymentStatus", e.PaymentStatus},
         {"supplierId", expense_dto::OptText(e.SupplierID)},
         {"invoiceRef", expense_dto::OptText(e.InvoiceRef)},
         {"expenseDate", e.ExpenseDate},
         {"paidAt", expense_dto::OptText(e.PaidAt)},
         {"paidBy", expense_dto::OptText(e.PaidBy)}};
  if (e.PaidByStaff) j["paidByStaff"] = ToJson(*e.PaidByStaff);
  if (e.Shift) j["shift"] = ToJson(*e.Shift);
  j["attachments"] = e.Attachments;
  j["createdAt"] = e.CreatedAt;
  j["updatedAt"] = e.UpdatedAt;
  return j;
}

Json ToJson(const ExpenseSummaryBucket& b) {
  return Json{{"key", b.Key}, {"label", b.Label}, {"amount", b.Amount}, {"count", b.Count}};
}

namespace expense_dto {
// An empty list gives [], not null.
Json BucketList(const std::vector<ExpenseSummaryBucket>& list) {
  Json a = Json::array();
  for (const auto& b : list) a.push_back(ToJson(b));
  return a;
}
}  // namespace expense_dto

Json ToJson(const ExpenseSummaryResponse& s) {
  return Json{{"totalCount", s.TotalCount},
              {"totalAmount", s.TotalAmount},
              {"cashAmount", s.CashAmount},
              {"creditAmount", s.CreditAmount},
              {"expenseAmount", s.ExpenseAmount},
              {"withdrawalAmount", s.WithdrawalAmount},
              {"byCategory", expense_dto::BucketList(s.ByCategory)},
              {"byEntryType", expense_dto::BucketList(s.ByEntryType)},
              {"byStaff", expense_dto::BucketList(s.ByStaff)},
              {"byShift", expense_dto::BucketList(s.ByShift)},
              {"byDay", expense_dto::BucketList(s.ByDay)}};
}

Json ToJson(const ExpenseReportResponse& r) {
  Json items = Json::array();
  for (const auto& e : r.Items) items.push_back(ToJson(e));
  return Json{{"items", items}, {"summary", ToJson(r.Summary)}};
}

}  // namespace pos::api::dto
