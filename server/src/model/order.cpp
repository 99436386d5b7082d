#include "model/order.h"

#include "model/fields.h"
#include "util/checked.h"
#include "util/ids.h"

namespace pos::model {

namespace {

// Item amounts as an order's JSON shows them: the line total carries the tax under
// inclusive pricing and not under exclusive pricing.
Json OrderItemsJson(const std::vector<OrderItem>& items, bool inclusive) {
  Json a = Json::array();
  for (const auto& it : items) {
    OrderItem shown = it;
    shown.SubtotalAmount = inclusive ? CheckedSub(it.Total, it.TaxAmount) : it.Total;
    shown.TotalAmount = inclusive ? it.Total : CheckedAdd(it.Total, it.TaxAmount);
    a.push_back(ToJson(shown));
  }
  return a;
}

}  // namespace

const db::TableDef& OrderItemTaxTable() {
  static const db::TableDef t = db::Table("order_item_taxes")
      .Col("id", "text").Pk()
      .Col("order_item_id", "text").NotNull()
      .Col("tax_id", "text")
      .Col("tax_name", "text").NotNull()
      .Col("rate", "real").NotNull()
      .Col("amount", "integer").NotNull().Check("amount >= 0")
      .Col("sort_order", "integer").NotNull().Default("0")
      .Col("license_id", "integer").NotNull()
      .Col("created_at", "datetime")
      .ForeignKey("fk_order_items_tax_lines", {"order_item_id"}, "order_items")
      .IndexOn("idx_order_item_tax", {"order_item_id"})
      .IndexOn("idx_order_item_taxes_tax_id", {"tax_id"})
      .IndexOn("idx_order_item_taxes_license_id", {"license_id"});
  return t;
}

const char* const kOrderItemTaxColumns =
    "id, order_item_id, tax_id, tax_name, rate, amount, sort_order, license_id, created_at";
const char* const kOrderItemTaxInsert =
    "INSERT INTO order_item_taxes ("
    "id, order_item_id, tax_id, tax_name, rate, amount, sort_order, license_id, created_at) VALUES (?, "
    "?, ?, ?, ?, ?, ?, ?, ?)";

OrderItemTax OrderItemTaxFromRow(const db::Row& r, int offset) {
  OrderItemTax o;
  o.ID = r.Text(offset);
  o.OrderItemID = r.Text(offset + 1);
  o.TaxID = r.Text(offset + 2);
  o.TaxName = r.Text(offset + 3);
  o.Rate = r.Real(offset + 4);
  o.Amount = r.Int(offset + 5);
  o.SortOrder = r.Int(offset + 6);
  o.LicenseID = FlexibleInt::FromColumn(r, offset + 7);
  o.CreatedAt = r.TimeAt(offset + 8);
  return o;
}

db::Params OrderItemTaxParams(OrderItemTax& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  return {
      o.ID,
      o.OrderItemID,
      o.TaxID,
      o.TaxName,
      o.Rate,
      o.Amount,
      o.SortOrder,
      o.LicenseID.Value,
      o.CreatedAt,
  };
}

Json ToJson(const OrderItemTax& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["orderItemId"] = o.OrderItemID;
  j["taxId"] = o.TaxID;
  j["taxName"] = o.TaxName;
  j["rate"] = o.Rate;
  j["amount"] = o.Amount;
  j["sortOrder"] = o.SortOrder;
  j["licenseId"] = o.LicenseID.Value;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  return j;
}

void ReadJson(const Json& j, OrderItemTax& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "orderItemId", o.OrderItemID);
  ReadField(j, "taxId", o.TaxID);
  ReadField(j, "taxName", o.TaxName);
  ReadField(j, "rate", o.Rate);
  ReadField(j, "amount", o.Amount);
  ReadField(j, "sortOrder", o.SortOrder);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "createdAt", o.CreatedAt);
}

OrderItemTax OrderItemTaxFromJson(const Json& j) {
  OrderItemTax o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& OrderItemAddonTable() {
  static const db::TableDef t = db::Table("order_item_addons")
      .Col("id", "text").Pk()
      .Col("order_item_id", "text").NotNull()
      .Col("addon_id", "text").NotNull()
      .Col("quantity", "integer").NotNull().Default("1").Check("quantity > 0")
      .Col("price", "integer").NotNull().Check("price >= 0")
      .Col("total", "integer").NotNull().Check("total >= 0")
      .Col("addon_name", "text").NotNull()
      .Col("license_id", "integer").NotNull()
      .Col("created_at", "datetime")
      .ForeignKey("fk_order_item_addons_addon", {"addon_id"}, "product_addons")
      .ForeignKey("fk_order_items_addons", {"order_item_id"}, "order_items")
      .IndexOn("idx_item_addon", {"order_item_id", "addon_id"})
      .IndexOn("idx_order_item_addons_license_id", {"license_id"});
  return t;
}

const char* const kOrderItemAddonColumns =
    "id, order_item_id, addon_id, quantity, price, total, addon_name, license_id, created_at";
const char* const kOrderItemAddonInsert =
    "INSERT INTO order_item_addons ("
    "id, order_item_id, addon_id, quantity, price, total, addon_name, license_id, created_at) VALUES ("
    "?, ?, ?, ?, ?, ?, ?, ?, ?)";

OrderItemAddon OrderItemAddonFromRow(const db::Row& r, int offset) {
  OrderItemAddon o;
  o.ID = r.Text(offset);
  o.OrderItemID = r.Text(offset + 1);
  o.AddonID = r.Text(offset + 2);
  o.Quantity = r.Int(offset + 3);
  o.Price = r.Int(offset + 4);
  o.Total = r.Int(offset + 5);
  o.AddonName = r.Text(offset + 6);
  o.LicenseID = FlexibleInt::FromColumn(r, offset + 7);
  o.CreatedAt = r.TimeAt(offset + 8);
  return o;
}

db::Params OrderItemAddonParams(OrderItemAddon& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  return {
      o.ID,
      o.OrderItemID,
      o.AddonID,
      o.Quantity,
      o.Price,
      o.Total,
      o.AddonName,
      o.LicenseID.Value,
      o.CreatedAt,
  };
}

Json ToJson(const OrderItemAddon& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["orderItemId"] = o.OrderItemID;
  j["addonId"] = o.AddonID;
  j["quantity"] = o.Quantity;
  j["price"] = o.Price;
  j["total"] = o.Total;
  j["addonName"] = o.AddonName;
  j["licenseId"] = o.LicenseID.Value;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  if (o.Addon) j["addon"] = ToJson(*o.Addon);
  return j;
}

void ReadJson(const Json& j, OrderItemAddon& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "orderItemId", o.OrderItemID);
  ReadField(j, "addonId", o.AddonID);
  ReadField(j, "quantity", o.Quantity);
  ReadField(j, "price", o.Price);
  ReadField(j, "total", o.Total);
  ReadField(j, "addonName", o.AddonName);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "addon", o.Addon);
}

OrderItemAddon OrderItemAddonFromJson(const Json& j) {
  OrderItemAddon o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& OrderItemTable() {
  static const db::TableDef t = db::Table("order_items")
      .Col("id", "text").Pk()
      .Col("order_id", "text").NotNull()
      .Col("product_id", "text").NotNull()
      .Col("variant_id", "text")
      .Col("quantity", "integer").NotNull().Default("1").Check("quantity > 0")
      .Col("price", "integer").NotNull().Check("price >= 0")
      .Col("sale_price", "integer").NotNull().Check("sale_price >= 0")
      .Col("unit_cost", "integer").Check("unit_cost >= 0")
      .Col("total", "integer").NotNull().Check("total >= 0")
      .Col("tax_amount", "integer").Default("0").Check("tax_amount >= 0")
      .Col("discount_amount", "integer").Default("0").Check("discount_amount >= 0")
      .Col("item_notes", "text")
      .Col("product_name", "text").NotNull()
      .Col("variant_name", "text")
      .Col("license_id", "integer").NotNull()
      .Col("created_at", "datetime")
      .ForeignKey("fk_order_items_product", {"product_id"}, "products")
      .ForeignKey("fk_order_items_variant", {"variant_id"}, "product_variants")
      .ForeignKey("fk_orders_items", {"order_id"}, "orders")
      .IndexOn("idx_order_product", {"order_id", "product_id"})
      .IndexOn("idx_order_items_variant_id", {"variant_id"})
      .IndexOn("idx_order_items_license_id", {"license_id"})
      .IndexOn("idx_order_items_product_id", {"product_id"});
  return t;
}

const char* const kOrderItemColumns =
    "id, order_id, product_id, variant_id, quantity, price, sale_price, unit_cost, total, tax_amount, "
    "discount_amount, item_notes, product_name, variant_name, license_id, created_at";
const char* const kOrderItemInsert =
    "INSERT INTO order_items ("
    "id, order_id, product_id, variant_id, quantity, price, sale_price, unit_cost, total, tax_amount, "
    "discount_amount, item_notes, product_name, variant_name, license_id, created_at) VALUES (?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

OrderItem OrderItemFromRow(const db::Row& r, int offset) {
  OrderItem o;
  o.ID = r.Text(offset);
  o.OrderID = r.Text(offset + 1);
  o.ProductID = r.Text(offset + 2);
  o.VariantID = r.OptText(offset + 3);
  o.Quantity = r.Int(offset + 4);
  o.Price = r.Int(offset + 5);
  o.SalePrice = r.Int(offset + 6);
  o.UnitCost = r.OptInt(offset + 7);
  o.Total = r.Int(offset + 8);
  o.TaxAmount = r.Int(offset + 9);
  o.DiscountAmount = r.Int(offset + 10);
  o.ItemNotes = r.OptText(offset + 11);
  o.ProductName = r.Text(offset + 12);
  o.VariantName = r.OptText(offset + 13);
  o.LicenseID = FlexibleInt::FromColumn(r, offset + 14);
  o.CreatedAt = r.TimeAt(offset + 15);
  return o;
}

db::Params OrderItemParams(OrderItem& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  return {
      o.ID,
      o.OrderID,
      o.ProductID,
      o.VariantID,
      o.Quantity,
      o.Price,
      o.SalePrice,
      o.UnitCost,
      o.Total,
      o.TaxAmount,
      o.DiscountAmount,
      o.ItemNotes,
      o.ProductName,
      o.VariantName,
      o.LicenseID.Value,
      o.CreatedAt,
  };
}

Json ToJson(const OrderItem& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["orderId"] = o.OrderID;
  j["productId"] = o.ProductID;
  if (o.VariantID && !o.VariantID->empty()) j["variantId"] = *o.VariantID;
  j["quantity"] = o.Quantity;
  j["price"] = o.Price;
  j["salePrice"] = o.SalePrice;
  j["total"] = o.Total;
  j["taxAmount"] = o.TaxAmount;
  j["discountAmount"] = o.DiscountAmount;
  if (o.ItemNotes && !o.ItemNotes->empty()) j["itemNotes"] = *o.ItemNotes;
  j["productName"] = o.ProductName;
  if (o.VariantName && !o.VariantName->empty()) j["variantName"] = *o.VariantName;
  j["licenseId"] = o.LicenseID.Value;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  if (o.Product) j["product"] = ToJson(*o.Product);
  if (o.Variant) j["variant"] = ToJson(*o.Variant);
  if (!o.Addons.empty()) j["addons"] = ToJson(o.Addons);
  if (!o.TaxLines.empty()) j["taxLines"] = ToJson(o.TaxLines);
  j["subtotalAmount"] = o.SubtotalAmount;
  j["totalAmount"] = o.TotalAmount;
  return j;
}

void ReadJson(const Json& j, OrderItem& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "orderId", o.OrderID);
  ReadField(j, "productId", o.ProductID);
  ReadField(j, "variantId", o.VariantID);
  ReadField(j, "quantity", o.Quantity);
  ReadField(j, "price", o.Price);
  ReadField(j, "salePrice", o.SalePrice);
  ReadField(j, "total", o.Total);
  ReadField(j, "taxAmount", o.TaxAmount);
  ReadField(j, "discountAmount", o.DiscountAmount);
  ReadField(j, "itemNotes", o.ItemNotes);
  ReadField(j, "productName", o.ProductName);
  ReadField(j, "variantName", o.VariantName);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "product", o.Product);
  ReadField(j, "variant", o.Variant);
  ReadField(j, "addons", o.Addons);
  ReadField(j, "taxLines", o.TaxLines);
  ReadField(j, "subtotalAmount", o.SubtotalAmount);
  ReadField(j, "totalAmount", o.TotalAmount);
}

OrderItem OrderItemFromJson(const Json& j) {
  OrderItem o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& OrderTable() {
  static const db::TableDef t = db::Table("orders")
      .Col("id", "text").Pk()
      .Col("order_number", "integer").NotNull()
      .Col("token_number", "integer")
      .Col("token_id", "text")
      .Col("business_date", "text")
      .Col("customer_id", "text")
      .Col("order_type", "text").NotNull()
      .Col("order_channel", "text").NotNull()
      .Col("order_context", "text").NotNull()
      .Col("table_id", "text")
      .Col("status", "text").NotNull()
      .Col("payment_status", "text").NotNull()
      .Col("guest_count", "integer").Check("guest_count > 0")
      .Col("tax_method", "text")
      .Col("rounding_applied", "numeric")
      .Col("rounding_unit", "integer").Default("0")
      .Col("discount_percent", "real")
      .Col("tax_amount", "integer").Default("0").Check("tax_amount >= 0")
      .Col("discount_amount", "integer").Default("0").Check("discount_amount >= 0")
      .Col("rounding_amount", "integer").Default("0")
      .Col("delivery_fee", "integer").Default("0").Check("delivery_fee >= 0")
      .Col("subtotal_amount", "integer").NotNull().Check("subtotal_amount >= 0")
      .Col("grand_total", "integer").NotNull().Check("grand_total >= 0")
      .Col("refund_status", "text").NotNull().Default("'none'")
      .Col("refunded_amount", "integer").Default("0").Check("refunded_amount >= 0")
      .Col("net_total_amount", "integer").Default("0").Check("net_total_amount >= 0")
      .Col("paid_amount", "integer").Default("0").Check("paid_amount >= 0")
      .Col("balance_amount", "integer").Default("0").Check("balance_amount >= 0")
      .Col("change_amount", "integer").Default("0").Check("change_amount >= 0")
      .Col("start_time", "datetime").NotNull()
      .Col("end_time", "datetime")
      .Col("license_id", "integer").NotNull()
      .Col("shift_id", "text").NotNull()
      .Col("device_id", "text")
      .Col("source_bill_number", "text")
      .Col("financial_commit_id", "text")
      .Col("revision", "integer").NotNull().Default("1")
      .Col("companion_license_id", "integer")
      .Col("creation_device_id", "text")
      .Col("creation_idempotency_key", "text")
      .Col("creation_request_hash", "text")
      .Col("opened_by_user_id", "text").NotNull()
      .Col("closed_by_user_id", "text")
      .Col("order_notes", "text")
      .Col("delivery_person_id", "text")
      .Col("cancelled_at", "datetime")
      .Col("cancelled_by_user_id", "text")
      .Col("cancellation_reason", "text")
      .Col("voided_at", "datetime")
      .Col("voided_by_user_id", "text")
      .Col("void_reason", "text")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .Col("deleted_at", "datetime")
      .ForeignKey("fk_orders_customer", {"customer_id"}, "customers")
      .ForeignKey("fk_orders_table", {"table_id"}, "tables")
      .ForeignKey("fk_orders_opened_by_user", {"opened_by_user_id"}, "staffs")
      .ForeignKey("fk_orders_closed_by_user", {"closed_by_user_id"}, "staffs")
      .ForeignKey("fk_orders_delivery_person", {"delivery_person_id"}, "staffs")
      .IndexOn("idx_license_order_number", {"order_number", "license_id"}, true)
      .IndexOn("idx_license_date_token_number", {"token_number", "business_date", "license_id"}, true)
      .IndexOn("idx_orders_token_id", {"token_id"})
      .IndexOn("idx_orders_business_date", {"business_date"})
      .IndexOn("idx_orders_customer_id", {"customer_id"})
      .IndexOn("idx_orders_order_type", {"order_type"})
      .IndexOn("idx_orders_table_id", {"table_id"})
      .IndexOn("idx_orders_status", {"status"})
      .IndexOn("idx_orders_payment_status", {"payment_status"})
      .IndexOn("idx_orders_refund_status", {"refund_status"})
      .IndexOn("idx_orders_start_time", {"start_time"})
      .IndexOn("idx_license_shift", {"license_id", "shift_id"})
      .IndexOn("idx_order_creation_idem", {"license_id", "creation_device_id", "creation_idempotency_key"}, true)
      .IndexOn("idx_orders_source_bill_number", {"source_bill_number"})
      .IndexOn("idx_orders_financial_commit_id", {"financial_commit_id"}, true)
      .IndexOn("idx_orders_companion_license_id", {"companion_license_id"})
      .IndexOn("idx_orders_opened_by_user_id", {"opened_by_user_id"})
      .IndexOn("idx_orders_closed_by_user_id", {"closed_by_user_id"})
      .IndexOn("idx_orders_delivery_person_id", {"delivery_person_id"})
      .IndexOn("idx_orders_cancelled_by_user_id", {"cancelled_by_user_id"})
      .IndexOn("idx_orders_voided_by_user_id", {"voided_by_user_id"})
      .IndexOn("idx_orders_deleted_at", {"deleted_at"});
  return t;
}

const char* const kOrderColumns =
    "id, order_number, token_number, token_id, business_date, customer_id, order_type, order_channel, "
    "order_context, table_id, status, payment_status, guest_count, tax_method, rounding_applied, "
    "rounding_unit, discount_percent, tax_amount, discount_amount, rounding_amount, delivery_fee, "
    "subtotal_amount, grand_total, refund_status, refunded_amount, net_total_amount, paid_amount, "
    "balance_amount, change_amount, start_time, end_time, license_id, shift_id, device_id, "
    "source_bill_number, financial_commit_id, revision, companion_license_id, creation_device_id, "
    "creation_idempotency_key, creation_request_hash, opened_by_user_id, closed_by_user_id, "
    "order_notes, delivery_person_id, cancelled_at, cancelled_by_user_id, cancellation_reason, "
    "voided_at, voided_by_user_id, void_reason, created_at, updated_at, deleted_at";
const char* const kOrderInsert =
    "INSERT INTO orders ("
    "id, order_number, token_number, token_id, business_date, customer_id, order_type, order_channel, "
    "order_context, table_id, status, payment_status, guest_count, tax_method, rounding_applied, "
    "rounding_unit, discount_percent, tax_amount, discount_amount, rounding_amount, delivery_fee, "
    "subtotal_amount, grand_total, refund_status, refunded_amount, net_total_amount, paid_amount, "
    "balance_amount, change_amount, start_time, end_time, license_id, shift_id, device_id, "
    "source_bill_number, financial_commit_id, revision, companion_license_id, creation_device_id, "
    "creation_idempotency_key, creation_request_hash, opened_by_user_id, closed_by_user_id, "
    "order_notes, delivery_person_id, cancelled_at, cancelled_by_user_id, cancellation_reason, "
    "voided_at, voided_by_user_id, void_reason, created_at, updated_at, deleted_at) VALUES (?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

Order OrderFromRow(const db::Row& r, int offset) {
  Order o;
  o.ID = r.Text(offset);
  o.OrderNumber = r.Int(offset + 1);
  o.TokenNumber = r.Int(offset + 2);
  o.TokenID = r.Text(offset + 3);
  o.BusinessDate = r.Text(offset + 4);
  o.CustomerID = r.OptText(offset + 5);
  o.OrderType = r.Text(offset + 6);
  o.OrderChannel = r.Text(offset + 7);
  o.OrderContext = r.Text(offset + 8);
  o.TableID = r.OptText(offset + 9);
  o.Status = r.Text(offset + 10);
  o.PaymentStatus = r.Text(offset + 11);
  o.GuestCount = r.OptInt(offset + 12);
  o.TaxMethod = r.Text(offset + 13);
  o.RoundingApplied = OptBool(r, offset + 14);
  o.RoundingUnit = r.Int(offset + 15);
  o.DiscountPercent = r.OptReal(offset + 16);
  o.TaxAmount = r.Int(offset + 17);
  o.DiscountAmount = r.Int(offset + 18);
  o.RoundingAmount = r.Int(offset + 19);
  o.DeliveryFee = r.Int(offset + 20);
  o.SubtotalAmount = r.Int(offset + 21);
  o.GrandTotal = r.Int(offset + 22);
  o.RefundStatus = r.Text(offset + 23);
  o.RefundedAmount = r.Int(offset + 24);
  o.NetTotalAmount = r.Int(offset + 25);
  o.PaidAmount = r.Int(offset + 26);
  o.BalanceAmount = r.Int(offset + 27);
  o.ChangeAmount = r.Int(offset + 28);
  o.StartTime = r.TimeAt(offset + 29);
  o.EndTime = r.OptTime(offset + 30);
  o.LicenseID = FlexibleInt::FromColumn(r, offset + 31);
  o.ShiftID = r.Text(offset + 32);
  o.DeviceID = r.OptText(offset + 33);
  o.SourceBillNumber = r.OptText(offset + 34);
  o.FinancialCommitID = r.OptText(offset + 35);
  o.Revision = r.Int(offset + 36);
  o.CompanionLicenseID = r.OptInt(offset + 37);
  o.CreationDeviceID = r.OptText(offset + 38);
  o.CreationIdempotencyKey = r.OptText(offset + 39);
  o.CreationRequestHash = r.OptText(offset + 40);
  o.OpenedByUserID = r.Text(offset + 41);
  o.ClosedByUserID = r.OptText(offset + 42);
  o.OrderNotes = r.OptText(offset + 43);
  o.DeliveryPersonID = r.OptText(offset + 44);
  o.CancelledAt = r.OptTime(offset + 45);
  o.CancelledByUserID = r.OptText(offset + 46);
  o.CancellationReason = r.OptText(offset + 47);
  o.VoidedAt = r.OptTime(offset + 48);
  o.VoidedByUserID = r.OptText(offset + 49);
  o.VoidReason = r.OptText(offset + 50);
  o.CreatedAt = r.TimeAt(offset + 51);
  o.UpdatedAt = r.TimeAt(offset + 52);
  o.DeletedAt = r.OptTime(offset + 53);
  return o;
}

db::Params OrderParams(Order& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.OrderNumber,
      o.TokenNumber,
      o.TokenID,
      o.BusinessDate,
      NullIfBlank(o.CustomerID),
      o.OrderType,
      o.OrderChannel,
      o.OrderContext,
      NullIfBlank(o.TableID),
      o.Status,
      o.PaymentStatus,
      o.GuestCount,
      o.TaxMethod,
      o.RoundingApplied,
      o.RoundingUnit,
      o.DiscountPercent,
      o.TaxAmount,
      o.DiscountAmount,
      o.RoundingAmount,
      o.DeliveryFee,
      o.SubtotalAmount,
      o.GrandTotal,
      o.RefundStatus,
      o.RefundedAmount,
      o.NetTotalAmount,
      o.PaidAmount,
      o.BalanceAmount,
      o.ChangeAmount,
      o.StartTime,
      o.EndTime,
      o.LicenseID.Value,
      o.ShiftID,
      o.DeviceID,
      o.SourceBillNumber,
      NullIfBlank(o.FinancialCommitID),
      o.Revision,
      o.CompanionLicenseID,
      o.CreationDeviceID,
      NullIfBlank(o.CreationIdempotencyKey),
      o.CreationRequestHash,
      o.OpenedByUserID,
      o.ClosedByUserID,
      o.OrderNotes,
      NullIfBlank(o.DeliveryPersonID),
      o.CancelledAt,
      o.CancelledByUserID,
      o.CancellationReason,
      o.VoidedAt,
      o.VoidedByUserID,
      o.VoidReason,
      o.CreatedAt,
      o.UpdatedAt,
      o.DeletedAt,
  };
}

Json ToJson(const Order& o) {
  // The tax method is resolved (never stored back) and drives the derived amounts.
  const std::string method = PricingTaxMethod(o);
  const bool inclusive = method == kTaxMethodInclusive;
  const int64_t subtotalExTax = inclusive ? CheckedSub(o.SubtotalAmount, o.TaxAmount) : o.SubtotalAmount;
  Json j = Json::object();
  j["id"] = o.ID;
  j["orderNumber"] = o.OrderNumber;
  j["tokenNumber"] = o.TokenNumber;
  j["tokenId"] = o.TokenID;
  j["businessDate"] = o.BusinessDate;
  j["customerId"] = OptJson(o.CustomerID);
  j["orderType"] = o.OrderType;
  j["orderChannel"] = o.OrderChannel;
  j["orderContext"] = o.OrderContext;
  if (o.TableID && !o.TableID->empty()) j["tableId"] = *o.TableID;
  j["status"] = o.Status;
  j["paymentStatus"] = o.PaymentStatus;
  if (o.GuestCount && *o.GuestCount != 0) j["guestCount"] = *o.GuestCount;
  j["taxMethod"] = method;
  if (o.RoundingApplied && *o.RoundingApplied) j["roundingApplied"] = *o.RoundingApplied;
  j["roundingUnit"] = o.RoundingUnit;
  if (o.DiscountPercent && *o.DiscountPercent != 0) j["discountPercent"] = *o.DiscountPercent;
  j["taxAmount"] = o.TaxAmount;
  j["discountAmount"] = o.DiscountAmount;
  j["roundingAmount"] = o.RoundingAmount;
  j["deliveryFee"] = o.DeliveryFee;
  j["subtotalAmount"] = o.SubtotalAmount;
  j["grandTotal"] = o.GrandTotal;
  j["refundStatus"] = o.RefundStatus;
  j["refundedAmount"] = o.RefundedAmount;
  j["netTotalAmount"] = o.NetTotalAmount;
  j["paidAmount"] = o.PaidAmount;
  j["balanceAmount"] = o.BalanceAmount;
  j["changeAmount"] = o.ChangeAmount;
  j["startTime"] = FormatRFC3339(o.StartTime);
  j["endTime"] = JsonTime(o.EndTime);
  j["licenseId"] = o.LicenseID.Value;
  j["shiftId"] = o.ShiftID;
  if (o.DeviceID && !o.DeviceID->empty()) j["deviceId"] = *o.DeviceID;
  if (o.SourceBillNumber && !o.SourceBillNumber->empty()) j["sourceBillNumber"] = *o.SourceBillNumber;
  if (o.FinancialCommitID && !o.FinancialCommitID->empty()) j["financialCommitId"] = *o.FinancialCommitID;
  j["revision"] = o.Revision;
  if (o.CompanionLicenseID && *o.CompanionLicenseID != 0) j["companionLicenseId"] = *o.CompanionLicenseID;
  j["openedByUserId"] = o.OpenedByUserID;
  j["closedByUserId"] = OptJson(o.ClosedByUserID);
  if (o.OrderNotes && !o.OrderNotes->empty()) j["orderNotes"] = *o.OrderNotes;
  if (o.DeliveryPersonID && !o.DeliveryPersonID->empty()) j["deliveryPersonId"] = *o.DeliveryPersonID;
  if (o.CancelledAt) j["cancelledAt"] = FormatRFC3339(*o.CancelledAt);
  if (o.CancelledByUserID && !o.CancelledByUserID->empty()) j["cancelledByUserId"] = *o.CancelledByUserID;
  if (o.CancellationReason && !o.CancellationReason->empty()) j["cancellationReason"] = *o.CancellationReason;
  if (o.VoidedAt) j["voidedAt"] = FormatRFC3339(*o.VoidedAt);
  if (o.VoidedByUserID && !o.VoidedByUserID->empty()) j["voidedByUserId"] = *o.VoidedByUserID;
  if (o.VoidReason && !o.VoidReason->empty()) j["voidReason"] = *o.VoidReason;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  if (o.Customer) j["customer"] = ToJson(*o.Customer);
  if (o.Table) j["table"] = ToJson(*o.Table);
  j["items"] = o.Items ? OrderItemsJson(*o.Items, inclusive) : Json(nullptr);
  j["payments"] = o.Payments ? ToJson(*o.Payments) : Json(nullptr);
  if (!o.Refunds.empty()) j["refunds"] = ToJson(o.Refunds);
  if (o.OpenedByUser) j["openedByUser"] = ToJson(*o.OpenedByUser);
  if (o.ClosedByUser) j["closedByUser"] = ToJson(*o.ClosedByUser);
  if (o.DeliveryPerson) j["deliveryPerson"] = ToJson(*o.DeliveryPerson);
  j["subtotalExTaxAmount"] = subtotalExTax;
  return j;
}

void ReadJson(const Json& j, Order& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "orderNumber", o.OrderNumber);
  ReadField(j, "tokenNumber", o.TokenNumber);
  ReadField(j, "tokenId", o.TokenID);
  ReadField(j, "businessDate", o.BusinessDate);
  ReadField(j, "customerId", o.CustomerID);
  ReadField(j, "orderType", o.OrderType);
  ReadField(j, "orderChannel", o.OrderChannel);
  ReadField(j, "orderContext", o.OrderContext);
  ReadField(j, "tableId", o.TableID);
  ReadField(j, "status", o.Status);
  ReadField(j, "paymentStatus", o.PaymentStatus);
  ReadField(j, "guestCount", o.GuestCount);
  ReadField(j, "taxMethod", o.TaxMethod);
  ReadField(j, "roundingApplied", o.RoundingApplied);
  ReadField(j, "roundingUnit", o.RoundingUnit);
  ReadField(j, "discountPercent", o.DiscountPercent);
  ReadField(j, "taxAmount", o.TaxAmount);
  ReadField(j, "discountAmount", o.DiscountAmount);
  ReadField(j, "roundingAmount", o.RoundingAmount);
  ReadField(j, "deliveryFee", o.DeliveryFee);
  ReadField(j, "subtotalAmount", o.SubtotalAmount);
  ReadField(j, "grandTotal", o.GrandTotal);
  ReadField(j, "refundStatus", o.RefundStatus);
  ReadField(j, "refundedAmount", o.RefundedAmount);
  ReadField(j, "netTotalAmount", o.NetTotalAmount);
  ReadField(j, "paidAmount", o.PaidAmount);
  ReadField(j, "balanceAmount", o.BalanceAmount);
  ReadField(j, "changeAmount", o.ChangeAmount);
  ReadField(j, "startTime", o.StartTime);
  ReadField(j, "endTime", o.EndTime);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "shiftId", o.ShiftID);
  ReadField(j, "deviceId", o.DeviceID);
  ReadField(j, "sourceBillNumber", o.SourceBillNumber);
  ReadField(j, "financialCommitId", o.FinancialCommitID);
  ReadField(j, "revision", o.Revision);
  ReadField(j, "companionLicenseId", o.CompanionLicenseID);
  ReadField(j, "openedByUserId", o.OpenedByUserID);
  ReadField(j, "closedByUserId", o.ClosedByUserID);
  ReadField(j, "orderNotes", o.OrderNotes);
  ReadField(j, "deliveryPersonId", o.DeliveryPersonID);
  ReadField(j, "cancelledAt", o.CancelledAt);
  ReadField(j, "cancelledByUserId", o.CancelledByUserID);
  ReadField(j, "cancellationReason", o.CancellationReason);
  ReadField(j, "voidedAt", o.VoidedAt);
  ReadField(j, "voidedByUserId", o.VoidedByUserID);
  ReadField(j, "voidReason", o.VoidReason);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
  ReadField(j, "customer", o.Customer);
  ReadField(j, "table", o.Table);
  ReadField(j, "items", o.Items);
  ReadField(j, "payments", o.Payments);
  ReadField(j, "refunds", o.Refunds);
  ReadField(j, "openedByUser", o.OpenedByUser);
  ReadField(j, "closedByUser", o.ClosedByUser);
  ReadField(j, "deliveryPerson", o.DeliveryPerson);
  ReadField(j, "subtotalExTaxAmount", o.SubtotalExTaxAmount);
}

Order OrderFromJson(const Json& j) {
  Order o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& OrderCounterTable() {
  static const db::TableDef t = db::Table("order_counters")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("business_date", "text").NotNull()
      .Col("next_number", "integer").NotNull().Check("next_number > 0")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .IndexOn("idx_order_counters_license_id", {"license_id"})
      .IndexOn("idx_license_date", {"license_id", "business_date"}, true);
  return t;
}

const char* const kOrderCounterColumns =
    "id, license_id, business_date, next_number, created_at, updated_at";
const char* const kOrderCounterInsert =
    "INSERT INTO order_counters ("
    "id, license_id, business_date, next_number, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)";

OrderCounter OrderCounterFromRow(const db::Row& r, int offset) {
  OrderCounter o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.BusinessDate = r.Text(offset + 2);
  o.NextNumber = r.Int(offset + 3);
  o.CreatedAt = r.TimeAt(offset + 4);
  o.UpdatedAt = r.TimeAt(offset + 5);
  return o;
}

db::Params OrderCounterParams(OrderCounter& o) {
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.BusinessDate,
      o.NextNumber,
      o.CreatedAt,
      o.UpdatedAt,
  };
}

Json ToJson(const OrderCounter& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["licenseId"] = o.LicenseID;
  j["businessDate"] = o.BusinessDate;
  j["nextNumber"] = o.NextNumber;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  return j;
}

void ReadJson(const Json& j, OrderCounter& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "businessDate", o.BusinessDate);
  ReadField(j, "nextNumber", o.NextNumber);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
}

OrderCounter OrderCounterFromJson(const Json& j) {
  OrderCounter o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& OrderAssignmentTable() {
  static const db::TableDef t = db::Table("order_assignments")
      .Col("id", "text").Pk()
      .Col("order_id", "text").NotNull()
      .Col("staff_id", "text").NotNull()
      .Col("purpose", "text").NotNull()
      .Col("status", "text").NotNull()
      .Col("license_id", "integer").NotNull()
      .Col("shift_id", "text")
      .Col("assigned_at", "datetime").NotNull()
      .Col("accepted_at", "datetime")
      .Col("started_at", "datetime")
      .Col("completed_at", "datetime")
      .Col("cancelled_at", "datetime")
      .Col("cancelled_by", "text")
      .Col("cancel_reason", "text")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .IndexOn("idx_order_purpose", {"order_id", "purpose"})
      .IndexOn("idx_user_assignments", {"staff_id"})
      .IndexOn("idx_order_assignments_status", {"status"})
      .IndexOn("idx_order_assignments_license_id", {"license_id"})
      .IndexOn("idx_order_assignments_shift_id", {"shift_id"});
  return t;
}

const char* const kOrderAssignmentColumns =
    "id, order_id, staff_id, purpose, status, license_id, shift_id, assigned_at, accepted_at, "
    "started_at, completed_at, cancelled_at, cancelled_by, cancel_reason, created_at, updated_at";
const char* const kOrderAssignmentInsert =
    "INSERT INTO order_assignments ("
    "id, order_id, staff_id, purpose, status, license_id, shift_id, assigned_at, accepted_at, "
    "started_at, completed_at, cancelled_at, cancelled_by, cancel_reason, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

OrderAssignment OrderAssignmentFromRow(const db::Row& r, int offset) {
  OrderAssignment o;
  o.ID = r.Text(offset);
  o.OrderID = r.Text(offset + 1);
  o.StaffID = r.Text(offset + 2);
  o.Purpose = r.Text(offset + 3);
  o.Status = r.Text(offset + 4);
  o.LicenseID = r.Int(offset + 5);
  o.ShiftID = r.OptText(offset + 6);
  o.AssignedAt = r.TimeAt(offset + 7);
  o.AcceptedAt = r.OptTime(offset + 8);
  o.StartedAt = r.OptTime(offset + 9);
  o.CompletedAt = r.OptTime(offset + 10);
  o.CancelledAt = r.OptTime(offset + 11);
  o.CancelledBy = r.OptText(offset + 12);
  o.CancelReason = r.OptText(offset + 13);
  o.CreatedAt = r.TimeAt(offset + 14);
  o.UpdatedAt = r.TimeAt(offset + 15);
  return o;
}

db::Params OrderAssignmentParams(OrderAssignment& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.OrderID,
      o.StaffID,
      o.Purpose,
      o.Status,
      o.LicenseID,
      o.ShiftID,
      o.AssignedAt,
      o.AcceptedAt,
      o.StartedAt,
      o.CompletedAt,
      o.CancelledAt,
      o.CancelledBy,
      o.CancelReason,
      o.CreatedAt,
      o.UpdatedAt,
  };
}

Json ToJson(const OrderAssignment& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["orderId"] = o.OrderID;
  j["staffId"] = o.StaffID;
  j["purpose"] = o.Purpose;
  j["status"] = o.Status;
  j["licenseId"] = o.LicenseID;
  if (o.ShiftID && !o.ShiftID->empty()) j["shiftId"] = *o.ShiftID;
  j["assignedAt"] = FormatRFC3339(o.AssignedAt);
  if (o.AcceptedAt) j["acceptedAt"] = FormatRFC3339(*o.AcceptedAt);
  if (o.StartedAt) j["startedAt"] = FormatRFC3339(*o.StartedAt);
  if (o.CompletedAt) j["completedAt"] = FormatRFC3339(*o.CompletedAt);
  if (o.CancelledAt) j["cancelledAt"] = FormatRFC3339(*o.CancelledAt);
  if (o.CancelledBy && !o.CancelledBy->empty()) j["cancelledBy"] = *o.CancelledBy;
  if (o.CancelReason && !o.CancelReason->empty()) j["cancelReason"] = *o.CancelReason;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  return j;
}

void ReadJson(const Json& j, OrderAssignment& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "orderId", o.OrderID);
  ReadField(j, "staffId", o.StaffID);
  ReadField(j, "purpose", o.Purpose);
  ReadField(j, "status", o.Status);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "shiftId", o.ShiftID);
  ReadField(j, "assignedAt", o.AssignedAt);
  ReadField(j, "acceptedAt", o.AcceptedAt);
  ReadField(j, "startedAt", o.StartedAt);
  ReadField(j, "completedAt", o.CompletedAt);
  ReadField(j, "cancelledAt", o.CancelledAt);
  ReadField(j, "cancelledBy", o.CancelledBy);
  ReadField(j, "cancelReason", o.CancelReason);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
}

OrderAssignment OrderAssignmentFromJson(const Json& j) {
  OrderAssignment o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& OrderDeliveryTable() {
  static const db::TableDef t = db::Table("order_deliveries")
      .Col("id", "text").Pk()
      .Col("order_id", "text")
      .Col("license_id", "integer").NotNull()
      .Col("shift_id", "text").NotNull()
      .Col("driver_id", "text")
      .Col("address", "text").NotNull()
      .Col("phone", "text").NotNull()
      .Col("latitude", "real")
      .Col("longitude", "real")
      .Col("status", "text").NotNull()
      .Col("cash_to_collect", "integer").Check("cash_to_collect >= 0")
      .Col("cash_collected", "integer").Check("cash_collected >= 0")
      .Col("assigned_at", "datetime")
      .Col("picked_up_at", "datetime")
      .Col("delivered_at", "datetime")
      .Col("settled_at", "datetime")
      .Col("settled_by", "text")
      .Col("settled_amount", "integer").Check("settled_amount >= 0")
      .Col("delivery_notes", "text")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .IndexOn("idx_license_order_delivery", {"order_id", "license_id"}, true)
      .IndexOn("idx_delivery_license_shift", {"license_id", "shift_id"})
      .IndexOn("idx_order_deliveries_driver_id", {"driver_id"})
      .IndexOn("idx_order_deliveries_status", {"status"});
  return t;
}

const char* const kOrderDeliveryColumns =
    "id, order_id, license_id, shift_id, driver_id, address, phone, latitude, longitude, status, "
    "cash_to_collect, cash_collected, assigned_at, picked_up_at, delivered_at, settled_at, settled_by, "
    "settled_amount, delivery_notes, created_at, updated_at";
const char* const kOrderDeliveryInsert =
    "INSERT INTO order_deliveries ("
    "id, order_id, license_id, shift_id, driver_id, address, phone, latitude, longitude, status, "
    "cash_to_collect, cash_collected, assigned_at, picked_up_at, delivered_at, settled_at, settled_by, "
    "settled_amount, delivery_notes, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

OrderDelivery OrderDeliveryFromRow(const db::Row& r, int offset) {
  OrderDelivery o;
  o.ID = r.Text(offset);
  o.OrderID = r.Text(offset + 1);
  o.LicenseID = r.Int(offset + 2);
  o.ShiftID = r.Text(offset + 3);
  o.DriverID = r.OptText(offset + 4);
  o.Address = r.Text(offset + 5);
  o.Phone = r.Text(offset + 6);
  o.Latitude = r.OptReal(offset + 7);
  o.Longitude = r.OptReal(offset + 8);
  o.Status = r.Text(offset + 9);
  o.CashToCollect = r.Int(offset + 10);
  o.CashCollected = r.Int(offset + 11);
  o.AssignedAt = r.OptTime(offset + 12);
  o.PickedUpAt = r.OptTime(offset + 13);
  o.DeliveredAt = r.OptTime(offset + 14);
  o.SettledAt = r.OptTime(offset + 15);
  o.SettledBy = r.OptText(offset + 16);
  o.SettledAmount = r.Int(offset + 17);
  o.DeliveryNotes = r.OptText(offset + 18);
  o.CreatedAt = r.TimeAt(offset + 19);
  o.UpdatedAt = r.TimeAt(offset + 20);
  return o;
}

db::Params OrderDeliveryParams(OrderDelivery& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.OrderID,
      o.LicenseID,
      o.ShiftID,
      o.DriverID,
      o.Address,
      o.Phone,
      o.Latitude,
      o.Longitude,
      o.Status,
      o.CashToCollect,
      o.CashCollected,
      o.AssignedAt,
      o.PickedUpAt,
      o.DeliveredAt,
      o.SettledAt,
      o.SettledBy,
      o.SettledAmount,
      o.DeliveryNotes,
      o.CreatedAt,
      o.UpdatedAt,
  };
}

Json ToJson(const OrderDelivery& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["orderId"] = o.OrderID;
  j["licenseId"] = o.LicenseID;
  j["shiftId"] = o.ShiftID;
  if (o.DriverID && !o.DriverID->empty()) j["driverId"] = *o.DriverID;
  j["address"] = o.Address;
  j["phone"] = o.Phone;
  if (o.Latitude && *o.Latitude != 0) j["latitude"] = *o.Latitude;
  if (o.Longitude && *o.Longitude != 0) j["longitude"] = *o.Longitude;
  j["status"] = o.Status;
  j["cashToCollect"] = o.CashToCollect;
  j["cashCollected"] = o.CashCollected;
  if (o.AssignedAt) j["assignedAt"] = FormatRFC3339(*o.AssignedAt);
  if (o.PickedUpAt) j["pickedUpAt"] = FormatRFC3339(*o.PickedUpAt);
  if (o.DeliveredAt) j["deliveredAt"] = FormatRFC3339(*o.DeliveredAt);
  if (o.SettledAt) j["settledAt"] = FormatRFC3339(*o.SettledAt);
  if (o.SettledBy && !o.SettledBy->empty()) j["settledBy"] = *o.SettledBy;
  j["settledAmount"] = o.SettledAmount;
  if (o.DeliveryNotes && !o.DeliveryNotes->empty()) j["deliveryNotes"] = *o.DeliveryNotes;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  return j;
}

void ReadJson(const Json& j, OrderDelivery& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "orderId", o.OrderID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "shiftId", o.ShiftID);
  ReadField(j, "driverId", o.DriverID);
  ReadField(j, "address", o.Address);
  ReadField(j, "phone", o.Phone);
  ReadField(j, "latitude", o.Latitude);
  ReadField(j, "longitude", o.Longitude);
  ReadField(j, "status", o.Status);
  ReadField(j, "cashToCollect", o.CashToCollect);
  ReadField(j, "cashCollected", o.CashCollected);
  ReadField(j, "assignedAt", o.AssignedAt);
  ReadField(j, "pickedUpAt", o.PickedUpAt);
  ReadField(j, "deliveredAt", o.DeliveredAt);
  ReadField(j, "settledAt", o.SettledAt);
  ReadField(j, "settledBy", o.SettledBy);
  ReadField(j, "settledAmount", o.SettledAmount);
  ReadField(j, "deliveryNotes", o.DeliveryNotes);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
}

OrderDelivery OrderDeliveryFromJson(const Json& j) {
  OrderDelivery o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& CompanionOrderMutationTable() {
  static const db::TableDef t = db::Table("companion_order_mutations")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("device_id", "text").NotNull()
      .Col("idempotency_key", "text").NotNull()
      .Col("request_hash", "text").NotNull()
      .Col("mutation_type", "text").NotNull()
      .Col("order_id", "text").NotNull()
      .Col("staff_id", "text")
      .Col("companion_license_id", "integer")
      .Col("reason", "text")
      .Col("expected_revision", "integer").NotNull()
      .Col("result_revision", "integer").NotNull()
      .Col("created_at", "datetime")
      .IndexOn("idx_companion_order_mutation_idem", {"license_id", "device_id", "idempotency_key"}, true)
      .IndexOn("idx_companion_order_mutations_license_id", {"license_id"})
      .IndexOn("idx_companion_order_mutations_order_id", {"order_id"})
      .IndexOn("idx_companion_order_mutations_staff_id", {"staff_id"})
      .IndexOn("idx_companion_order_mutations_companion_license_id", {"companion_license_id"});
  return t;
}

const char* const kCompanionOrderMutationColumns =
    "id, license_id, device_id, idempotency_key, request_hash, mutation_type, order_id, staff_id, "
    "companion_license_id, reason, expected_revision, result_revision, created_at";
const char* const kCompanionOrderMutationInsert =
    "INSERT INTO companion_order_mutations ("
    "id, license_id, device_id, idempotency_key, request_hash, mutation_type, order_id, staff_id, "
    "companion_license_id, reason, expected_revision, result_revision, created_at) VALUES (?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?)";

CompanionOrderMutation CompanionOrderMutationFromRow(const db::Row& r, int offset) {
  CompanionOrderMutation o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.DeviceID = r.Text(offset + 2);
  o.IdempotencyKey = r.Text(offset + 3);
  o.RequestHash = r.Text(offset + 4);
  o.MutationType = r.Text(offset + 5);
  o.OrderID = r.Text(offset + 6);
  o.StaffID = r.Text(offset + 7);
  o.CompanionLicenseID = r.Int(offset + 8);
  o.Reason = r.OptText(offset + 9);
  o.ExpectedRevision = r.Int(offset + 10);
  o.ResultRevision = r.Int(offset + 11);
  o.CreatedAt = r.TimeAt(offset + 12);
  return o;
}

db::Params CompanionOrderMutationParams(CompanionOrderMutation& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.DeviceID,
      o.IdempotencyKey,
      o.RequestHash,
      o.MutationType,
      o.OrderID,
      o.StaffID,
      o.CompanionLicenseID,
      o.Reason,
      o.ExpectedRevision,
      o.ResultRevision,
      o.CreatedAt,
  };
}

Json ToJson(const CompanionOrderMutation& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["licenseId"] = o.LicenseID;
  j["deviceId"] = o.DeviceID;
  j["idempotencyKey"] = o.IdempotencyKey;
  j["requestHash"] = o.RequestHash;
  j["mutationType"] = o.MutationType;
  j["orderId"] = o.OrderID;
  j["staffId"] = o.StaffID;
  j["companionLicenseId"] = o.CompanionLicenseID;
  if (o.Reason && !o.Reason->empty()) j["reason"] = *o.Reason;
  j["expectedRevision"] = o.ExpectedRevision;
  j["resultRevision"] = o.ResultRevision;
  j["CreatedAt"] = FormatRFC3339(o.CreatedAt);
  return j;
}

void ReadJson(const Json& j, CompanionOrderMutation& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "deviceId", o.DeviceID);
  ReadField(j, "idempotencyKey", o.IdempotencyKey);
  ReadField(j, "requestHash", o.RequestHash);
  ReadField(j, "mutationType", o.MutationType);
  ReadField(j, "orderId", o.OrderID);
  ReadField(j, "staffId", o.StaffID);
  ReadField(j, "companionLicenseId", o.CompanionLicenseID);
  ReadField(j, "reason", o.Reason);
  ReadField(j, "expectedRevision", o.ExpectedRevision);
  ReadField(j, "resultRevision", o.ResultRevision);
  ReadField(j, "CreatedAt", o.CreatedAt);
}

CompanionOrderMutation CompanionOrderMutationFromJson(const Json& j) {
  CompanionOrderMutation o;
  ReadJson(j, o);
  return o;
}

std::string PricingTaxMethod(const Order& o) {
  if (o.TaxMethod == kTaxMethodInclusive || o.TaxMethod == kTaxMethodExclusive) return o.TaxMethod;
  int64_t discounts = o.DiscountAmount;
  if (o.Items)
    for (const auto& it : *o.Items) discounts = CheckedAdd(discounts, it.DiscountAmount);
  int64_t expected = CheckedSub(CheckedAdd(CheckedAdd(o.DeliveryFee, o.SubtotalAmount), o.RoundingAmount), discounts);
  if (expected < 0) expected = 0;
  if (o.TaxAmount > 0 && expected == o.GrandTotal) return kTaxMethodInclusive;
  return kTaxMethodExclusive;
}

}  // namespace pos::model
