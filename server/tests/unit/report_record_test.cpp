// JSON shapes of the expense and report answers where omission and nesting matter,
// and the time forms of the expense endpoints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "api/dto/expense_dto.h"
#include "api/dto/report_dto.h"

namespace pos::api::dto {
namespace {

// Each block fills in only a few fields, so the rest show what an unset field becomes: an empty
// array, a null or no key. Absence is tested with contains, because operator[] on a mutable Json
// object inserts a missing key as null.
TEST(ReportRecordTest, OmittedAndNullKeys) {
  ExpenseResponse e;
  e.ID = "e1";
  e.EntryType = "expense";
  auto ej = ToJson(e);
  EXPECT_EQ(ej["attachments"], Json::array());
  EXPECT_EQ(ej["shiftId"], nullptr);
  EXPECT_FALSE(ej.contains("shift"));
  EXPECT_FALSE(ej.contains("paidByStaff"));
  EXPECT_EQ(ej["paidAt"], nullptr);

  ExpenseSummaryResponse s;
  EXPECT_EQ(ToJson(s)["byDay"], Json::array());

  ReportAmountBucket zero{"cash", "Cash", 500, 0}, two{"card", "Card", 10, 2};
  EXPECT_FALSE(ToJson(zero).contains("count"));
  EXPECT_EQ(ToJson(two)["count"], 2);

  ProductStatsPoint p;
  p.Date = "2025-03-14";
  p.Totals.UnitsSold = 3;
  p.Totals.NetSales = 900;
  auto pj = ToJson(p);
  // Keys sorted by name would put costOfGoods ahead of date, so this relies on the object keeping
  // insertion order.
  EXPECT_EQ(pj.begin().key(), "date");
  EXPECT_EQ(pj["unitsSold"], 3);
  EXPECT_EQ(pj["netSales"], 900);
  EXPECT_EQ(pj["costOfGoods"], nullptr);
  EXPECT_EQ(pj["profitMargin"], nullptr);
  // The members of Totals are written beside date in the same object, not nested under a key of
  // their own.
  EXPECT_FALSE(pj.contains("totals"));

  DailySalesReportResponse d;
  d.BusinessDate = "2025-03-14";
  auto dj = ToJson(d);
  EXPECT_FALSE(dj.contains("staffId"));
  EXPECT_EQ(dj["paymentBreakdown"], Json::array());
  d.StaffID = "";
  EXPECT_EQ(ToJson(d)["staffId"], "");  // present, though empty

  ProductReportItem item;
  EXPECT_FALSE(ToJson(item).contains("lowStock"));
  EXPECT_FALSE(ToJson(item).contains("variantName"));
  item.LowStock = true;
  EXPECT_EQ(ToJson(item)["lowStock"], true);

  ShiftSalesReportResponse shift;
  auto sj = ToJson(shift);
  // Comparing the whole object also fails on an extra or missing key.
  EXPECT_EQ(sj["cashMovements"], (Json{{"cashIn", 0}, {"cashOut", 0}, {"sales", 0}, {"refunds", 0}, {"expenses", 0},
                                       {"changeGiven", 0}, {"changeReturned", 0}}));
  EXPECT_EQ(sj["expenseSummary"]["available"], false);
}

TEST(ReportRecordTest, ExpenseTimesAndTheirParsing) {
  // The value is copied before setenv, which may invalidate the pointer; afterwards oldTz only
  // tells an unset TZ from an empty one.
  const char* oldTz = std::getenv("TZ");
  std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "Asia/Dubai", 1);  // +04:00, no daylight saving
  tzset();
  Time t = *ParseTime("2025-03-14T05:05:00.123456Z");
  // 05:05 UTC plus four hours is 09:05, and the microseconds .123456 are cut to .123.
  EXPECT_EQ(FormatExpenseTime(t), "2025-03-14T09:05:00.123+04:00");
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(FormatExpenseTime(t), "2025-03-14T05:05:00.123Z");
  EXPECT_EQ(FormatExpenseTime(*ParseTime("2025-03-14T05:05:00Z")), "2025-03-14T05:05:00.000Z");
  if (oldTz) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  // The C library rereads TZ here, so later tests in this process get the restored zone.
  tzset();

  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"2025-03-14T09:05:00+03:00", true}, {"2025-03-14T09:05:00.5Z", true}, {"2025-03-14t09:05:00z", true},
      {"2025-03-14", false},               {"2025-03-14 09:05:00Z", false},  {"2025-03-14T09:05Z", false},
      {"2025-03-14T09:05:00", false},      {"2025-03-14T09:05:00+0300", false}, {"yesterday", false},
      {"2025-03-14T09:05:00Zjunk", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseRFC3339(c.text).has_value(), c.ok) << c.text;
  // 09:05 at +03:00 is 06:05 UTC, so the offset must be applied, not merely accepted.
  EXPECT_EQ(*ParseRFC3339("2025-03-14T09:05:00+03:00"), *ParseTime("2025-03-14T06:05:00Z"));
}

}  // namespace
}  // namespace pos::api::dto
