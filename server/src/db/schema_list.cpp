// The tables of the current schema, in creation order: a table that another
// table references is created before it.
#include "db/migrate.h"
#include "db/order_day_lines.h"
#include "db/order_product_shares.h"
#include "db/order_hour_totals.h"
#include "db/payment_hour_totals.h"
#include "model/callerid.h"
#include "model/category.h"
#include "model/config.h"
#include "model/customer.h"
#include "model/expense.h"
#include "model/finance.h"
#include "model/inventory.h"
#include "model/kitchen.h"
#include "model/mobile_helper.h"
#include "model/order.h"
#include "model/payment.h"
#include "model/product.h"
#include "model/purchase.h"
#include "model/shift.h"
#include "model/staff.h"
#include "model/sync.h"
#include "model/table.h"
#include "model/tax.h"

namespace pos::db {

// Gathers the table declarations that the record and totals headers build into one fixed list for
// a migration to walk from front to back. The order is kept by hand: nothing here sorts the
// entries or checks their foreign keys, so a new table goes in after each table it references. The
// shift_figures table is left out, because rebuildShiftFigures creates it in the same transaction
// that counts its rows and makes its triggers.
const std::vector<TableDef>& SchemaCreationList() {
  using namespace model;
  // Built on the first call, which runs each declaration function once in the order written; C++
  // makes other threads calling meanwhile wait until the list is complete. A later call builds
  // nothing.
  static const std::vector<TableDef> list = {
      ConfigTable(),
      CategoryTable(),
      ProductTable(),
      CustomerTable(),
      BalanceEntryTable(),
      callerid::CallTable(),
      callerid::SourceTable(),
      callerid::CustomerPhoneTable(),
      mobilehelper::MessageTable(),
      OrderTable(),
      OrderItemTable(),
      OrderItemTaxTable(),
      PaymentTable(),
      OrderRefundTable(),
      OrderRefundLineTable(),
      OrderCounterTable(),
      OrderAssignmentTable(),
      OrderDeliveryTable(),
      OrderItemAddonTable(),
      CompanionOrderMutationTable(),
      ProductAddonTable(),
      ProductVariantTable(),
      TaxTable(),
      TaxGroupTable(),
      TaxGroupTaxTable(),
      InventoryTable(),
      InventoryMovementTable(),
      SessionTable(),
      AuditLogTable(),
      StaffTable(),
      PermissionPolicyTable(),
      ShiftTable(),
      CashMovementTable(),
      SupplierTable(),
      PurchaseTable(),
      PurchaseItemTable(),
      ExpenseTable(),
      KitchenStationTable(),
      KitchenRoutingRuleTable(),
      KitchenTicketTable(),
      KitchenDisplayDeviceTable(),
      KitchenDisplayPairingTable(),
      KOTConfigTable(),
      KOTOrderStateTable(),
      KOTPrintJobTable(),
      TableSectionTable(),
      TableTable(),
      SyncStateTable(),
      FinancialOriginLedgerTable(),
      FinancialImportStateTable(),
      FinancialImportLedgerTable(),
      FinancialSaleLocationTable(),
      FinancialCorrectionLocationTable(),
      SalesReportStateTable(),
      OrderHourTotalsTable(),
      OrderLineDayTotalsTable(),
      OrderLineDayOrdersTable(),
      OrderProductSharesTable(),
      PaymentHourTotalsTable(),
  };
  // The reference stays valid until the program's statics are destroyed, and since the vector is
  // const, pointers to its entries hold as long.
  return list;
}

}  // namespace pos::db
