/*
 * Maps orders and the rows around them (items, taxes, addons, counters, assignments, deliveries,
 * companion mutations) to SQL tables and JSON, and works out which tax method an order was priced
 * with. Each stored type has one static record listing its fields, from which its table, SQL
 * texts, row reading, parameters and JSON are derived. An order's JSON is not a plain copy of its
 * fields: three writers replace the tax method, the items and the subtotal before tax with values
 * that rest on PricingTaxMethod.
 */
#include "model/order.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/checked.h"
#include "util/ids.h"

namespace pos::model {

namespace order_records {

// Item amounts as an order's JSON shows them: the line total carries the tax under
// inclusive pricing and not under exclusive pricing.
Json OrderItemsJson(const std::vector<OrderItem>& items, bool inclusive) {
  // An empty vector gives [] and not null. WriteItemsAsShown handles the case where the items are
  // not set at all.
  Json a = Json::array();
  for (const auto& it : items) {
    // The two derived amounts are members of OrderItem, so they are set on a copy and the caller's
    // items stay as they were. Total is not changed, so the JSON total key still shows the stored
    // amount beside the derived ones.
    OrderItem shown = it;
    // Inclusive: Total 1100 with TaxAmount 100 gives a subtotal of 1000. Exclusive: Total 1000
    // does not contain the tax and is the subtotal as it stands.
    shown.SubtotalAmount = inclusive ? CheckedSub(it.Total, it.TaxAmount) : it.Total;
    // Both examples end at 1100: inclusive takes Total as it is, exclusive adds 1000 + 100. Under
    // either method subtotal plus tax equals total, so these two lines must change together.
    shown.TotalAmount = inclusive ? it.Total : CheckedAdd(it.Total, it.TaxAmount);
    a.push_back(ToJson(shown));
  }
  return a;
}

}  // namespace order_records

// Can stand above the record it reads, because OrderItemTaxRecord() builds its static on the first
// call. Declare() starts from the record's columns, and the chained calls add the foreign keys and
// indexes.
const db::TableDef& OrderItemTaxTable() {
  // Only order_item_id has a foreign key. tax_id is indexed but tied to no parent table, and it
  // may be null, so a tax line can be stored without a matching tax row.
  static const db::TableDef t = OrderItemTaxRecord()
                                    .Declare()
                                    .ForeignKey("fk_order_items_tax_lines", {"order_item_id"}, "order_items")
                                    .IndexOn("idx_order_item_tax", {"order_item_id"})
                                    .IndexOn("idx_order_item_taxes_tax_id", {"tax_id"})
                                    .IndexOn("idx_order_item_taxes_license_id", {"license_id"});
  return t;
}

// The local static is built once, even if several threads make the first call together, as C++
// guarantees. Callers share it by const reference.
const Record<OrderItemTax>& OrderItemTaxRecord() {
  // Each Col ties a member to its column and JSON key. tax_name and rate are kept on the line next
  // to tax_id, so showing a line needs no lookup of the tax. The list order is also the column
  // order, so moving an entry affects SQL that relies on positions.
  static const Record<OrderItemTax> r(
      "order_item_taxes",
      {
          Col<&OrderItemTax::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&OrderItemTax::OrderItemID>("order_item_id", "orderItemId").Type("text").NotNull(),
          Col<&OrderItemTax::TaxID>("tax_id", "taxId").Type("text"),
          Col<&OrderItemTax::TaxName>("tax_name", "taxName").Type("text").NotNull(),
          Col<&OrderItemTax::Rate>("rate", "rate").Type("real").NotNull(),
          Col<&OrderItemTax::Amount>("amount", "amount").Type("integer").NotNull().Check("amount >= 0"),
          Col<&OrderItemTax::SortOrder>("sort_order", "sortOrder").Type("integer").NotNull().Default("0"),
          Col<&OrderItemTax::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&OrderItemTax::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
      });
  return r;
}

// These pointers need Columns() and Insert() to hand out strings that live as long as the record;
// a temporary would leave them dangling. They are set during static initialisation, whose order
// C++ does not fix between source files, so a static initialiser elsewhere should call the record
// function instead of reading them.
const char* const kOrderItemTaxColumns = OrderItemTaxRecord().Columns().c_str();
const char* const kOrderItemTaxInsert = OrderItemTaxRecord().Insert().c_str();
// offset is where this record's columns begin in the row, for selects that put other columns in
// front. The select has to list the columns in kOrderItemTaxColumns order.
OrderItemTax OrderItemTaxFromRow(const db::Row& r, int offset) { return OrderItemTaxRecord().FromRow(r, offset); }
// Takes o by non-const reference because fields flagged kNewID or kStamp can be filled in while
// the values are gathered. Pass the object that is used afterwards, not a throwaway copy, or the
// ID given to the row is lost.
db::Params OrderItemTaxParams(OrderItemTax& o, Time now) { return OrderItemTaxRecord().Params(o, now); }
Json ToJson(const OrderItemTax& o) { return OrderItemTaxRecord().ToJson(o); }
void ReadJson(const Json& j, OrderItemTax& o) { OrderItemTaxRecord().ReadJson(j, o); }
// Begins with a default object, whereas ReadJson works on an object the caller already has and
// changes it in place.
OrderItemTax OrderItemTaxFromJson(const Json& j) {
  OrderItemTax o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& OrderItemAddonTable() {
  // Both the item and the addon must exist as parent rows. The index on the pair is not unique, so
  // one item may hold the same addon in two rows.
  static const db::TableDef t = OrderItemAddonRecord()
                                    .Declare()
                                    .ForeignKey("fk_order_item_addons_addon", {"addon_id"}, "product_addons")
                                    .ForeignKey("fk_order_items_addons", {"order_item_id"}, "order_items")
                                    .IndexOn("idx_item_addon", {"order_item_id", "addon_id"})
                                    .IndexOn("idx_order_item_addons_license_id", {"license_id"});
  return t;
}

// addon is a JsonKey and not a column, so reading a row does not fill it. kOmitNull keeps the key
// out of the JSON until the caller has loaded the addon.
const Record<OrderItemAddon>& OrderItemAddonRecord() {
  // quantity must be above 0 while price and total may be 0, so a free addon can be stored but not
  // one taken zero times. The Check texts are SQL that the database applies on writing; nothing
  // here tests the values in C++.
  static const Record<OrderItemAddon> r(
      "order_item_addons",
      {
          Col<&OrderItemAddon::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&OrderItemAddon::OrderItemID>("order_item_id", "orderItemId").Type("text").NotNull(),
          Col<&OrderItemAddon::AddonID>("addon_id", "addonId").Type("text").NotNull(),
          Col<&OrderItemAddon::Quantity>("quantity", "quantity")
              .Type("integer")
              .NotNull()
              .Default("1")
              .Check("quantity > 0"),
          Col<&OrderItemAddon::Price>("price", "price").Type("integer").NotNull().Check("price >= 0"),
          Col<&OrderItemAddon::Total>("total", "total").Type("integer").NotNull().Check("total >= 0"),
          Col<&OrderItemAddon::AddonName>("addon_name", "addonName").Type("text").NotNull(),
          Col<&OrderItemAddon::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&OrderItemAddon::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          JsonKey<&OrderItemAddon::Addon>("addon", kOmitNull),
      });
  return r;
}

// Only Col entries take part in these texts; the JSON-only addon member has no place in them.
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
  // idx_order_items_product_sold is searched from the left, so a query has to fix product_id
  // before the later columns can narrow it. A new column belongs at the end, or existing searches
  // lose their prefix. variant_id is nullable, and SQLite does not check a foreign key that is
  // null, so an item without a variant passes.
  static const db::TableDef t = OrderItemRecord()
                                    .Declare()
                                    .ForeignKey("fk_order_items_product", {"product_id"}, "products")
                                    .ForeignKey("fk_order_items_variant", {"variant_id"}, "product_variants")
                                    .ForeignKey("fk_orders_items", {"order_id"}, "orders")
                                    .IndexOn("idx_order_product", {"order_id", "product_id"})
                                    .IndexOn("idx_order_items_variant_id", {"variant_id"})
                                    .IndexOn("idx_order_items_license_id", {"license_id"})
                                    .IndexOn("idx_order_items_product_sold", {"product_id", "product_name", "created_at", "license_id", "order_id"});
  return t;
}

// The JsonKey members (product, variant, addons, tax lines and the two shown amounts) are not
// columns of order_items, so OrderItemFromRow cannot fill them. Addons and tax lines have their
// own tables, linked by order_item_id, and must be loaded separately.
const Record<OrderItem>& OrderItemRecord() {
  // unit_cost has no JSON key, so an item's cost neither appears in its JSON nor can be set from
  // it. It is also nullable: in SQL a CHECK that evaluates to null passes, so unit_cost >= 0
  // refuses -1 but accepts an unknown cost.
  static const Record<OrderItem> r(
      "order_items",
      {
          Col<&OrderItem::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&OrderItem::OrderID>("order_id", "orderId").Type("text").NotNull(),
          Col<&OrderItem::ProductID>("product_id", "productId").Type("text").NotNull(),
          Col<&OrderItem::VariantID>("variant_id", "variantId", kOmitEmpty).Type("text"),
          Col<&OrderItem::Quantity>("quantity", "quantity")
              .Type("integer")
              .NotNull()
              .Default("1")
              .Check("quantity > 0"),
          Col<&OrderItem::Price>("price", "price").Type("integer").NotNull().Check("price >= 0"),
          Col<&OrderItem::SalePrice>("sale_price", "salePrice").Type("integer").NotNull().Check("sale_price >= 0"),
          Col<&OrderItem::UnitCost>("unit_cost", nullptr).Type("integer").Check("unit_cost >= 0"),
          Col<&OrderItem::Total>("total", "total").Type("integer").NotNull().Check("total >= 0"),
          Col<&OrderItem::TaxAmount>("tax_amount", "taxAmount").Type("integer").Default("0").Check("tax_amount >= 0"),
          Col<&OrderItem::DiscountAmount>("discount_amount", "discountAmount")
              .Type("integer")
              .Default("0")
              .Check("discount_amount >= 0"),
          Col<&OrderItem::ItemNotes>("item_notes", "itemNotes", kOmitEmpty).Type("text"),
          Col<&OrderItem::ProductName>("product_name", "productName").Type("text").NotNull(),
          Col<&OrderItem::VariantName>("variant_name", "variantName", kOmitEmpty).Type("text"),
          Col<&OrderItem::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&OrderItem::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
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
// OrderID must be set before this call: the column is NOT NULL with a foreign key to orders, and
// it carries no flag that would fill it.
db::Params OrderItemParams(OrderItem& o, Time now) { return OrderItemRecord().Params(o, now); }
// OrderItemsJson calls this on its adjusted copies. Called directly on an item, it writes
// subtotalAmount and totalAmount as the members stand, without deriving them, since the item alone
// does not know the order's tax method.
Json ToJson(const OrderItem& o) { return OrderItemRecord().ToJson(o); }
void ReadJson(const Json& j, OrderItem& o) { OrderItemRecord().ReadJson(j, o); }
// UnitCost keeps its default here, so code that needs the cost has to set it afterwards.
OrderItem OrderItemFromJson(const Json& j) {
  OrderItem o;
  ReadJson(j, o);
  return o;
}

// In IndexOn the third argument makes the index unique, and the fourth is the SQL condition that
// limits it to some rows.
const db::TableDef& OrderTable() {
  // Order numbers are unique per license, so two licenses can both have order 17. SQLite treats
  // nulls in a unique index as distinct, so many orders on one date may lack a token number, and
  // many from one device may lack a creation key. The unique index on financial_commit_id is
  // partial: an upsert that names that column as its conflict target must repeat the IS NOT NULL
  // condition, or SQLite will not match the index.
  static const db::TableDef t =
      OrderRecord()
          .Declare()
          .ForeignKey("fk_orders_customer", {"customer_id"}, "customers")
          .ForeignKey("fk_orders_table", {"table_id"}, "tables")
          .ForeignKey("fk_orders_opened_by_user", {"opened_by_user_id"}, "staffs")
          .ForeignKey("fk_orders_closed_by_user", {"closed_by_user_id"}, "staffs")
          .ForeignKey("fk_orders_delivery_person", {"delivery_person_id"}, "staffs")
          // The indexes of columns most orders leave empty (a customer, a table, who voided or
          // cancelled, a companion's bill) hold only the orders that have one: an order without
          // one writes no page of them, and every lookup by such a column (`col = ?`, `IN`)
          // implies it is set, so SQLite still reads them through these.
          .IndexOn("idx_license_order_number", {"order_number", "license_id"}, true)
          .IndexOn("idx_license_date_token_number", {"token_number", "business_date", "license_id"}, true)
          .IndexOn("idx_orders_token_id", {"token_id"})
          .IndexOn("idx_orders_business_date", {"business_date"})
          .IndexOn("idx_orders_customer_id", {"customer_id"}, false, "customer_id IS NOT NULL")
          .IndexOn("idx_orders_order_type", {"order_type"})
          .IndexOn("idx_orders_table_id", {"table_id"}, false, "table_id IS NOT NULL")
          .IndexOn("idx_orders_status", {"status"})
          .IndexOn("idx_orders_payment_status", {"payment_status"})
          .IndexOn("idx_orders_refund_status", {"refund_status"})
          .IndexOn("idx_orders_start_time", {"start_time"})
          .IndexOn("idx_license_shift", {"license_id", "shift_id"})
          .IndexOn("idx_order_creation_idem", {"license_id", "creation_device_id", "creation_idempotency_key"}, true)
          .IndexOn("idx_orders_source_bill_number", {"source_bill_number"}, false, "source_bill_number IS NOT NULL")
          .IndexOn("idx_orders_financial_commit_id", {"financial_commit_id"}, true, "financial_commit_id IS NOT NULL")
          .IndexOn("idx_orders_companion_license_id", {"companion_license_id"}, false,
                   "companion_license_id IS NOT NULL")
          .IndexOn("idx_orders_opened_by_user_id", {"opened_by_user_id"})
          .IndexOn("idx_orders_closed_by_user_id", {"closed_by_user_id"}, false, "closed_by_user_id IS NOT NULL")
          .IndexOn("idx_orders_delivery_person_id", {"delivery_person_id"}, false, "delivery_person_id IS NOT NULL")
          .IndexOn("idx_orders_cancelled_by_user_id", {"cancelled_by_user_id"}, false,
                   "cancelled_by_user_id IS NOT NULL")
          .IndexOn("idx_orders_voided_by_user_id", {"voided_by_user_id"}, false, "voided_by_user_id IS NOT NULL")
          .IndexOn("idx_orders_deleted_at", {"deleted_at"});
  return t;
}

// The tax method is resolved (never stored back) and drives the derived amounts.
namespace order_records {

// Both amount writers ask this same question, so the items and the subtotal of one JSON object
// cannot follow different methods. Treating everything but inclusive as exclusive is enough, as
// PricingTaxMethod returns one of the two.
bool ShownInclusive(const Order& o) { return PricingTaxMethod(o) == kTaxMethodInclusive; }

// Hooked to the tax_method entry through WrittenBy. A client gets one of the two known methods
// even when the stored value is blank or unknown.
void WriteResolvedTaxMethod(Json& j, const char* key, const Order& o) { j[key] = PricingTaxMethod(o); }

// Items that are not set become null, which a reader can tell from the [] of an order whose item
// list is empty. The key is written in both cases.
void WriteItemsAsShown(Json& j, const char* key, const Order& o) {
  j[key] = o.Items ? OrderItemsJson(*o.Items, ShownInclusive(o)) : Json(nullptr);
}

// Works from the stored amounts and does not read the SubtotalExTaxAmount member. An inclusive
// subtotal of 1100 with 100 tax shows 1000; an exclusive subtotal of 1000 with 100 tax also shows
// 1000, because the tax was never in it.
void WriteSubtotalExTax(Json& j, const char* key, const Order& o) {
  j[key] = ShownInclusive(o) ? CheckedSub(o.SubtotalAmount, o.TaxAmount) : o.SubtotalAmount;
}

}  // namespace order_records

// The table name is nullptr and both entries are JsonKeys, so this record serves JSON only.
// Declare() and Insert() have no table to work with here, and for the same reason the type has no
// table function, column text or row reader.
const Record<OrderMethodRefund>& OrderMethodRefundRecord() {
  static const Record<OrderMethodRefund> r(nullptr, {
      JsonKey<&OrderMethodRefund::PaymentMethod>("paymentMethod"),
      JsonKey<&OrderMethodRefund::Amount>("amount"),
  });
  return r;
}
Json ToJson(const OrderMethodRefund& o) { return OrderMethodRefundRecord().ToJson(o); }
void ReadJson(const Json& j, OrderMethodRefund& o) { OrderMethodRefundRecord().ReadJson(j, o); }

// Customer, table, items, payments, refunds and the staff objects are JsonKeys, so a row read
// brings only the ids that are columns and the caller loads the objects. Items matters most, as
// the shown tax method can depend on it. Default() takes SQL text, which is why 'none' carries its
// own quotes while 0 and 1 need none.
const Record<Order>& OrderRecord() {
  // kBlankAsNull on customer_id, table_id and delivery_person_id stores a blank id as null, which
  // passes the foreign key, while an empty string would need a parent row with that id. On
  // creation_idempotency_key and financial_commit_id it keeps orders without a value from
  // colliding in the unique indexes: two empty strings are equal there, two nulls are not. It also
  // keeps blank ids out of the indexes limited to IS NOT NULL.
  static const Record<Order> r(
      "orders",
      {
          Col<&Order::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&Order::OrderNumber>("order_number", "orderNumber").Type("integer").NotNull(),
          Col<&Order::TokenNumber>("token_number", "tokenNumber").Type("integer"),
          Col<&Order::TokenID>("token_id", "tokenId").Type("text"),
          Col<&Order::BusinessDate>("business_date", "businessDate").Type("text"),
          Col<&Order::CustomerID>("customer_id", "customerId", kBlankAsNull).Type("text"),
          Col<&Order::OrderType>("order_type", "orderType").Type("text").NotNull(),
          Col<&Order::OrderChannel>("order_channel", "orderChannel").Type("text").NotNull(),
          Col<&Order::OrderContext>("order_context", "orderContext").Type("text").NotNull(),
          Col<&Order::TableID>("table_id", "tableId", kOmitEmpty | kBlankAsNull).Type("text"),
          Col<&Order::Status>("status", "status").Type("text").NotNull(),
          Col<&Order::PaymentStatus>("payment_status", "paymentStatus").Type("text").NotNull(),
          Col<&Order::GuestCount>("guest_count", "guestCount", kOmitEmpty).Type("integer").Check("guest_count > 0"),
          Col<&Order::TaxMethod>("tax_method", "taxMethod")
              .WrittenBy(order_records::WriteResolvedTaxMethod)
              .Type("text"),
          Col<&Order::RoundingApplied>("rounding_applied", "roundingApplied", kOmitEmpty).Type("numeric"),
          Col<&Order::RoundingUnit>("rounding_unit", "roundingUnit").Type("integer").Default("0"),
          Col<&Order::DiscountPercent>("discount_percent", "discountPercent", kOmitEmpty).Type("real"),
          Col<&Order::TaxAmount>("tax_amount", "taxAmount").Type("integer").Default("0").Check("tax_amount >= 0"),
          Col<&Order::DiscountAmount>("discount_amount", "discountAmount")
              .Type("integer")
              .Default("0")
              .Check("discount_amount >= 0"),
          Col<&Order::RoundingAmount>("rounding_amount", "roundingAmount").Type("integer").Default("0"),
          Col<&Order::DeliveryFee>("delivery_fee", "deliveryFee")
              .Type("integer")
              .Default("0")
              .Check("delivery_fee >= 0"),
          Col<&Order::SubtotalAmount>("subtotal_amount", "subtotalAmount")
              .Type("integer")
              .NotNull()
              .Check("subtotal_amount >= 0"),
          Col<&Order::GrandTotal>("grand_total", "grandTotal").Type("integer").NotNull().Check("grand_total >= 0"),
          Col<&Order::RefundStatus>("refund_status", "refundStatus").Type("text").NotNull().Default("'none'"),
          Col<&Order::RefundedAmount>("refunded_amount", "refundedAmount")
              .Type("integer")
              .Default("0")
              .Check("refunded_amount >= 0"),
          Col<&Order::NetTotalAmount>("net_total_amount", "netTotalAmount")
              .Type("integer")
              .Default("0")
              .Check("net_total_amount >= 0"),
          Col<&Order::PaidAmount>("paid_amount", "paidAmount").Type("integer").Default("0").Check("paid_amount >= 0"),
          Col<&Order::BalanceAmount>("balance_amount", "balanceAmount")
              .Type("integer")
              .Default("0")
              .Check("balance_amount >= 0"),
          Col<&Order::ChangeAmount>("change_amount", "changeAmount")
              .Type("integer")
              .Default("0")
              .Check("change_amount >= 0"),
          Col<&Order::StartTime>("start_time", "startTime").Type("datetime").NotNull(),
          Col<&Order::EndTime>("end_time", "endTime").Type("datetime"),
          Col<&Order::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&Order::ShiftID>("shift_id", "shiftId").Type("text").NotNull(),
          Col<&Order::DeviceID>("device_id", "deviceId", kOmitEmpty).Type("text"),
          Col<&Order::SourceBillNumber>("source_bill_number", "sourceBillNumber", kOmitEmpty).Type("text"),
          Col<&Order::FinancialCommitID>("financial_commit_id", "financialCommitId", kOmitEmpty | kBlankAsNull)
              .Type("text"),
          Col<&Order::Revision>("revision", "revision").Type("integer").NotNull().Default("1"),
          Col<&Order::CompanionLicenseID>("companion_license_id", "companionLicenseId", kOmitEmpty).Type("integer"),
          Col<&Order::CreationDeviceID>("creation_device_id", nullptr).Type("text"),
          Col<&Order::CreationIdempotencyKey>("creation_idempotency_key", nullptr, kBlankAsNull).Type("text"),
          Col<&Order::CreationRequestHash>("creation_request_hash", nullptr).Type("text"),
          Col<&Order::OpenedByUserID>("opened_by_user_id", "openedByUserId").Type("text").NotNull(),
          Col<&Order::ClosedByUserID>("closed_by_user_id", "closedByUserId").Type("text"),
          Col<&Order::OrderNotes>("order_notes", "orderNotes", kOmitEmpty).Type("text"),
          Col<&Order::DeliveryPersonID>("delivery_person_id", "deliveryPersonId", kOmitEmpty | kBlankAsNull)
              .Type("text"),
          Col<&Order::CancelledAt>("cancelled_at", "cancelledAt", kOmitNull).Type("datetime"),
          Col<&Order::CancelledByUserID>("cancelled_by_user_id", "cancelledByUserId", kOmitEmpty).Type("text"),
          Col<&Order::CancellationReason>("cancellation_reason", "cancellationReason", kOmitEmpty).Type("text"),
          Col<&Order::VoidedAt>("voided_at", "voidedAt", kOmitNull).Type("datetime"),
          Col<&Order::VoidedByUserID>("voided_by_user_id", "voidedByUserId", kOmitEmpty).Type("text"),
          Col<&Order::VoidReason>("void_reason", "voidReason", kOmitEmpty).Type("text"),
          Col<&Order::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&Order::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
          Col<&Order::DeletedAt>("deleted_at", nullptr).Type("datetime"),
          JsonKey<&Order::Customer>("customer", kOmitNull),
          JsonKey<&Order::Table>("table", kOmitNull),
          JsonKey<&Order::Items>("items").WrittenBy(order_records::WriteItemsAsShown),
          JsonKey<&Order::Payments>("payments"),
          JsonKey<&Order::Refunds>("refunds", kOmitEmpty),
          JsonKey<&Order::OpenedByUser>("openedByUser", kOmitNull),
          JsonKey<&Order::ClosedByUser>("closedByUser", kOmitNull),
          JsonKey<&Order::DeliveryPerson>("deliveryPerson", kOmitNull),
          JsonKey<&Order::SubtotalExTaxAmount>("subtotalExTaxAmount").WrittenBy(order_records::WriteSubtotalExTax),
          JsonKey<&Order::EditRefunds>("editRefunds", kOmitEmpty | kReadOnly),
      });
  return r;
}

// deleted_at is in this list but has no JSON key. A select built from these columns does not
// filter on it, so a query that should skip rows with deleted_at set needs its own condition.
const char* const kOrderColumns = OrderRecord().Columns().c_str();
const char* const kOrderInsert = OrderRecord().Insert().c_str();
Order OrderFromRow(const db::Row& r, int offset) { return OrderRecord().FromRow(r, offset); }
// The table's CHECKs judge the values bound here: tax, discount, subtotal, grand total and the
// paid and refunded amounts may not fall below 0. rounding_amount has no such check, so rounding a
// total down can be stored as a negative value.
db::Params OrderParams(Order& o, Time now) { return OrderRecord().Params(o, now); }
// Each of the three order_records writers resolves the tax method anew. For an order without a
// stored method that means walking the item discounts up to three times per call.
Json ToJson(const Order& o) { return OrderRecord().ToJson(o); }
void ReadJson(const Json& j, Order& o) { OrderRecord().ReadJson(j, o); }
// The creation device, idempotency key, request hash and DeletedAt have no JSON key, so they keep
// their defaults here and must be set in code where they are needed.
Order OrderFromJson(const Json& j) {
  Order o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& OrderCounterTable() {
  // There is one row per license and business date; a second insert for the same pair fails on
  // idx_license_date. Both columns are NOT NULL, so nulls cannot slip past the unique index.
  static const db::TableDef t = OrderCounterRecord()
                                    .Declare()
                                    .IndexOn("idx_order_counters_license_id", {"license_id"})
                                    .IndexOn("idx_license_date", {"license_id", "business_date"}, true);
  return t;
}

const Record<OrderCounter>& OrderCounterRecord() {
  // id has no kNewID flag, unlike the other text ids in these records, so the caller must give a
  // counter its ID before the insert. next_number has no SQL default and must be at least 1, so a
  // counter left at 0 is refused.
  static const Record<OrderCounter> r(
      "order_counters", {
                            Col<&OrderCounter::ID>("id", "id").Type("text").Pk(),
                            Col<&OrderCounter::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
                            Col<&OrderCounter::BusinessDate>("business_date", "businessDate").Type("text").NotNull(),
                            Col<&OrderCounter::NextNumber>("next_number", "nextNumber")
                                .Type("integer")
                                .NotNull()
                                .Check("next_number > 0"),
                            Col<&OrderCounter::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
                            Col<&OrderCounter::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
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
  // None of these indexes is unique, so an order may have several assignments with the same
  // purpose. There are no foreign keys either: the database does not check that the order, staff
  // member or shift exists.
  static const db::TableDef t = OrderAssignmentRecord()
                                    .Declare()
                                    .IndexOn("idx_order_purpose", {"order_id", "purpose"})
                                    .IndexOn("idx_user_assignments", {"staff_id"})
                                    .IndexOn("idx_order_assignments_status", {"status"})
                                    .IndexOn("idx_order_assignments_license_id", {"license_id"})
                                    .IndexOn("idx_order_assignments_shift_id", {"shift_id"});
  return t;
}

const Record<OrderAssignment>& OrderAssignmentRecord() {
  // assigned_at is NOT NULL and has no kStamp flag, so the caller must set it, while created_at
  // and updated_at are stamped. The accepted, started, completed and cancelled times are nullable
  // and left out of the JSON while null, so a reader has to take a missing key as "not set".
  static const Record<OrderAssignment> r(
      "order_assignments",
      {
          Col<&OrderAssignment::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&OrderAssignment::OrderID>("order_id", "orderId").Type("text").NotNull(),
          Col<&OrderAssignment::StaffID>("staff_id", "staffId").Type("text").NotNull(),
          Col<&OrderAssignment::Purpose>("purpose", "purpose").Type("text").NotNull(),
          Col<&OrderAssignment::Status>("status", "status").Type("text").NotNull(),
          Col<&OrderAssignment::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&OrderAssignment::ShiftID>("shift_id", "shiftId", kOmitEmpty).Type("text"),
          Col<&OrderAssignment::AssignedAt>("assigned_at", "assignedAt").Type("datetime").NotNull(),
          Col<&OrderAssignment::AcceptedAt>("accepted_at", "acceptedAt", kOmitNull).Type("datetime"),
          Col<&OrderAssignment::StartedAt>("started_at", "startedAt", kOmitNull).Type("datetime"),
          Col<&OrderAssignment::CompletedAt>("completed_at", "completedAt", kOmitNull).Type("datetime"),
          Col<&OrderAssignment::CancelledAt>("cancelled_at", "cancelledAt", kOmitNull).Type("datetime"),
          Col<&OrderAssignment::CancelledBy>("cancelled_by", "cancelledBy", kOmitEmpty).Type("text"),
          Col<&OrderAssignment::CancelReason>("cancel_reason", "cancelReason", kOmitEmpty).Type("text"),
          Col<&OrderAssignment::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&OrderAssignment::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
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
  // Within a license an order has at most one delivery. order_id is nullable and nulls do not
  // collide in a SQLite unique index, so that limit covers only rows with an order_id.
  static const db::TableDef t = OrderDeliveryRecord()
                                    .Declare()
                                    .IndexOn("idx_license_order_delivery", {"order_id", "license_id"}, true)
                                    .IndexOn("idx_delivery_license_shift", {"license_id", "shift_id"})
                                    .IndexOn("idx_order_deliveries_driver_id", {"driver_id"})
                                    .IndexOn("idx_order_deliveries_status", {"status"});
  return t;
}

// address and phone are required and stored on the delivery itself, so a later change to a
// customer's own data does not alter where this delivery went.
const Record<OrderDelivery>& OrderDeliveryRecord() {
  // cash_to_collect, cash_collected and settled_amount are nullable with a check of at least 0:
  // null and 0 pass, -1 fails. They carry no omit flag, unlike the driver, the coordinates, the
  // delivery times and the notes, whose keys can be missing from the JSON.
  static const Record<OrderDelivery> r(
      "order_deliveries",
      {
          Col<&OrderDelivery::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&OrderDelivery::OrderID>("order_id", "orderId").Type("text"),
          Col<&OrderDelivery::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&OrderDelivery::ShiftID>("shift_id", "shiftId").Type("text").NotNull(),
          Col<&OrderDelivery::DriverID>("driver_id", "driverId", kOmitEmpty).Type("text"),
          Col<&OrderDelivery::Address>("address", "address").Type("text").NotNull(),
          Col<&OrderDelivery::Phone>("phone", "phone").Type("text").NotNull(),
          Col<&OrderDelivery::Latitude>("latitude", "latitude", kOmitEmpty).Type("real"),
          Col<&OrderDelivery::Longitude>("longitude", "longitude", kOmitEmpty).Type("real"),
          Col<&OrderDelivery::Status>("status", "status").Type("text").NotNull(),
          Col<&OrderDelivery::CashToCollect>("cash_to_collect", "cashToCollect")
              .Type("integer")
              .Check("cash_to_collect >= 0"),
          Col<&OrderDelivery::CashCollected>("cash_collected", "cashCollected")
              .Type("integer")
              .Check("cash_collected >= 0"),
          Col<&OrderDelivery::AssignedAt>("assigned_at", "assignedAt", kOmitNull).Type("datetime"),
          Col<&OrderDelivery::PickedUpAt>("picked_up_at", "pickedUpAt", kOmitNull).Type("datetime"),
          Col<&OrderDelivery::DeliveredAt>("delivered_at", "deliveredAt", kOmitNull).Type("datetime"),
          Col<&OrderDelivery::SettledAt>("settled_at", "settledAt", kOmitNull).Type("datetime"),
          Col<&OrderDelivery::SettledBy>("settled_by", "settledBy", kOmitEmpty).Type("text"),
          Col<&OrderDelivery::SettledAmount>("settled_amount", "settledAmount")
              .Type("integer")
              .Check("settled_amount >= 0"),
          Col<&OrderDelivery::DeliveryNotes>("delivery_notes", "deliveryNotes", kOmitEmpty).Type("text"),
          Col<&OrderDelivery::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&OrderDelivery::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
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
  // The unique index over license, device and idempotency key makes a repeated request fail on
  // insert instead of being recorded twice. All three columns are NOT NULL, so each mutation takes
  // part in that check, unlike an order, which may have no creation key.
  static const db::TableDef t =
      CompanionOrderMutationRecord()
          .Declare()
          .IndexOn("idx_companion_order_mutation_idem", {"license_id", "device_id", "idempotency_key"}, true)
          .IndexOn("idx_companion_order_mutations_license_id", {"license_id"})
          .IndexOn("idx_companion_order_mutations_order_id", {"order_id"})
          .IndexOn("idx_companion_order_mutations_staff_id", {"staff_id"})
          .IndexOn("idx_companion_order_mutations_companion_license_id", {"companion_license_id"});
  return t;
}

const Record<CompanionOrderMutation>& CompanionOrderMutationRecord() {
  // expected_revision and result_revision are both NOT NULL without a default, so a row can be
  // completed only once the resulting revision is known. staff_id and companion_license_id may be
  // null, so a reader cannot count on either being present.
  static const Record<CompanionOrderMutation> r(
      "companion_order_mutations",
      {
          Col<&CompanionOrderMutation::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&CompanionOrderMutation::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&CompanionOrderMutation::DeviceID>("device_id", "deviceId").Type("text").NotNull(),
          Col<&CompanionOrderMutation::IdempotencyKey>("idempotency_key", "idempotencyKey").Type("text").NotNull(),
          Col<&CompanionOrderMutation::RequestHash>("request_hash", "requestHash").Type("text").NotNull(),
          Col<&CompanionOrderMutation::MutationType>("mutation_type", "mutationType").Type("text").NotNull(),
          Col<&CompanionOrderMutation::OrderID>("order_id", "orderId").Type("text").NotNull(),
          Col<&CompanionOrderMutation::StaffID>("staff_id", "staffId").Type("text"),
          Col<&CompanionOrderMutation::CompanionLicenseID>("companion_license_id", "companionLicenseId")
              .Type("integer"),
          Col<&CompanionOrderMutation::Reason>("reason", "reason", kOmitEmpty).Type("text"),
          Col<&CompanionOrderMutation::ExpectedRevision>("expected_revision", "expectedRevision")
              .Type("integer")
              .NotNull(),
          Col<&CompanionOrderMutation::ResultRevision>("result_revision", "resultRevision").Type("integer").NotNull(),
          Col<&CompanionOrderMutation::CreatedAt>("created_at", "CreatedAt", kStamp).Type("datetime"),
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

// Tells how the order's amounts are to be read. A known stored method wins; otherwise the code
// tests whether the grand total is reached without adding the tax on top. Subtotal 1100, tax 100
// and grand total 1100 give an expected 1100, so inclusive. Subtotal 1000, tax 100 and grand total
// 1100 give an expected 1000, so exclusive. The order itself is not changed.
std::string PricingTaxMethod(const Order& o) {
  // Any other value, blank included, falls through to the test on the amounts and is never
  // returned as it stands.
  if (o.TaxMethod == kTaxMethodInclusive || o.TaxMethod == kTaxMethodExclusive) return o.TaxMethod;
  // The order's discount and those of its items are summed as separate amounts, so the test needs
  // an order DiscountAmount that does not already include the item discounts.
  int64_t discounts = o.DiscountAmount;
  // Item discounts count only when Items is set, so without a stored method the result can depend
  // on loading. Take subtotal 1100, tax 100, item discount 100 and grand total 1000: with the
  // items the sum is 1000 and the order is inclusive, without them it is 1100 and the order is
  // exclusive. Load the items first where the method matters.
  if (o.Items)
    for (const auto& it : *o.Items) discounts = CheckedAdd(discounts, it.DiscountAmount);
  // TaxAmount is left out, so this is the total the order would have if the tax were already
  // inside the subtotal. RoundingAmount may be negative: -3 turns 1103 into 1100.
  int64_t expected = CheckedSub(CheckedAdd(CheckedAdd(o.DeliveryFee, o.SubtotalAmount), o.RoundingAmount), discounts);
  // A discount of 1500 on a subtotal of 1000 would give -500, which grand_total cannot hold
  // because of its CHECK. Raising it to 0 lets such an order still match a grand total of 0.
  if (expected < 0) expected = 0;
  // With no tax both methods lead to the same sum, so a match would prove nothing; the TaxAmount
  // test sends those orders to exclusive, where the shown amounts come out the same. The
  // comparison is exact, so a difference of a single unit also means exclusive.
  if (o.TaxAmount > 0 && expected == o.GrandTotal) return kTaxMethodInclusive;
  // This is the fallback as well as the exclusive case: whether subtotal plus tax reaches the
  // grand total is not tested.
  return kTaxMethodExclusive;
}

}  // namespace pos::model
