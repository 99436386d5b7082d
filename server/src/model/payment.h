#pragma once
// Payments and refunds of orders.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/schema.h"
#include "model/types.h"
#include "util/json.h"
#include "util/timeutil.h"

namespace pos::model {

struct Order;

// One money movement on an order: a payment, a refund or a void reversal.
struct Payment {
  std::string ID;
  std::string OrderID;
  int64_t Amount = 0;
  std::optional<int64_t> TenderAmount;
  int64_t ChangeAmount = 0;
  std::string PaymentMethod;
  std::string Status;
  std::string Kind;
  std::optional<std::string> TransactionRef;
  std::optional<std::string> ReversedPaymentID;
  std::optional<std::string> IdempotencyKey;
  Time PaidAt{};
  int64_t RefundedAmount = 0;
  std::optional<Time> RefundedAt;
  std::optional<std::string> RefundReason;
  std::optional<std::string> Reason;
  std::string Currency = "AED";
  std::optional<double> ExchangeRate;
  std::optional<std::string> GatewayResponse;
  std::optional<std::string> TakenByUserID;
  int64_t LicenseID = 0;
  std::string ShiftID;
  std::optional<std::string> Note;
  Time CreatedAt{};
  Time UpdatedAt{};
  // Of a credit payment: the part the customer's wallet balance covered when it was taken; the
  // rest is what the customer owes since. Unknown (null) for payments taken before it was kept.
  std::optional<int64_t> WalletAmount;

  // Related records, present only when the reading code loaded them.
  std::shared_ptr<model::Order> Order;

  // The payment request asks to settle the whole remaining balance.
  bool SettleRemaining = false;
};

const db::TableDef& PaymentTable();
const Record<Payment>& PaymentRecord();  // its fields; everything below derives from them
extern const char* const kPaymentColumns;  // 26 columns, in table order
inline constexpr int kPaymentColumnCount = 26;
extern const char* const kPaymentInsert;
Payment PaymentFromRow(const db::Row& r, int offset = 0);
// Values for kPaymentColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params PaymentParams(Payment& o, Time now);
Json ToJson(const Payment& o);
void ReadJson(const Json& j, Payment& o);
Payment PaymentFromJson(const Json& j);

// One refunded quantity and amount of an order item within a refund.
struct OrderRefundLine {
  std::string ID;
  std::string RefundID;
  std::optional<std::string> OrderItemID;
  int64_t LicenseID = 0;
  int64_t Quantity = 0;
  int64_t SubtotalAmount = 0;
  int64_t TaxAmount = 0;
  int64_t DiscountAmount = 0;
  int64_t TotalAmount = 0;
  std::optional<std::string> ProductName;
  std::optional<std::string> VariantName;
  Time CreatedAt{};
};

const db::TableDef& OrderRefundLineTable();
const Record<OrderRefundLine>& OrderRefundLineRecord();  // its fields; everything below derives from them
extern const char* const kOrderRefundLineColumns;  // 12 columns, in table order
inline constexpr int kOrderRefundLineColumnCount = 12;
extern const char* const kOrderRefundLineInsert;
OrderRefundLine OrderRefundLineFromRow(const db::Row& r, int offset = 0);
// Values for kOrderRefundLineColumns, in order; fills ID when it is empty, CreatedAt when zero.
db::Params OrderRefundLineParams(OrderRefundLine& o, Time now);
Json ToJson(const OrderRefundLine& o);
void ReadJson(const Json& j, OrderRefundLine& o);
OrderRefundLine OrderRefundLineFromJson(const Json& j);

// One refund or void of an order with its totals; unique per account and idempotency key.
struct OrderRefund {
  std::string ID;
  std::string OrderID;
  int64_t LicenseID = 0;
  std::string ShiftID;
  std::string CreatedByUserID;
  std::string Mode;
  std::string Status = "completed";
  std::string Reason;
  std::optional<std::string> Note;
  std::string IdempotencyKey;
  int64_t SubtotalAmount = 0;
  int64_t TaxAmount = 0;
  int64_t DiscountAmount = 0;
  int64_t TotalAmount = 0;
  Time CreatedAt{};
  Time UpdatedAt{};

  // Related records, present only when the reading code loaded them.
  std::shared_ptr<model::Order> Order;
  std::vector<model::OrderRefundLine> Lines;
};

const db::TableDef& OrderRefundTable();
const Record<OrderRefund>& OrderRefundRecord();  // its fields; everything below derives from them
extern const char* const kOrderRefundColumns;  // 16 columns, in table order
inline constexpr int kOrderRefundColumnCount = 16;
extern const char* const kOrderRefundInsert;
OrderRefund OrderRefundFromRow(const db::Row& r, int offset = 0);
// Values for kOrderRefundColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params OrderRefundParams(OrderRefund& o, Time now);
Json ToJson(const OrderRefund& o);
void ReadJson(const Json& j, OrderRefund& o);
OrderRefund OrderRefundFromJson(const Json& j);

// Values of payments.payment_method.
inline constexpr const char* kPaymentMethodCash = "cash";
inline constexpr const char* kPaymentMethodCard = "card";
inline constexpr const char* kPaymentMethodBank = "bank";
inline constexpr const char* kPaymentMethodCredit = "credit";
inline constexpr const char* kPaymentMethodWallet = "wallet";
inline constexpr const char* kPaymentMethodGiftCard = "gift_card";
inline constexpr const char* kPaymentMethodThirdParty = "third_party";

// Values of payments.status and order_refunds.status.
inline constexpr const char* kPaymentStatusCompleted = "completed";

// Values of payments.kind.
inline constexpr const char* kPaymentKindPayment = "payment";
inline constexpr const char* kPaymentKindRefund = "refund";
inline constexpr const char* kPaymentKindVoid = "void";

// Values of order_refunds.mode.
inline constexpr const char* kOrderRefundModeAmountOnly = "amount_only";
inline constexpr const char* kOrderRefundModeItemReturn = "item_return";
inline constexpr const char* kOrderRefundModeOrderVoid = "order_void";

}  // namespace pos::model
