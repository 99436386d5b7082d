// Client-side calculations: exact money and quantity arithmetic, business
// days, the reports page's own sums and the VAT fallback.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "models/order.h"
#include "models/purchasing.h"
#include "utils/business_day.h"
#include "utils/errors.h"
#include "utils/money.h"
#include "models/report_aggregation.h"
#include "models/vat_report.h"

using namespace rv;

namespace {

QDateTime calcAt(int y, int m, int d, int h = 12, int min = 0, int s = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// `extra` is spliced in right after the total, so it must begin with a comma, as in `,
// "cashierId": "s1"`. The date is written to whole seconds.
OrderModel calcOrder(const QDateTime& created, qint64 grandTotal, const char* extra = "") {
  QByteArray json = "{\"createdAt\": \"" + created.toString(Qt::ISODate).toUtf8() +
                    "\", \"grandTotal\": " + QByteArray::number(grandTotal) + extra + "}";
  return OrderModel::fromMap(QJsonDocument::fromJson(json).object());
}

// `rest` follows a comma, so it must hold at least one member; an empty text would leave invalid
// JSON and the test would get an order read from an empty object.
OrderModel calcTaxedOrder(const QDateTime& created, const char* rest) {
  const QByteArray json = "{\"createdAt\": \"" + created.toString(Qt::ISODate).toUtf8() + "\", " + rest + "}";
  return OrderModel::fromMap(QJsonDocument::fromJson(json).object());
}

}  // namespace

TEST(MoneyInput, TypedAmountsAreExactDecimals) {
  struct Case {
    const char* text;
    qint64 multiplier;
    std::optional<qint64> minor;
  };
  // The rounding is half away from zero, done on the decimal digits: 1.005 x 100 = 100.5 gives
  // 101, and -0.005 x 100 = -0.5 gives -1, while 0.4 falls to 0. Long runs of zeros must not
  // overflow, grouping commas are accepted, and exponents or inner blanks are refused.
  const Case cases[] = {
      {"1.005", 100, 101},  // a floating-point product would give 100
      {"1,234.56", 100, 123456},
      {".5", 100, 50},
      {"5.", 100, 500},
      {"1e2", 100, std::nullopt},
      {"2.5E-1", 100, std::nullopt},
      {"+3", 100, 300},
      {"0.004", 100, 0},
      {"-0.005", 100, -1},
      {"12.500000000000000000000", 100, 1250},
      {"000000000000000000000012", 100, 1200},
      {"1 000", 100, std::nullopt},
      {"12a", 100, std::nullopt},
      {"-", 100, std::nullopt},
      {"\u0661\u0662", 100, std::nullopt},  // digits of another script are refused, not misread
  };
  for (const auto& c : cases)
    EXPECT_EQ(tryParseDisplayAmountToMinorUnits(QString::fromUtf8(c.text), c.multiplier), c.minor) << c.text;
  EXPECT_EQ(exactMinorUnits("1e+21"), std::nullopt);  // beyond 64 bits
  // Unlike typed amounts, exactMinorUnits accepts an exponent: 1.25e3 is 1250.
  EXPECT_EQ(exactMinorUnits("1.25e3"), 1250);
  EXPECT_EQ(exactMinorUnits("-2.5"), -3);
  // The minor units are rounded before they are scaled: 12.5 becomes 13, shown as 0.13.
  EXPECT_EQ(toDisplayPrice(QStringLiteral("12.5"), 100), "0.13");
  EXPECT_EQ(toDisplayPrice(QStringLiteral("-12.5"), 100), "-0.13");
  EXPECT_EQ(toDisplayPrice(QStringLiteral("0.4"), 100), "0");
  EXPECT_EQ(toDisplayPrice(qint64(1), 3), "0.33");
  EXPECT_EQ(toDisplayPrice(qint64(2), 3), "0.67");
  EXPECT_EQ(toDisplayPrice(qint64(1250), 1, false), "1250");
}

TEST(MoneyInput, QuantitiesRatesAndDisplayHelpers) {
  struct Case {
    qint64 amount;
    double factor;
    qint64 divisor;
    std::optional<qint64> result;
  };
  // The result is amount x factor / divisor, rounded once at the end: 375 x 5 / 100 = 18.75 gives
  // 19, and 1005 x 0.1 = 100.5 gives 101. A product beyond 64 bits or an infinite factor gives no
  // result instead of a wrapped number.
  const Case cases[] = {
      {1005, 0.1, 1, 101},
      {250, 1.5, 1, 375},
      {375, 5, 100, 19},
      {-375, 5, 100, -19},
      {333, 0.5, 1, 167},
      {100, 1e300, 1, std::nullopt},
      {100, std::numeric_limits<double>::infinity(), 1, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scaleExactly(c.amount, c.factor, c.divisor), c.result) << c.amount << " " << c.factor;
  EXPECT_EQ(formatNumberToFixed(2).toLongLong(), 2);
  // A whole number given as text must come back as an integer variant, so the type is checked and
  // not just the value.
  EXPECT_EQ(formatNumberToFixed(QStringLiteral("2")).typeId(), QMetaType::LongLong);
  EXPECT_EQ(formatNumberToFixed(QStringLiteral("abc")).toInt(), 0);
  EXPECT_DOUBLE_EQ(formatNumberToFixed(0.125).toDouble(), 0.13);
  EXPECT_DOUBLE_EQ(formatNumberToFixed(1.239).toDouble(), 1.24);
  // The dots are added only when something was cut: 22 characters are shortened, exactly 10 stay
  // as they are.
  EXPECT_EQ(subString(QStringLiteral("0123456789abcdefghijkl"), 10), "0123456789...");
  EXPECT_EQ(subString(QStringLiteral("0123456789"), 10), "0123456789");
}

TEST(BusinessDays, ClosingAfterMidnight) {
  const auto late = BusinessHours::parse("16:00", "02:30");
  struct Case {
    QDateTime moment;
    QDate date;
  };
  // The closing time itself starts the new day: 02:29 still belongs to 9 May, 02:30 to 10 May. The
  // last case carries the step back across a month's end.
  const Case cases[] = {
      {calcAt(2025, 5, 10, 1, 59), QDate(2025, 5, 9)},  {calcAt(2025, 5, 10, 2, 29), QDate(2025, 5, 9)},
      {calcAt(2025, 5, 10, 2, 30), QDate(2025, 5, 10)}, {calcAt(2025, 5, 10, 23, 0), QDate(2025, 5, 10)},
      {calcAt(2025, 6, 1, 0, 30), QDate(2025, 5, 31)},
  };
  for (const auto& c : cases) EXPECT_EQ(businessDate(c.moment, late), c.date) << c.moment.toString().toStdString();
  const auto day = BusinessHours::parse("09:00", "21:00");
  // Hours that close before midnight leave the calendar date alone, so one minute past midnight is
  // already the new day and the boundary is 00:00.
  EXPECT_EQ(businessDate(calcAt(2025, 5, 10, 0, 1), day), QDate(2025, 5, 10));
  EXPECT_EQ(businessDayBoundary(QDate(2025, 5, 10), late), calcAt(2025, 5, 10, 2, 30));
  EXPECT_EQ(businessDayBoundary(QDate(2025, 5, 10), day), calcAt(2025, 5, 10, 0, 0));
  EXPECT_EQ(dayKey(QDate(2025, 3, 5)), "2025-03-05");
  // Refused in turn: times without minutes, letters for the hour, and an hour past 23.
  for (const auto& [open, close] :
       std::initializer_list<std::pair<const char*, const char*>>{{"9", "21"}, {"aa:00", "21:00"}, {"09:00", "25:00"}})
    EXPECT_THROW(BusinessHours::parse(open, close), GeneralError) << open << " " << close;
}

TEST(LocalReports, DailySalesAndFetchWindowAfterMidnight) {
  const auto hours = BusinessHours::parse("18:00", "02:00");
  const QList<OrderModel> orders = {
      calcOrder(calcAt(2025, 3, 6, 1, 30), 1000),  // belongs to 5 March
      calcOrder(calcAt(2025, 3, 5, 19, 0), 250),
      calcOrder(calcAt(2025, 3, 8, 1, 59), 4000),  // 7 March, the last business day, after midnight
      calcOrder(calcAt(2025, 3, 8, 2, 0), 99999),  // 8 March: outside
      calcOrder(calcAt(2025, 3, 4, 23, 0), 70),    // 4 March: outside
  };
  // The range is given at 20:00 on both ends, yet whole business days count: the sale at 19:00 on
  // 5 March is included, and 1000 + 250 = 1250.
  const auto sums = dailySales(orders, calcAt(2025, 3, 5, 20), calcAt(2025, 3, 7, 20), hours);
  // The keys are checked by themselves because value() also returns 0 for a missing key; 6 March
  // has no sales but must still have its entry.
  EXPECT_EQ(sums.keys(), (QStringList{"2025-03-05", "2025-03-06", "2025-03-07"}));
  EXPECT_EQ(sums.value("2025-03-05"), 1250);
  EXPECT_EQ(sums.value("2025-03-06"), 0);
  EXPECT_EQ(sums.value("2025-03-07"), 4000);
  // The server is asked up to the end of the last business day, 02:00 the day after it.
  const auto window = businessDaysWindow(calcAt(2025, 3, 5, 20), calcAt(2025, 3, 7, 20), hours);
  EXPECT_EQ(window.start, calcAt(2025, 3, 5, 2, 0));
  EXPECT_EQ(window.end, calcAt(2025, 3, 8, 2, 0));
  const auto kept = ordersForBusinessDays(orders, calcAt(2025, 3, 5, 20), calcAt(2025, 3, 7, 20), std::nullopt, hours);
  // Kept are the orders of 4000, 1000 and 250; the other two fall on 8 and 4 March.
  ASSERT_EQ(kept.size(), 3);
  EXPECT_EQ(kept[0].grandTotal(), 4000);  // newest first
  // A range whose start lies after its end gives an empty map, not an error.
  EXPECT_TRUE(dailySales(orders, calcAt(2025, 3, 7), calcAt(2025, 3, 5), hours).isEmpty());
}

TEST(LocalReports, MonthlyWeeksAndStaff) {
  const auto hours = BusinessHours::parse("18:00", "02:00");
  // The second order has s2 as cashier but was opened by s1, so it tests the match by opener. The
  // December and February ones test month changes made by the 02:00 closing.
  const QList<OrderModel> orders = {
      calcOrder(calcAt(2025, 1, 8, 20), 100, R"(, "cashierId": "s1")"),
      calcOrder(calcAt(2025, 1, 29, 20), 200, R"(, "cashierId": "s2", "openedByUser": {"id": "s1"})"),
      calcOrder(calcAt(2025, 2, 1, 1, 0), 400, R"(, "cashierId": "s1")"),  // 31 January's business day
      calcOrder(calcAt(2024, 12, 31, 20), 800, R"(, "cashierId": "s1")"),
      calcOrder(calcAt(2024, 12, 1, 1, 0), 1600, R"(, "cashierId": "s1")"),  // 30 November: outside
      calcOrder(calcAt(2025, 1, 10, 20), 3200, R"(, "cashierId": "s3")"),
  };
  const auto all = monthlyWeeklySales(orders, calcAt(2025, 1, 15), std::nullopt, hours);
  // Week 1 holds 100 + 3200 = 3300. Week 3 holds 200 from the 29th and 400 from 1 February at
  // 01:00, which is still business day 31 January.
  EXPECT_EQ(all.thisMonth, (std::array<qint64, 4>{0, 3300, 0, 600}));
  EXPECT_EQ(all.lastMonth, (std::array<qint64, 4>{0, 0, 0, 800}));
  const auto s1 = monthlyWeeklySales(orders, calcAt(2025, 1, 15), QStringLiteral("s1"), hours);
  // For s1 the 3200 of s3 drops out of week 1, but week 3 stays 600 because the order s1 opened
  // counts as well.
  EXPECT_EQ(s1.thisMonth, (std::array<qint64, 4>{0, 100, 0, 600}));
  // January is chosen so that last month falls in the previous year.
  const auto window = monthlyWindow(calcAt(2025, 1, 15), hours);
  EXPECT_EQ(window.start, calcAt(2024, 12, 1, 2, 0));
  EXPECT_EQ(window.end, calcAt(2025, 2, 1, 2, 0));
  EXPECT_EQ(weekOfMonth(QDate(2025, 1, 7)), 0);
  EXPECT_EQ(weekOfMonth(QDate(2025, 1, 8)), 1);
  EXPECT_EQ(weekOfMonth(QDate(2025, 1, 31)), 3);
}

TEST(VatReport, LocalComputation) {
  // The VAT month runs from midnight to midnight, with no business hours involved. The start is
  // included and the end is not, which the orders at both edges below check.
  const auto window = vatMonthWindow(2025, 3);
  EXPECT_EQ(window.start, calcAt(2025, 3, 1, 0, 0));
  EXPECT_EQ(window.end, calcAt(2025, 4, 1, 0, 0));
  const char* vat5 = R"("items": [{"quantity": 2, "price": 1000, "unitTax": 50,
      "taxLines": [{"taxName": "VAT", "rate": 5, "amount": 50}]}])";
  // Both forms of an item are covered: unit price and unit tax to be multiplied by the quantity,
  // and server amounts that already cover the whole item. Voided and cancelled orders must add
  // nothing, whatever the case of the status text.
  const QList<OrderModel> orders = {
      calcTaxedOrder(calcAt(2025, 3, 1, 0, 0), vat5),  // the first moment of the month counts
      calcTaxedOrder(calcAt(2025, 3, 31, 23, 59, 59), R"("items": [{"quantity": 1, "serverSubtotalAmount": 1000,
          "serverTaxAmount": 100, "serverTotalAmount": 1100,
          "serverTaxLines": [{"taxName": "VAT", "rate": 10, "amount": 100}]}])"),
      calcTaxedOrder(calcAt(2025, 3, 10), R"("items": [{"quantity": 3, "price": 100, "unitTax": 1,
          "taxLines": [{"taxName": "City tax", "rate": 1, "amount": 1}]}])"),
      // A refund of half the order gives back half its VAT.
      calcTaxedOrder(calcAt(2025, 3, 12),
                     R"("refundedAmount": 1050, "items": [{"quantity": 2, "price": 1000, "unitTax": 50,
          "taxLines": [{"taxName": "VAT", "rate": 5, "amount": 50}]}])"),
      calcTaxedOrder(calcAt(2025, 3, 11), (QByteArray(R"("status": "voided", )") + vat5).constData()),
      calcTaxedOrder(calcAt(2025, 3, 11), (QByteArray(R"("status": "Cancelled", )") + vat5).constData()),
      calcTaxedOrder(calcAt(2025, 4, 1, 0, 0), vat5),
      calcTaxedOrder(calcAt(2025, 2, 28, 23, 59, 59), vat5),
  };
  // One unit at 5 percent tax, so a price of 10000 carries 500 VAT. Date and status are set after
  // creation to place the purchase in or out of the report.
  auto purchase = [](const QDateTime& created, PurchaseStatus status, qint64 unitPrice) {
    auto p = Purchase::create({PurchaseItem::create("p", "P", unitPrice, 1, 5)}, "", "PO", "v", "V");
    p.createdAt = created;
    p.status = status;
    return p;
  };
  // Only the first counts: the others are pending, cancelled, or dated at the excluded end of the
  // window. Their large price would make a wrong inclusion obvious.
  const QList<Purchase> purchases = {purchase(calcAt(2025, 3, 1, 0, 0), PurchaseStatus::received, 10000),
                                     purchase(calcAt(2025, 3, 5), PurchaseStatus::pending, 500000),
                                     purchase(calcAt(2025, 3, 5), PurchaseStatus::cancelled, 500000),
                                     purchase(calcAt(2025, 4, 1, 0, 0), PurchaseStatus::received, 500000)};
  const auto d = computeMonthlyVAT(orders, purchases, window);
  EXPECT_TRUE(d.computedLocally);
  // The terms follow the order list: 2 x 50, the server's 100, 3 x 1, and half of 100 for the
  // order with 1050 of its 2100 refunded.
  EXPECT_EQ(d.salesVAT, 100 + 100 + 3 + 50);
  // Each bracket is an order's total less its VAT; the last is what remains after the refund.
  EXPECT_EQ(d.salesAmount, (2100 - 100) + (1100 - 100) + (303 - 3) + (1050 - 50));
  EXPECT_EQ(d.salesTotal, d.salesAmount + d.salesVAT);
  EXPECT_EQ(d.purchasesAmount, 10000);
  EXPECT_EQ(d.purchasesVAT, 500);
  EXPECT_EQ(d.purchasesTotal, 10500);
  EXPECT_EQ(d.netVAT, d.salesVAT - 500);
  EXPECT_EQ(d.netAmount, d.salesAmount - 10000);
  // Entries are kept apart by name and rate, so VAT at 5 and at 10 do not merge. The 150 is 100
  // from the first order plus 50 from the half-refunded one. The comparison also pins the order of
  // the entries.
  EXPECT_EQ(d.breakdown, (QList<VATBreakdownEntry>{{"City tax", 1, 3}, {"VAT", 5, 150}, {"VAT", 10, 100}}));

  // With purchases and no sales the net VAT goes below zero and must not be held at 0.
  const auto empty = computeMonthlyVAT({}, {purchase(calcAt(2025, 3, 2), PurchaseStatus::received, 100000)}, window);
  EXPECT_LT(empty.netVAT, 0);
  const auto none = computeMonthlyVAT({}, {}, window);
  EXPECT_EQ(none.salesTotal + none.purchasesTotal + none.netTotal, 0);
  EXPECT_TRUE(none.breakdown.isEmpty());

  // Nine distinct figures show a mix-up of positions: netAmount must be the seventh. A server
  // snapshot has no breakdown and is not marked as computed locally.
  const auto server = VATReportData::fromSnapshot({1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_FALSE(server.computedLocally);
  EXPECT_EQ(server.netAmount, 7);
  EXPECT_TRUE(server.breakdown.isEmpty());
}
