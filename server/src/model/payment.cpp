#include "model/payment.h"

#include "model/fields.h"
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

const char* const kPaymentColumns =
    "id, order_id, amount, tender_amount, change_amount, payment_method, status, kind, transaction_ref, "
    "reversed_payment_id, idempotency_key, paid_at, refunded_amount, refunded_at, refund_reason, "
    "reason, currency, exchange_rate, gateway_response, taken_by_user_id, license_id, shift_id, note, "
    "created_at, updated_at";
const char* const kPaymentInsert =
    "INSERT INTO payments ("
    "id, order_id, amount, tender_amount, change_amount, payment_method, status, kind, transaction_ref, "
    "reversed_payment_id, idempotency_key, paid_at, refunded_amount, refunded_at, refund_reason, "
    "reason, currency, exchange_rate, gateway_response, taken_by_user_id, license_id, shift_id, note, "
    "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?)";

Payment PaymentFromRow(const db::Row& r, int offset) {
  Payment o;
  o.ID = r.Text(offset);
  o.OrderID = r.Text(offset + 1);
  o.Amount = r.Int(offset + 2);
  o.TenderAmount = r.OptInt(offset + 3);
  o.ChangeAmount = r.Int(offset + 4);
  o.PaymentMethod = r.Text(offset + 5);
  o.Status = r.Text(offset + 6);
  o.Kind = r.Text(offset + 7);
  o.TransactionRef = r.OptText(offset + 8);
  o.ReversedPaymentID = r.OptText(offset + 9);
  o.IdempotencyKey = r.OptText(offset + 10);
  o.PaidAt = r.TimeAt(offset + 11);
  o.RefundedAmount = r.Int(offset + 12);
  o.RefundedAt = r.OptTime(offset + 13);
  o.RefundReason = r.OptText(offset + 14);
  o.Reason = r.OptText(offset + 15);
  o.Currency = r.Text(offset + 16);
  o.ExchangeRate = r.OptReal(offset + 17);
  o.GatewayResponse = r.OptText(offset + 18);
  o.TakenByUserID = r.OptText(offset + 19);
  o.LicenseID = r.Int(offset + 20);
  o.ShiftID = r.Text(offset + 21);
  o.Note = r.OptText(offset + 22);
  o.CreatedAt = r.TimeAt(offset + 23);
  o.UpdatedAt = r.TimeAt(offset + 24);
  return o;
}

db::Params PaymentParams(Payment& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.OrderID,
      o.Amount,
      o.TenderAmount,
      o.ChangeAmount,
      o.PaymentMethod,
      o.Status,
      o.Kind,
      NullIfBlank(o.TransactionRef),
      o.ReversedPaymentID,
      NullIfBlank(o.IdempotencyKey),
      o.PaidAt,
      o.RefundedAmount,
      o.RefundedAt,
      o.RefundReason,
      o.Reason,
      o.Currency,
      o.ExchangeRate,
      o.GatewayResponse,
      o.TakenByUserID,
      o.LicenseID,
      o.ShiftID,
      o.Note,
      o.CreatedAt,
      o.UpdatedAt,
  };
}

Json ToJson(const Payment& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["orderId"] = o.OrderID;
  j["amount"] = o.Amount;
  if (o.TenderAmount && *o.TenderAmount != 0) j["tenderAmount"] = *o.TenderAmount;
  j["changeAmount"] = o.ChangeAmount;
  j["paymentMethod"] = o.PaymentMethod;
  j["status"] = o.Status;
  j["kind"] = o.Kind;
  if (o.TransactionRef && !o.TransactionRef->empty()) j["transactionRef"] = *o.TransactionRef;
  if (o.ReversedPaymentID && !o.ReversedPaymentID->empty()) j["reversedPaymentId"] = *o.ReversedPaymentID;
  if (o.IdempotencyKey && !o.IdempotencyKey->empty()) j["idempotencyKey"] = *o.IdempotencyKey;
  j["paidAt"] = FormatRFC3339(o.PaidAt);
  j["refundedAmount"] = o.RefundedAmount;
  if (o.RefundedAt) j["refundedAt"] = FormatRFC3339(*o.RefundedAt);
  if (o.RefundReason && !o.RefundReason->empty()) j["refundReason"] = *o.RefundReason;
  if (o.Reason && !o.Reason->empty()) j["reason"] = *o.Reason;
  j["currency"] = o.Currency;
  if (o.ExchangeRate && *o.ExchangeRate != 0) j["exchangeRate"] = *o.ExchangeRate;
  if (o.GatewayResponse && !o.GatewayResponse->empty()) j["gatewayResponse"] = *o.GatewayResponse;
  if (o.TakenByUserID && !o.TakenByUserID->empty()) j["takenByUserId"] = *o.TakenByUserID;
  j["licenseId"] = o.LicenseID;
  j["shiftId"] = o.ShiftID;
  if (o.Note && !o.Note->empty()) j["note"] = *o.Note;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  if (o.Order) j["order"] = ToJson(*o.Order);
  return j;
}

void ReadJson(const Json& j, Payment& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "orderId", o.OrderID);
  ReadField(j, "amount", o.Amount);
  ReadField(j, "tenderAmount", o.TenderAmount);
  ReadField(j, "changeAmount", o.ChangeAmount);
  ReadField(j, "paymentMethod", o.PaymentMethod);
  ReadField(j, "status", o.Status);
  ReadField(j, "kind", o.Kind);
  ReadField(j, "transactionRef", o.TransactionRef);
  ReadField(j, "reversedPaymentId", o.ReversedPaymentID);
  ReadField(j, "idempotencyKey", o.IdempotencyKey);
  ReadField(j, "paidAt", o.PaidAt);
  ReadField(j, "refundedAmount", o.RefundedAmount);
  ReadField(j, "refundedAt", o.RefundedAt);
  ReadField(j, "refundReason", o.RefundReason);
  ReadField(j, "reason", o.Reason);
  ReadField(j, "currency", o.Currency);
  ReadField(j, "exchangeRate", o.ExchangeRate);
  ReadField(j, "gatewayResponse", o.GatewayResponse);
  ReadField(j, "takenByUserId", o.TakenByUserID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "shiftId", o.ShiftID);
  ReadField(j, "note", o.Note);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
  ReadField(j, "order", o.Order);
}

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

const char* const kOrderRefundLineColumns =
    "id, refund_id, order_item_id, license_id, quantity, subtotal_amount, tax_amount, discount_amount, "
    "total_amount, product_name, variant_name, created_at";
const char* const kOrderRefundLineInsert =
    "INSERT INTO order_refund_lines ("
    "id, refund_id, order_item_id, license_id, quantity, subtotal_amount, tax_amount, discount_amount, "
    "total_amount, product_name, variant_name, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

OrderRefundLine OrderRefundLineFromRow(const db::Row& r, int offset) {
  OrderRefundLine o;
  o.ID = r.Text(offset);
  o.RefundID = r.Text(offset + 1);
  o.OrderItemID = r.OptText(offset + 2);
  o.LicenseID = r.Int(offset + 3);
  o.Quantity = r.Int(offset + 4);
  o.SubtotalAmount = r.Int(offset + 5);
  o.TaxAmount = r.Int(offset + 6);
  o.DiscountAmount = r.Int(offset + 7);
  o.TotalAmount = r.Int(offset + 8);
  o.ProductName = r.OptText(offset + 9);
  o.VariantName = r.OptText(offset + 10);
  o.CreatedAt = r.TimeAt(offset + 11);
  return o;
}

db::Params OrderRefundLineParams(OrderRefundLine& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  return {
      o.ID,
      o.RefundID,
      o.OrderItemID,
      o.LicenseID,
      o.Quantity,
      o.SubtotalAmount,
      o.TaxAmount,
      o.DiscountAmount,
      o.TotalAmount,
      o.ProductName,
      o.VariantName,
      o.CreatedAt,
  };
}

Json ToJson(const OrderRefundLine& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["refundId"] = o.RefundID;
  if (o.OrderItemID && !o.OrderItemID->empty()) j["orderItemId"] = *o.OrderItemID;
  j["licenseId"] = o.LicenseID;
  j["quantity"] = o.Quantity;
  j["subtotalAmount"] = o.SubtotalAmount;
  j["taxAmount"] = o.TaxAmount;
  j["discountAmount"] = o.DiscountAmount;
  j["totalAmount"] = o.TotalAmount;
  if (o.ProductName && !o.ProductName->empty()) j["productName"] = *o.ProductName;
  if (o.VariantName && !o.VariantName->empty()) j["variantName"] = *o.VariantName;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  return j;
}

void ReadJson(const Json& j, OrderRefundLine& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "refundId", o.RefundID);
  ReadField(j, "orderItemId", o.OrderItemID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "quantity", o.Quantity);
  ReadField(j, "subtotalAmount", o.SubtotalAmount);
  ReadField(j, "taxAmount", o.TaxAmount);
  ReadField(j, "discountAmount", o.DiscountAmount);
  ReadField(j, "totalAmount", o.TotalAmount);
  ReadField(j, "productName", o.ProductName);
  ReadField(j, "variantName", o.VariantName);
  ReadField(j, "createdAt", o.CreatedAt);
}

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

const char* const kOrderRefundColumns =
    "id, order_id, license_id, shift_id, created_by_user_id, mode, status, reason, note, "
    "idempotency_key, subtotal_amount, tax_amount, discount_amount, total_amount, created_at, updated_at";
const char* const kOrderRefundInsert =
    "INSERT INTO order_refunds ("
    "id, order_id, license_id, shift_id, created_by_user_id, mode, status, reason, note, "
    "idempotency_key, subtotal_amount, tax_amount, discount_amount, total_amount, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

OrderRefund OrderRefundFromRow(const db::Row& r, int offset) {
  OrderRefund o;
  o.ID = r.Text(offset);
  o.OrderID = r.Text(offset + 1);
  o.LicenseID = r.Int(offset + 2);
  o.ShiftID = r.Text(offset + 3);
  o.CreatedByUserID = r.Text(offset + 4);
  o.Mode = r.Text(offset + 5);
  o.Status = r.Text(offset + 6);
  o.Reason = r.Text(offset + 7);
  o.Note = r.OptText(offset + 8);
  o.IdempotencyKey = r.Text(offset + 9);
  o.SubtotalAmount = r.Int(offset + 10);
  o.TaxAmount = r.Int(offset + 11);
  o.DiscountAmount = r.Int(offset + 12);
  o.TotalAmount = r.Int(offset + 13);
  o.CreatedAt = r.TimeAt(offset + 14);
  o.UpdatedAt = r.TimeAt(offset + 15);
  return o;
}

db::Params OrderRefundParams(OrderRefund& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.OrderID,
      o.LicenseID,
      o.ShiftID,
      o.CreatedByUserID,
      o.Mode,
      o.Status,
      o.Reason,
      o.Note,
      o.IdempotencyKey,
      o.SubtotalAmount,
      o.TaxAmount,
      o.DiscountAmount,
      o.TotalAmount,
      o.CreatedAt,
      o.UpdatedAt,
  };
}

Json ToJson(const OrderRefund& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["orderId"] = o.OrderID;
  j["licenseId"] = o.LicenseID;
  j["shiftId"] = o.ShiftID;
  j["createdByUserId"] = o.CreatedByUserID;
  j["mode"] = o.Mode;
  j["status"] = o.Status;
  j["reason"] = o.Reason;
  if (o.Note && !o.Note->empty()) j["note"] = *o.Note;
  j["idempotencyKey"] = o.IdempotencyKey;
  j["subtotalAmount"] = o.SubtotalAmount;
  j["taxAmount"] = o.TaxAmount;
  j["discountAmount"] = o.DiscountAmount;
  j["totalAmount"] = o.TotalAmount;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  if (o.Order) j["order"] = ToJson(*o.Order);
  if (!o.Lines.empty()) j["lines"] = ToJson(o.Lines);
  return j;
}

void ReadJson(const Json& j, OrderRefund& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "orderId", o.OrderID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "shiftId", o.ShiftID);
  ReadField(j, "createdByUserId", o.CreatedByUserID);
  ReadField(j, "mode", o.Mode);
  ReadField(j, "status", o.Status);
  ReadField(j, "reason", o.Reason);
  ReadField(j, "note", o.Note);
  ReadField(j, "idempotencyKey", o.IdempotencyKey);
  ReadField(j, "subtotalAmount", o.SubtotalAmount);
  ReadField(j, "taxAmount", o.TaxAmount);
  ReadField(j, "discountAmount", o.DiscountAmount);
  ReadField(j, "totalAmount", o.TotalAmount);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
  ReadField(j, "order", o.Order);
  ReadField(j, "lines", o.Lines);
}

OrderRefund OrderRefundFromJson(const Json& j) {
  OrderRefund o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
