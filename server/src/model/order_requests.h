#pragma once
// Bodies and answers of the order, payment, refund and void endpoints. All money is in minor
// units. A missing key leaves a plain field at its zero value; optional fields tell an absent
// key or JSON null (nullopt) from a given value. Reading a value of the wrong kind throws with
// the key's name, which the handlers pass on as the decoder's description.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/types.h"
#include "util/json.h"

namespace pos::model {

// One add-on of a requested line. Handlers take ID as the add-on's identifier when AddonID
// is empty.
struct CreateOrderAddon {
  std::string ID;
  std::string AddonID;
  int64_t Quantity = 0;
};
const Record<CreateOrderAddon>& CreateOrderAddonRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const CreateOrderAddon& o);
void ReadJson(const Json& j, CreateOrderAddon& o);

// One requested order line (create, quote, edit and added items). The JSON tells a price of
// 0 that was sent from a price left out: PriceProvided is true exactly when "price" held a
// number, and "price" is written back when PriceProvided is set or Price is not 0.
struct CreateOrderItem {
  std::string ID;  // edits reuse it; creation and added items ignore it
  std::string ProductID;
  std::optional<std::string> VariantID;
  int64_t Quantity = 0;
  int64_t Price = 0;
  bool PriceProvided = false;  // never a JSON key
  std::vector<CreateOrderAddon> Addons;
};
const Record<CreateOrderItem>& CreateOrderItemRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const CreateOrderItem& o);
void ReadJson(const Json& j, CreateOrderItem& o);

// A payment taken with a new or edited order. An empty ShiftID means the order's shift.
struct CreateOrderPayment {
  bool SettleRemaining = false;  // pay exactly the order's open balance
  int64_t Amount = 0;
  std::optional<int64_t> TenderAmount;  // cash handed over
  std::string PaymentMethod;
  std::optional<std::string> TransactionRef;
  std::optional<std::string> TakenByUserID;
  std::string ShiftID;
  std::optional<std::string> Note;
  // A till's retry of the same creation under this key answers the first order again.
  std::optional<std::string> IdempotencyKey;
};
const Record<CreateOrderPayment>& CreateOrderPaymentRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const CreateOrderPayment& o);
void ReadJson(const Json& j, CreateOrderPayment& o);

// Body of an order creation. LicenseID is accepted and never used: the account always comes
// from the authenticated request. Items is nullopt when the key is absent or null; a given
// empty list stays an empty list.
struct CreateOrderRequest {
  std::string OnlineOrderID;  // the cloud online order this order imports (a UUID)
  std::optional<std::string> CustomerID;
  std::string OrderType;
  std::string OrderChannel;
  std::string OrderContext;
  std::optional<std::string> TableID;
  std::optional<FlexibleInt> GuestCount;
  std::string OpenedByUserID;
  std::string ShiftID;
  std::optional<std::string> OrderNotes;
  std::optional<FlexibleInt> LicenseID;
  std::optional<std::string> DeliveryPersonID;
  std::optional<int64_t> DiscountAmount;
  std::optional<int64_t> RoundingAmount;
  std::optional<bool> ApplyRounding;
  std::optional<double> DiscountPercent;
  std::optional<int64_t> ExpectedGrandTotal;
  bool SkipKOT = false;
  std::optional<int64_t> DeliveryFee;
  std::optional<std::vector<CreateOrderItem>> Items;
  std::vector<CreateOrderPayment> Payments;
  // Keys the creation itself, with or without payments: a till's retry under the same key with
  // the same body is answered with the first order, another body under it is refused (409).
  std::optional<std::string> IdempotencyKey;
};
const Record<CreateOrderRequest>& CreateOrderRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const CreateOrderRequest& o);
void ReadJson(const Json& j, CreateOrderRequest& o);

// Body of a price quote: every key of the creation body at the top level, and the stored
// order that the quote re-prices when editing.
struct QuoteOrderRequest : CreateOrderRequest {
  std::string OrderID;
};
const Record<QuoteOrderRequest>& QuoteOrderRequestRecord();  // the creation body's fields, then "orderId"
Json ToJson(const QuoteOrderRequest& o);
void ReadJson(const Json& j, QuoteOrderRequest& o);

// Body of an order edit; absent or null keys leave the stored values.
struct UpdateOrderRequest {
  std::optional<std::string> CustomerID;
  std::string OrderType;
  std::string OrderChannel;
  std::string OrderContext;
  std::optional<std::string> TableID;
  std::optional<FlexibleInt> GuestCount;
  std::optional<std::string> OrderNotes;
  std::optional<std::string> DeliveryPersonID;
  std::optional<int64_t> DiscountAmount;
  std::optional<int64_t> RoundingAmount;
  std::optional<bool> ApplyRounding;
  std::optional<double> DiscountPercent;
  std::optional<int64_t> ExpectedGrandTotal;
  bool SkipKOT = false;
  std::optional<std::vector<CreateOrderItem>> Items;
  std::vector<CreateOrderPayment> Payments;
};
const Record<UpdateOrderRequest>& UpdateOrderRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const UpdateOrderRequest& o);
void ReadJson(const Json& j, UpdateOrderRequest& o);

// Body of a payment added to a stored order. A retry with the same IdempotencyKey is answered
// without taking the payment twice ("idempotencyKey", left out when empty).
struct CreatePaymentRequest {
  int64_t Amount = 0;
  std::optional<int64_t> TenderAmount;
  std::string PaymentMethod;
  std::optional<std::string> TransactionRef;
  std::optional<std::string> TakenByUserID;
  std::string ShiftID;
  std::optional<std::string> Note;
  std::string IdempotencyKey;
};
const Record<CreatePaymentRequest>& CreatePaymentRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const CreatePaymentRequest& o);
void ReadJson(const Json& j, CreatePaymentRequest& o);

struct UpdateOrderStatusRequest {
  std::string Status;
};
const Record<UpdateOrderStatusRequest>& UpdateOrderStatusRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const UpdateOrderStatusRequest& o);
void ReadJson(const Json& j, UpdateOrderStatusRequest& o);

// One returned line of an item-return refund.
struct RefundOrderItemLine {
  std::string OrderItemID;
  int64_t Quantity = 0;
};
const Record<RefundOrderItemLine>& RefundOrderItemLineRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const RefundOrderItemLine& o);
void ReadJson(const Json& j, RefundOrderItemLine& o);

struct RefundOrderRequest {
  std::string Mode;
  std::string ShiftID;
  std::string CreatedByUserID;
  std::string Reason;
  std::optional<std::string> Note;
  std::string IdempotencyKey;
  int64_t Amount = 0;  // of an amount-only refund
  std::vector<RefundOrderItemLine> Items;
};
const Record<RefundOrderRequest>& RefundOrderRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const RefundOrderRequest& o);
void ReadJson(const Json& j, RefundOrderRequest& o);

struct VoidOrderRequest {
  std::optional<std::string> Reason;
  std::optional<std::string> VoidedByUserID;
  std::string ShiftID;
  std::optional<std::string> Note;
  std::string IdempotencyKey;
};
const Record<VoidOrderRequest>& VoidOrderRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const VoidOrderRequest& o);
void ReadJson(const Json& j, VoidOrderRequest& o);

struct VoidPaymentRequest {
  std::string ShiftID;
  std::string VoidedByUserID;
  std::string Reason;
  std::optional<std::string> Note;
  std::string IdempotencyKey;
};
const Record<VoidPaymentRequest>& VoidPaymentRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const VoidPaymentRequest& o);
void ReadJson(const Json& j, VoidPaymentRequest& o);

// A product with the summed quantity ordered; the field Quantity travels as "totalQuantity".
struct MostOrderedItem {
  std::string ProductID;
  std::string ProductName;
  int64_t Quantity = 0;
};
const Record<MostOrderedItem>& MostOrderedItemRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const MostOrderedItem& o);
void ReadJson(const Json& j, MostOrderedItem& o);

}  // namespace pos::model
