#include "report_data.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/order_day_lines.h"
#include "service/reports/report_calendar.h"
#include "util/timeutil.h"

namespace pos::bench {
namespace {

constexpr int64_t kAccount = 1001;

void Exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "?";
    sqlite3_free(err);
    throw std::runtime_error(sql.substr(0, 80) + ": " + msg);
  }
}

// One prepared insert, bound by position and run once per row.
class Insert {
 public:
  Insert(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("prepare: ") + sqlite3_errmsg(db) + ": " + sql);
  }
  ~Insert() { sqlite3_finalize(st_); }
  Insert& Text(const std::string& v) {
    sqlite3_bind_text(st_, ++i_, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Insert& Int(int64_t v) {
    sqlite3_bind_int64(st_, ++i_, v);
    return *this;
  }
  Insert& Null() {
    sqlite3_bind_null(st_, ++i_);
    return *this;
  }
  void Run() {
    if (sqlite3_step(st_) != SQLITE_DONE) throw std::runtime_error(std::string("insert: ") + sqlite3_errmsg(db_));
    sqlite3_reset(st_);
    i_ = 0;
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  int i_ = 0;
};

std::string Id(const char* prefix, int64_t n) { return std::string(prefix) + std::to_string(n); }

}  // namespace

TradingYearResult GenerateTradingYear(const std::string& dbFile, const TradingYear& spec) {
  const auto started = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open(dbFile.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + dbFile);
  TradingYearResult out;
  try {
    Exec(db, "PRAGMA journal_mode = DELETE");
    Exec(db, "PRAGMA synchronous = OFF");
    Exec(db, "PRAGMA cache_size = -262144");
    Exec(db, "PRAGMA foreign_keys = OFF");
    // Indexes of the big tables are dropped for the load and built again at the end, as a
    // bulk build is many times faster than keeping them up to date row by row.
    std::vector<std::string> indexes;
    {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db,
                         "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND tbl_name IN "
                         "('orders', 'order_items', 'payments', 'order_refunds', 'order_refund_lines', "
                         "'cash_movements', 'expenses', 'inventory_movements')",
                         -1, &st, nullptr);
      std::vector<std::string> names;
      while (sqlite3_step(st) == SQLITE_ROW) {
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
      }
      sqlite3_finalize(st);
      for (const auto& n : names) Exec(db, "DROP INDEX \"" + n + "\"");
      // The daily line totals are counted once at the end, as the indexes are built: their
      // triggers look up each order's other lines through an index dropped above.
      for (const auto& t : pos::db::OrderLineDayTriggers()) Exec(db, "DROP TRIGGER IF EXISTS " + t);
    }
    Exec(db, "BEGIN");
    Exec(db, "INSERT INTO configs (key, value) VALUES ('branch_opening_time', '10:00'), ('branch_closing_time', "
             "'02:00') ON CONFLICT(key) DO UPDATE SET value = excluded.value");

    std::mt19937_64 rng(spec.seed);
    auto uniform = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };

    // Staff: the demo shop's three and some cashiers.
    std::vector<std::string> staff = {"staff-owner", "staff-manager", "staff-cashier"};
    {
      Insert s(db, "INSERT INTO staffs (id, license_id, name, password, role, status) VALUES (?, ?, ?, 'x', "
                   "'cashier', 'active')");
      for (int i = 0; i < spec.staff; ++i) {
        staff.push_back(Id("bench-cashier-", i));
        s.Text(staff.back()).Int(kAccount).Text("Cashier " + std::to_string(i)).Run();
      }
    }

    // Catalogue: categories, products with one size each, their stock.
    struct Product {
      std::string id, variant, name;
      int64_t price, cost;
    };
    std::vector<Product> products;
    {
      Insert c(db, "INSERT INTO categories (id, license_id, name) VALUES (?, ?, ?)");
      for (int i = 0; i < 20; ++i) c.Text(Id("bench-cat-", i)).Int(kAccount).Text("Category " + std::to_string(i)).Run();
      Insert p(db, "INSERT INTO products (id, license_id, category_id, name, base_price, inventory_mode, created_at) "
                   "VALUES (?, ?, ?, ?, ?, 'track', '2020-01-01 00:00:00.000000000+00:00')");
      Insert v(db, "INSERT INTO product_variants (id, license_id, product_id, name, selling_price, cost_price, "
                   "is_default, unit_value) VALUES (?, ?, ?, 'Regular', ?, ?, 1, 1)");
      Insert inv(db, "INSERT INTO inventories (id, license_id, variant_id, stock, min_stock_alert, created_at) "
                     "VALUES (?, ?, ?, ?, ?, '2020-01-01 00:00:00.000000000+00:00')");
      for (int i = 0; i < spec.products; ++i) {
        Product pr{Id("bench-p-", i), Id("bench-v-", i), "Product " + std::to_string(i), 100 + (i * 37) % 2000, 0};
        pr.cost = pr.price * 4 / 10;
        p.Text(pr.id).Int(kAccount).Text(Id("bench-cat-", i % 20)).Text(pr.name).Int(pr.price).Run();
        v.Text(pr.variant).Int(kAccount).Text(pr.id).Int(pr.price).Int(pr.cost).Run();
        // The few products the benchmark sells keep plenty of stock.
        const int64_t stock = i < 10 ? 1'000'000'000 : uniform(0, 500);
        inv.Text(Id("bench-inv-", i)).Int(kAccount).Text(pr.variant).Int(stock).Int(uniform(0, 20)).Run();
        products.push_back(std::move(pr));
      }
    }

    Insert order(db,
                 "INSERT INTO orders (id, order_number, business_date, order_type, order_channel, order_context, "
                 "status, payment_status, tax_method, subtotal_amount, tax_amount, discount_amount, rounding_amount, "
                 "grand_total, refund_status, refunded_amount, net_total_amount, paid_amount, start_time, license_id, "
                 "shift_id, opened_by_user_id, created_at, updated_at) VALUES (?, ?, ?, ?, 'pos', 'counter', ?, ?, ?, "
                 "?, ?, 0, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Insert item(db,
                "INSERT INTO order_items (id, order_id, product_id, variant_id, quantity, price, sale_price, unit_cost, "
                "total, tax_amount, discount_amount, product_name, variant_name, license_id, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 'Regular', ?, ?)");
    Insert payment(db,
                   "INSERT INTO payments (id, order_id, amount, payment_method, status, kind, paid_at, license_id, "
                   "shift_id, created_at) VALUES (?, ?, ?, ?, 'completed', ?, ?, ?, ?, ?)");
    Insert refund(db,
                  "INSERT INTO order_refunds (id, order_id, license_id, shift_id, created_by_user_id, mode, status, "
                  "reason, idempotency_key, subtotal_amount, tax_amount, total_amount, created_at) "
                  "VALUES (?, ?, ?, ?, ?, ?, 'completed', 'bench', ?, ?, ?, ?, ?)");
    Insert refundLine(db,
                      "INSERT INTO order_refund_lines (id, refund_id, order_item_id, license_id, quantity, "
                      "subtotal_amount, tax_amount, total_amount) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    Insert shift(db,
                 "INSERT INTO shifts (id, staff_id, license_id, opened_at, closed_at, opening_cash, expected_cash, "
                 "status) VALUES (?, ?, ?, ?, ?, 20000, ?, 'closed')");
    Insert movement(db,
                    "INSERT INTO cash_movements (id, shift_id, license_id, type, purpose, amount, created_by_id, "
                    "created_at) VALUES (?, ?, ?, ?, 'general', ?, ?, ?)");
    Insert expense(db,
                   "INSERT INTO expenses (id, license_id, shift_id, category, description, amount, expense_date, "
                   "payment_source, paid_by, created_at) VALUES (?, ?, ?, ?, 'bench', ?, ?, ?, ?, ?)");

    const service::BusinessCalendar calendar(120);
    const service::CivilDate today = calendar.DateOf(std::chrono::system_clock::now());
    const service::CivilDate first = service::AddDays(today, -spec.days);
    int64_t orderNo = 0, itemNo = 0, paymentNo = 0, refundNo = 0, shiftNo = 0, otherNo = 0;
    static const char* kCategories[] = {"utilities", "supplies", "rent", "cleaning", "repairs"};
    for (int d = 0; d < spec.days; ++d) {
      const service::CivilDate day = service::AddDays(first, d);
      const std::string businessDate = service::FormatCivilDate(day);
      // Opening 10:00 to 02:00 the next morning: a morning and an evening shift, and a
      // third on busy days.
      const int shifts = 2 + (d % 7 == 5 || d % 7 == 6 ? 1 : 0);
      std::vector<std::pair<std::string, std::string>> dayShifts;  // shift id, staff
      for (int s = 0; s < shifts; ++s) {
        const std::string id = Id("bench-shift-", ++shiftNo);
        const std::string who = staff[2 + (shiftNo % (staff.size() - 2))];
        const Time opened = service::LocalTimeOf(day, 600 + s * 300);
        shift.Text(id).Text(who).Int(kAccount).Text(FormatDbTime(opened)).Text(FormatDbTime(opened + std::chrono::hours(8)))
            .Int(uniform(20000, 90000)).Run();
        dayShifts.emplace_back(id, who);
        movement.Text(Id("bench-cm-", ++otherNo)).Text(id).Int(kAccount).Text("cash_in").Int(uniform(1000, 5000))
            .Text(who).Text(FormatDbTime(opened + std::chrono::minutes(30))).Run();
        movement.Text(Id("bench-cm-", ++otherNo)).Text(id).Int(kAccount).Text("cash_out").Int(uniform(1000, 5000))
            .Text(who).Text(FormatDbTime(opened + std::chrono::hours(4))).Run();
      }
      for (int e = 0; e < 2; ++e) {
        const Time at = service::LocalTimeOf(day, 660 + e * 240);
        const auto& [sid, who] = dayShifts[e % dayShifts.size()];
        expense.Text(Id("bench-exp-", ++otherNo)).Int(kAccount).Text(sid).Text(kCategories[uniform(0, 4)])
            .Int(uniform(500, 20000)).Text(FormatDbTime(at)).Text(e == 0 ? "cash" : "credit").Text(who)
            .Text(FormatDbTime(at)).Run();
      }

      const int64_t todayOrders = spec.orders / spec.days + (d < spec.orders % spec.days ? 1 : 0);
      const Time open = service::LocalTimeOf(day, 600);
      const int64_t spanSeconds = 16 * 3600;  // 10:00 to 02:00
      std::vector<int64_t> offsets(todayOrders);
      for (auto& o : offsets) o = uniform(0, spanSeconds - 120);
      std::sort(offsets.begin(), offsets.end());
      for (int64_t k = 0; k < todayOrders; ++k) {
        const Time created = open + std::chrono::seconds(offsets[k]) + std::chrono::milliseconds(uniform(0, 999));
        const auto& [sid, who] = dayShifts[std::min<size_t>(offsets[k] * dayShifts.size() / spanSeconds, dayShifts.size() - 1)];
        const std::string oid = Id("bench-o-", ++orderNo);
        const bool inclusive = uniform(0, 1) == 0;
        const int lines = static_cast<int>(uniform(1, 4));
        struct Line {
          std::string id;
          const Product* p;
          int64_t qty, total, tax;
        };
        std::vector<Line> ls;
        int64_t subtotal = 0, tax = 0;
        for (int l = 0; l < lines; ++l) {
          const Product& p = products[uniform(0, static_cast<int64_t>(products.size()) - 1)];
          const int64_t qty = uniform(1, 3), total = p.price * qty;
          // 5% VAT, included in the price or added on top, rounded half up to a minor unit.
          const int64_t lineTax = inclusive ? (total * 5 * 2 + 105) / 210 : (total * 5 * 2 + 100) / 200;
          ls.push_back({Id("bench-i-", ++itemNo), &p, qty, total, lineTax});
          subtotal += total;
          tax += lineTax;
        }
        const int64_t grand = inclusive ? subtotal : subtotal + tax;
        const int64_t roll = uniform(0, 99);
        const bool voided = roll == 0, refunded = roll >= 1 && roll <= 3;
        const std::string method = uniform(0, 9) < 6 ? "cash" : "card";
        int64_t refundTotal = 0, refundTax = 0;
        std::string mode;
        if (refunded) {
          if (uniform(0, 1) == 0) {
            mode = "amount_only";
            refundTotal = grand / 4;
            refundTax = tax / 4;
          } else {
            mode = "item_return";
            refundTotal = inclusive ? ls[0].total / ls[0].qty : (ls[0].total + ls[0].tax) / ls[0].qty;
            refundTax = ls[0].tax / ls[0].qty;
          }
        }
        const std::string createdText = FormatDbTime(created);
        order.Text(oid).Int(orderNo).Text(businessDate).Text(k % 3 == 0 ? "pickup" : k % 11 == 0 ? "delivery" : "in_shop")
            .Text(voided ? "voided" : "completed").Text(voided ? "voided" : "paid").Text(inclusive ? "inclusive" : "exclusive")
            .Int(subtotal).Int(tax).Int(grand).Text(refunded ? "partial" : "none").Int(refundTotal)
            .Int(voided ? 0 : grand - refundTotal).Int(grand).Text(createdText).Int(kAccount).Text(sid).Text(who)
            .Text(createdText).Text(createdText).Run();
        for (const auto& l : ls)
          item.Text(l.id).Text(oid).Text(l.p->id).Text(l.p->variant).Int(l.qty).Int(l.p->price).Int(l.p->price)
              .Int(l.p->cost).Int(l.total).Int(l.tax).Text(l.p->name).Int(kAccount).Text(createdText).Run();
        const std::string paidText = FormatDbTime(created + std::chrono::seconds(40));
        payment.Text(Id("bench-pay-", ++paymentNo)).Text(oid).Int(grand).Text(method).Text("payment").Text(paidText)
            .Int(kAccount).Text(sid).Text(paidText).Run();
        out.items += lines;
        out.payments += 1;
        if (voided || refunded) {
          const std::string rid = Id("bench-r-", ++refundNo);
          const std::string at = FormatDbTime(created + std::chrono::minutes(voided ? 5 : 90));
          const int64_t total = voided ? grand : refundTotal, rtax = voided ? tax : refundTax;
          refund.Text(rid).Text(oid).Int(kAccount).Text(sid).Text(who).Text(voided ? "order_void" : mode).Text(rid)
              .Int(voided ? subtotal : total - (inclusive ? 0 : rtax)).Int(rtax).Int(total).Text(at).Run();
          if (mode == "item_return")
            refundLine.Text(Id("bench-rl-", refundNo)).Text(rid).Text(ls[0].id).Int(kAccount).Int(1)
                .Int(total - (inclusive ? 0 : rtax)).Int(rtax).Int(total).Run();
          payment.Text(Id("bench-pay-", ++paymentNo)).Text(oid).Int(total).Text(method)
              .Text(voided ? "void" : "refund").Text(at).Int(kAccount).Text(sid).Text(at).Run();
          out.payments += 1;
          (voided ? out.voids : out.refunds) += 1;
        }
      }
      out.orders += todayOrders;
    }
    // The server numbers its next orders after the year's.
    Exec(db, "INSERT INTO order_counters (id, license_id, business_date, next_number) VALUES ('bench-counter', 1001, "
             "'GLOBAL', " + std::to_string(orderNo + 1) + ") ON CONFLICT(license_id, business_date) DO UPDATE SET "
             "next_number = excluded.next_number");
    Exec(db, "COMMIT");
    for (const auto& sql : indexes) Exec(db, sql);
    Exec(db, "PRAGMA journal_mode = WAL");
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
  sqlite3_close(db);
  {
    const auto recount = std::chrono::steady_clock::now();
    auto file = pos::db::Database::Open(dbFile);
    pos::db::rebuildOrderLineDayTotals(*file);
    std::printf("daily line totals counted in %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - recount).count());
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return out;
}

}  // namespace pos::bench
