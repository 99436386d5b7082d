// The plans of what a till does all day, on a small shop whose history is skewed the way a
// year of trading skews it: one best seller with 2,000 stock movements, 2,000 cash sales over
// 20 shifts. Every statement of a sale, a quote, a shift's figures and the reports is run
// through the server's own code; each must search the tables that grow with trading through
// an index range, and the statements of the table below must take the index they were written
// for, with no statistics, with statistics gathered over this history, and with statistics
// that make every other index look perfect.
//
// The server never runs ANALYZE or PRAGMA optimize. The statements that matter name their
// index (INDEXED BY) or keep the planner off the wrong one (a unary plus), so statistics would
// buy nothing; and on this SQLite an optimize may analyse a table of millions of movements
// while the till waits behind the write lock. A shop's file may still carry statistics (a
// copy opened by a tool that gathered them), so the plans are checked with them too.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "config/store.h"
#include "db/migrate.h"
#include "db/order_product_shares.h"
#include "model/order_requests.h"
#include "model/payment.h"
#include "repository/sales/shift_repository.h"
#include "service/catalog/product_service.h"
#include "service/reports/report_service.h"
#include "service/sales/order_service.h"
#include "service/sales/order_settlement.h"
#include "service/sales/shift_service.h"
#include "test_server.h"

namespace pos::service {
namespace {

constexpr int64_t kShop = 1001;

// Every statement a connection prepares to run while the log is open, by its text.
class StatementLog {
 public:
  explicit StatementLog(db::Database& d) : db_(d) { sqlite3_trace_v2(db_.raw(), SQLITE_TRACE_STMT, &On, this); }
  ~StatementLog() { sqlite3_trace_v2(db_.raw(), 0, nullptr, nullptr); }
  const std::set<std::string>& statements() const { return sql_; }

 private:
  static int On(unsigned, void* self, void* stmt, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    if (sql) static_cast<StatementLog*>(self)->sql_.insert(sql);
    return 0;
  }
  db::Database& db_;
  std::set<std::string> sql_;
};

std::string PlanOf(db::Database& db, const std::string& sql) {
  std::string steps;
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db.raw(), ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db.raw()) << "\n" << sql;
  while (st && sqlite3_step(st) == SQLITE_ROW)
    steps += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + "\n";
  sqlite3_finalize(st);
  return steps;
}

class TradingPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("POS_LOCAL_SECRET_KEY", "trading-plan-test", 1);
    path = (dir.path() / "pos.db").string();
    db = db::Database::Open(path);
    db::CheckVersionAndMigrate(*db, SystemTime());
    config::Init(*db, SystemTime());
    config::UpdateConfig(*db, "license_id", std::to_string(kShop));
    db->Exec("INSERT INTO staffs (id, license_id, name, password, role, status) VALUES ('ann', ?, 'Ann', 'x', "
             "'owner', 'active'), ('bob', ?, 'Bob', 'x', 'cashier', 'active')",
             {kShop, kShop});
    reader = db::Database::OpenReadOnly(path);
    sales = SalesDeps::Over(db);
    sales.reads = std::make_shared<db::ReadConnections>(db, reader);
    orders = std::make_shared<OrderService>(sales);
    shifts = std::make_shared<ShiftService>(db, sales.shifts, std::make_shared<repository::StaffRepository>(db),
                                            sales.shiftTotals);
    ProductService products(db, std::make_shared<repository::ProductRepository>(db),
                            std::make_shared<repository::CategoryRepository>(db));
    for (const char* name : {"Espresso", "Scone"}) {
      model::Product p;
      p.LicenseID = kShop;
      p.Name = name;
      p.BasePrice = 300;
      p.InventoryMode = "track";
      model::ProductVariant v;
      v.LicenseID = kShop;
      v.Name = "Cup";
      v.SellingPrice = 300;
      v.IsDefault = true;
      v.Inventory = std::make_shared<model::Inventory>();
      v.Inventory->Stock = 100000;  // the largest count a stock record is set to
      p.ProductVariants.emplace().push_back(v);
      products.Create(p);
      catalogue.push_back(p);
    }
    // The rest of a cafe's menu, so that the planner sees a catalogue of a real size.
    db->Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
             "INSERT INTO products (id, license_id, name, base_price) SELECT 'menu-' || i, ?, 'Dish ' || i, 500 FROM n",
             {kShop});
    open = shifts->OpenShift("ann", 10000, std::nullopt, std::nullopt);
    SeedHistory();
  }
  void TearDown() override { unsetenv("POS_LOCAL_SECRET_KEY"); }

  const model::Product& BestSeller() const { return catalogue[0]; }

  // A year of history: 2,000 completed cash sales of the best seller, one every 263 minutes,
  // over 19 closed shifts and the open one, each with its line, payment, drawer movement and
  // stock movement.
  void SeedHistory() {
    const std::string product = BestSeller().ID;
    const std::string variant = BestSeller().ProductVariants->front().ID;
    const std::string inventory = *db->QueryText("SELECT id FROM inventories WHERE variant_id = ?", {variant});
    const char* seq = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) ";
    const char* at =
        "strftime('%Y-%m-%d %H:%M:%S', '2025-01-01', '+' || (i * 263) || ' minutes') || '.000000000+00:00'";
    const std::string shiftOf = "CASE WHEN i % 20 = 0 THEN '" + open.ID + "' ELSE 'past-' || (i % 20) END";
    db->WithTx([&] {
      db->Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 19) "
               "INSERT INTO shifts (id, staff_id, license_id, opened_at, closed_at, status, opening_cash) "
               "SELECT 'past-' || i, 'bob', ?, '2025-01-01 08:00:00.000000000+00:00', "
               "'2025-01-01 20:00:00.000000000+00:00', 'closed', 0 FROM n",
               {kShop});
      db->Exec(std::string(seq) +
                   "INSERT INTO orders (id, order_number, order_type, order_channel, order_context, status, "
                   "payment_status, subtotal_amount, grand_total, net_total_amount, paid_amount, start_time, "
                   "end_time, created_at, updated_at, business_date, license_id, shift_id, opened_by_user_id) "
                   "SELECT 'past-o' || i, 100 + i, 'in_shop', 'pos', 'counter', 'completed', 'paid', 300, 300, "
                   "300, 300, " + at + ", " + at + ", " + at + ", " + at + ", substr(" + at + ", 1, 10), ?, " +
                   shiftOf + ", 'bob' FROM n",
               {kShop});
      db->Exec(std::string(seq) +
                   "INSERT INTO order_items (id, order_id, product_id, variant_id, quantity, price, sale_price, "
                   "total, product_name, license_id, created_at) SELECT 'past-l' || i, 'past-o' || i, ?, ?, 1, 300, "
                   "300, 300, CASE WHEN i % 7 = 0 THEN 'Espresso (old name)' ELSE 'Espresso' END, ?, " + at + " FROM n",
               {product, variant, kShop});
      db->Exec(std::string(seq) +
                   "INSERT INTO payments (id, order_id, amount, payment_method, status, kind, paid_at, created_at, "
                   "license_id, shift_id) SELECT 'past-p' || i, 'past-o' || i, 300, 'cash', 'completed', "
                   "'payment', " + at + ", " + at + ", ?, " + shiftOf + " FROM n",
               {kShop});
      db->Exec(std::string(seq) +
                   "INSERT INTO cash_movements (id, shift_id, license_id, type, purpose, amount, created_by_id, "
                   "reference_id, created_at) SELECT 'past-c' || i, " + shiftOf + ", ?, 'sale', 'sale', 300, "
                   "'bob', 'past-o' || i, " + at + " FROM n",
               {kShop});
      db->Exec(std::string(seq) +
                   "INSERT INTO inventory_movements (id, inventory_id, license_id, type, quantity, reference, "
                   "reason, created_at) SELECT 'past-m' || i, ?, ?, 'SALE', -1, "
                   "'order-item:past-o' || i || ':past-l' || i, 'order sale sync', " + at + " FROM n",
               {inventory, kShop});
    });
  }

  model::OrderItem Line(const model::Product& p, int64_t quantity) const {
    model::OrderItem line;
    line.LicenseID = kShop;
    line.ProductID = p.ID;
    line.VariantID = p.ProductVariants->front().ID;
    line.ProductName = p.Name;
    line.Quantity = quantity;
    return line;
  }

  // Create-and-pay at the till: the best seller and another line, paid in cash.
  void Sale() {
    model::Order order;
    order.LicenseID = kShop;
    order.OrderType = model::kOrderTypeInShop;
    order.OrderChannel = model::kOrderChannelPOS;
    order.OrderContext = model::kOrderContextCounter;
    order.OpenedByUserID = "ann";
    order.ShiftID = open.ID;
    order.StartTime = Now();
    order.Items = std::vector<model::OrderItem>{Line(catalogue[0], 2), Line(catalogue[1], 1)};
    model::Payment cash;
    cash.LicenseID = kShop;
    cash.PaymentMethod = model::kPaymentMethodCash;
    cash.ShiftID = open.ID;
    cash.SettleRemaining = true;
    auto stored = orders->CreateWithPayments(order, {cash});
    ASSERT_EQ(stored.Status, model::kOrderStatusCompleted);
  }

  void Quote() {
    model::QuoteOrderRequest req;
    req.OrderType = model::kOrderTypeInShop;
    req.OrderChannel = model::kOrderChannelPOS;
    req.OrderContext = model::kOrderContextCounter;
    req.Items = std::vector<model::CreateOrderItem>{};
    for (const auto* p : {&catalogue[0], &catalogue[1]}) {
      model::CreateOrderItem item;
      item.ProductID = p->ID;
      item.VariantID = p->ProductVariants->front().ID;
      item.Quantity = 1;
      req.Items->push_back(item);
    }
    auto quoted = orders->QuoteOrder(kShop, req);
    ASSERT_GT(quoted.GrandTotal, 0);
  }

  void Reports(ReportService& reports) {
    const CivilDate day = *ParseCivilDate("2025-06-12");
    reports.GetDailySalesReport(day, std::nullopt);
    reports.GetDailySalesReport(day, std::string("bob"));
    reports.GetMonthlySalesReport(day, std::string("bob"));
    reports.GetWeeklyCurrentUserReport(day, "bob");
    reports.GetShiftSalesReport(day, std::string("bob"), true);
    reports.GetShiftExpenseReport(day, std::nullopt);
    reports.GetReconciliationReport(LocalTimeOf(day, 0), LocalTimeOf(AddDays(day, 30), 0));
    reports.GetVATReportForMonth(day);
    reports.GetProductSalesReport(day);
    reports.GetMonthlyCompletedWeeks(day, std::string("bob"));
    reports.GetCompletedDays(AddDays(day, -364), day, std::nullopt);
    reports.GetCompletedDays(AddDays(day, -364), day, std::string("bob"));
    for (int span : {1, 31, 365}) {
      reports.GetSalesDashboard(AddDays(day, 1 - span), day);
      reports.GetProfitLoss(AddDays(day, 1 - span), day);
      reports.GetProductStats(BestSeller().ID, AddDays(day, 1 - span), day);
    }
    reports.GetProductStats(BestSeller().ID, std::nullopt, day);
    // A product's statistics where an order's shares cannot say (an order beyond what they count
    // exactly): its lines, walked within the days the daily line totals vouch for.
    db->Exec("INSERT INTO order_product_shares (license_id, product_id, created_at, order_id, unsure) VALUES (?, ?, "
             "'2025-06-12 12:00:00.000000000+00:00', 'probe', 1)",
             {kShop, BestSeller().ID});
    reports.GetProductStats(BestSeller().ID, AddDays(day, -30), day);
    db->Exec("DELETE FROM order_product_shares WHERE order_id = 'probe'");
    reports.GetStockReport(1, 14);
    reports.GetStockReport(30, 14);
    reports.GetStockReport(365, 14);
    // The same with the daily line totals stepped aside (a probe in the odd day), as in a file
    // whose totals cannot say: the reports then read the lines their own way.
    db->Exec("INSERT INTO order_line_day_orders (license_id, day, kind, key, order_count) VALUES (?, '~', 'p', "
             "'probe', 1)",
             {kShop});
    reports.GetProductSalesReport(day);
    for (int span : {31, 365}) {
      reports.GetSalesDashboard(AddDays(day, 1 - span), day);
      reports.GetProductStats(BestSeller().ID, AddDays(day, 1 - span), day);
    }
    db->Exec("DELETE FROM order_line_day_orders WHERE key = 'probe'");
  }

  test::TempDir dir;
  std::string path;
  std::shared_ptr<db::Database> db;
  std::shared_ptr<db::Database> reader;  // the read-only connection quotes and reports read through
  SalesDeps sales;
  std::shared_ptr<OrderService> orders;
  std::shared_ptr<ShiftService> shifts;
  std::vector<model::Product> catalogue;
  model::Shift open;
};

// The statistics a shop's file may hold when a plan is made.
enum class Statistics { kNone, kGathered, kAgainst };

const char* NameOf(Statistics s) {
  switch (s) {
    case Statistics::kNone: return "no statistics";
    case Statistics::kGathered: return "statistics of this history";
    default: return "statistics against the statement's index";
  }
}

// kAgainst: every index as if each value of its first column told the rows apart, except
// `spurned`, as if each of its values matched every row: the planner then has every reason to
// leave the index a statement was written for.
void Give(db::Database& db, Statistics s, const std::string& spurned = "") {
  db.Exec("DROP TABLE IF EXISTS sqlite_stat1");
  if (s != Statistics::kNone) db.Exec("ANALYZE");
  if (s == Statistics::kAgainst) {
    std::vector<std::pair<std::string, std::string>> rows;
    db.Query("SELECT idx, stat FROM sqlite_stat1 WHERE idx IS NOT NULL", {},
             [&](const db::Row& r) { rows.emplace_back(r.Text(0), r.Text(1)); });
    for (const auto& [idx, stat] : rows) {
      std::istringstream in(stat);
      std::string total, word, twisted;
      in >> total;
      twisted = total;
      while (in >> word)
        if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0])))
          twisted += " " + (idx == spurned ? total : std::string("1"));
      db.Exec("UPDATE sqlite_stat1 SET stat = ? WHERE idx = ?", {twisted, idx});
    }
  }
  // Loads what sqlite_stat1 now says into the planner.
  db.Exec("ANALYZE sqlite_schema");
}

// One statement the till runs, found by the texts it holds, and the index it must search.
struct Case {
  const char* what;
  std::vector<std::string> holds;  // every one of these is in the statement's text
  std::string index;               // a step of its plan searches through this index
  std::string search;              // with these terms
  std::vector<std::string> never;  // and no step mentions these
};

// Tables that grow with trading: a step over one of them must be an index range narrower than
// the account (in a shop's file nearly every row belongs to the one account).
const std::regex kWholeTable(
    R"(^SCAN (orders|order_items|order_item_taxes|order_item_addons|payments|order_refunds|order_refund_lines|)"
    R"(expenses|cash_movements|shifts|inventory_movements|kitchen_tickets|kot_print_jobs|purchases|purchase_items|)"
    R"(o|i|p|r|rl|e|cm|sh|pi|m)\b)");
const std::regex kWholeAccount(
    R"(^SEARCH (orders|order_items|payments|order_refunds|order_refund_lines|expenses|cash_movements|shifts|)"
    R"(inventory_movements|o|i|p|r|rl|e|cm|sh|m) USING (COVERING )?INDEX \S+ \(license_id=\?\)$)");

TEST_F(TradingPlanTest, EveryStatementOfTheTillTakesItsIndexWhateverTheStatistics) {
  std::map<std::string, std::set<std::string>> statements;  // by what the till did
  {
    StatementLog log(*db);
    Sale();
    Sale();  // the second sale of the same product books against an existing stock record
    statements["sale"] = log.statements();
  }
  {
    // A quote reads through a read-only connection and runs nothing on the one sales write
    // through, so it neither waits for a sale nor holds one up.
    StatementLog writer(*db);
    StatementLog log(*reader);
    Quote();
    EXPECT_TRUE(writer.statements().empty()) << *writer.statements().begin();
    statements["quote"] = log.statements();
    EXPECT_FALSE(statements["quote"].empty());
  }
  {
    StatementLog log(*db);
    shifts->GetShiftByID(open.ID);
    shifts->GetActiveShift("ann");
    statements["shift figures"] = log.statements();
  }
  {
    ReportService reports(db, SystemTime(), reader);
    StatementLog log(*reader);
    Reports(reports);
    statements["reports"] = log.statements();
  }
  ASSERT_GE(statements["reports"].size(), 30u);
  // The statements of the triggers that keep a completed order's shares, for an order by its id.
  for (const auto& trigger : db::OrderProductShareTriggers()) {
    const std::string sql = db->QueryText("SELECT sql FROM sqlite_master WHERE name = ?", {trigger}).value_or("");
    const size_t when = sql.find(" WHEN "), begin = sql.find(" BEGIN "), end = sql.rfind(" END");
    ASSERT_TRUE(when < begin && begin != std::string::npos && end != std::string::npos) << sql;
    const std::regex row(R"((NEW|OLD)\.\w+)");
    statements["order shares"].insert("SELECT " +
                                      std::regex_replace(sql.substr(when + 6, begin - when - 6), row, "'o1'"));
    std::istringstream body(std::regex_replace(sql.substr(begin + 7, end - begin - 7), row, "'o1'"));
    for (std::string statement; std::getline(body, statement, ';');)
      if (statement.find_first_not_of(" \n") != std::string::npos) statements["order shares"].insert(statement);
  }

  const std::vector<Case> cases = {
      {"a sale books the stock a line has not booked yet",
       {"FROM inventory_movements", "inventory_id = ?", "reference = ?"},
       "idx_inventory_movements_reference",
       "(reference=?)",
       {"SCAN"}},
      {"a shift's figures: its running sums",
       {"FROM shift_figures", "shift_id = ?"},
       "sqlite_autoindex_shift_figures_1",
       "(shift_id=?",
       {"SCAN", "TEMP B-TREE"}},
      {"a product's sales for its statistics: the product's lines",
       {"FROM order_items p INDEXED BY", "CROSS JOIN orders o", "p.product_id = ?"},
       "idx_order_items_product_sold",
       "(product_id=?)",
       {"SCAN", "idx_orders_status", "TEMP B-TREE"}},
      {"a product's sales for its statistics: the lines of each order",
       {"FROM order_items p INDEXED BY", "CROSS JOIN orders o", "p.product_id = ?"},
       "idx_order_items_report_figures",
       "(order_id=?)",
       {"SCAN", "idx_orders_status", "TEMP B-TREE"}},
      {"a product's sales for its statistics: the refunds of each order",
       {"FROM order_items p INDEXED BY", "CROSS JOIN orders o", "p.product_id = ?"},
       "idx_order_refund_order",
       "(order_id=?)",
       {"SCAN", "idx_order_refunds_status"}},
      {"a product's sales for its statistics: the lines of each refund",
       {"FROM order_items p INDEXED BY", "CROSS JOIN orders o", "p.product_id = ?"},
       "idx_refund_line_refund",
       "(refund_id=?)",
       {"SCAN", "idx_order_refunds_status"}},
      {"a product's lines with their shares of their orders",
       {"FROM order_product_shares", "product_id = ?"},
       "idx_order_product_shares_product",
       "(license_id=? AND product_id=? AND created_at>? AND created_at<?)",
       {"SCAN", "TEMP B-TREE"}},
      {"the shares of a completed order's lines, recounted by the triggers of whatever writes it",
       {"INSERT INTO order_product_shares"},
       "idx_order_refund_order",
       "(order_id=?)",
       {"SCAN o", "SCAN i", "SCAN j", "SCAN r", "SCAN rl", "idx_order_refunds_status", "idx_order_refunds_license_id",
        "idx_order_refund_lines_license_id"}},
      {"whether a write touches a completed order, asked before its shares are recounted",
       {"EXISTS (SELECT 1 FROM orders WHERE id = "},
       "sqlite_autoindex_orders_1",
       "(id=?)",
       {"status=?", "SCAN orders"}},
      {"a product's orders per day and month, from the daily line totals",
       {"FROM order_line_day_orders", "kind = 'p' AND key = ?"},
       "sqlite_autoindex_order_line_day_orders_1",
       "(license_id=? AND day>? AND day<?)",
       {"SCAN"}},
      {"the orders the VAT report reads beside the hourly totals",
       {"o.tax_amount FROM orders o INDEXED BY idx_orders_set_aside"},
       "idx_orders_set_aside",
       "(license_id=? AND created_at>? AND created_at<?)",
       {"SCAN"}},
      {"the refunds of orders set aside, which the VAT report leaves out: the orders",
       {"FROM orders o INDEXED BY idx_orders_set_aside CROSS JOIN order_refunds r", "SUM(r.tax_amount)"},
       "idx_orders_set_aside",
       "(license_id=? AND created_at<?)",
       {"SCAN"}},
      {"the refunds of orders set aside, which the VAT report leaves out: their refunds",
       {"FROM orders o INDEXED BY idx_orders_set_aside CROSS JOIN order_refunds r", "SUM(r.tax_amount)"},
       "idx_order_refund_order",
       "(order_id=?)",
       {"SCAN"}},
      {"the refunds of orders set aside, which the profit and loss leaves out: the orders",
       {"FROM orders o INDEXED BY idx_orders_set_aside CROSS JOIN order_refunds r", "o.status = 'cancelled' AND"},
       "idx_orders_set_aside",
       "(license_id=? AND created_at<?)",
       {"SCAN"}},
      {"the refunds of orders set aside, which the profit and loss leaves out: their refunds",
       {"FROM orders o INDEXED BY idx_orders_set_aside CROSS JOIN order_refunds r", "o.status = 'cancelled' AND"},
       "idx_order_refund_order",
       "(order_id=?)",
       {"SCAN"}},
      {"the drawer's cash in, cash out and expenses for the reconciliation",
       {"FROM cash_movements cm INDEXED BY idx_cash_movements_report WHERE", "cm.type IN ('cash_in', 'cash_out', 'expense')"},
       "idx_cash_movements_report",
       "(license_id=? AND type=? AND created_at>? AND created_at<?)",
       {"SCAN", "TEMP B-TREE"}},
      {"what the span's cash sales took into the drawers, for the reconciliation's change",
       {"FROM cash_movements INDEXED BY idx_cash_movements_report WHERE", "type = 'sale'"},
       "idx_cash_movements_report",
       "(license_id=? AND type=? AND created_at>? AND created_at<?)",
       {"SCAN", "TEMP B-TREE"}},
      {"what the whole hours' cash sales took into the drawers, from their running sums",
       {"FROM cash_sale_hours", "hour >= ?", "hour <= ?"},
       "sqlite_autoindex_cash_sale_hours_1",
       "(license_id=? AND hour>? AND hour<?)",
       {"SCAN"}},
      {"the cash movements of a day's shifts",
       {"CROSS JOIN shifts sh ON sh.id = cm.shift_id", "cm.type IN ('cash_in', 'cash_out', 'sale', 'refund', 'expense')"},
       "idx_cash_movements_report",
       "(license_id=? AND type=? AND created_at>? AND created_at<?)",
       {"SCAN", "TEMP B-TREE"}},
      {"the greatest names products were sold under on whole days and months",
       {"FROM order_line_day_orders", "kind = 'n'"},
       "sqlite_autoindex_order_line_day_orders_1",
       "(license_id=? AND day>? AND day<?)",
       {"SCAN"}},
      {"the names products were sold under on the part-days at a span's edges: the span's orders",
       {"SELECT i.product_id, MAX(i.product_name) FROM orders o", "+i.product_id IN"},
       "idx_orders_report_cover",
       "(license_id=? AND created_at>? AND created_at<?)",
       {"SCAN", "idx_order_items_product_sold"}},
      {"whether a line of another account is among the lines",
       {"INDEXED BY idx_order_items_license_id WHERE license_id <"},
       "idx_order_items_license_id",
       "(license_id<?)",
       {"SCAN order_items"}},
      {"the lines of a month's counted orders that are not completed: the orders",
       {"o.status NOT IN ('completed', 'cancelled', 'voided')"},
       "idx_orders_report_cover",
       "(license_id=? AND created_at>? AND created_at<?)",
       {"SCAN", "TEMP B-TREE"}},
      {"the lines of a month's counted orders that are not completed: their lines",
       {"o.status NOT IN ('completed', 'cancelled', 'voided')"},
       "idx_order_items_report_figures",
       "(order_id=?)",
       {"SCAN", "TEMP B-TREE"}},
      {"the products report's lines: the month's completed orders",
       {"SELECT i.product_id, i.quantity, i.total - COALESCE(i.discount_amount, 0) FROM orders o"},
       "idx_orders_report_cover",
       "(license_id=? AND created_at>? AND created_at<?)",
       {"SCAN", "TEMP B-TREE"}},
      {"the products report's lines: the lines of each order",
       {"SELECT i.product_id, i.quantity, i.total - COALESCE(i.discount_amount, 0) FROM orders o"},
       "idx_order_items_report_figures",
       "(order_id=?)",
       {"SCAN", "TEMP B-TREE"}},
      {"the products report's stock movements of the part of the month's first day",
       {"FROM inventory_movements INDEXED BY idx_inventory_movements_license_created"},
       "idx_inventory_movements_license_created",
       "(license_id=? AND created_at>? AND created_at<?)",
       {"SCAN", "TEMP B-TREE"}},
      {"the products report's stock changes of the whole days and months since",
       {"FROM stock_change_days", "day >= ?"},
       "sqlite_autoindex_stock_change_days_1",
       "(license_id=? AND day>? AND day<?)",
       {"SCAN", "TEMP B-TREE"}},
      {"a product's statistics: the kept sums of its whole days and months",
       {"FROM order_product_share_days", "period >= ?"},
       "sqlite_autoindex_order_product_share_days_1",
       "(license_id=? AND product_id=? AND period>? AND period<?)",
       {"SCAN", "TEMP B-TREE"}},
      {"the names of the top products on the dashboard of a month or less: the span's orders",
       {"MAX(i.product_name)", "CROSS JOIN order_items i", "GROUP BY i.product_id"},
       "idx_orders_report_cover",
       "(license_id=? AND created_at>? AND created_at<?)",
       {"SCAN", "idx_order_items_product_sold"}},
      {"the names of the top products on the dashboard of a month or less: their lines",
       {"MAX(i.product_name)", "CROSS JOIN order_items i", "GROUP BY i.product_id"},
       "idx_order_product",
       "(order_id=?)",
       {"SCAN", "idx_order_items_product_sold"}},
      {"the order figures of whole hours, from their running totals",
       {"FROM order_hour_totals", "hour >= ?", "hour <= ?"},
       "sqlite_autoindex_order_hour_totals_1",
       "(license_id=? AND hour>? AND hour<?)",
       {"SCAN"}},
      {"the completed orders of whole hours, from their running sums",
       {"FROM completed_order_hours", "hour >= ?", "hour <= ?"},
       "sqlite_autoindex_completed_order_hours_1",
       "(license_id=? AND hour>? AND hour<?)",
       {"SCAN", "TEMP B-TREE"}},
      {"the completed orders of a span, or of the part of an hour a day's bound cuts",
       {"FROM orders o INDEXED BY idx_orders_report_cover WHERE", "o.status = 'completed'"},
       "idx_orders_report_cover",
       "(license_id=? AND created_at>? AND created_at<?)",
       {"SCAN", "TEMP B-TREE"}},
      {"the takings by method of whole hours, from their running totals",
       {"FROM payment_hour_totals", "hour >= ?", "hour <= ?"},
       "sqlite_autoindex_payment_hour_totals_1",
       "(license_id=? AND hour>? AND hour<?)",
       {"SCAN"}},
      {"the line figures of whole days, from their running totals",
       {"FROM order_line_day_totals", "day >= ?", "day <= ?"},
       "sqlite_autoindex_order_line_day_totals_1",
       "(license_id=? AND day>? AND day<?)",
       {"SCAN"}},
      {"the distinct orders of whole days' products and categories, from their running totals",
       {"FROM order_line_day_orders", "day >= ?", "day <= ?"},
       "sqlite_autoindex_order_line_day_orders_1",
       "(license_id=? AND day>? AND day<?)",
       {"SCAN"}},
      {"the lines of the part-days at a span's edges: their orders",
       {"SELECT o.rowid, i.product_id, i.variant_id IS NULL, i.variant_id"},
       "idx_orders_report_cover",
       "(license_id=? AND created_at>?",
       {"SCAN", "idx_order_items_product_sold"}},
      {"the lines of the part-days at a span's edges: the lines of each order",
       {"SELECT o.rowid, i.product_id, i.variant_id IS NULL, i.variant_id"},
       "idx_order_items_report_figures",
       "(order_id=?)",
       {"SCAN", "idx_order_items_product_sold"}},
      {"whether a top product's lines all carry one name",
       {"SELECT (SELECT MIN(product_name) FROM order_items", "SELECT MAX(product_name)"},
       "idx_order_items_product_sold",
       "(product_id=?)",
       {"SCAN order_items", "TEMP B-TREE"}},
      {"the name of a top product on the dashboard of a longer span: its lines by name, the greatest first",
       {"ORDER BY i.product_name DESC LIMIT 1", "CROSS JOIN orders o", "i.product_id = ?"},
       "idx_order_items_product_sold",
       "(product_id=?)",
       {"SCAN", "idx_orders_deleted_at", "TEMP B-TREE"}},
  };
  auto check = [](const Case& c, const std::string& where, const std::string& sql, const std::string& plan) {
    EXPECT_NE(plan.find(c.index + " " + c.search), std::string::npos) << c.what << " (" << where << "):\n"
                                                                     << sql << "\n" << plan;
    for (const auto& n : c.never)
      EXPECT_EQ(plan.find(n), std::string::npos) << c.what << " (" << where << "):\n" << sql << "\n" << plan;
  };
  auto holds = [](const Case& c, const std::string& sql) {
    for (const auto& h : c.holds)
      if (sql.find(h) == std::string::npos) return false;
    return true;
  };

  for (Statistics stats : {Statistics::kNone, Statistics::kGathered}) {
    SCOPED_TRACE(NameOf(stats));
    Give(*db, stats);
    auto planner = db::Database::OpenReadOnly(path);  // a fresh connection reads the statistics anew
    std::map<const Case*, int> found;
    for (const auto& [what, list] : statements) {
      for (const auto& sql : list) {
        const std::string plan = PlanOf(*planner, sql);
        std::istringstream lines(plan);
        for (std::string step; std::getline(lines, step);) {
          EXPECT_FALSE(std::regex_search(step, kWholeTable)) << what << ": " << step << "\n  in: " << sql;
          EXPECT_FALSE(std::regex_search(step, kWholeAccount)) << what << ": " << step << "\n  in: " << sql;
        }
        for (const auto& c : cases)
          if (holds(c, sql)) {
            ++found[&c];
            check(c, what, sql, plan);
          }
      }
    }
    for (const auto& c : cases) EXPECT_GT(found[&c], 0) << c.what << ": no statement of the till holds it";
  }

  // Each statement of the table keeps its index when the statistics speak against it.
  for (const auto& c : cases) {
    SCOPED_TRACE(NameOf(Statistics::kAgainst));
    Give(*db, Statistics::kAgainst, c.index);
    auto planner = db::Database::OpenReadOnly(path);
    for (const auto& [what, list] : statements)
      for (const auto& sql : list)
        if (holds(c, sql)) check(c, what, sql, PlanOf(*planner, sql));
  }
  Give(*db, Statistics::kNone);
}

}  // namespace
}  // namespace pos::service
