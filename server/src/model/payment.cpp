#include "model/payment.h"

#include "model/fields.h"
#include "model/record.h"
#include "model/order.h"
#include "util/ids.h"

namespace pos::model {

const db::TableDef& PaymentTable() {
  static const db::TableDef t = db::Table("payments")
      .Col("id", "text").Pk()
      .Col("order_id", "text").NotNull()
      .Col("amount", "integer").NotNull().Check("amount > 0")
      .Col("tender_amount", "integer").Check("tender_amount >= 0")
      .Col("change_amount", "integer").Default("0").Check("change_amount >= 0")
      .Col("payment_method", "text").NotNull()
      .Col("status", "text").NotNull()
      .Col("kind", "text").NotNull()
      .Col("transaction_ref", "text")
      .Col("reversed_payment_id", "text")
      .Col("idempotency_key", "text")
      .Col("paid_at", "datetime").NotNull()
      .Col("refunded_amount", "integer").Default("0").Check("refunded_amount >= 0")
      .Col("refunded_at", "datetime")
      .Col("refund_reason", "text")
      .Col("reason", "text")
      .Col("currency", "text").Default("'AED'")
      .Col("exchange_rate", "real")
      .Col("gateway_response", "text")
      .Col("taken_by_user_id", "text")
      .Col("license_id", "integer").NotNull()
      .Col("shift_id", "text").NotNull()
      .Col("note", "text")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .ForeignKey("fk_orders_payments", {"order_id"}, "orders")
      .IndexOn("idx_order_payment", {"order_id"})
      .IndexOn("idx_payments_payment_method", {"payment_method"})
      .IndexOn("idx_payments_status", {"status"})
      .IndexOn("idx_payments_kind", {"kind"})
      .IndexOn("idx_payments_transaction_ref", {"transaction_ref"}, true)
      .IndexOn("idx_payments_reversed_payment_id", {"reversed_payment_id"})
      .IndexOn("idx_payment_idempotency", {"idempotency_key"}, true)
      .IndexOn("idx_payments_paid_at", {"paid_at"})
      .IndexOn("idx_payments_taken_by_user_id", {"taken_by_user_id"})
      .IndexOn("idx_payment_license_shift", {"license_id", "shift_id"})
      .IndexOn("idx_payments_license_id_created_at", {"license_id", "created_at"});
  return t;
}

const Record<Payment>& PaymentRecord() {
  static const Record<Payment> r("payments", {
      Col<&Payment::ID>("id", "id", kNewID),
      Col<&Payment::OrderID>("order_id", "orderId"),
      Col<&Payment::Amount>("amount", "amount"),
      Col<&Payment::TenderAmount>("tender_amount", "tenderAmount", kOmitEmpty),
      Col<&Payment::ChangeAmount>("change_amount", "changeAmount"),
      Col<&Payment::PaymentMethod>("payment_method", "paymentMethod"),
      Col<&Payment::Status>("status", "status"),
      Col<&Payment::Kind>("kind", "kind"),
      Col<&Payment::TransactionRef>("transaction_ref", "transactionRef", kOmitEmpty | kBlankAsNull),
      Col<&Payment::ReversedPaymentID>("reversed_payment_id", "reversedPaymentId", kOmitEmpty),
      Col<&Payment::IdempotencyKey>("idempotency_key", "idempotencyKey", kOmitEmpty | kBlankAsNull),
      Col<&Payment::PaidAt>("paid_at", "paidAt"),
      Col<&Payment::RefundedAmount>("refunded_amount", "refundedAmount"),
      Col<&Payment::RefundedAt>("refunded_at", "refundedAt", kOmitNull),
      Col<&Payment::RefundReason>("refund_reason", "refundReason", kOmitEmpty),
      Col<&Payment::Reason>("reason", "reason", kOmitEmpty),
      Col<&Payment::Currency>("currency", "currency"),
      Col<&Payment::ExchangeRate>("exchange_rate", "exchangeRate", kOmitEmpty),
      Col<&Payment::GatewayResponse>("gateway_response", "gatewayResponse", kOmitEmpty),
      Col<&Payment::TakenByUserID>("taken_by_user_id", "takenByUserId", kOmitEmpty),
      Col<&Payment::LicenseID>("license_id", "licenseId"),
      Col<&Payment::ShiftID>("shift_id", "shiftId"),
      Col<&Payment::Note>("note", "note", kOmitEmpty),
      Col<&Payment::CreatedAt>("created_at", "createdAt", kStamp),
      Col<&Payment::UpdatedAt>("updated_at", "updatedAt", kStamp),
      JsonKey<&Payment::Order>("order", kOmitNull),
  });
  return r;
}

const char* const kPaymentColumns = PaymentRecord().Columns().c_str();
const char* const kPaymentInsert = PaymentRecord().Insert().c_str();
Payment PaymentFromRow(const db::Row& r, int offset) { return PaymentRecord().FromRow(r, offset); }
db::Params PaymentParams(Payment& o, Time now) { return PaymentRecord().Params(o, now); }
Json ToJson(const Payment& o) { return PaymentRecord().ToJson(o); }
void ReadJson(const Json& j, Payment& o) { PaymentRecord().ReadJson(j, o); }
Payment PaymentFromJson(const Json& j) {
  Payment o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& OrderRefundLineTable() {
  static const db::TableDef t = db::Table("order_refund_lines")
      .Col("id", "text").Pk()
      .Col("refund_id", "text").NotNull()
      .Col("order_item_id", "text")
      .Col("license_id", "integer").NotNull()
      .Col("quantity", "integer").Default("0").Check("quantity >= 0")
      .Col("subtotal_amount", "integer").Default("0").Check("subtotal_amount >= 0")
      .Col("tax_amount", "integer").Default("0").Check("tax_amount >= 0")
      .Col("discount_amount", "integer").Default("0").Check("discount_amount >= 0")
      .Col("total_amount", "integer").NotNull().Check("total_amount >= 0")
      .Col("product_name", "text")
      .Col("variant_name", "text")
      .Col("created_at", "datetime")
      .ForeignKey("fk_order_refunds_lines", {"refund_id"}, "order_refunds")
      .IndexOn("idx_refund_line_refund", {"refund_id"})
      .IndexOn("idx_order_refund_lines_order_item_id", {"order_item_id"})
      .IndexOn("idx_order_refund_lines_license_id", {"license_id"});
  return t;
}

const Record<OrderRefundLine>& OrderRefundLineRecord() {
  static const Record<OrderRefundLine> r("order_refund_lines", {
      Col<&OrderRefundLine::ID>("id", "id", kNewID),
      Col<&OrderRefundLine::RefundID>("refund_id", "refundId"),
      Col<&OrderRefundLine::OrderItemID>("order_item_id", "orderItemId", kOmitEmpty),
      Col<&OrderRefundLine::LicenseID>("license_id", "licenseId"),
      Col<&OrderRefundLine::Quantity>("quantity", "quantity"),
      Col<&OrderRefundLine::SubtotalAmount>("subtotal_amount", "subtotalAmount"),
      Col<&OrderRefundLine::TaxAmount>("tax_amount", "taxAmount"),
      Col<&OrderRefundLine::DiscountAmount>("discount_amount", "discountAmount"),
      Col<&OrderRefundLine::TotalAmount>("total_amount", "totalAmount"),
      Col<&OrderRefundLine::ProductName>("product_name", "productName", kOmitEmpty),
      Col<&OrderRefundLine::VariantName>("variant_name", "variantName", kOmitEmpty),
      Col<&OrderRefundLine::CreatedAt>("created_at", "createdAt", kStamp),
  });
  return r;
}

const char* const kOrderRefundLineColumns = OrderRefundLineRecord().Columns().c_str();
const char* const kOrderRefundLineInsert = OrderRefundLineRecord().Insert().c_str();
OrderRefundLine OrderRefundLineFromRow(const db::Row& r, int offset) { return OrderRefundLineRecord().FromRow(r, offset); }
db::Params OrderRefundLineParams(OrderRefundLine& o, Time now) { return OrderRefundLineRecord().Params(o, now); }
Json ToJson(const OrderRefundLine& o) { return OrderRefundLineRecord().ToJson(o); }
void ReadJson(const Json& j, OrderRefundLine& o) { OrderRefundLineRecord().ReadJson(j, o); }
OrderRefundLine OrderRefundLineFromJson(const Json& j) {
  OrderRefundLine o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& OrderRefundTable() {
  static const db::TableDef t = db::Table("order_refunds")
      .Col("id", "text").Pk()
      .Col("order_id", "text").NotNull()
      .Col("license_id", "integer").NotNull()
      .Col("shift_id", "text").NotNull()
      .Col("created_by_user_id", "text").NotNull()
      .Col("mode", "text").NotNull()
      .Col("status", "text").NotNull().Default("'completed'")
      .Col("reason", "text").NotNull()
      .Col("note", "text")
      .Col("idempotency_key", "text").NotNull()
      .Col("subtotal_amount", "integer").Default("0").Check("subtotal_amount >= 0")
      .Col("tax_amount", "integer").Default("0").Check("tax_amount >= 0")
      .Col("discount_amount", "integer").Default("0").Check("discount_amount >= 0")
      .Col("total_amount", "integer").NotNull().Check("total_amount >= 0")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .ForeignKey("fk_orders_refunds", {"order_id"}, "orders")
      .IndexOn("idx_order_refund_order", {"order_id"})
      .IndexOn("idx_order_refunds_license_id", {"license_id"})
      .IndexOn("idx_order_refund_idempotency", {"license_id", "idempotency_key"}, true)
      .IndexOn("idx_order_refunds_shift_id", {"shift_id"})
      .IndexOn("idx_order_refunds_created_by_user_id", {"created_by_user_id"})
      .IndexOn("idx_order_refunds_mode", {"mode"})
      .IndexOn("idx_order_refunds_status", {"status"})
      .IndexOn("idx_order_refunds_created_at", {"created_at"});
  return t;
}

const Record<OrderRefund>& OrderRefundRecord() {
  static const Record<OrderRefund> r("order_refunds", {
      Col<&OrderRefund::ID>("id", "id", kNewID),
      Col<&OrderRefund::OrderID>("order_id", "orderId"),
      Col<&OrderRefund::LicenseID>("license_id", "licenseId"),
      Col<&OrderRefund::ShiftID>("shift_id", "shiftId"),
      Col<&OrderRefund::CreatedByUserID>("created_by_user_id", "createdByUserId"),
      Col<&OrderRefund::Mode>("mode", "mode"),
      Col<&OrderRefund::Status>("status", "status"),
      Col<&OrderRefund::Reason>("reason", "reason"),
      Col<&OrderRefund::Note>("note", "note", kOmitEmpty),
      Col<&OrderRefund::IdempotencyKey>("idempotency_key", "idempotencyKey"),
      Col<&OrderRefund::SubtotalAmount>("subtotal_amount", "subtotalAmount"),
      Col<&OrderRefund::TaxAmount>("tax_amount", "taxAmount"),
      Col<&OrderRefund::DiscountAmount>("discount_amount", "discountAmount"),
      Col<&OrderRefund::TotalAmount>("total_amount", "totalAmount"),
      Col<&OrderRefund::CreatedAt>("created_at", "createdAt", kStamp),
      Col<&OrderRefund::UpdatedAt>("updated_at", "updatedAt", kStamp),
      JsonKey<&OrderRefund::Order>("order", kOmitNull),
      JsonKey<&OrderRefund::Lines>("lines", kOmitEmpty),
  });
  return r;
}

const char* const kOrderRefundColumns = OrderRefundRecord().Columns().c_str();
const char* const kOrderRefundInsert = OrderRefundRecord().Insert().c_str();
OrderRefund OrderRefundFromRow(const db::Row& r, int offset) { return OrderRefundRecord().FromRow(r, offset); }
db::Params OrderRefundParams(OrderRefund& o, Time now) { return OrderRefundRecord().Params(o, now); }
Json ToJson(const OrderRefund& o) { return OrderRefundRecord().ToJson(o); }
void ReadJson(const Json& j, OrderRefund& o) { OrderRefundRecord().ReadJson(j, o); }
OrderRefund OrderRefundFromJson(const Json& j) {
  OrderRefund o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
