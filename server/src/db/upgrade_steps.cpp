#include "db/upgrade_steps.h"

#include "db/migrate.h"
#include "db/schema.h"
#include "model/callerid.h"
#include "model/customer.h"
#include "model/inventory.h"
#include "model/product.h"
#include "security/pin.h"
#include "security/secrets.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::db {
namespace upgrade_steps {

struct CheckRemoval {
  const char* check;
  const char* readError;
  const char* dropError;
  const char* restoreError;
};

// Drops a table check by rebuilding the table under its declaration (which no
// longer names the check), then restores the indexes and triggers read before.
void RemoveTableCheck(Database& db, const TableDef& def, const CheckRemoval& r) {
  if (!HasConstraint(db, def.name, r.check)) return;
  std::vector<std::string> saved;
  try {
    saved = IndexAndTriggerSql(db, def.name);
  } catch (const std::exception& e) {
    throw Error(Wrap(r.readError, e));
  }
  db.WithTx([&] {
    try {
      RebuildTable(db, def, false);
    } catch (const std::exception& e) {
      throw Error(Wrap(r.dropError, e));
    }
    for (const auto& sql : saved) {
      try {
        db.Exec(sql);
      } catch (const std::exception& e) {
        throw Error(Wrap(r.restoreError, e));
      }
    }
  });
}

}  // namespace upgrade_steps

void hashPlaintextPins(Database& db, const TimeSource& clock) {
  std::vector<std::pair<std::string, std::string>> rows;
  try {
    db.Query("SELECT id, pin FROM staffs WHERE deleted_at IS NULL AND pin IS NOT NULL AND pin <> ''", {},
             [&](const Row& r) { rows.emplace_back(r.Text(0), r.Text(1)); });
  } catch (const std::exception& e) {
    throw Error(Wrap("load staff pins", e));
  }
  for (const auto& [id, pin] : rows) {
    if (StartsWith(pin, "$2") || security::IsPortablePINVerifier(pin)) continue;
    std::string hash;
    try {
      hash = security::HashPIN(pin);
    } catch (const std::exception& e) {
      throw Error(Wrap("hash pin for " + id, e));
    }
    try {
      db.Exec("UPDATE staffs SET pin = ?, updated_at = ? WHERE id = ?", {hash, clock.Now(), id});
    } catch (const std::exception& e) {
      throw Error(Wrap("persist hashed pin for " + id, e));
    }
  }
}

void normalizePurchaseMoneyColumns(Database& db) {
  try {
    db.Exec(
        "UPDATE purchases SET subtotal = CAST(ROUND(COALESCE(subtotal, 0)) AS INTEGER), "
        "tax_amount = CAST(ROUND(COALESCE(tax_amount, 0)) AS INTEGER), "
        "total_amount = CAST(ROUND(COALESCE(total_amount, 0)) AS INTEGER)");
    db.Exec(
        "UPDATE purchase_items SET unit_price = CAST(ROUND(COALESCE(unit_price, 0)) AS INTEGER), "
        "tax_amount = CAST(ROUND(COALESCE(tax_amount, 0)) AS INTEGER), "
        "total = CAST(ROUND(COALESCE(total, 0)) AS INTEGER)");
  } catch (const std::exception& e) {
    throw Error(Wrap("normalize purchase money columns", e));
  }
}

void dropLegacyProductTaxGroup(Database& db) {
  if (!db.TableExists("product_tax_groups")) return;
  try {
    db.Exec("DROP TABLE product_tax_groups");
  } catch (const std::exception& e) {
    throw Error(Wrap("drop product_tax_groups table", e));
  }
}

void backfillFinancialOriginLedger(Database& db) {
  if (!db.TableExists("financial_import_ledgers")) return;
  db.Exec(
      "INSERT OR IGNORE INTO financial_origin_ledgers (commit_id, license_id, origin_device_id, "
      "origin_device_sequence, idempotency_key, previous_commit_hash, payload_hash, schema_version, event_type, "
      "business_date, occurred_at, envelope_json, first_accepted_transport, applied_at, created_at) "
      "SELECT commit_id, license_id, origin_device_id, origin_device_sequence, idempotency_key, "
      "previous_commit_hash, payload_hash, schema_version, event_type, business_date, occurred_at, envelope_json, "
      "'cloud', imported_at, created_at FROM financial_import_ledgers");
}

void removeCustomerWalletCheck(Database& db) {
  upgrade_steps::RemoveTableCheck(db, model::CustomerTable(),
                                  {"chk_customers_balance", "read customer indexes",
                                   "remove unsigned wallet constraint", "restore customer index or trigger"});
}

void removeInventoryStockCheck(Database& db) {
  upgrade_steps::RemoveTableCheck(db, model::InventoryTable(),
                                  {"chk_inventories_stock", "read inventory indexes", "remove stock constraint",
                                   "restore inventory index or trigger"});
}

void createOrderPaginationIndex(Database& db) {
  try {
    db.Exec(
        "CREATE INDEX IF NOT EXISTS idx_orders_license_created_id ON orders(license_id, created_at DESC, id DESC) "
        "WHERE deleted_at IS NULL");
  } catch (const std::exception& e) {
    throw Error(Wrap("create order pagination index", e));
  }
}

void snapshotLegacyOrderTaxMethods(Database& db) {
  try {
    auto setting = db.QueryText("SELECT value FROM configs WHERE key = 'tax_method'");
    const std::string whenUntaxed = setting && ToLower(*setting) == "inclusive" ? "inclusive" : "exclusive";
    // The rule PricingTaxMethod applies to a loaded order, over the stored rows.
    db.Exec(
        "UPDATE orders SET tax_method = CASE "
        "WHEN COALESCE(tax_amount, 0) = 0 THEN ? "
        "WHEN grand_total = MAX(0, COALESCE(subtotal_amount, 0) - COALESCE(discount_amount, 0) "
        "- COALESCE((SELECT SUM(COALESCE(i.discount_amount, 0)) FROM order_items i WHERE i.order_id = orders.id), 0) "
        "+ COALESCE(rounding_amount, 0) + COALESCE(delivery_fee, 0)) THEN 'inclusive' "
        "ELSE 'exclusive' END "
        "WHERE tax_method IS NULL OR tax_method = ''",
        {whenUntaxed});
  } catch (const std::exception& e) {
    throw Error(Wrap("snapshot legacy order tax methods", e));
  }
}

void createCallerIDCustomerPhoneIndex(Database& db) {
  try {
    db.Exec("CREATE INDEX IF NOT EXISTS idx_caller_id_customer_phone ON customers(license_id, " +
            model::callerid::CustomerPhoneKeySQL() + ") WHERE deleted_at IS NULL");
  } catch (const std::exception& e) {
    throw Error(Wrap("create caller ID customer phone index", e));
  }
}

void ensureReportIndexes(Database& db) {
  struct ReportIndex {
    const char* table;
    std::string sql;
  };
  static const ReportIndex kIndexes[] = {
      // Counted orders of a span, with every figure the sales reports sum and the id their
      // lines are joined by. SQLite reads an index alone only when it holds every column a
      // query names, the deleted_at of its own condition included. (Earlier, narrower forms
      // are dropped.)
      {"orders", "DROP INDEX IF EXISTS idx_orders_report"},
      {"orders", "DROP INDEX IF EXISTS idx_orders_report_span"},
      {"orders",
       "CREATE INDEX IF NOT EXISTS idx_orders_report_cover ON orders(license_id, created_at, status, "
       "opened_by_user_id, order_type, payment_status, grand_total, net_total_amount, refunded_amount, tax_amount, "
       "discount_amount, rounding_amount, id, deleted_at) WHERE deleted_at IS NULL"},
      // The order page's counts per status and type and its summaries over a span of business
      // dates, each read from this index alone (one pass per span).
      {"orders",
       "CREATE INDEX IF NOT EXISTS idx_orders_page_counts ON orders(license_id, business_date, status, order_type, "
       "order_channel, payment_status, balance_amount, deleted_at) WHERE deleted_at IS NULL"},
      // The order page itself, newest first: the filters' columns beside the order let the walk
      // pass over the orders a filter leaves out without reading their rows.
      {"orders",
       "CREATE INDEX IF NOT EXISTS idx_orders_page_walk ON orders(license_id, created_at DESC, id DESC, status, "
       "order_type, order_channel, business_date, payment_status) WHERE deleted_at IS NULL"},
      // The orders the VAT report reads beside the hourly totals, by account and time. (An
      // earlier form without the cancelled orders is dropped.)
      {"orders", std::string("CREATE INDEX IF NOT EXISTS idx_orders_set_aside ON orders(license_id, created_at, "
                             "status, payment_status, grand_total, tax_amount) WHERE ") +
                     kVATAsideOrders},
      {"orders", "DROP INDEX IF EXISTS idx_orders_vat_aside"},
      {"payments",
       "CREATE INDEX IF NOT EXISTS idx_payments_report ON payments(license_id, paid_at, payment_method, kind, status, "
       "amount, order_id)"},
      {"order_refunds",
       "CREATE INDEX IF NOT EXISTS idx_order_refunds_report ON order_refunds(license_id, created_at, status, mode, "
       "total_amount, tax_amount)"},
      // An order's lines with what the reports sum, count and join them by, the tax a
      // product's statistics take off an order's takings included. (Earlier, narrower forms
      // are dropped.)
      {"order_items",
       "CREATE INDEX IF NOT EXISTS idx_order_items_report_figures ON order_items(order_id, product_id, variant_id, "
       "quantity, total, discount_amount, tax_amount, unit_cost, license_id, id)"},
      {"order_items", "DROP INDEX IF EXISTS idx_order_items_report"},
      {"order_items", "DROP INDEX IF EXISTS idx_order_items_report_lines"},
      // A product's lines by the name they were sold under and when: the greatest name of a
      // product's lines over a span is the first line of the span met walking this index
      // backwards, not a pass over every line, and a product's lines of a period are told
      // apart in the index without reading the others. It serves whatever looked lines up by
      // product alone (the narrower indexes are dropped, so that a sale writes one of them).
      {"order_items",
       "CREATE INDEX IF NOT EXISTS idx_order_items_product_sold ON order_items(product_id, product_name, "
       "created_at, license_id, order_id)"},
      {"order_items", "DROP INDEX IF EXISTS idx_order_items_product_name"},
      {"order_items", "DROP INDEX IF EXISTS idx_order_items_product_id"},
      {"shifts", "CREATE INDEX IF NOT EXISTS idx_shifts_license_opened ON shifts(license_id, opened_at)"},
      // A span's cash movements by type, with what the reports sum, tell apart and join them
      // by: the drawer's own movements (cash in and out, expenses) are a few ranges beside the
      // cash sales. (An earlier form by time alone is dropped.)
      {"cash_movements",
       "CREATE INDEX IF NOT EXISTS idx_cash_movements_report ON cash_movements(license_id, type, created_at, "
       "amount, shift_id, purpose)"},
      {"cash_movements", "DROP INDEX IF EXISTS idx_cash_movements_license_created"},
      {"inventory_movements",
       "CREATE INDEX IF NOT EXISTS idx_inventory_movements_license_created ON inventory_movements(license_id, "
       "created_at, inventory_id, quantity)"},
      // A shift's running figures, recomputed on every sale, each read from its index alone
      // over the shift's own entries. The statements name these indexes, so they are made
      // on every start, not only when the schema version moves.
      {"cash_movements",
       "CREATE INDEX IF NOT EXISTS idx_cash_movements_shift_figures ON cash_movements(shift_id, type, amount)"},
      // An order's product shares by order, product and size, which the sums by day read as
      // each share is written, in the form its table's declaration makes it. (The earlier
      // forms by order alone and by order and product are dropped.)
      {"order_product_shares",
       "CREATE INDEX IF NOT EXISTS \"idx_order_product_shares_order_size\" ON "
       "\"order_product_shares\"(\"order_id\",\"product_id\",\"variant_id\")"},
      {"order_product_shares", "DROP INDEX IF EXISTS idx_order_product_shares_order"},
      {"order_product_shares", "DROP INDEX IF EXISTS idx_order_product_shares_order_product"},
      {"payments",
       "CREATE INDEX IF NOT EXISTS idx_payments_shift_figures ON payments(shift_id, status, license_id, kind, "
       "payment_method, amount)"},
      // The product whose own record holds a code: a product saved with a code finds the
      // product already holding it without reading every product's metadata.
      {"products", "CREATE INDEX IF NOT EXISTS idx_products_metadata_barcode ON products(license_id, " +
                       model::ProductMetadataBarcodeSQL() + ") WHERE deleted_at IS NULL"},
  };
  for (const auto& ix : kIndexes) {
    if (!db.TableExists(ix.table)) continue;
    try {
      db.Exec(ix.sql);
    } catch (const std::exception& e) {
      throw Error(Wrap(std::string("create report index on ") + ix.table, e));
    }
  }
}

void ensureLiveRowUniqueIndexes(Database& db) {
  ensurePartialUniqueIndexes(db, {{"products", "idx_unique_product", "license_id, category_id, name"},
                                  {"product_variants", "idx_license_sku", "license_id, sku"},
                                  {"product_variants", "idx_license_barcode", "license_id, barcode"},
                                  {"customers", "idx_license_phone", "license_id, phone"},
                                  {"customers", "idx_customer_email", "license_id, email"}});
}

void dropOneOpenShiftPerStaffIndex(Database& db) {
  try {
    db.Exec("DROP INDEX IF EXISTS idx_shifts_one_open_per_staff");
  } catch (const std::exception& e) {
    throw Error(Wrap("drop idx_shifts_one_open_per_staff", e));
  }
}

void syncCategoryProductCounts(Database& db) {
  logx::Line("Syncing category product counts...");
  try {
    db.Exec(
        "UPDATE categories SET products_count = (SELECT COUNT(*) FROM products p "
        "WHERE p.category_id = categories.id AND p.deleted_at IS NULL)");
  } catch (const std::exception& e) {
    throw Error(Wrap("failed to sync category product counts", e));
  }
}

void encryptSensitiveConfigs(Database& db, const TimeSource& clock) {
  std::vector<std::pair<std::string, std::string>> rows;
  try {
    db.Query("SELECT key, value FROM configs WHERE key IN ('cloud_api_key', 'pos_device_token', "
             "'backup_device_secret')",
             {},
             [&](const Row& r) { rows.emplace_back(r.Text(0), r.Text(1)); });
  } catch (const std::exception& e) {
    throw Error(Wrap("load sensitive configs", e));
  }
  for (const auto& [key, value] : rows) {
    if (value.empty() || security::IsEncryptedSecret(value)) continue;
    std::string enc;
    try {
      enc = security::EncryptSecret(value);
    } catch (const std::exception& e) {
      throw Error(Wrap("encrypt " + key, e));
    }
    try {
      db.Exec("UPDATE configs SET value = ?, updated_at = ? WHERE key = ?", {enc, clock.Now(), key});
    } catch (const std::exception& e) {
      throw Error(Wrap("persist encrypted " + key, e));
    }
  }
}

namespace upgrade_steps {
// Codes logged one to a line, at most this many; the rest are counted in one more line.
constexpr int64_t kSharedBarcodesLogged = 20;
}  // namespace upgrade_steps

void warnSharedBarcodes(Database& db) {
  if (!db.TableExists("products") || !db.TableExists("product_variants")) return;
  // Each live product with each code it holds, in its record or in a live size; a product
  // holding one code in both counts once.
  const std::string held =
      "SELECT license_id, " + model::ProductMetadataBarcodeSQL() +
      " AS code, id AS product_id FROM products WHERE deleted_at IS NULL "
      "UNION SELECT v.license_id, trim(v.barcode, ' ' || char(9, 10, 11, 12, 13)), v.product_id "
      "FROM product_variants v JOIN products p ON p.id = v.product_id AND p.deleted_at IS NULL "
      "WHERE v.deleted_at IS NULL AND v.barcode IS NOT NULL";
  struct Holder {
    int64_t license;
    std::string code, name, id;
  };
  std::vector<Holder> holders;
  db.Query("SELECT h.license_id, h.code, p.name, p.id FROM (SELECT *, COUNT(*) OVER (PARTITION BY license_id, code) "
           "AS holders FROM (SELECT * FROM (" + held + ") WHERE code IS NOT NULL AND code <> '')) h "
           "JOIN products p ON p.id = h.product_id WHERE h.holders > 1 ORDER BY h.license_id, h.code, p.name, p.id",
           {}, [&](const Row& r) { holders.push_back({r.Int(0), r.Text(1), r.Text(2), r.Text(3)}); });
  int64_t shared = 0;
  for (size_t i = 0; i < holders.size();) {
    size_t end = i;
    std::string names;
    for (; end < holders.size() && holders[end].license == holders[i].license && holders[end].code == holders[i].code;
         ++end)
      names += (names.empty() ? "" : ", ") + Quote(holders[end].name) + " (" + holders[end].id + ")";
    if (++shared <= upgrade_steps::kSharedBarcodesLogged)
      logx::Warn("barcode " + Quote(holders[i].code) + " is held by " + std::to_string(end - i) +
                 " products: " + names + "; each keeps it, and no other product may take it");
    i = end;
  }
  if (shared > upgrade_steps::kSharedBarcodesLogged)
    logx::Warn(std::to_string(shared - upgrade_steps::kSharedBarcodesLogged) +
               " more barcodes are held by more than one product");
}

}  // namespace pos::db
