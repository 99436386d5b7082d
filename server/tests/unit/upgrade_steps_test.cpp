// Upgrade steps against databases left at older versions: each fixture is a
// current schema put back to the version and data shapes an older release left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "db/migrate.h"
#include "db/schema.h"
#include "model/customer.h"
#include "model/inventory.h"
#include "model/payment.h"
#include "model/product.h"
#include "security/pin.h"
#include "security/secrets.h"
#include "test_server.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::db {
namespace {

// Runs the start-up migration on a real database file that has been made to look old, then checks
// the schema, rows and log lines it leaves. The fixture first migrates an empty file to the
// current schema. A test then reshapes tables, indexes or rows, writes an older db_version with
// AtVersion, and calls Migrate. The version has to be written before Migrate, because the
// migration picks its steps by it; tests that leave it alone exercise an ordinary start. Log lines
// travel from the sink function through this global pointer into the vector that Migrate returns.
std::vector<std::string>* g_upgradeLines = nullptr;
// Copies each line, since the view need not outlive the call. With no vector set, lines are
// dropped.
void UpgradeCapture(std::string_view line) {
  if (g_upgradeLines) g_upgradeLines->emplace_back(line);
}

// GoogleTest builds a new fixture object for each test, so each one has its own directory and
// database file and no old shape carries over to the next.
class UpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the first migration so that it holds for every migration the test runs. The final
    // 1 replaces a value already in the environment.
    setenv("POS_LOCAL_SECRET_KEY", "upgrade-test", 1);
    db = Database::Open((dir.path() / "pos.db").string());
    // Brings the empty file to the current schema, including the db_version row that AtVersion
    // later updates.
    CheckVersionAndMigrate(*db, SystemTime());
    // The staff member 's1' that the shifts and orders inserted by later tests name as their
    // owner. It has to follow the migration, which creates the table.
    db->Exec(
        "INSERT INTO staffs (id, license_id, name, password, role, status) VALUES ('s1', 1, 'Ann', 'x', 'cashier', "
        "'active')");
  }
  // Environment and log sink belong to the whole process, so both are put back here or they would
  // reach the tests that run next.
  void TearDown() override {
    logx::SetSink(nullptr);
    g_upgradeLines = nullptr;
    unsetenv("POS_LOCAL_SECRET_KEY");
  }

  // Changes only the recorded number, not the schema, so a test has to build the old shapes
  // itself. It is an UPDATE: without an existing db_version row it would do nothing.
  void AtVersion(int v) {
    db->Exec("UPDATE configs SET value = ? WHERE key = 'db_version'", {std::to_string(v)});
  }
  // A missing row reads as "", so a comparison with a version fails instead of dereferencing an
  // empty optional.
  std::string Version() { return db->QueryText("SELECT value FROM configs WHERE key = 'db_version'").value_or(""); }

  // Runs the start-up migration and returns the log lines it wrote.
  std::vector<std::string> Migrate() {
    std::vector<std::string> lines;
    // The pointer is set before the sink is installed, so the first line logged already has
    // somewhere to go.
    g_upgradeLines = &lines;
    logx::SetSink(UpgradeCapture);
    try {
      CheckVersionAndMigrate(*db, SystemTime());
    } catch (...) {
      // The same clean-up as on success: lines is destroyed as the exception leaves, and the
      // global pointer would dangle. The exception goes on to the test, but the lines collected so
      // far are lost.
      logx::SetSink(nullptr);
      g_upgradeLines = nullptr;
      throw;
    }
    logx::SetSink(nullptr);
    g_upgradeLines = nullptr;
    return lines;
  }

  // Puts a table back to an older declaration (foreign keys off, as a migration runs).
  void RebuildAs(const TableDef& def) {
    db->Exec("PRAGMA foreign_keys = OFF");
    RebuildTable(*db, def);
    db->Exec("PRAGMA foreign_keys = ON");
  }

  // Returns the CREATE INDEX text as SQLite stores it, which lets a test check columns and WHERE
  // clause and not just the name. An index that does not exist gives "".
  std::string IndexSql(const std::string& name) {
    return db->QueryText("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?", {name}).value_or("");
  }

  // Declared before db because members are destroyed in reverse order: the fixture lets go of the
  // database before the directory that holds its file.
  test::TempDir dir;
  std::shared_ptr<Database> db;
};

// Counts lines, not occurrences: a line holding the text twice adds one. Tests compare the result
// with an exact number to show that a step ran that many times and no more.
int CountContaining(const std::vector<std::string>& lines, std::string_view text) {
  int n = 0;
  for (const auto& l : lines) n += Contains(l, text) ? 1 : 0;
  return n;
}

TEST_F(UpgradeTest, Version5SecretsAreEncryptedAndPlainPinsHashed) {
  const std::string bcrypt = security::HashPIN("5678");
  const std::string portable = "pbkdf2_sha256$10000$c2FsdHNhbHQ=$MDEyMzQ1Njc4OWFiY2RlZg==";
  // Checks the fixture itself: if the literal did not count as a verifier, the later check that it
  // stays unchanged would be testing another case.
  ASSERT_TRUE(security::IsPortablePINVerifier(portable));
  db->Exec("INSERT INTO configs (key, value) VALUES ('cloud_api_key', 'key-1'), ('pos_device_token', 'tok-1')");
  // One row for each state a PIN can be in. An empty optional is stored as NULL, which is kept
  // apart from the empty string.
  struct Staff {
    const char* id;
    std::optional<std::string> pin;
    bool deleted;
  } staff[] = {{"plain", "1234", false}, {"bcrypt", bcrypt, false}, {"portable", portable, false},
               {"deleted", "1111", true}, {"empty", "", false}, {"none", std::nullopt, false}};
  // A deleted row gets the current time in deleted_at, the others NULL.
  for (const auto& s : staff)
    db->Exec(
        "INSERT INTO staffs (id, license_id, name, password, role, status, pin, deleted_at) "
        "VALUES (?, 1, 'x', 'x', 'cashier', 'active', ?, ?)",
        {s.id, s.pin, s.deleted ? Value(Now()) : Value()});
  AtVersion(5);
  Migrate();

  auto pin = [&](const char* id) { return db->QueryText("SELECT pin FROM staffs WHERE id = ?", {id}); };
  ASSERT_TRUE(pin("plain").has_value());
  EXPECT_TRUE(security::IsBcryptHash(*pin("plain")));
  // The text of a new bcrypt hash cannot be predicted because it contains a random salt, so the
  // result is checked by comparing it with the PIN.
  EXPECT_NO_THROW(security::ComparePIN(*pin("plain"), "1234"));
  EXPECT_EQ(pin("bcrypt"), bcrypt);
  EXPECT_EQ(pin("portable"), portable);
  EXPECT_EQ(pin("deleted"), "1111") << "deleted staff are left alone";
  // Empty and NULL both mean there is nothing to hash, and the step must not turn one into the
  // other.
  EXPECT_EQ(pin("empty"), "");
  EXPECT_EQ(pin("none"), std::nullopt);

  for (auto [key, plain] : {std::pair{"cloud_api_key", "key-1"}, std::pair{"pos_device_token", "tok-1"}}) {
    auto stored = db->QueryText("SELECT value FROM configs WHERE key = ?", {key});
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(security::IsEncryptedSecret(*stored)) << key;
    // Decrypting shows that the value survived; the check before it only shows that the stored
    // form changed.
    EXPECT_EQ(security::DecryptSecret(*stored), plain);
  }
  // A literal, unlike the comparisons with kSchemaVersion further down, so it has to be changed
  // when the schema version is raised.
  EXPECT_EQ(Version(), "50");

  // Repeating the steps changes nothing already done.
  const auto hashed = pin("plain");
  // Hashing again would give different text, either from a new salt or from hashing the hash. An
  // equal value after the second run therefore shows that the row was skipped.
  AtVersion(5);
  Migrate();
  EXPECT_EQ(pin("plain"), hashed);
}

TEST_F(UpgradeTest, Version14PurchaseMoneyIsRounded) {
  // The purchase names this supplier as its vendor, so the supplier goes in first.
  db->Exec("INSERT INTO suppliers (id, license_id, name) VALUES ('v', 1, 'Acme')");
  // SQLite column types are affinities, so the current table still takes the fractions an older
  // file held. 1062.5 lies exactly halfway: rounding half to even would give 1062, while 1063 is
  // expected.
  db->Exec(
      "INSERT INTO purchases (id, license_id, purchase_no, vendor_id, vendor_name, subtotal, tax_amount, "
      "total_amount) VALUES ('p', 1, 'P-1', 'v', 'Acme', 1050.6, 12.4, 1062.5)");
  db->Exec(
      "INSERT INTO purchase_items (id, purchase_id, product_name, quantity, unit_price, tax_amount, total) "
      "VALUES ('i', 'p', 'Tea', 1.5, 99.5, 4.49, -2.5)");
  AtVersion(14);
  Migrate();
  // typeof shows that the value is stored as an integer; a real 1051 would print as 1051.0. Each
  // amount is rounded by itself: 1050.6 to 1051, 12.4 to 12, 1062.5 to 1063.
  EXPECT_EQ(db->QueryText("SELECT subtotal || '/' || tax_amount || '/' || total_amount || '/' || typeof(subtotal) "
                          "FROM purchases"),
            "1051/12/1063/integer");
  EXPECT_EQ(db->QueryText("SELECT unit_price || '/' || tax_amount || '/' || total || '/' || quantity "
                          "FROM purchase_items"),
            "100/4/-3/1.5")
      << "half away from zero; quantity is not money and keeps its fraction";
}

TEST_F(UpgradeTest, WalletCheckIsRemovedKeepingIndexesAndTriggers) {
  // A copy, so adding the old check leaves the declaration that the migration works from
  // unchanged.
  TableDef old = model::CustomerTable();
  old.checks.push_back({"chk_customers_balance", "balance >= 0"});
  RebuildAs(old);
  // This index and the trigger below are not part of the declared table. A rebuild that recreated
  // only declared objects would lose them.
  db->Exec("CREATE INDEX idx_custom_customer_name ON customers(name)");
  db->Exec(
      "CREATE TRIGGER trg_customer_points AFTER UPDATE OF balance ON customers BEGIN "
      "UPDATE customers SET loyalty_points = loyalty_points + 1 WHERE id = NEW.id; END");
  db->Exec("INSERT INTO customers (id, license_id, name, balance) VALUES ('c', 1, 'Ann', 10)");
  ASSERT_TRUE(HasConstraint(*db, "customers", "chk_customers_balance"));
  // Proves that the old check is in force. The failed statement is undone as a whole, so it adds
  // no loyalty point to the count checked at the end.
  ASSERT_THROW(db->Exec("UPDATE customers SET balance = -1"), SqliteError);
  // The last version for which the step runs; the next test covers 33.
  AtVersion(32);
  Migrate();
  EXPECT_FALSE(HasConstraint(*db, "customers", "chk_customers_balance"));
  for (const char* ix : {"idx_custom_customer_name", "idx_license_customer", "idx_license_phone",
                         "idx_customers_deleted_at", "idx_caller_id_customer_phone"})
    EXPECT_TRUE(IndexExists(*db, ix)) << ix;
  // Fires the trigger once, for the one customer. The trigger's own update sets only
  // loyalty_points, so it does not fire itself again, and the expected count is 1.
  EXPECT_NO_THROW(db->Exec("UPDATE customers SET balance = -250"));
  EXPECT_EQ(db->QueryInt("SELECT loyalty_points FROM customers"), 1) << "the trigger still fires";
  EXPECT_EQ(db->QueryText("SELECT name FROM customers"), "Ann");
}

// Together with the test before it this fixes the boundary: the same old table loses the check at
// 32 and keeps it at 33.
TEST_F(UpgradeTest, WalletCheckStepRunsOnlyUpToVersion32) {
  // From version 33 on the check was already gone; the step does not look for it.
  TableDef old = model::CustomerTable();
  old.checks.push_back({"chk_customers_balance", "balance >= 0"});
  RebuildAs(old);
  AtVersion(33);
  Migrate();
  EXPECT_TRUE(HasConstraint(*db, "customers", "chk_customers_balance"));
}

TEST_F(UpgradeTest, StockCheckIsRemovedKeepingIndexes) {
  // As with the customers, the old check is added to a copy of the declaration.
  TableDef old = model::InventoryTable();
  old.checks.push_back({"chk_inventories_stock", "stock >= 0"});
  RebuildAs(old);
  db->Exec("CREATE INDEX idx_custom_inventory_stock ON inventories(stock)");
  ASSERT_TRUE(HasConstraint(*db, "inventories", "chk_inventories_stock"));
  AtVersion(43);
  Migrate();
  EXPECT_FALSE(HasConstraint(*db, "inventories", "chk_inventories_stock"));
  // The neighbouring check has to survive: the step removes one constraint by name, not all the
  // checks of the table.
  EXPECT_TRUE(HasConstraint(*db, "inventories", "chk_inventories_reserved_stock"));
  EXPECT_TRUE(IndexExists(*db, "idx_custom_inventory_stock"));
  EXPECT_TRUE(IndexExists(*db, "idx_license_variant"));
  // Foreign keys are on again, so the stock row needs its product and variant to exist. Otherwise
  // the insert below could fail for a reason unrelated to the check.
  db->Exec("INSERT INTO products (id, license_id, name, base_price) VALUES ('p', 1, 'Tea', 1)");
  db->Exec("INSERT INTO product_variants (id, license_id, product_id, name) VALUES ('v', 1, 'p', 'S')");
  // A stock of -2 is what the old check, stock >= 0, would have refused.
  EXPECT_NO_THROW(db->Exec("INSERT INTO inventories (id, license_id, variant_id, stock) VALUES ('i', 1, 'v', -2)"));
}

TEST_F(UpgradeTest, FullUniqueIndexesOfSoftDeletedTablesBecomeLiveRowIndexes) {
  // The index name, the older statement that creates it, and the column list expected afterwards.
  // The product index already has the right columns and lacks only the WHERE clause; the other
  // four also lack license_id.
  struct Case {
    const char* index;
    const char* oldSql;
    const char* columns;
  } cases[] = {
      {"idx_unique_product", "CREATE UNIQUE INDEX idx_unique_product ON products(license_id, category_id, name)",
       "license_id, category_id, name"},
      {"idx_license_sku", "CREATE UNIQUE INDEX idx_license_sku ON product_variants(sku)", "license_id, sku"},
      {"idx_license_barcode", "CREATE UNIQUE INDEX idx_license_barcode ON product_variants(barcode)",
       "license_id, barcode"},
      {"idx_license_phone", "CREATE UNIQUE INDEX idx_license_phone ON customers(phone)", "license_id, phone"},
      {"idx_customer_email", "CREATE UNIQUE INDEX idx_customer_email ON customers(email)", "license_id, email"},
  };
  for (const auto& c : cases) {
    // The old form uses the same name, so the current index has to go before it can be created.
    db->Exec(std::string("DROP INDEX ") + c.index);
    db->Exec(c.oldSql);
  }
  AtVersion(43);
  auto lines = Migrate();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    auto sql = IndexSql(c.index);
    // Matches columns and condition in one piece, for example "(license_id, sku) WHERE deleted_at
    // IS NULL", so an index with the right condition over the old columns fails.
    EXPECT_TRUE(Contains(sql, std::string("(") + c.columns + ") WHERE deleted_at IS NULL")) << sql;
    EXPECT_EQ(CountContaining(lines, std::string("Rebuilt ") + c.index + " as a partial unique index"), 1);
  }
  // A deleted customer's phone can be given to a new customer.
  db->Exec("INSERT INTO customers (id, license_id, name, phone, deleted_at) VALUES ('a', 1, 'A', '555', ?)", {Now()});
  // The old index on phone alone would refuse this second '555', because it also covered the
  // deleted row.
  EXPECT_NO_THROW(db->Exec("INSERT INTO customers (id, license_id, name, phone) VALUES ('b', 1, 'B', '555')"));
}

// Indexes of the orders and payments that became partial (only the rows whose column is set)
// are rebuilt so on an ordinary start of a file that holds them over every row, once; their
// lookups still read them.
TEST_F(UpgradeTest, WholeIndexesDeclaredPartialAreRenewedOnAnOrdinaryStart) {
  // Gathered from the declarations, so an index that is made partial later is tested without being
  // listed here. The pointers refer to the model's own table definitions, not to copies.
  std::vector<std::pair<const TableDef*, const IndexDef*>> partial;
  for (const TableDef* table : {&model::OrderTable(), &model::PaymentTable()})
    for (const auto& ix : table->indexes)
      if (!ix.where.empty()) partial.emplace_back(table, &ix);
  // Keeps the loops below from passing with nothing to check if the declarations lost their
  // conditions.
  ASSERT_GE(partial.size(), 11u);
  for (const auto& [table, ix] : partial) {
    // A copy with the condition removed yields the same index over every row, as the older file
    // holds it.
    IndexDef whole = *ix;
    whole.where.clear();
    db->Exec("DROP INDEX \"" + ix->name + "\"");
    db->Exec(table->IndexSql(whole));
  }
  // The version is already current, so the rebuild cannot depend on a numbered step.
  auto lines = Migrate();  // an ordinary start
  EXPECT_EQ(Version(), std::to_string(kSchemaVersion));
  for (const auto& [table, ix] : partial) {
    SCOPED_TRACE(ix->name);
    EXPECT_TRUE(Contains(IndexSql(ix->name), " WHERE " + ix->where)) << IndexSql(ix->name);
    EXPECT_EQ(CountContaining(lines, "Rebuilt " + ix->name + " over the rows where"), 1);
  }
  // A second start has to recognise the stored definitions as current; otherwise every start would
  // rebuild them all.
  EXPECT_EQ(CountContaining(Migrate(), "Rebuilt "), 0);  // as declared now: left alone
  // SQLite uses a partial index only where the query's own condition implies that of the index, so
  // the plans are read to show that these lookups still qualify.
  const std::pair<const char*, const char*> lookups[] = {
      {"SELECT id FROM orders WHERE customer_id = ?", "idx_orders_customer_id (customer_id=?)"},
      {"SELECT id FROM payments WHERE reversed_payment_id = ?",
       "idx_payments_reversed_payment_id (reversed_payment_id=?)"},
  };
  for (const auto& [sql, index] : lookups) {
    std::string plan;
    // Column 3 of EXPLAIN QUERY PLAN is the text that describes the step, including the index used
    // and the columns it searches by.
    db->Query(std::string("EXPLAIN QUERY PLAN ") + sql, {"c"}, [&](const Row& r) { plan += r.Text(3); });
    EXPECT_TRUE(Contains(plan, index)) << sql << ": " << plan;
  }
}

TEST_F(UpgradeTest, LegacyProductTaxGroupTargetIsKeptThroughTheSteps) {
  db->Exec("INSERT INTO products (id, license_id, name, base_price) VALUES ('p', 1, 'Tea', 1)");
  db->Exec("INSERT INTO product_variants (id, license_id, product_id, name) VALUES ('v', 1, 'p', 'S')");
  TableDef old = model::ProductVariantTable();
  // Gives the variants a column and foreign key the current declaration does not have, pointing to
  // a table that does not exist. SQLite accepts such a declaration and needs the parent only once
  // the key is checked.
  old.columns.push_back({"tax_group_id", "text"});
  old.foreignKeys.push_back({"fk_product_variants_tax_group", {"tax_group_id"}, "product_tax_groups", {"id"}});
  RebuildAs(old);
  // If the parent table were already there, no stub would be needed and the count below would mean
  // nothing.
  ASSERT_FALSE(db->TableExists("product_tax_groups"));
  // Below both 18 and 19, so that the step that drops the stub and the one that creates it again
  // both run.
  AtVersion(17);
  auto lines = Migrate();
  // Created before the version decision, dropped by the version-18 step, created again
  // by the version-19 step so that the foreign-key check finds its parent table.
  EXPECT_EQ(CountContaining(lines, "Created product_tax_groups stub to resolve orphan FK on "
                                   "product_variants.tax_group_id"),
            2);
  EXPECT_TRUE(db->TableExists("product_tax_groups"));
  EXPECT_TRUE(db->ColumnExists("product_variants", "tax_group_id")) << "columns are never dropped";
  EXPECT_EQ(Version(), "50");
}

TEST_F(UpgradeTest, Version36OrdersGetTheTaxMethodTheirAmountsShow) {
  // The expected method follows from the amounts. With tax, the order is inclusive when the grand
  // total is reached without adding the tax: 1100 - 50 - 30 - 5 + 200 = 1215, so the 50 of tax is
  // already inside. If the tax has to be added, as in 1000 + 50 = 1050, it is exclusive. Untaxed
  // orders follow the shop's setting, or exclusive if there is none. Discounts above the subtotal
  // count down to zero, not below: 100 - 150 gives 0, which matches the grand total.
  struct Case {
    const char* what;
    std::optional<std::string> setting;  // configs tax_method
    // NULL and "" both count as not set and are filled in; any other value is kept, even where the
    // amounts point the other way, as the last case shows.
    std::optional<std::string> stored;
    int64_t tax, subtotal, discount, itemDiscount, rounding, fee, grand;
    const char* want;
  } cases[] = {
      {"untaxed, shop inclusive in any case", "Inclusive", std::nullopt, 0, 1000, 0, 0, 0, 0, 1000, "inclusive"},
      {"untaxed, shop exclusive", "exclusive", "", 0, 1000, 0, 0, 0, 0, 1000, "exclusive"},
      {"untaxed, no setting", std::nullopt, std::nullopt, 0, 1000, 0, 0, 0, 0, 1000, "exclusive"},
      {"tax inside the total", "exclusive", std::nullopt, 50, 1050, 0, 0, 0, 0, 1050, "inclusive"},
      {"tax on top", "inclusive", std::nullopt, 50, 1000, 0, 0, 0, 0, 1050, "exclusive"},
      {"discounts, rounding and fee", std::nullopt, "", 50, 1100, 50, 30, -5, 200, 1215, "inclusive"},
      {"discounts above the subtotal", std::nullopt, std::nullopt, 10, 100, 150, 0, 0, 0, 0, "inclusive"},
      {"stored value kept", "inclusive", "exclusive", 50, 1050, 0, 0, 0, 0, 1050, "exclusive"},
  };
  db->Exec("INSERT INTO products (id, license_id, name, base_price) VALUES ('p', 1, 'x', 1)");
  int n = 0;
  for (const auto& c : cases) {
    ++n;
    const std::string id = "o" + std::to_string(n);
    // Each case starts without a setting, so the value of the case before cannot decide this one.
    db->Exec("DELETE FROM configs WHERE key = 'tax_method'");
    if (c.setting) db->Exec("INSERT INTO configs (key, value) VALUES ('tax_method', ?)", {*c.setting});
    db->Exec(
        "INSERT INTO orders (id, order_number, order_type, order_channel, order_context, status, payment_status, "
        "tax_method, tax_amount, subtotal_amount, discount_amount, rounding_amount, delivery_fee, grand_total, "
        "start_time, license_id, shift_id, opened_by_user_id) VALUES (?, ?, 'pickup', 'pos', 'counter', "
        "'completed', 'paid', ?, ?, ?, ?, ?, ?, ?, '2025-01-01', 1, 'sh', 's1')",
        {id, n, c.stored, c.tax, c.subtotal, c.discount, c.rounding, c.fee, c.grand});
    // Line discounts are stored on the order's items, so the step has to add them up from there.
    // Cases without one have no item row at all.
    if (c.itemDiscount)
      db->Exec(
          "INSERT INTO order_items (id, order_id, product_id, price, sale_price, total, discount_amount, "
          "product_name, license_id) VALUES (?, ?, 'p', 1, 1, 1, ?, 'x', 1)",
          {id + "-i", id, c.itemDiscount});
    // The migration of the case before raised the version, so it is put back each time. Earlier
    // orders already have a method by then and are not touched.
    AtVersion(36);
    Migrate();
    EXPECT_EQ(db->QueryText("SELECT tax_method FROM orders WHERE id = ?", {id}), c.want) << c.what;
  }
}

TEST_F(UpgradeTest, Version24ImportedCommitsEnterTheOriginLedgerOnce) {
  db->Exec(
      "INSERT INTO financial_import_ledgers (commit_id, license_id, server_sequence, origin_device_id, "
      "origin_device_sequence, idempotency_key, previous_commit_hash, payload_hash, schema_version, event_type, "
      "business_date, occurred_at, envelope_json, imported_at, created_at) VALUES "
      "('c1', 1, 10, 'dev', 1, 'k1', '', 'h1', 1, 'bill_completed', '2025-01-01', '2025-01-01 10:00:00', '{}', "
      "'2025-01-02 08:00:00', '2025-01-02 08:00:00'), "
      "('c2', 1, 11, 'dev', 2, 'k2', 'h1', 'h2', 1, 'shift_opened', '2025-01-01', '2025-01-01 11:00:00', '{}', "
      "'2025-01-02 09:00:00', '2025-01-02 09:00:00')");
  // Going back to 24 and migrating twice runs the copy a second time over rows it has already
  // entered. The count has to stay 2, one for each commit.
  AtVersion(24);
  Migrate();
  AtVersion(24);
  Migrate();
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM financial_origin_ledgers"), 2);
  // applied_at takes the time of the import, not occurred_at, which is 2025-01-01 11:00:00 for
  // this commit. The row does not show which of imported_at and created_at is used, as they are
  // equal here.
  EXPECT_EQ(db->QueryText("SELECT first_accepted_transport || '/' || applied_at || '/' || companion_license_id || "
                          "'/' || cloud_publish_attempts FROM financial_origin_ledgers WHERE commit_id = 'c2'"),
            "cloud/2025-01-02 09:00:00/0/0");
}

TEST_F(UpgradeTest, ChildRowWithoutParentFailsTheMigrationAndKeepsTheVersion) {
  // With foreign keys on, SQLite would refuse this orphan row. Turning them back on does not check
  // rows already stored, so the orphan stays for the migration to find.
  db->Exec("PRAGMA foreign_keys = OFF");
  db->Exec(
      "INSERT INTO order_items (id, order_id, product_id, price, sale_price, total, product_name, license_id) "
      "VALUES ('i', 'missing-order', 'missing-product', 1, 1, 1, 'x', 1)");
  db->Exec("PRAGMA foreign_keys = ON");
  AtVersion(20);
  try {
    Migrate();
    // Reached only if Migrate returns normally. FAIL records the failure and leaves the test, so
    // the checks after the catch are skipped.
    FAIL() << "the migration passed";
  } catch (const std::exception& e) {
    // Only the start of the message is compared: it names the table, and what follows may change.
    EXPECT_TRUE(StartsWith(e.what(), "foreign key integrity violations after migration: [{Table:order_items"))
        << e.what();
  }
  // The old number is kept, so the next start tries the upgrade again instead of treating the file
  // as current.
  EXPECT_EQ(Version(), "20");
  EXPECT_EQ(db->QueryInt("PRAGMA foreign_keys"), 1);
}

TEST_F(UpgradeTest, TheIndexOfOneOpenShiftPerStaffGoesAndOpenShiftsStay) {
  // Earlier versions made it; a device's shift and the till's now stand side by side.
  db->Exec(
      "CREATE UNIQUE INDEX IF NOT EXISTS idx_shifts_one_open_per_staff ON shifts(license_id, staff_id) "
      "WHERE status = 'open'");
  db->Exec("INSERT INTO shifts (id, staff_id, license_id, opened_at, status) VALUES ('a', 's1', 1, '2025-01-01', 'open')");
  Migrate();  // an ordinary start
  EXPECT_FALSE(IndexExists(*db, "idx_shifts_one_open_per_staff"));
  EXPECT_EQ(Version(), "50");
  // A second open shift for the same staff member and licence, which the removed index would have
  // refused.
  db->Exec("INSERT INTO shifts (id, staff_id, license_id, opened_at, status) VALUES ('b', 's1', 1, '2025-01-02', 'open')");
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM shifts WHERE status = 'open'"), 2);
}

TEST_F(UpgradeTest, Version47FileGainsTheReportIndexesAndTheNameCountsOfItsLines) {
  // A version 47 file: the earlier forms of three report indexes, and daily line totals
  // without the counts of the names lines were sold under.
  db->Exec("INSERT INTO shifts (id, staff_id, license_id, opened_at, status) VALUES ('s', 's1', 1, '2025-03-01', 'open')");
  db->Exec("INSERT INTO products (id, license_id, name, base_price) VALUES ('p', 1, 'Tea', 1)");
  int64_t number = 0;
  // Adds one order with one item per name, numbered from 1, so the first line of order "a" is
  // "a-1". The time given also sets the creation time, and its first ten characters the business
  // date.
  auto sale = [&](const std::string& id, const char* at, const char* status, const std::vector<std::string>& names) {
    db->Exec("INSERT INTO orders (id, order_number, order_type, order_channel, order_context, status, payment_status, "
             "subtotal_amount, grand_total, start_time, created_at, license_id, shift_id, opened_by_user_id, "
             "business_date) VALUES (?, ?, 'in_shop', 'pos', 'counter', ?, 'paid', 5, 5, ?, ?, 1, 's', 's1', "
             "substr(?, 1, 10))",
             {id, ++number, status, at, at, at});
    int line = 0;
    for (const auto& name : names)
      db->Exec("INSERT INTO order_items (id, order_id, product_id, quantity, price, sale_price, total, product_name, "
               "license_id, created_at) VALUES (?, ?, 'p', 1, 5, 5, 5, ?, 1, ?)",
               {id + "-" + std::to_string(++line), id, name, at});
  };
  sale("a", "2025-03-02 10:00:00.000000000+00:00", "completed", {"Tea", "Tea", "Green tea"});
  sale("b", "2025-03-02 11:00:00.000000000+00:00", "completed", {"Tea", ""});
  sale("c", "2025-03-02 12:00:00.000000000+00:00", "voided", {"Tea"});
  sale("d", "2025-04-07 09:00:00.000000000+00:00", "open", {"Green tea"});
  // Each pair holds the name of a current index and the statement for the form it replaces. The
  // old forms have other names, so the migration must create one index and drop another.
  const char* const oldIndexes[][2] = {
      {"idx_order_items_product_sold", "CREATE INDEX idx_order_items_product_name ON order_items(product_id, product_name)"},
      {"idx_order_items_report_figures",
       "CREATE INDEX idx_order_items_report_lines ON order_items(order_id, product_id, variant_id, quantity, total, "
       "discount_amount, unit_cost, license_id, id)"},
      {"idx_cash_movements_report",
       "CREATE INDEX idx_cash_movements_license_created ON cash_movements(license_id, created_at)"},
      {"idx_orders_set_aside",
       "CREATE INDEX idx_orders_vat_aside ON orders(license_id, created_at, status, payment_status, grand_total, "
       "tax_amount) WHERE deleted_at IS NULL AND (status = 'voided' OR payment_status IS NULL OR payment_status NOT IN "
       "('paid', 'partially_paid', 'refunded', 'voided'))"},
  };
  for (const auto& [now, old] : oldIndexes) {
    db->Exec(std::string("DROP INDEX ") + now);
    db->Exec(old);
  }
  // Emptied after the sales are in, so the counts expected below have to come from the migration.
  db->Exec("DELETE FROM order_line_day_orders WHERE kind = 'n'");
  AtVersion(47);
  Migrate();
  EXPECT_EQ(Version(), std::to_string(kSchemaVersion));
  for (const char* gone :
       {"idx_order_items_product_name", "idx_order_items_report_lines", "idx_cash_movements_license_created",
        "idx_orders_vat_aside"})
    EXPECT_FALSE(IndexExists(*db, gone)) << gone;
  for (const char* made : {"idx_order_items_product_sold", "idx_order_items_report_figures",
                           "idx_cash_movements_report", "idx_orders_set_aside"})
    EXPECT_TRUE(IndexExists(*db, made)) << made;
  // The lines of the counted orders by name, per day and per month (the voided order counts
  // nowhere; an empty name is a name).
  std::map<std::string, int64_t> names;
  // Keys look like "1:pTea", so the text from the fourth character on is the name. Rows that have
  // fallen to zero are left out of the comparison.
  db->Query("SELECT day || ' ' || substr(key, 4), order_count FROM order_line_day_orders WHERE kind = 'n' AND "
            "order_count <> 0",
            {}, [&](const Row& r) { names[r.Text(0)] = r.Int(1); });
  const std::map<std::string, int64_t> want{
      {"2025-03-02 Tea", 3}, {"2025-03-02 Green tea", 1}, {"2025-03-02 ", 1},         {"m2025-03 Tea", 3},
      {"m2025-03 Green tea", 1}, {"m2025-03 ", 1},        {"2025-04-07 Green tea", 1}, {"m2025-04 Green tea", 1}};
  // Lines are counted, not orders: "Tea" was sold on two lines of order a and one of order b,
  // which makes 3 for the day and for month "m2025-03". The open order d counts as well.
  EXPECT_EQ(names, want);
  // And kept from then on: a line renamed moves its count.
  db->Exec("UPDATE order_items SET product_name = 'Black tea' WHERE id = 'a-1'");
  // Renaming one of the three Tea lines leaves 2 in the month, and the new name appears with 1 for
  // its day.
  EXPECT_EQ(db->QueryInt("SELECT order_count FROM order_line_day_orders WHERE kind = 'n' AND day = 'm2025-03' AND "
                         "key = '1:pTea'"),
            2);
  EXPECT_EQ(db->QueryInt("SELECT order_count FROM order_line_day_orders WHERE kind = 'n' AND day = '2025-03-02' AND "
                         "key = '1:pBlack tea'"),
            1);
}

TEST_F(UpgradeTest, Version49PaymentsGainTheWalletShareInPlaceAndOldRowsReadAsBefore) {
  // A version 49 file: payments without the wallet share, one credit payment among them.
  db->Exec("ALTER TABLE payments DROP COLUMN wallet_amount");
  ASSERT_FALSE(db->ColumnExists("payments", "wallet_amount"));
  db->Exec(
      "INSERT INTO shifts (id, staff_id, license_id, opened_at, status) VALUES ('s', 's1', 1, '2025-03-01', 'open')");
  db->Exec(
      "INSERT INTO orders (id, order_number, order_type, order_channel, order_context, status, payment_status, "
      "subtotal_amount, grand_total, start_time, created_at, license_id, shift_id, opened_by_user_id, "
      "business_date) VALUES ('o', 1, 'in_shop', 'pos', 'counter', 'completed', 'paid', 2400, 2400, "
      "'2025-03-02 10:00:00', '2025-03-02 10:00:00', 1, 's', 's1', '2025-03-02')");
  db->Exec(
      "INSERT INTO payments (id, order_id, amount, payment_method, status, kind, paid_at, license_id, shift_id) "
      "VALUES ('p', 'o', 2400, 'credit', 'completed', 'payment', '2025-03-02 10:00:00', 1, 's')");
  const auto tableSql = [&] {
    return db->QueryText("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'payments'").value_or("");
  };
  // Read after the column was dropped, so this is the table text the migration starts from.
  const std::string before = tableSql();
  // Puts the takings totals into one string of method and paid amount, to be compared before and
  // after.
  const auto takings = [&] {
    return db->QueryText("SELECT group_concat(payment_method || ':' || paid) FROM payment_hour_totals");
  };
  const auto takenBefore = takings();

  AtVersion(49);
  Migrate();
  EXPECT_EQ(Version(), std::to_string(kSchemaVersion));
  ASSERT_TRUE(db->ColumnExists("payments", "wallet_amount"));
  // Added to the table as it stood (SQLite writes the added column after the last one), not
  // copied into a new one.
  const std::string lastColumn = "\"updated_at\" datetime";
  // Builds the expected text from the old one by inserting the new column after the last. Exact
  // equality then shows that nothing else in the declaration moved.
  std::string inPlace = before;
  ASSERT_NE(inPlace.find(lastColumn), std::string::npos) << before;
  inPlace.insert(inPlace.find(lastColumn) + lastColumn.size(), ", \"wallet_amount\" integer");
  EXPECT_EQ(tableSql(), inPlace);
  // Had the payment been written again during the upgrade, its 2400 might have been counted twice
  // or lost.
  EXPECT_EQ(takings(), takenBefore);
  // The old payment reads as it was written: no split known, none in its JSON.
  std::optional<model::Payment> p;
  db->QueryRow(std::string("SELECT ") + model::kPaymentColumns + " FROM payments WHERE id = 'p'", {},
               [&](const Row& r) { p = model::PaymentFromRow(r); });
  // Stops the test here if no row was read, since the checks below dereference the payment.
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Amount, 2400);
  // Absent, not zero: a zero would claim that the split is known and that nothing came from the
  // wallet.
  EXPECT_FALSE(p->WalletAmount);
  EXPECT_FALSE(model::ToJson(*p).contains("walletAmount"));
}

}  // namespace
}  // namespace pos::db
