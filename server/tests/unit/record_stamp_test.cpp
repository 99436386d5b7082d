// Stored times come from the clock handed to the services and repositories: a shop day run
// under a manual clock (a shift, a catalogue, a sale, an edit, a close) leaves only the
// clock's readings in the database, never the machine's time.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "config/store.h"
#include "db/migrate.h"
#include "db/schema.h"
#include "repository/category_repository.h"
#include "repository/product_repository.h"
#include "repository/shift_repository.h"
#include "repository/staff_repository.h"
#include "service/order_service.h"
#include "service/shift_service.h"
#include "test_server.h"
#include "util/clock.h"

namespace pos::service {
namespace {

Time StampAt(const char* utc) { return *ParseTime(utc); }

class RecordStampTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("POS_LOCAL_SECRET_KEY", "record-stamp-test", 1);
    db = db::Database::Open((dir.path() / "pos.db").string());
    db::CheckVersionAndMigrate(*db);
    config::Init(*db);
    config::UpdateConfig(*db, "license_id", "1001");
    // The set-up rows above were written before the shop day: only what follows is checked.
    db->Exec("UPDATE configs SET created_at = NULL, updated_at = NULL");
    db->Exec(
        "INSERT INTO staffs (id, license_id, name, password, role, status) VALUES ('ann', 1001, 'Ann', 'x', "
        "'cashier', 'active')");
    sales = SalesDeps::Over(db, clock);
    shifts = std::make_shared<ShiftService>(db, sales.shifts, std::make_shared<repository::StaffRepository>(db, clock),
                                            sales.shiftTotals, clock);
    orders = std::make_shared<OrderService>(sales);
  }
  void TearDown() override { unsetenv("POS_LOCAL_SECRET_KEY"); }

  // Every value of every declared time column, by "table.column".
  std::vector<std::pair<std::string, Time>> StoredTimes() {
    std::vector<std::pair<std::string, Time>> out;
    for (const auto& table : db::SchemaCreationList()) {
      for (const auto& col : table.columns) {
        if (col.type != "datetime") continue;
        db->Query("SELECT " + col.name + " FROM " + table.name + " WHERE " + col.name + " IS NOT NULL", {},
                  [&](const db::Row& r) { out.emplace_back(table.name + "." + col.name, r.TimeAt(0)); });
      }
    }
    return out;
  }

  // Moves the clock on and notes the reading.
  void Advance(std::chrono::seconds by) {
    clock.Advance(by);
    readings.insert(clock.Now());
  }

  test::TempDir dir;
  std::shared_ptr<db::Database> db;
  ManualTimeSource clock{StampAt("2026-03-01T08:00:00Z")};
  std::set<Time> readings{clock.Now()};
  SalesDeps sales;
  std::shared_ptr<ShiftService> shifts;
  std::shared_ptr<OrderService> orders;
};

TEST_F(RecordStampTest, EveryStoredTimeOfAShopDayIsAReadingOfTheHandedClock) {
  const Time opened = clock.Now();
  auto shift = shifts->OpenShift("ann", 5000, std::nullopt, std::nullopt);

  Advance(std::chrono::minutes(3));
  const Time catalogued = clock.Now();
  repository::CategoryRepository categories(db, clock);
  model::Category drinks;
  drinks.LicenseID = 1001;
  drinks.Name = "Drinks";
  categories.Create(drinks);
  repository::ProductRepository products(db, clock);
  model::Product tea;
  tea.LicenseID = 1001;
  tea.Name = "Tea";
  tea.BasePrice = 900;
  tea.CategoryID = drinks.ID;
  model::ProductVariant cup;
  cup.LicenseID = 1001;
  cup.Name = "Cup";
  cup.SellingPrice = 900;
  cup.IsDefault = true;
  tea.ProductVariants = std::vector<model::ProductVariant>{cup};
  products.Create(tea);

  Advance(std::chrono::minutes(7));
  const Time sold = clock.Now();
  model::Order order;
  order.LicenseID = 1001;
  order.OrderType = model::kOrderTypeInShop;
  order.OrderChannel = model::kOrderChannelPOS;
  order.OrderContext = model::kOrderContextCounter;
  order.OpenedByUserID = "ann";
  order.ShiftID = shift.ID;
  order.StartTime = clock.Now();
  model::OrderItem line;
  line.LicenseID = 1001;
  line.ProductID = tea.ID;
  line.VariantID = (*tea.ProductVariants)[0].ID;
  line.ProductName = "Tea";
  line.Quantity = 2;
  order.Items = std::vector<model::OrderItem>{line};
  model::Payment cash;
  cash.LicenseID = 1001;
  cash.PaymentMethod = model::kPaymentMethodCash;
  cash.ShiftID = shift.ID;
  cash.SettleRemaining = true;
  auto stored = orders->CreateWithPayments(order, {cash});
  ASSERT_EQ(stored.Status, model::kOrderStatusCompleted);

  Advance(std::chrono::minutes(20));
  const Time edited = clock.Now();
  drinks.Name = "Hot drinks";
  categories.Update(drinks);

  Advance(std::chrono::hours(9));
  const Time closed = clock.Now();
  shifts->CloseShift(shift.ID, 6800, std::nullopt);

  // Each record carries the reading of the moment it was written.
  auto timeOf = [&](const std::string& sql) {
    Time t{};
    db->QueryRow(sql, {}, [&](const db::Row& r) { t = r.TimeAt(0); });
    return t;
  };
  EXPECT_EQ(timeOf("SELECT opened_at FROM shifts"), opened);
  EXPECT_EQ(timeOf("SELECT closed_at FROM shifts"), closed);
  EXPECT_EQ(timeOf("SELECT updated_at FROM shifts"), closed);
  EXPECT_EQ(timeOf("SELECT created_at FROM categories"), catalogued);
  EXPECT_EQ(timeOf("SELECT updated_at FROM categories"), edited);
  EXPECT_EQ(timeOf("SELECT created_at FROM products"), catalogued);
  EXPECT_EQ(timeOf("SELECT created_at FROM orders"), sold);
  EXPECT_EQ(timeOf("SELECT end_time FROM orders"), sold);
  EXPECT_EQ(timeOf("SELECT paid_at FROM payments"), sold);
  EXPECT_EQ(timeOf("SELECT created_at FROM order_items"), sold);
  EXPECT_EQ(stored.BusinessDate, "2026-03-01");

  // And nothing anywhere holds a time the clock never showed.
  auto times = StoredTimes();
  EXPECT_GT(times.size(), 20u);
  for (const auto& [column, t] : times) EXPECT_TRUE(readings.count(t)) << column << " holds " << FormatRFC3339(t);
}

}  // namespace
}  // namespace pos::service
