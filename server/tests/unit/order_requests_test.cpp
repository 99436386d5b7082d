// JSON of the order and customer request records.
#include <gtest/gtest.h>

#include "model/customer_requests.h"
#include "model/fields.h"
#include "model/order_requests.h"

namespace pos::model {
namespace {

TEST(OrderRequestJsonTest, ALineTellsAnExplicitZeroPriceFromAMissingOne) {
  struct Case {
    const char* body;
    bool provided;
    int64_t price;
    // Follows whether a price was given, not its value: 0 is written back, while a null price is
    // dropped just like a missing one.
    bool writesPrice;
  } cases[] = {
      {R"({"productId":"p1","quantity":2})", false, 0, false},
      {R"({"productId":"p1","quantity":2,"price":0})", true, 0, true},
      {R"({"productId":"p1","quantity":2,"price":null})", false, 0, false},
      {R"({"productId":"p1","quantity":2,"price":350})", true, 350, true},
  };
  for (const auto& c : cases) {
    // A fresh item for each row, so that PriceProvided set by one body can't carry over into the
    // next.
    CreateOrderItem item;
    ReadJson(Json::parse(c.body), item);
    EXPECT_EQ(item.PriceProvided, c.provided) << c.body;
    EXPECT_EQ(item.Price, c.price) << c.body;
    Json back = ToJson(item);
    EXPECT_EQ(back.contains("price"), c.writesPrice) << c.body;
    EXPECT_TRUE(back["variantId"].is_null());
    EXPECT_TRUE(back["addons"].is_null());
  }
  // A quoted number is refused here, even one made of digits.
  CreateOrderItem bad;
  EXPECT_THROW(ReadJson(Json::parse(R"({"price":"12"})"), bad), Error);
}

TEST(OrderRequestJsonTest, BodiesKeepWhichNullableKeysWereGiven) {
  // Unlike a line's price, licenseId and guestCount may come as quoted numbers: "77" reads as 77
  // and "3" as 3.
  QuoteOrderRequest q;
  ReadJson(Json::parse(R"({"orderId":"o1","licenseId":"77","guestCount":"3","discountAmount":0,"items":[],
                           "payments":[{"amount":100,"paymentMethod":"cash"}]})"),
           q);
  EXPECT_EQ(q.OrderID, "o1");
  // Stops the test here if the value is missing, since the next line dereferences it.
  ASSERT_TRUE(q.LicenseID);
  EXPECT_EQ(q.LicenseID->Value, 77);
  EXPECT_EQ(q.GuestCount->Value, 3);
  EXPECT_EQ(q.DiscountAmount, 0);  // present, though zero
  EXPECT_FALSE(q.DiscountPercent);
  ASSERT_TRUE(q.Items);  // an empty list is present
  EXPECT_TRUE(q.Items->empty());
  EXPECT_EQ(q.Payments.size(), 1u);

  // A null items key reads as no list at all, unlike the empty list above.
  CreateOrderRequest absent;
  ReadJson(Json::parse(R"({"items":null})"), absent);
  EXPECT_FALSE(absent.Items);
  Json written = ToJson(absent);
  // Absent values are written in two ways: items and customerId stay as explicit nulls, while the
  // keys checked below are left out altogether.
  EXPECT_TRUE(written["items"].is_null());
  EXPECT_TRUE(written["customerId"].is_null());
  EXPECT_FALSE(written.contains("payments"));
  EXPECT_FALSE(written.contains("applyRounding"));
  EXPECT_FALSE(written.contains("skipKot"));
  EXPECT_FALSE(written.contains("onlineOrderId"));
  EXPECT_EQ(ToJson(q)["orderId"], "o1");

  // A creation's own key is read as given and written back only when there is one.
  CreateOrderRequest keyed;
  ReadJson(Json::parse(R"({"items":[],"idempotencyKey":"till-1-hold-3"})"), keyed);
  ASSERT_TRUE(keyed.IdempotencyKey);
  EXPECT_EQ(*keyed.IdempotencyKey, "till-1-hold-3");
  EXPECT_EQ(ToJson(keyed)["idempotencyKey"], "till-1-hold-3");
  // This body was written from the request that had no key.
  EXPECT_FALSE(written.contains("idempotencyKey"));
}

TEST(OrderRequestJsonTest, RefundsVoidsAndCustomerBodies) {
  RefundOrderRequest r;
  ReadJson(Json::parse(R"({"mode":"item_return","items":[{"orderItemId":"i1","quantity":2}]})"), r);
  ASSERT_EQ(r.Items.size(), 1u);
  EXPECT_EQ(r.Items[0].Quantity, 2);
  // The body gave neither amount nor note, so neither key may show up, not even as null or zero.
  Json rj = ToJson(r);
  EXPECT_FALSE(rj.contains("amount"));
  EXPECT_FALSE(rj.contains("note"));

  VoidOrderRequest v;
  // A null reason counts as not given, so writing the request back drops the key.
  ReadJson(Json::parse(R"({"reason":null,"idempotencyKey":"k"})"), v);
  EXPECT_FALSE(v.Reason);
  EXPECT_FALSE(ToJson(v).contains("reason"));

  UpdateCustomerRequest u;
  ReadJson(Json::parse(R"({"phone":"+971500000000","name":null})"), u);
  EXPECT_FALSE(u.Name);
  // Compares the whole object, so a null name or any other extra key would fail it. The inner
  // parentheses keep the macro from splitting at the comma inside the braces.
  EXPECT_EQ(ToJson(u), (Json{{"phone", "+971500000000"}}));

  // With no errors the key still holds an empty array, not null.
  CustomerImportResponse none;
  EXPECT_EQ(ToJson(none)["errors"], Json::array());
}

}  // namespace
}  // namespace pos::model
