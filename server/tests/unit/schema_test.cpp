// The schema that a migration creates: every table of the creation list with its
// indexes, named checks and foreign keys, the stability of a repeated migration,
// and the rules the schema itself enforces (live-row unique indexes, one open shift
// per staff member, NULL for blank references, given values kept over defaults).
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "db/migrate.h"
#include "db/schema.h"
#include "model/callerid.h"
#include "model/customer.h"
#include "model/finance.h"
#include "model/kitchen.h"
#include "model/order.h"
#include "model/product.h"
#include "model/purchase.h"
#include "model/shift.h"
#include "model/staff.h"
#include "model/table.h"
#include "test_server.h"
#include "util/log.h"

namespace pos::db {
namespace {

// One row of the expected schema. The lists are only ever searched for in the database, so an
// empty list means that nothing is looked up for that table. An extra index or constraint in the
// database does not fail the test that walks these rows.
struct ExpectedTable {
  const char* table;
  // Looked up by name alone, without the table. Index names are unique within an SQLite database,
  // so a match proves that the index exists but not which table it is on.
  std::vector<const char*> indexes;
  // Looked up together with the table name, so a check that ended up on another table counts as
  // absent.
  std::vector<const char*> checks;
  // Each name is listed under the table that holds the referencing column, even where the name
  // starts with the parent. For example, fk_orders_items stands under order_items, because
  // order_items.order_id is the column that points at orders.
  std::vector<const char*> foreignKeys;
};

// The schema in creation order, with the names each table must carry.
const std::vector<ExpectedTable>& ExpectedSchema() {
  // Built once, on the first call, and shared by reference afterwards. The position of an entry
  // matters: entry i is compared with entry i of SchemaCreationList(), so a new table has to go in
  // at the same place in both lists, and the two size checks of 59 have to move with it.
  static const std::vector<ExpectedTable> tables = {
      {"configs",
       {},
       {},
       {}},
      {"categories",
       {"idx_categories_deleted_at", "idx_categories_is_active", "idx_license_parent", "idx_unique_category"},
       {"chk_categories_usage_count"},
       {"fk_categories_categories"}},
      {"products",
       {"idx_license_category", "idx_products_deleted_at", "idx_products_inventory_mode",
         "idx_products_is_active", "idx_products_tax_group_id", "idx_unique_product"},
       {"chk_products_usage_count"},
       {"fk_categories_products", "fk_products_tax_group"}},
      {"customers",
       {"idx_customer_email", "idx_customers_deleted_at", "idx_license_customer", "idx_license_phone"},
       {},
       {}},
      {"balance_entries",
       {"idx_balance_entries_created_at", "idx_customer_balance_entries"},
       {},
       {}},
      {"caller_id_calls",
       {"idx_caller_id_history", "idx_caller_id_origin", "idx_caller_id_revision"},
       {},
       {}},
      {"caller_id_sources",
       {"idx_caller_id_sources_license_id", "idx_caller_id_sources_token_hash"},
       {},
       {}},
      {"caller_id_customer_phones",
       {"idx_caller_id_customer_phones_customer_id"},
       {},
       {}},
      {"mobile_helper_messages",
       {"idx_helper_inbox", "idx_helper_message"},
       {},
       {}},
      {"orders",
       {"idx_license_date_token_number", "idx_license_order_number", "idx_license_shift",
         "idx_order_creation_idem", "idx_orders_business_date", "idx_orders_cancelled_by_user_id",
         "idx_orders_closed_by_user_id", "idx_orders_companion_license_id", "idx_orders_customer_id",
         "idx_orders_deleted_at", "idx_orders_delivery_person_id", "idx_orders_financial_commit_id",
         "idx_orders_opened_by_user_id", "idx_orders_order_type", "idx_orders_payment_status",
         "idx_orders_refund_status", "idx_orders_source_bill_number", "idx_orders_start_time",
         "idx_orders_status", "idx_orders_table_id", "idx_orders_token_id", "idx_orders_voided_by_user_id"},
       {"chk_orders_guest_count", "chk_orders_tax_amount", "chk_orders_discount_amount",
         "chk_orders_delivery_fee", "chk_orders_subtotal_amount", "chk_orders_grand_total",
         "chk_orders_refunded_amount", "chk_orders_net_total_amount", "chk_orders_paid_amount",
         "chk_orders_balance_amount", "chk_orders_change_amount"},
       {"fk_orders_customer", "fk_orders_table", "fk_orders_opened_by_user", "fk_orders_closed_by_user",
         "fk_orders_delivery_person"}},
      {"order_items",
       {"idx_order_items_license_id", "idx_order_items_product_sold", "idx_order_items_variant_id",
         "idx_order_product"},
       {"chk_order_items_quantity", "chk_order_items_price", "chk_order_items_sale_price",
         "chk_order_items_unit_cost", "chk_order_items_total", "chk_order_items_tax_amount",
         "chk_order_items_discount_amount"},
       {"fk_order_items_product", "fk_order_items_variant", "fk_orders_items"}},
      {"order_item_taxes",
       {"idx_order_item_tax", "idx_order_item_taxes_license_id", "idx_order_item_taxes_tax_id"},
       {"chk_order_item_taxes_amount"},
       {"fk_order_items_tax_lines"}},
      {"payments",
       {"idx_order_payment", "idx_payment_idempotency", "idx_payment_license_shift", "idx_payments_kind",
         "idx_payments_license_id_created_at", "idx_payments_paid_at", "idx_payments_payment_method",
         "idx_payments_reversed_payment_id", "idx_payments_status", "idx_payments_taken_by_user_id",
         "idx_payments_transaction_ref"},
       {"chk_payments_amount", "chk_payments_tender_amount", "chk_payments_change_amount",
         "chk_payments_refunded_amount"},
       {"fk_orders_payments"}},
      {"order_refunds",
       {"idx_order_refund_idempotency", "idx_order_refund_order", "idx_order_refunds_created_at",
         "idx_order_refunds_created_by_user_id", "idx_order_refunds_license_id", "idx_order_refunds_mode",
         "idx_order_refunds_shift_id", "idx_order_refunds_status"},
       {"chk_order_refunds_subtotal_amount", "chk_order_refunds_tax_amount",
         "chk_order_refunds_discount_amount", "chk_order_refunds_total_amount"},
       {"fk_orders_refunds"}},
      {"order_refund_lines",
       {"idx_order_refund_lines_license_id", "idx_order_refund_lines_order_item_id", "idx_refund_line_refund"},
       {"chk_order_refund_lines_quantity", "chk_order_refund_lines_subtotal_amount",
         "chk_order_refund_lines_tax_amount", "chk_order_refund_lines_discount_amount",
         "chk_order_refund_lines_total_amount"},
       {"fk_order_refunds_lines"}},
      {"order_counters",
       {"idx_license_date", "idx_order_counters_license_id"},
       {"chk_order_counters_next_number"},
       {}},
      {"order_assignments",
       {"idx_order_assignments_license_id", "idx_order_assignments_shift_id", "idx_order_assignments_status",
         "idx_order_purpose", "idx_user_assignments"},
       {},
       {}},
      {"order_deliveries",
       {"idx_delivery_license_shift", "idx_license_order_delivery", "idx_order_deliveries_driver_id",
         "idx_order_deliveries_status"},
       {"chk_order_deliveries_cash_to_collect", "chk_order_deliveries_cash_collected",
         "chk_order_deliveries_settled_amount"},
       {}},
      {"order_item_addons",
       {"idx_item_addon", "idx_order_item_addons_license_id"},
       {"chk_order_item_addons_quantity", "chk_order_item_addons_price", "chk_order_item_addons_total"},
       {"fk_order_item_addons_addon", "fk_order_items_addons"}},
      {"companion_order_mutations",
       {"idx_companion_order_mutation_idem", "idx_companion_order_mutations_companion_license_id",
         "idx_companion_order_mutations_license_id", "idx_companion_order_mutations_order_id",
         "idx_companion_order_mutations_staff_id"},
       {},
       {}},
      {"product_addons",
       {"idx_addon_license_product", "idx_product_addons_deleted_at"},
       {"chk_product_addons_price"},
       {"fk_products_product_addons"}},
      {"product_variants",
       {"idx_license_barcode", "idx_license_sku", "idx_product_variants_deleted_at",
         "idx_product_variants_is_active", "idx_variant_license_product"},
       {"chk_product_variants_selling_price", "chk_product_variants_cost_price",
         "chk_product_variants_wholesale_price", "chk_product_variants_discount_price",
         "chk_product_variants_unit_value"},
       {"fk_products_product_variants"}},
      {"taxes",
       {"idx_tax_branch_name", "idx_taxes_branch_id", "idx_taxes_deleted_at", "idx_taxes_is_active"},
       {},
       {}},
      {"tax_groups",
       {"idx_tax_group_branch_name", "idx_tax_groups_branch_id", "idx_tax_groups_deleted_at",
         "idx_tax_groups_is_active"},
       {},
       {}},
      {"tax_group_taxes",
       {},
       {},
       {"fk_tax_group_taxes_tax", "fk_tax_groups_taxes"}},
      {"inventories",
       {"idx_inventories_deleted_at", "idx_inventories_location_id", "idx_license_variant"},
       {"chk_inventories_reserved_stock", "chk_inventories_min_stock_alert"},
       {"fk_product_variants_inventory"}},
      {"inventory_movements",
       {"idx_inventory_movements_created_at", "idx_inventory_movements_inventory_id_created_at",
         "idx_inventory_movements_license_id", "idx_inventory_movements_reason",
         "idx_inventory_movements_reference", "idx_inventory_type"},
       {},
       {"fk_inventories_movements"}},
      {"sessions",
       {"idx_auth_sessions_license_staff", "idx_sessions_access_expires_at", "idx_sessions_access_token_hash",
         "idx_sessions_companion_license_id", "idx_sessions_device_id", "idx_sessions_refresh_expires_at",
         "idx_sessions_refresh_token_hash", "idx_sessions_revoked_at", "idx_sessions_staff_id"},
       {},
       {}},
      {"audit_logs",
       {"idx_audit_logs_action", "idx_audit_logs_license_id", "idx_audit_logs_method",
         "idx_audit_logs_resource", "idx_audit_logs_resource_id", "idx_audit_logs_staff_id",
         "idx_audit_logs_status_code", "idx_audit_logs_success"},
       {},
       {}},
      {"staffs",
       {"idx_staff_license_email", "idx_staff_license_phone", "idx_staffs_deleted_at",
         "idx_staffs_license_id", "idx_staffs_role", "idx_staffs_status"},
       {},
       {}},
      {"permission_policies",
       {"idx_permission_license_subject", "idx_permission_unique"},
       {},
       {}},
      {"shifts",
       {"idx_shifts_device_id", "idx_shifts_opened_at", "idx_shifts_status", "idx_staff_license"},
       {"chk_shifts_opening_cash", "chk_shifts_closing_cash", "chk_shifts_expected_cash",
         "chk_shifts_total_break_minutes"},
       {"fk_shifts_staff"}},
      {"cash_movements",
       {"idx_cash_movements_created_at", "idx_cash_movements_created_by_id", "idx_cash_movements_license_id",
         "idx_cash_movements_purpose", "idx_cash_movements_reference_id", "idx_cash_movements_type",
         "idx_shift_movement"},
       {"chk_cash_movements_amount"},
       {"fk_shifts_cash_movements"}},
      {"suppliers",
       {"idx_suppliers_deleted_at", "idx_suppliers_is_active", "idx_suppliers_license_id"},
       {},
       {}},
      {"purchases",
       {"idx_license_purchase_no", "idx_purchases_deleted_at", "idx_purchases_license_id",
         "idx_purchases_license_id_created_at", "idx_purchases_status", "idx_purchases_vendor_id"},
       {},
       {"fk_purchases_vendor"}},
      {"purchase_items",
       {"idx_purchase_items_product_id", "idx_purchase_items_purchase_id"},
       {},
       {"fk_purchases_items"}},
      {"expenses",
       {"idx_expense_license_date", "idx_expenses_category", "idx_expenses_payment_source",
         "idx_expenses_shift_id", "idx_expenses_supplier_id"},
       {"chk_expenses_amount"},
       {"fk_expenses_supplier", "fk_expenses_shift", "fk_expenses_paid_by_staff"}},
      {"kitchen_stations",
       {"idx_kitchen_stations_deleted_at", "idx_kitchen_stations_is_active", "idx_kitchen_stations_license_id"},
       {},
       {}},
      {"kitchen_routing_rules",
       {"idx_kitchen_routing_rules_category_id", "idx_kitchen_routing_rules_deleted_at",
         "idx_kitchen_routing_rules_is_active", "idx_kitchen_routing_rules_license_id",
         "idx_kitchen_routing_rules_product_id", "idx_kitchen_routing_rules_station_id"},
       {},
       {"fk_kitchen_routing_rules_station"}},
      {"kitchen_tickets",
       {"idx_kitchen_ticket_order_item", "idx_kitchen_tickets_deleted_at", "idx_kitchen_tickets_license_id",
         "idx_kitchen_tickets_order_id", "idx_kitchen_tickets_product_id", "idx_kitchen_tickets_station_id",
         "idx_kitchen_tickets_status", "idx_kitchen_tickets_table_id"},
       {},
       {"fk_kitchen_tickets_station"}},
      {"kitchen_display_devices",
       {"idx_kitchen_display_devices_license_id", "idx_kitchen_display_devices_station_id",
         "idx_kitchen_display_devices_token_hash"},
       {},
       {}},
      {"kitchen_display_pairings",
       {"idx_kitchen_display_pairings_code", "idx_kitchen_display_pairings_license_id"},
       {},
       {}},
      {"kot_configs",
       {},
       {},
       {}},
      {"kot_order_states",
       {"idx_kot_order_state"},
       {},
       {}},
      {"kot_print_jobs",
       {"idx_kot_job_idempotency", "idx_kot_print_jobs_lease_expires_at", "idx_kot_print_jobs_order_id",
         "idx_kot_print_jobs_original_job_id", "idx_kot_print_jobs_printer_id", "idx_kot_queue"},
       {},
       {}},
      {"table_sections",
       {"idx_license_section_name", "idx_table_sections_deleted_at", "idx_table_sections_is_active",
         "idx_table_sections_license_id"},
       {},
       {}},
      {"tables",
       {"idx_license_table_number", "idx_tables_current_order_id", "idx_tables_deleted_at",
         "idx_tables_is_active", "idx_tables_license_id", "idx_tables_section_id", "idx_tables_status"},
       {"chk_tables_capacity"},
       {"fk_table_sections_tables"}},
      {"sync_states",
       {},
       {},
       {}},
      {"financial_origin_ledgers",
       {"idx_fin_origin_idempotency", "idx_fin_origin_sequence", "idx_financial_origin_ledgers_business_date",
         "idx_financial_origin_ledgers_cloud_published_at", "idx_financial_origin_ledgers_commit_id",
         "idx_financial_origin_ledgers_companion_license_id", "idx_financial_origin_ledgers_event_type",
         "idx_financial_origin_ledgers_license_id"},
       {},
       {}},
      {"financial_import_states",
       {},
       {},
       {}},
      {"financial_import_ledgers",
       {"idx_fin_import_origin_seq", "idx_fin_import_server_seq",
         "idx_financial_import_ledgers_business_date", "idx_financial_import_ledgers_event_type",
         "idx_financial_import_ledgers_license_id"},
       {},
       {}},
      {"financial_sale_locations",
       {"idx_financial_sale_locations_financial_commit_id", "idx_financial_sale_locations_license_id",
         "idx_financial_sale_locations_origin_device_id"},
       {},
       {}},
      {"financial_correction_locations",
       {"idx_financial_correction_locations_event_type",
         "idx_financial_correction_locations_financial_commit_id",
         "idx_financial_correction_locations_license_id",
         "idx_financial_correction_locations_origin_device_id",
         "idx_financial_correction_locations_original_bill_id"},
       {},
       {}},
      {"sales_report_states",
       {},
       {},
       {}},
      {"order_hour_totals",
       {},
       {},
       {}},
      {"order_line_day_totals",
       {},
       {},
       {}},
      {"order_line_day_orders",
       {},
       {},
       {}},
      {"order_product_shares",
       {"idx_order_product_shares_order_size", "idx_order_product_shares_product"},
       {},
       {}},
      {"payment_hour_totals",
       {},
       {},
       {}},
  };
  return tables;
}

// Indexes made by upgrade steps rather than by the table declarations.
const char* const kStepIndexes[] = {"idx_orders_license_created_id", "idx_caller_id_customer_phone",
                                    "idx_products_metadata_barcode"};

// GoogleTest makes a new fixture object for each test, so each one starts from its own directory
// and a newly migrated database file. Rows left by one test cannot be seen by another.
class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the database is opened and migrated, so that both steps run with the variable in
    // place. The last argument makes it replace a value inherited from the environment, which
    // keeps runs the same on different machines.
    setenv("POS_LOCAL_SECRET_KEY", "schema-test", 1);
    db = Database::Open((dir.path() / "pos.db").string());
    // The file has just been created in a new directory, so this call builds the schema from
    // nothing. The tests that call it again are the ones that exercise an existing database.
    CheckVersionAndMigrate(*db, SystemTime());
  }
  // The environment belongs to the whole test process, so the variable would otherwise still be
  // there for tests of other fixtures. This runs before the members are destroyed, while db is
  // still held.
  void TearDown() override { unsetenv("POS_LOCAL_SECRET_KEY"); }

  // Turns the schema into one text, so that two states can be compared with a single equality. The
  // definitions are included as well as the names, so a trigger or index that keeps its name but
  // changes its body shows up as a difference. Rows of the ordinary tables are not part of it.
  std::string SchemaDump() {
    std::string out;
    // sqlite_master lists tables, indexes, triggers and views alike. The sort is needed because an
    // object that is dropped and created again may come back at another position; without it, two
    // equal schemas could give different texts.
    db->Query("SELECT type, name, sql FROM sqlite_master ORDER BY type, name", {},
              [&](const Row& r) { out += r.Text(0) + " " + r.Text(1) + ": " + r.Text(2) + "\n"; });
    return out;
  }

  // A staff member, a shift and a category to hang rows on.
  void Seed() {
    // Staff member s1 is the row that later orders and shifts refer to, through opened_by_user_id
    // and staff_id. Inserts that use another staff ID would fail the foreign key.
    db->Exec(
        "INSERT INTO staffs (id, license_id, name, password, role, status) VALUES ('s1', 1, 'Ann', 'x', 'cashier', "
        "'active')");
    // Category c1 is the parent for the products of the tests. It is inserted with plain SQL, so
    // its remaining columns take the defaults of the table.
    db->Exec("INSERT INTO categories (id, license_id, name) VALUES ('c1', 1, 'Drinks')");
  }

  // Declared before db on purpose of order: members are destroyed in reverse, so the fixture lets
  // go of the database before the directory object that holds its file is destroyed.
  test::TempDir dir;
  std::shared_ptr<Database> db;
};

// Walks the creation list and the expected list side by side by index, then asks the database
// itself for each name. A table that is declared but never created fails here, and so does one
// that is created in another order than listed.
TEST_F(SchemaTest, EmptyFileGetsEveryTableIndexCheckAndForeignKey) {
  // These two are assertions rather than expectations, because the loop indexes both lists with
  // the same i. If one were shorter, going on would read past its end.
  ASSERT_EQ(SchemaCreationList().size(), 59u);
  ASSERT_EQ(ExpectedSchema().size(), 59u);
  for (size_t i = 0; i < ExpectedSchema().size(); ++i) {
    const auto& want = ExpectedSchema()[i];
    // Adds the table name to the message of any failure in this turn of the loop; a bare failed
    // lookup would not say which table it belongs to.
    SCOPED_TRACE(want.table);
    EXPECT_EQ(SchemaCreationList()[i].name, want.table) << "creation order";
    EXPECT_TRUE(db->TableExists(want.table));
    for (const char* ix : want.indexes) EXPECT_TRUE(IndexExists(*db, ix)) << ix;
    for (const char* ck : want.checks) EXPECT_TRUE(HasConstraint(*db, want.table, ck)) << ck;
    for (const char* fk : want.foreignKeys) EXPECT_TRUE(HasConstraint(*db, want.table, fk)) << fk;
  }
  // These indexes appear in none of the table entries, so the loop above does not cover them and
  // they are checked on their own.
  for (const char* ix : kStepIndexes) EXPECT_TRUE(IndexExists(*db, ix)) << ix;
  // The absence of these two checks is a rule of the schema: stock and a customer's balance may
  // both go below zero. Adding such a check to the table declaration would make this line fail.
  EXPECT_FALSE(HasConstraint(*db, "inventories", "chk_inventories_stock"));
  EXPECT_FALSE(HasConstraint(*db, "customers", "chk_customers_balance"));
  EXPECT_EQ(db->QueryText("PRAGMA integrity_check"), "ok");
  EXPECT_FALSE(db->QueryRow("PRAGMA foreign_key_check", {}, [](const Row&) {}));
}

// Reads the foreign keys back from SQLite instead of trusting their names, since a name alone says
// nothing certain about which side holds the column.
TEST_F(SchemaTest, ForeignKeysPointWhereTheirNamesSay) {
  // The foreign keys SQLite sees, as "table.column->parent", for a few relations
  // whose direction is easy to get backwards.
  std::set<std::string> fks;
  for (const auto& t : ExpectedSchema())
    db->Query("SELECT \"from\", \"table\" FROM pragma_foreign_key_list(?)", {t.table},
              [&](const Row& r) { fks.insert(std::string(t.table) + "." + r.Text(0) + "->" + r.Text(1)); });
  // Each wanted relation is looked up in the collected set, so further foreign keys in the schema
  // do no harm here. The categories entry is a reference of the table to itself.
  for (const char* want : {"order_items.order_id->orders", "order_item_taxes.order_item_id->order_items",
                           "payments.order_id->orders", "order_refund_lines.refund_id->order_refunds",
                           "tax_group_taxes.tax_group_id->tax_groups", "products.category_id->categories",
                           "categories.parent_id->categories", "inventories.variant_id->product_variants",
                           "expenses.paid_by->staffs", "tables.section_id->table_sections",
                           "orders.delivery_person_id->staffs", "kitchen_tickets.station_id->kitchen_stations"})
    EXPECT_TRUE(fks.count(want)) << want;
}

TEST_F(SchemaTest, RepeatedMigrationChangesNothing) {
  // Rows are added before the second run, so that the test also notices a migration that rebuilds
  // a table and loses what it held.
  Seed();
  const std::string before = SchemaDump();
  // Forces the whole migration body and every upgrade step to run again.
  db->Exec("UPDATE configs SET value = '0' WHERE key = 'db_version'");
  // Runs against a file that already has every object. A step that creates something without
  // allowing for its presence would throw here or leave a second object behind.
  CheckVersionAndMigrate(*db, SystemTime());
  // Compares names and definitions together, so a step that drops an index and creates it again
  // with a different text is caught even though the name still exists.
  EXPECT_EQ(SchemaDump(), before);
  // The schema text does not cover rows; this is the check that the seeded staff member survived.
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM staffs"), 1);
  // The version was set to 0 above, so reading 50 shows that the migration wrote it back after its
  // steps. The number has to be raised here whenever the schema version goes up.
  EXPECT_EQ(db->QueryText("SELECT value FROM configs WHERE key = 'db_version'"), "50");
  EXPECT_EQ(db->QueryText("PRAGMA integrity_check"), "ok");
  EXPECT_FALSE(db->QueryRow("PRAGMA foreign_key_check", {}, [](const Row&) {}));
}

// A file of this version whose kept totals' triggers hold an earlier text (the same work done
// another way) gets the current text at start, and the earlier index of the shares by order
// alone gives way to the one by order and product; what the totals hold is left as it is.
TEST_F(SchemaTest, EarlierTriggerTextsAndShareIndexAreRenewedAtStart) {
  Seed();
  // Taken before anything is altered. It is the target that the database must return to after each
  // of the two later starts.
  const std::string current = SchemaDump();
  // The names cover three different tables and both kinds of event, insert and delete. The loop
  // below works out the table and the event from the name, so a name added here has to fit those
  // rules.
  const std::vector<std::string> renewed = {"trg_order_shares_refund_lines_insert", "trg_order_shares_orders_delete",
                                            "trg_product_share_days_insert"};
  for (const auto& name : renewed) {
    // SQLite has no statement that replaces a trigger, so the current one must be dropped before
    // another can take its name.
    db->Exec("DROP TRIGGER " + name);
    // Another text of the same name on the same event: only its text tells it apart.
    const std::string table = name.find("product_share_days") != std::string::npos ? "order_product_shares"
                              : name.find("refund_lines") != std::string::npos    ? "order_refund_lines"
                                                                                  : "orders";
    // Taken from the name like the table above. For example, trg_order_shares_refund_lines_insert
    // gives order_refund_lines and INSERT, trg_order_shares_orders_delete gives orders and DELETE,
    // and trg_product_share_days_insert gives order_product_shares and INSERT.
    const std::string event = name.find("insert") != std::string::npos ? "INSERT" : "DELETE";
    // The body only selects a constant, so it maintains no totals. A migration that checked merely
    // whether a trigger of this name exists would leave it in place.
    db->Exec("CREATE TRIGGER " + name + " AFTER " + event + " ON " + table + " BEGIN SELECT 1; END");
  }
  // Puts the file in the state before the index change: the current index is gone and two
  // differently named ones on the same table stand in its place. The start must both create the
  // missing one and remove the others.
  db->Exec("DROP INDEX idx_order_product_shares_order_size");
  db->Exec("CREATE INDEX idx_order_product_shares_order ON order_product_shares(order_id)");
  db->Exec("CREATE INDEX idx_order_product_shares_order_product ON order_product_shares(order_id, product_id)");
  // The test adds no order and no share, so nothing in the database supports this total of 7. A
  // recount from the shares could not arrive at it, which makes the value a marker for whether the
  // totals were touched.
  db->Exec("INSERT INTO order_product_share_days (license_id, product_id, period, variant_key, orders) VALUES "
           "(1, 'p', '2026-01-01', '', 7)");
  // Guards the test itself. If the changes above had no effect on the schema, the equality after
  // the migration would hold without anything having been renewed.
  ASSERT_NE(SchemaDump(), current);

  // The stored db_version is left alone here, unlike in the test of the repeated migration. The
  // renewal therefore has to happen even when the file is already at the current version.
  CheckVersionAndMigrate(*db, SystemTime());
  EXPECT_EQ(SchemaDump(), current);
  // The equal dumps already rule out both earlier indexes; these two lines name the one that
  // stayed behind if the comparison fails.
  EXPECT_FALSE(IndexExists(*db, "idx_order_product_shares_order"));
  EXPECT_FALSE(IndexExists(*db, "idx_order_product_shares_order_product"));
  EXPECT_EQ(db->QueryInt("SELECT orders FROM order_product_share_days WHERE product_id = 'p'"), 7);  // no recount
  // A second start finds nothing to renew.
  CheckVersionAndMigrate(*db, SystemTime());
  // Checks that the renewed text is recognised as current. If it were dropped and created in a
  // different form on each start, the dump would change here.
  EXPECT_EQ(SchemaDump(), current);
}

// Runs the same four-step sequence for each unique key: a live duplicate is refused, becomes
// possible once the first row is soft-deleted, is refused again, and is allowed in another
// account. This pins down that the indexes leave out deleted rows and include the account.
TEST_F(SchemaTest, UniqueIndexesOfSoftDeletedTablesHoldOnlyLiveRows) {
  Seed();
  // Two parent products for the variant cases. Their names differ because the name itself is
  // unique within a category.
  db->Exec("INSERT INTO products (id, license_id, category_id, name, base_price) VALUES ('p1', 1, 'c1', 'Tea', 100)");
  db->Exec("INSERT INTO products (id, license_id, category_id, name, base_price) VALUES ('p2', 1, 'c1', 'Tea2', 100)");
  // The four statements of a case share one key and differ in ID, so a refusal comes from the
  // unique key and not from the primary key. With 'Soup', x1 goes in, x2 is refused, x1 is
  // soft-deleted, x2 goes in, x3 is refused because x2 is now live, and x4 goes in under account
  // 2.
  struct Case {
    const char* what;
    // The ID used here must also be in the ID list of the soft-delete statement below. Otherwise
    // the first row stays live and the second attempt is refused as well.
    const char* first;    // inserted, then soft-deleted
    // Executed twice: once while the first row is live, where it must fail, and once after the
    // soft delete. The same ID can be used both times because a failed insert leaves no row.
    const char* again;    // the same key: allowed now
    // For the barcode and the SKU this variant belongs to p2, while the live one belongs to p1.
    // The refusal thus shows that these keys are unique across the whole account and not only
    // within one product.
    const char* twice;    // the same key once more: refused
    // Differs from the others in license_id, which is 2 here. The product case still points at c1
    // of account 1, since the foreign key looks only at the category's ID.
    const char* otherAccount;  // the same key in another account: allowed
  } cases[] = {
      {"product name per category",
       "INSERT INTO products (id, license_id, category_id, name, base_price) VALUES ('x1', 1, 'c1', 'Soup', 1)",
       "INSERT INTO products (id, license_id, category_id, name, base_price) VALUES ('x2', 1, 'c1', 'Soup', 1)",
       "INSERT INTO products (id, license_id, category_id, name, base_price) VALUES ('x3', 1, 'c1', 'Soup', 1)",
       "INSERT INTO products (id, license_id, category_id, name, base_price) VALUES ('x4', 2, 'c1', 'Soup', 1)"},
      {"variant barcode",
       "INSERT INTO product_variants (id, license_id, product_id, name, barcode) VALUES ('v1', 1, 'p1', 'S', '123')",
       "INSERT INTO product_variants (id, license_id, product_id, name, barcode) VALUES ('v2', 1, 'p1', 'M', '123')",
       "INSERT INTO product_variants (id, license_id, product_id, name, barcode) VALUES ('v3', 1, 'p2', 'L', '123')",
       "INSERT INTO product_variants (id, license_id, product_id, name, barcode) VALUES ('v4', 2, 'p2', 'L', '123')"},
      {"variant SKU",
       "INSERT INTO product_variants (id, license_id, product_id, name, sku) VALUES ('k1', 1, 'p1', 'S', 'SKU-1')",
       "INSERT INTO product_variants (id, license_id, product_id, name, sku) VALUES ('k2', 1, 'p1', 'M', 'SKU-1')",
       "INSERT INTO product_variants (id, license_id, product_id, name, sku) VALUES ('k3', 1, 'p2', 'L', 'SKU-1')",
       "INSERT INTO product_variants (id, license_id, product_id, name, sku) VALUES ('k4', 2, 'p2', 'L', 'SKU-1')"},
      {"customer phone",
       "INSERT INTO customers (id, license_id, name, phone) VALUES ('u1', 1, 'A', '0501234567')",
       "INSERT INTO customers (id, license_id, name, phone) VALUES ('u2', 1, 'B', '0501234567')",
       "INSERT INTO customers (id, license_id, name, phone) VALUES ('u3', 1, 'C', '0501234567')",
       "INSERT INTO customers (id, license_id, name, phone) VALUES ('u4', 2, 'D', '0501234567')"},
      {"customer e-mail",
       "INSERT INTO customers (id, license_id, name, email) VALUES ('e1', 1, 'A', 'a@b.c')",
       "INSERT INTO customers (id, license_id, name, email) VALUES ('e2', 1, 'B', 'a@b.c')",
       "INSERT INTO customers (id, license_id, name, email) VALUES ('e3', 1, 'C', 'a@b.c')",
       "INSERT INTO customers (id, license_id, name, email) VALUES ('e4', 2, 'D', 'a@b.c')"},
      {"table number",
       "INSERT INTO tables (id, license_id, table_number, capacity, status) VALUES ('t1', 1, 'T1', 2, 'available')",
       "INSERT INTO tables (id, license_id, table_number, capacity, status) VALUES ('t2', 1, 'T1', 2, 'available')",
       "INSERT INTO tables (id, license_id, table_number, capacity, status) VALUES ('t3', 1, 'T1', 2, 'available')",
       "INSERT INTO tables (id, license_id, table_number, capacity, status) VALUES ('t4', 2, 'T1', 2, 'available')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db->Exec(c.first);
    // Without this step the test would pass even if there were no unique index for the key, as far
    // as the insert after the soft delete goes.
    EXPECT_THROW(db->Exec(c.again), SqliteError) << "a live duplicate must be refused";
    // Soft-delete the first row of whichever table it went into.
    for (const char* t : {"products", "product_variants", "customers", "tables"})
      db->Exec(std::string("UPDATE ") + t + " SET deleted_at = '2026-01-01 00:00:00.000000000+00:00' WHERE id IN "
               "('x1','v1','k1','u1','e1','t1')");
    // The soft delete above goes over all four tables with all the first IDs, so the loop need not
    // know which table a case uses. IDs that have not been inserted yet simply match no row, and
    // rows of earlier cases are marked again without effect on this one.
    EXPECT_NO_THROW(db->Exec(c.again));
    // The second row has taken the place of the deleted one as the live holder of the key, so the
    // protection must apply to it in turn.
    EXPECT_THROW(db->Exec(c.twice), SqliteError);
    EXPECT_NO_THROW(db->Exec(c.otherAccount));
  }
  // Rows without a barcode, SKU, phone or e-mail never collide.
  db->Exec("INSERT INTO product_variants (id, license_id, product_id, name) VALUES ('n1', 1, 'p1', 'A')");
  // Shares its account and product with n1 and also leaves the barcode and SKU out. SQLite treats
  // NULLs in a unique index as different from each other, so missing values do not clash as long
  // as they are not stored as empty text.
  EXPECT_NO_THROW(db->Exec("INSERT INTO product_variants (id, license_id, product_id, name) VALUES ('n2', 1, 'p1', 'B')"));
  db->Exec("INSERT INTO customers (id, license_id, name) VALUES ('n1', 1, 'A')");
  // The same for customers, where both the phone and the e-mail are missing. The ID n2 is free
  // here because IDs need to be unique only within a table.
  EXPECT_NO_THROW(db->Exec("INSERT INTO customers (id, license_id, name) VALUES ('n2', 1, 'B')"));
}

// Shows the two sides of the numeric rules: the values that may be negative are accepted, while
// the named checks still refuse theirs.
TEST_F(SchemaTest, StockMayFallBelowZeroWhileOtherChecksHold) {
  Seed();
  // A product, a variant and an inventory row have to go in one after the other, because each
  // refers to the one before. They are also needed by the updates below: an UPDATE that matches no
  // row evaluates no check and would succeed.
  db->Exec("INSERT INTO products (id, license_id, category_id, name, base_price) VALUES ('p1', 1, 'c1', 'Tea', 100)");
  db->Exec("INSERT INTO product_variants (id, license_id, product_id, name) VALUES ('v1', 1, 'p1', 'S')");
  // A stock of -3 must be accepted, which is the effect of leaving out chk_inventories_stock. The
  // reserved stock of the same row is still held at zero or above by its own check.
  EXPECT_NO_THROW(db->Exec("INSERT INTO inventories (id, license_id, variant_id, stock) VALUES ('i1', 1, 'v1', -3)"));
  struct Case {
    const char* what;
    // One complete statement that must make Exec throw. A refused statement changes nothing, so
    // the cases do not depend on one another.
    const char* sql;
  } refused[] = {
      {"reserved stock below zero", "UPDATE inventories SET reserved_stock = -1"},
      {"negative selling price", "UPDATE product_variants SET selling_price = -1"},
      {"unit value 0", "UPDATE product_variants SET unit_value = 0"},
      {"payment of 0",
       "INSERT INTO payments (id, order_id, amount, payment_method, status, kind, paid_at, license_id, shift_id) "
       "VALUES ('pay', 'o', 0, 'cash', 'completed', 'payment', '2026-01-01', 1, 'sh')"},
      {"negative expected cash",
       "INSERT INTO shifts (id, staff_id, license_id, opened_at, status, expected_cash) VALUES ('x', 's1', 1, "
       "'2026-01-01', 'closed', -1)"},
  };
  // The unit value case uses 0 and not a negative number, which shows that the bound excludes zero
  // itself; for reserved stock and the selling price, the case tries -1.
  for (const auto& c : refused) EXPECT_THROW(db->Exec(c.sql), SqliteError) << c.what;
  EXPECT_NO_THROW(db->Exec("UPDATE customers SET balance = -500"));
  // The difference is a signed amount, here -20, whereas expected_cash was refused at -1 just
  // above. The row uses s1 from Seed, so that the foreign key to staffs is met.
  EXPECT_NO_THROW(db->Exec(
      "INSERT INTO shifts (id, staff_id, license_id, opened_at, status, difference) VALUES ('d', 's1', 1, "
      "'2026-01-01', 'closed', -20)"))
      << "a shift's difference may be negative";
}

// Goes through the order's parameter writer rather than plain SQL, because it is the writer that
// turns blank references into NULL. An empty string would be looked up as an ID by the foreign key
// and find no row.
TEST_F(SchemaTest, BlankReferencesOfAnOrderAreStoredAsNull) {
  Seed();
  model::Order o;
  o.OrderNumber = 1;
  o.OrderType = "pickup";
  o.OrderChannel = "pos";
  o.OrderContext = "counter";
  o.Status = "open";
  o.PaymentStatus = "unpaid";
  o.StartTime = Now();
  o.LicenseID = 1;
  // No shift with this ID exists. That is accepted because the foreign keys listed for orders do
  // not include one on the shift.
  o.ShiftID = "sh";
  // This reference is not blank and has a foreign key, so it must name the staff member from Seed.
  o.OpenedByUserID = "s1";
  o.TableID = "";
  // Only spaces, in contrast to the empty strings beside it: the writer has to treat both forms as
  // blank.
  o.CustomerID = "  ";
  o.DeliveryPersonID = "";
  ASSERT_NO_THROW(db->Exec(model::kOrderInsert, model::OrderParams(o, Now())));
  // OrderParams fills the ID into the object it is given, so the caller can read it after the
  // insert. The text form of a UUID has 32 hex digits and 4 hyphens, which makes 36.
  EXPECT_EQ(o.ID.size(), 36u) << "an empty ID gets a UUID";
  // All three conditions must hold for the same row. An empty string is not NULL in SQLite, so a
  // single reference stored as '' would bring the count down to 0.
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM orders WHERE table_id IS NULL AND customer_id IS NULL AND "
                         "delivery_person_id IS NULL"),
            1);
  // A reference that is set must name an existing row.
  model::Order bad = o;
  // The copy carries the ID that was filled in for the first order. It is cleared so that the
  // insert gets a new one; otherwise the duplicate ID would cause the error and hide what is being
  // tested.
  bad.ID.clear();
  // Changed for the same reason: with another number, the second order cannot clash with the first
  // under the unique index on order numbers.
  bad.OrderNumber = 2;
  bad.TableID = "no-such-table";
  EXPECT_THROW(db->Exec(model::kOrderInsert, model::OrderParams(bad, Now())), SqliteError);
}

// Optional values under unique indexes: blank ones are stored as NULL, so that two rows
// without the value do not collide.
TEST_F(SchemaTest, BlankOptionalUniqueValuesDoNotCollide) {
  Seed();
  // The first turn only puts a row in place. The second one is the real check, since a blank
  // stored as text would then meet an equal value in the same account.
  for (const char* id : {"c1", "c2"}) {
    model::Customer c;
    c.ID = id;
    c.LicenseID = 1;
    c.Name = id;
    c.Phone = "";
    // A single space, while the phone above is empty, so both kinds of blank pass through
    // CustomerParams.
    c.Email = " ";
    EXPECT_NO_THROW(db->Exec(model::kCustomerInsert, model::CustomerParams(c, Now()))) << id;
  }
  // The product has no category, which the table allows. It is there only as the parent that the
  // variants' product_id needs.
  db->Exec("INSERT INTO products (id, license_id, name, base_price) VALUES ('p', 1, 'Tea', 1)");
  for (const char* id : {"v1", "v2"}) {
    model::ProductVariant v;
    v.ID = id;
    v.LicenseID = 1;
    v.ProductID = "p";
    v.Name = id;
    // The SKU and the barcode each have a unique index of their own, so both must become NULL for
    // the second variant to go in.
    v.SKU = "";
    v.Barcode = "";
    EXPECT_NO_THROW(db->Exec(model::kProductVariantInsert, model::ProductVariantParams(v, Now()))) << id;
  }
  // The payments below refer to this order, and their foreign key needs the row. It is written
  // with plain SQL because only its existence matters.
  db->Exec(
      "INSERT INTO orders (id, order_number, order_type, order_channel, order_context, status, payment_status, "
      "subtotal_amount, grand_total, start_time, license_id, shift_id, opened_by_user_id) VALUES ('o', 1, "
      "'pickup', 'pos', 'counter', 'open', 'unpaid', 0, 0, '2026-01-01', 1, 'sh', 's1')");
  for (const char* id : {"pay1", "pay2"}) {
    model::Payment p;
    p.ID = id;
    p.OrderID = "o";
    p.Amount = 100;
    p.PaymentMethod = "card";
    p.Status = "completed";
    p.Kind = "payment";
    p.PaidAt = Now();
    p.LicenseID = 1;
    p.ShiftID = "sh";
    // The reference and the idempotency key are blank in both payments. Everything else that the
    // two rows share, such as the order, the amount and the shift, may repeat.
    p.TransactionRef = "";
    p.IdempotencyKey = "";
    EXPECT_NO_THROW(db->Exec(model::kPaymentInsert, model::PaymentParams(p, Now()))) << id;
  }
  // A successful insert alone does not show how the blanks were stored. The count of 2 confirms
  // that both columns are NULL in both rows.
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM payments WHERE transaction_ref IS NULL AND idempotency_key IS NULL"), 2);
  // A value that is given still must be unique.
  model::Payment p;
  p.OrderID = "o";
  p.Amount = 1;
  p.PaymentMethod = "card";
  p.Status = "completed";
  p.Kind = "payment";
  p.LicenseID = 1;
  p.ShiftID = "sh";
  // From here on the opposite case: a real value goes through the same writer and must still be
  // subject to the unique index.
  p.TransactionRef = "T-1";
  db->Exec(model::kPaymentInsert, model::PaymentParams(p, Now()));
  // The object may hold the ID of the row just inserted. Clearing it leaves the transaction
  // reference as the repeated value, so the refusal is not due to the primary key.
  p.ID.clear();
  EXPECT_THROW(db->Exec(model::kPaymentInsert, model::PaymentParams(p, Now())), SqliteError);
}

// Separates a value that was given, even if it is false or 0, from a field that was never set. A
// writer that took every zero value for "not given" would replace these with the column defaults.
TEST_F(SchemaTest, GivenFalseAndZeroAreStoredAsGivenAndLeftOutFieldsTakeDefaults) {
  Seed();
  model::Supplier inactive;
  inactive.LicenseID = 1;
  inactive.Name = "Acme";
  inactive.IsActive = false;
  db->Exec(model::kSupplierInsert, model::SupplierParams(inactive, Now()));
  // The ID was filled in by SupplierParams, so it can be used to find the row. A result of 1 would
  // mean that the given false had been replaced by a default.
  EXPECT_EQ(db->QueryInt("SELECT is_active FROM suppliers WHERE id = ?", {inactive.ID}), 0);

  model::KitchenStation st;
  st.LicenseID = 1;
  st.Name = "Grill";
  // Must run before the rules are built: the station's ID is copied into them below, and the
  // foreign key of the rules needs the stored row.
  db->Exec(model::kKitchenStationInsert, model::KitchenStationParams(st, Now()));
  model::KitchenRoutingRule zero, unset;
  zero.LicenseID = unset.LicenseID = 1;
  zero.StationID = unset.StationID = st.ID;
  // The only difference between the two rules. The other one keeps whatever Priority holds after
  // construction.
  zero.Priority = 0;
  db->Exec(model::kKitchenRoutingRuleInsert, model::KitchenRoutingRuleParams(zero, Now()));
  db->Exec(model::kKitchenRoutingRuleInsert, model::KitchenRoutingRuleParams(unset, Now()));
  EXPECT_EQ(db->QueryInt("SELECT priority FROM kitchen_routing_rules WHERE id = ?", {zero.ID}), 0);
  // The rule whose priority was left alone is stored with 100, while the explicit 0 above stays 0.
  // Comparing the two rows shows that the writer can tell the cases apart.
  EXPECT_EQ(db->QueryInt("SELECT priority FROM kitchen_routing_rules WHERE id = ?", {unset.ID}), 100);
  EXPECT_EQ(db->QueryInt("SELECT is_active FROM kitchen_routing_rules WHERE id = ?", {unset.ID}), 1);

  // A JSON body that leaves a field out keeps its default too.
  auto fromJson = model::SupplierFromJson(Json::parse(R"({"name": "Beta", "licenseId": 1})"));
  // The body has no field for the active state, so true can only come from the default of the
  // record.
  EXPECT_TRUE(fromJson.IsActive);
}

// Writes records with their parameter writers and reads them back with their row readers, covering
// lists kept as JSON text, optional values, and two records read from one joined row.
TEST_F(SchemaTest, RecordsRoundTripThroughTheirColumns) {
  Seed();
  model::KOTConfig cfg;
  cfg.LicenseID = 7;
  cfg.Revision = 3;
  model::KOTPrinter p;
  p.ID = "pr1";
  p.Name = "Kitchen";
  p.ConnectionType = "network";
  p.Address = "10.0.0.5";
  p.Port = 9100;
  p.PaperWidth = 80;
  p.Copies = 1;
  p.IsActive = true;
  cfg.Printers = {p};
  model::KOTRoutingRule route;
  route.ID = "r1";
  route.Scope = "category";
  route.CategoryIDs = {"c1", "c2"};
  route.PrinterIDs = {"pr1"};
  cfg.Routes = {route};
  db->Exec(model::kKOTConfigInsert, model::KOTConfigParams(cfg, Now()));
  // Compared as exact text, so the key names, their order and the absence of spaces are all fixed.
  // Renaming or reordering a printer field in the writer fails here, even if the reader would
  // still accept the result.
  EXPECT_EQ(db->QueryText("SELECT printers FROM kot_configs"),
            R"([{"id":"pr1","name":"Kitchen","connectionType":"network","address":"10.0.0.5","port":9100,)"
            R"("paperWidth":80,"copies":1,"isActive":true}])");
  model::KOTConfig back;
  // The select list comes from the record's own column constant, because KOTConfigFromRow reads by
  // position. A hand-written list in another order would put values into the wrong fields.
  db->QueryRow(std::string("SELECT ") + model::kKOTConfigColumns + " FROM kot_configs", {},
               [&](const Row& r) { back = model::KOTConfigFromRow(r); });
  EXPECT_EQ(back.LicenseID, 7);
  // An assertion, since the next line reads the first element and would be out of range on an
  // empty list. The same holds for the routes below.
  ASSERT_EQ(back.Printers.size(), 1u);
  EXPECT_EQ(back.Printers[0].Port, 9100);
  ASSERT_EQ(back.Routes.size(), 1u);
  EXPECT_EQ(back.Routes[0].CategoryIDs, (std::vector<std::string>{"c1", "c2"}));
  // The route had no product, and it must come back as an unset optional rather than as an empty
  // string.
  EXPECT_FALSE(back.Routes[0].ProductID.has_value());

  // An empty list in a nullable JSON text column is stored as NULL and reads back empty.
  model::KOTOrderState state;
  state.LicenseID = 7;
  state.OrderID = "o1";
  state.Revision = 1;
  db->Exec(model::kKOTOrderStateInsert, model::KOTOrderStateParams(state, Now()));
  // The two list columns of this record treat an empty list differently: destinations keeps the
  // text "[]", while unrouted_keys becomes NULL. Code that queries them directly has to allow for
  // both forms.
  EXPECT_EQ(db->QueryText("SELECT destinations FROM kot_order_states"), "[]");
  EXPECT_EQ(db->QueryInt("SELECT unrouted_keys IS NULL FROM kot_order_states"), 1);

  // A join reads two records from one row through the column offsets.
  model::Staff s;
  s.LicenseID = 1;
  s.Name = "Bo";
  s.Password = "x";
  s.Role = "waiter";
  s.Status = "active";
  s.Pin = "$2a$10$hash";
  // The staff row comes first, because StaffParams fills in s.ID, which the shift copies below,
  // and because the shift's foreign key needs the row.
  db->Exec(model::kStaffInsert, model::StaffParams(s, Now()));
  model::Shift sh;
  sh.StaffID = s.ID;
  sh.LicenseID = 1;
  sh.OpenedAt = Now();
  sh.Status = "open";
  sh.OpeningCash = 0;
  // Set to 0 on purpose, while ExpectedCash is not set at all. The reader below has to return the
  // first as a value and the second as unset.
  sh.ClosingCash = 0;
  db->Exec(model::kShiftInsert, model::ShiftParams(sh, Now()));
  // Both tables have columns of the same name, such as id, so each list is prefixed with its
  // alias. The shift's columns come first and the staff's follow directly, an order that the
  // offset used for reading relies on.
  std::string sql = "SELECT " + model::QualifiedColumns(model::kShiftColumns, "sh") + ", " +
                    model::QualifiedColumns(model::kStaffColumns, "st") +
                    " FROM shifts sh JOIN staffs st ON st.id = sh.staff_id WHERE sh.id = ?";
  bool found = db->QueryRow(sql, {sh.ID}, [&](const Row& r) {
    auto gotShift = model::ShiftFromRow(r);
    // The second argument is the index where the staff columns begin. It equals the number of
    // shift columns selected before them, so a wrong count would shift every staff field.
    auto gotStaff = model::StaffFromRow(r, model::kShiftColumnCount);
    EXPECT_EQ(gotShift.ID, sh.ID);
    EXPECT_EQ(gotShift.ClosingCash, std::optional<int64_t>(0)) << "a given 0 is not NULL";
    EXPECT_FALSE(gotShift.ExpectedCash.has_value());
    // Both times go through the same formatter and are compared as text, so the comparison is made
    // at the precision of that text.
    EXPECT_EQ(FormatDbTime(gotShift.OpenedAt), FormatDbTime(sh.OpenedAt));
    EXPECT_EQ(gotStaff.Name, "Bo");
    EXPECT_EQ(gotStaff.Pin, std::optional<std::string>("$2a$10$hash"));
    // Permissions was never set on the record and reads back as an empty JSON list, not as an
    // empty string.
    EXPECT_EQ(gotStaff.Permissions, "[]");
  });
  // Needed because the expectations above sit in the row callback: if the join found nothing, none
  // of them would run and the test would pass.
  EXPECT_TRUE(found);
}

// The product count of a category is kept by helper functions that the caller runs around its own
// SQL, not by the insert itself. The test follows one product through creation, a move to another
// category and deletion.
TEST_F(SchemaTest, ProductWritersKeepCategoryCounts) {
  Seed();
  db->Exec("INSERT INTO categories (id, license_id, name) VALUES ('c2', 1, 'Food')");
  auto count = [&](const char* id) { return db->QueryInt("SELECT products_count FROM categories WHERE id = ?", {id}); };
  model::Product p;
  p.LicenseID = 1;
  p.CategoryID = "c1";
  p.Name = "Tea";
  db->Exec(model::kProductInsert, model::ProductParams(p, Now()));
  // Called after the insert and with the same object, whose category tells which count goes up by
  // one.
  model::ProductAfterCreate(*db, p);
  model::Product loose;
  loose.LicenseID = 1;
  loose.Name = "Loose";
  db->Exec(model::kProductInsert, model::ProductParams(loose, Now()));
  // A product without a category must leave all counts alone, which the two expectations below
  // confirm with 1 and 0.
  model::ProductAfterCreate(*db, loose);
  EXPECT_EQ(count("c1"), 1);
  EXPECT_EQ(count("c2"), 0);

  // Only the object changes here; the stored row still says c1. The helper needs this difference
  // between the two to see that the product is moving.
  p.CategoryID = "c2";
  // Has to run before the UPDATE, while the old category can still be read from the table. It
  // takes one from c1 and adds one to c2, so the counts go from 1 and 0 to 0 and 1. After the
  // UPDATE, the old category would no longer be known.
  model::ProductBeforeUpdate(*db, p);
  EXPECT_EQ(count("c1"), 0);
  EXPECT_EQ(count("c2"), 1);
  model::ProductBeforeUpdate(*db, model::Product{});  // no stored row: nothing to adjust
  // The row itself is moved by the caller. From here on the stored category and the one in the
  // object agree, which makes the next call a move that is none.
  db->Exec("UPDATE products SET category_id = 'c2' WHERE id = ?", {p.ID});
  model::ProductBeforeUpdate(*db, p);  // same category: no change
  EXPECT_EQ(count("c2"), 1);

  // Only the count is adjusted by this call. The product row has not been touched by any delete in
  // this test and stays live, which the recount further down relies on.
  model::ProductAfterDelete(*db, p);
  EXPECT_EQ(count("c2"), 0);

  // A record written by its parameter writer is live: deleted_at stays NULL.
  ASSERT_EQ(db->QueryInt("SELECT COUNT(*) FROM products WHERE category_id = 'c2' AND deleted_at IS NULL"), 1);
  // Every migration recounts from the live products.
  db->Exec("UPDATE categories SET products_count = 40");
  // Resetting the version makes the migration body run again. Both counts were set to 40 above,
  // which is wrong for either category, so each must be corrected by the recount.
  db->Exec("UPDATE configs SET value = '0' WHERE key = 'db_version'");
  CheckVersionAndMigrate(*db, SystemTime());
  // The product is still a live row of c2 and is counted again, although ProductAfterDelete had
  // brought the count to 0. The rows decide, not the earlier count. The product without a category
  // adds to neither.
  EXPECT_EQ(count("c2"), 1);
  EXPECT_EQ(count("c1"), 0);
}

// Every record's select list names exactly its table's declared columns, in order,
// so readers by index stay in step with the table.
TEST_F(SchemaTest, SelectListsMatchTheDeclaredColumns) {
  // The first half compares each table as SQLite created it with its declaration. Only then does
  // the second half compare select lists with declarations, so together they tie the lists to the
  // real tables.
  for (const auto& def : SchemaCreationList()) {
    std::vector<std::string> names;
    // The cid is the position of the column in the table, so the sort gives the real column order,
    // which the comparison of the two vectors depends on.
    db->Query("SELECT name FROM pragma_table_info(?) ORDER BY cid", {def.name},
              [&](const Row& r) { names.push_back(r.Text(0)); });
    std::vector<std::string> declared;
    for (const auto& c : def.columns) declared.push_back(c.name);
    EXPECT_EQ(names, declared) << def.name;
  }
  struct Case {
    const char* columns;
    const TableDef& def;
    // The declared number of columns. Such a count serves as the offset of the next record when
    // two are read from one joined row, so it must grow with every column added to the table.
    int count;
  } cases[] = {
      {model::kOrderColumns, model::OrderTable(), model::kOrderColumnCount},
      {model::kPaymentColumns, model::PaymentTable(), model::kPaymentColumnCount},
      {model::kProductVariantColumns, model::ProductVariantTable(), model::kProductVariantColumnCount},
      {model::kCustomerColumns, model::CustomerTable(), model::kCustomerColumnCount},
      {model::kKitchenTicketColumns, model::KitchenTicketTable(), model::kKitchenTicketColumnCount},
      {model::kFinancialOriginLedgerColumns, model::FinancialOriginLedgerTable(),
       model::kFinancialOriginLedgerColumnCount},
      {model::callerid::kCallColumns, model::callerid::CallTable(), model::callerid::kCallColumnCount},
  };
  for (const auto& c : cases) {
    std::string declared;
    // Builds the list in the form of the constants, with a comma and a space between the names and
    // none before the first: columns a and b give "a, b". The constants must keep exactly this
    // spacing.
    for (const auto& col : c.def.columns) declared += (declared.empty() ? "" : ", ") + col.name;
    EXPECT_EQ(c.columns, declared) << c.def.name;
    // Checked apart from the text, because the count is a constant of its own and can fall behind
    // even when the list of names is right.
    EXPECT_EQ(c.count, static_cast<int>(c.def.columns.size())) << c.def.name;
  }
}

}  // namespace
}  // namespace pos::db
