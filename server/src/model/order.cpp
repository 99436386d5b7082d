#include "model/order.h"

#include "model/fields.h"
#include "model/record.h"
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

const Record<OrderItemTax>& OrderItemTaxRecord() {
  static const Record<OrderItemTax> r("order_item_taxes", {
      Col<&OrderItemTax::ID>("id", "id", kNewID),
      Col<&OrderItemTax::OrderItemID>("order_item_id", "orderItemId"),
      Col<&OrderItemTax::TaxID>("tax_id", "taxId"),
      Col<&OrderItemTax::TaxName>("tax_name", "taxName"),
      Col<&OrderItemTax::Rate>("rate", "rate"),
      Col<&OrderItemTax::Amount>("amount", "amount"),
      Col<&OrderItemTax::SortOrder>("sort_order", "sortOrder"),
      Col<&OrderItemTax::LicenseID>("license_id", "licenseId"),
      Col<&OrderItemTax::CreatedAt>("created_at", "createdAt", kStamp),
  });
  return r;
}

const char* const kOrderItemTaxColumns = OrderItemTaxRecord().Columns().c_str();
const char* const kOrderItemTaxInsert = OrderItemTaxRecord().Insert().c_str();
OrderItemTax OrderItemTaxFromRow(const db::Row& r, int offset) { return OrderItemTaxRecord().FromRow(r, offset); }
db::Params OrderItemTaxParams(OrderItemTax& o, Time now) { return OrderItemTaxRecord().Params(o, now); }
Json ToJson(const OrderItemTax& o) { return OrderItemTaxRecord().ToJson(o); }
void ReadJson(const Json& j, OrderItemTax& o) { OrderItemTaxRecord().ReadJson(j, o); }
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

const Record<OrderItemAddon>& OrderItemAddonRecord() {
  static const Record<OrderItemAddon> r("order_item_addons", {
      Col<&OrderItemAddon::ID>("id", "id", kNewID),
      Col<&OrderItemAddon::OrderItemID>("order_item_id", "orderItemId"),
      Col<&OrderItemAddon::AddonID>("addon_id", "addonId"),
      Col<&OrderItemAddon::Quantity>("quantity", "quantity"),
      Col<&OrderItemAddon::Price>("price", "price"),
      Col<&OrderItemAddon::Total>("total", "total"),
      Col<&OrderItemAddon::AddonName>("addon_name", "addonName"),
      Col<&OrderItemAddon::LicenseID>("license_id", "licenseId"),
      Col<&OrderItemAddon::CreatedAt>("created_at", "createdAt", kStamp),
      JsonKey<&OrderItemAddon::Addon>("addon", kOmitNull),
  });
  return r;
}

const char* const kOrderItemAddonColumns = OrderItemAddonRecord().Columns().c_str();
const char* const kOrderItemAddonInsert = OrderItemAddonRecord().Insert().c_str();
OrderItemAddon OrderItemAddonFromRow(const db::Row& r, int offset) { return OrderItemAddonRecord().FromRow(r, offset); }
db::Params OrderItemAddonParams(OrderItemAddon& o, Time now) { return OrderItemAddonRecord().Params(o, now); }
Json ToJson(const OrderItemAddon& o) { return OrderItemAddonRecord().ToJson(o); }
void ReadJson(const Json& j, OrderItemAddon& o) { OrderItemAddonRecord().ReadJson(j, o); }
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

const Record<OrderItem>& OrderItemRecord() {
  static const Record<OrderItem> r("order_items", {
      Col<&OrderItem::ID>("id", "id", kNewID),
      Col<&OrderItem::OrderID>("order_id", "orderId"),
      Col<&OrderItem::ProductID>("product_id", "productId"),
      Col<&OrderItem::VariantID>("variant_id", "variantId", kOmitEmpty),
      Col<&OrderItem::Quantity>("quantity", "quantity"),
      Col<&OrderItem::Price>("price", "price"),
      Col<&OrderItem::SalePrice>("sale_price", "salePrice"),
      Col<&OrderItem::UnitCost>("unit_cost", nullptr),
      Col<&OrderItem::Total>("total", "total"),
      Col<&OrderItem::TaxAmount>("tax_amount", "taxAmount"),
      Col<&OrderItem::DiscountAmount>("discount_amount", "discountAmount"),
      Col<&OrderItem::ItemNotes>("item_notes", "itemNotes", kOmitEmpty),
      Col<&OrderItem::ProductName>("product_name", "productName"),
      Col<&OrderItem::VariantName>("variant_name", "variantName", kOmitEmpty),
      Col<&OrderItem::LicenseID>("license_id", "licenseId"),
      Col<&OrderItem::CreatedAt>("created_at", "createdAt", kStamp),
      JsonKey<&OrderItem::Product>("product", kOmitNull),
      JsonKey<&OrderItem::Variant>("variant", kOmitNull),
      JsonKey<&OrderItem::Addons>("addons", kOmitEmpty),
      JsonKey<&OrderItem::TaxLines>("taxLines", kOmitEmpty),
      JsonKey<&OrderItem::SubtotalAmount>("subtotalAmount"),
      JsonKey<&OrderItem::TotalAmount>("totalAmount"),
  });
  return r;
}

const char* const kOrderItemColumns = OrderItemRecord().Columns().c_str();
const char* const kOrderItemInsert = OrderItemRecord().Insert().c_str();
OrderItem OrderItemFromRow(const db::Row& r, int offset) { return OrderItemRecord().FromRow(r, offset); }
db::Params OrderItemParams(OrderItem& o, Time now) { return OrderItemRecord().Params(o, now); }
Json ToJson(const OrderItem& o) { return OrderItemRecord().ToJson(o); }
void ReadJson(const Json& j, OrderItem& o) { OrderItemRecord().ReadJson(j, o); }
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

// The tax method is resolved (never stored back) and drives the derived amounts.
namespace {

bool ShownInclusive(const Order& o) { return PricingTaxMethod(o) == kTaxMethodInclusive; }

void WriteResolvedTaxMethod(Json& j, const char* key, const Order& o) { j[key] = PricingTaxMethod(o); }

void WriteItemsAsShown(Json& j, const char* key, const Order& o) {
  j[key] = o.Items ? OrderItemsJson(*o.Items, ShownInclusive(o)) : Json(nullptr);
}

void WriteSubtotalExTax(Json& j, const char* key, const Order& o) {
  j[key] = ShownInclusive(o) ? CheckedSub(o.SubtotalAmount, o.TaxAmount) : o.SubtotalAmount;
}

}  // namespace

const Record<Order>& OrderRecord() {
  static const Record<Order> r("orders", {
      Col<&Order::ID>("id", "id", kNewID),
      Col<&Order::OrderNumber>("order_number", "orderNumber"),
      Col<&Order::TokenNumber>("token_number", "tokenNumber"),
      Col<&Order::TokenID>("token_id", "tokenId"),
      Col<&Order::BusinessDate>("business_date", "businessDate"),
      Col<&Order::CustomerID>("customer_id", "customerId", kBlankAsNull),
      Col<&Order::OrderType>("order_type", "orderType"),
      Col<&Order::OrderChannel>("order_channel", "orderChannel"),
      Col<&Order::OrderContext>("order_context", "orderContext"),
      Col<&Order::TableID>("table_id", "tableId", kOmitEmpty | kBlankAsNull),
      Col<&Order::Status>("status", "status"),
      Col<&Order::PaymentStatus>("payment_status", "paymentStatus"),
      Col<&Order::GuestCount>("guest_count", "guestCount", kOmitEmpty),
      Col<&Order::TaxMethod>("tax_method", "taxMethod").WrittenBy(WriteResolvedTaxMethod),
      Col<&Order::RoundingApplied>("rounding_applied", "roundingApplied", kOmitEmpty),
      Col<&Order::RoundingUnit>("rounding_unit", "roundingUnit"),
      Col<&Order::DiscountPercent>("discount_percent", "discountPercent", kOmitEmpty),
      Col<&Order::TaxAmount>("tax_amount", "taxAmount"),
      Col<&Order::DiscountAmount>("discount_amount", "discountAmount"),
      Col<&Order::RoundingAmount>("rounding_amount", "roundingAmount"),
      Col<&Order::DeliveryFee>("delivery_fee", "deliveryFee"),
      Col<&Order::SubtotalAmount>("subtotal_amount", "subtotalAmount"),
      Col<&Order::GrandTotal>("grand_total", "grandTotal"),
      Col<&Order::RefundStatus>("refund_status", "refundStatus"),
      Col<&Order::RefundedAmount>("refunded_amount", "refundedAmount"),
      Col<&Order::NetTotalAmount>("net_total_amount", "netTotalAmount"),
      Col<&Order::PaidAmount>("paid_amount", "paidAmount"),
      Col<&Order::BalanceAmount>("balance_amount", "balanceAmount"),
      Col<&Order::ChangeAmount>("change_amount", "changeAmount"),
      Col<&Order::StartTime>("start_time", "startTime"),
      Col<&Order::EndTime>("end_time", "endTime"),
      Col<&Order::LicenseID>("license_id", "licenseId"),
      Col<&Order::ShiftID>("shift_id", "shiftId"),
      Col<&Order::DeviceID>("device_id", "deviceId", kOmitEmpty),
      Col<&Order::SourceBillNumber>("source_bill_number", "sourceBillNumber", kOmitEmpty),
      Col<&Order::FinancialCommitID>("financial_commit_id", "financialCommitId", kOmitEmpty | kBlankAsNull),
      Col<&Order::Revision>("revision", "revision"),
      Col<&Order::CompanionLicenseID>("companion_license_id", "companionLicenseId", kOmitEmpty),
      Col<&Order::CreationDeviceID>("creation_device_id", nullptr),
      Col<&Order::CreationIdempotencyKey>("creation_idempotency_key", nullptr, kBlankAsNull),
      Col<&Order::CreationRequestHash>("creation_request_hash", nullptr),
      Col<&Order::OpenedByUserID>("opened_by_user_id", "openedByUserId"),
      Col<&Order::ClosedByUserID>("closed_by_user_id", "closedByUserId"),
      Col<&Order::OrderNotes>("order_notes", "orderNotes", kOmitEmpty),
      Col<&Order::DeliveryPersonID>("delivery_person_id", "deliveryPersonId", kOmitEmpty | kBlankAsNull),
      Col<&Order::CancelledAt>("cancelled_at", "cancelledAt", kOmitNull),
      Col<&Order::CancelledByUserID>("cancelled_by_user_id", "cancelledByUserId", kOmitEmpty),
      Col<&Order::CancellationReason>("cancellation_reason", "cancellationReason", kOmitEmpty),
      Col<&Order::VoidedAt>("voided_at", "voidedAt", kOmitNull),
      Col<&Order::VoidedByUserID>("voided_by_user_id", "voidedByUserId", kOmitEmpty),
      Col<&Order::VoidReason>("void_reason", "voidReason", kOmitEmpty),
      Col<&Order::CreatedAt>("created_at", "createdAt", kStamp),
      Col<&Order::UpdatedAt>("updated_at", "updatedAt", kStamp),
      Col<&Order::DeletedAt>("deleted_at", nullptr),
      JsonKey<&Order::Customer>("customer", kOmitNull),
      JsonKey<&Order::Table>("table", kOmitNull),
      JsonKey<&Order::Items>("items").WrittenBy(WriteItemsAsShown),
      JsonKey<&Order::Payments>("payments"),
      JsonKey<&Order::Refunds>("refunds", kOmitEmpty),
      JsonKey<&Order::OpenedByUser>("openedByUser", kOmitNull),
      JsonKey<&Order::ClosedByUser>("closedByUser", kOmitNull),
      JsonKey<&Order::DeliveryPerson>("deliveryPerson", kOmitNull),
      JsonKey<&Order::SubtotalExTaxAmount>("subtotalExTaxAmount").WrittenBy(WriteSubtotalExTax),
  });
  return r;
}

const char* const kOrderColumns = OrderRecord().Columns().c_str();
const char* const kOrderInsert = OrderRecord().Insert().c_str();
Order OrderFromRow(const db::Row& r, int offset) { return OrderRecord().FromRow(r, offset); }
db::Params OrderParams(Order& o, Time now) { return OrderRecord().Params(o, now); }
Json ToJson(const Order& o) { return OrderRecord().ToJson(o); }
void ReadJson(const Json& j, Order& o) { OrderRecord().ReadJson(j, o); }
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

const Record<OrderCounter>& OrderCounterRecord() {
  static const Record<OrderCounter> r("order_counters", {
      Col<&OrderCounter::ID>("id", "id"),
      Col<&OrderCounter::LicenseID>("license_id", "licenseId"),
      Col<&OrderCounter::BusinessDate>("business_date", "businessDate"),
      Col<&OrderCounter::NextNumber>("next_number", "nextNumber"),
      Col<&OrderCounter::CreatedAt>("created_at", "createdAt", kStamp),
      Col<&OrderCounter::UpdatedAt>("updated_at", "updatedAt", kStamp),
  });
  return r;
}

const char* const kOrderCounterColumns = OrderCounterRecord().Columns().c_str();
const char* const kOrderCounterInsert = OrderCounterRecord().Insert().c_str();
OrderCounter OrderCounterFromRow(const db::Row& r, int offset) { return OrderCounterRecord().FromRow(r, offset); }
db::Params OrderCounterParams(OrderCounter& o, Time now) { return OrderCounterRecord().Params(o, now); }
Json ToJson(const OrderCounter& o) { return OrderCounterRecord().ToJson(o); }
void ReadJson(const Json& j, OrderCounter& o) { OrderCounterRecord().ReadJson(j, o); }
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

const Record<OrderAssignment>& OrderAssignmentRecord() {
  static const Record<OrderAssignment> r("order_assignments", {
      Col<&OrderAssignment::ID>("id", "id", kNewID),
      Col<&OrderAssignment::OrderID>("order_id", "orderId"),
      Col<&OrderAssignment::StaffID>("staff_id", "staffId"),
      Col<&OrderAssignment::Purpose>("purpose", "purpose"),
      Col<&OrderAssignment::Status>("status", "status"),
      Col<&OrderAssignment::LicenseID>("license_id", "licenseId"),
      Col<&OrderAssignment::ShiftID>("shift_id", "shiftId", kOmitEmpty),
      Col<&OrderAssignment::AssignedAt>("assigned_at", "assignedAt"),
      Col<&OrderAssignment::AcceptedAt>("accepted_at", "acceptedAt", kOmitNull),
      Col<&OrderAssignment::StartedAt>("started_at", "startedAt", kOmitNull),
      Col<&OrderAssignment::CompletedAt>("completed_at", "completedAt", kOmitNull),
      Col<&OrderAssignment::CancelledAt>("cancelled_at", "cancelledAt", kOmitNull),
      Col<&OrderAssignment::CancelledBy>("cancelled_by", "cancelledBy", kOmitEmpty),
      Col<&OrderAssignment::CancelReason>("cancel_reason", "cancelReason", kOmitEmpty),
      Col<&OrderAssignment::CreatedAt>("created_at", "createdAt", kStamp),
      Col<&OrderAssignment::UpdatedAt>("updated_at", "updatedAt", kStamp),
  });
  return r;
}

const char* const kOrderAssignmentColumns = OrderAssignmentRecord().Columns().c_str();
const char* const kOrderAssignmentInsert = OrderAssignmentRecord().Insert().c_str();
OrderAssignment OrderAssignmentFromRow(const db::Row& r, int offset) { return OrderAssignmentRecord().FromRow(r, offset); }
db::Params OrderAssignmentParams(OrderAssignment& o, Time now) { return OrderAssignmentRecord().Params(o, now); }
Json ToJson(const OrderAssignment& o) { return OrderAssignmentRecord().ToJson(o); }
void ReadJson(const Json& j, OrderAssignment& o) { OrderAssignmentRecord().ReadJson(j, o); }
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

const Record<OrderDelivery>& OrderDeliveryRecord() {
  static const Record<OrderDelivery> r("order_deliveries", {
      Col<&OrderDelivery::ID>("id", "id", kNewID),
      Col<&OrderDelivery::OrderID>("order_id", "orderId"),
      Col<&OrderDelivery::LicenseID>("license_id", "licenseId"),
      Col<&OrderDelivery::ShiftID>("shift_id", "shiftId"),
      Col<&OrderDelivery::DriverID>("driver_id", "driverId", kOmitEmpty),
      Col<&OrderDelivery::Address>("address", "address"),
      Col<&OrderDelivery::Phone>("phone", "phone"),
      Col<&OrderDelivery::Latitude>("latitude", "latitude", kOmitEmpty),
      Col<&OrderDelivery::Longitude>("longitude", "longitude", kOmitEmpty),
      Col<&OrderDelivery::Status>("status", "status"),
      Col<&OrderDelivery::CashToCollect>("cash_to_collect", "cashToCollect"),
      Col<&OrderDelivery::CashCollected>("cash_collected", "cashCollected"),
      Col<&OrderDelivery::AssignedAt>("assigned_at", "assignedAt", kOmitNull),
      Col<&OrderDelivery::PickedUpAt>("picked_up_at", "pickedUpAt", kOmitNull),
      Col<&OrderDelivery::DeliveredAt>("delivered_at", "deliveredAt", kOmitNull),
      Col<&OrderDelivery::SettledAt>("settled_at", "settledAt", kOmitNull),
      Col<&OrderDelivery::SettledBy>("settled_by", "settledBy", kOmitEmpty),
      Col<&OrderDelivery::SettledAmount>("settled_amount", "settledAmount"),
      Col<&OrderDelivery::DeliveryNotes>("delivery_notes", "deliveryNotes", kOmitEmpty),
      Col<&OrderDelivery::CreatedAt>("created_at", "createdAt", kStamp),
      Col<&OrderDelivery::UpdatedAt>("updated_at", "updatedAt", kStamp),
  });
  return r;
}

const char* const kOrderDeliveryColumns = OrderDeliveryRecord().Columns().c_str();
const char* const kOrderDeliveryInsert = OrderDeliveryRecord().Insert().c_str();
OrderDelivery OrderDeliveryFromRow(const db::Row& r, int offset) { return OrderDeliveryRecord().FromRow(r, offset); }
db::Params OrderDeliveryParams(OrderDelivery& o, Time now) { return OrderDeliveryRecord().Params(o, now); }
Json ToJson(const OrderDelivery& o) { return OrderDeliveryRecord().ToJson(o); }
void ReadJson(const Json& j, OrderDelivery& o) { OrderDeliveryRecord().ReadJson(j, o); }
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

const Record<CompanionOrderMutation>& CompanionOrderMutationRecord() {
  static const Record<CompanionOrderMutation> r("companion_order_mutations", {
      Col<&CompanionOrderMutation::ID>("id", "id", kNewID),
      Col<&CompanionOrderMutation::LicenseID>("license_id", "licenseId"),
      Col<&CompanionOrderMutation::DeviceID>("device_id", "deviceId"),
      Col<&CompanionOrderMutation::IdempotencyKey>("idempotency_key", "idempotencyKey"),
      Col<&CompanionOrderMutation::RequestHash>("request_hash", "requestHash"),
      Col<&CompanionOrderMutation::MutationType>("mutation_type", "mutationType"),
      Col<&CompanionOrderMutation::OrderID>("order_id", "orderId"),
      Col<&CompanionOrderMutation::StaffID>("staff_id", "staffId"),
      Col<&CompanionOrderMutation::CompanionLicenseID>("companion_license_id", "companionLicenseId"),
      Col<&CompanionOrderMutation::Reason>("reason", "reason", kOmitEmpty),
      Col<&CompanionOrderMutation::ExpectedRevision>("expected_revision", "expectedRevision"),
      Col<&CompanionOrderMutation::ResultRevision>("result_revision", "resultRevision"),
      Col<&CompanionOrderMutation::CreatedAt>("created_at", "CreatedAt", kStamp),
  });
  return r;
}

const char* const kCompanionOrderMutationColumns = CompanionOrderMutationRecord().Columns().c_str();
const char* const kCompanionOrderMutationInsert = CompanionOrderMutationRecord().Insert().c_str();
CompanionOrderMutation CompanionOrderMutationFromRow(const db::Row& r, int offset) { return CompanionOrderMutationRecord().FromRow(r, offset); }
db::Params CompanionOrderMutationParams(CompanionOrderMutation& o, Time now) {
  return CompanionOrderMutationRecord().Params(o, now);
}
Json ToJson(const CompanionOrderMutation& o) { return CompanionOrderMutationRecord().ToJson(o); }
void ReadJson(const Json& j, CompanionOrderMutation& o) { CompanionOrderMutationRecord().ReadJson(j, o); }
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
