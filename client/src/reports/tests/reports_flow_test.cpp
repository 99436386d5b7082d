// A worked day of sales against the real server: three paid orders, a refund
// of part of one and a fourth order voided. The dashboard, profit and loss,
// the printed shift and monthly reports and this terminal's own figures all
// agree with the sums worked out by hand, to the minor unit.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "db/main_db.h"
#include "models/report_aggregation.h"
#include "posapi/pos_catalogue.h"
#include "posapi/pos_orders.h"
#include "reports/sales_dashboard_controller.h"
#include "reports/sales_reports_controller.h"
#include "services/auth_repository.h"
#include "services/report_receipt.h"
#include "services/shift_service.h"
#include "fake_printer.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace reports_flow {

// Each test starts its own server process, signs in, opens a shift and posts orders through
// PosOrders, so the figures checked come from what the server stored and not from scripted
// answers. The shift id ties orders, payments, the refund, the void and the cash movements
// together, and the report controllers are made only once the last of these is done. Amounts are
// whole minor units, so 1800 is 18.00. Both tests note the date before selling and skip if it has
// changed afterwards. rowAmount reads one amount out of a built report by section title and row
// label.
qint64 rowAmount(const PrintableReportData& report, const QString& section, const QString& label) {
  // The first match wins. A row that is there but holds no amount gives -1 without a failure of
  // its own, so the caller's comparison is what fails.
  for (const PrintableReportSection& s : report.sections)
    if (s.title == section)
      for (const PrintableReportRow& r : s.rows)
        if (r.label == label) return r.amount.value_or(-1);
  // ADD_FAILURE rather than a fatal assertion, because gtest's fatal ones can only be used in
  // functions that return void.
  ADD_FAILURE() << "no row " << label.toStdString() << " in " << section.toStdString();
  return -1;
}

TEST(ReportsFlow, AWorkedDayAgreesEverywhere) {
  // Declaration order matters: locals are destroyed in reverse, so the services go first, then the
  // server process, then the data folder.
  TempAppData data;
  ServerProcess shop{demoAccount()};
  useServerPort(shop.port());
  std::unique_ptr<AppServices> services = AppServices::forProduction();
  const QDate dayBefore = QDate::currentDate();
  const AuthSession session = await(services->auth().login("staff-owner", "1111"));
  MainDB::setCurrentUserId(session.staff.id);
  // The float of 100.00 is no sale, and none of the expected sales sums below include it.
  const QString shiftId = await(services->api<ShiftService>().openShift(10000, "float", session.staff.id)).id;

  QString espresso;
  // With no product of that name the id stays empty, and the assertion stops the test before
  // anything is sold.
  for (const POSProduct& p : await(services->api<PosProducts>().getAllProducts()))
    if (p.name == "Espresso") espresso = p.id.value_or(QString());
  ASSERT_FALSE(espresso.isEmpty());
  PosOrders& orders = services->api<PosOrders>();
  // Espresso: Single 9.00, Double 12.00, prices holding 5% VAT.
  auto sell = [&](const QString& size, int quantity, const QString& method) {
    // Looked up afresh on each call. An unknown size would leave the variant empty and the price
    // 0, and the order would still be sent.
    QString variant;
    qint64 price = 0;
    for (const POSProduct& p : await(services->api<PosProducts>().getAllProducts()))
      for (const POSProductVariant& v : p.productVariants)
        if (p.id == espresso && v.name == size) {
          variant = v.id.value_or(QString());
          price = v.sellingPrice.value_or(0);
        }
    // The payment carries settleRemaining instead of an amount, so the order's total is not in the
    // request and the grandTotal checks below test the server's own sum.
    const QJsonObject body{
        {"orderType", "in_shop"},
        {"orderChannel", "pos"},
        {"orderContext", "counter"},
        {"openedByUserId", session.staff.id},
        {"shiftId", shiftId},
        {"items", QJsonArray{QJsonObject{
                      {"productId", espresso}, {"variantId", variant}, {"quantity", quantity}, {"price", price}}}},
        {"payments", QJsonArray{QJsonObject{{"settleRemaining", true}, {"paymentMethod", method}, {"shiftId", shiftId}}}}};
    return await(orders.createOrder(body));
  };
  const OrderModel a = sell("Single", 2, "cash");  // 18.00, of which VAT 18.00 × 5/105 = 0.86
  const OrderModel b = sell("Double", 1, "card");  // 12.00, VAT 0.57
  const OrderModel c = sell("Single", 1, "cash");  //  9.00, VAT 0.43
  const OrderModel d = sell("Double", 3, "cash");  // voided below
  EXPECT_EQ(a.grandTotal(), 1800);
  EXPECT_EQ(b.grandTotal(), 1200);
  EXPECT_EQ(c.grandTotal(), 900);
  // A refund of part of the order: 9.00 less 3.15 leaves 5.85 as this order's share of net sales.
  await(orders.refundOrder(c.id,
                           QJsonObject{{"mode", "amount_only"}, {"shiftId", shiftId},
                                       {"createdByUserId", session.staff.id}, {"reason", "spilt"},
                                       {"note", QJsonValue::Null}, {"amount", 315}},
                           "flow-refund"));
  // The voided order was 3 × 12.00 = 36.00; if it still counted, net sales would be 7185 instead
  // of 3585 and the order count 4.
  await(orders.voidOrder(d.id,
                         QJsonObject{{"shiftId", shiftId}, {"voidedByUserId", session.staff.id}, {"reason", "mistake"},
                                     {"note", QJsonValue::Null}},
                         "flow-void"));
  // The reports below are asked for today alone, so sales made before midnight would drop out of
  // them.
  const QDate today = QDate::currentDate();
  if (today != dayBefore) GTEST_SKIP() << "the day changed while the sales were made";

  // Worked by hand: three orders count (the void does not); 18.00 + 12.00 + 9.00 - 3.15.
  constexpr qint64 kNetSales = 1800 + 1200 + 900 - 315;  // 3585
  // 186 in all, with the refunded order's 43 counted in full. Revenue does take off the refund's
  // 15 of VAT, which is why net sales less revenue is 171: 3585 - 3414 = 186 - 15.
  constexpr qint64 kTax = 86 + 57 + 43;
  // Revenue without tax: the refund of 3.15 holds 3.15 × 5/105 = 0.15 of VAT.
  constexpr qint64 kRevenue = (1800 - 86) + (1200 - 57) + (900 - 43) - (315 - 15);  // 3414

  SalesDashboardController dashboard;
  dashboard.setServices(services.get());
  dashboard.selectCustom({today, today});
  dashboard.watchDashboard();
  dashboard.watchProfitLoss();
  // Waits for both to leave "loading", not for "ready", so a failed request ends the wait and the
  // assertions below print its error.
  ASSERT_TRUE(spinUntil([&] { return dashboard.dashboardState() != "loading" && dashboard.profitState() != "loading"; }));
  ASSERT_EQ(dashboard.dashboardState(), "ready") << dashboard.dashboardError().toStdString();
  ASSERT_EQ(dashboard.profitState(), "ready") << dashboard.profitError().toStdString();
  const SalesDashboard& sd = *dashboard.shownDashboard();
  EXPECT_EQ(sd.current.orders, 3);
  EXPECT_EQ(sd.current.netSales, kNetSales);
  EXPECT_EQ(sd.current.refunds, 315);
  EXPECT_EQ(sd.current.tax, kTax);
  // The points must add up to the headline figure, so a sale missing from the curve or counted
  // twice in it shows here.
  qint64 curve = 0;
  for (const DashboardPoint& p : sd.series) curve += p.netSales;
  EXPECT_EQ(curve, kNetSales);
  EXPECT_EQ(dashboard.shownProfitLoss()->revenue, kRevenue);

  SalesReportsController printable;
  printable.setSection(SalesReportsController::All);
  printable.setServices(services.get());
  // The count is part of the wait: figures that still included the voided order would never
  // satisfy it.
  ASSERT_TRUE(spinUntil([&] { return printable.figuresSerial() > 0 && printable.figuresError().isEmpty() &&
                                     printable.orderCount() == 3; }))
      << printable.figuresError().toStdString();
  EXPECT_EQ(printable.dayTotal(), kNetSales);
  // The list's rows came with the figures, newest first, each the server's own order; the card
  // adds up what they show: each order net of its refunds, the refunded one said so.
  const QVariantList rows = printable.orderRowsBetween(0, 3);
  ASSERT_EQ(rows.size(), 3);
  // By hand: 1800 + 1200 + (900 - 315) = 3585.
  qint64 rowsSum = 0;
  QStringList words;
  for (const QVariant& row : rows) {
    EXPECT_FALSE(row.toMap()["loading"].toBool());
    rowsSum += row.toMap().value("total").toLongLong();
    // Only the refunded order adds its status, so the one-word list expected below also proves
    // that it is listed exactly once.
    if (row.toMap().value("id") == c.id) words << row.toMap().value("paymentStatus").toString();
  }
  EXPECT_EQ(rowsSum, printable.dayTotal());
  EXPECT_EQ(words, QStringList{"Partially Refunded"});
  // Only the week holding today is checked.
  EXPECT_EQ(printable.thisMonthSums()[weekOfMonth(today)], kNetSales);
  const std::optional<PrintableReportData> shift = await(printable.buildReport("shift-report"));
  ASSERT_TRUE(shift);
  EXPECT_EQ(rowAmount(*shift, "Shift Summary", "Net Sales"), kNetSales);
  EXPECT_EQ(rowAmount(*shift, "Shift Summary", "Refunds"), 315);
  EXPECT_EQ(rowAmount(*shift, "Shift Summary", "Tax"), kTax);
  const std::optional<PrintableReportData> month = await(printable.buildReport("monthly-report"));
  ASSERT_TRUE(month);
  // This holds only while the demo shop has no other sales this month.
  EXPECT_EQ(rowAmount(*month, "Monthly Summary", "Net Sales"), kNetSales);
}

// What the printed shift report says after a day of cash sales that got
// change and real pay-outs, read back from the slip's lines: the cash kept
// from sales, the change apart, and cash in and out as staff moved it.
TEST(ReportsFlow, TheCashMovementsKeepChangeApartFromPayOuts) {
  TempAppData data;
  ServerProcess shop{demoAccount()};
  useServerPort(shop.port());
  std::unique_ptr<AppServices> services = AppServices::forProduction();
  const QDate dayBefore = QDate::currentDate();
  const AuthSession session = await(services->auth().login("staff-owner", "1111"));
  MainDB::setCurrentUserId(session.staff.id);
  const QString shiftId = await(services->api<ShiftService>().openShift(10000, "float", session.staff.id)).id;

  QString variant;
  QString product;
  for (const POSProduct& p : await(services->api<PosProducts>().getAllProducts()))
    for (const POSProductVariant& v : p.productVariants)
      if (p.name == "Espresso" && v.name == "Single") {
        product = p.id.value_or(QString());
        variant = v.id.value_or(QString());
      }
  // Product and variant are set together, so this one check covers both.
  ASSERT_FALSE(variant.isEmpty());
  PosOrders& orders = services->api<PosOrders>();
  // Espresso Single is 9.00: two for 18.00 paid with 20.00, one for 9.00 paid with 50.00.
  auto sell = [&](int quantity, qint64 tendered) {
    // The amount is what the sale takes and tenderAmount what the customer hands over; the
    // difference is the change. Here that is 2000 - 1800 = 200 and 5000 - 900 = 4100, together
    // 4300.
    const QJsonObject body{
        {"orderType", "in_shop"},
        {"orderChannel", "pos"},
        {"orderContext", "counter"},
        {"openedByUserId", session.staff.id},
        {"shiftId", shiftId},
        {"items", QJsonArray{QJsonObject{{"productId", product}, {"variantId", variant}, {"quantity", quantity}, {"price", 900}}}},
        {"payments", QJsonArray{QJsonObject{{"amount", 900 * quantity}, {"paymentMethod", "cash"},
                                            {"tenderAmount", tendered}, {"shiftId", shiftId}}}}};
    return await(orders.createOrder(body));
  };
  EXPECT_EQ(sell(2, 2000).grandTotal(), 1800);
  EXPECT_EQ(sell(1, 5000).grandTotal(), 900);
  ShiftService& shifts = services->api<ShiftService>();
  // A withdrawal from the drawer is expected under Cash Out alone; Expenses stays at 0.00 below.
  await(shifts.addCashMovement(500, "bank run", CashMovementPurpose::drawerWithdrawal, CashMovementType::cashOut));
  await(shifts.addCashMovement(1000, "float top-up", CashMovementPurpose::general, CashMovementType::cashIn));
  if (QDate::currentDate() != dayBefore) GTEST_SKIP() << "the day changed while the sales were made";

  SalesReportsController printable;
  printable.setSection(SalesReportsController::All);
  printable.setServices(services.get());
  const std::optional<PrintableReportData> report = await(printable.buildReport("shift-report"));
  ASSERT_TRUE(report);
  // The slip as printed, read back line by line.
  const EscPosReading slip = readEscPos(ReportReceiptController::generateReport(*report));
  const QStringList lines = slip.texts();
  // The search starts at the section's heading because a label such as Refunds also stands in the
  // shift summary. A missing heading gives -1, raised to 0, so the whole slip is searched and the
  // check on the heading reports its absence. The space after the label keeps a longer word from
  // matching, and trimming removes the padding before the value.
  auto valueOf = [&](const QString& label) {
    const qsizetype section = lines.indexOf("CASH MOVEMENT SUMMARY");
    for (qsizetype i = std::max<qsizetype>(section, 0); i < lines.size(); ++i)
      if (lines[i].startsWith(label + " ")) return lines[i].mid(label.size()).trimmed();
    ADD_FAILURE() << "no line " << label.toStdString() << " in:\n" << lines.join('\n').toStdString();
    return QString();
  };
  EXPECT_GE(lines.indexOf("CASH MOVEMENT SUMMARY"), 0) << lines.join('\n').toStdString();
  // Cash Sales is the 27.00 kept, not the 70.00 handed over, and Cash In is the top-up alone,
  // without the opening float.
  const struct {
    const char* label;
    const char* value;
  } rows[] = {{"Cash Sales", "AED 27.00"}, {"Change Given", "AED 43.00"}, {"Cash In", "AED 10.00"},
              {"Cash Out", "AED 5.00"},    {"Refunds", "AED 0.00"},      {"Expenses", "AED 0.00"}};
  for (const auto& row : rows) EXPECT_EQ(valueOf(row.label), row.value) << row.label;
  // The same amounts taken from the report's data, which tells a wrong figure from one printed
  // wrongly.
  EXPECT_EQ(rowAmount(*report, "Cash Movement Summary", "Cash Sales"), 2700);
  EXPECT_EQ(rowAmount(*report, "Cash Movement Summary", "Cash Out"), 500);
  // Closed last, so the report above was built while the shift was still open.
  await(shifts.closeCurrentShift(0, "", shiftId));
}

}  // namespace reports_flow
