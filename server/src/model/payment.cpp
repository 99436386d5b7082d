/*
 * Describes payments, refunds and refund lines once each as a Record, and derives the table
 * columns, SQL text, row reading, parameter binding and JSON form from it. A field added to or
 * moved within one of these lists therefore changes several of these together. Each record is
 * built on first use and then kept, and both the table functions and the namespace constants can
 * start that build, so their order here doesn't matter. Refund lines belong to a refund through
 * refund_id, while payments and refunds point to orders.
 */
#include "model/payment.h"

#include "model/fields.h"
#include "model/record.h"
#include "model/order.h"
#include "util/ids.h"

namespace pos::model {

// Takes the columns from PaymentRecord and adds what a single field can't express, the foreign key
// and the indexes. Since order_id refers to orders, the order has to be stored before its
// payments.
const db::TableDef& PaymentTable() {
  // The idempotency key is unique over the whole table, not per license_id as it is for refunds,
  // so the key "k1" fits here once across all accounts. The index on reversed_payment_id isn't
  // unique, so several rows may reverse parts of one payment. That column has no foreign key here;
  // pointing it at a stored payment is left to the code that writes it.
  static const db::TableDef t = PaymentRecord()
                                    .Declare()
                                    .ForeignKey("fk_orders_payments", {"order_id"}, "orders")
                                    .IndexOn("idx_order_payment", {"order_id"})
                                    .IndexOn("idx_payments_payment_method", {"payment_method"})
                                    .IndexOn("idx_payments_status", {"status"})
                                    .IndexOn("idx_payments_kind", {"kind"})
                                    // A cash payment has no card reference and reverses
                                    // nothing: these hold only the payments that do.
                                    .IndexOn("idx_payments_transaction_ref", {"transaction_ref"}, true,
                                             "transaction_ref IS NOT NULL")
                                    .IndexOn("idx_payments_reversed_payment_id", {"reversed_payment_id"}, false,
                                             "reversed_payment_id IS NOT NULL")
                                    .IndexOn("idx_payment_idempotency", {"idempotency_key"}, true)
                                    .IndexOn("idx_payments_paid_at", {"paid_at"})
                                    .IndexOn("idx_payments_taken_by_user_id", {"taken_by_user_id"})
                                    .IndexOn("idx_payment_license_shift", {"license_id", "shift_id"})
                                    .IndexOn("idx_payments_license_id_created_at", {"license_id", "created_at"});
  return t;
}

// The order of the list is the column order that the insert, the parameters and PaymentFromRow
// share. A new column also means raising kPaymentColumnCount, which is 26 for the 26 Col entries;
// the JsonKey entry doesn't count. SettleRemaining isn't listed, so it is neither stored nor part
// of a payment's JSON.
const Record<Payment>& PaymentRecord() {
  // The amount check covers refunds and voids too: giving back 500 is a row with amount 500 and
  // its own kind, and -500 is refused, so a sum must take the direction from kind. In SQL a check
  // passes on NULL, so a payment without tender_amount is accepted. kBlankAsNull matters for
  // transaction_ref and idempotency_key because both have unique indexes, where two empty strings
  // would clash but two NULLs don't.
  static const Record<Payment> r(
      "payments",
      {
          Col<&Payment::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&Payment::OrderID>("order_id", "orderId").Type("text").NotNull(),
          Col<&Payment::Amount>("amount", "amount").Type("integer").NotNull().Check("amount > 0"),
          Col<&Payment::TenderAmount>("tender_amount", "tenderAmount", kOmitEmpty)
              .Type("integer")
              .Check("tender_amount >= 0"),
          Col<&Payment::ChangeAmount>("change_amount", "changeAmount")
              .Type("integer")
              .Default("0")
              .Check("change_amount >= 0"),
          Col<&Payment::PaymentMethod>("payment_method", "paymentMethod").Type("text").NotNull(),
          Col<&Payment::Status>("status", "status").Type("text").NotNull(),
          Col<&Payment::Kind>("kind", "kind").Type("text").NotNull(),
          Col<&Payment::TransactionRef>("transaction_ref", "transactionRef", kOmitEmpty | kBlankAsNull).Type("text"),
          Col<&Payment::ReversedPaymentID>("reversed_payment_id", "reversedPaymentId", kOmitEmpty).Type("text"),
          Col<&Payment::IdempotencyKey>("idempotency_key", "idempotencyKey", kOmitEmpty | kBlankAsNull).Type("text"),
          Col<&Payment::PaidAt>("paid_at", "paidAt").Type("datetime").NotNull(),
          Col<&Payment::RefundedAmount>("refunded_amount", "refundedAmount")
              .Type("integer")
              .Default("0")
              .Check("refunded_amount >= 0"),
          Col<&Payment::RefundedAt>("refunded_at", "refundedAt", kOmitNull).Type("datetime"),
          Col<&Payment::RefundReason>("refund_reason", "refundReason", kOmitEmpty).Type("text"),
          Col<&Payment::Reason>("reason", "reason", kOmitEmpty).Type("text"),
          Col<&Payment::Currency>("currency", "currency").Type("text").Default("'AED'"),
          Col<&Payment::ExchangeRate>("exchange_rate", "exchangeRate", kOmitEmpty).Type("real"),
          Col<&Payment::GatewayResponse>("gateway_response", "gatewayResponse", kOmitEmpty).Type("text"),
          Col<&Payment::TakenByUserID>("taken_by_user_id", "takenByUserId", kOmitEmpty).Type("text"),
          Col<&Payment::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&Payment::ShiftID>("shift_id", "shiftId").Type("text").NotNull(),
          Col<&Payment::Note>("note", "note", kOmitEmpty).Type("text"),
          Col<&Payment::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&Payment::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
          // Last, where adding it to a stored table puts it; no check, so that the table gains
          // it in place instead of being copied.
          Col<&Payment::WalletAmount>("wallet_amount", "walletAmount", kOmitNull).Type("integer"),
          JsonKey<&Payment::Order>("order", kOmitNull),
      });
  return r;
}

// Set during static initialisation, so a static initialiser in another source file must not use
// it: it may still be null there. The pointer also needs Columns() to hand out a string that the
// record keeps, as a temporary one would leave it dangling.
const char* const kPaymentColumns = PaymentRecord().Columns().c_str();
const char* const kPaymentInsert = PaymentRecord().Insert().c_str();
// The offset is the index of the payment's first column in the row. If a query selects the 16
// refund columns and then the 26 payment columns, the payment is read with offset 16. Order is no
// column, so it has to be loaded separately.
Payment PaymentFromRow(const db::Row& r, int offset) { return PaymentRecord().FromRow(r, offset); }
// Takes the payment by non-const reference because the generated ID and the times are written back
// into it, so the caller can use o.ID right after binding.
db::Params PaymentParams(Payment& o, Time now) { return PaymentRecord().Params(o, now); }
Json ToJson(const Payment& o) { return PaymentRecord().ToJson(o); }
void ReadJson(const Json& j, Payment& o) { PaymentRecord().ReadJson(j, o); }
Payment PaymentFromJson(const Json& j) {
  // Starts from the struct's defaults, such as Currency "AED" and Amount 0, before the JSON is
  // read over them.
  Payment o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& OrderRefundLineTable() {
  // Only refund_id is a foreign key, so the refund's row has to go in before its lines.
  // order_item_id is merely indexed.
  static const db::TableDef t = OrderRefundLineRecord()
                                    .Declare()
                                    .ForeignKey("fk_order_refunds_lines", {"refund_id"}, "order_refunds")
                                    .IndexOn("idx_refund_line_refund", {"refund_id"})
                                    .IndexOn("idx_order_refund_lines_order_item_id", {"order_item_id"})
                                    .IndexOn("idx_order_refund_lines_license_id", {"license_id"});
  return t;
}

const Record<OrderRefundLine>& OrderRefundLineRecord() {
  // The checks look at each amount alone and don't tie the total to its parts: with subtotal 1000,
  // discount 100 and tax 45, the table takes 945 but any other total from 0 up as well. The code
  // that builds the line has to keep the sums right. order_item_id may be null, and the line
  // carries its own product and variant names.
  static const Record<OrderRefundLine> r(
      "order_refund_lines",
      {
          Col<&OrderRefundLine::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&OrderRefundLine::RefundID>("refund_id", "refundId").Type("text").NotNull(),
          Col<&OrderRefundLine::OrderItemID>("order_item_id", "orderItemId", kOmitEmpty).Type("text"),
          Col<&OrderRefundLine::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&OrderRefundLine::Quantity>("quantity", "quantity").Type("integer").Default("0").Check("quantity >= 0"),
          Col<&OrderRefundLine::SubtotalAmount>("subtotal_amount", "subtotalAmount")
              .Type("integer")
              .Default("0")
              .Check("subtotal_amount >= 0"),
          Col<&OrderRefundLine::TaxAmount>("tax_amount", "taxAmount")
              .Type("integer")
              .Default("0")
              .Check("tax_amount >= 0"),
          Col<&OrderRefundLine::DiscountAmount>("discount_amount", "discountAmount")
              .Type("integer")
              .Default("0")
              .Check("discount_amount >= 0"),
          Col<&OrderRefundLine::TotalAmount>("total_amount", "totalAmount")
              .Type("integer")
              .NotNull()
              .Check("total_amount >= 0"),
          Col<&OrderRefundLine::ProductName>("product_name", "productName", kOmitEmpty).Type("text"),
          Col<&OrderRefundLine::VariantName>("variant_name", "variantName", kOmitEmpty).Type("text"),
          Col<&OrderRefundLine::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
      });
  return r;
}

const char* const kOrderRefundLineColumns = OrderRefundLineRecord().Columns().c_str();
const char* const kOrderRefundLineInsert = OrderRefundLineRecord().Insert().c_str();
OrderRefundLine OrderRefundLineFromRow(const db::Row& r, int offset) { return OrderRefundLineRecord().FromRow(r, offset); }
// RefundID isn't generated here, unlike ID. It must already hold the refund's ID, which
// OrderRefundParams fills in when it is empty, so bind the refund first.
db::Params OrderRefundLineParams(OrderRefundLine& o, Time now) { return OrderRefundLineRecord().Params(o, now); }
Json ToJson(const OrderRefundLine& o) { return OrderRefundLineRecord().ToJson(o); }
void ReadJson(const Json& j, OrderRefundLine& o) { OrderRefundLineRecord().ReadJson(j, o); }
OrderRefundLine OrderRefundLineFromJson(const Json& j) {
  OrderRefundLine o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& OrderRefundTable() {
  // The unique index pairs the key with the account: accounts 1 and 2 may both store "k1", but a
  // second "k1" for account 1 is refused by the database.
  static const db::TableDef t = OrderRefundRecord()
                                    .Declare()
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
  // idempotency_key is NOT NULL and has no kBlankAsNull, so an empty key counts as a value and an
  // account can store it only once. total_amount may be 0, unlike a payment's amount, so a void
  // that moves no money can have a refund row but no payment row. Order and Lines are JSON keys
  // only; storing a refund's columns doesn't store its lines.
  static const Record<OrderRefund> r(
      "order_refunds",
      {
          Col<&OrderRefund::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&OrderRefund::OrderID>("order_id", "orderId").Type("text").NotNull(),
          Col<&OrderRefund::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&OrderRefund::ShiftID>("shift_id", "shiftId").Type("text").NotNull(),
          Col<&OrderRefund::CreatedByUserID>("created_by_user_id", "createdByUserId").Type("text").NotNull(),
          Col<&OrderRefund::Mode>("mode", "mode").Type("text").NotNull(),
          Col<&OrderRefund::Status>("status", "status").Type("text").NotNull().Default("'completed'"),
          Col<&OrderRefund::Reason>("reason", "reason").Type("text").NotNull(),
          Col<&OrderRefund::Note>("note", "note", kOmitEmpty).Type("text"),
          Col<&OrderRefund::IdempotencyKey>("idempotency_key", "idempotencyKey").Type("text").NotNull(),
          Col<&OrderRefund::SubtotalAmount>("subtotal_amount", "subtotalAmount")
              .Type("integer")
              .Default("0")
              .Check("subtotal_amount >= 0"),
          Col<&OrderRefund::TaxAmount>("tax_amount", "taxAmount").Type("integer").Default("0").Check("tax_amount >= 0"),
          Col<&OrderRefund::DiscountAmount>("discount_amount", "discountAmount")
              .Type("integer")
              .Default("0")
              .Check("discount_amount >= 0"),
          Col<&OrderRefund::TotalAmount>("total_amount", "totalAmount")
              .Type("integer")
              .NotNull()
              .Check("total_amount >= 0"),
          Col<&OrderRefund::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&OrderRefund::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
          JsonKey<&OrderRefund::Order>("order", kOmitNull),
          JsonKey<&OrderRefund::Lines>("lines", kOmitEmpty),
      });
  return r;
}

const char* const kOrderRefundColumns = OrderRefundRecord().Columns().c_str();
const char* const kOrderRefundInsert = OrderRefundRecord().Insert().c_str();
// Lines comes back empty, since it isn't a column; the reading code fills it from
// order_refund_lines by refund_id.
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
