// The payments of a span per method from the hourly payment totals: the whole UTC hours inside
// the span from payment_hour_totals, the part-hours at its edges from the payments. Every
// answer is the one the payments give; when the totals cannot give it exactly (a payment whose
// time is not in the server's form, a figure that is not a whole number or passes 64 bits, a
// missing trigger) there is no answer and the report reads the payments.
#include "db/payment_hour_totals.h"
#include "service/reports/report_queries.h"

namespace pos::service::report {

namespace payment_totals {

using ByMethod = std::map<std::string, PaymentMethodTotals>;

int64_t* FigureOf(PaymentMethodTotals& t, int i) {
  int64_t* all[db::kPaymentHourFigureCount] = {&t.Payments, &t.PaidCount, &t.Paid, &t.GivenBack};
  return all[i];
}

// Reads rows of (method, figures...) into totals per method; false when a value is not a
// whole number or a sum passes 64 bits.
bool Collect(ReportScope& s, const std::string& sql, const db::Params& params, ByMethod& out) {
  bool exact = true;
  try {
    s.db.Query(sql, params, [&](const db::Row& r) {
      if (!exact) return;
      PaymentMethodTotals& into = out[r.Text(0)];
      for (int i = 0; i < db::kPaymentHourFigureCount && exact; ++i) {
        if (r.IsNull(i + 1)) continue;
        if (r.Type(i + 1) != SQLITE_INTEGER ||
            __builtin_add_overflow(*FigureOf(into, i), r.Int(i + 1), FigureOf(into, i)))
          exact = false;
      }
    });
  } catch (const std::exception&) {
    return false;  // a sum past 64 bits: the report's own statement says so
  }
  return exact;
}

bool Usable(ReportScope& s) {
  if (!s.paymentHours) {
    try {
      std::string names;
      for (const auto& t : db::PaymentHourTriggers()) names += std::string(names.empty() ? "'" : ", '") + t + "'";
      s.paymentHours =
          s.db.QueryInt("SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (" + names +
                            ")) = ? AND NOT EXISTS (SELECT 1 FROM payment_hour_totals WHERE license_id = ? AND "
                            "hour = '~' AND payment_count <> 0)",
                        {static_cast<int64_t>(db::PaymentHourTriggers().size()), s.license})
              .value_or(0) == 1;
    } catch (const std::exception&) {
      s.paymentHours = false;
    }
  }
  return *s.paymentHours;
}

bool FromPayments(ReportScope& s, Time from, Time to, ByMethod& out) {
  return Collect(s,
                 "SELECT p.payment_method, " + db::PaymentHourFigureSums("p") +
                     " FROM payments p WHERE p.license_id = ? AND p.paid_at >= ? AND p.paid_at <= ? "
                     "GROUP BY p.payment_method",
                 {s.license, from, to}, out);
}

std::string HourOf(Time t) { return FormatDbTime(t).substr(0, 13); }

}  // namespace payment_totals

std::optional<std::map<std::string, PaymentMethodTotals>> paymentTotalsByMethod(ReportScope& s, const Bounds& b) {
  using namespace payment_totals;
  if (b.to < b.from || !Usable(s)) return std::nullopt;
  const auto oneNs = std::chrono::nanoseconds(1);
  const Time first = std::chrono::ceil<std::chrono::hours>(b.from);       // first whole hour
  const Time end = std::chrono::floor<std::chrono::hours>(b.to + oneNs);  // after the last whole hour
  ByMethod out;
  if (first >= end) {
    if (!FromPayments(s, b.from, b.to, out)) return std::nullopt;
  } else {
    if (b.from < first && !FromPayments(s, b.from, first - oneNs, out)) return std::nullopt;
    if (!Collect(s,
                 "SELECT payment_method, " + db::PaymentHourFigureColumns() +
                     " FROM payment_hour_totals WHERE license_id = ? AND hour >= ? AND hour <= ?",
                 {s.license, HourOf(first), HourOf(end - std::chrono::hours(1))}, out))
      return std::nullopt;
    if (end <= b.to && !FromPayments(s, end, b.to, out)) return std::nullopt;
  }
  // A method whose payments of these hours were all deleted has none.
  std::erase_if(out, [](const auto& entry) { return entry.second.Payments == 0; });
  return out;
}

}  // namespace pos::service::report
