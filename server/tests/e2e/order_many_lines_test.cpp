// Orders of many lines over HTTP: the bound on an order's lines, and the sums the file keeps of
// an order's lines when many of them are one product, with and without a size, through sale,
// void, returns, an amount refund and an edit, each equal to a recount.
#include <gtest/gtest.h>

#include "db/order_day_lines.h"
#include "db/order_product_shares.h"
#include "db/product_share_days.h"
#include "sales_fixtures.h"

namespace pos::test {
namespace {

// An order holds at most 1,000 lines: a creation, a quote, an edit or an addition that would
// make more is refused with 400 and its message, and writes nothing; at the bound each is taken.
TEST(OrderManyLinesTest, AnOrderHoldsAtMostAThousandLines) {
  SalesShop s;
  s.NoTax();
  const std::string latte = s.Product("Latte", 100);
  const std::string shift = s.Shift(s.owner, "staff-owner");
  const std::string refused = "an order can have at most 1000 lines";
  // Each refusal carries its code, by which a till recognises it.
  auto refusedWithCode = [&](const Reply& r) {
    return r.status == 400 && ErrorText(r) == refused && r.json()["error"].value("code", "") == "too_many_order_lines";
  };
  auto lines = [&](size_t n) {
    Json items = Json::array();
    for (size_t i = 0; i < n; ++i) items.push_back({{"productId", latte}, {"quantity", 1}});
    return items;
  };
  auto body = [&](size_t n) {
    Json b = SalesShop::OrderBody(shift, {});
    b["items"] = lines(n);
    return b;
  };
  auto orders = [&] { return s.db->QueryInt("SELECT COUNT(*) FROM orders").value_or(-1); };
  // The stored lines of an order as an edit sends them back, with `extra` more of one unit.
  auto keptWith = [&](const std::string& id, size_t extra) {
    Json items = Json::array();
    const Json order = s.Order(id);
    for (const auto& it : order["items"])
      items.push_back({{"id", it["id"]}, {"productId", it["productId"]}, {"quantity", it["quantity"]}});
    for (const auto& it : lines(extra)) items.push_back(it);
    return items;
  };
  auto lineCount = [&](const std::string& id) {
    return s.db->QueryInt("SELECT COUNT(*) FROM order_items WHERE order_id = ?", {id}).value_or(-1);
  };

  const int64_t before = orders();
  auto over = s.Post("/v1/orders", body(1001));
  EXPECT_TRUE(refusedWithCode(over)) << over.body;
  EXPECT_EQ(orders(), before);
  auto quote = s.Post("/v1/orders/quote", Json{{"orderType", "in_shop"}, {"orderChannel", "pos"},
                                                {"orderContext", "counter"}, {"items", lines(1001)}});
  EXPECT_TRUE(refusedWithCode(quote)) << quote.body;
  EXPECT_EQ(s.Post("/v1/orders/quote", Json{{"orderType", "in_shop"}, {"orderChannel", "pos"},
                                           {"orderContext", "counter"}, {"items", lines(1000)}})
                .status,
            200);

  // At the bound: created, and no line more by an addition or an edit.
  const std::string full = s.Create(body(1000))["id"];
  EXPECT_EQ(lineCount(full), 1000);
  auto added = s.Post("/v1/orders/" + full + "/items", lines(1));
  EXPECT_TRUE(refusedWithCode(added)) << added.body;
  auto grown = s.Put("/v1/orders/" + full, {{"items", keptWith(full, 1)}});
  EXPECT_TRUE(refusedWithCode(grown)) << grown.body;
  EXPECT_EQ(lineCount(full), 1000);
  EXPECT_EQ(s.Order(full)["grandTotal"], 100000);

  // Two below the bound, an addition of three lines is refused and one is taken; an edit may
  // bring the order up to the bound.
  const std::string open = s.Create(body(998))["id"];
  auto two = s.Post("/v1/orders/" + open + "/items", lines(3));
  EXPECT_TRUE(refusedWithCode(two)) << two.body;
  ASSERT_EQ(s.Post("/v1/orders/" + open + "/items", lines(1)).status, 200);
  EXPECT_EQ(lineCount(open), 999);
  auto toBound = s.Put("/v1/orders/" + open, {{"items", keptWith(open, 1)}});
  ASSERT_EQ(toBound.status, 200) << toBound.body;
  EXPECT_EQ(lineCount(open), 1000);
  EXPECT_EQ(s.Order(open)["grandTotal"], 100000);
}

// Many lines of one product share the per-day sums of the product (its lines, its orders per
// size, its orders with lines of a size and lines without): through a sale, a void, returns of
// some and then all lines, an amount refund and an edit of orders of hundreds of such lines,
// every kept table holds what a recount of the orders gives.
TEST(OrderManyLinesTest, KeptSumsOfManyLinesOfOneProductEqualARecount) {
  SalesShop s;
  const std::string latte = s.Product("Latte", 350);
  const std::string tea = s.Product("Tea", 180);
  auto large = s.Post("/v1/products/" + latte + "/variants", {{"name", "Large"}, {"sellingPrice", 420}});
  ASSERT_EQ(large.status, 201) << large.body;
  const std::string size = large.json()["data"]["id"];
  const std::string shift = s.Shift(s.owner, "staff-owner");

  enum class Lines { kPlain, kLarge, kMixed };
  auto items = [&](int n, Lines kind) {
    Json out = Json::array();
    for (int i = 0; i < n; ++i) {
      Json line{{"productId", latte}, {"quantity", 1 + i % 3}};
      if (kind == Lines::kLarge || (kind == Lines::kMixed && i % 2 == 1)) line["variantId"] = size;
      out.push_back(line);
    }
    out.push_back({{"productId", tea}, {"quantity", 1}});
    return out;
  };
  auto sell = [&](int n, Lines kind, bool paid) {
    Json b = SalesShop::OrderBody(shift, {});
    b["items"] = items(n, kind);
    if (paid) b["payments"].push_back({{"paymentMethod", "cash"}, {"settleRemaining", true}});
    return s.Create(b);
  };
  int key = 0;
  auto refund = [&](const std::string& id, Json body) {
    body["shiftId"] = shift;
    body["reason"] = "returned";
    body["idempotencyKey"] = "many-" + std::to_string(++key);
    auto r = s.Post("/v1/orders/" + id + "/refunds", body);
    EXPECT_EQ(r.status, 200) << r.body;
  };
  // Returns every `step`-th line from `first` on, whole.
  auto returnLines = [&](const Json& order, size_t first, size_t step) {
    Json lines = Json::array();
    for (size_t i = first; i < order["items"].size(); i += step)
      lines.push_back({{"orderItemId", order["items"][i]["id"]}, {"quantity", order["items"][i]["quantity"]}});
    refund(order["id"], {{"mode", "item_return"}, {"items", lines}});
  };

  // Sold and every line returned at once; sold and voided; half returned, then the rest.
  for (Lines kind : {Lines::kPlain, Lines::kLarge, Lines::kMixed}) {
    returnLines(sell(300, kind, true), 0, 1);
    const std::string voided = sell(300, kind, true)["id"];
    auto v = s.Post("/v1/orders/" + voided + "/void",
                    {{"shiftId", shift}, {"reason", "wrong order"}, {"idempotencyKey", "many-" + std::to_string(++key)}});
    EXPECT_EQ(v.status, 200) << v.body;
    const Json halves = sell(300, kind, true);
    returnLines(halves, 0, 2);
    returnLines(halves, 1, 2);
  }
  // Some lines returned, then an amount given back; and kept as sold.
  const Json part = sell(400, Lines::kMixed, true);
  returnLines(part, 3, 7);
  refund(part["id"], {{"mode", "amount_only"}, {"amount", 500}});
  sell(400, Lines::kPlain, true);
  // An open order edited from plain lines to mixed ones, then paid.
  const Json open = sell(200, Lines::kPlain, false);
  Json edited = Json::array();
  for (size_t i = 0; i < open["items"].size(); i += 2)
    edited.push_back({{"id", open["items"][i]["id"]}, {"productId", open["items"][i]["productId"]}, {"quantity", 2}});
  for (const auto& line : items(150, Lines::kLarge)) edited.push_back(line);
  auto e = s.Put("/v1/orders/" + open["id"].get<std::string>(), {{"items", edited}});
  ASSERT_EQ(e.status, 200) << e.body;
  const int64_t balance = s.Order(open["id"])["balanceAmount"];
  auto paid = s.Post("/v1/orders/" + open["id"].get<std::string>() + "/payments",
                     {{"shiftId", shift}, {"paymentMethod", "card"}, {"amount", balance}});
  ASSERT_EQ(paid.status, 200) << paid.body;
  EXPECT_EQ(s.Order(open["id"])["status"], "completed");

  auto rows = [&](const std::string& sql) {
    std::vector<std::string> out;
    s.db->Query(sql, {}, [&](const db::Row& r) {
      std::string text;
      for (int i = 0; i < r.Count(); ++i) text += r.Text(i) + "|";
      out.push_back(text);
    });
    return out;
  };
  const std::vector<std::string> kept = {
      "SELECT license_id, product_id, created_at, order_id, line_id, variant_id, quantity, returned, net, unit_cost, "
      "unsure FROM order_product_shares ORDER BY order_id, position",
      "SELECT license_id, product_id, period, variant_key, orders, " + db::ShareDayFigureColumns() +
          " FROM order_product_share_days WHERE lines <> 0 OR orders <> 0 ORDER BY 1, 2, 3, 4",
      "SELECT license_id, day, product_id, variant_key, " + db::LineDayFigureColumns() +
          " FROM order_line_day_totals WHERE line_count <> 0 ORDER BY 1, 2, 3, 4",
      "SELECT license_id, day, kind, key, order_count FROM order_line_day_orders WHERE order_count <> 0 ORDER BY 1, "
      "2, 3, 4",
      "SELECT item_id, license_id, order_created_at, order_status, order_live, product_id, variant_id, quantity, "
      "unit_cost, returned, odd_quantities, first_refund_at FROM order_line_returns ORDER BY 1",
  };
  std::vector<std::vector<std::string>> before;
  for (const auto& sql : kept) before.push_back(rows(sql));
  // The sums hold orders with lines of both kinds (sold mixed, returned in part, edited).
  EXPECT_GT(before[0].size(), 1000u);
  EXPECT_GE(s.db->QueryInt("SELECT SUM(orders) FROM order_product_share_days WHERE variant_key LIKE 'b%' AND period "
                           "LIKE 'm%'"),
            3);
  db::rebuildOrderProductShares(*s.db);
  db::rebuildProductShareDays(*s.db);
  db::rebuildOrderLineDayTotals(*s.db);
  db::rebuildOrderLineReturns(*s.db);
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(before[i], rows(kept[i])) << kept[i];
}

}  // namespace
}  // namespace pos::test
