#include "report_data.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/store.h"
#include "db/cash_sale_hours.h"
#include "db/completed_order_hours.h"
#include "db/migrate.h"
#include "db/order_day_lines.h"
#include "db/order_product_shares.h"
#include "db/order_hour_totals.h"
#include "db/payment_hour_totals.h"
#include "db/product_share_days.h"
#include "db/shift_figures.h"
#include "db/stock_change_days.h"
#include "model/order_requests.h"
#include "repository/catalog/category_repository.h"
#include "repository/catalog/product_repository.h"
#include "repository/sales/expense_repository.h"
#include "repository/staff/staff_repository.h"
#include "service/catalog/product_service.h"
#include "service/kitchen/kitchen_service.h"
#include "service/kitchen/kot_service.h"
#include "service/reports/report_calendar.h"
#include "service/sales/expense_service.h"
#include "service/sales/order_service.h"
#include "service/sales/payment_service.h"
#include "service/sales/shift_service.h"
#include "util/clock.h"
#include "util/ids.h"
#include "util/strings.h"
#include "util/timeutil.h"

namespace pos::bench {
namespace {

using service::AddDays;
using service::CivilDate;
using Steady = std::chrono::steady_clock;

constexpr int64_t kAccount = 1001;

double SecondsSince(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

// The server's own services over the file, wired as its main wires them, on a clock the
// generator sets before each step.
struct Shop {
  explicit Shop(const std::string& file, Time start) : clock(start) {
    db = db::Database::Open(file);
    db::CheckVersionAndMigrate(*db, clock);
    config::Init(*db, clock);
    // The rows are the same with or without waiting for the disk at each commit, and a day's
    // transaction fits in the page cache.
    db->Exec("PRAGMA synchronous = OFF");
    db->Exec("PRAGMA cache_size = -524288");
    auto shiftRepo = std::make_shared<repository::ShiftRepository>(db, clock);
    auto shiftPayments = std::make_shared<repository::ShiftPaymentTotals>(db);
    auto kot = std::make_shared<service::KOTService>(db, clock);
    sales.db = db;
    sales.orders = std::make_shared<repository::OrderRepository>(db, clock);
    sales.payments = std::make_shared<repository::PaymentRepository>(db, clock);
    sales.refunds = std::make_shared<repository::OrderRefundRepository>(db, clock);
    sales.shifts = shiftRepo;
    sales.tables = std::make_shared<repository::TableRepository>(db, clock);
    sales.shiftTotals = shiftPayments;
    sales.kitchen = std::make_shared<service::KDSService>(db, clock, kot);
    sales.reads = std::make_shared<db::ReadConnections>(db);
    sales.clock = &clock;
    orders = std::make_shared<service::OrderService>(sales);
    payments = std::make_shared<service::PaymentService>(sales);
    shifts = std::make_shared<service::ShiftService>(db, shiftRepo, std::make_shared<repository::StaffRepository>(db, clock),
                                                     shiftPayments, clock);
    expenses = std::make_shared<service::ExpenseService>(
        db, std::make_shared<repository::ExpenseRepository>(db, clock), shiftRepo, shiftPayments, clock);
    products = std::make_shared<service::ProductService>(db, std::make_shared<repository::ProductRepository>(db, clock),
                                                         std::make_shared<repository::CategoryRepository>(db, clock),
                                                         clock);
  }

  ManualTimeSource clock;
  std::shared_ptr<db::Database> db;
  service::SalesDeps sales;
  std::shared_ptr<service::OrderService> orders;
  std::shared_ptr<service::PaymentService> payments;
  std::shared_ptr<service::ShiftService> shifts;
  std::shared_ptr<service::ExpenseService> expenses;
  std::shared_ptr<service::ProductService> products;
};

struct Size {
  std::string id;
  int weight = 1;
};

// The count a stock record is filled up to: the largest the till takes for one, as for an
// order line's quantity. A day's deliveries fill the shelves back up to it (Restock).
constexpr int64_t kFullShelf = 100'000;

struct MenuItem {
  std::string id;
  std::vector<Size> sizes;
  std::vector<std::string> addons;
};

// The menu in the order it sells: the demo's drinks and bakery first (they are the café's best
// sellers, and keep stock), then generated products with one to three sizes, a third of them
// keeping stock, two in five of their sizes without a cost (as the demo's).
std::vector<MenuItem> Menu(Shop& shop, const TradingYear& spec, std::mt19937_64& rng) {
  auto uniform = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  std::map<std::string, MenuItem> byID;
  std::vector<std::string> order;
  shop.db->Query(
      "SELECT p.id, v.id, v.name FROM products p JOIN product_variants v ON v.product_id = p.id "
      "WHERE p.license_id = ? AND p.deleted_at IS NULL AND v.deleted_at IS NULL ORDER BY p.rowid, v.rowid",
      {kAccount}, [&](const db::Row& r) {
        MenuItem& item = byID[r.Text(0)];
        if (item.id.empty()) {
          item.id = r.Text(0);
          order.push_back(item.id);
        }
        // The regular size sells most.
        item.sizes.push_back({r.Text(1), r.Text(2) == "Regular" ? 4 : 1});
      });
  shop.db->Query("SELECT product_id, id FROM product_addons WHERE license_id = ? AND deleted_at IS NULL", {kAccount},
                 [&](const db::Row& r) { byID[r.Text(0)].addons.push_back(r.Text(1)); });
  std::vector<std::string> categories;
  shop.db->Query("SELECT id FROM categories WHERE license_id = ? AND deleted_at IS NULL ORDER BY rowid", {kAccount},
                 [&](const db::Row& r) { categories.push_back(r.Text(0)); });
  const std::optional<std::string> taxGroup =
      shop.db->QueryText("SELECT id FROM tax_groups WHERE deleted_at IS NULL ORDER BY rowid LIMIT 1");
  static const char* kSizeNames[] = {"Small", "Regular", "Large"};
  for (int i = static_cast<int>(order.size()); i < spec.products; ++i) {
    model::Product p;
    p.LicenseID = kAccount;
    p.Name = "House item " + std::to_string(i);
    if (!categories.empty()) p.CategoryID = categories[i % categories.size()];
    p.TaxGroupID = taxGroup;
    p.BasePrice = 500 + (i * 137) % 3000;
    p.InventoryMode = i % 3 == 0 ? "track" : "ignore";
    p.TrackInventory = i % 3 == 0;
    const int sizes = static_cast<int>(uniform(1, 3));
    p.ProductVariants.emplace();
    for (int s = 0; s < sizes; ++s) {
      model::ProductVariant v;
      v.LicenseID = kAccount;
      v.Name = sizes == 1 ? "Regular" : kSizeNames[s];
      v.SellingPrice = p.BasePrice + 200 * s;
      v.CostPrice = uniform(0, 4) < 2 ? 0 : v.SellingPrice * 35 / 100;
      v.IsDefault = s == 0;
      if (p.TrackInventory) {
        v.Inventory = std::make_shared<model::Inventory>();
        v.Inventory->Stock = kFullShelf;
      }
      p.ProductVariants->push_back(v);
    }
    shop.products->Create(p);
    MenuItem item{p.ID, {}, {}};
    for (const auto& v : *p.ProductVariants) item.sizes.push_back({v.ID, v.Name == "Regular" ? 4 : 1});
    order.push_back(p.ID);
    byID[p.ID] = item;
  }
  // A café counts the stock of what it sells: the demo's items keep stock too, counted in once,
  // so every line of a sale writes its stock movement.
  for (size_t i = 0; i < order.size() && i < static_cast<size_t>(spec.products); ++i) {
    model::Product p = shop.products->GetWithVariants(kAccount, order[i]);
    if (p.InventoryMode == "track" || !p.ProductVariants) continue;
    p.InventoryMode = "track";
    p.TrackInventory = true;
    for (auto& v : *p.ProductVariants) {
      if (!v.Inventory) v.Inventory = std::make_shared<model::Inventory>();
      v.Inventory->Stock = kFullShelf;
    }
    shop.products->UpdateWithStockAdjustment(p, {std::nullopt, "received", "Opening count"});
  }
  std::vector<MenuItem> menu;
  for (const auto& id : order) menu.push_back(byID[id]);
  return menu;
}

// A staff member's till shift over a stretch of the business day.
struct Till {
  std::string staff, shift;
  Time opens, closes;
};

struct DayCounts {
  int64_t sales = 0, refunds = 0, voids = 0;
};

// One business day sold through the services: the tills open with their float, take cash in
// and out, pay expenses, sell, refund and void, and close on their counted cash.
// The morning's deliveries: every size that keeps stock and sold some is counted back up to a
// full shelf, as a café receives what it sells, so the sold days never run out.
void Restock(Shop& shop, const CivilDate& day, const std::vector<MenuItem>& menu) {
  shop.clock.Set(service::LocalTimeOf(day, 540));  // 09:00, before the tills open
  for (const MenuItem& item : menu) {
    model::Product p = shop.products->GetWithVariants(kAccount, item.id);
    if (p.InventoryMode != "track" || !p.ProductVariants) continue;
    bool low = false;
    for (auto& v : *p.ProductVariants)
      if (v.Inventory && v.Inventory->Stock < kFullShelf) {
        v.Inventory->Stock = kFullShelf;
        low = true;
      }
    if (low) shop.products->UpdateWithStockAdjustment(p, {std::nullopt, "received", "Morning delivery"});
  }
}

DayCounts SellDay(Shop& shop, const CivilDate& day, int64_t count, const std::vector<MenuItem>& menu,
                  std::discrete_distribution<int>& pick, std::mt19937_64& rng) {
  auto uniform = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  const Time open = service::LocalTimeOf(day, 600);  // 10:00
  const bool busy = service::Weekday(day) == 5 || service::Weekday(day) == 6;
  std::vector<Till> tills = {{"staff-cashier", "", open, open + std::chrono::hours(8)},
                             {"staff-manager", "", open + std::chrono::hours(8), open + std::chrono::hours(16)}};
  if (busy) tills.push_back({"staff-owner", "", open + std::chrono::hours(2), open + std::chrono::hours(10)});

  enum class Kind { kOpen, kClose, kCashIn, kCashOut, kExpense, kSale };
  struct Event {
    Time at;
    Kind kind;
    size_t till;
  };
  std::vector<Event> events;
  for (size_t t = 0; t < tills.size(); ++t) {
    events.push_back({tills[t].opens, Kind::kOpen, t});
    events.push_back({tills[t].closes - std::chrono::seconds(1), Kind::kClose, t});
    events.push_back({tills[t].opens + std::chrono::minutes(uniform(20, 90)), Kind::kCashIn, t});
    events.push_back({tills[t].opens + std::chrono::minutes(uniform(200, 400)), Kind::kCashOut, t});
    events.push_back({tills[t].opens + std::chrono::minutes(uniform(60, 420)), Kind::kExpense, t});
  }
  for (int64_t k = 0; k < count; ++k) {
    // A sale falls while a till is open: a time in the second between one till's close and the
    // next one's opening is drawn again (it served no till, and picked past the end of none).
    Time at;
    std::vector<size_t> serving;
    while (serving.empty()) {
      at = open + std::chrono::seconds(uniform(60, 16 * 3600 - 120)) + std::chrono::milliseconds(uniform(0, 999));
      for (size_t t = 0; t < tills.size(); ++t)
        if (tills[t].opens < at && at < tills[t].closes - std::chrono::seconds(1)) serving.push_back(t);
    }
    events.push_back({at, Kind::kSale, serving[uniform(0, static_cast<int64_t>(serving.size()) - 1)]});
  }
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });

  // Refunds and voids come a few minutes after their sale, on the till that took it.
  struct Later {
    Time at;
    std::string order, line;
    int64_t amount;
    bool voids;
    size_t till;
  };
  std::vector<Later> later;
  auto runLater = [&](Time upTo, DayCounts& counts) {
    std::stable_sort(later.begin(), later.end(), [](const Later& a, const Later& b) { return a.at < b.at; });
    size_t done = 0;
    for (; done < later.size() && later[done].at <= upTo; ++done) {
      const Later& l = later[done];
      shop.clock.Set(l.at);
      const Till& till = tills[l.till];
      if (l.voids) {
        service::VoidOrderInput in;
        in.VoidedByUserID = till.staff;
        in.Reason = "Wrong order";
        in.ShiftID = till.shift;
        in.IdempotencyKey = NewUUID();
        shop.payments->VoidOrder(kAccount, l.order, in);
        ++counts.voids;
      } else {
        service::RefundOrderInput in;
        in.ShiftID = till.shift;
        in.CreatedByUserID = till.staff;
        in.Reason = "Customer complaint";
        in.IdempotencyKey = NewUUID();
        if (l.line.empty()) {
          in.Mode = "amount_only";
          in.Amount = l.amount;
        } else {
          in.Mode = "item_return";
          in.Items.push_back({l.line, 1});
        }
        shop.payments->RefundOrder(kAccount, l.order, in);
        ++counts.refunds;
      }
    }
    later.erase(later.begin(), later.begin() + static_cast<long>(done));
  };

  DayCounts counts;
  static const char* kExpenseKinds[] = {"supplies", "cleaning", "repairs", "utilities", "delivery"};
  for (const Event& e : events) {
    runLater(e.at, counts);
    shop.clock.Set(e.at);
    Till& till = tills[e.till];
    switch (e.kind) {
      case Kind::kOpen:
        till.shift = shop.shifts->OpenShift(till.staff, uniform(20000, 60000), std::nullopt, std::nullopt).ID;
        break;
      case Kind::kClose: {
        // What is still due of this till is settled before it closes.
        for (auto& l : later)
          if (l.till == e.till) l.at = std::min(l.at, e.at - std::chrono::milliseconds(1));
        runLater(e.at, counts);
        shop.clock.Set(e.at);
        const int64_t expected = shop.shifts->GetShiftByID(till.shift).ExpectedCash.value_or(0);
        shop.shifts->CloseShift(till.shift, expected - uniform(0, 1) * uniform(0, 500), std::nullopt);
        break;
      }
      case Kind::kCashIn:
      case Kind::kCashOut: {
        model::CashMovement m;
        m.ShiftID = till.shift;
        m.LicenseID = kAccount;
        m.Type = e.kind == Kind::kCashIn ? "cash_in" : "cash_out";
        m.Amount = uniform(1000, 8000);
        m.CreatedByID = till.staff;
        m.Note = e.kind == Kind::kCashIn ? std::optional<std::string>("Change float") : std::nullopt;
        shop.shifts->AddCashMovement(till.shift, m);
        break;
      }
      case Kind::kExpense: {
        model::Expense x;
        x.LicenseID = kAccount;
        x.ShiftID = till.shift;
        x.Category = kExpenseKinds[uniform(0, 4)];
        x.Description = "Paid from the till";
        x.Amount = uniform(500, 15000);
        x.ExpenseDate = e.at;
        x.PaymentSource = uniform(0, 3) == 0 ? "credit" : "cash";
        x.PaidBy = till.staff;
        shop.expenses->Create(x);
        break;
      }
      case Kind::kSale: {
        model::Order order;
        order.LicenseID = kAccount;
        order.OrderType = uniform(0, 9) < 6 ? model::kOrderTypeInShop : model::kOrderTypePickup;
        order.OrderChannel = model::kOrderChannelPOS;
        order.OrderContext = model::kOrderContextCounter;
        order.OpenedByUserID = till.staff;
        order.ShiftID = till.shift;
        if (uniform(0, 49) == 0) order.DiscountPercent = 10;
        static const int kLineWeights[] = {35, 30, 20, 10, 5};
        std::discrete_distribution<int> lineCount(std::begin(kLineWeights), std::end(kLineWeights));
        std::vector<model::CreateOrderItem> lines;
        for (int n = lineCount(rng) + 1; n > 0; --n) {
          const MenuItem& item = menu[pick(rng)];
          std::vector<int> weights;
          for (const auto& s : item.sizes) weights.push_back(s.weight);
          std::discrete_distribution<int> size(weights.begin(), weights.end());
          model::CreateOrderItem line;
          line.ProductID = item.id;
          line.VariantID = item.sizes[size(rng)].id;
          const int64_t roll = uniform(0, 19);
          line.Quantity = roll < 16 ? 1 : roll < 19 ? 2 : 3;
          if (!item.addons.empty() && uniform(0, 5) == 0)
            line.Addons.push_back({"", item.addons[uniform(0, static_cast<int64_t>(item.addons.size()) - 1)], 1});
          lines.push_back(std::move(line));
        }
        order.Items = service::OrderItemsFromRequest(lines);
        model::CreateOrderPayment pay;
        pay.SettleRemaining = true;
        pay.PaymentMethod = uniform(0, 9) < 6 ? model::kPaymentMethodCash : model::kPaymentMethodCard;
        pay.TakenByUserID = till.staff;
        const model::Order stored =
            shop.orders->CreateWithPayments(std::move(order), {service::PaymentFromRequest(pay, till.shift)});
        ++counts.sales;
        const int64_t roll = uniform(0, 99);
        if (roll == 0) {
          later.push_back({e.at + std::chrono::minutes(uniform(1, 5)), stored.ID, "", 0, true, e.till});
        } else if (roll <= 3 && stored.GrandTotal >= 4) {
          const bool items = roll <= 2 && stored.Items && !stored.Items->empty();
          later.push_back({e.at + std::chrono::minutes(uniform(2, 40)), stored.ID, items ? stored.Items->front().ID : "",
                           stored.GrandTotal / 4, false, e.till});
        }
        break;
      }
    }
  }
  runLater(events.back().at, counts);
  return counts;
}

std::vector<std::string> Strings(db::Database& db, const std::string& sql, const db::Params& params = {}) {
  std::vector<std::string> out;
  db.Query(sql, params, [&](const db::Row& r) { out.push_back(r.Text(0)); });
  return out;
}

// How a column of a copied row is written for the copy of day d, moved by k days.
enum class Copy {
  kKeep,
  kOwnId,
  kIdOfCopied,
  kMaybeIdOfCopied,
  kTime,
  kDate,
  kLineReference,
  kUnique,
  kUniqueNumber,
  kDatedNumber,  // unique with a date: the evening after midnight shares its date with the next day's copy
};

struct CopiedTable {
  std::string name;
  std::vector<std::pair<std::string, Copy>> columns;
};

// The tables the sold days grew and how each column is carried into a copy: identifiers of
// copied rows (and keys that must stay unique) get the copy's prefix, times and dates move by
// whole days, anything else stays as it is.
std::vector<CopiedTable> CopyPlan(db::Database& db, const std::map<std::string, int64_t>& before) {
  std::vector<CopiedTable> tables;
  db.Exec("DROP TABLE IF EXISTS temp.sold_ids");
  db.Exec("CREATE TEMP TABLE sold_ids (id TEXT PRIMARY KEY) WITHOUT ROWID");
  for (const auto& [table, last] : before) {
    if (db.QueryInt("SELECT COALESCE(MAX(rowid), 0) FROM \"" + table + "\"").value_or(0) <= last) continue;
    tables.push_back({table, {}});
    if (db.ColumnExists(table, "id"))
      db.Exec("INSERT OR IGNORE INTO temp.sold_ids SELECT id FROM \"" + table + "\" WHERE rowid > ? AND typeof(id) = 'text'",
              {last});
  }
  for (auto& t : tables) {
    const int64_t last = before.at(t.name);
    std::set<std::string> unique, datedUnique;
    std::vector<std::string> uniqueIndexes;
    db.Query("PRAGMA index_list(\"" + t.name + "\")", {}, [&](const db::Row& r) {
      if (r.Int(2) == 1) uniqueIndexes.push_back(r.Text(1));
    });
    for (const auto& ix : uniqueIndexes) {
      std::vector<std::string> cols;
      db.Query("PRAGMA index_info(\"" + ix + "\")", {}, [&](const db::Row& r) { cols.push_back(r.Text(2)); });
      // A key that holds a date moves with the day; the others must change.
      bool dated = false;
      for (const auto& c : cols) dated = dated || c == "business_date";
      for (const auto& c : cols)
        if (c != "license_id" && c != "id" && c != "business_date") (dated ? datedUnique : unique).insert(c);
    }
    std::vector<std::pair<std::string, bool>> columns;  // name, integer primary key
    db.Query("PRAGMA table_info(\"" + t.name + "\")", {}, [&](const db::Row& r) {
      columns.emplace_back(r.Text(1), r.Int(5) > 0 && ToLower(r.Text(2)) == "integer");
    });
    for (const auto& [c, rowidKey] : columns) {
      if (rowidKey) continue;  // numbered again by SQLite
      const std::string q = "\"" + c + "\"";
      const std::string where = " FROM \"" + t.name + "\" WHERE rowid > ? AND " + q + " IS NOT NULL";
      const int64_t n = db.QueryInt("SELECT COUNT(*)" + where, {last}).value_or(0);
      auto count = [&](const std::string& test) {
        return db.QueryInt("SELECT COUNT(*)" + where + " AND " + test, {last}).value_or(0);
      };
      Copy how = Copy::kKeep;
      if (c == "id") how = Copy::kOwnId;
      else if (n == 0) how = Copy::kKeep;
      else if (const int64_t ids = count(q + " IN (SELECT id FROM temp.sold_ids)"); ids == n) how = Copy::kIdOfCopied;
      else if (ids > 0) how = Copy::kMaybeIdOfCopied;
      else if (count("typeof(" + q + ") = 'text' AND " + q + " GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:*'") == n)
        how = Copy::kTime;
      else if (count("typeof(" + q + ") = 'text' AND " + q + " GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'") == n)
        how = Copy::kDate;
      else if (count(q + " GLOB 'order-item:*:*'") == n) how = Copy::kLineReference;
      else if (unique.count(c)) how = count("typeof(" + q + ") = 'integer'") == n ? Copy::kUniqueNumber : Copy::kUnique;
      else if (datedUnique.count(c) && count("typeof(" + q + ") = 'integer'") == n) how = Copy::kDatedNumber;
      t.columns.emplace_back(c, how);
    }
  }
  return tables;
}

// Copies the rows of a sold day (rowids first..last of each table) as day `copy`, k days later,
// in the cycle-th round of copies of the sold days.
void CopyDay(db::Database& db, const std::vector<CopiedTable>& plan,
             const std::map<std::string, std::pair<int64_t, int64_t>>& rows, int copy, long k, int cycle,
             int64_t numberStride) {
  const std::string prefix = "'c" + std::to_string(copy) + "-' || ";
  const std::string days = "'+" + std::to_string(k) + " days'";
  for (const auto& t : plan) {
    auto range = rows.find(t.name);
    if (range == rows.end() || range->second.second < range->second.first) continue;
    std::string cols, values;
    for (const auto& [c, how] : t.columns) {
      const std::string q = "\"" + c + "\"";
      std::string v;
      switch (how) {
        case Copy::kKeep: v = q; break;
        case Copy::kOwnId:
        case Copy::kIdOfCopied:
        case Copy::kUnique: v = prefix + q; break;
        case Copy::kMaybeIdOfCopied:
          v = "CASE WHEN " + q + " IN (SELECT id FROM temp.sold_ids) THEN " + prefix + q + " ELSE " + q + " END";
          break;
        case Copy::kTime:
          v = "strftime('%Y-%m-%d %H:%M:%S', substr(" + q + ", 1, 19), " + days + ") || substr(" + q + ", 20)";
          break;
        case Copy::kDate: v = "date(" + q + ", " + days + ")"; break;
        case Copy::kLineReference:
          // order-item:<order>:<line>
          v = "'order-item:' || " + prefix + "substr(" + q + ", 12, instr(substr(" + q + ", 12), ':') - 1) || ':' || " +
              prefix + "substr(" + q + ", 12 + instr(substr(" + q + ", 12), ':'))";
          break;
        case Copy::kUniqueNumber: v = q + " + " + std::to_string(numberStride * copy); break;
        case Copy::kDatedNumber: v = q + " + " + std::to_string(numberStride * cycle); break;
      }
      cols += (cols.empty() ? "\"" : ", \"") + c + "\"";
      values += (values.empty() ? "" : ", ") + v;
    }
    db.Exec("INSERT INTO \"" + t.name + "\" (" + cols + ") SELECT " + values + " FROM \"" + t.name +
                "\" WHERE rowid BETWEEN ? AND ? ORDER BY rowid",
            {range->second.first, range->second.second});
  }
}

std::map<std::string, int64_t> LastRowids(db::Database& db, const std::vector<std::string>& tables) {
  std::map<std::string, int64_t> out;
  for (const auto& t : tables) out[t] = db.QueryInt("SELECT COALESCE(MAX(rowid), 0) FROM \"" + t + "\"").value_or(0);
  return out;
}

}  // namespace

TradingYearResult GenerateTradingYear(const std::string& dbFile, const TradingYear& spec) {
  const auto started = Steady::now();
  TradingYearResult out;
  const service::BusinessCalendar calendar(120);
  const CivilDate today = calendar.DateOf(std::chrono::system_clock::now());
  const CivilDate first = AddDays(today, -spec.days);
  const int soldDays = std::min(spec.soldDays, spec.days);

  Shop shop(dbFile, service::LocalTimeOf(first, 540));
  db::Database& db = *shop.db;
  config::UpdateConfig(db, "branch_opening_time", "10:00");
  config::UpdateConfig(db, "branch_closing_time", "02:00");
  std::mt19937_64 rng(spec.seed);

  const std::vector<MenuItem> menu = Menu(shop, spec, rng);
  // The chance of the item of rank r falls as 1 / (r + 1)^2: a few drinks sell most, and the
  // best seller is on most orders, as coffee is (a café's year of a million orders had 1.38
  // million lines of its best seller; this makes about 1.3 million).
  std::vector<double> weights;
  for (size_t i = 0; i < menu.size(); ++i)
    weights.push_back(1.0 / (static_cast<double>(i + 1) * static_cast<double>(i + 1)));
  std::discrete_distribution<int> pick(weights.begin(), weights.end());

  // Every table except the reports' running totals (counted again at the end) and the
  // settings; the sold days' rows of those that grow are what the other days copy.
  std::vector<std::string> tables = Strings(
      db,
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND name NOT IN "
      "('order_hour_totals', 'order_line_day_totals', 'order_line_day_orders', 'payment_hour_totals', "
      "'order_product_share_days', 'stock_change_days', 'shift_figures', 'cash_sale_hours', "
      "'completed_order_hours', 'configs', "
      "'order_counters') AND sql NOT "
      "LIKE '%WITHOUT ROWID%'");
  const auto beforeSales = LastRowids(db, tables);

  // The sold days; between them a few products are renamed, as a café renames a drink when
  // its recipe changes, so their lines carry the names of the days they were sold on.
  const int64_t perDay = spec.orders / spec.days;
  std::vector<std::map<std::string, std::pair<int64_t, int64_t>>> soldRows;
  const auto selling = Steady::now();
  for (int d = 0; d < soldDays; ++d) {
    if (d > 0 && d % 5 == 0) {
      for (size_t i = d / 5 - 1; i < menu.size(); i += 7)
        db.Exec("UPDATE products SET name = name || ' (' || ? || ')' WHERE id = ?",
                {std::string(d == 5 ? "new recipe" : "season"), menu[i].id});
    }
    const auto startRows = LastRowids(db, tables);
    const CivilDate day = AddDays(first, d);
    const int64_t count = perDay + (d < spec.orders % spec.days ? 1 : 0);
    DayCounts counts;
    db.WithTx([&] {
      Restock(shop, day, menu);
      counts = SellDay(shop, day, count, menu, pick, rng);
    });
    const auto endRows = LastRowids(db, tables);
    std::map<std::string, std::pair<int64_t, int64_t>> rows;
    for (const auto& t : tables) rows[t] = {startRows.at(t) + 1, endRows.at(t)};
    soldRows.push_back(std::move(rows));
    out.sold += counts.sales;
    std::printf("  sold day %d of %d: %lld sales, %lld refunds, %lld voids (%.0f s)\n", d + 1, soldDays,
                static_cast<long long>(counts.sales), static_cast<long long>(counts.refunds),
                static_cast<long long>(counts.voids), SecondsSince(selling));
    std::fflush(stdout);
  }
  out.soldSeconds = SecondsSince(selling);

  // The other days copy the sold days in turn. Indexes of the growing tables are dropped for
  // the copy and built again after it, and the reports' totals are counted once at the end.
  const std::vector<CopiedTable> plan = CopyPlan(db, beforeSales);
  std::printf("copying %d sold days into %d more; tables copied:", soldDays, spec.days - soldDays);
  for (const auto& t : plan) std::printf(" %s", t.name.c_str());
  std::printf("\n");
  std::fflush(stdout);
  std::vector<std::string> indexes;
  {
    std::string in;
    for (const auto& t : plan) in += (in.empty() ? "'" : ", '") + t.name + "'";
    std::vector<std::string> names;
    db.Query("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND tbl_name IN (" + in + ")",
             {}, [&](const db::Row& r) {
               names.push_back(r.Text(0));
               indexes.push_back(r.Text(1));
             });
    for (const auto& n : names) db.Exec("DROP INDEX \"" + n + "\"");
    for (const char* t : {"trg_orders_hour_totals_insert", "trg_orders_hour_totals_update",
                          "trg_orders_hour_totals_delete"})
      db.Exec(std::string("DROP TRIGGER IF EXISTS ") + t);
    for (const auto& t : db::OrderLineDayTriggers()) db.Exec("DROP TRIGGER IF EXISTS " + t);
    for (const auto& t : db::PaymentHourTriggers()) db.Exec("DROP TRIGGER IF EXISTS " + t);
    for (const auto& t : db::OrderProductShareTriggers()) db.Exec("DROP TRIGGER IF EXISTS " + t);
    for (const auto& t : db::OrderLineReturnTriggers()) db.Exec("DROP TRIGGER IF EXISTS " + t);
    for (const auto& t : db::ProductShareDayTriggers()) db.Exec("DROP TRIGGER IF EXISTS " + t);
    for (const auto& t : db::StockChangeDayTriggers()) db.Exec("DROP TRIGGER IF EXISTS " + t);
    for (const auto& t : db::ShiftFigureTriggers()) db.Exec("DROP TRIGGER IF EXISTS " + t);
    for (const auto& t : db::CashSaleHourTriggers()) db.Exec("DROP TRIGGER IF EXISTS " + t);
    const auto others = Strings(db, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN (" + in + ")");
    for (const auto& t : others) std::printf("  (trigger %s fires on the copies too)\n", t.c_str());
  }
  const int64_t largestNumber = db.QueryInt("SELECT COALESCE(MAX(order_number), 0) FROM orders").value_or(0);
  int64_t stride = 10;
  while (stride <= largestNumber) stride *= 10;
  const auto copying = Steady::now();
  db.Exec("PRAGMA foreign_keys = OFF");
  // A month of copies a transaction, so that the log of the file is written back as it goes.
  for (int from = soldDays; from < spec.days; from += 30) {
    db.WithTx([&] {
      for (int d = from; d < std::min(from + 30, spec.days); ++d)
        CopyDay(db, plan, soldRows[d % soldDays], d, d - d % soldDays, d / soldDays, stride);
    });
    db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    std::printf("  copied up to day %d of %d (%.0f s)\n", std::min(from + 30, spec.days), spec.days,
                SecondsSince(copying));
    std::fflush(stdout);
  }
  std::printf("copied in %.0f s; building indexes...\n", SecondsSince(copying));
  std::fflush(stdout);
  for (const auto& sql : indexes) db.Exec(sql);
  db.Exec("PRAGMA foreign_keys = ON");
  const auto recount = Steady::now();
  db::rebuildOrderHourTotals(db);
  db::rebuildOrderLineDayTotals(db);
  db::rebuildPaymentHourTotals(db);
  db::rebuildOrderProductShares(db);
  db::rebuildOrderLineReturns(db);
  db::rebuildStockChangeDays(db);
  db::rebuildShiftFigures(db);
  db::rebuildCashSaleHours(db);
  db::rebuildCompletedOrderHours(db);
  std::printf("reports' totals counted in %.0f s\n", SecondsSince(recount));
  // The server numbers its next orders after the year's.
  db.Exec("UPDATE order_counters SET next_number = (SELECT MAX(order_number) + 1 FROM orders) WHERE license_id = ?",
          {kAccount});

  out.orders = db.QueryInt("SELECT COUNT(*) FROM orders").value_or(0);
  out.items = db.QueryInt("SELECT COUNT(*) FROM order_items").value_or(0);
  out.payments = db.QueryInt("SELECT COUNT(*) FROM payments").value_or(0);
  out.refunds = db.QueryInt("SELECT COUNT(*) FROM order_refunds WHERE mode <> 'order_void'").value_or(0);
  out.voids = db.QueryInt("SELECT COUNT(*) FROM order_refunds WHERE mode = 'order_void'").value_or(0);
  const auto ranked = Strings(db,
                              "SELECT product_id FROM order_line_day_totals WHERE license_id = ? AND day LIKE 'm%' "
                              "GROUP BY product_id ORDER BY SUM(line_count) DESC, product_id",
                              {kAccount});
  out.bestSeller = ranked.empty() ? "" : ranked.front();
  out.middleSeller = ranked.size() > 20 ? ranked[20] : out.bestSeller;
  out.saleProduct = menu.size() > 1 ? menu[1].id : "";
  out.otherProduct = menu.size() > 10 ? menu[10].id : out.saleProduct;
  db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  out.seconds = SecondsSince(started);
  return out;
}

}  // namespace pos::bench
