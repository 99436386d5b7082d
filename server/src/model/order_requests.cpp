#include "model/order_requests.h"

#include "model/fields.h"

namespace pos::model {

namespace {

template <class T>
void PutOptRequestField(Json& j, const char* key, const std::optional<T>& v) {
  if (v) j[key] = *v;
}

Json OptFlexibleJson(const std::optional<FlexibleInt>& v) { return v ? Json(v->Value) : Json(nullptr); }

Json RequestItemsJson(const std::vector<CreateOrderItem>& items) {
  Json a = Json::array();
  for (const auto& it : items) a.push_back(ToJson(it));
  return a;
}

Json RequestPaymentsJson(const std::vector<CreateOrderPayment>& payments) {
  Json a = Json::array();
  for (const auto& p : payments) a.push_back(ToJson(p));
  return a;
}

}  // namespace

Json ToJson(const CreateOrderAddon& o) {
  return Json{{"id", o.ID}, {"addonId", o.AddonID}, {"quantity", o.Quantity}};
}

void ReadJson(const Json& j, CreateOrderAddon& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "addonId", o.AddonID);
  ReadField(j, "quantity", o.Quantity);
}

Json ToJson(const CreateOrderItem& o) {
  Json j = Json::object();
  if (!o.ID.empty()) j["id"] = o.ID;
  j["productId"] = o.ProductID;
  j["variantId"] = OptJson(o.VariantID);
  j["quantity"] = o.Quantity;
  if (o.PriceProvided || o.Price != 0) j["price"] = o.Price;
  if (o.Addons.empty()) {
    j["addons"] = nullptr;
  } else {
    Json a = Json::array();
    for (const auto& ad : o.Addons) a.push_back(ToJson(ad));
    j["addons"] = std::move(a);
  }
  return j;
}

void ReadJson(const Json& j, CreateOrderItem& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "productId", o.ProductID);
  ReadField(j, "variantId", o.VariantID);
  ReadField(j, "quantity", o.Quantity);
  std::optional<int64_t> price;
  ReadField(j, "price", price);
  o.PriceProvided = price.has_value();
  o.Price = price.value_or(0);
  ReadField(j, "addons", o.Addons);
}

Json ToJson(const CreateOrderPayment& o) {
  Json j = Json::object();
  if (o.SettleRemaining) j["settleRemaining"] = true;
  j["amount"] = o.Amount;
  PutOptRequestField(j, "tenderAmount", o.TenderAmount);
  j["paymentMethod"] = o.PaymentMethod;
  PutOptRequestField(j, "transactionRef", o.TransactionRef);
  PutOptRequestField(j, "takenByUserId", o.TakenByUserID);
  j["shiftId"] = o.ShiftID;
  PutOptRequestField(j, "note", o.Note);
  PutOptRequestField(j, "idempotencyKey", o.IdempotencyKey);
  return j;
}

void ReadJson(const Json& j, CreateOrderPayment& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "settleRemaining", o.SettleRemaining);
  ReadField(j, "amount", o.Amount);
  ReadField(j, "tenderAmount", o.TenderAmount);
  ReadField(j, "paymentMethod", o.PaymentMethod);
  ReadField(j, "transactionRef", o.TransactionRef);
  ReadField(j, "takenByUserId", o.TakenByUserID);
  ReadField(j, "shiftId", o.ShiftID);
  ReadField(j, "note", o.Note);
  ReadField(j, "idempotencyKey", o.IdempotencyKey);
}

Json ToJson(const CreateOrderRequest& o) {
  Json j = Json::object();
  if (!o.OnlineOrderID.empty()) j["onlineOrderId"] = o.OnlineOrderID;
  j["customerId"] = OptJson(o.CustomerID);
  j["orderType"] = o.OrderType;
  j["orderChannel"] = o.OrderChannel;
  j["orderContext"] = o.OrderContext;
  j["tableId"] = OptJson(o.TableID);
  j["guestCount"] = OptFlexibleJson(o.GuestCount);
  j["openedByUserId"] = o.OpenedByUserID;
  j["shiftId"] = o.ShiftID;
  j["orderNotes"] = OptJson(o.OrderNotes);
  j["licenseId"] = OptFlexibleJson(o.LicenseID);
  j["deliveryPersonId"] = OptJson(o.DeliveryPersonID);
  j["discountAmount"] = OptJson(o.DiscountAmount);
  j["roundingAmount"] = OptJson(o.RoundingAmount);
  PutOptRequestField(j, "applyRounding", o.ApplyRounding);
  PutOptRequestField(j, "discountPercent", o.DiscountPercent);
  PutOptRequestField(j, "expectedGrandTotal", o.ExpectedGrandTotal);
  if (o.SkipKOT) j["skipKot"] = true;
  PutOptRequestField(j, "deliveryFee", o.DeliveryFee);
  j["items"] = o.Items ? RequestItemsJson(*o.Items) : Json(nullptr);
  if (!o.Payments.empty()) j["payments"] = RequestPaymentsJson(o.Payments);
  return j;
}

void ReadJson(const Json& j, CreateOrderRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "onlineOrderId", o.OnlineOrderID);
  ReadField(j, "customerId", o.CustomerID);
  ReadField(j, "orderType", o.OrderType);
  ReadField(j, "orderChannel", o.OrderChannel);
  ReadField(j, "orderContext", o.OrderContext);
  ReadField(j, "tableId", o.TableID);
  ReadField(j, "guestCount", o.GuestCount);
  ReadField(j, "openedByUserId", o.OpenedByUserID);
  ReadField(j, "shiftId", o.ShiftID);
  ReadField(j, "orderNotes", o.OrderNotes);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "deliveryPersonId", o.DeliveryPersonID);
  ReadField(j, "discountAmount", o.DiscountAmount);
  ReadField(j, "roundingAmount", o.RoundingAmount);
  ReadField(j, "applyRounding", o.ApplyRounding);
  ReadField(j, "discountPercent", o.DiscountPercent);
  ReadField(j, "expectedGrandTotal", o.ExpectedGrandTotal);
  ReadField(j, "skipKot", o.SkipKOT);
  ReadField(j, "deliveryFee", o.DeliveryFee);
  ReadField(j, "items", o.Items);
  ReadField(j, "payments", o.Payments);
}

Json ToJson(const QuoteOrderRequest& o) {
  Json j = ToJson(static_cast<const CreateOrderRequest&>(o));
  if (!o.OrderID.empty()) j["orderId"] = o.OrderID;
  return j;
}

void ReadJson(const Json& j, QuoteOrderRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadJson(j, static_cast<CreateOrderRequest&>(o));
  ReadField(j, "orderId", o.OrderID);
}

Json ToJson(const UpdateOrderRequest& o) {
  Json j = Json::object();
  j["customerId"] = OptJson(o.CustomerID);
  j["orderType"] = o.OrderType;
  j["orderChannel"] = o.OrderChannel;
  j["orderContext"] = o.OrderContext;
  j["tableId"] = OptJson(o.TableID);
  j["guestCount"] = OptFlexibleJson(o.GuestCount);
  j["orderNotes"] = OptJson(o.OrderNotes);
  j["deliveryPersonId"] = OptJson(o.DeliveryPersonID);
  j["discountAmount"] = OptJson(o.DiscountAmount);
  j["roundingAmount"] = OptJson(o.RoundingAmount);
  PutOptRequestField(j, "applyRounding", o.ApplyRounding);
  PutOptRequestField(j, "discountPercent", o.DiscountPercent);
  PutOptRequestField(j, "expectedGrandTotal", o.ExpectedGrandTotal);
  if (o.SkipKOT) j["skipKot"] = true;
  if (o.Items && !o.Items->empty()) j["items"] = RequestItemsJson(*o.Items);
  if (!o.Payments.empty()) j["payments"] = RequestPaymentsJson(o.Payments);
  return j;
}

void ReadJson(const Json& j, UpdateOrderRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "customerId", o.CustomerID);
  ReadField(j, "orderType", o.OrderType);
  ReadField(j, "orderChannel", o.OrderChannel);
  ReadField(j, "orderContext", o.OrderContext);
  ReadField(j, "tableId", o.TableID);
  ReadField(j, "guestCount", o.GuestCount);
  ReadField(j, "orderNotes", o.OrderNotes);
  ReadField(j, "deliveryPersonId", o.DeliveryPersonID);
  ReadField(j, "discountAmount", o.DiscountAmount);
  ReadField(j, "roundingAmount", o.RoundingAmount);
  ReadField(j, "applyRounding", o.ApplyRounding);
  ReadField(j, "discountPercent", o.DiscountPercent);
  ReadField(j, "expectedGrandTotal", o.ExpectedGrandTotal);
  ReadField(j, "skipKot", o.SkipKOT);
  ReadField(j, "items", o.Items);
  ReadField(j, "payments", o.Payments);
}

Json ToJson(const CreatePaymentRequest& o) {
  Json j = Json::object();
  j["amount"] = o.Amount;
  PutOptRequestField(j, "tenderAmount", o.TenderAmount);
  j["paymentMethod"] = o.PaymentMethod;
  PutOptRequestField(j, "transactionRef", o.TransactionRef);
  PutOptRequestField(j, "takenByUserId", o.TakenByUserID);
  j["shiftId"] = o.ShiftID;
  PutOptRequestField(j, "note", o.Note);
  if (!o.IdempotencyKey.empty()) j["idempotencyKey"] = o.IdempotencyKey;
  return j;
}

void ReadJson(const Json& j, CreatePaymentRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "amount", o.Amount);
  ReadField(j, "tenderAmount", o.TenderAmount);
  ReadField(j, "paymentMethod", o.PaymentMethod);
  ReadField(j, "transactionRef", o.TransactionRef);
  ReadField(j, "takenByUserId", o.TakenByUserID);
  ReadField(j, "shiftId", o.ShiftID);
  ReadField(j, "note", o.Note);
  ReadField(j, "idempotencyKey", o.IdempotencyKey);
}

Json ToJson(const UpdateOrderStatusRequest& o) { return Json{{"status", o.Status}}; }

void ReadJson(const Json& j, UpdateOrderStatusRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "status", o.Status);
}

Json ToJson(const RefundOrderItemLine& o) {
  return Json{{"orderItemId", o.OrderItemID}, {"quantity", o.Quantity}};
}

void ReadJson(const Json& j, RefundOrderItemLine& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "orderItemId", o.OrderItemID);
  ReadField(j, "quantity", o.Quantity);
}

Json ToJson(const RefundOrderRequest& o) {
  Json j = Json::object();
  j["mode"] = o.Mode;
  j["shiftId"] = o.ShiftID;
  j["createdByUserId"] = o.CreatedByUserID;
  j["reason"] = o.Reason;
  PutOptRequestField(j, "note", o.Note);
  j["idempotencyKey"] = o.IdempotencyKey;
  if (o.Amount != 0) j["amount"] = o.Amount;
  if (!o.Items.empty()) j["items"] = ToJson(o.Items);
  return j;
}

void ReadJson(const Json& j, RefundOrderRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "mode", o.Mode);
  ReadField(j, "shiftId", o.ShiftID);
  ReadField(j, "createdByUserId", o.CreatedByUserID);
  ReadField(j, "reason", o.Reason);
  ReadField(j, "note", o.Note);
  ReadField(j, "idempotencyKey", o.IdempotencyKey);
  ReadField(j, "amount", o.Amount);
  ReadField(j, "items", o.Items);
}

Json ToJson(const VoidOrderRequest& o) {
  Json j = Json::object();
  PutOptRequestField(j, "reason", o.Reason);
  PutOptRequestField(j, "voidedByUserId", o.VoidedByUserID);
  j["shiftId"] = o.ShiftID;
  PutOptRequestField(j, "note", o.Note);
  j["idempotencyKey"] = o.IdempotencyKey;
  return j;
}

void ReadJson(const Json& j, VoidOrderRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "reason", o.Reason);
  ReadField(j, "voidedByUserId", o.VoidedByUserID);
  ReadField(j, "shiftId", o.ShiftID);
  ReadField(j, "note", o.Note);
  ReadField(j, "idempotencyKey", o.IdempotencyKey);
}

Json ToJson(const VoidPaymentRequest& o) {
  Json j = Json::object();
  j["shiftId"] = o.ShiftID;
  j["voidedByUserId"] = o.VoidedByUserID;
  j["reason"] = o.Reason;
  PutOptRequestField(j, "note", o.Note);
  j["idempotencyKey"] = o.IdempotencyKey;
  return j;
}

void ReadJson(const Json& j, VoidPaymentRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "shiftId", o.ShiftID);
  ReadField(j, "voidedByUserId", o.VoidedByUserID);
  ReadField(j, "reason", o.Reason);
  ReadField(j, "note", o.Note);
  ReadField(j, "idempotencyKey", o.IdempotencyKey);
}

Json ToJson(const MostOrderedItem& o) {
  return Json{{"productId", o.ProductID}, {"productName", o.ProductName}, {"totalQuantity", o.Quantity}};
}

void ReadJson(const Json& j, MostOrderedItem& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "productId", o.ProductID);
  ReadField(j, "productName", o.ProductName);
  ReadField(j, "totalQuantity", o.Quantity);
}

}  // namespace pos::model
