// The report endpoints over HTTP against a small hand-made trading fixture whose every figure
// is worked out by hand below. The fixture spans the weekend of 29-31 March 2025 in a shop
// that closes at 02:00: a sale at 00:30 on the 30th belongs to the 29th, and in London the
// 30th is the day the clocks go forward, so that business day lasts 23 hours. The same
// figures must come out in a zone without daylight saving.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>

#include "sales_fixtures.h"
#include "service/reports/report_calendar.h"

namespace pos::test {
namespace {

using service::CivilDate;

// Sets the process's zone for the fixture's local times, and puts the old one back.
class ZoneGuard {
 public:
  explicit ZoneGuard(const std::string& tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz.c_str(), 1);
    tzset();
  }
  ~ZoneGuard() {
    if (old_) setenv("TZ", old_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// A local wall-clock time of the fixture ("2025-03-29 12:00").
Time At(const std::string& text) {
  auto d = service::ParseCivilDate(text.substr(0, 10));
  const int minutes = std::stoi(text.substr(11, 2)) * 60 + std::stoi(text.substr(14, 2));
  return service::LocalTimeOf(*d, minutes);
}

struct ReportShop {
  ZoneGuard zone;
  SalesShop shop;
  explicit ReportShop(const std::string& tz) : zone(tz), shop({{"TZ", tz}}) {
    shop.Config("branch_opening_time", "10:00");
    shop.Config("branch_closing_time", "02:00");
    Seed();
  }

  void Exec(const std::string& sql, const db::Params& p) { shop.db->Exec(sql, p); }

  void Order(const std::string& id, int number, const std::string& opener, const std::string& type,
             const std::string& status, const std::string& paymentStatus, const std::string& taxMethod,
             int64_t subtotal, int64_t tax, int64_t grand, int64_t refunded, int64_t net, const std::string& shift,
             const std::string& created) {
    Exec("INSERT INTO orders (id, order_number, order_type, order_channel, order_context, status, payment_status, "
         "tax_method, subtotal_amount, tax_amount, grand_total, refunded_amount, net_total_amount, refund_status, "
         "start_time, license_id, shift_id, opened_by_user_id, created_at, updated_at) "
         "VALUES (?, ?, ?, 'pos', 'counter', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1001, ?, ?, ?, ?)",
         {id, number, type, status, paymentStatus, taxMethod, subtotal, tax, grand, refunded, net,
          refunded > 0 ? "partial" : "none", At(created), shift, opener, At(created), At(created)});
  }
  void Item(const std::string& id, const std::string& order, const std::string& product, const std::string& variant,
            int64_t qty, int64_t total, int64_t tax, std::optional<int64_t> unitCost, const std::string& name) {
    Exec("INSERT INTO order_items (id, order_id, product_id, variant_id, quantity, price, sale_price, unit_cost, "
         "total, tax_amount, product_name, variant_name, license_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
         "'Regular', 1001)",
         {id, order, product, variant, qty, total / qty, total / qty, unitCost, total, tax, name});
  }
  void Payment(const std::string& id, const std::string& order, const std::string& method, const std::string& kind,
               int64_t amount, const std::string& shift, const std::string& at) {
    Exec("INSERT INTO payments (id, order_id, amount, payment_method, status, kind, paid_at, license_id, shift_id, "
         "created_at) VALUES (?, ?, ?, ?, 'completed', ?, ?, 1001, ?, ?)",
         {id, order, amount, method, kind, At(at), shift, At(at)});
  }
  void Refund(const std::string& id, const std::string& order, const std::string& mode, int64_t subtotal, int64_t tax,
              int64_t total, const std::string& shift, const std::string& at) {
    Exec("INSERT INTO order_refunds (id, order_id, license_id, shift_id, created_by_user_id, mode, status, reason, "
         "idempotency_key, subtotal_amount, tax_amount, total_amount, created_at) "
         "VALUES (?, ?, 1001, ?, 'staff-owner', ?, 'completed', 'fixture', ?, ?, ?, ?, ?)",
         {id, order, shift, mode, id, subtotal, tax, total, At(at)});
  }
  void Movement(const std::string& inventory, const std::string& type, int64_t qty, const std::string& at) {
    static int n = 0;
    Exec("INSERT INTO inventory_movements (id, inventory_id, license_id, type, quantity, created_at) "
         "VALUES (?, ?, 1001, ?, ?, ?)",
         {"mv" + std::to_string(++n), inventory, type, qty, At(at)});
  }

  void Seed() {
    // Catalogue: P1 "Latte" (one size, cost 250, in "Drinks"), P2 "Cake" (cost 700, no category).
    Exec("INSERT INTO categories (id, license_id, name) VALUES ('C1', 1001, 'Drinks')", {});
    Exec("INSERT INTO products (id, license_id, category_id, name, base_price, inventory_mode, created_at) "
         "VALUES ('P1', 1001, 'C1', 'Latte', 550, 'track', ?), ('P2', 1001, NULL, 'Cake', 2000, 'track', ?)",
         {At("2025-02-01 10:00"), At("2025-02-01 10:00")});
    Exec("INSERT INTO product_variants (id, license_id, product_id, name, selling_price, cost_price, is_default, "
         "unit_value) VALUES ('V1', 1001, 'P1', 'Regular', 550, 250, 1, 1), ('V2', 1001, 'P2', 'Whole', 2000, 700, 1, 1)",
         {});
    Exec("INSERT INTO inventories (id, license_id, variant_id, stock, min_stock_alert, created_at) "
         "VALUES ('INV1', 1001, 'V1', 10, 5, ?), ('INV2', 1001, 'V2', 1, 2, ?)",
         {At("2025-02-15 10:00"), At("2025-03-10 10:00")});
    Movement("INV1", "SALE", -2, "2025-03-29 12:00");
    Movement("INV2", "SALE", -1, "2025-03-29 20:00");
    Movement("INV1", "SALE", -1, "2025-03-30 00:30");
    Movement("INV1", "RETURN", 1, "2025-03-31 10:00");
    Movement("INV1", "SALE", -3, "2025-04-02 10:00");

    // Shifts: the cashier's runs past midnight; the manager's is still open.
    Exec("INSERT INTO shifts (id, staff_id, license_id, opened_at, closed_at, opening_cash, expected_cash, status) "
         "VALUES ('S1', 'staff-cashier', 1001, ?, ?, 10000, 15000, 'closed'), "
         "('S2', 'staff-manager', 1001, ?, NULL, 5000, NULL, 'open')",
         {At("2025-03-29 10:00"), At("2025-03-30 01:45"), At("2025-03-30 10:00")});

    // O1: tax included, 2 lattes; one given back on the 31st.
    Order("O1", 1, "staff-cashier", "in_shop", "completed", "paid", "inclusive", 1100, 100, 1100, 550, 550, "S1",
          "2025-03-29 12:00");
    Item("I1", "O1", "P1", "V1", 2, 1100, 100, 300, "Latte");
    Payment("PAY1", "O1", "cash", "payment", 1100, "S1", "2025-03-29 12:01");
    // O2: tax added on top; 525 paid back by amount on the 30th.
    Order("O2", 2, "staff-cashier", "pickup", "completed", "paid", "exclusive", 2000, 100, 2100, 525, 1575, "S1",
          "2025-03-29 20:00");
    Item("I2", "O2", "P2", "V2", 1, 2000, 100, 800, "Cake");
    Payment("PAY2", "O2", "card", "payment", 2100, "S1", "2025-03-29 20:01");
    // O3: after midnight, before closing: business day 29 March.
    Order("O3", 3, "staff-cashier", "in_shop", "completed", "paid", "inclusive", 550, 50, 550, 0, 550, "S1",
          "2025-03-30 00:30");
    Item("I3", "O3", "P1", "V1", 1, 550, 50, 300, "Latte");
    Payment("PAY3", "O3", "cash", "payment", 550, "S1", "2025-03-30 00:31");
    // O4: tax added on top, paid and then voided.
    Order("O4", 4, "staff-manager", "delivery", "voided", "voided", "exclusive", 1000, 50, 1050, 0, 0, "S2",
          "2025-03-30 14:00");
    Item("I4", "O4", "P2", "V2", 1, 1000, 50, 700, "Cake");
    Payment("PAY4", "O4", "cash", "payment", 1050, "S2", "2025-03-30 14:01");
    Payment("PAY4V", "O4", "cash", "void", 1050, "S2", "2025-03-30 14:30");
    Refund("R2", "O4", "order_void", 1000, 50, 1050, "S2", "2025-03-30 14:30");
    // O5: open and unpaid, its line without a recorded cost (the size costs 250 now).
    Order("O5", 5, "staff-manager", "in_shop", "open", "unpaid", "exclusive", 400, 20, 420, 0, 0, "S2",
          "2025-03-30 15:00");
    Item("I5", "O5", "P1", "V1", 1, 400, 20, std::nullopt, "Latte");
    // O6: cancelled.
    Order("O6", 6, "staff-owner", "pickup", "cancelled", "unpaid", "exclusive", 999, 0, 999, 0, 0, "S2",
          "2025-03-31 11:00");

    Refund("R1", "O2", "amount_only", 500, 25, 525, "S2", "2025-03-30 12:00");
    Payment("PAY2R", "O2", "card", "refund", 525, "S2", "2025-03-30 12:00");
    Refund("R3", "O1", "item_return", 550, 50, 550, "S2", "2025-03-31 10:00");
    Exec("INSERT INTO order_refund_lines (id, refund_id, order_item_id, license_id, quantity, subtotal_amount, "
         "tax_amount, total_amount) VALUES ('RL3', 'R3', 'I1', 1001, 1, 550, 50, 550)",
         {});
    Payment("PAY1R", "O1", "cash", "refund", 550, "S2", "2025-03-31 10:00");

    // Expenses: rent on credit without a shift, utilities paid from the manager's drawer.
    Exec("INSERT INTO expenses (id, license_id, shift_id, category, description, amount, expense_date, "
         "payment_source, paid_by, created_at) VALUES "
         "('E2', 1001, NULL, 'rent', 'March rent', 10000, ?, 'credit', 'staff-owner', ?), "
         "('E1', 1001, 'S2', 'utilities', 'Power', 3000, ?, 'cash', 'staff-manager', ?)",
         {At("2025-03-29 11:00"), At("2025-03-29 11:00"), At("2025-03-30 16:00"), At("2025-03-30 16:00")});
    Exec("INSERT INTO cash_movements (id, shift_id, license_id, type, purpose, amount, created_by_id, created_at) "
         "VALUES ('CM1', 'S1', 1001, 'cash_in', 'general', 2000, 'staff-cashier', ?), "
         "('CM2', 'S1', 1001, 'cash_out', 'drawer_withdrawal', 500, 'staff-cashier', ?), "
         "('CM3', 'S2', 1001, 'expense', 'general', 3000, 'staff-manager', ?)",
         {At("2025-03-29 13:00"), At("2025-03-29 18:00"), At("2025-03-30 16:00")});

    // A received purchase of one cake.
    Exec("INSERT INTO suppliers (id, license_id, name) VALUES ('SUP', 1001, 'Acme')", {});
    Exec("INSERT INTO purchases (id, license_id, purchase_no, vendor_id, vendor_name, subtotal, tax_amount, "
         "total_amount, status, received_at, created_at) VALUES ('PU1', 1001, 'PO-1', 'SUP', 'Acme', 1000, 50, 1050, "
         "'received', ?, ?)",
         {At("2025-03-30 09:00"), At("2025-03-30 09:00")});
    Exec("INSERT INTO purchase_items (id, purchase_id, product_id, product_name, quantity, unit_price, total) "
         "VALUES ('PI1', 'PU1', 'P2', 'Cake', 1, 1000, 1000)",
         {});
  }

  Json Data(const std::string& path, const std::string& token = {}) const {
    auto r = shop.Get(path, token);
    EXPECT_EQ(r.status, 200) << path << ": " << r.body;
    return r.json()["data"];
  }
};

class ReportFixtureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ReportFixtureTest, EveryReportMatchesTheHandWorkedFigures) {
  ReportShop f(GetParam());
  const bool london = std::string(GetParam()) == "Europe/London";

  // Sales by business day: the 00:30 sale counts on the 29th; the voided and the
  // cancelled orders count nowhere; the open order counts.
  struct DayCase {
    const char* date;
    int64_t orders, gross, net, tax, refunds;
    Json payments;  // method -> [paid, refunded, net]
  };
  const DayCase days[] = {
      {"2025-03-29", 3, 3750, 2675, 250, 1075, {{"cash", {1650, 0, 1650}}, {"card", {2100, 0, 2100}}}},
      {"2025-03-30", 1, 420, 420, 20, 0, {{"cash", {1050, 1050, 0}}, {"card", {0, 525, -525}}}},
      {"2025-03-31", 0, 0, 0, 0, 0, {{"cash", {0, 550, -550}}}},
  };
  int64_t dailyNet = 0, dailyOrders = 0;
  for (const auto& c : days) {
    auto d = f.Data(std::string("/v1/reports/daily?date=") + c.date);
    SCOPED_TRACE(c.date);
    EXPECT_EQ(d["businessDate"], c.date);
    EXPECT_FALSE(d.contains("staffId"));
    EXPECT_EQ(d["orderCount"], c.orders);
    EXPECT_EQ(d["grossSales"], c.gross);
    EXPECT_EQ(d["netSales"], c.net);
    EXPECT_EQ(d["taxAmount"], c.tax);
    EXPECT_EQ(d["refundAmount"], c.refunds);
    Json got = Json::object();
    for (const auto& e : d["paymentBreakdown"])
      got[e["paymentMethod"].get<std::string>()] = {e["paymentsTotal"], e["refundsTotal"], e["netTotal"]};
    Json want = Json::object();
    for (const auto& [k, v] : c.payments.items()) want[k] = v;
    // Methods come in no defined order.
    EXPECT_EQ(nlohmann::json(got), nlohmann::json(want));
    dailyNet += c.net;
    dailyOrders += c.orders;
  }

  // The month: the daily figures add up to it, all of them in the fifth week (29-31).
  auto month = f.Data("/v1/reports/monthly?month=2025-03");
  EXPECT_EQ(month["month"], "2025-03");
  EXPECT_EQ(month["orderCount"], 4);
  EXPECT_EQ(month["grossSales"], 4170);
  EXPECT_EQ(month["netSales"], 3095);
  EXPECT_EQ(month["taxAmount"], 270);
  EXPECT_EQ(month["refundAmount"], 1075);
  EXPECT_EQ(month["netSales"], dailyNet);
  EXPECT_EQ(month["orderCount"], dailyOrders);
  ASSERT_EQ(month["weeklySales"].size(), 5u);
  EXPECT_EQ(month["weeklySales"][0], Json({{"label", "Week 1"}, {"startDate", "2025-03-01"}, {"endDate", "2025-03-07"},
                                           {"orderCount", 0}, {"salesTotal", 0}}));
  EXPECT_EQ(month["weeklySales"][4], Json({{"label", "Week 5"}, {"startDate", "2025-03-29"}, {"endDate", "2025-03-31"},
                                           {"orderCount", 4}, {"salesTotal", 3095}}));

  // The month's completed orders in four weeks, the fourth running to the 31st: the open
  // O5 is left out (2675 where the month's net sales are 3095), the 00:30 sale counts on the 29th.
  const auto bucket = [](const char* label, const char* from, const char* to, int64_t orders, int64_t total) {
    return Json({{"label", label}, {"startDate", from}, {"endDate", to}, {"orderCount", orders}, {"salesTotal", total}});
  };
  EXPECT_EQ(f.Data("/v1/reports/monthly/weeks?month=2025-03"),
            Json({{"month", "2025-03"},
                  {"weeks", Json::array({bucket("Week 1", "2025-03-01", "2025-03-07", 0, 0),
                                         bucket("Week 2", "2025-03-08", "2025-03-14", 0, 0),
                                         bucket("Week 3", "2025-03-15", "2025-03-21", 0, 0),
                                         bucket("Week 4", "2025-03-22", "2025-03-31", 3, 2675)})}}));
  EXPECT_EQ(f.Data("/v1/reports/monthly/weeks?month=2025-02")["weeks"][3],
            bucket("Week 4", "2025-02-22", "2025-02-28", 0, 0));

  // The same completed orders by business day, every day of the span present: all three on
  // the 29th (the 00:30 sale with them), none on the day before or the two after.
  const auto day = [](const char* date, int64_t orders, int64_t total) {
    return Json({{"date", date}, {"orderCount", orders}, {"salesTotal", total}});
  };
  EXPECT_EQ(f.Data("/v1/reports/days?from=2025-03-28&to=2025-03-31"),
            Json({{"from", "2025-03-28"},
                  {"to", "2025-03-31"},
                  {"days", Json::array({day("2025-03-28", 0, 0), day("2025-03-29", 3, 2675), day("2025-03-30", 0, 0),
                                        day("2025-03-31", 0, 0)})}}));

  // VAT of March: the refund base is what was paid back less its tax (525 - 25 on the
  // tax-exclusive O2), and the voided O4 nets to zero. What stays is the tax still held on
  // O1 (50), O2 (75) and O3 (50): 175 on a base of 2500.
  auto vat = f.Data("/v1/reports/vat?year=2025&month=3");
  EXPECT_EQ(vat, Json({{"salesAmount", 2500}, {"salesVAT", 175}, {"salesTotal", 2675}, {"purchasesAmount", 1000},
                       {"purchasesVAT", 50}, {"purchasesTotal", 1050}, {"netSalesAmount", 1500}, {"netVAT", 125},
                       {"netTotal", 1625}}));
  // Cross-check: the paid orders' remaining takings are the VAT report's gross total.
  EXPECT_EQ(vat["salesTotal"], days[0].net);
  EXPECT_EQ(vat["salesAmount"].get<int64_t>() + vat["salesVAT"].get<int64_t>(), vat["salesTotal"].get<int64_t>());

  // Profit and loss of the three days: revenue is net sales without the tax still held
  // (3095 - 195); cost is 300 + 800 + 300 for the recorded lines (one latte given back)
  // plus 250 estimated for the open order's latte.
  auto pl = f.Data("/v1/reports/profit-loss?from=2025-03-29&to=2025-03-31");
  EXPECT_EQ(pl["revenue"], 2900);
  EXPECT_EQ(pl["revenue"], month["netSales"].get<int64_t>() - 195);
  EXPECT_EQ(pl["costOfGoods"], 1650);
  EXPECT_EQ(pl["grossProfit"], 1250);
  EXPECT_NEAR(pl["grossMargin"].get<double>(), 1250.0 * 100 / 2900, 1e-9);
  EXPECT_EQ(pl["expenses"], 13000);
  EXPECT_EQ(pl["expensesByCategory"], Json::parse(R"([{"category":"rent","amount":10000},{"category":"utilities","amount":3000}])"));
  EXPECT_EQ(pl["netProfit"], -11750);
  EXPECT_EQ(pl["estimatedCostLines"], 1);
  EXPECT_EQ(pl["missingCostLines"], 0);

  // Dashboard of one business day: hourly, 02:00 to 02:00, which is 23 hours in London on
  // the day the clocks go forward.
  auto dash = f.Data("/v1/reports/dashboard?from=2025-03-29&to=2025-03-29");
  EXPECT_TRUE(dash["hourly"].get<bool>());
  EXPECT_EQ(dash["series"].size(), london ? 23u : 24u);
  EXPECT_EQ(dash["current"], Json({{"orders", 3}, {"grossSales", 3750}, {"discounts", 0}, {"refunds", 1075},
                                   {"netSales", 2675}, {"tax", 250}, {"averageSale", 891}}));
  EXPECT_EQ(dash["previous"]["orders"], 0);
  int64_t seriesNet = 0, seriesOrders = 0;
  for (const auto& p : dash["series"]) {
    seriesNet += p["netSales"].get<int64_t>();
    seriesOrders += p["orders"].get<int64_t>();
  }
  EXPECT_EQ(seriesNet, 2675);
  EXPECT_EQ(seriesOrders, 3);
  EXPECT_EQ(dash["byPayment"], Json::parse(R"([{"key":"card","label":"Card","amount":2100,"count":1},
                                              {"key":"cash","label":"Cash","amount":1650,"count":2}])"));
  EXPECT_EQ(dash["topProducts"], Json::parse(R"([{"key":"P2","label":"Cake","amount":2000,"count":1,"quantity":1},
                                                {"key":"P1","label":"Latte","amount":1650,"count":2,"quantity":3}])"));
  EXPECT_EQ(dash["topCategories"][0]["label"], "Uncategorized");
  EXPECT_EQ(dash["topCategories"][1]["label"], "Drinks");
  EXPECT_EQ(dash["byStaff"], Json::parse(R"([{"staffId":"staff-cashier","name":"Chloe Cashier","orders":3,
                                             "netSales":2675,"discounts":0,"refunds":1075}])"));
  auto dash3 = f.Data("/v1/reports/dashboard?from=2025-03-29&to=2025-03-31");
  EXPECT_FALSE(dash3["hourly"].get<bool>());
  ASSERT_EQ(dash3["series"].size(), 3u);
  EXPECT_EQ(dash3["series"][0]["netSales"], 2675);
  EXPECT_EQ(dash3["series"][1]["netSales"], 420);
  EXPECT_EQ(dash3["series"][2]["netSales"], 0);
  EXPECT_EQ(dash3["current"]["netSales"], month["netSales"]);

  // Shift report of the 29th: the cashier's shift, its drawer movements, and the rent
  // (paid that day, on no shift) in the expense summary.
  auto shift = f.Data("/v1/reports/shift?date=2025-03-29");
  EXPECT_EQ(shift["staff"], Json::parse(R"([{"id":"staff-cashier","name":"Chloe Cashier","role":"cashier"}])"));
  EXPECT_EQ(shift["shiftCount"], 1);
  EXPECT_EQ(shift["openingCash"], 10000);
  EXPECT_EQ(shift["expectedCash"], 15000);
  EXPECT_EQ(shift["netSales"], 2675);
  EXPECT_EQ(shift["cashMovements"], Json({{"cashIn", 2000}, {"cashOut", 500}, {"sales", 0}, {"refunds", 0}, {"expenses", 0},
                                          {"changeGiven", 0}, {"changeReturned", 0}}));
  EXPECT_EQ(shift["expenseSummary"], Json::parse(R"({"available":true,"totalCount":1,"totalAmount":10000,"cashAmount":0,
      "creditAmount":10000,"byCategory":[{"key":"rent","label":"rent","amount":10000,"count":1}]})"));

  // Shift expense report of the 30th: only expenses booked on a shift.
  auto exp = f.Data("/v1/reports/shift-expenses?date=2025-03-30");
  EXPECT_EQ(exp["shiftCount"], 1);
  EXPECT_EQ(exp["totalAmount"], 3000);
  EXPECT_EQ(exp["cashAmount"], 3000);
  EXPECT_EQ(exp["creditAmount"], 0);
  EXPECT_EQ(exp["byCategory"], Json::parse(R"([{"key":"utilities","label":"Utilities","amount":3000,"count":1}])"));
  ASSERT_EQ(exp["items"].size(), 1u);
  EXPECT_EQ(exp["items"][0]["paidByName"], "Marcus Manager");
  EXPECT_EQ(exp["items"][0]["shiftStaff"], "Marcus Manager");
  // In the shop's own time, as every other time of the reports.
  EXPECT_EQ(exp["items"][0]["expenseDate"].get<std::string>().rfind("2025-03-30T16:00:00", 0), 0u)
      << exp["items"][0]["expenseDate"];
  EXPECT_EQ(f.Data("/v1/reports/shift-expenses?date=2025-03-29")["items"], Json::array());

  // Reconciliation of the 29th and 30th: cash 2700 in, 1050 back, drawer 2000 in, 500 out,
  // 3000 of expenses: 150 expected.
  auto startText = FormatRFC3339(At("2025-03-29 02:00")), endText = FormatRFC3339(At("2025-03-31 01:59"));
  auto rec = f.Data("/v1/reports/reconciliation?startDate=" + httplib::detail::encode_query_param(startText) +
                    "&endDate=" + httplib::detail::encode_query_param(endText));
  EXPECT_EQ(rec["orderCount"], 4);
  EXPECT_EQ(rec["netSales"], 3095);
  EXPECT_EQ(rec["expensesTotal"], 13000);
  EXPECT_EQ(rec["purchasesTotal"], 1050);
  EXPECT_EQ(rec["cashSales"], 2700);
  EXPECT_EQ(rec["cashRefunds"], 1050);
  EXPECT_EQ(rec["cashIn"], 2000);
  EXPECT_EQ(rec["cashOut"], 500);
  EXPECT_EQ(rec["cashExpenses"], 3000);
  EXPECT_EQ(rec["expectedCash"], 150);

  // The cashier's own week (Monday 24 to Sunday 30 March).
  auto week = f.Data("/v1/reports/weekly/current-user?date=2025-03-29", f.shop.cashier);
  EXPECT_EQ(week["startDate"], "2025-03-24");
  EXPECT_EQ(week["endDate"], "2025-03-30");
  EXPECT_EQ(week["staff"]["id"], "staff-cashier");
  EXPECT_EQ(week["netSales"], 2675);
  EXPECT_EQ(week["orderTypeBreakdown"], Json::parse(R"([{"key":"pickup","label":"Pickup","amount":1575,"count":1},
                                                       {"key":"in_shop","label":"In Shop","amount":1100,"count":2}])"));
  ASSERT_EQ(week["dailySales"].size(), 7u);
  EXPECT_EQ(week["dailySales"][5], Json({{"label", "Sat 29"}, {"date", "2025-03-29"}, {"orderCount", 3}, {"salesTotal", 2675}}));
  EXPECT_EQ(week["dailySales"][6]["orderCount"], 0);

  // Product sales of March with the stock at both ends of the month.
  auto products = f.Data("/v1/reports/products?month=2025-03");
  EXPECT_EQ(products, Json::parse(R"({"month":"2025-03","totalProducts":2,"totalQuantity":4,"totalSales":3650,"items":[
      {"productId":"P1","productName":"Latte","totalQuantity":3,"salesTotal":1650,"openingStock":15,"closingStock":13},
      {"productId":"P2","productName":"Cake","totalQuantity":1,"salesTotal":2000,"openingStock":0,"closingStock":1,
       "lowStock":true}]})"));

  // Statistics of the latte: O1 (one of two given back: 1000 - 500) and O3 (500), both
  // on business day 29; the open O5 is not completed.
  auto stats = f.Data("/v1/reports/products/P1/stats?from=2025-03-29&to=2025-03-31");
  EXPECT_EQ(stats["startDate"], "2025-03-29");
  EXPECT_EQ(stats["endDate"], "2025-03-31");
  EXPECT_EQ(stats["trendInterval"], "daily");
  EXPECT_EQ(stats["totals"], Json::parse(R"({"unitsSold":3,"returnedUnits":1,"netUnits":2,"orderCount":2,"netSales":1000,
      "costOfGoods":600,"grossProfit":400,"profitMargin":40.0,"estimatedCostUnits":0,"missingCostUnits":0})"));
  ASSERT_EQ(stats["trend"].size(), 3u);
  EXPECT_EQ(stats["trend"][0]["netSales"], 1000);
  EXPECT_EQ(stats["trend"][1]["unitsSold"], 0);
  EXPECT_EQ(stats["trend"][1]["profitMargin"], nullptr);
  ASSERT_EQ(stats["variants"].size(), 1u);
  EXPECT_EQ(stats["variants"][0]["variantId"], "V1");

  // Stock now: the cake is low (1 of minimum 2) and comes first; its last purchase shows.
  auto stock = f.Data("/v1/reports/stock");
  EXPECT_EQ(stock["summary"], Json({{"tracked", 2}, {"outOfStock", 0}, {"lowStock", 1}, {"needsReorder", 1},
                                    {"stockValue", 10 * 250 + 1 * 700}}));
  ASSERT_EQ(stock["items"].size(), 2u);
  EXPECT_EQ(stock["items"][0]["variantId"], "V2");
  EXPECT_EQ(stock["items"][0]["status"], "low");
  EXPECT_EQ(stock["items"][0]["suggestedReorder"], 1);
  EXPECT_EQ(stock["items"][0]["lastVendor"], "Acme");
  EXPECT_EQ(stock["items"][0]["lastPurchaseCost"], 1000);
  EXPECT_EQ(stock["items"][1]["category"], "Drinks");
}

INSTANTIATE_TEST_SUITE_P(Zones, ReportFixtureTest, ::testing::Values("Europe/London", "Asia/Dubai"),
                         [](const auto& info) { return std::string(info.param) == "Europe/London" ? "London" : "Dubai"; });

// The drawer over the real server's own bookings: a cash sale handed change, a pay-out, a
// cash-in, a cash refund, and a cash payment with change that is then voided. The
// reconciliation's expected cash is the drawer counted by hand, and the shift's expected
// cash less its float; the change and the void are taken off once, not again with the
// cash-outs and cash-ins the sale and the void booked for them.
TEST(ReconciliationTest, ExpectedCashIsTheDrawerCountedByHand) {
  SalesShop s;
  s.NoTax();
  const Time from = Clock::now() - std::chrono::hours(1);
  const std::string dish = s.Product("Dish", 1800);
  const std::string side = s.Product("Side", 900);
  const std::string shift = s.Shift(s.manager, "staff-manager", 10000);
  auto ok = [](const Reply& r) {
    EXPECT_LT(r.status, 300) << r.body;
    return r.json()["data"];
  };
  auto cash = [&](int64_t amount, int64_t tender) {
    return Json::array({{{"amount", amount}, {"paymentMethod", "cash"}, {"tenderAmount", tender}}});
  };
  auto move = [&](const char* type, int64_t amount) {
    ok(s.Post("/v1/shifts/" + shift + "/cash-movements", {{"type", type}, {"amount", amount}}, s.manager));
  };
  int64_t byHand = 0;  // the drawer above its float, as the cashier counts it

  const Json sale = s.Create(SalesShop::OrderBody(shift, {{dish, 1}}, cash(1800, 2000)), s.manager);
  byHand += 2000 - 200;  // 20.00 taken, 2.00 handed back
  move("cash_out", 500);
  byHand -= 500;
  move("cash_in", 1000);
  byHand += 1000;
  ok(s.Post("/v1/orders/" + sale["id"].get<std::string>() + "/refunds",
            {{"mode", "amount_only"}, {"amount", 300}, {"shiftId", shift}, {"reason", "cold"}, {"idempotencyKey", "r-1"}},
            s.manager));
  byHand -= 300;
  const Json voided = s.Create(SalesShop::OrderBody(shift, {{side, 1}}, cash(900, 1000)), s.manager);
  byHand += 1000 - 100;
  const std::string payment = RowsOfKind(s.Order(voided["id"].get<std::string>()), "payment")[0]["id"];
  ok(s.Post("/v1/orders/" + voided["id"].get<std::string>() + "/payments/" + payment + "/void",
            {{"shiftId", shift}, {"reason", "wrong order"}, {"idempotencyKey", "v-1"}}, s.manager));
  byHand -= 1000 - 100;  // the note handed back, the change taken back
  ASSERT_EQ(byHand, 2000);

  const int64_t shiftExpected = s.ShiftState(shift).value("expectedCash", int64_t{0});
  EXPECT_EQ(shiftExpected, 10000 + byHand);
  const Time to = Clock::now() + std::chrono::hours(1);
  auto rec = ok(s.Get("/v1/reports/reconciliation?startDate=" + httplib::detail::encode_query_param(FormatRFC3339(from)) +
                      "&endDate=" + httplib::detail::encode_query_param(FormatRFC3339(to))));
  EXPECT_EQ(rec["expectedCash"], byHand) << rec.dump();
  EXPECT_EQ(rec["expectedCash"], shiftExpected - 10000);
  // Its parts: the sales as paid and the refunds with the void, and what staff moved.
  EXPECT_EQ(rec["cashSales"], 1800 + 900);
  EXPECT_EQ(rec["cashRefunds"], 300 + 900);
  EXPECT_EQ(rec["cashIn"], 1000);
  EXPECT_EQ(rec["cashOut"], 500);
  EXPECT_EQ(rec["cashExpenses"], 0);
  EXPECT_EQ(rec["cashSales"].get<int64_t>() + rec["cashIn"].get<int64_t>() - rec["cashRefunds"].get<int64_t>() -
                rec["cashExpenses"].get<int64_t>() - rec["cashOut"].get<int64_t>(),
            rec["expectedCash"].get<int64_t>());
}

// The reconciliation beside the shifts' own expected cash, one shift for each mix of what
// moves a drawer: sales with and without change, part payments, an edit that lowers a paid
// total and hands the cash over it back, pay-outs, cash-ins, expenses, refunds, and voids of
// payments and of orders. For each, the day's expected cash grows by what the shift's drawer
// gained above its float, which is what the cashier counts by hand.
TEST(ReconciliationTest, ExpectedCashAgreesWithTheShiftForEveryMix) {
  SalesShop s;
  s.NoTax();
  const Time from = Clock::now() - std::chrono::hours(1);
  const std::string sandwich = s.Product("Club Sandwich", 3500), croissant = s.Product("Croissant", 900),
                    dish = s.Product("Dish", 1800);
  auto ok = [](const Reply& r) {
    EXPECT_LT(r.status, 300) << r.body;
    return r.json()["data"];
  };
  auto cash = [](int64_t amount, std::optional<int64_t> tender = std::nullopt) {
    Json p{{"amount", amount}, {"paymentMethod", "cash"}};
    if (tender) p["tenderAmount"] = *tender;
    return p;
  };
  auto card = [](int64_t amount) { return Json{{"amount", amount}, {"paymentMethod", "card"}}; };
  // What a case does on its shift.
  struct Till {
    const SalesShop& s;
    std::string shift;
    int keys = 0;
    std::string Sell(const std::string& product, Json payments) const {
      return s.Create(SalesShop::OrderBody(shift, {{product, 1}}, std::move(payments)), s.manager)["id"];
    }
    void Pay(const std::string& order, Json payment) const {
      payment["shiftId"] = shift;
      auto r = s.Post("/v1/orders/" + order + "/payments", payment, s.manager);
      EXPECT_EQ(r.status, 200) << r.body;
    }
    void Edit(const std::string& order, const std::string& product) const {
      auto r = s.Put("/v1/orders/" + order, {{"items", {{{"productId", product}, {"quantity", 1}}}}}, s.manager);
      EXPECT_EQ(r.status, 200) << r.body;
    }
    std::string Key() { return shift + "-" + std::to_string(keys++); }
    void Refund(const std::string& order, int64_t amount) {
      auto r = s.Post("/v1/orders/" + order + "/refunds",
                      {{"mode", "amount_only"}, {"amount", amount}, {"shiftId", shift}, {"reason", "cold"},
                       {"idempotencyKey", Key()}},
                      s.manager);
      EXPECT_EQ(r.status, 200) << r.body;
    }
    void VoidOrder(const std::string& order) {
      auto r = s.Post("/v1/orders/" + order + "/void",
                      {{"shiftId", shift}, {"reason", "wrong order"}, {"idempotencyKey", Key()}}, s.manager);
      EXPECT_EQ(r.status, 200) << r.body;
    }
    void VoidFirstPayment(const std::string& order) {
      const std::string payment = RowsOfKind(s.Order(order), "payment")[0]["id"];
      auto r = s.Post("/v1/orders/" + order + "/payments/" + payment + "/void",
                      {{"shiftId", shift}, {"reason", "wrong method"}, {"idempotencyKey", Key()}}, s.manager);
      EXPECT_EQ(r.status, 200) << r.body;
    }
    void Move(const char* type, int64_t amount) const {
      auto r = s.Post("/v1/shifts/" + shift + "/cash-movements", {{"type", type}, {"amount", amount}}, s.manager);
      EXPECT_EQ(r.status, 201) << r.body;
    }
    void Expense(int64_t amount) const {
      auto r = s.Post("/v1/expenses",
                      {{"shiftId", shift}, {"category", "Supplies"}, {"description", "Milk"}, {"amount", amount}},
                      s.manager);
      EXPECT_EQ(r.status, 201) << r.body;
    }
  };
  struct Case {
    const char* name;
    std::function<void(Till&)> run;
    int64_t drawer;  // what the drawer gained above its float, counted by hand
  };
  const Case cases[] = {
      {"a cash sale handed change", [&](Till& t) { t.Sell(dish, {cash(1800, 2000)}); }, 1800},
      {"cash above the total without a tender", [&](Till& t) { t.Sell(dish, {cash(2000)}); }, 1800},
      {"a part payment, then an edit to a smaller order hands the rest back",
       [&](Till& t) { t.Edit(t.Sell(sandwich, {cash(2000)}), croissant); }, 900},
      {"a part payment from a larger note, the rest by card",
       [&](Till& t) { t.Sell(dish, {cash(300, 500), card(1500)}); }, 300},
      {"a pay-out and a cash-in beside a sale",
       [&](Till& t) {
         t.Sell(dish, {cash(1800, 2000)});
         t.Move("cash_out", 500);
         t.Move("cash_in", 1000);
       },
       2300},
      {"a cash refund of a sale handed change",
       [&](Till& t) { t.Refund(t.Sell(dish, {cash(1800, 2000)}), 300); }, 1500},
      {"a voided cash payment that had change",
       [&](Till& t) { t.VoidFirstPayment(t.Sell(croissant, {cash(900, 1000)})); }, 0},
      {"a voided order paid in cash with change",
       [&](Till& t) { t.VoidOrder(t.Sell(croissant, {cash(900, 1000)})); }, 0},
      {"an edit's hand-back, then the order refunded",
       [&](Till& t) {
         const std::string order = t.Sell(sandwich, {cash(2000)});
         t.Edit(order, croissant);
         t.Refund(order, 900);
       },
       0},
      // The hand-back is a refund of the payment, so the payment is no longer voided after it.
      {"a payment voided and the order paid again, then an edit's hand-back",
       [&](Till& t) {
         const std::string order = t.Sell(sandwich, {cash(2000)});
         t.VoidFirstPayment(order);
         t.Pay(order, cash(3000));
         t.Edit(order, croissant);
       },
       900},
      {"a card sale, a card refund and a cash expense",
       [&](Till& t) {
         t.Refund(t.Sell(dish, {card(1800)}), 300);
         t.Expense(400);
       },
       -400},
  };
  auto reconciliation = [&] {
    return ok(s.Get("/v1/reports/reconciliation?startDate=" + httplib::detail::encode_query_param(FormatRFC3339(from)) +
                    "&endDate=" +
                    httplib::detail::encode_query_param(FormatRFC3339(Clock::now() + std::chrono::hours(1)))));
  };
  auto figure = [](const Json& before, const Json& after, const char* key) {
    return after[key].get<int64_t>() - before[key].get<int64_t>();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json before = reconciliation();
    Till till{s, s.Shift(s.manager, "staff-manager", 100000)};
    c.run(till);
    const int64_t shiftExpected = s.ShiftState(till.shift)["expectedCash"].get<int64_t>();
    ok(s.Post("/v1/shifts/" + till.shift + "/close", {{"closingCash", shiftExpected}}, s.manager));
    const Json after = reconciliation();
    EXPECT_EQ(shiftExpected - 100000, c.drawer);
    EXPECT_EQ(figure(before, after, "expectedCash"), shiftExpected - 100000) << after.dump();
    EXPECT_EQ(after["cashSales"].get<int64_t>() + after["cashIn"].get<int64_t>() - after["cashRefunds"].get<int64_t>() -
                  after["cashExpenses"].get<int64_t>() - after["cashOut"].get<int64_t>(),
              after["expectedCash"].get<int64_t>());
  }
}

// The edit that lowers a part-paid order below what was paid in cash hands the difference
// back as a refund of the cash payment: the reconciliation shows it as a cash refund, beside the
// cash sale as it was paid.
TEST(ReconciliationTest, CashHandedBackAfterAnEditIsARefundOfThePayment) {
  SalesShop s;
  s.NoTax();
  const Time from = Clock::now() - std::chrono::hours(1);
  const std::string sandwich = s.Product("Club Sandwich", 3500), croissant = s.Product("Croissant", 900);
  const std::string shift = s.Shift(s.manager, "staff-manager", 10000);
  const std::string order = s.Create(SalesShop::OrderBody(shift, {{sandwich, 1}},
                                                          Json::array({{{"amount", 2000}, {"paymentMethod", "cash"}}})),
                                     s.manager)["id"];
  auto edited = s.Put("/v1/orders/" + order, {{"items", {{{"productId", croissant}, {"quantity", 1}}}}}, s.manager);
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(edited.json()["data"]["status"], "completed");
  std::vector<std::tuple<std::string, std::string, int64_t>> moves{{"sale", "sale", 2000}, {"refund", "refund", 1100}};
  EXPECT_EQ(s.Movements(shift), moves);
  EXPECT_EQ(s.ShiftState(shift)["expectedCash"], 10900);
  const Time to = Clock::now() + std::chrono::hours(1);
  auto r = s.Get("/v1/reports/reconciliation?startDate=" + httplib::detail::encode_query_param(FormatRFC3339(from)) +
                 "&endDate=" + httplib::detail::encode_query_param(FormatRFC3339(to)));
  ASSERT_EQ(r.status, 200) << r.body;
  const Json rec = r.json()["data"];
  EXPECT_EQ(rec["cashSales"], 2000);
  EXPECT_EQ(rec["cashRefunds"], 1100);
  EXPECT_EQ(rec["cashOut"], 0);
  EXPECT_EQ(rec["cashIn"], 0);
  EXPECT_EQ(rec["expectedCash"], 900);
}

// Whose figures a report shows is decided by the signed-in staff member's role.
TEST(ReportScopeTest, ACashierSeesOnlyTheirOwnFiguresWhateverTheQuerySays) {
  ReportShop f("Asia/Dubai");
  // The cashier names the manager: the report is still the cashier's own. On the 30th the
  // cashier opened no order and no shift; the only thing of theirs is the card refund on
  // their O2. Without expenses.read the expense figures stay out.
  auto mine = f.Data("/v1/reports/shift?date=2025-03-30&staffId=staff-manager", f.shop.cashier);
  EXPECT_EQ(mine["staff"][0]["id"], "staff-cashier");
  EXPECT_EQ(mine["orderCount"], 0);
  EXPECT_EQ(mine["shiftCount"], 0);
  EXPECT_EQ(mine["paymentBreakdown"], Json::parse(R"([{"paymentMethod":"card","paymentsTotal":0,"refundsTotal":525,"netTotal":-525}])"));
  EXPECT_FALSE(mine["expenseSummary"]["available"].get<bool>());
  EXPECT_EQ(mine["expenseSummary"]["byCategory"], nullptr);
  auto daily = f.Data("/v1/reports/daily?date=2025-03-30", f.shop.cashier);
  EXPECT_EQ(daily["staffId"], "staff-cashier");
  EXPECT_EQ(daily["orderCount"], 0);

  // A manager chooses whom to look at.
  auto theirs = f.Data("/v1/reports/shift?date=2025-03-30&staffId=staff-manager", f.shop.manager);
  EXPECT_EQ(theirs["staff"][0]["id"], "staff-manager");
  EXPECT_EQ(theirs["orderCount"], 1);
  EXPECT_EQ(theirs["shiftCount"], 1);
  EXPECT_EQ(theirs["openingCash"], 5000);
  EXPECT_EQ(theirs["cashMovements"]["expenses"], 3000);
  EXPECT_TRUE(theirs["expenseSummary"]["available"].get<bool>());
  EXPECT_EQ(theirs["expenseSummary"]["totalAmount"], 3000);
  EXPECT_EQ(f.Data("/v1/reports/daily?date=2025-03-30", f.shop.manager)["orderCount"], 1);

  // The weekly sums of the staff member chosen: the cashier's three completed orders; the
  // manager's only order of March is open.
  struct WeeksCase {
    const char* staff;
    int64_t orders, total;
  };
  for (const WeeksCase& w : {WeeksCase{"staff-cashier", 3, 2675}, WeeksCase{"staff-manager", 0, 0}}) {
    auto weeks = f.Data(std::string("/v1/reports/monthly/weeks?month=2025-03&staffId=") + w.staff, f.shop.manager);
    EXPECT_EQ(weeks["staffId"], w.staff);
    EXPECT_EQ(weeks["weeks"][3]["orderCount"], w.orders) << w.staff;
    EXPECT_EQ(weeks["weeks"][3]["salesTotal"], w.total) << w.staff;
  }

  // The days of a cashier are the cashier's own whomever the query names.
  auto cashierDays = f.Data("/v1/reports/days?from=2025-03-29&to=2025-03-29&staffId=staff-manager", f.shop.cashier);
  EXPECT_EQ(cashierDays["staffId"], "staff-cashier");
  EXPECT_EQ(cashierDays["days"][0]["orderCount"], 3);
  auto managerDays = f.Data("/v1/reports/days?from=2025-03-29&to=2025-03-30&staffId=staff-manager", f.shop.manager);
  EXPECT_EQ(managerDays["days"][0]["orderCount"], 0);
  EXPECT_EQ(managerDays["days"][1]["orderCount"], 0);  // the manager's order of the 30th is open

  // Routes the cashier's role does not allow.
  EXPECT_EQ(f.shop.Get("/v1/reports/monthly", f.shop.cashier).status, 403);
  EXPECT_EQ(f.shop.Get("/v1/reports/monthly/weeks", f.shop.cashier).status, 403);
  EXPECT_EQ(f.shop.Get("/v1/reports/shift-expenses", f.shop.cashier).status, 403);
}

TEST(ReportQueryTest, RefusalsNameWhatIsWrong) {
  SalesShop shop;
  struct Case {
    std::string path;
    int status;
    std::string message;  // "" for a success
  };
  const Case cases[] = {
      {"/v1/reports/daily?date=2025-13-01", 400, "invalid date"},
      {"/v1/reports/daily?date=29-03-2025", 400, "invalid date"},
      {"/v1/reports/daily", 200, ""},
      {"/v1/reports/monthly?month=2025-3", 400, "invalid month"},
      {"/v1/reports/monthly/weeks?month=2025-3", 400, "invalid month"},
      {"/v1/reports/days?to=2025-01-01", 400, "from must be a date (YYYY-MM-DD)"},
      {"/v1/reports/days?from=2025-01-02&to=2025-01-01", 400, "to must be on or after from"},
      {"/v1/reports/days?from=2024-01-01&to=2025-01-02", 400, "choose a range of a year or less"},
      {"/v1/reports/days?from=2024-01-01&to=2025-01-01", 200, ""},
      {"/v1/reports/dashboard?to=2025-01-01", 400, "from must be a date (YYYY-MM-DD)"},
      {"/v1/reports/dashboard?from=2025-01-01", 400, "to must be a date (YYYY-MM-DD)"},
      {"/v1/reports/dashboard?from=2025-01-02&to=2025-01-01", 400, "to must be on or after from"},
      {"/v1/reports/dashboard?from=2024-01-01&to=2025-01-01", 200, ""},
      {"/v1/reports/dashboard?from=2024-01-01&to=2025-01-02", 400, "choose a range of a year or less"},
      {"/v1/reports/profit-loss?from=2024-01-01&to=2025-01-02", 400, "choose a range of a year or less"},
      {"/v1/reports/vat?year=2025&month=13", 400, "year/month or startDate/endDate is required"},
      {"/v1/reports/vat?startDate=yesterday&endDate=2025-01-01T00:00:00Z", 400, "invalid startDate"},
      {"/v1/reports/vat?startDate=2025-01-01T00:00:00Z&endDate=2025-02-01", 400, "invalid endDate"},
      {"/v1/reports/vat?startDate=2024-01-01T00:00:00Z&endDate=2025-03-01T00:00:00Z", 400,
       "choose a range of a year or less"},
      {"/v1/reports/vat?startDate=2025-01-01T00:00:00Z&endDate=2025-02-01T00:00:00%2B04:00", 200, ""},
      {"/v1/reports/reconciliation?startDate=2025-01-01T00:00:00Z", 400, "startDate and endDate are required"},
      {"/v1/reports/reconciliation?startDate=2024-01-01T00:00:00Z&endDate=2025-03-01T00:00:00Z", 400,
       "choose a range of a year or less"},
      {"/v1/reports/stock?days=6", 400, "days must be between 7 and 365"},
      {"/v1/reports/stock?days=abc", 200, ""},
      {"/v1/reports/stock?cover=181", 400, "cover must be between 1 and 180"},
      {"/v1/reports/products/P1/stats?to=2025-01-01", 400, "invalid from date"},
      {"/v1/reports/products/P1/stats?from=2025-01-01&to=2999-01-01", 400, "dates must lie between 1700-01-01 and 2199-12-31"},
      {"/v1/reports/products/P1/stats?from=2025-01-01&to=2199-01-01", 400, "invalid to date"},
      {"/v1/reports/products/P1/stats?from=2025-01-02&to=2025-01-01", 400, "invalid to date"},
      {"/v1/reports/products/nope/stats", 404, "product not found"},
  };
  for (const auto& c : cases) {
    auto r = shop.Get(c.path);
    EXPECT_EQ(r.status, c.status) << c.path << ": " << r.body;
    EXPECT_EQ(ErrorText(r), c.message) << c.path;
  }
  // Stock days that are not a number fall back to 30.
  EXPECT_EQ(shop.Get("/v1/reports/stock?days=abc").json()["data"]["days"], 30);
}

}  // namespace
}  // namespace pos::test
