/*
 * Translates order, payment, refund and void request bodies, and a most-ordered-product entry,
 * between JSON and their structs. Each struct has one field table, built on first use, which ties
 * members to JSON keys; its ToJson and ReadJson both go through that table, so writing and reading
 * cannot drift apart on a key's name. Only an item's price and add-ons need hand-written hooks,
 * because a plain member cannot tell a price of 0 from one that was not given. The creation body's
 * fields come from a template so that the quote body can reuse them and add its own key.
 */
#include "model/order_requests.h"

#include "model/fields.h"
#include "model/record.h"

namespace pos::model {

// The table is a function-local static: the language builds it once, on the first call, even when
// several threads arrive together. Later calls return a reference to the same object, so callers
// share it and must not expect a copy. The other record functions below work the same way.
const Record<CreateOrderAddon>& CreateOrderAddonRecord() {
  static const Record<CreateOrderAddon> r(nullptr, {
      JsonKey<&CreateOrderAddon::ID>("id"),
      JsonKey<&CreateOrderAddon::AddonID>("addonId"),
      JsonKey<&CreateOrderAddon::Quantity>("quantity"),
  });
  return r;
}

// Neither direction names a key itself. To add or rename one, change the record above and both
// follow.
Json ToJson(const CreateOrderAddon& o) { return CreateOrderAddonRecord().ToJson(o); }
void ReadJson(const Json& j, CreateOrderAddon& o) { CreateOrderAddonRecord().ReadJson(j, o); }

namespace order_requests {

// A price of 0 is sent only when the caller gave it; reading notes whether it was given.
void WritePriceWhenGiven(Json& j, const char* key, const CreateOrderItem& o) {
  // Three cases: a price of 450 is written whether or not the flag is set; 0 with the flag set is
  // written as 0; 0 without it leaves the key out. Dropping the flag test would turn a
  // deliberately free item into one with no price given.
  if (o.PriceProvided || o.Price != 0) j[key] = o.Price;
}

// The flag exists only on the struct and has no JSON key, so this hook is what sets it when a body
// is read. An item filled in by code must set the flag itself if its price of 0 is meant.
void ReadPriceAndWhetherGiven(const Json& j, const char* key, CreateOrderItem& o) {
  // Reading into an optional first keeps absence apart from zero, which reading straight into the
  // integer would lose.
  std::optional<int64_t> price;
  ReadField(j, key, price);
  // A price of 0 in the body gives true and 0; an optional left empty gives false and 0. The
  // amounts are equal, so later code has to look at the flag to tell them apart. Both members are
  // assigned on each run, so nothing survives from an earlier read into the same object.
  o.PriceProvided = price.has_value();
  o.Price = price.value_or(0);
}

// No add-ons are sent as null.
void WriteAddonsOrNull(Json& j, const char* key, const CreateOrderItem& o) {
  // The key is written in either case: an item without add-ons carries an explicit null, not an
  // empty array and not a missing key.
  j[key] = o.Addons.empty() ? Json(nullptr) : JsonOf(o.Addons);
}

}  // namespace order_requests

// Price replaces both directions with hooks, since its flag has to be kept in step. Add-ons
// replace only the writing; reading them stays with the field's normal handling.
const Record<CreateOrderItem>& CreateOrderItemRecord() {
  static const Record<CreateOrderItem> r(
      nullptr, {
                   JsonKey<&CreateOrderItem::ID>("id", kOmitEmpty),
                   JsonKey<&CreateOrderItem::ProductID>("productId"),
                   JsonKey<&CreateOrderItem::VariantID>("variantId"),
                   JsonKey<&CreateOrderItem::Quantity>("quantity"),
                   JsonKey<&CreateOrderItem::Price>("price")
                       .WrittenBy(order_requests::WritePriceWhenGiven)
                       .ReadBy(order_requests::ReadPriceAndWhetherGiven),
                   JsonKey<&CreateOrderItem::Addons>("addons").WrittenBy(order_requests::WriteAddonsOrNull),
               });
  return r;
}

Json ToJson(const CreateOrderItem& o) { return CreateOrderItemRecord().ToJson(o); }
void ReadJson(const Json& j, CreateOrderItem& o) { CreateOrderItemRecord().ReadJson(j, o); }

// A payment sent inside an order body. It differs from the separate payment body further down by
// the settleRemaining key and by how an idempotency key that is not set is left out.
const Record<CreateOrderPayment>& CreateOrderPaymentRecord() {
  static const Record<CreateOrderPayment> r(nullptr, {
      JsonKey<&CreateOrderPayment::SettleRemaining>("settleRemaining", kOmitEmpty),
      JsonKey<&CreateOrderPayment::Amount>("amount"),
      JsonKey<&CreateOrderPayment::TenderAmount>("tenderAmount", kOmitNull),
      JsonKey<&CreateOrderPayment::PaymentMethod>("paymentMethod"),
      JsonKey<&CreateOrderPayment::TransactionRef>("transactionRef", kOmitNull),
      JsonKey<&CreateOrderPayment::TakenByUserID>("takenByUserId", kOmitNull),
      JsonKey<&CreateOrderPayment::ShiftID>("shiftId"),
      JsonKey<&CreateOrderPayment::Note>("note", kOmitNull),
      JsonKey<&CreateOrderPayment::IdempotencyKey>("idempotencyKey", kOmitNull),
  });
  return r;
}

Json ToJson(const CreateOrderPayment& o) { return CreateOrderPaymentRecord().ToJson(o); }
void ReadJson(const Json& j, CreateOrderPayment& o) { CreateOrderPaymentRecord().ReadJson(j, o); }

namespace order_requests {

// The creation body's fields, for the creation body itself and for the bodies that extend it.
template <class R>
std::vector<Field<R>> CreateOrderRequestFields() {
  // R is the record type the fields are for. A pointer to an inherited member keeps the base class
  // in its type, so R must be passed to each JsonKey for the result to fit a derived body. A key
  // added, renamed or removed here changes creation and quote bodies together.
  return {
      JsonKey<&CreateOrderRequest::OnlineOrderID, R>("onlineOrderId", kOmitEmpty),
      JsonKey<&CreateOrderRequest::CustomerID, R>("customerId"),
      JsonKey<&CreateOrderRequest::OrderType, R>("orderType"),
      JsonKey<&CreateOrderRequest::OrderChannel, R>("orderChannel"),
      JsonKey<&CreateOrderRequest::OrderContext, R>("orderContext"),
      JsonKey<&CreateOrderRequest::TableID, R>("tableId"),
      JsonKey<&CreateOrderRequest::GuestCount, R>("guestCount"),
      JsonKey<&CreateOrderRequest::OpenedByUserID, R>("openedByUserId"),
      JsonKey<&CreateOrderRequest::ShiftID, R>("shiftId"),
      JsonKey<&CreateOrderRequest::OrderNotes, R>("orderNotes"),
      JsonKey<&CreateOrderRequest::LicenseID, R>("licenseId"),
      JsonKey<&CreateOrderRequest::DeliveryPersonID, R>("deliveryPersonId"),
      JsonKey<&CreateOrderRequest::DiscountAmount, R>("discountAmount"),
      JsonKey<&CreateOrderRequest::RoundingAmount, R>("roundingAmount"),
      JsonKey<&CreateOrderRequest::ApplyRounding, R>("applyRounding", kOmitNull),
      JsonKey<&CreateOrderRequest::DiscountPercent, R>("discountPercent", kOmitNull),
      JsonKey<&CreateOrderRequest::ExpectedGrandTotal, R>("expectedGrandTotal", kOmitNull),
      JsonKey<&CreateOrderRequest::SkipKOT, R>("skipKot", kOmitEmpty),
      JsonKey<&CreateOrderRequest::DeliveryFee, R>("deliveryFee", kOmitNull),
      JsonKey<&CreateOrderRequest::Items, R>("items"),
      JsonKey<&CreateOrderRequest::Payments, R>("payments", kOmitEmpty),
      JsonKey<&CreateOrderRequest::IdempotencyKey, R>("idempotencyKey", kOmitNull),
  };
}

}  // namespace order_requests

// Uses the shared list unchanged; a key meant for creation alone cannot go into that list without
// reaching quotes too.
const Record<CreateOrderRequest>& CreateOrderRequestRecord() {
  static const Record<CreateOrderRequest> r(nullptr, order_requests::CreateOrderRequestFields<CreateOrderRequest>());
  return r;
}

Json ToJson(const CreateOrderRequest& o) { return CreateOrderRequestRecord().ToJson(o); }
void ReadJson(const Json& j, CreateOrderRequest& o) { CreateOrderRequestRecord().ReadJson(j, o); }

const Record<QuoteOrderRequest>& QuoteOrderRequestRecord() {
  // The lambda is called on the spot, so the list is extended before the record is constructed
  // from it, and this happens only once.
  static const Record<QuoteOrderRequest> r(nullptr, [] {
    auto fields = order_requests::CreateOrderRequestFields<QuoteOrderRequest>();
    // This member belongs to the quote body itself, so its pointer already names the right type
    // and no second argument is needed.
    fields.push_back(JsonKey<&QuoteOrderRequest::OrderID>("orderId", kOmitEmpty));
    return fields;
  }());
  return r;
}

Json ToJson(const QuoteOrderRequest& o) { return QuoteOrderRequestRecord().ToJson(o); }
void ReadJson(const Json& j, QuoteOrderRequest& o) { QuoteOrderRequestRecord().ReadJson(j, o); }

// A separate list, not built from the creation fields, so a key added there does not appear here.
// It has no keys for the online order, opening user, shift, license, delivery fee or idempotency
// key. Items carry the omit-empty flag here, while the creation body lists them without it.
const Record<UpdateOrderRequest>& UpdateOrderRequestRecord() {
  static const Record<UpdateOrderRequest> r(nullptr, {
      JsonKey<&UpdateOrderRequest::CustomerID>("customerId"),
      JsonKey<&UpdateOrderRequest::OrderType>("orderType"),
      JsonKey<&UpdateOrderRequest::OrderChannel>("orderChannel"),
      JsonKey<&UpdateOrderRequest::OrderContext>("orderContext"),
      JsonKey<&UpdateOrderRequest::TableID>("tableId"),
      JsonKey<&UpdateOrderRequest::GuestCount>("guestCount"),
      JsonKey<&UpdateOrderRequest::OrderNotes>("orderNotes"),
      JsonKey<&UpdateOrderRequest::DeliveryPersonID>("deliveryPersonId"),
      JsonKey<&UpdateOrderRequest::DiscountAmount>("discountAmount"),
      JsonKey<&UpdateOrderRequest::RoundingAmount>("roundingAmount"),
      JsonKey<&UpdateOrderRequest::ApplyRounding>("applyRounding", kOmitNull),
      JsonKey<&UpdateOrderRequest::DiscountPercent>("discountPercent", kOmitNull),
      JsonKey<&UpdateOrderRequest::ExpectedGrandTotal>("expectedGrandTotal", kOmitNull),
      JsonKey<&UpdateOrderRequest::SkipKOT>("skipKot", kOmitEmpty),
      JsonKey<&UpdateOrderRequest::Items>("items", kOmitEmpty),
      JsonKey<&UpdateOrderRequest::Payments>("payments", kOmitEmpty),
  });
  return r;
}

Json ToJson(const UpdateOrderRequest& o) { return UpdateOrderRequestRecord().ToJson(o); }
void ReadJson(const Json& j, UpdateOrderRequest& o) { UpdateOrderRequestRecord().ReadJson(j, o); }

// The idempotency key is flagged omit-empty here, whereas the payment inside an order body flags
// it omit-null.
const Record<CreatePaymentRequest>& CreatePaymentRequestRecord() {
  static const Record<CreatePaymentRequest> r(nullptr, {
      JsonKey<&CreatePaymentRequest::Amount>("amount"),
      JsonKey<&CreatePaymentRequest::TenderAmount>("tenderAmount", kOmitNull),
      JsonKey<&CreatePaymentRequest::PaymentMethod>("paymentMethod"),
      JsonKey<&CreatePaymentRequest::TransactionRef>("transactionRef", kOmitNull),
      JsonKey<&CreatePaymentRequest::TakenByUserID>("takenByUserId", kOmitNull),
      JsonKey<&CreatePaymentRequest::ShiftID>("shiftId"),
      JsonKey<&CreatePaymentRequest::Note>("note", kOmitNull),
      JsonKey<&CreatePaymentRequest::IdempotencyKey>("idempotencyKey", kOmitEmpty),
  });
  return r;
}

Json ToJson(const CreatePaymentRequest& o) { return CreatePaymentRequestRecord().ToJson(o); }
void ReadJson(const Json& j, CreatePaymentRequest& o) { CreatePaymentRequestRecord().ReadJson(j, o); }

const Record<UpdateOrderStatusRequest>& UpdateOrderStatusRequestRecord() {
  static const Record<UpdateOrderStatusRequest> r(nullptr, {
      JsonKey<&UpdateOrderStatusRequest::Status>("status"),
  });
  return r;
}

Json ToJson(const UpdateOrderStatusRequest& o) { return UpdateOrderStatusRequestRecord().ToJson(o); }
void ReadJson(const Json& j, UpdateOrderStatusRequest& o) { UpdateOrderStatusRequestRecord().ReadJson(j, o); }

const Record<RefundOrderItemLine>& RefundOrderItemLineRecord() {
  static const Record<RefundOrderItemLine> r(nullptr, {
      JsonKey<&RefundOrderItemLine::OrderItemID>("orderItemId"),
      JsonKey<&RefundOrderItemLine::Quantity>("quantity"),
  });
  return r;
}

Json ToJson(const RefundOrderItemLine& o) { return RefundOrderItemLineRecord().ToJson(o); }
void ReadJson(const Json& j, RefundOrderItemLine& o) { RefundOrderItemLineRecord().ReadJson(j, o); }

// Amount and items are both flagged omit-empty, so a refund body can be written with just one of
// them next to its mode.
const Record<RefundOrderRequest>& RefundOrderRequestRecord() {
  static const Record<RefundOrderRequest> r(nullptr, {
      JsonKey<&RefundOrderRequest::Mode>("mode"),
      JsonKey<&RefundOrderRequest::ShiftID>("shiftId"),
      JsonKey<&RefundOrderRequest::CreatedByUserID>("createdByUserId"),
      JsonKey<&RefundOrderRequest::Reason>("reason"),
      JsonKey<&RefundOrderRequest::Note>("note", kOmitNull),
      JsonKey<&RefundOrderRequest::IdempotencyKey>("idempotencyKey"),
      JsonKey<&RefundOrderRequest::Amount>("amount", kOmitEmpty),
      JsonKey<&RefundOrderRequest::Items>("items", kOmitEmpty),
  });
  return r;
}

Json ToJson(const RefundOrderRequest& o) { return RefundOrderRequestRecord().ToJson(o); }
void ReadJson(const Json& j, RefundOrderRequest& o) { RefundOrderRequestRecord().ReadJson(j, o); }

// Reason and voiding user are flagged omit-null here, but the payment void below lists both
// without a flag. The two tables look alike and should not be merged without keeping that
// difference.
const Record<VoidOrderRequest>& VoidOrderRequestRecord() {
  static const Record<VoidOrderRequest> r(nullptr, {
      JsonKey<&VoidOrderRequest::Reason>("reason", kOmitNull),
      JsonKey<&VoidOrderRequest::VoidedByUserID>("voidedByUserId", kOmitNull),
      JsonKey<&VoidOrderRequest::ShiftID>("shiftId"),
      JsonKey<&VoidOrderRequest::Note>("note", kOmitNull),
      JsonKey<&VoidOrderRequest::IdempotencyKey>("idempotencyKey"),
  });
  return r;
}

Json ToJson(const VoidOrderRequest& o) { return VoidOrderRequestRecord().ToJson(o); }
void ReadJson(const Json& j, VoidOrderRequest& o) { VoidOrderRequestRecord().ReadJson(j, o); }

const Record<VoidPaymentRequest>& VoidPaymentRequestRecord() {
  static const Record<VoidPaymentRequest> r(nullptr, {
      JsonKey<&VoidPaymentRequest::ShiftID>("shiftId"),
      JsonKey<&VoidPaymentRequest::VoidedByUserID>("voidedByUserId"),
      JsonKey<&VoidPaymentRequest::Reason>("reason"),
      JsonKey<&VoidPaymentRequest::Note>("note", kOmitNull),
      JsonKey<&VoidPaymentRequest::IdempotencyKey>("idempotencyKey"),
  });
  return r;
}

Json ToJson(const VoidPaymentRequest& o) { return VoidPaymentRequestRecord().ToJson(o); }
void ReadJson(const Json& j, VoidPaymentRequest& o) { VoidPaymentRequestRecord().ReadJson(j, o); }

// Quantity is stored under totalQuantity, the one key in these tables that is not simply its
// member's name in JSON casing. Renaming it to match the member would change the JSON that clients
// see.
const Record<MostOrderedItem>& MostOrderedItemRecord() {
  static const Record<MostOrderedItem> r(nullptr, {
      JsonKey<&MostOrderedItem::ProductID>("productId"),
      JsonKey<&MostOrderedItem::ProductName>("productName"),
      JsonKey<&MostOrderedItem::Quantity>("totalQuantity"),
  });
  return r;
}

Json ToJson(const MostOrderedItem& o) { return MostOrderedItemRecord().ToJson(o); }
void ReadJson(const Json& j, MostOrderedItem& o) { MostOrderedItemRecord().ReadJson(j, o); }

}  // namespace pos::model
