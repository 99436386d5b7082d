// Stored times come from the clock handed to the services and repositories: a shop day run
// under a manual clock (a shift, a catalogue, a sale, an edit, a close) leaves only the
// clock's readings in the database, never the machine's time. So do the schema migration,
// the configuration store, a refresh from the cloud account (its rows and the sync status)
// and the setup tool's activation of a folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/setup/activation.h"
#include "config/store.h"
#include "db/migrate.h"
#include "db/schema.h"
#include "fake_cloud.h"
#include "repository/catalog/category_repository.h"
#include "repository/catalog/product_repository.h"
#include "repository/sales/shift_repository.h"
#include "repository/staff/staff_repository.h"
#include "security/pin.h"
#include "security/secrets.h"
#include "service/sales/order_service.h"
#include "service/sales/shift_service.h"
#include "service/staff/config_service.h"
#include "test_server.h"
#include "util/clock.h"

namespace pos::service {
namespace {

Time StampAt(const char* utc) { return *ParseTime(utc); }

// A manual clock and every reading it showed, and the check that a database holds no other time.
struct ClockReadings {
  // Moves the clock on and notes the reading.
  void Advance(std::chrono::seconds by) {
    clock.Advance(by);
    readings.insert(clock.Now());
  }

  // Every value of every declared time column, by "table.column".
  static std::vector<std::pair<std::string, Time>> StoredTimes(db::Database& db) {
    std::vector<std::pair<std::string, Time>> out;
    for (const auto& table : db::SchemaCreationList()) {
      for (const auto& col : table.columns) {
        if (col.type != "datetime") continue;
        db.Query("SELECT " + col.name + " FROM " + table.name + " WHERE " + col.name + " IS NOT NULL", {},
                 [&](const db::Row& r) { out.emplace_back(table.name + "." + col.name, r.TimeAt(0)); });
      }
    }
    return out;
  }

  // Fails for every stored time the clock never showed; returns how many were checked.
  size_t ExpectOnlyReadings(db::Database& db) {
    auto times = StoredTimes(db);
    for (const auto& [column, t] : times) EXPECT_TRUE(readings.count(t)) << column << " holds " << FormatRFC3339(t);
    return times.size();
  }

  ManualTimeSource clock{StampAt("2026-03-01T08:00:00Z")};
  std::set<Time> readings{clock.Now()};
};

// The stamps a query's first row holds.
struct Stamps {
  Time created{}, updated{};
};
Stamps StampsOf(db::Database& db, const std::string& table, const std::string& where, const db::Params& params) {
  Stamps s;
  db.QueryRow("SELECT created_at, updated_at FROM " + table + " WHERE " + where, params, [&](const db::Row& r) {
    s.created = r.TimeAt(0);
    s.updated = r.TimeAt(1);
  });
  return s;
}

class RecordStampTest : public ::testing::Test, public ClockReadings {
 protected:
  void SetUp() override {
    setenv("POS_LOCAL_SECRET_KEY", "record-stamp-test", 1);
    db = db::Database::Open((dir.path() / "pos.db").string());
    // The folder is made and set up at the clock's first reading too.
    db::CheckVersionAndMigrate(*db, clock);
    config::Init(*db, clock);
    config::UpdateConfig(*db, "license_id", "1001");
    db->Exec(
        "INSERT INTO staffs (id, license_id, name, password, role, status) VALUES ('ann', 1001, 'Ann', 'x', "
        "'cashier', 'active')");
    sales = SalesDeps::Over(db, clock);
    shifts = std::make_shared<ShiftService>(db, sales.shifts, std::make_shared<repository::StaffRepository>(db, clock),
                                            sales.shiftTotals, clock);
    orders = std::make_shared<OrderService>(sales);
  }
  void TearDown() override {
    unsetenv("CLOUD_API_URL");
    unsetenv("POS_LOCAL_SECRET_KEY");
  }

  test::TempDir dir;
  std::shared_ptr<db::Database> db;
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
  EXPECT_GT(ExpectOnlyReadings(*db), 20u);
}

// The configuration store's writes and a refresh from the cloud account: the rows written
// (settings, the device session, and the staff, permissions and taxes of the account record)
// and the sync status's attempt and success times are the clock's readings.
TEST_F(RecordStampTest, ConfigurationWritesAndACloudRefreshAreReadingsOfTheHandedClock) {
  // The fresh folder's own rows: the migration's version row and the store's first rows.
  for (const char* key : {"db_version", "license_id", "currency_multiplier", "cloud_api_key"}) {
    const auto stamps = StampsOf(*db, "configs", "key = ?", {key});
    EXPECT_EQ(stamps.created, clock.Now()) << key;
    EXPECT_EQ(stamps.updated, clock.Now()) << key;
  }

  const Time started = clock.Now();
  Advance(std::chrono::minutes(1));
  const Time set = clock.Now();
  config::UpdateConfig(*db, "shop_type", "cafe");
  Advance(std::chrono::minutes(1));
  const Time changed = clock.Now();
  config::UpdateConfig(*db, "shop_type", "restaurant");
  config::UpdateConfig(*db, "cloud_api_key", "cloud-key");
  EXPECT_EQ(StampsOf(*db, "configs", "key = ?", {"shop_type"}).created, set);
  EXPECT_EQ(StampsOf(*db, "configs", "key = ?", {"shop_type"}).updated, changed);
  EXPECT_EQ(StampsOf(*db, "configs", "key = ?", {"cloud_api_key"}).created, started);
  EXPECT_EQ(StampsOf(*db, "configs", "key = ?", {"cloud_api_key"}).updated, changed);

  Advance(std::chrono::minutes(1));
  const Time session = clock.Now();
  config::StoreCloudSession(*db, std::nullopt, "device-token-0", "2030-01-01T00:00:00Z",
                            config::BackupAccess{"https://sync.example", "secret", "device_token"});
  for (const char* key : {"pos_device_token", "pos_device_token_expires_at", "backup_server_url",
                          "backup_device_secret", "backup_auth_mode"})
    EXPECT_EQ(StampsOf(*db, "configs", "key = ?", {key}).updated, session) << key;

  // A refresh from the cloud account, which answers with the demo shop's record.
  test::FakeCloud cloud;
  std::ifstream file(test::DemoAccountFile());
  std::stringstream text;
  text << file.rdbuf();
  auto record = test::FakeCloud::Json::parse(text.str());
  record.erase("catalog");
  record["permissionPolicies"] = test::FakeCloud::Json::array(
      {{{"subjectType", "role"}, {"subjectId", "cashier"}, {"permissionKey", "orders.refund"}, {"effect", "deny"}}});
  cloud.SetAccount(1001, record);
  setenv("CLOUD_API_URL", cloud.BaseURL().c_str(), 1);
  ConfigService configs(db, std::make_shared<repository::StaffRepository>(db, clock), clock);
  Advance(std::chrono::minutes(1));
  const Time refreshed = clock.Now();
  configs.RefreshConfigs();
  const auto status = configs.GetSyncStatus();
  EXPECT_EQ(status.LastAttemptAt, refreshed);
  EXPECT_EQ(status.LastSuccessAt, refreshed);
  EXPECT_EQ(StampsOf(*db, "configs", "key = ?", {"branch_name"}).created, refreshed);
  EXPECT_EQ(StampsOf(*db, "configs", "key = ?", {"pos_device_token"}).updated, refreshed);
  EXPECT_EQ(StampsOf(*db, "staffs", "id = ?", {"staff-owner"}).created, refreshed);
  EXPECT_GT(db->QueryInt("SELECT COUNT(*) FROM taxes").value_or(0), 0);
  EXPECT_EQ(StampsOf(*db, "permission_policies", "subject_id = ?", {"cashier"}).created, refreshed);

  // A refresh that fails is stamped too; the last success keeps its time.
  Advance(std::chrono::minutes(1));
  const Time failed = clock.Now();
  cloud.Script("GET", "/v1/pos/1001", {{500, "{}"}});
  EXPECT_THROW(configs.RefreshConfigs(), std::exception);
  EXPECT_EQ(configs.GetSyncStatus().LastAttemptAt, failed);
  EXPECT_EQ(configs.GetSyncStatus().LastSuccessAt, refreshed);
  unsetenv("CLOUD_API_URL");

  EXPECT_GT(ExpectOnlyReadings(*db), 20u);
}

// The migration of a folder stored by an older version: the steps that bring its data in line
// (plain PINs hashed, plain secrets encrypted) and the version row stamp the clock's readings.
TEST(MigrationStampTest, TheUpgradeStepsAndTheVersionRowAreReadingsOfTheHandedClock) {
  setenv("POS_LOCAL_SECRET_KEY", "migration-stamp-test", 1);
  ClockReadings r;
  test::TempDir dir;
  auto db = db::Database::Open((dir.path() / "pos.db").string());
  const Time made = r.clock.Now();
  db::CheckVersionAndMigrate(*db, r.clock);
  // What an old version left: a plain PIN and a plain secret, written at the first reading.
  db->Exec(
      "INSERT INTO staffs (id, license_id, name, password, role, status, pin, created_at, updated_at) "
      "VALUES ('ann', 1001, 'Ann', 'x', 'cashier', 'active', '1234', ?, ?)",
      {made, made});
  db->Exec("INSERT INTO configs (key, value, created_at, updated_at) VALUES ('pos_device_token', 'tok-1', ?, ?)",
           {made, made});
  db->Exec("UPDATE configs SET value = '5' WHERE key = 'db_version'");

  r.Advance(std::chrono::hours(24));
  const Time upgraded = r.clock.Now();
  db::CheckVersionAndMigrate(*db, r.clock);
  EXPECT_TRUE(security::IsBcryptHash(db->QueryText("SELECT pin FROM staffs WHERE id = 'ann'").value_or("")));
  EXPECT_TRUE(security::IsEncryptedSecret(
      db->QueryText("SELECT value FROM configs WHERE key = 'pos_device_token'").value_or("")));
  const auto staff = StampsOf(*db, "staffs", "id = ?", {"ann"});
  EXPECT_EQ(staff.created, made);
  EXPECT_EQ(staff.updated, upgraded);
  EXPECT_EQ(StampsOf(*db, "configs", "key = ?", {"pos_device_token"}).updated, upgraded);
  const auto version = StampsOf(*db, "configs", "key = ?", {"db_version"});
  EXPECT_EQ(version.created, made);
  EXPECT_EQ(version.updated, upgraded);
  EXPECT_GE(r.ExpectOnlyReadings(*db), 6u);
  unsetenv("POS_LOCAL_SECRET_KEY");
}

// The setup tool's activation of a new folder: the import of an account record with its
// catalogue, then the terminal's identity and credentials, which end the sessions signed in
// before. Everything it stores is a reading of the clock it is handed.
TEST(SetupStampTest, AnActivationStoresOnlyReadingsOfTheHandedClock) {
  setenv("POS_LOCAL_SECRET_KEY", "setup-stamp-test", 1);
  ClockReadings r;
  test::TempDir dir;
  auto db = db::Database::Open((dir.path() / "pos.db").string());
  std::ostringstream out;

  const Time imported = r.clock.Now();
  setup::Activation demo;
  demo.importFile = test::DemoAccountFile().string();
  setup::Activate(db, demo, r.clock, out);
  EXPECT_EQ(StampsOf(*db, "configs", "key = ?", {"db_version"}).created, imported);
  EXPECT_EQ(StampsOf(*db, "configs", "key = ?", {"license_id"}).updated, imported);
  EXPECT_EQ(StampsOf(*db, "staffs", "id = ?", {"staff-owner"}).created, imported);
  ASSERT_GT(db->QueryInt("SELECT COUNT(*) FROM products").value_or(0), 0);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM products WHERE created_at <> ?", {imported}).value_or(-1), 0);

  // A session signed in on the folder, then the folder activated again.
  db->Exec(
      "INSERT INTO sessions (id, license_id, staff_id, access_token_hash, refresh_token_hash, access_expires_at, "
      "refresh_expires_at, created_at, updated_at) VALUES ('s1', 1001, 'staff-owner', 'a', 'r', ?, ?, ?, ?)",
      {imported, imported, imported, imported});
  r.Advance(std::chrono::hours(2));
  const Time activated = r.clock.Now();
  setup::Activation terminal;
  terminal.licenseID = "1001";
  terminal.deviceID = "till-2";
  terminal.deviceToken = "device-token-2";
  terminal.cloudAPIKey = "cloud-key";
  setup::Activate(db, terminal, r.clock, out);
  const auto session = StampsOf(*db, "sessions", "id = ?", {"s1"});
  EXPECT_EQ(session.updated, activated);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM sessions WHERE revoked_at = ?", {activated}).value_or(0), 1);
  for (const char* key : {"license_id", "license_device_id", "pos_device_token", "cloud_api_key"})
    EXPECT_EQ(StampsOf(*db, "configs", "key = ?", {key}).updated, activated) << key;

  EXPECT_GT(r.ExpectOnlyReadings(*db), 50u);
  unsetenv("POS_LOCAL_SECRET_KEY");
}

}  // namespace
}  // namespace pos::service
