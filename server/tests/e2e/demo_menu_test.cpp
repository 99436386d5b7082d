// The demo shop's café menu: what a newcomer gets from ./run.sh --server must be
// enough to quote, sell and refund straight away.
#include <gtest/gtest.h>

#include "sales_fixtures.h"

namespace pos::test {
namespace {

// These tests start a demo shop with the included menu and drive it over its HTTP API as a
// signed-in cashier. The first reads the catalogue and tables and checks their sizes. The second
// takes ids out of the product list by name and carries them through a shift, a quote, a paid
// order and a refund, so each step depends on the one before. The lookup returns the first match.
// When there is none it records a failure and hands back an empty object, because a fatal
// assertion cannot be used in a function that returns a value.
Json FindByName(const Json& list, const std::string& name) {
  for (const auto& e : list)
    if (e["name"] == name) return e;
  ADD_FAILURE() << name << " is not in the list";
  return Json::object();
}

TEST(DemoMenu, HoldsCategoriesProductsWithSizesAndAddonsSectionsAndTables) {
  DemoShop shop({}, DemoMenu::kIncluded);
  const auto token = SignIn(*shop, "staff-cashier", "3333");
  EXPECT_EQ(shop->GetJ("/v1/categories", token).json()["data"].size(), 6u);
  const auto products = shop->GetJ("/v1/products", token).json()["data"];
  EXPECT_GE(products.size(), 20u);
  // The loop checks nothing on an empty list, so the size check above is what gives it meaning.
  for (const auto& p : products) {
    EXPECT_FALSE(p["productVariants"].empty()) << p["name"];
    EXPECT_EQ(p["taxGroupId"], "taxgroup-standard") << p["name"];
  }
  const auto latte = FindByName(products, "Latte");
  EXPECT_EQ(latte["productVariants"].size(), 3u);
  EXPECT_EQ(latte["productAddons"].size(), 3u);
  const auto sections = shop->GetJ("/v1/tables/sections", token).json()["data"];
  EXPECT_EQ(sections.size(), 2u);
  EXPECT_EQ(shop->GetJ("/v1/tables", token).json()["data"].size(), 10u);
}

// A cashier sells a large latte with an extra shot and a croissant for cash on the
// menu as imported (prices include 5% VAT), then refunds the croissant.
TEST(DemoMenu, ACashierQuotesSellsAndRefundsOnTheImportedMenu) {
  DemoShop shop({}, DemoMenu::kIncluded);
  const auto token = SignIn(*shop, "staff-cashier", "3333");
  const auto products = shop->GetJ("/v1/products", token).json()["data"];
  const auto latte = FindByName(products, "Latte");
  const auto large = FindByName(latte["productVariants"], "Large");
  const auto shot = FindByName(latte["productAddons"], "Extra shot");
  const auto croissant = FindByName(products, "Butter Croissant");

  // The shift id returned here goes into both the order and the refund, so a failed opening ends
  // the test.
  auto opened = shop->PostJ("/v1/shifts/open", {{"staffId", "staff-cashier"}, {"openingCash", 10000}}, token);
  ASSERT_EQ(opened.status, 201) << opened.body;
  const std::string shift = opened.json()["data"]["id"];

  // The same items go to the quote and to the order, so both must reach the same total. The
  // croissant is sent without a variant.
  const Json items = Json::array(
      {{{"productId", latte["id"]}, {"variantId", large["id"]}, {"quantity", 1},
        {"addons", {{{"addonId", shot["id"]}, {"quantity", 1}}}}},
       {{"productId", croissant["id"]}, {"quantity", 1}}});
  auto quote = shop->PostJ("/v1/orders/quote", {{"items", items}}, token);
  ASSERT_EQ(quote.status, 200) << quote.body;
  // Large latte 1900, extra shot 300 and croissant 900 make 3100, with no tax added on top.
  EXPECT_EQ(quote.json()["data"]["grandTotal"], 1900 + 300 + 900);

  Json order{{"orderType", "in_shop"}, {"orderChannel", "pos"}, {"orderContext", "counter"}, {"shiftId", shift},
             {"items", items},
             {"payments", {{{"amount", 3100}, {"paymentMethod", "cash"}, {"tenderAmount", 5000}}}}};
  auto created = shop->PostJ("/v1/orders", order, token);
  ASSERT_EQ(created.status, 201) << created.body;
  const auto saved = created.json()["data"];
  EXPECT_EQ(saved["grandTotal"], 3100);
  EXPECT_EQ(saved["paymentStatus"], "paid");
  // 5000 tendered less 3100 due leaves 1900; that it equals the latte's price is coincidence.
  EXPECT_EQ(saved["changeAmount"], 1900);

  std::string croissantLine;
  // Matching by product is enough because the croissant is on one line only.
  for (const auto& line : saved["items"])
    if (line["productId"] == croissant["id"]) croissantLine = line["id"];
  ASSERT_FALSE(croissantLine.empty());
  // The refund is sent with the manager's token, while the order is read back with the cashier's.
  const auto manager = SignIn(*shop, "staff-manager", "2222");
  auto refund = shop->PostJ("/v1/orders/" + saved["id"].get<std::string>() + "/refunds",
                            {{"mode", "item_return"},
                             {"items", {{{"orderItemId", croissantLine}, {"quantity", 1}}}},
                             {"shiftId", shift},
                             {"reason", "customer request"},
                             {"idempotencyKey", "demo-refund-1"}},
                            manager);
  ASSERT_EQ(refund.status, 200) << refund.body;
  auto after = shop->GetJ("/v1/orders/" + saved["id"].get<std::string>(), token).json()["data"];
  // Only the croissant's 900 of the 3100 is refunded, read from the order afresh.
  EXPECT_EQ(after["refundedAmount"], 900) << after.dump();
}

}  // namespace
}  // namespace pos::test
