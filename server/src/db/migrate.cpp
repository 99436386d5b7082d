#include "db/migrate.h"

#include <sqlite3.h>

#include <filesystem>

#include "db/cash_sale_hours.h"
#include "db/completed_order_hours.h"
#include "db/order_day_lines.h"
#include "db/order_product_shares.h"
#include "db/order_hour_totals.h"
#include "db/payment_hour_totals.h"
#include "db/product_share_days.h"
#include "db/shift_figures.h"
#include "db/stock_change_days.h"
#include "db/sqlite_setup.h"
#include "db/startup_progress.h"
#include "db/upgrade_steps.h"
#include "model/config.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::db {

std::shared_ptr<Database> NewSQLite(const std::string& path) { return Database::Open(path); }

void withForeignKeysDisabled(Database& db, const std::function<void()>& body) {
  try {
    db.Exec("PRAGMA foreign_keys = OFF");
  } catch (const std::exception& e) {
    throw Error(Wrap("disable foreign keys", e));
  }
  auto reenable = [&] {
    try {
      db.Exec("PRAGMA foreign_keys = ON");
    } catch (const std::exception& e) {
      logx::Printf("WARNING: failed to re-enable foreign keys: %s", e.what());
    }
  };
  try {
    body();
  } catch (...) {
    reenable();
    throw;
  }
  reenable();
  std::vector<std::string> rows;
  try {
    db.Query("PRAGMA foreign_key_check", {}, [&](const Row& r) {
      rows.push_back("{Table:" + r.Text(0) + " RowID:" + std::to_string(r.Int(1)) + " Parent:" + r.Text(2) +
                     " FKID:" + std::to_string(r.Int(3)) + "}");
    });
  } catch (const std::exception& e) {
    throw Error(Wrap("foreign_key_check", e));
  }
  if (!rows.empty()) {
    std::string list = "[";
    for (size_t i = 0; i < rows.size(); ++i) list += (i ? " " : "") + rows[i];
    throw Error("foreign key integrity violations after migration: " + list + "]");
  }
}

void ensurePartialUniqueIndexes(Database& db, const std::vector<PartialUniqueIndex>& entries) {
  for (const PartialUniqueIndex& e : entries) {
    if (!db.TableExists(e.table)) continue;
    std::optional<std::string> sql;
    try {
      db.QueryRow("SELECT sql FROM sqlite_master WHERE type='index' AND name=?", {e.index},
                  [&](const Row& r) { sql = r.Text(0); });
    } catch (const std::exception& ex) {
      throw Error(Wrap(std::string("inspect ") + e.index, ex));
    }
    if (sql && Contains(ToLower(*sql), "where deleted_at is null")) continue;
    try {
      db.Exec(std::string("DROP INDEX IF EXISTS ") + e.index);
    } catch (const std::exception& ex) {
      throw Error(Wrap(std::string("drop ") + e.index, ex));
    }
    try {
      db.Exec(std::string("CREATE UNIQUE INDEX IF NOT EXISTS ") + e.index + " ON " + e.table + "(" + e.columns +
              ") WHERE deleted_at IS NULL");
    } catch (const std::exception& ex) {
      throw Error(Wrap(std::string("create partial ") + e.index, ex));
    }
    logx::Printf("Rebuilt %s as a partial unique index (deleted_at IS NULL)", e.index);
  }
}

void ensureDeclaredIndexConditions(Database& db) {
  for (const TableDef& t : SchemaCreationList()) {
    for (const IndexDef& ix : t.indexes) {
      if (ix.where.empty()) continue;
      std::optional<std::string> sql;
      try {
        sql = db.QueryText("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?", {ix.name});
      } catch (const std::exception& e) {
        throw Error(Wrap("inspect " + ix.name, e));
      }
      // A missing index is made with its table; one that holds its condition is as declared.
      if (!sql || Contains(ToLower(*sql), "where " + ToLower(ix.where))) continue;
      try {
        db.WithTx([&] {
          db.Exec("DROP INDEX IF EXISTS \"" + ix.name + "\"");
          db.Exec(t.IndexSql(ix));
        });
      } catch (const std::exception& e) {
        throw Error(Wrap("renew " + ix.name, e));
      }
      logx::Printf("Rebuilt %s over the rows where %s", ix.name.c_str(), ix.where.c_str());
    }
  }
}

void ensurePartialTableUniqueIndexes(Database& db) {
  ensurePartialUniqueIndexes(db, {{"tables", "idx_license_table_number", "license_id, table_number"},
                                  {"table_sections", "idx_license_section_name", "license_id, name"}});
}

void ensureLegacyTaxGroupTarget(Database& db) {
  if (!db.TableExists("product_variants") || !db.ColumnExists("product_variants", "tax_group_id")) return;
  if (db.TableExists("product_tax_groups")) return;
  try {
    db.Exec("CREATE TABLE product_tax_groups (id TEXT PRIMARY KEY)");
  } catch (const std::exception& e) {
    throw Error(Wrap("create product_tax_groups stub", e));
  }
  logx::Line("Created product_tax_groups stub to resolve orphan FK on product_variants.tax_group_id");
}

void runUpgradeSteps(Database& db, int v, const TimeSource& clock) {
  struct Step {
    bool due;
    const char* what;
    std::function<void()> run;
  };
  const Step steps[] = {
      {v <= 10, "encrypting the stored secrets and hashing the PINs",
       [&] {
         encryptSensitiveConfigs(db, clock);
         hashPlaintextPins(db, clock);
       }},
      {v < 15, "rounding the purchases' amounts", [&] { normalizePurchaseMoneyColumns(db); }},
      {v < 18, "dropping the old product tax groups", [&] { dropLegacyProductTaxGroup(db); }},
      {v < 19, "keeping the old tax group references valid", [&] { ensureLegacyTaxGroupTarget(db); }},
      {v < 20, "making table numbers unique among live tables", [&] { ensurePartialTableUniqueIndexes(db); }},
      {v < 25, "filling the financial origin ledger", [&] { backfillFinancialOriginLedger(db); }},
      {v <= 32, "removing the wallet balance check", [&] { removeCustomerWalletCheck(db); }},
      {v < 36, "indexing the orders for paging", [&] { createOrderPaginationIndex(db); }},
      {v < 37, "recording the tax method of older orders", [&] { snapshotLegacyOrderTaxMethods(db); }},
      {v < 40, "indexing the customers' phones for caller ID", [&] { createCallerIDCustomerPhoneIndex(db); }},
      {v < 44, "making codes unique among live rows and removing the stock check",
       [&] {
         ensureLiveRowUniqueIndexes(db);
         removeInventoryStockCheck(db);
       }},
      // Last: the totals are counted from the orders and lines as every earlier step left them.
      {v < 45, "counting the order totals of the reports", [&] { rebuildOrderHourTotals(db); }},
      // 46 brought the line totals, 48 the names lines are sold under.
      {v < 48, "counting the line totals of the reports", [&] { rebuildOrderLineDayTotals(db); }},
      {v < 47, "counting the payment totals of the reports", [&] { rebuildPaymentHourTotals(db); }},
      {v < 49, "counting the product shares of the reports", [&] { rebuildOrderProductShares(db); }},
  };
  int due = 0;
  for (const auto& step : steps) due += step.due ? 1 : 0;
  int at = 0;
  for (const auto& step : steps) {
    if (!step.due) continue;
    // Each step says when it starts and ends, so that a long upgrade is seen to move.
    StartupStep logged(db, "Upgrade step " + std::to_string(++at) + " of " + std::to_string(due) + ": " + step.what);
    step.run();
  }
  // Kept in tables of their own, counted whenever missing (a file of any earlier version).
  ensureProductShareDays(db);
  ensureStockChangeDays(db);
  ensureShiftFigures(db);
  ensureCashSaleHours(db);
  ensureCompletedOrderHours(db);
}

namespace migrate {

// The recorded schema version, read without changing anything; nothing when none is recorded.
std::optional<int64_t> StoredSchemaVersion(Database& db) {
  if (!db.TableExists("configs")) return std::nullopt;
  std::optional<std::string> value;
  db.QueryRow("SELECT value FROM configs WHERE key = ?", {"db_version"}, [&](const Row& r) { value = r.Text(0); });
  return value ? ParseInt64(*value) : std::nullopt;
}

[[noreturn]] void RefuseNewerSchema(int64_t stored) {
  throw Error("the database has schema version " + std::to_string(stored) + ", newer than this program's " +
              std::to_string(kSchemaVersion) + "; run the program version that wrote it (nothing was changed)");
}

// Codes a file holds on more than one product, logged; a failed look is logged too and
// keeps no start from going on.
void LogSharedBarcodes(Database& db) {
  try {
    warnSharedBarcodes(db);
  } catch (const std::exception& e) {
    logx::Printf("Warning: warnSharedBarcodes: %s", e.what());
  }
}

}  // namespace migrate

void CheckDataFolder(const std::string& databasePath, const std::string& keyPath, bool keyFromEnvironment) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(databasePath, ec)) {
    // A key file is made together with the shop's first database: beside it, a missing
    // database is a shop's data gone (moved, deleted, a folder restored half-way), and
    // starting would make a new, empty shop over it.
    if (!ec && fs::exists(keyPath, ec))
      throw Error("the database " + databasePath + " is missing while the shop's key file " + keyPath +
                  " exists: restore the database from a backup, or move the key file away to start a new shop "
                  "(nothing was changed)");
    return;
  }
  const auto size = fs::file_size(databasePath, ec);
  if (!ec && size == 0) {
    if (fs::exists(keyPath, ec))
      throw Error("the database " + databasePath + " is empty while its key file " + keyPath +
                  " exists: the shop's data is missing; restore the database from a backup (nothing was changed)");
    return;
  }

  ConfigureSqliteOnce();
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(databasePath.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    if (raw) sqlite3_close_v2(raw);
    return;  // opening it for writing reports the fault in its own words
  }
  int64_t version = 0;
  int64_t encrypted = 0;
  auto scalar = [&](const char* sql, int64_t& out) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(raw, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      out = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  };
  scalar("SELECT CAST(value AS INTEGER) FROM configs WHERE key = 'db_version'", version);
  scalar("SELECT COUNT(*) FROM configs WHERE value LIKE 'enc:v1:%'", encrypted);
  sqlite3_close_v2(raw);

  if (version > kSchemaVersion) migrate::RefuseNewerSchema(version);
  if (encrypted > 0 && !keyFromEnvironment && (!fs::exists(keyPath, ec) || fs::file_size(keyPath, ec) == 0))
    throw Error("the database holds encrypted settings but the key file " + keyPath +
                " is missing or empty; restore it (or set POS_LOCAL_SECRET_KEY) before starting (nothing was changed)");
}

void CheckVersionAndMigrate(Database& db, const TimeSource& clock) {
  if (auto stored = migrate::StoredSchemaVersion(db); stored && *stored > kSchemaVersion)
    migrate::RefuseNewerSchema(*stored);
  // A recount of whole tables sorts more than a till's memory should hold: to a file while
  // upgrading, back to memory for the small sorts of everyday writes afterwards.
  db.Exec("PRAGMA temp_store = FILE");
  struct InMemoryAfter {
    Database& db;
    ~InMemoryAfter() {
      try {
        db.Exec("PRAGMA temp_store = MEMORY");
      } catch (const std::exception&) {
      }
    }
  } inMemoryAfter{db};
  try {
    AutoMigrate(db, model::ConfigTable());
  } catch (const std::exception& e) {
    throw Error(Wrap("failed to migrate config table", e));
  }
  int stored = 0;
  bool migrate = false;
  std::optional<std::string> value;
  try {
    db.QueryRow("SELECT value FROM configs WHERE key = ?", {"db_version"}, [&](const Row& r) { value = r.Text(0); });
  } catch (const std::exception& e) {
    throw Error(Wrap("failed to query db_version", e));
  }
  if (!value) {
    migrate = true;
  } else if (auto parsed = ParseInt64(*value)) {
    stored = static_cast<int>(std::min<int64_t>(*parsed, 1 << 30));
    if (stored < kSchemaVersion) {
      logx::Printf("DB version match failed (current: %d, expected: %d). Migrating...", stored, kSchemaVersion);
      migrate = true;
    }
  } else {
    logx::Printf("Invalid db_version value '%s', forcing migration", value->c_str());
    migrate = true;
  }

  try {
    ensureLegacyTaxGroupTarget(db);
  } catch (const std::exception& e) {
    logx::Printf("Warning: ensureLegacyTaxGroupTarget: %s", e.what());
  }
  try {
    ensurePartialTableUniqueIndexes(db);
  } catch (const std::exception& e) {
    logx::Printf("Warning: ensurePartialTableUniqueIndexes: %s", e.what());
  }
  // Retried on every start: secrets that an older version wrote in the clear (the backup
  // device secret was never encrypted) are encrypted at rest. A no-op once they are.
  try {
    encryptSensitiveConfigs(db, clock);
  } catch (const std::exception& e) {
    logx::Printf("Warning: encryptSensitiveConfigs: %s", e.what());
  }
  // On every start: databases of this schema version lose the index too.
  try {
    dropOneOpenShiftPerStaffIndex(db);
  } catch (const std::exception& e) {
    logx::Printf("Warning: dropOneOpenShiftPerStaffIndex: %s", e.what());
  }

  try {
    ensureReportIndexes(db);
  } catch (const std::exception& e) {
    logx::Printf("Warning: ensureReportIndexes: %s", e.what());
  }

  if (!migrate) {
    // A file of this version whose totals' triggers were removed is recounted. The look is
    // quick when every table is in place; a recount logs its own progress, and anything else
    // that takes long is reported under this step.
    try {
      ensureDeclaredIndexConditions(db);
    } catch (const std::exception& e) {
      logx::Printf("Warning: ensureDeclaredIndexConditions: %s", e.what());
    }
    StartupStep check(db, "Checking the kept totals of the reports", StartupStep::Logged::kWhenLong);
    ensureOrderHourTotals(db);
    ensureOrderLineDayTotals(db);
    ensurePaymentHourTotals(db);
    ensureOrderProductShares(db);
    ensureOrderLineReturns(db);
    ensureProductShareDays(db);
    ensureStockChangeDays(db);
    ensureShiftFigures(db);
    ensureCashSaleHours(db);
    ensureCompletedOrderHours(db);
    migrate::LogSharedBarcodes(db);
    logx::Printf("Database is up to date (version %d)", kSchemaVersion);
    return;
  }
  logx::Line("Starting database auto-migration...");
  StartupStep upgrade(db, "Upgrading the database from version " + std::to_string(stored) + " to " +
                              std::to_string(kSchemaVersion));
  withForeignKeysDisabled(db, [&] {
    try {
      StartupStep tables(db, "Bringing the tables up to date");
      for (const auto& t : SchemaCreationList()) AutoMigrate(db, t);
    } catch (const std::exception& e) {
      throw Error(Wrap("auto-migration failed", e));
    }
    try {
      ensurePartialTableUniqueIndexes(db);
    } catch (const std::exception& e) {
      throw Error(Wrap("ensure table indexes after auto-migration", e));
    }
    syncCategoryProductCounts(db);
    runUpgradeSteps(db, stored, clock);
    // A fresh database has its tables only now.
    ensureReportIndexes(db);
    ensureDeclaredIndexConditions(db);
    // Counted afresh from the lines and refunds as every step left them (a few rows a day).
    rebuildOrderLineReturns(db);
  });
  try {
    auto now = clock.Now();
    db.Exec(
        "INSERT INTO configs (key, value, created_at, updated_at) VALUES ('db_version', ?, ?, ?) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
        {std::to_string(kSchemaVersion), now, now});
  } catch (const std::exception& e) {
    throw Error(Wrap("failed to update db_version in config", e));
  }
  migrate::LogSharedBarcodes(db);
  logx::Printf("Database migrated successfully to version %d", kSchemaVersion);
}

}  // namespace pos::db
