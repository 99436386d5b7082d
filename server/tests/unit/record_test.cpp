// Every record against its field list: the stored row reads back as written, the JSON form
// reads back as written, and the declared columns are the table's columns in the real
// database.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/migrate.h"
#include "db/order_day_lines.h"
#include "db/order_product_shares.h"
#include "db/order_hour_totals.h"
#include "db/payment_hour_totals.h"
#include "model/callerid.h"
#include "model/category.h"
#include "model/cloud.h"
#include "model/config.h"
#include "model/customer.h"
#include "model/customer_requests.h"
#include "model/expense.h"
#include "model/finance.h"
#include "model/inventory.h"
#include "model/kitchen.h"
#include "model/kitchen_requests.h"
#include "model/mobile_helper.h"
#include "model/order.h"
#include "model/order_requests.h"
#include "model/payment.h"
#include "model/permission_catalog.h"
#include "model/product.h"
#include "model/purchase.h"
#include "model/record.h"
#include "model/shift.h"
#include "model/staff.h"
#include "model/sync.h"
#include "model/table.h"
#include "model/tax.h"
#include "test_server.h"
#include "util/strings.h"

namespace pos::model {
namespace {

// Checks record definitions generically: a template turns each record type into a case that hides
// the type behind one function, so a plain loop can run them. A stored record's case compares its
// names with the schema, then sends a sample row through insert, select, update and JSON. A
// JSON-only record's case does just the JSON part. The fixture must have migrated the database
// before a case runs, because the stored cases write to the real tables. The last test stands
// apart from the cases and checks how a small record of its own is turned into a table
// declaration.
struct RecordCase {
  std::string name;
  // Holds the record type inside the closure, which lets cases for unrelated structs share one
  // vector. It reports through gtest expectations and returns nothing.
  std::function<void(db::Database&)> check;
};

std::vector<std::string> ColumnNames(db::Database& db, const std::string& table) {
  std::vector<std::string> names;
  db.Query("SELECT name FROM pragma_table_info(?) ORDER BY cid", {table},
           [&](const db::Row& r) { names.push_back(r.Text(0)); });
  return names;
}

// A record written as text as it is read (long lists) gives the bytes of its JSON value.
template <class R>
void ExpectSameText(const Record<R>& rec, const R& o) {
  std::string text;
  // Two separate writers are compared here: AppendJson adds straight to a string, while ToJson
  // builds a value that is then dumped. A change to how one of them writes a field has to be made
  // in the other too.
  rec.AppendJson(text, o);
  // The dump settings are part of the expected bytes: -1 means compact output with no line breaks,
  // false keeps non-ASCII characters as UTF-8 instead of escapes, and replace puts a replacement
  // character in place of invalid UTF-8 where the default would throw.
  EXPECT_EQ(text, rec.ToJson(o).dump(-1, ' ', false, Json::error_handler_t::replace));
}

// A record with every field that has a sample kind set to a distinctive value.
template <class R>
R Sample(const Record<R>& rec) {
  R o;
  // The number passed to a field's sampler starts at 1 and goes up only for fields that have one.
  // With three fields of which the second has no sampler, the first gets 1 and the third gets 2.
  // Different numbers are what make a value that lands in a neighbouring field visible later.
  int n = 0;
  for (const auto& f : rec.Fields()) {
    if (f.sample) f.sample(o, ++n);
  }
  // Fields without a sampler still hold their default here, so for them a round trip only shows
  // that the default survives.
  return o;
}

// The fields of a and b that differ, by column or key.
template <class R>
std::string Differences(const Record<R>& rec, const R& a, const R& b, bool jsonOnly) {
  // An empty result means the two records agree. Otherwise each differing field adds a space and
  // its name, so a failure prints something like " count owner_id" next to the expected empty
  // string.
  std::string out;
  for (const auto& f : rec.Fields()) {
    // A field without a comparison function cannot be judged here and is passed over in both
    // modes.
    if (!f.equal) continue;
    // In JSON mode a field counts only if it is both written and read. One that goes in a single
    // direction could not come back and would be reported every time.
    if (jsonOnly && !(f.writeJson && f.readJson)) continue;
    // In row mode only fields with a column count, since the others are never stored and would
    // come back as defaults.
    if (!jsonOnly && !f.column) continue;
    // The column name is preferred even in JSON mode; the key is used for fields that have no
    // column.
    if (!f.equal(a, b)) out += std::string(" ") + (f.column ? f.column : f.key);
  }
  return out;
}

// Builds the case for a record with a table of its own. The closure keeps references to the record
// and the table definition, so both must outlive the returned case; temporaries would dangle by
// the time it runs. The column list, insert text and count come in separately because they are
// constants that stand beside the record and must agree with it.
template <class R>
RecordCase Case(const char* name, const Record<R>& rec, const db::TableDef& def, const char* columns,
                const char* insert, int columnCount) {
  return {name, [&rec, &def, columns, insert, columnCount](db::Database& db) {
    SCOPED_TRACE(rec.Table());
    // The declaration, the table in the database and the record name the same columns.
    std::vector<std::string> declared;
    // Three lists are built for comparison: the names in the table definition, the names in the
    // record's fields, and the names SQLite reports for the migrated table.
    for (const auto& c : def.columns) declared.push_back(c.name);
    std::vector<std::string> listed;
    for (const auto& f : rec.Fields()) {
      // Fields that exist only in JSON have a null column and are left out, so they may stand
      // anywhere in the field list.
      if (f.column) listed.push_back(f.column);
    }
    EXPECT_EQ(def.name, rec.Table());
    // Comparing vectors checks order as well as content. Order matters because rows are read by
    // position: two swapped columns would have the same names but put each value in the wrong
    // field.
    EXPECT_EQ(listed, declared);
    EXPECT_EQ(ColumnNames(db, def.name), declared);
    // The constants must match what the record derives from its fields, character for character.
    // Adding, removing or moving a stored field therefore means changing these constants as well.
    EXPECT_EQ(columns, rec.Columns());
    EXPECT_EQ(insert, rec.Insert());
    EXPECT_EQ(columnCount, rec.ColumnCount());

    // Parameters -> stored row -> read back, by position (also behind another column) and
    // by name.
    R written = Sample(rec);
    // The migration leaves rows of its own, such as the db_version row in configs. They must go
    // first, or the row count below would not be 1 and the later reads might pick up the wrong
    // row.
    db.Exec("DELETE FROM " + def.name);
    // Runs the constant insert text with parameters built by the record, so the number and order
    // of its placeholders are tested against the real table too.
    db.Exec(insert, rec.Params(written, Now()));
    // Counts the calls of the row callback. The comparisons sit inside it, so a query that
    // returned nothing would otherwise skip them without failing.
    int rows = 0;
    // The leading constant 7 moves every record column one place to the right, as happens when a
    // query selects something else before the record.
    db.Query("SELECT 7, " + rec.Columns() + " FROM " + def.name, {}, [&](const db::Row& r) {
      ++rows;
      // Offset 1 skips the leading constant. A reader that ignored its offset would take 7 for the
      // first column.
      EXPECT_EQ(Differences(rec, written, rec.FromRow(r, 1), false), "");
      // Reading by name needs no offset; the extra column in front must not disturb it.
      EXPECT_EQ(Differences(rec, written, rec.FromRowByName(r), false), "");
      // The row has one column more than the record, so starting at 2 leaves one too few. For a
      // record of 3 columns the row has indexes 0 to 3, and a start at 2 would need index 4. That
      // must raise an error instead of filling the last field with a default.
      EXPECT_THROW(rec.FromRow(r, 2), Error);
    });
    EXPECT_EQ(rows, 1);

    // The update text writes every column back, keyed by the first.
    R changed = written;
    // The update stores the values the row already has, so the row must read back the same. If the
    // parameters were out of step with the SET list, a column would receive its neighbour's value,
    // and the distinct samples would show it.
    db.Exec(rec.Update(), rec.UpdateParams(changed));
    // This time the record's columns come first in the row, which exercises FromRow with its
    // default offset.
    db.QueryRow("SELECT " + rec.Columns() + " FROM " + def.name, {}, [&](const db::Row& r) {
      EXPECT_EQ(Differences(rec, written, rec.FromRow(r), false), "");
    });

    // JSON write -> read: every field that is both written and read comes back.
    R fromJson;
    // Reads into a default record, so a key that is written under one name and read under another
    // leaves the default in place and is reported as a difference.
    rec.ReadJson(rec.ToJson(written), fromJson);
    EXPECT_EQ(Differences(rec, written, fromJson, true), "");
    ExpectSameText(rec, written);
    // The sample covers filled fields; a default record covers the other side, such as optionals
    // without a value and empty lists, where the two writers could disagree about leaving a key
    // out.
    ExpectSameText(rec, R{});
  }};
}

// The list of stored records, one case for each table. A new table needs its entry here, with the
// record, definition and constants of the same type; the test that runs the list compares its
// length with the schema.
std::vector<RecordCase> AllRecords() {
  return {
      Case<CashMovement>("CashMovement", CashMovementRecord(), CashMovementTable(), kCashMovementColumns, kCashMovementInsert, kCashMovementColumnCount),
      Case<Shift>("Shift", ShiftRecord(), ShiftTable(), kShiftColumns, kShiftInsert, kShiftColumnCount),
      Case<Config>("Config", ConfigRecord(), ConfigTable(), kConfigColumns, kConfigInsert, kConfigColumnCount),
      Case<mobilehelper::Message>("Message", mobilehelper::MessageRecord(), mobilehelper::MessageTable(), mobilehelper::kMessageColumns, mobilehelper::kMessageInsert, mobilehelper::kMessageColumnCount),
      Case<Staff>("Staff", StaffRecord(), StaffTable(), kStaffColumns, kStaffInsert, kStaffColumnCount),
      Case<PermissionPolicy>("PermissionPolicy", PermissionPolicyRecord(), PermissionPolicyTable(), kPermissionPolicyColumns, kPermissionPolicyInsert, kPermissionPolicyColumnCount),
      Case<Session>("Session", SessionRecord(), SessionTable(), kSessionColumns, kSessionInsert, kSessionColumnCount),
      Case<AuditLog>("AuditLog", AuditLogRecord(), AuditLogTable(), kAuditLogColumns, kAuditLogInsert, kAuditLogColumnCount),
      Case<OrderItemTax>("OrderItemTax", OrderItemTaxRecord(), OrderItemTaxTable(), kOrderItemTaxColumns, kOrderItemTaxInsert, kOrderItemTaxColumnCount),
      Case<OrderItemAddon>("OrderItemAddon", OrderItemAddonRecord(), OrderItemAddonTable(), kOrderItemAddonColumns, kOrderItemAddonInsert, kOrderItemAddonColumnCount),
      Case<OrderItem>("OrderItem", OrderItemRecord(), OrderItemTable(), kOrderItemColumns, kOrderItemInsert, kOrderItemColumnCount),
      Case<Order>("Order", OrderRecord(), OrderTable(), kOrderColumns, kOrderInsert, kOrderColumnCount),
      Case<OrderCounter>("OrderCounter", OrderCounterRecord(), OrderCounterTable(), kOrderCounterColumns, kOrderCounterInsert, kOrderCounterColumnCount),
      Case<OrderAssignment>("OrderAssignment", OrderAssignmentRecord(), OrderAssignmentTable(), kOrderAssignmentColumns, kOrderAssignmentInsert, kOrderAssignmentColumnCount),
      Case<OrderDelivery>("OrderDelivery", OrderDeliveryRecord(), OrderDeliveryTable(), kOrderDeliveryColumns, kOrderDeliveryInsert, kOrderDeliveryColumnCount),
      Case<CompanionOrderMutation>("CompanionOrderMutation", CompanionOrderMutationRecord(), CompanionOrderMutationTable(), kCompanionOrderMutationColumns, kCompanionOrderMutationInsert, kCompanionOrderMutationColumnCount),
      Case<Customer>("Customer", CustomerRecord(), CustomerTable(), kCustomerColumns, kCustomerInsert, kCustomerColumnCount),
      Case<BalanceEntry>("BalanceEntry", BalanceEntryRecord(), BalanceEntryTable(), kBalanceEntryColumns, kBalanceEntryInsert, kBalanceEntryColumnCount),
      Case<SyncState>("SyncState", SyncStateRecord(), SyncStateTable(), kSyncStateColumns, kSyncStateInsert, kSyncStateColumnCount),
      Case<SalesReportState>("SalesReportState", SalesReportStateRecord(), SalesReportStateTable(), kSalesReportStateColumns, kSalesReportStateInsert, kSalesReportStateColumnCount),
      Case<Table>("Table", TableRecord(), TableTable(), kTableColumns, kTableInsert, kTableColumnCount),
      Case<TableSection>("TableSection", TableSectionRecord(), TableSectionTable(), kTableSectionColumns, kTableSectionInsert, kTableSectionColumnCount),
      Case<Supplier>("Supplier", SupplierRecord(), SupplierTable(), kSupplierColumns, kSupplierInsert, kSupplierColumnCount),
      Case<PurchaseItem>("PurchaseItem", PurchaseItemRecord(), PurchaseItemTable(), kPurchaseItemColumns, kPurchaseItemInsert, kPurchaseItemColumnCount),
      Case<Purchase>("Purchase", PurchaseRecord(), PurchaseTable(), kPurchaseColumns, kPurchaseInsert, kPurchaseColumnCount),
      Case<Expense>("Expense", ExpenseRecord(), ExpenseTable(), kExpenseColumns, kExpenseInsert, kExpenseColumnCount),
      Case<ProductAddon>("ProductAddon", ProductAddonRecord(), ProductAddonTable(), kProductAddonColumns, kProductAddonInsert, kProductAddonColumnCount),
      Case<ProductVariant>("ProductVariant", ProductVariantRecord(), ProductVariantTable(), kProductVariantColumns, kProductVariantInsert, kProductVariantColumnCount),
      Case<Product>("Product", ProductRecord(), ProductTable(), kProductColumns, kProductInsert, kProductColumnCount),
      Case<FinancialOriginLedger>("FinancialOriginLedger", FinancialOriginLedgerRecord(), FinancialOriginLedgerTable(), kFinancialOriginLedgerColumns, kFinancialOriginLedgerInsert, kFinancialOriginLedgerColumnCount),
      Case<FinancialImportState>("FinancialImportState", FinancialImportStateRecord(), FinancialImportStateTable(), kFinancialImportStateColumns, kFinancialImportStateInsert, kFinancialImportStateColumnCount),
      Case<FinancialImportLedger>("FinancialImportLedger", FinancialImportLedgerRecord(), FinancialImportLedgerTable(), kFinancialImportLedgerColumns, kFinancialImportLedgerInsert, kFinancialImportLedgerColumnCount),
      Case<FinancialSaleLocation>("FinancialSaleLocation", FinancialSaleLocationRecord(), FinancialSaleLocationTable(), kFinancialSaleLocationColumns, kFinancialSaleLocationInsert, kFinancialSaleLocationColumnCount),
      Case<FinancialCorrectionLocation>("FinancialCorrectionLocation", FinancialCorrectionLocationRecord(), FinancialCorrectionLocationTable(), kFinancialCorrectionLocationColumns, kFinancialCorrectionLocationInsert, kFinancialCorrectionLocationColumnCount),
      Case<KitchenStation>("KitchenStation", KitchenStationRecord(), KitchenStationTable(), kKitchenStationColumns, kKitchenStationInsert, kKitchenStationColumnCount),
      Case<KitchenRoutingRule>("KitchenRoutingRule", KitchenRoutingRuleRecord(), KitchenRoutingRuleTable(), kKitchenRoutingRuleColumns, kKitchenRoutingRuleInsert, kKitchenRoutingRuleColumnCount),
      Case<KitchenTicket>("KitchenTicket", KitchenTicketRecord(), KitchenTicketTable(), kKitchenTicketColumns, kKitchenTicketInsert, kKitchenTicketColumnCount),
      Case<KitchenDisplayDevice>("KitchenDisplayDevice", KitchenDisplayDeviceRecord(), KitchenDisplayDeviceTable(), kKitchenDisplayDeviceColumns, kKitchenDisplayDeviceInsert, kKitchenDisplayDeviceColumnCount),
      Case<KitchenDisplayPairing>("KitchenDisplayPairing", KitchenDisplayPairingRecord(), KitchenDisplayPairingTable(), kKitchenDisplayPairingColumns, kKitchenDisplayPairingInsert, kKitchenDisplayPairingColumnCount),
      Case<KOTConfig>("KOTConfig", KOTConfigRecord(), KOTConfigTable(), kKOTConfigColumns, kKOTConfigInsert, kKOTConfigColumnCount),
      Case<KOTOrderState>("KOTOrderState", KOTOrderStateRecord(), KOTOrderStateTable(), kKOTOrderStateColumns, kKOTOrderStateInsert, kKOTOrderStateColumnCount),
      Case<KOTPrintJob>("KOTPrintJob", KOTPrintJobRecord(), KOTPrintJobTable(), kKOTPrintJobColumns, kKOTPrintJobInsert, kKOTPrintJobColumnCount),
      Case<callerid::Call>("Call", callerid::CallRecord(), callerid::CallTable(), callerid::kCallColumns, callerid::kCallInsert, callerid::kCallColumnCount),
      Case<callerid::Source>("Source", callerid::SourceRecord(), callerid::SourceTable(), callerid::kSourceColumns, callerid::kSourceInsert, callerid::kSourceColumnCount),
      Case<callerid::CustomerPhone>("CustomerPhone", callerid::CustomerPhoneRecord(), callerid::CustomerPhoneTable(), callerid::kCustomerPhoneColumns, callerid::kCustomerPhoneInsert, callerid::kCustomerPhoneColumnCount),
      Case<Payment>("Payment", PaymentRecord(), PaymentTable(), kPaymentColumns, kPaymentInsert, kPaymentColumnCount),
      Case<OrderRefundLine>("OrderRefundLine", OrderRefundLineRecord(), OrderRefundLineTable(), kOrderRefundLineColumns, kOrderRefundLineInsert, kOrderRefundLineColumnCount),
      Case<OrderRefund>("OrderRefund", OrderRefundRecord(), OrderRefundTable(), kOrderRefundColumns, kOrderRefundInsert, kOrderRefundColumnCount),
      Case<Category>("Category", CategoryRecord(), CategoryTable(), kCategoryColumns, kCategoryInsert, kCategoryColumnCount),
      Case<Tax>("Tax", TaxRecord(), TaxTable(), kTaxColumns, kTaxInsert, kTaxColumnCount),
      Case<TaxGroupTax>("TaxGroupTax", TaxGroupTaxRecord(), TaxGroupTaxTable(), kTaxGroupTaxColumns, kTaxGroupTaxInsert, kTaxGroupTaxColumnCount),
      Case<TaxGroup>("TaxGroup", TaxGroupRecord(), TaxGroupTable(), kTaxGroupColumns, kTaxGroupInsert, kTaxGroupColumnCount),
      Case<InventoryMovement>("InventoryMovement", InventoryMovementRecord(), InventoryMovementTable(), kInventoryMovementColumns, kInventoryMovementInsert, kInventoryMovementColumnCount),
      Case<Inventory>("Inventory", InventoryRecord(), InventoryTable(), kInventoryColumns, kInventoryInsert, kInventoryColumnCount),
  };
}

// A record that is only JSON (requests, kitchen tickets, caller events): what it writes
// it reads back.
template <class R>
RecordCase JsonCase(const char* name, const Record<R>& rec) {
  // The case takes a database only to fit the shared function type and does not touch it. As with
  // stored records, the closure refers to the record, which must live until the case has run.
  return {name, [&rec](db::Database&) {
    // No columns is what makes a record belong in this list. Once one of its fields gains a column
    // this fails, and the record should move to the stored cases, where its table is checked as
    // well.
    EXPECT_EQ(rec.ColumnCount(), 0);
    R written = Sample(rec);
    R back;
    // Goes through a JSON value into a fresh record, so whatever the reader misses stays at its
    // default and differs from the sample.
    rec.ReadJson(rec.ToJson(written), back);
    EXPECT_EQ(Differences(rec, written, back, true), "");
    ExpectSameText(rec, written);
    ExpectSameText(rec, R{});
  }};
}

// The length of this list is not compared with anything, unlike that of the stored records, so a
// new JSON-only record is tested only once it is added here by hand.
std::vector<RecordCase> JsonOnlyRecords() {
  return {
      JsonCase<callerid::Event>("Event", callerid::EventRecord()),
      JsonCase<CreateCustomerRequest>("CreateCustomerRequest", CreateCustomerRequestRecord()),
      JsonCase<UpdateCustomerRequest>("UpdateCustomerRequest", UpdateCustomerRequestRecord()),
      JsonCase<AdjustCustomerBalanceRequest>("AdjustCustomerBalanceRequest", AdjustCustomerBalanceRequestRecord()),
      JsonCase<CustomerImportRowError>("CustomerImportRowError", CustomerImportRowErrorRecord()),
      JsonCase<CustomerImportResponse>("CustomerImportResponse", CustomerImportResponseRecord()),
      JsonCase<KitchenTicketAddon>("KitchenTicketAddon", KitchenTicketAddonRecord()),
      JsonCase<KOTPrinter>("KOTPrinter", KOTPrinterRecord()),
      JsonCase<KOTRoutingRule>("KOTRoutingRule", KOTRoutingRuleRecord()),
      JsonCase<KOTAddon>("KOTAddon", KOTAddonRecord()),
      JsonCase<KOTItem>("KOTItem", KOTItemRecord()),
      JsonCase<KOTTicket>("KOTTicket", KOTTicketRecord()),
      JsonCase<KOTDestination>("KOTDestination", KOTDestinationRecord()),
      JsonCase<CreateKitchenStationRequest>("CreateKitchenStationRequest", CreateKitchenStationRequestRecord()),
      JsonCase<UpdateKitchenStationRequest>("UpdateKitchenStationRequest", UpdateKitchenStationRequestRecord()),
      JsonCase<CreateKitchenRoutingRuleRequest>("CreateKitchenRoutingRuleRequest", CreateKitchenRoutingRuleRequestRecord()),
      JsonCase<UpdateKitchenRoutingRuleRequest>("UpdateKitchenRoutingRuleRequest", UpdateKitchenRoutingRuleRequestRecord()),
      JsonCase<UpdateKitchenTicketStatusRequest>("UpdateKitchenTicketStatusRequest", UpdateKitchenTicketStatusRequestRecord()),
      JsonCase<UpdateKitchenDisplayTicketStatusRequest>("UpdateKitchenDisplayTicketStatusRequest", UpdateKitchenDisplayTicketStatusRequestRecord()),
      JsonCase<CreateKitchenDisplayDeviceRequest>("CreateKitchenDisplayDeviceRequest", CreateKitchenDisplayDeviceRequestRecord()),
      JsonCase<UpdateKitchenDisplayDeviceRequest>("UpdateKitchenDisplayDeviceRequest", UpdateKitchenDisplayDeviceRequestRecord()),
      JsonCase<ClaimKitchenDisplayPairingRequest>("ClaimKitchenDisplayPairingRequest", ClaimKitchenDisplayPairingRequestRecord()),
      JsonCase<ClaimKOTJobsRequest>("ClaimKOTJobsRequest", ClaimKOTJobsRequestRecord()),
      JsonCase<CompleteKOTJobRequest>("CompleteKOTJobRequest", CompleteKOTJobRequestRecord()),
      JsonCase<RetryKOTJobRequest>("RetryKOTJobRequest", RetryKOTJobRequestRecord()),
      JsonCase<ReprintKOTJobRequest>("ReprintKOTJobRequest", ReprintKOTJobRequestRecord()),
      JsonCase<CreateOrderAddon>("CreateOrderAddon", CreateOrderAddonRecord()),
      JsonCase<CreateOrderItem>("CreateOrderItem", CreateOrderItemRecord()),
      JsonCase<CreateOrderPayment>("CreateOrderPayment", CreateOrderPaymentRecord()),
      JsonCase<CreateOrderRequest>("CreateOrderRequest", CreateOrderRequestRecord()),
      JsonCase<UpdateOrderRequest>("UpdateOrderRequest", UpdateOrderRequestRecord()),
      JsonCase<CreatePaymentRequest>("CreatePaymentRequest", CreatePaymentRequestRecord()),
      JsonCase<UpdateOrderStatusRequest>("UpdateOrderStatusRequest", UpdateOrderStatusRequestRecord()),
      JsonCase<RefundOrderItemLine>("RefundOrderItemLine", RefundOrderItemLineRecord()),
      JsonCase<RefundOrderRequest>("RefundOrderRequest", RefundOrderRequestRecord()),
      JsonCase<VoidOrderRequest>("VoidOrderRequest", VoidOrderRequestRecord()),
      JsonCase<VoidPaymentRequest>("VoidPaymentRequest", VoidPaymentRequestRecord()),
      JsonCase<MostOrderedItem>("MostOrderedItem", MostOrderedItemRecord()),
      JsonCase<QuoteOrderRequest>("QuoteOrderRequest", QuoteOrderRequestRecord()),
      JsonCase<PermissionCatalogEntry>("PermissionCatalogEntry", PermissionCatalogEntryRecord()),
      JsonCase<PermissionAssignment>("PermissionAssignment", PermissionAssignmentRecord()),
      JsonCase<CloudTenant>("CloudTenant", CloudTenantRecord()),
      JsonCase<CloudBranch>("CloudBranch", CloudBranchRecord()),
      JsonCase<LicenseConfigs>("LicenseConfigs", LicenseConfigsRecord()),
      JsonCase<CloudStaff>("CloudStaff", CloudStaffRecord()),
      JsonCase<CloudPermissionPolicy>("CloudPermissionPolicy", CloudPermissionPolicyRecord()),
      JsonCase<CloudTax>("CloudTax", CloudTaxRecord()),
      JsonCase<CloudTaxGroupTax>("CloudTaxGroupTax", CloudTaxGroupTaxRecord()),
      JsonCase<CloudTaxGroup>("CloudTaxGroup", CloudTaxGroupRecord()),
      JsonCase<CloudBackupAccess>("CloudBackupAccess", CloudBackupAccessRecord()),
      JsonCase<CloudDeviceTokenData>("CloudDeviceTokenData", CloudDeviceTokenDataRecord()),
      JsonCase<CloudDeviceTokenResponse>("CloudDeviceTokenResponse", CloudDeviceTokenResponseRecord()),
      JsonCase<CloudLicense>("CloudLicense", CloudLicenseRecord()),
      JsonCase<CloudAccount>("CloudAccount", CloudAccountRecord()),
  };
}

// Gives each test its own folder and a freshly migrated database, since gtest builds a new fixture
// object for every test. Rows left by one test cannot reach another.
class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = db::NewSQLite((dir_.path() / "pos.db").string());
    // Creates the tables, so it has to come before any case runs. The system clock will do here
    // because no check depends on the time of the migration.
    db::CheckVersionAndMigrate(*db_, SystemTime());
    // Sample rows stand alone: no parent rows, no value rules.
    db_->Exec("PRAGMA foreign_keys = OFF");
    db_->Exec("PRAGMA ignore_check_constraints = ON");
  }
  // Declared before the database handle, and members are destroyed in reverse order, so the handle
  // is released before the folder object goes away.
  test::TempDir dir_;
  std::shared_ptr<db::Database> db_;
};

// First checks that the list is as long as the schema requires, then runs its cases one after
// another on the same database. Each case clears its own table before it writes.
TEST_F(RecordTest, EveryStoredRecordRoundTripsThroughItsTableAndJson) {
  auto cases = AllRecords();
  // Every table but the hourly sales and payment totals, the daily line totals and the lines'
  // shares of their orders, which
  // triggers keep and only reports read, holds records the server writes and reads through a
  // record of its own.
  size_t recordTables = 0;
  for (const auto& table : db::SchemaCreationList())
    if (table.name != db::OrderHourTotalsTable().name && table.name != db::OrderLineDayTotalsTable().name &&
        table.name != db::OrderLineDayOrdersTable().name && table.name != db::PaymentHourTotalsTable().name &&
        table.name != db::OrderProductSharesTable().name)
      ++recordTables;
  // A table added to the schema without a case makes the right side one larger and fails here. A
  // table that is kept by triggers alone has to be added to the exclusions above instead.
  EXPECT_EQ(cases.size(), recordTables);
  for (const auto& c : cases) {
    // The expectations in a case do not stop the loop, so one run can report several records; the
    // trace says which one each failure belongs to. An exception that leaves a case does end the
    // test.
    SCOPED_TRACE(c.name);
    c.check(*db_);
  }
}

TEST_F(RecordTest, EveryJsonRecordReadsBackWhatItWrites) {
  for (const auto& c : JsonOnlyRecords()) {
    SCOPED_TRACE(c.name);
    c.check(*db_);
  }
}

// A table's columns come from its record's fields: each stored field's type and rules, in
// field order; fields without a column take no part, and a stored field without a type is
// refused rather than guessed.
struct DeclaredThing {
  std::string ID;
  int64_t Count = 0;
  // Optional, so the owner can be absent; the declaration gives its column no NOT NULL rule, which
  // the expectations below confirm.
  std::optional<std::string> OwnerID;
  std::string Note;  // JSON only
};

TEST(RecordDeclarationTest, ColumnsTypesAndRulesComeFromTheFields) {
  // The JSON-only field is placed between two stored ones on purpose for the check: if it took
  // part in the declaration, count and owner_id would each be one position off.
  static const Record<DeclaredThing> rec(
      "things",
      {
          Col<&DeclaredThing::ID>("id", "id").Type("text").Pk(),
          JsonKey<&DeclaredThing::Note>("note"),
          Col<&DeclaredThing::Count>("count", "count").Type("integer").NotNull().Default("0").Check("count >= 0"),
          Col<&DeclaredThing::OwnerID>("owner_id", "ownerId").Type("text").Index().References("owner", "owners"),
      });
  // Starts from what the fields declare and adds an index over two columns, which cannot be
  // expressed on a single field. The last argument asks for a unique index, as the flag checked at
  // the end shows.
  db::TableDef def = rec.Declare().IndexOn("idx_things_pair", {"id", "count"}, true);
  EXPECT_EQ(def.name, "things");
  // Four fields give three columns. This is an assertion that stops the test, because the loop
  // below indexes the first three entries and would read past the end of a shorter list. The same
  // goes for the size checks on the checks, foreign keys and indexes.
  ASSERT_EQ(def.columns.size(), 3u);
  struct Column {
    const char* name;
    const char* type;
    bool notNull, primaryKey;
    // No value means no default was declared, which is different from an empty one. The expected
    // default for count is the text "0", since a default is kept as SQL text and not as a number.
    std::optional<std::string> deflt;
  } want[] = {
      {"id", "text", false, true, std::nullopt},
      {"count", "integer", true, false, "0"},
      {"owner_id", "text", false, false, std::nullopt},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(def.columns[i].name, want[i].name);
    EXPECT_EQ(def.columns[i].type, want[i].type);
    EXPECT_EQ(def.columns[i].notNull, want[i].notNull);
    EXPECT_EQ(def.columns[i].primaryKey, want[i].primaryKey);
    EXPECT_EQ(def.columns[i].deflt, want[i].deflt);
  }
  ASSERT_EQ(def.checks.size(), 1u);
  // The name is put together from the table and the column: chk_, things, count.
  EXPECT_EQ(def.checks[0].name, "chk_things_count");
  ASSERT_EQ(def.foreignKeys.size(), 1u);
  // The foreign key takes its name from the first argument of References, here owner, and not from
  // the column, which is owner_id. The column itself is checked on the next line.
  EXPECT_EQ(def.foreignKeys[0].name, "fk_things_owner");
  EXPECT_EQ(def.foreignKeys[0].columns, std::vector<std::string>{"owner_id"});
  ASSERT_EQ(def.indexes.size(), 2u);
  // An index asked for on a field is named after the table and column, and comes before those
  // added with IndexOn, so the positions 0 and 1 are part of what is checked.
  EXPECT_EQ(def.indexes[0].name, "idx_things_owner_id");
  EXPECT_EQ(def.indexes[1].name, "idx_things_pair");
  EXPECT_TRUE(def.indexes[1].unique);

  // The count field has no type. Building such a record must succeed, since this line is outside
  // the expected throw; only asking for its declaration is refused.
  static const Record<DeclaredThing> untyped("things", {
                                                           Col<&DeclaredThing::ID>("id", "id").Type("text"),
                                                           Col<&DeclaredThing::Count>("count", "count"),
                                                       });
  EXPECT_THROW(untyped.Declare(), Error);
}

}  // namespace
}  // namespace pos::model
