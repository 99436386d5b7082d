// Money that must stay exact whatever a till sends: cash above the balance, retried order
// creations, values past the documented maxima, and figures over rows already stored
// beyond them.
#include <gtest/gtest.h>

#include <climits>

#include "sales_fixtures.h"

namespace pos::test {
namespace {

// A tax-free shop with one product at 2,000 and one open shift on staff-owner. A test builds its
// own, so orders, payments and the drawer start from nothing, and the totals below can be read
// straight off the price: two coffees come to 4,000.
struct MoneyShop : SalesShop {
  std::string coffee, shift;
  MoneyShop() {
    NoTax();
    coffee = Product("Coffee", 2000);
    shift = Shift(owner, "staff-owner");
  }
  // Creates an order for one coffee. With the default empty payments it stays open with 2,000
  // owed, which is the starting point for the tests that pay or edit later.
  Json Open(Json payments = Json::array()) const { return Create(OrderBody(shift, {{coffee, 1}}, std::move(payments))); }
  // The cash the shift should hold according to the server. An answer without expectedCash reads
  // as 0, so a zero here can also mean the field is absent.
  int64_t Drawer() const { return ShiftState(shift).value("expectedCash", int64_t{0}); }
  // (amount, tender, change) of the order's payment rows of kind payment.
  std::vector<std::tuple<int64_t, int64_t, int64_t>> Payments(const std::string& order) const {
    std::vector<std::tuple<int64_t, int64_t, int64_t>> out;
    // A row stored without a tender reads as -1, which keeps it apart from a tender of 0. Refund
    // rows share this table, so the kind filter leaves them out, and rowid puts the payments in
    // the order they were inserted.
    db->Query("SELECT amount, COALESCE(tender_amount, -1), change_amount FROM payments WHERE order_id = ? AND "
              "kind = 'payment' ORDER BY rowid",
              {order}, [&](const db::Row& r) { out.emplace_back(r.Int(0), r.Int(1), r.Int(2)); });
    return out;
  }
  // Posts a refund by amount rather than by line. The caller picks the key because a key stands
  // for one request: a test that sends several refunds needs a different one for each.
  Reply Refund(const std::string& order, int64_t amount, const std::string& key) const {
    return Post("/v1/orders/" + order + "/refunds", {{"mode", "amount_only"},
                                                     {"amount", amount},
                                                     {"shiftId", shift},
                                                     {"reason", "customer request"},
                                                     {"idempotencyKey", key}});
  }
};

// Builds a cash payment. Without a tender the field is left out of the body instead of being sent
// as null or 0, so the server sees a payment that names no tender.
Json Cash(int64_t amount, std::optional<int64_t> tender) {
  Json p{{"amount", amount}, {"paymentMethod", "cash"}};
  if (tender) p["tenderAmount"] = *tender;
  return p;
}

// An order of 2,000 paid in cash with 5,000 handed over: the row keeps 2,000 with change 3,000
// on every path that takes a payment, so the drawer holds 2,000 and refunds give back at most
// what the order kept.
TEST(SaleMoneyTest, CashAboveTheBalanceIsStoredAtTheBalance) {
  MoneyShop s;
  enum Path { kNewOrder, kEdit, kAddedPayment };
  // Three ways to take a payment, with and without a tender, make six cases. They must end in the
  // same stored figures, so the expectations in the loop do not depend on the case.
  struct Case {
    const char* name;
    Path path;
    std::optional<int64_t> tender;
  } cases[] = {
      {"new order, tender", kNewOrder, 5000},     {"new order, no tender", kNewOrder, std::nullopt},
      {"edit, tender", kEdit, 5000},              {"edit, no tender", kEdit, std::nullopt},
      {"added payment, tender", kAddedPayment, 5000}, {"added payment, no tender", kAddedPayment, std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one shop and one shift, so the drawer is measured against its level at the
    // start of the case. The closing refund has to bring it back to this level for the next one.
    const int64_t before = s.Drawer();
    std::string id;
    // The payment claims 5,000 against a balance of 2,000. Without a tender, the 5,000 is itself
    // taken as the cash handed over, so both forms give change of 5,000 - 2,000 = 3,000.
    const Json pay = Cash(5000, c.tender);
    if (c.path == kNewOrder) {
      id = s.Open(Json::array({pay}))["id"];
    } else {
      // The edit and the added payment need a stored order that still owes its 2,000, so one is
      // opened without payments first.
      id = s.Open()["id"];
      Reply r = c.path == kEdit ? s.Put("/v1/orders/" + id, {{"payments", Json::array({pay})}})
                                : s.Post("/v1/orders/" + id + "/payments", [&] {
                                    // On the payments route the body is the payment itself and
                                    // names its shift. The copy is taken because pay is const and
                                    // has no shiftId.
                                    Json b = pay;
                                    b["shiftId"] = s.shift;
                                    return b;
                                  }());
      ASSERT_EQ(r.status, 200) << r.body;
    }
    const Json o = s.Order(id);
    EXPECT_EQ(o["paymentStatus"], "paid");
    EXPECT_EQ(o["paidAmount"], 2000);
    EXPECT_EQ(o["changeAmount"], 3000);
    // One row, with amount 2,000, tender 5,000 and change 3,000. The tender is 5,000 even in the
    // cases that sent none; a -1 here would mean it was not filled in.
    EXPECT_EQ(s.Payments(id), (std::vector<std::tuple<int64_t, int64_t, int64_t>>{{2000, 5000, 3000}}));
    EXPECT_EQ(s.Drawer() - before, 2000);

    // The number makes the keys differ between cases, and the suffixes keep the two refused
    // attempts apart from the refund that must succeed, so no answer here can come from an earlier
    // request.
    const std::string key = "refund-" + std::to_string(++n);
    // 5,000 is the cash handed over and 2,001 is one more than the order kept. Both are refused,
    // so the refundable limit is the stored 2,000 and not the tender.
    EXPECT_EQ(ErrorText(s.Refund(id, 5000, key + "-all")), "refund amount exceeds refundable balance");
    EXPECT_EQ(ErrorText(s.Refund(id, 2001, key + "-over")), "refund amount exceeds refundable balance");
    Reply r = s.Refund(id, 2000, key);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(s.Drawer(), before);
  }
}

// Voids give back what the order kept: the drawer ends where it began.
TEST(SaleMoneyTest, VoidsOfOverpaidCashLeaveTheDrawerWhole) {
  MoneyShop s;
  const int64_t start = s.Drawer();
  // The customer hands over 5,000 for 2,000, so the drawer rises by 2,000. Voiding the order must
  // take out that 2,000; taking out 5,000 would leave the drawer 3,000 below start.
  const std::string whole = s.Open(Json::array({Cash(5000, 5000)}))["id"];
  Reply r = s.Post("/v1/orders/" + whole + "/void",
                   {{"shiftId", s.shift}, {"reason", "wrong order"}, {"idempotencyKey", "void-order"}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(s.Drawer(), start);

  // A second order, since the first is already voided. This one goes through the route that voids
  // a single payment, and the drawer must again return to start.
  const std::string one = s.Open(Json::array({Cash(5000, 5000)}))["id"];
  const std::string payment = RowsOfKind(s.Order(one), "payment")[0]["id"];
  r = s.Post("/v1/orders/" + one + "/payments/" + payment + "/void",
             {{"shiftId", s.shift}, {"reason", "wrong method"}, {"idempotencyKey", "void-payment"}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(s.Drawer(), start);
}

// A payment's idempotency key inside an order creation keys the whole creation.
TEST(SaleMoneyTest, KeyedCreationAnswersTheFirstOrderAgain) {
  MoneyShop s;
  Json pay = Cash(2000, 2000);
  pay["idempotencyKey"] = "till-1-sale-7";
  // The body is built once and posted twice unchanged, as a till does when the first answer is
  // lost.
  const Json body = MoneyShop::OrderBody(s.shift, {{s.coffee, 1}}, Json::array({pay}));

  auto first = s.Post("/v1/orders", body);
  ASSERT_EQ(first.status, 201) << first.body;
  auto again = s.Post("/v1/orders", body);
  // The repeat answers 201 like the first request, so the status does not tell a till whether the
  // order is new. The id and the order number show it is the same one.
  ASSERT_EQ(again.status, 201) << again.body;
  EXPECT_EQ(again.json()["data"]["id"], first.json()["data"]["id"]);
  EXPECT_EQ(again.json()["data"]["orderNumber"], first.json()["data"]["orderNumber"]);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM orders"), 1);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM payments"), 1);
  // One sale's worth of cash. A repeat that recorded the money again would show 4,000 even if no
  // second order were stored.
  EXPECT_EQ(s.Drawer(), 2000);

  // Both bodies are valid sales under the used key: two coffees paid with exactly 4,000, and one
  // coffee paid with 5,000 for change of 3,000. The key is what makes them conflict, and a
  // different tender is enough for that.
  struct Case {
    const char* name;
    Json body;
  } conflicts[] = {
      {"another quantity", MoneyShop::OrderBody(s.shift, {{s.coffee, 2}}, Json::array({[&] {
                                                  Json p = Cash(4000, 4000);
                                                  p["idempotencyKey"] = "till-1-sale-7";
                                                  return p;
                                                }()}))},
      {"another tender", MoneyShop::OrderBody(s.shift, {{s.coffee, 1}}, Json::array({[&] {
                                                Json p = Cash(2000, 5000);
                                                p["idempotencyKey"] = "till-1-sale-7";
                                                return p;
                                              }()}))},
  };
  for (const auto& c : conflicts) {
    SCOPED_TRACE(c.name);
    auto r = s.Post("/v1/orders", c.body);
    EXPECT_EQ(r.status, 409) << r.body;
  }

  // A key already taken by a payment on a stored order cannot key a new creation either.
  const std::string open = s.Open()["id"];
  // This key is first used on the payments route, against an order created without a payment. Keys
  // from that route and keys from creations therefore share one space.
  Json added = Cash(2000, std::nullopt);
  added["shiftId"] = s.shift;
  added["idempotencyKey"] = "till-1-payment-3";
  ASSERT_EQ(s.Post("/v1/orders/" + open + "/payments", added).status, 200);
  Json reuse = Cash(2000, std::nullopt);
  reuse["idempotencyKey"] = "till-1-payment-3";
  auto r = s.Post("/v1/orders", MoneyShop::OrderBody(s.shift, {{s.coffee, 1}}, Json::array({reuse})));
  EXPECT_EQ(r.status, 409) << r.body;
  // The two orders are the keyed sale and the one opened without payment, and the two payments are
  // one on each. The refused creations added to neither count.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM orders"), 2);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM payments"), 2);
}

// A save without payment carries a key of its own: a retry after a lost answer is answered with
// the first open order, never a second one, and another cart under the same key is refused.
TEST(SaleMoneyTest, AKeyedSaveWithoutPaymentIsStoredOnce) {
  MoneyShop s;
  // Builds the body of an order put on hold. The payments field is removed entirely rather than
  // left as an empty list, and the notes are sent even when blank, so two bodies differ just in
  // what the caller changes.
  auto held = [&](int64_t quantity, const std::string& key, const std::string& notes = "") {
    Json b = MoneyShop::OrderBody(s.shift, {{s.coffee, quantity}});
    b.erase("payments");
    b["orderNotes"] = notes;
    b["idempotencyKey"] = key;
    return b;
  };
  auto first = s.Post("/v1/orders", held(1, "till-1-hold-3"));
  ASSERT_EQ(first.status, 201) << first.body;
  EXPECT_EQ(first.json()["data"]["paymentStatus"], "unpaid");
  // The second key is the first with spaces around it. It finds the same order, so surrounding
  // spaces do not count as part of a key.
  for (const std::string key : {"till-1-hold-3", "  till-1-hold-3 "}) {
    SCOPED_TRACE(key);
    auto again = s.Post("/v1/orders", held(1, key));
    ASSERT_EQ(again.status, 201) << again.body;
    EXPECT_EQ(again.json()["data"]["id"], first.json()["data"]["id"]);
    EXPECT_EQ(again.json()["data"]["orderNumber"], first.json()["data"]["orderNumber"]);
  }
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM orders"), 1);
  // The order has one line, so one stored item shows that the repeats did not add their line to
  // the existing order either.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM order_items"), 1);

  struct Case {
    const char* name;
    Json body;
  } conflicts[] = {
      {"another quantity", held(2, "till-1-hold-3")},
      {"other notes", held(1, "till-1-hold-3", "no sugar")},
      {"now with a payment", [&] {
         // The same cart and key, now with money. Answering with the stored unpaid order would
         // hide that the payment was not taken, so this must be a conflict.
         Json b = held(1, "till-1-hold-3");
         b["payments"] = Json::array({Cash(2000, 2000)});
         return b;
       }()},
  };
  for (const auto& c : conflicts) {
    SCOPED_TRACE(c.name);
    auto r = s.Post("/v1/orders", c.body);
    EXPECT_EQ(r.status, 409) << r.body;
    EXPECT_EQ(ErrorText(r), "idempotency key was already used for a different request");
  }
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM orders"), 1);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM payments"), 0);
  // The refused request with a payment offered 2,000 in cash. None of it may reach the drawer.
  EXPECT_EQ(s.Drawer(), 0);

  // Another save intent is another key: the same cart is a second order.
  auto next = s.Post("/v1/orders", held(1, "till-1-hold-4"));
  ASSERT_EQ(next.status, 201) << next.body;
  EXPECT_NE(next.json()["data"]["id"], first.json()["data"]["id"]);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM orders"), 2);

  // The order's own key keys a paid creation too; its payment is taken once.
  Json paid = held(1, "till-1-sale-9");
  // The payment carries no key of its own; the order's key covers it. Cash of 5,000 on a 2,000
  // tender-free balance would be fine too, but here the tender equals 5,000 against an amount of
  // 2,000, leaving 2,000 in the drawer.
  paid["payments"] = Json::array({Cash(2000, 5000)});
  auto sale = s.Post("/v1/orders", paid);
  ASSERT_EQ(sale.status, 201) << sale.body;
  auto retry = s.Post("/v1/orders", paid);
  ASSERT_EQ(retry.status, 201) << retry.body;
  EXPECT_EQ(retry.json()["data"]["id"], sale.json()["data"]["id"]);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM payments"), 1);
  EXPECT_EQ(s.Drawer(), 2000);

  // A key of 129 characters is refused. The check looks for the field's name in the message and
  // leaves the rest of the wording open.
  auto tooLong = s.Post("/v1/orders", held(1, std::string(129, 'k')));
  EXPECT_EQ(tooLong.status, 400) << tooLong.body;
  EXPECT_NE(ErrorText(tooLong).find("idempotencyKey"), std::string::npos) << tooLong.body;
  // Three orders are stored: the two holds and the paid sale. The over-long key added none.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM orders"), 3);
}

// Every bounded value refused one past its maximum, naming the field and the maximum, and
// accepted at it where that is cheap to show.
TEST(SaleMoneyTest, ValuesPastTheirMaximumAreRefused) {
  MoneyShop s;
  // The unit price case sends its own price, so manual price changes are switched on and the
  // refusal it expects is about the maximum.
  s.Config("allow_manual_price_change", "true");
  const std::string addon = s.Addon(s.coffee, "Oat milk", 100);
  const std::string order = s.Open()["id"];
  // Builds an order with a single line, starting from one coffee and laying the extra fields over
  // it. A quantity in extra replaces the 1, so a case states just the value that is out of bounds.
  auto line = [&](Json extra) {
    Json l{{"productId", s.coffee}, {"quantity", 1}};
    for (auto& [k, v] : extra.items()) l[k] = v;
    Json b = MoneyShop::OrderBody(s.shift, {});
    b["items"] = Json::array({l});
    return b;
  };
  // Takes the body by value, so the shared plain order stays valid for the next case.
  auto withKey = [&](Json b, const char* k, Json v) {
    b[k] = v;
    return b;
  };
  const Json plain = MoneyShop::OrderBody(s.shift, {{s.coffee, 1}});

  // LLONG_MAX still fits an int64_t, so it is read as a whole number and must be refused by the
  // maximum, not as malformed input. It would also overflow as soon as something were added to it,
  // so the bound has to be checked before any sum.
  struct Case {
    const char* name;
    std::string method, path;
    Json body;
    std::string message;
  } cases[] = {
      {"line quantity", "POST", "/v1/orders", line({{"quantity", 100001}}), "item quantity must be at most 100000"},
      {"unit price", "POST", "/v1/orders", line({{"price", 100000001}}), "item price must be at most 100000000"},
      {"add-on quantity", "POST", "/v1/orders",
       line({{"addons", Json::array({{{"addonId", addon}, {"quantity", 100001}}})}}),
       "addon quantity must be at most 100000"},
      {"discount", "POST", "/v1/orders", withKey(plain, "discountAmount", 10000000000001LL),
       "discountAmount must be at most 10000000000000"},
      {"guest count", "POST", "/v1/orders", withKey(plain, "guestCount", 1001), "guestCount must be at most 1000"},
      {"edited guest count", "PUT", "/v1/orders/" + order, Json{{"guestCount", 1001}},
       "guestCount must be at most 1000"},
      {"edited quantity", "PUT", "/v1/orders/" + order,
       Json{{"items", Json::array({{{"productId", s.coffee}, {"quantity", LLONG_MAX}}})}},
       "item quantity must be at most 100000"},
      {"tender", "POST", "/v1/orders/" + order + "/payments",
       Json{{"amount", 2000}, {"tenderAmount", LLONG_MAX}, {"paymentMethod", "cash"}, {"shiftId", s.shift}},
       "tenderAmount must be at most 10000000000000"},
      {"payment amount", "POST", "/v1/orders/" + order + "/payments",
       Json{{"amount", LLONG_MAX}, {"paymentMethod", "cash"}, {"shiftId", s.shift}},
       "amount must be at most 10000000000000"},
      {"opening cash", "POST", "/v1/shifts/open", Json{{"staffId", "staff-manager"}, {"openingCash", LLONG_MAX}},
       "openingCash must be at most 10000000000000"},
      {"closing cash", "POST", "/v1/shifts/" + s.shift + "/close", Json{{"closingCash", LLONG_MAX}},
       "closingCash must be at most 10000000000000"},
      {"movement", "POST", "/v1/shifts/" + s.shift + "/cash-movements",
       Json{{"type", "cash_in"}, {"amount", LLONG_MAX}, {"note", "float"}, {"createdById", "staff-owner"}}, "amount must be at most 10000000000000"},
      {"table capacity", "POST", "/v1/tables", Json{{"tableNumber", "T1"}, {"name", "T1"}, {"capacity", 1001}},
       "capacity must be at most 1000"},
      {"table position", "POST", "/v1/tables",
       Json{{"tableNumber", "T1"}, {"name", "T1"}, {"capacity", 2}, {"x", 1e300}},
       "x must be between -1000000 and 1000000"},
      {"section order", "POST", "/v1/tables/sections", Json{{"name", "Patio"}, {"displayOrder", LLONG_MAX}},
       "displayOrder must be between -1000000 and 1000000"},
  };
  const std::string manager = s.manager;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The opening case opens a shift for staff-manager, so it is sent with the manager's token.
    // The other cases are sent by the owner.
    const std::string token = c.path == "/v1/shifts/open" ? manager : s.owner;
    auto r = s.server().Send(c.method, c.path, c.body.dump(),
                             {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}});
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(ErrorText(r), c.message);
  }
  // The counts show the setup and nothing more: one unpaid order, one shift and no table.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM orders"), 1);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM payments"), 0);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM shifts"), 1);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM tables"), 0);
  // The refused closing must not have closed the shift on its way to the error.
  EXPECT_EQ(s.ShiftState(s.shift)["status"], "open");
}

// Text past what its field is for is refused naming the field, on the customer, vendor and
// kitchen routes, and nothing is written.
TEST(SaleMoneyTest, TextPastItsMaximumIsRefusedNamingTheField) {
  MoneyShop s;
  const std::string station = s.Post("/v1/kds/stations", {{"name", "Grill"}}).json()["data"]["id"];
  // Each text is one character past a limit: 129 against 128, 201 against 200, 2,001 against 2,000
  // and 255 against 254.
  const std::string code(129, '7'), name(201, 'n'), note(2001, 'x'), mail(255, 'm');
  // Customers and vendors are counted up front and compared later, so the test does not depend on
  // how many the shop starts with.
  const int64_t customers = s.Count("SELECT COUNT(*) FROM customers");
  const int64_t vendors = s.Count("SELECT COUNT(*) FROM suppliers");
  // Each in Arabic letters too: the limits count characters, not bytes.
  std::string arabicName;
  // The two bytes are one Arabic letter in UTF-8, so the name is 201 characters long but 402
  // bytes.
  for (int i = 0; i < 201; ++i) arabicName += "\xd8\xb3";
  struct Case {
    const char* route;
    Json body;
    std::string message;
  } cases[] = {
      {"/v1/customers", {{"name", name}}, "name must be at most 200 characters"},
      {"/v1/customers", {{"name", arabicName}}, "name must be at most 200 characters"},
      {"/v1/customers", {{"name", "Amal"}, {"phone", code}}, "phone must be at most 128 characters"},
      {"/v1/customers", {{"name", "Amal"}, {"email", mail}}, "email must be at most 254 characters"},
      {"/v1/customers", {{"name", "Amal"}, {"address", note}}, "address must be at most 2000 characters"},
      {"/v1/customers", {{"name", "Amal"}, {"taxNumber", code}}, "taxNumber must be at most 128 characters"},
      {"/v1/vendors", {{"name", name}, {"phone", "1"}}, "name must be at most 200 characters"},
      {"/v1/vendors", {{"name", "Fresh Farms"}, {"phone", "1"}, {"notes", note}}, "notes must be at most 2000 characters"},
      {"/v1/vendors", {{"name", "Fresh Farms"}, {"phone", "1"}, {"contactPerson", name}},
       "contactPerson must be at most 200 characters"},
      {"/v1/kds/stations", {{"name", "Fryer"}, {"description", note}}, "description must be at most 2000 characters"},
      {"/v1/kds/stations", {{"name", "Fryer"}, {"color", code}}, "color must be at most 128 characters"},
      {"/v1/kds/stations", {{"name", "Fryer"}, {"displayOrder", 1000001}},
       "displayOrder must be between -1000000 and 1000000"},
      {"/v1/kds/routes", {{"stationId", station}, {"productId", code}}, "productId must be at most 128 characters"},
      {"/v1/kds/routes", {{"stationId", station}, {"categoryIds", Json::array({"a", code})}},
       "categoryIds must be at most 128 characters"},
      {"/v1/kds/routes", {{"stationId", station}, {"categoryIds", std::vector<std::string>(1001, "c")}},
       "categoryIds must list at most 1000 categories"},
      {"/v1/kds/routes", {{"stationId", station}, {"productId", s.coffee}, {"priority", 1000001}},
       "priority must be between -1000000 and 1000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto r = s.Post(c.route, c.body);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(ErrorText(r), c.message);
  }
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM customers"), customers);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM suppliers"), vendors);
  // The one station is the Grill created above, which the routing cases need as a valid stationId
  // so that their refusal is about the field under test.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM kitchen_stations"), 1);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM kitchen_routing_rules"), 0);
  // At the maxima everything is taken.
  EXPECT_EQ(s.Post("/v1/customers", {{"name", std::string(200, 'n')}, {"email", std::string(254, 'm')}}).status, 201);
  // Exactly 200 characters of name and 2,000 of notes are accepted, so the limits are inclusive.
  EXPECT_EQ(s.Post("/v1/vendors", {{"name", std::string(200, 'n')}, {"phone", "1"}, {"notes", std::string(2000, 'x')}})
                .status,
            201);
}

// Rows stored before the maxima existed must not stop the lists, the counts or a sale.
TEST(SaleMoneyTest, FiguresOverRowsPastTheMaximaStillAnswer) {
  MoneyShop s;
  const std::string a = s.Open()["id"];
  const std::string b = s.Open()["id"];
  // Two rows of 2^62 add up to 2^63, one more than an int64_t can hold. That is why two orders are
  // stored: one row alone would not overflow a sum.
  const int64_t huge = int64_t{1} << 62;
  // There is no WHERE clause, so both orders' lines get the huge quantity. Writing through the
  // database goes around the API, which would refuse it.
  s.db->Exec("UPDATE order_items SET quantity = ?", {huge});
  s.db->Exec("UPDATE orders SET balance_amount = ?, business_date = '2020-01-01'", {huge});

  auto most = s.Get("/v1/orders/most-ordered");
  ASSERT_EQ(most.status, 200) << most.body;
  // Both huge lines are coffee, so ranking products by quantity has to add them up and still name
  // coffee first.
  EXPECT_EQ(most.json()["data"][0]["productId"], s.coffee);
  auto page = s.Get("/v1/orders/page?status=all&counts=true");
  ASSERT_EQ(page.status, 200) << page.body;

  // The shift now opens with the largest int64_t. Adding the 2,000 of the next cash sale passes
  // the limit, yet the sale must be stored and the shift must stay readable.
  s.db->Exec("UPDATE shifts SET opening_cash = ?", {LLONG_MAX});
  auto sale = s.Post("/v1/orders", MoneyShop::OrderBody(s.shift, {{s.coffee, 1}}, Json::array({Cash(2000, 2000)})));
  EXPECT_EQ(sale.status, 201) << sale.body;
  EXPECT_EQ(s.Get("/v1/shifts/" + s.shift).status, 200);
}

}  // namespace
}  // namespace pos::test
