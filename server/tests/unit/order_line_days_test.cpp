// The reports' daily line totals, refunded lines and hourly payment totals against the lines,
// refunds and payments themselves. Random sales with lines and payments, refunds (completed or
// not, edited, moved, removed, some made before their order or of units that are not whole
// numbers), voids, deletions, edited and moved lines and payments, products given another
// category, removed or added back, and rolled-back writes go straight into the tables (the
// totals follow whatever writes a row); then the dashboard's top products and categories and
// takings by method, the profit and loss, the reconciliation, the stock report and a product's
// statistics (which walk a product's lines of a period only when the totals vouch that no
// order is missed), over days, months, a year and spans to any instant, must answer exactly
// what they answer when they read the lines, refunds and payments alone; the products report
// sums a month's lines as a plain grouping of them does, and a staff member's takings by method
// over a day, a week and a month are those the payments of the orders they opened give. Stock
// movements and drawer movements are written, edited, moved and removed beside them: the
// products report's opening and closing stock from the kept daily stock changes must be the one
// the movements give, and each shift's figures from its kept running sums those its payments
// and movements give. Foreign keys are off, as in a file an older writer or a sync left with
// lines whose order or product is gone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>

#include "api/dto/report_dto.h"
#include "config/store.h"
#include "db/cash_sale_hours.h"
#include "db/migrate.h"
#include "db/order_day_lines.h"
#include "db/order_product_shares.h"
#include "db/payment_hour_totals.h"
#include "db/product_share_days.h"
#include "db/shift_figures.h"
#include "db/stock_change_days.h"
#include "repository/sales/shift_repository.h"
#include "service/reports/report_queries.h"
#include "service/reports/report_service.h"
#include "service/sales/shift_service.h"
#include "test_server.h"

namespace pos::service::line_days_test {

constexpr int64_t kShop = 1001;
constexpr int64_t kOtherShop = 1002;

class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    const char* old = std::getenv("TZ");
    if (old) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~LocalZone() {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

struct RolledBack {};

struct Shop {
  const char* zone;
  const char* opening;
  const char* closing;
};

class OrderLineDaysTest : public ::testing::TestWithParam<Shop> {
 protected:
  void SetUp() override {
    setenv("POS_LOCAL_SECRET_KEY", "line-days-test", 1);
    zone.emplace(GetParam().zone);
    path = (dir.path() / "pos.db").string();
    db = db::Database::Open(path);
    db::CheckVersionAndMigrate(*db, SystemTime());
    config::Init(*db, SystemTime());
    config::UpdateConfig(*db, "license_id", std::to_string(kShop));
    config::UpdateConfig(*db, "branch_opening_time", GetParam().opening);
    config::UpdateConfig(*db, "branch_closing_time", GetParam().closing);
    db->Exec("INSERT INTO staffs (id, license_id, name, password, role, status) VALUES ('ann', ?, 'Ann', 'x', "
             "'cashier', 'active')",
             {kShop});
    db->Exec("INSERT INTO staffs (id, license_id, name, password, role, status) VALUES ('bob', ?, 'Bob', 'x', "
             "'cashier', 'active')",
             {kShop});
    for (const char* shift : {"s1", "s2", "s3"})
      db->Exec("INSERT INTO shifts (id, staff_id, license_id, opened_at, status, opening_cash) VALUES "
               "(?, 'ann', ?, '2025-01-01 00:00:00.000000000+00:00', 'open', 1000)",
               {std::string(shift), kShop});
    db->Exec("PRAGMA foreign_keys = OFF");
    for (int c = 1; c <= 3; ++c)
      db->Exec("INSERT INTO categories (id, license_id, name) VALUES (?, ?, ?)",
               {"c" + std::to_string(c), kShop, "Category " + std::to_string(c)});
    for (int p = 1; p <= 8; ++p) AddProduct("p" + std::to_string(p), kShop);
    AddProduct("q1", kOtherShop);  // another shop's product, sold by this shop's lines too
  }
  void TearDown() override {
    zone.reset();
    unsetenv("POS_LOCAL_SECRET_KEY");
  }

  int64_t Pick(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); }
  bool Chance(int percent) { return Pick(1, 100) <= percent; }
  template <typename T>
  const T& OneOf(const std::vector<T>& v) {
    return v[Pick(0, static_cast<int64_t>(v.size()) - 1)];
  }

  // A product that keeps stock (so the stock report lists its sizes), with a category (or
  // none) and one or two sizes, some without a cost.
  void AddProduct(const std::string& id, int64_t shop) {
    db->Exec("INSERT INTO products (id, license_id, category_id, name, base_price, inventory_mode) VALUES (?, ?, ?, "
             "?, 100, 'track')",
             {id, shop, AnyCategory(), "Product " + id});
    const int64_t sizes = Pick(1, 2);
    for (int64_t v = 1; v <= sizes; ++v)
      db->Exec(
          "INSERT OR REPLACE INTO product_variants (id, license_id, product_id, name, selling_price, cost_price, "
          "is_default) VALUES (?, ?, ?, ?, 100, ?, ?)",
          {id + "v" + std::to_string(v), shop, id, "Size " + std::to_string(v),
           Chance(25) ? db::Value() : db::Value(Pick(0, 300)), v == 1 ? 1 : 0});
    // Each size's stock record, made at the start or later (the products report counts a
    // record only from the month it was made in).
    for (int64_t v = 1; v <= sizes; ++v)
      db->Exec("INSERT OR REPLACE INTO inventories (id, license_id, variant_id, stock, min_stock_alert, "
               "track_inventory, created_at) VALUES (?, ?, ?, ?, ?, 1, ?)",
               {"inv-" + id + "v" + std::to_string(v), shop, id + "v" + std::to_string(v), Pick(-20, 500),
                Pick(0, 30), Chance(70) ? "2024-12-01 00:00:00.000000000+00:00" : FormatDbTime(RandomInstant())});
  }
  db::Value AnyCategory() {
    switch (Pick(0, 4)) {
      case 0: return db::Value();
      case 1: return db::Value(std::string("c-gone"));
      default: return db::Value("c" + std::to_string(Pick(1, 3)));
    }
  }
  std::string AnyProduct() {
    return OneOf(
        std::vector<std::string>{"p1", "p1", "p1", "p2", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "q1", "gone"});
  }

  // An instant from 2025-01-01 over 430 days; one in five exactly on a day's first or last
  // nanosecond, where a whole day begins or ends.
  Time RandomInstant() {
    const Time base = *ParseTime("2025-01-01T00:00:00Z");
    const int64_t day = Pick(0, 429);
    const Time t = base + std::chrono::days(day);
    switch (Pick(0, 9)) {
      case 0: return t;
      case 1: return t + std::chrono::days(1) - std::chrono::nanoseconds(1);
      default: return t + std::chrono::nanoseconds(Pick(0, 86399999999999));
    }
  }

  // The name a line is sold under: p1 and p2 were renamed now and then, some lines of p3 carry
  // an empty one, the others always carry the same.
  std::string LineName(const std::string& product) {
    if (product == "p1" || product == "p2") return "Name " + std::to_string(Pick(1, 3));
    if (product == "p3" && Chance(10)) return "";
    return "Product " + product;
  }

  // A line's own time: mostly its order's (or a little later), now and then none, much later
  // (an edit) or any time at all (a device's clock), so that a product's statistics find its
  // lines of a period among those written around it, or learn that they cannot.
  db::Value LineTime(const std::optional<std::string>& orderCreated) {
    const std::optional<Time> at = orderCreated ? ParseTime(*orderCreated) : std::nullopt;
    if (!at || Chance(8)) return Chance(50) ? db::Value() : db::Value(FormatDbTime(RandomInstant()));
    if (Chance(5)) return db::Value(FormatDbTime(*at + std::chrono::hours(Pick(30, 200))));
    return db::Value(FormatDbTime(*at + std::chrono::seconds(Pick(0, 120))));
  }

  void InsertLine(const std::string& order, int64_t shop, const std::optional<std::string>& orderCreated) {
    const std::string id = "i" + std::to_string(++lastLine);
    const std::string product = AnyProduct();
    db::Value variant;
    switch (Pick(0, 3)) {
      case 0: break;
      case 1: variant = db::Value(std::string()); break;
      default: variant = db::Value(product + "v" + std::to_string(Pick(1, 2)));
    }
    const int64_t quantity = Pick(1, 5), total = quantity * Pick(50, 900);
    db->Exec(
        "INSERT INTO order_items (id, order_id, product_id, variant_id, quantity, price, sale_price, unit_cost, "
        "total, discount_amount, tax_amount, product_name, license_id, created_at) VALUES (?, ?, ?, ?, ?, 0, 0, ?, "
        "?, ?, ?, ?, ?, ?)",
        {id, order, product, variant, quantity, Chance(50) ? db::Value() : db::Value(Pick(0, 400)), total,
         Chance(70)   ? db::Value(int64_t{0})
         : Chance(50) ? db::Value()
                      : db::Value(Pick(0, total)),
         Chance(20) ? db::Value() : db::Value(Pick(0, total / 5)), LineName(product), shop, LineTime(orderCreated)});
    lines.push_back(id);
  }

  void InsertOrder(int64_t shop, const std::string& createdAt) {
    const std::string id = "o" + std::to_string(++lastOrder);
    const char* status =
        OneOf(std::vector<const char*>{"completed", "completed", "completed", "open", "voided", "cancelled"});
    // Takings of every shape a line's share is made from: an order discount, tax held in the
    // prices or added to them, rounding, a delivery fee; now and then one beyond what the kept
    // shares count exactly (its product's statistics then read the lines).
    const int64_t subtotal = Pick(100, 5000), discount = Chance(20) ? Pick(0, subtotal / 4) : 0,
                  tax = Chance(50) ? Pick(1, 400) : 0, rounding = Chance(20) ? Pick(-4, 4) : 0;
    const int64_t feeAmount = Chance(10) ? Pick(100, 500) : 0;
    const db::Value fee = feeAmount != 0 ? db::Value(feeAmount) : db::Value();
    int64_t grand = subtotal - discount + rounding + feeAmount + (Chance(50) ? 0 : tax);
    if (Chance(3)) grand = 5'000'000'000;
    db->Exec(
        "INSERT INTO orders (id, order_number, order_type, order_channel, order_context, status, payment_status, "
        "subtotal_amount, discount_amount, tax_amount, rounding_amount, delivery_fee, grand_total, net_total_amount, "
        "paid_amount, start_time, created_at, updated_at, business_date, license_id, shift_id, "
        "opened_by_user_id) VALUES (?, ?, 'in_shop', 'pos', 'counter', ?, 'paid', ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, "
        "substr(?, 1, 10), ?, 's1', ?)",
        {id, lastOrder, status, subtotal, discount, tax, rounding, fee, grand, grand, createdAt, createdAt, createdAt,
         createdAt, shop, Chance(70) ? "ann" : "bob"});
    for (int64_t n = Pick(0, 4); n > 0; --n) InsertLine(id, shop, createdAt);
    for (int64_t n = Pick(0, 3); n > 0; --n) InsertPayment(id, shop, createdAt);
    orders.push_back(id);
  }

  // A payment of an order, paid when it was made or some minutes later (or, for another
  // shop's order, at a time in another form), of any method, kind and status.
  void InsertPayment(const std::string& order, int64_t shop, const std::string& createdAt) {
    const std::string id = "pay" + std::to_string(++lastPayment);
    const Time at = ParseTime(createdAt).value_or(RandomInstant());
    const std::string paid = Chance(30)                        ? createdAt
                             : shop == kOtherShop && Chance(30) ? FormatRFC3339(at)
                                                                : FormatDbTime(at + std::chrono::seconds(Pick(0, 7200)));
    const int64_t amount = Pick(1, 3000);
    const std::string method = AnyMethod(), status = AnyPaymentStatus(), kind = AnyPaymentKind();
    db->Exec("INSERT INTO payments (id, order_id, amount, payment_method, status, kind, paid_at, license_id, shift_id) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {id, order, amount, method, status, kind, paid, shop, AnyShift()});
    payments.push_back(id);
    if (method != "cash" || kind != "payment") return;
    // The drawer takes a cash payment's tender in; every fourth gives change back out of it.
    const int64_t change = lastPayment % 4 == 0 ? 500 - amount % 500 : 0;
    db->Exec("INSERT INTO cash_movements (id, shift_id, license_id, type, purpose, amount, created_by_id, "
             "reference_id, created_at) VALUES (?, 's1', ?, 'sale', 'sale', ?, 'ann', ?, ?)",
             {"ds" + id, shop, amount + change, order, paid});
    if (change > 0)
      db->Exec("INSERT INTO cash_movements (id, shift_id, license_id, type, purpose, amount, created_by_id, "
               "reference_id, created_at) VALUES (?, 's1', ?, 'cash_out', 'order_change', ?, 'ann', ?, ?)",
               {"dc" + id, shop, change, order, paid});
  }
  std::string AnyShift() { return OneOf(std::vector<std::string>{"s1", "s2", "s2", "s3"}); }
  std::string AnyMethod() { return OneOf(std::vector<std::string>{"cash", "cash", "card", "card", "wallet", ""}); }
  std::string AnyPaymentStatus() {
    return OneOf(std::vector<std::string>{"completed", "completed", "completed", "pending", "refunded", "voided"});
  }
  std::string AnyPaymentKind() {
    return OneOf(std::vector<std::string>{"payment", "payment", "payment", "refund", "void", "deposit"});
  }

  // A completed (or other) refund of some units of a line, recorded some hours after its
  // order was made; now and then one recorded before it (a device's clock) or of units that
  // are not a whole number, which the reports then read from the refunds themselves.
  void InsertRefund() {
    const std::string line = OneOf(lines);
    const std::string id = "r" + std::to_string(++lastRefund);
    std::optional<std::string> order, created;
    db->QueryRow("SELECT o.id, o.created_at FROM order_items i JOIN orders o ON o.id = i.order_id WHERE i.id = ?",
                 {line}, [&](const db::Row& r) {
                   order = r.Text(0);
                   created = r.Text(1);
                 });
    if (!created) return;
    const Time at = ParseTime(*created).value_or(RandomInstant()) + std::chrono::minutes(Chance(2) ? -Pick(1, 3000)
                                                                                                   : Pick(1, 3000));
    db->Exec(
        "INSERT INTO order_refunds (id, order_id, license_id, shift_id, created_by_user_id, mode, status, reason, "
        "idempotency_key, subtotal_amount, tax_amount, total_amount, created_at) VALUES (?, ?, ?, 's1', 'ann', "
        "?, ?, 'r', ?, 0, ?, ?, ?)",
        {id, *order, kShop, Chance(80) ? "partial" : "order_void", Chance(85) ? "completed" : "pending", id, Pick(0, 50),
         Pick(0, 900), FormatDbTime(at)});
    if (Chance(25)) return;  // a refund by amount alone
    const int64_t total = Pick(0, 900);
    db->Exec(
        "INSERT INTO order_refund_lines (id, refund_id, order_item_id, license_id, quantity, subtotal_amount, "
        "tax_amount, discount_amount, total_amount, created_at) VALUES (?, ?, ?, ?, ?, 0, ?, 0, ?, ?)",
        {id + "l", id, line, kShop, AnyReturnedUnits(), Pick(0, total / 5), total, FormatDbTime(at)});
  }
  db::Value AnyReturnedUnits() {
    if (!Chance(3)) return db::Value(Pick(0, 7));
    return Chance(50) ? db::Value(2.5) : db::Value();
  }

  // A refund completed or set aside, moved in time or to the other shop, or removed; or one of
  // its lines given other units, moved to another line, or removed.
  void ChangeRefund() {
    const std::string refund = "r" + std::to_string(Pick(1, std::max<int64_t>(lastRefund, 1)));
    const std::string line = OneOf(lines);
    switch (Pick(0, 8)) {
      case 7:  // another amount given back, or the refund made a void
        db->Exec("UPDATE order_refunds SET total_amount = ?, mode = ? WHERE id = ?",
                 {Pick(0, 900), Chance(80) ? "partial" : "order_void", refund});
        break;
      case 0:
        db->Exec("UPDATE order_refunds SET status = ? WHERE id = ?",
                 {Chance(50) ? "completed" : "pending", refund});
        break;
      case 1:  // seldom, as a refund moved before its order's span sends the span's reports to the refunds
        if (Chance(25))
          db->Exec("UPDATE order_refunds SET created_at = ? WHERE id = ?", {FormatDbTime(RandomInstant()), refund});
        break;
      case 2:
        db->Exec("UPDATE order_refunds SET license_id = ? WHERE id = ?", {Chance(50) ? kShop : kOtherShop, refund});
        break;
      case 3: db->Exec("DELETE FROM order_refunds WHERE id = ?", {refund}); break;
      case 4:
        db->Exec("UPDATE order_refund_lines SET quantity = ? WHERE refund_id = ?", {AnyReturnedUnits(), refund});
        break;
      case 5: db->Exec("UPDATE order_refund_lines SET order_item_id = ? WHERE refund_id = ?", {line, refund}); break;
      case 6: db->Exec("DELETE FROM order_refund_lines WHERE refund_id = ?", {refund}); break;
      default:  // a second line of the refund, of another line of any order
        db->Exec(
            "INSERT INTO order_refund_lines (id, refund_id, order_item_id, license_id, quantity, subtotal_amount, "
            "tax_amount, discount_amount, total_amount) VALUES (?, ?, ?, ?, ?, 0, 0, 0, 0)",
            {refund + "l" + std::to_string(++lastRefundLine), refund, line, kShop, AnyReturnedUnits()});
    }
  }

  // One change of a random order, line or product, as a void, a deletion, an edit, a moved
  // line or a catalogue change makes it.
  void Change() {
    const std::string order = OneOf(orders), line = OneOf(lines);
    const std::string product = OneOf(std::vector<std::string>{"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "q1"});
    switch (Pick(0, 29)) {
      case 0: db->Exec("UPDATE orders SET status = 'voided' WHERE id = ?", {order}); break;
      case 1: db->Exec("UPDATE orders SET status = 'cancelled' WHERE id = ?", {order}); break;
      case 2: db->Exec("UPDATE orders SET status = 'completed' WHERE id = ?", {order}); break;
      case 3:
        db->Exec("UPDATE orders SET deleted_at = ? WHERE id = ?",
                 {Chance(70) ? db::Value(FormatDbTime(RandomInstant())) : db::Value(), order});
        break;
      case 4: db->Exec("DELETE FROM orders WHERE id = ?", {order}); break;
      case 5: db->Exec("UPDATE orders SET created_at = ? WHERE id = ?", {FormatDbTime(RandomInstant()), order}); break;
      case 6:
        db->Exec("UPDATE orders SET grand_total = grand_total + 1, order_notes = 'x' WHERE id = ?", {order});
        break;
      case 7: InsertLine(order, kShop, std::nullopt); break;
      case 8: db->Exec("DELETE FROM order_items WHERE id = ?", {line}); break;
      case 9:
        db->Exec("UPDATE order_items SET quantity = ?, total = ?, created_at = ? WHERE id = ?",
                 {Pick(1, 9), Pick(0, 5000), Chance(50) ? db::Value(FormatDbTime(RandomInstant())) : db::Value(), line});
        break;
      case 10:
        db->Exec("UPDATE order_items SET unit_cost = ?, discount_amount = ? WHERE id = ?",
                 {Chance(50) ? db::Value() : db::Value(Pick(0, 400)), Chance(30) ? db::Value() : db::Value(Pick(0, 40)),
                  line});
        break;
      case 11: db->Exec("UPDATE order_items SET product_id = ? WHERE id = ?", {AnyProduct(), line}); break;
      case 12:
        db->Exec("UPDATE order_items SET variant_id = ? WHERE id = ?",
                 {Chance(30) ? db::Value() : db::Value(product + "v1"), line});
        break;
      case 13: db->Exec("UPDATE order_items SET order_id = ? WHERE id = ?", {order, line}); break;
      case 14: db->Exec("UPDATE products SET category_id = ? WHERE id = ?", {AnyCategory(), product}); break;
      case 15:  // a product removed, or made again with the same id
        if (Chance(50)) db->Exec("DELETE FROM products WHERE id = ?", {product});
        else if (!db->QueryInt("SELECT COUNT(*) FROM products WHERE id = ?", {product}).value_or(0))
          db->Exec("INSERT INTO products (id, license_id, category_id, name, base_price, inventory_mode) VALUES "
                   "(?, ?, ?, ?, 1, 'track')",
                   {product, Chance(80) ? kShop : kOtherShop, AnyCategory(), "Again " + product});
        break;
      case 16:
        db->Exec("UPDATE products SET license_id = ? WHERE id = ?", {Chance(50) ? kShop : kOtherShop, product});
        break;
      case 17:
        db->Exec("UPDATE product_variants SET cost_price = ? WHERE id = ?",
                 {Chance(20) ? db::Value() : db::Value(Pick(0, 300)), product + "v1"});
        break;
      case 18: db->Exec("UPDATE products SET name = 'Renamed ' || id, base_price = 7 WHERE id = ?", {product}); break;
      case 19: ChangePayment(); break;
      case 20:  // a line renamed (a sync, a hand edit), or left with an empty name
        db->Exec("UPDATE order_items SET product_name = ? WHERE id = ?",
                 {Chance(20) ? std::string() : "Name " + std::to_string(Pick(1, 4)), line});
        break;
      case 21:
      case 22: ChangeRefund(); break;
      case 23:  // the tax or rounding of a sale corrected
        db->Exec("UPDATE orders SET tax_amount = ?, rounding_amount = ? WHERE id = ?", {Pick(0, 300), Pick(-4, 4), order});
        break;
      case 24:
      case 25: ChangeStock(); break;
      case 26:
      case 27: ChangeDrawer(); break;
      default: InsertRefund();
    }
  }

  // A payment refunded, voided, moved to another time, method, amount, order or shop, its
  // kind changed, deleted, or a new one taken for an old order.
  void ChangePayment() {
    if (payments.empty()) return;
    const std::string payment = OneOf(payments);
    switch (Pick(0, 8)) {
      case 0: db->Exec("UPDATE payments SET status = ? WHERE id = ?", {AnyPaymentStatus(), payment}); break;
      case 1: db->Exec("UPDATE payments SET kind = ? WHERE id = ?", {AnyPaymentKind(), payment}); break;
      case 2: db->Exec("UPDATE payments SET amount = ? WHERE id = ?", {Pick(1, 3000), payment}); break;
      case 3: db->Exec("UPDATE payments SET payment_method = ? WHERE id = ?", {AnyMethod(), payment}); break;
      case 4:
        db->Exec("UPDATE payments SET paid_at = ? WHERE id = ?", {FormatDbTime(RandomInstant()), payment});
        break;
      case 5:  // to the other shop, or back when its time is in this server's form
        db->Exec("UPDATE payments SET license_id = ? WHERE id = ? AND paid_at NOT LIKE '%T%'",
                 {Chance(70) ? kShop : kOtherShop, payment});
        break;
      case 6: db->Exec("DELETE FROM payments WHERE id = ?", {payment}); break;
      case 7: db->Exec("UPDATE payments SET shift_id = ? WHERE id = ?", {AnyShift(), payment}); break;
      default: {
        const std::string order = OneOf(orders);
        db->Exec("UPDATE payments SET refunded_amount = 1, order_id = ? WHERE id = ?", {order, payment});
        InsertPayment(order, kShop, FormatDbTime(RandomInstant()));
      }
    }
  }

  // A stock movement of a size's record (or of a record that is gone), as a sale, a purchase or
  // a count books it, at any time; now and then one of the other shop, some with times in a
  // form this server does not write or quantities that are not whole numbers.
  void InsertStock() {
    const std::string id = "m" + std::to_string(++lastStock);
    const bool other = Chance(5);
    const std::string record = "inv-" + OneOf(std::vector<std::string>{"p1v1", "p1v1", "p1v2", "p2v1", "p3v1", "p4v1",
                                                                       "p5v2", "q1v1", "gone"});
    const db::Value quantity = other && Chance(20) ? db::Value(2.5) : db::Value(Pick(-9, 9));
    const Time at = RandomInstant();
    db->Exec("INSERT INTO inventory_movements (id, inventory_id, license_id, type, quantity, reference, created_at, "
             "stock_after) VALUES (?, ?, ?, 'SALE', ?, 'r', ?, 0)",
             {id, record, other ? kOtherShop : kShop, quantity,
              other && Chance(50) ? FormatRFC3339(at) : FormatDbTime(at)});
  }
  // A stock movement's quantity, time, record or shop changed (a repair by hand, a sync), or the
  // movement removed.
  void ChangeStock() {
    if (lastStock == 0) return InsertStock();
    const std::string id = "m" + std::to_string(Pick(1, lastStock));
    switch (Pick(0, 5)) {
      case 0: db->Exec("UPDATE inventory_movements SET quantity = ? WHERE id = ?", {Pick(-9, 9), id}); break;
      case 1:
        db->Exec("UPDATE inventory_movements SET created_at = ? WHERE id = ?", {FormatDbTime(RandomInstant()), id});
        break;
      case 2: db->Exec("UPDATE inventory_movements SET inventory_id = 'inv-p2v1' WHERE id = ?", {id}); break;
      case 3: db->Exec("DELETE FROM inventory_movements WHERE id = ?", {id}); break;
      default: InsertStock();
    }
  }
  // A drawer movement of a shift of any type (one of a type no figure counts too), moved to
  // another shift or type, given another amount (now and then one that is not a whole number),
  // or removed.
  void ChangeDrawer() {
    const char* types[] = {"sale", "refund", "expense", "cash_in", "cash_out", "tip"};
    if (lastDrawer == 0 || Chance(60)) {
      // Only the third shift is given amounts that are not whole numbers: its figures are summed
      // from its rows, the others' from their kept sums.
      const std::string shift = AnyShift();
      // Every third is booked as change handed back, so that the reconciliation takes the
      // change of the sales (what their movements took in above the payments) into account.
      ++lastDrawer;
      db->Exec("INSERT INTO cash_movements (id, shift_id, license_id, type, purpose, amount, created_by_id, "
               "created_at) VALUES (?, ?, ?, ?, ?, ?, 'ann', ?)",
               {"d" + std::to_string(lastDrawer), shift, kShop, std::string(types[Pick(0, 5)]),
                std::string(lastDrawer % 3 == 0 ? "order_change" : "general"),
                shift == "s3" && Chance(20) ? db::Value(2.5) : db::Value(Pick(1, 5000)),
                FormatDbTime(RandomInstant())});
      return;
    }
    const std::string id = "d" + std::to_string(Pick(1, lastDrawer));
    switch (Pick(0, 3)) {
      case 0: db->Exec("UPDATE cash_movements SET amount = ? WHERE id = ?", {Pick(1, 5000), id}); break;
      case 1:
        db->Exec("UPDATE cash_movements SET shift_id = ? WHERE id = ? AND typeof(amount) = 'integer'", {AnyShift(), id});
        break;
      case 2:
        // Given another type and moved to the time of the last movement (most often another hour).
        db->Exec("UPDATE cash_movements SET type = ?, created_at = COALESCE((SELECT created_at FROM cash_movements "
                 "WHERE id = ?), created_at) WHERE id = ?",
                 {std::string(types[Pick(0, 5)]), "d" + std::to_string(lastDrawer), id});
        break;
      default: db->Exec("DELETE FROM cash_movements WHERE id = ?", {id});
    }
  }

  // Sales and changes in transactions of random sizes, 8 % rolled back; a few orders of another
  // shop, some with creation times in a form this server does not write.
  void Trade(int sales, int changes) {
    int made = 0, changed = 0;
    while (made < sales || changed < changes) {
      const bool rollback = Chance(8);
      try {
        db->WithTx([&] {
          for (int64_t n = Pick(1, 12); n > 0; --n) {
            if (made < sales && (changed >= changes || orders.empty() || lines.empty() || Chance(50))) {
              ++made;
              if (Chance(4))
                InsertOrder(kOtherShop, Chance(50) ? FormatRFC3339(RandomInstant()) : FormatDbTime(RandomInstant()));
              else InsertOrder(kShop, FormatDbTime(RandomInstant()));
              if (Chance(60)) InsertStock();
            } else if (changed < changes) {
              ++changed;
              Change();
            }
          }
          if (rollback) throw RolledBack{};
        });
      } catch (const RolledBack&) {
      }
    }
  }

  // A report from the totals and from the lines alone (a probe in the odd day steps the
  // totals aside).
  void ExpectSameReports(const std::string& what, const std::function<std::string()>& report) {
    const std::string fromTotals = report();
    db->Exec(
        "INSERT INTO order_line_day_orders (license_id, day, kind, key, order_count) VALUES (?, '~', 'p', "
        "'probe', 1)",
        {kShop});
    db->Exec("INSERT INTO payment_hour_totals (license_id, hour, payment_method, payment_count) VALUES (?, '~', "
             "'probe', 1)",
             {kShop});
    db->Exec("INSERT INTO stock_change_days (license_id, day, inventory_id, movements) VALUES (?, '~', 'probe', 1)",
             {kShop});
    db->Exec("INSERT INTO cash_sale_hours (license_id, hour, movements) VALUES (?, '~', 1)", {kShop});
    const std::string fromLines = report();
    db->Exec("DELETE FROM order_line_day_orders WHERE key = 'probe'");
    db->Exec("DELETE FROM payment_hour_totals WHERE payment_method = 'probe'");
    db->Exec("DELETE FROM stock_change_days WHERE inventory_id = 'probe'");
    db->Exec("DELETE FROM cash_sale_hours WHERE hour = '~' AND license_id = ?", {kShop});
    EXPECT_EQ(fromTotals, fromLines) << what;
  }

  // What the sales' drawer movements took in over spans that begin and end at such a movement
  // (or a nanosecond inside it), so that the part-hours at both edges hold movements: the
  // kept hourly sums and the movements of the edges give what the movements alone give.
  void ExpectCashTakenOfTheMovements(ReportService& reports) {
    std::vector<Time> times;
    db->Query("SELECT created_at FROM cash_movements WHERE type = 'sale' AND license_id = ? ORDER BY created_at",
              {kShop}, [&](const db::Row& r) {
                if (auto t = ParseTime(r.Text(0))) times.push_back(*t);
              });
    ASSERT_GT(times.size(), 20u);
    const auto oneNs = std::chrono::nanoseconds(1);
    // Picked apart from the trading's own draws, which stay as they were.
    std::mt19937_64 picks(times.size());
    std::uniform_int_distribution<size_t> any(0, times.size() - 1);
    for (int i = 0; i < 20; ++i) {
      Time a = times[any(picks)];
      Time b = times[any(picks)];
      if (b < a) std::swap(a, b);
      for (const auto& [from, to] : {std::pair{a, b}, std::pair{a + oneNs, b - oneNs}}) {
        if (to < from) continue;
        ExpectSameReports("cash the sales took in from " + FormatDbTime(from) + " to " + FormatDbTime(to), [&] {
          report::ReportScope scope{*db, kShop, reports.Calendar()};
          return std::to_string(report::loadCashSalesTaken(scope, {from, to}));
        });
      }
    }
  }

  // A top product's label is the greatest name its counted lines of the span carry.
  void ExpectLabelsOfTheLines(const api::dto::SalesDashboard& d, const std::string& what) {
    for (const auto& bucket : d.TopProducts) {
      const std::string name =
          db->QueryText("SELECT COALESCE(MAX(i.product_name), '') FROM orders o JOIN order_items i ON i.order_id = "
                        "o.id WHERE o.license_id = ? AND o.deleted_at IS NULL AND o.created_at >= ? AND "
                        "o.created_at <= ? AND o.status NOT IN ('cancelled', 'voided') AND i.product_id = ?",
                        {kShop, d.From, d.To, bucket.Key})
              .value_or("?");
      EXPECT_EQ(bucket.Label, name) << "label of " << bucket.Key << " on the dashboard of " << what;
    }
  }

  // The month's sales per product, summed from the lines as the products report states them.
  void ExpectProductSalesOfTheLines(ReportService& reports, const CivilDate& month) {
    const auto report = reports.GetProductSalesReport(month);
    const BusinessCalendar calendar = reports.Calendar();
    const CivilDate first = FirstOfMonth(month);
    std::map<std::string, std::pair<int64_t, int64_t>> sold;
    db->Query("SELECT i.product_id, SUM(i.quantity), SUM(i.total - COALESCE(i.discount_amount, 0)) FROM orders o "
              "JOIN order_items i ON i.order_id = o.id WHERE o.license_id = ? AND o.deleted_at IS NULL AND "
              "o.created_at >= ? AND o.created_at < ? AND o.status = 'completed' AND i.license_id = o.license_id "
              "GROUP BY i.product_id",
              {kShop, calendar.DayStart(first), calendar.DayStart(AddMonths(first, 1))},
              [&](const db::Row& r) { sold[r.Text(0)] = {r.Int(1), r.Int(2)}; });
    for (const auto& item : report.Items) {
      auto it = sold.find(item.ProductID);
      const auto expected = it == sold.end() ? std::pair<int64_t, int64_t>{0, 0} : it->second;
      EXPECT_EQ(item.TotalQuantity, expected.first) << item.ProductID << " in " << report.Month;
      EXPECT_EQ(item.SalesTotal, expected.second) << item.ProductID << " in " << report.Month;
    }
  }

  // A product's statistics, or the refusal they answer with (a product removed meanwhile).
  std::string StatsOf(ReportService& reports, const std::string& product, const std::optional<CivilDate>& from,
                      const CivilDate& to) {
    try {
      return api::dto::ToJson(reports.GetProductStats(product, from, to)).dump();
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  // A staff member's takings by method over [from, to] as the sales reports state them, and
  // as the payments and their orders give them.
  static std::string TakingsOf(const std::vector<api::dto::PaymentBreakdownEntry>& entries) {
    std::string out;
    for (const auto& e : entries)
      out += e.PaymentMethod + ":" + std::to_string(e.PaymentsTotal) + ":" + std::to_string(e.RefundsTotal) + ":" +
             std::to_string(e.NetTotal) + ";";
    return out;
  }
  std::string TakingsOfThePayments(const std::string& staff, Time from, Time to) {
    std::string out;
    db->Query("SELECT p.payment_method, SUM(CASE WHEN p.kind = 'payment' AND p.status = 'completed' THEN p.amount "
              "ELSE 0 END), SUM(CASE WHEN p.kind IN ('refund', 'void') OR p.status IN ('refunded', 'voided') THEN "
              "p.amount ELSE 0 END) FROM payments p JOIN orders o ON o.id = p.order_id WHERE p.license_id = ? AND "
              "p.paid_at >= ? AND p.paid_at <= ? AND o.opened_by_user_id = ? GROUP BY p.payment_method",
              {kShop, from, to, staff}, [&](const db::Row& r) {
                out += r.Text(0) + ":" + std::to_string(r.Int(1)) + ":" + std::to_string(r.Int(2)) + ":" +
                       std::to_string(r.Int(1) - r.Int(2)) + ";";
              });
    return out;
  }
  void ExpectStaffTakingsOfThePayments(ReportService& reports, const CivilDate& day) {
    const BusinessCalendar calendar = reports.Calendar();
    const CivilDate monday = AddDays(day, -((Weekday(day) + 6) % 7)), first = FirstOfMonth(day);
    const CivilDate last{first.year, first.month, DaysInMonth(first.year, first.month)};
    for (const std::string staff : {"ann", "bob"}) {
      EXPECT_EQ(TakingsOf(reports.GetDailySalesReport(day, staff).PaymentBreakdown),
                TakingsOfThePayments(staff, calendar.DayStart(day), calendar.DayEnd(day)))
          << staff << " on " << FormatCivilDate(day);
      EXPECT_EQ(TakingsOf(reports.GetWeeklyCurrentUserReport(day, staff).PaymentBreakdown),
                TakingsOfThePayments(staff, calendar.DayStart(monday), calendar.DayEnd(AddDays(monday, 6))))
          << staff << " in the week of " << FormatCivilDate(day);
      EXPECT_EQ(TakingsOf(reports.GetMonthlySalesReport(day, staff).PaymentBreakdown),
                TakingsOfThePayments(staff, calendar.DayStart(first), calendar.DayEnd(last)))
          << staff << " in the month of " << FormatCivilDate(day);
    }
  }

  // Each shift's figures from its kept running sums are those summed from its payments and drawer
  // movements (with a trigger of the sums missing, the figures are summed from the rows).
  void ExpectShiftFiguresOfTheRows() {
    ManualTimeSource clock(*ParseTime("2026-06-01T00:00:00Z"));
    repository::ShiftRepository shifts(db, clock);
    repository::ShiftPaymentTotals payments(db);
    auto figures = [&] {
      std::string out;
      for (const char* shift : {"s1", "s2", "s3"}) {
        syncShiftAggregates(shifts, payments, kShop, shift);
        db->QueryRow("SELECT total_sales, total_refunds, total_expenses, total_cash_in, total_cash_out, "
                     "total_card_payments, expected_cash FROM shifts WHERE id = ?",
                     {std::string(shift)}, [&](const db::Row& r) {
                       for (int i = 0; i < r.Count(); ++i) out += r.Text(i) + ",";
                     });
        out += ";";
      }
      return out;
    };
    const std::string kept = figures();
    db->Exec("DROP TRIGGER " + db::ShiftFigureTriggers()[1]);
    EXPECT_EQ(kept, figures());
    db::rebuildShiftFigures(*db);
    EXPECT_EQ(kept, figures());
  }

  void CompareLineReports(int spans) {
    auto dump = [](const auto& dto) { return api::dto::ToJson(dto).dump(); };
    ManualTimeSource clock(RandomInstant());
    ReportService reports(db, clock, db::Database::OpenReadOnly(path));
    const CivilDate first = *ParseCivilDate("2025-01-01");
    for (int i = 0; i < spans; ++i) {
      const CivilDate day = AddDays(first, static_cast<long>(Pick(0, 420)));
      const CivilDate from = AddDays(day, -std::vector<long>{0, 1, 6, 30, 90}[i % 5]);
      const std::string name = FormatCivilDate(from) + " to " + FormatCivilDate(day);
      for (const char* product : {"p1", "p2", "p3"})
        ExpectSameReports(std::string("statistics of ") + product + " " + name,
                          [&] { return StatsOf(reports, product, from, day); });
      ExpectProductSalesOfTheLines(reports, day);
      ExpectSameReports("products of the month of " + FormatCivilDate(day),
                        [&] { return dump(reports.GetProductSalesReport(day)); });
      ExpectStaffTakingsOfThePayments(reports, day);
      ExpectSameReports("dashboard " + name, [&] { return dump(reports.GetSalesDashboard(from, day)); });
      ExpectLabelsOfTheLines(reports.GetSalesDashboard(from, day), name);
      ExpectSameReports("profit and loss " + name, [&] { return dump(reports.GetProfitLoss(from, day)); });
      const Time start = RandomInstant(), end = start + std::chrono::hours(Pick(0, 24 * 40)) + std::chrono::seconds(Pick(0, 3600));
      ExpectSameReports("reconciliation " + FormatDbTime(start) + " to " + FormatDbTime(end),
                        [&] { return dump(reports.GetReconciliationReport(start, end)); });
      // The change figure's own input, which the reconciliation bounds by the change booked out.
      ExpectSameReports("cash the sales took in from " + FormatDbTime(start) + " to " + FormatDbTime(end), [&] {
        report::ReportScope scope{*db, kShop, reports.Calendar()};
        return std::to_string(report::loadCashSalesTaken(scope, {start, end}));
      });
      clock.Set(RandomInstant());
      const int days = std::vector<int>{1, 7, 30, 365, 500}[i % 5];
      ExpectSameReports("stock of " + std::to_string(days) + " days to " + FormatDbTime(clock.Now()),
                        [&] { return dump(reports.GetStockReport(days, 14)); });
    }
    const CivilDate a = *ParseCivilDate("2025-01-01"), b = *ParseCivilDate("2025-12-31");
    for (const char* product : {"p1", "p2", "p3", "p4"}) {
      ExpectSameReports(std::string("statistics of ") + product + " over a year",
                        [&] { return StatsOf(reports, product, a, b); });
      ExpectSameReports(std::string("statistics of ") + product + " of all time",
                        [&] { return StatsOf(reports, product, std::nullopt, AddDays(b, 60)); });
    }
    ExpectSameReports("dashboard of a year", [&] { return dump(reports.GetSalesDashboard(a, b)); });
    ExpectLabelsOfTheLines(reports.GetSalesDashboard(a, b), "a year");
    ExpectSameReports("profit and loss of a year", [&] { return dump(reports.GetProfitLoss(a, b)); });
    ExpectShiftFiguresOfTheRows();
    ExpectCashTakenOfTheMovements(reports);
    ExpectSameReports("reconciliation of a year", [&] {
      return dump(reports.GetReconciliationReport(*ParseTime("2025-01-01T00:00:00Z"), *ParseTime("2025-12-31T23:59:59Z")));
    });
  }

  // The upgrade refuses a file whose rows name a parent that is gone, so the file the version
  // before leaves behind has none: the lines, refunds and products a sync left orphaned go.
  void RemoveOrphans() {
    for (;;) {
      std::vector<std::pair<std::string, int64_t>> orphans;
      db->Query("PRAGMA foreign_key_check", {},
                [&](const db::Row& r) { orphans.emplace_back(r.Text(0), r.Int(1)); });
      if (orphans.empty()) return;
      for (const auto& [table, rowid] : orphans) db->Exec("DELETE FROM " + table + " WHERE rowid = ?", {rowid});
    }
  }

  // The totals kept step by step are the totals counted afresh.
  void ExpectTotalsRecounted() {
    auto rows = [&](const std::string& sql) {
      std::vector<std::string> out;
      db->Query(sql, {}, [&](const db::Row& r) {
        std::string text;
        for (int i = 0; i < r.Count(); ++i) text += r.Text(i) + "|";
        out.push_back(text);
      });
      return out;
    };
    const std::string sums = "SELECT license_id, day, product_id, variant_key, " + db::LineDayFigureColumns() +
                             " FROM order_line_day_totals WHERE line_count <> 0 ORDER BY 1, 2, 3, 4";
    const std::string counts =
        "SELECT license_id, day, kind, key, order_count FROM order_line_day_orders WHERE order_count <> 0 "
        "ORDER BY 1, 2, 3, 4";
    const std::string takings = "SELECT license_id, hour, payment_method, " + db::PaymentHourFigureColumns() +
                                " FROM payment_hour_totals WHERE payment_count <> 0 ORDER BY 1, 2, 3";
    const std::string returns =
        "SELECT item_id, license_id, order_created_at, order_status, order_live, product_id, variant_id, quantity, "
        "unit_cost, returned, typeof(returned), odd_quantities, first_refund_at FROM order_line_returns ORDER BY 1";
    const std::string shares =
        "SELECT license_id, product_id, created_at, order_id, line_id, variant_id, quantity, returned, net, "
        "unit_cost, unsure FROM order_product_shares ORDER BY order_id, position";
    const std::string shareDays = "SELECT license_id, product_id, period, variant_key, orders, " +
                                  db::ShareDayFigureColumns() +
                                  " FROM order_product_share_days WHERE lines <> 0 OR orders <> 0 ORDER BY 1, 2, 3, 4";
    const std::string stockDays =
        "SELECT license_id, day, inventory_id, quantity, typeof(quantity), movements, odd FROM stock_change_days "
        "WHERE movements <> 0 ORDER BY 1, 2, 3";
    const std::string shiftSums =
        "SELECT shift_id, source, license_id, status, kind, method, amount, typeof(amount), odd FROM shift_figures "
        "WHERE amount <> 0 OR odd <> 0 ORDER BY 1, 2, 3, 4, 5, 6";
    const std::string cashSales =
        "SELECT license_id, hour, taken, typeof(taken), movements, odd FROM cash_sale_hours WHERE movements <> 0 "
        "ORDER BY 1, 2";
    const auto keptSums = rows(sums), keptCounts = rows(counts), keptTakings = rows(takings),
               keptReturns = rows(returns), keptShares = rows(shares), keptShareDays = rows(shareDays),
               keptStockDays = rows(stockDays), keptShiftSums = rows(shiftSums), keptCashSales = rows(cashSales);
    db::rebuildOrderLineDayTotals(*db);
    db::rebuildPaymentHourTotals(*db);
    db::rebuildOrderLineReturns(*db);
    db::rebuildOrderProductShares(*db);
    db::rebuildStockChangeDays(*db);
    db::rebuildShiftFigures(*db);
    db::rebuildCashSaleHours(*db);
    EXPECT_EQ(keptSums, rows(sums));
    EXPECT_EQ(keptCounts, rows(counts));
    EXPECT_EQ(keptTakings, rows(takings));
    EXPECT_EQ(keptReturns, rows(returns));
    EXPECT_FALSE(keptReturns.empty());
    EXPECT_EQ(keptShares, rows(shares));
    EXPECT_EQ(keptShareDays, rows(shareDays));
    EXPECT_EQ(keptStockDays, rows(stockDays));
    EXPECT_EQ(keptShiftSums, rows(shiftSums));
    EXPECT_EQ(keptCashSales, rows(cashSales));
    EXPECT_GT(keptShares.size(), 100u);
    EXPECT_GT(keptShareDays.size(), 100u);
    EXPECT_GT(keptStockDays.size(), 100u);
    EXPECT_GT(keptShiftSums.size(), 10u);
    EXPECT_GT(keptCashSales.size(), 10u);
    EXPECT_GT(keptTakings.size(), 100u);
    EXPECT_GT(keptSums.size(), 100u);
    // Nothing below zero: a count that went negative would be a line taken away twice.
    EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM order_line_day_orders WHERE order_count < 0"), 0);
    EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM order_product_share_days WHERE orders < 0 OR lines < 0"), 0);
    EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM stock_change_days WHERE movements < 0 OR odd < 0"), 0);
    EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM cash_sale_hours WHERE movements < 0 OR odd < 0"), 0);
  }

  std::optional<LocalZone> zone;
  test::TempDir dir;
  std::string path;
  std::shared_ptr<db::Database> db;
  std::mt19937_64 rng{20251216};
  int64_t lastOrder = 0, lastLine = 0, lastRefund = 0, lastRefundLine = 0, lastPayment = 0, lastStock = 0,
          lastDrawer = 0;
  std::vector<std::string> orders, lines, payments;
};

TEST_P(OrderLineDaysTest, LineReportsFromTheTotalsEqualLineReportsFromTheLines) {
  Trade(700, 900);
  // The shop's own totals answer: none of its lines sits in the odd day; the other shop's do.
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM order_line_day_orders WHERE license_id = ? AND day = '~' AND "
                         "order_count <> 0",
                         {kShop}),
            0);
  EXPECT_GT(db->QueryInt("SELECT COUNT(*) FROM order_line_day_orders WHERE license_id = ? AND day = '~' AND "
                         "order_count <> 0",
                         {kOtherShop}),
            0);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM payment_hour_totals WHERE license_id = ? AND hour = '~' AND "
                         "payment_count <> 0",
                         {kShop}),
            0);
  EXPECT_GT(db->QueryInt("SELECT COUNT(*) FROM payment_hour_totals WHERE license_id = ? AND hour = '~' AND "
                         "payment_count <> 0",
                         {kOtherShop}),
            0);
  CompareLineReports(20);
  ExpectTotalsRecounted();

  // The statistics read the kept shares (a share changed by hand is seen), and an order beyond
  // what they count exactly sends its products' statistics to the lines.
  EXPECT_GT(db->QueryInt("SELECT COUNT(*) FROM order_product_shares WHERE unsure = 1 AND license_id = ?", {kShop}), 0);
  ManualTimeSource clock(*ParseTime("2026-06-01T00:00:00Z"));
  ReportService reports(db, clock, db::Database::OpenReadOnly(path));
  const CivilDate a = *ParseCivilDate("2025-01-01"), b = *ParseCivilDate("2025-12-31");
  const std::string sold =
      db->QueryText("SELECT s.product_id FROM order_product_shares s JOIN products p ON p.id = s.product_id AND "
                    "p.license_id = s.license_id AND p.deleted_at IS NULL WHERE s.license_id = ? AND s.created_at >= "
                    "'2025-01-01' AND s.created_at < '2026-01-01' GROUP BY s.product_id ORDER BY COUNT(*) DESC LIMIT 1",
                    {kShop})
          .value_or("");
  ASSERT_FALSE(sold.empty());
  db->Exec("DELETE FROM order_product_shares WHERE product_id = ? AND unsure = 1", {sold});
  const std::string kept = StatsOf(reports, sold, a, b);
  db->Exec("UPDATE order_product_shares SET net = net + 1 WHERE product_id = ?", {sold});
  EXPECT_NE(StatsOf(reports, sold, a, b), kept);
  db::rebuildOrderProductShares(*db);
  ExpectSameReports("statistics of " + sold + " over a year", [&] { return StatsOf(reports, sold, a, b); });

  // Amounts no sale makes, and a quantity past 64 bits of units: the writes stand, and the
  // statistics of their product read the lines.
  db->WithTx([&] {
    db->Exec("INSERT INTO orders (id, order_number, order_type, order_channel, order_context, status, payment_status, "
             "subtotal_amount, discount_amount, tax_amount, rounding_amount, grand_total, net_total_amount, "
             "paid_amount, start_time, created_at, updated_at, license_id, shift_id, opened_by_user_id) VALUES "
             "('huge', 999999, 'in_shop', 'pos', 'counter', 'completed', 'paid', 9223372036854775807, 0, 1, 0, "
             "9223372036854775807, 0, 0, '2025-06-01 10:00:00.000000000+00:00', "
             "'2025-06-01 10:00:00.000000000+00:00', '2025-06-01 10:00:00.000000000+00:00', ?, 's1', 'ann')",
             {kShop});
    for (const char* line : {"huge1", "huge2"})
      db->Exec("INSERT INTO order_items (id, order_id, product_id, quantity, price, sale_price, total, "
               "discount_amount, tax_amount, unit_cost, license_id, product_name) VALUES (?, 'huge', 'p2', "
               "9223372036854775807, 0, 0, 9223372036854775807, 0, 9223372036854775807, 9223372036854775807, ?, "
               "'Huge')",
               {line, kShop});
    db->Exec("INSERT INTO order_refunds (id, order_id, license_id, shift_id, created_by_user_id, mode, status, reason, "
             "idempotency_key, subtotal_amount, tax_amount, total_amount, created_at) VALUES ('huge-r', 'huge', ?, "
             "'s1', 'ann', 'partial', 'completed', 'r', 'huge-r', 0, 0, 9223372036854775807, "
             "'2025-06-02 10:00:00.000000000+00:00')",
             {kShop});
  });
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM order_product_shares WHERE order_id = 'huge' AND unsure = 1"), 2);
  ExpectSameReports("statistics of p2 with a sale past every bound", [&] { return StatsOf(reports, "p2", a, b); });

  // A stock movement of a quantity that is not a whole number, and one past 64 bits of units:
  // the products report then reads the movements, which it sums as it always did.
  const CivilDate june = *ParseCivilDate("2025-06-15");
  auto products = [&]() -> std::string {
    try {
      return api::dto::ToJson(reports.GetProductSalesReport(june)).dump();
    } catch (const std::exception& e) {
      return e.what();
    }
  };
  db->Exec("INSERT INTO inventory_movements (id, inventory_id, license_id, type, quantity, reference, created_at, "
           "stock_after) VALUES ('odd', 'inv-p1v1', ?, 'SALE', 2.5, 'r', '2025-07-03 10:00:00.000000000+00:00', 0)",
           {kShop});
  EXPECT_EQ(db->QueryInt("SELECT odd FROM stock_change_days WHERE license_id = ? AND day = '2025-07-03' AND "
                         "inventory_id = 'inv-p1v1'",
                         {kShop}),
            1);
  ExpectSameReports("products of June beside a quantity that is not whole", products);
  db->Exec("DELETE FROM inventory_movements WHERE id = 'odd'");
  for (const char* id : {"big1", "big2"})
    db->Exec("INSERT INTO inventory_movements (id, inventory_id, license_id, type, quantity, reference, created_at, "
             "stock_after) VALUES (?, 'inv-p4v1', ?, 'SALE', 9223372036854775000, 'r', "
             "'2025-08-03 10:00:00.000000000+00:00', 0)",
             {std::string(id), kShop});
  EXPECT_EQ(db->QueryText("SELECT typeof(quantity) FROM stock_change_days WHERE license_id = ? AND day = "
                          "'2025-08-03' AND inventory_id = 'inv-p4v1'",
                          {kShop}),
            "real");
  EXPECT_NE(products().find("too large"), std::string::npos) << "as the movements give it";
}

TEST_P(OrderLineDaysTest, AShopFromTheVersionBeforeHasItsLineTotalsCountedAtStart) {
  for (const auto& trigger : db::OrderLineDayTriggers()) db->Exec("DROP TRIGGER " + trigger);
  db->Exec("DROP TABLE order_line_day_totals");
  db->Exec("DROP TABLE order_line_day_orders");
  for (const auto& trigger : db::PaymentHourTriggers()) db->Exec("DROP TRIGGER " + trigger);
  db->Exec("DROP TABLE payment_hour_totals");
  for (const auto& trigger : db::OrderLineReturnTriggers()) db->Exec("DROP TRIGGER " + trigger);
  db->Exec("DROP TABLE order_line_returns");
  for (const auto& trigger : db::ProductShareDayTriggers()) db->Exec("DROP TRIGGER " + trigger);
  db->Exec("DROP TABLE order_product_share_days");
  for (const auto& trigger : db::OrderProductShareTriggers()) db->Exec("DROP TRIGGER " + trigger);
  db->Exec("DROP TABLE order_product_shares");
  for (const auto& trigger : db::StockChangeDayTriggers()) db->Exec("DROP TRIGGER " + trigger);
  db->Exec("DROP TABLE stock_change_days");
  for (const auto& trigger : db::ShiftFigureTriggers()) db->Exec("DROP TRIGGER " + trigger);
  db->Exec("DROP TABLE shift_figures");
  for (const auto& trigger : db::CashSaleHourTriggers()) db->Exec("DROP TRIGGER " + trigger);
  db->Exec("DROP TABLE cash_sale_hours");
  db->Exec("UPDATE configs SET value = '45' WHERE key = 'db_version'");
  Trade(450, 250);
  RemoveOrphans();
  EXPECT_GT(db->QueryInt("SELECT COUNT(*) FROM order_items"), 100) << "the upgrade counts lines";
  db::CheckVersionAndMigrate(*db, SystemTime());
  db->Exec("PRAGMA foreign_keys = OFF");
  EXPECT_EQ(db->QueryText("SELECT value FROM configs WHERE key = 'db_version'"), std::to_string(db::kSchemaVersion));
  Trade(100, 300);  // and kept in step from then on
  CompareLineReports(5);
  ExpectTotalsRecounted();

  // A later version that rebuilds the tables the triggers read keeps them all working.
  for (const auto& table : db::SchemaCreationList())
    if (table.name == "orders" || table.name == "order_items" || table.name == "products" || table.name == "payments")
      db::RebuildTable(*db, table);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE '%line%day%'"),
            static_cast<int64_t>(db::OrderLineDayTriggers().size()));
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE '%payments_hour%'"),
            static_cast<int64_t>(db::PaymentHourTriggers().size()));
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE '%line_returns%'"),
            static_cast<int64_t>(db::OrderLineReturnTriggers().size()));
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'trg_order_shares%'"),
            static_cast<int64_t>(db::OrderProductShareTriggers().size()));
  for (const auto* triggers : {&db::ProductShareDayTriggers(), &db::StockChangeDayTriggers(), &db::ShiftFigureTriggers(),
                               &db::CashSaleHourTriggers()})
    for (const auto& trigger : *triggers)
      EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = ?", {trigger}), 1)
          << trigger;
  db->Exec("PRAGMA foreign_keys = OFF");
  Trade(100, 300);
  ExpectTotalsRecounted();

  // A file of this version whose trigger went missing is recounted at the next start.
  db->Exec("DROP TRIGGER trg_order_lines_day_delete");
  db->Exec("DROP TRIGGER trg_payments_hour_totals_update");
  db->Exec("DROP TRIGGER trg_line_returns_refund_update");
  db->Exec("DROP TRIGGER trg_order_shares_refund_lines_insert");
  db->Exec("DROP TRIGGER " + db::ProductShareDayTriggers()[2]);
  db->Exec("DROP TRIGGER " + db::StockChangeDayTriggers()[1]);
  db->Exec("DROP TRIGGER " + db::ShiftFigureTriggers()[4]);
  db->Exec("DROP TRIGGER " + db::CashSaleHourTriggers()[1]);
  db->Exec("DELETE FROM inventory_movements WHERE rowid IN (SELECT rowid FROM inventory_movements LIMIT 30)");
  db->Exec("DELETE FROM cash_movements WHERE rowid IN (SELECT rowid FROM cash_movements LIMIT 10)");
  db->Exec("UPDATE order_refunds SET status = 'pending' WHERE rowid IN (SELECT rowid FROM order_refunds LIMIT 20)");
  db->Exec("UPDATE payments SET status = 'refunded' WHERE rowid IN (SELECT rowid FROM payments LIMIT 50)");
  db->Exec("DELETE FROM order_items WHERE rowid IN (SELECT rowid FROM order_items LIMIT 50)");
  db::CheckVersionAndMigrate(*db, SystemTime());
  db->Exec("PRAGMA foreign_keys = OFF");
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE name = 'trg_order_lines_day_delete'"), 1);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE name = 'trg_payments_hour_totals_update'"), 1);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE name = 'trg_order_shares_refund_lines_insert'"), 1);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE name = 'trg_line_returns_refund_update'"), 1);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE name = ?", {db::ProductShareDayTriggers()[2]}), 1);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE name = ?", {db::StockChangeDayTriggers()[1]}), 1);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE name = ?", {db::ShiftFigureTriggers()[4]}), 1);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE name = ?", {db::CashSaleHourTriggers()[1]}), 1);
  CompareLineReports(5);
  ExpectTotalsRecounted();
}

INSTANTIATE_TEST_SUITE_P(Shops, OrderLineDaysTest,
                         ::testing::Values(Shop{"America/St_Johns", "08:00", "02:15"}, Shop{"UTC", "", ""}),
                         [](const auto& info) { return info.index == 0 ? "HalfHourZoneAt0215" : "UtcCalendarDays"; });

}  // namespace pos::service::line_days_test
