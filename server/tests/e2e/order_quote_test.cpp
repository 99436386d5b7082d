// Pricing through POST /v1/orders/quote on the demo shop with a small catalogue of its own.
#include <gtest/gtest.h>

#include "db/sqlite.h"
#include "order_fixtures.h"
#include "repository/sales/order_repository.h"
#include "test_server.h"

namespace pos::test {
namespace {

// The licence the tests' own products, variants and add-ons are stored under, and the one each
// quoted line reports as its licenseId. The rows under 2002 belong to another licence and stand
// for what this shop must not find.
constexpr int64_t kQuoteShop = 1001;
const char* const kQuoteBranch = "branch-demo";

// The demo shop's own settings that these tests change, with the values it starts with.
const std::vector<std::pair<std::string, std::string>> kQuoteBaseline = {
    {"tax_method", "inclusive"},           {"enable_tax", "true"},      {"tax_rate", "5.00"},
    {"tax_name", "VAT"},                   {"default_tax_group_id", "taxgroup-standard"},
    {"allow_manual_price_change", "true"}, {"currency_multiplier", "100"}};

// One demo shop, one database connection and one sign-in serve the whole suite, because GoogleTest
// builds a new fixture object for each test and the shared parts must therefore be static. The
// settings are put back before each test, but products are not: a test that changes a product must
// restore it itself.
class QuoteTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. The shop comes first because the database path
  // is taken from its directory. The ids tax-vat-5 and taxgroup-standard are used here and in the
  // settings without being inserted, so they have to come with the demo shop.
  static void SetUpTestSuite() {
    shop = std::make_unique<DemoShop>();
    // A second connection to the database file the server uses: settings and rows written through
    // it are what the next quote over HTTP reads, with no restart between.
    db = db::Database::Open((shop->dir.path() / "data" / "pos.db").string());
    auto& d = *db;
    InsertTax(d, kQuoteBranch, "tax-10", "Service 10%", 10);
    // The last argument stores the tax as inactive. It shares a group with tax-10, so a line of
    // p-meal at 1000 shows 100 of tax and a single tax line.
    InsertTax(d, kQuoteBranch, "tax-off", "Retired 7%", 7, false);
    // Four equal rates make 20% together. On the 10 of p-tiny that is a tax of 2, fewer units than
    // there are rates, which is the hard case for splitting.
    for (const char* id : {"tax-a", "tax-b", "tax-c", "tax-d"}) InsertTax(d, kQuoteBranch, id, std::string("Levy ") + id, 5);
    InsertTaxGroup(d, kQuoteBranch, "tg-five-ten", "VAT and service", {"tax-vat-5", "tax-10"});
    InsertTaxGroup(d, kQuoteBranch, "tg-ten", "Service", {"tax-10"});
    InsertTaxGroup(d, kQuoteBranch, "tg-none", "Exempt", {});
    InsertTaxGroup(d, kQuoteBranch, "tg-levies", "Levies", {"tax-a", "tax-b", "tax-c", "tax-d"});
    // The group is inactive while its tax is active. A line of p-juice at 1000 is taxed 50 by the
    // default group, where this group's 10% would have given 100.
    InsertTaxGroup(d, kQuoteBranch, "tg-inactive", "Old", {"tax-10"}, false);
    InsertTaxGroup(d, kQuoteBranch, "tg-partly-retired", "Partly retired", {"tax-off", "tax-10"});

    InsertProduct(d, kQuoteShop, "p-plain", "Plain", 1050);  // no group: the default group (VAT 5%)
    InsertProduct(d, kQuoteShop, "p-combo", "Combo", 1000, "tg-five-ten");
    InsertProduct(d, kQuoteShop, "p-combo-incl", "Combo Plus", 1155, "tg-five-ten");
    InsertProduct(d, kQuoteShop, "p-burger", "Burger", 500, "tg-ten");
    InsertAddon(d, kQuoteShop, "p-burger", "a-cheese", "Cheese", 50);
    InsertProduct(d, kQuoteShop, "p-water", "Water", 450, "tg-none");
    InsertProduct(d, kQuoteShop, "p-tiny", "Tiny", 10, "tg-levies");
    // The product's 300 differs from both variant prices, so a quote that took the product's own
    // price instead of a variant's would show it in the total.
    InsertProduct(d, kQuoteShop, "p-coffee", "Coffee", 300);
    InsertVariant(d, kQuoteShop, "p-coffee", "v-small", "Small", 250);
    // The default variant: a line that names only p-coffee is priced at 400 and carries the name
    // Large.
    InsertVariant(d, kQuoteShop, "p-coffee", "v-large", "Large", 400, true, 120);
    InsertProduct(d, kQuoteShop, "p-tea", "Tea", 200);
    InsertProduct(d, kQuoteShop, "p-juice", "Juice", 1000, "tg-inactive");
    InsertProduct(d, kQuoteShop, "p-meal", "Meal", 1000, "tg-partly-retired");
    // These rows exist, but under another licence. The refusals for p-foreign and a-foreign thus
    // come from the licence check and not from a missing id.
    InsertProduct(d, 2002, "p-foreign", "Foreign", 700);
    InsertAddon(d, 2002, "p-foreign", "a-foreign", "Foreign extra", 10);
    token = SignIn(**shop, "staff-owner", "1111");
  }
  // The connection is released before the shop, because the database file lies in the shop's
  // directory.
  static void TearDownTestSuite() {
    db.reset();
    shop.reset();
  }
  // Starts each test from the baseline, whatever the test before it configured.
  void SetUp() override { Configure({}); }

  // Writes the baseline first and the overrides over it, so a case does not inherit the settings
  // of the case before. This holds only for keys listed in kQuoteBaseline: an override of any
  // other key would stay in the database for later cases, so a new key has to be added there too.
  static void Configure(const std::vector<std::pair<std::string, std::string>>& overrides) {
    for (const auto& [k, v] : kQuoteBaseline) SetConfig(*db, k, v);
    for (const auto& [k, v] : overrides) SetConfig(*db, k, v);
  }
  static Reply Quote(const Json& body) { return (*shop)->PostJ("/v1/orders/quote", body, token); }
  // A line with neither price nor variant, so the catalogue decides both. The quantity may be 0 or
  // huge, as the refusals need.
  static Json Line(const char* product, int64_t qty = 1) { return Json{{"productId", product}, {"quantity", qty}}; }

  static std::unique_ptr<DemoShop> shop;
  static std::shared_ptr<db::Database> db;
  static std::string token;
};
std::unique_ptr<DemoShop> QuoteTest::shop;
std::shared_ptr<db::Database> QuoteTest::db;
std::string QuoteTest::token;

// The cases fill these by position and the fields share one type, so a changed order would still
// compile and compare the wrong amounts.
struct QuoteExpect {
  int64_t subtotal, tax, discount, rounding, grand;
};

// Each case is a full sum. With exclusive tax, two burgers at 500 and two cheeses at 50 make 1100,
// as add-ons count once per line and not per burger; water adds 450, giving 1550. Tax is 10% of
// 1100, or 110. The discount is 10% of 1660, or 166, leaving 1494, and rounding goes down to a
// whole 100: -94, so 1400. To the nearest 100 it would have been 1500.
TEST_F(QuoteTest, WorkedExamples) {
  struct Case {
    const char* name;
    // Overrides laid over the baseline, so an empty list means inclusive prices, the default group
    // and a rounding unit of 100.
    std::vector<std::pair<std::string, std::string>> config;
    Json body;
    QuoteExpect want;
    // The shares add up to the line's tax. An inclusive 1155 at 15% holds 1155 * 15 / 115 =
    // 150.65, so 151; the 5% rate takes 50 and the 10% rate 101. A tax of 2 over four equal rates
    // becomes 1, 1, 0, 0. An empty list means no tax lines, which differs from one tax line of 0.
    std::vector<int64_t> firstLineTaxes;  // the first line's tax line amounts, in order
  } cases[] = {
      {"inclusive line at the default group's 5%", {}, {{"items", {Line("p-plain")}}}, {1050, 50, 0, 0, 1050}, {50}},
      {"exclusive line split over 5% and 10%",
       {{"tax_method", "exclusive"}},
       {{"items", {Line("p-combo")}}},
       {1000, 150, 0, 0, 1150},
       {50, 100}},
      {"inclusive line split over 5% and 10%", {}, {{"items", {Line("p-combo-incl")}}}, {1155, 151, 0, 0, 1155}, {50, 101}},
      {"add-ons, percent discount and cash rounding",
       {{"tax_method", "exclusive"}},
       {{"items",
         {Json{{"productId", "p-burger"}, {"quantity", 2}, {"addons", {{{"addonId", "a-cheese"}, {"quantity", 2}}}}},
          Line("p-water")}},
        {"discountPercent", 10},
        {"applyRounding", true}},
       {1550, 110, 166, -94, 1400},
       {110}},
      {"amount discount", {{"tax_method", "exclusive"}}, {{"items", {Line("p-combo")}}, {"discountAmount", 150}},
       {1000, 150, 150, 0, 1000}, {50, 100}},
      {"discount beyond the base", {{"tax_method", "exclusive"}},
       {{"items", {Line("p-combo")}}, {"discountAmount", 5000}}, {1000, 150, 5000, 0, 0}, {50, 100}},
      {"percent discount of 100", {}, {{"items", {Line("p-plain")}}, {"discountPercent", 100}}, {1050, 50, 1050, 0, 0}, {50}},
      {"percent discount of 0", {}, {{"items", {Line("p-plain")}}, {"discountPercent", 0}}, {1050, 50, 0, 0, 1050}, {50}},
      {"cash rounding of a due of 1234",
       {},
       {{"items", {{{"productId", "p-plain"}, {"quantity", 1}, {"price", 1234}}}}, {"applyRounding", true}},
       {1234, 59, 0, -34, 1200},
       {59}},
      {"cash rounding of a whole due",
       {},
       {{"items", {{{"productId", "p-plain"}, {"quantity", 1}, {"price", 1200}}}}, {"applyRounding", true}},
       {1200, 57, 0, 0, 1200},
       {57}},
      {"cash rounding with a unit of 5 from the currency multiplier",
       {{"currency_multiplier", "5"}},
       {{"items", {Line("p-plain")}}, {"discountAmount", 3}, {"applyRounding", true}},
       {1050, 50, 3, -2, 1045},
       {50}},
      {"client rounding amount inside one unit", {}, {{"items", {Line("p-plain")}}, {"roundingAmount", -50}},
       {1050, 50, 0, -50, 1000}, {50}},
      {"client rounding amount at the edge of a unit", {}, {{"items", {Line("p-plain")}}, {"roundingAmount", 99}},
       {1050, 50, 0, 99, 1149}, {50}},
      {"rounding switched off resets a rounding amount",
       {},
       {{"items", {Line("p-plain")}}, {"roundingAmount", 40}, {"applyRounding", false}},
       {1050, 50, 0, 0, 1050},
       {50}},
      {"a tax of 2 over four equal rates is never split into a negative share",
       {{"tax_method", "exclusive"}},
       {{"items", {Line("p-tiny")}}},
       {10, 2, 0, 0, 12},
       {1, 1, 0, 0}},
      {"a positive line whose tax rounds to 0 keeps its tax line",
       {{"tax_method", "exclusive"}},
       {{"items", {{{"productId", "p-plain"}, {"quantity", 1}, {"price", 1}}}}},
       {1, 0, 0, 0, 1},
       {0}},
      {"the default variant's price", {}, {{"items", {Line("p-coffee")}}}, {400, 19, 0, 0, 400}, {19}},
      {"a chosen variant's price",
       {},
       {{"items", {{{"productId", "p-coffee"}, {"variantId", "v-small"}, {"quantity", 1}}}}},
       {250, 12, 0, 0, 250},
       {12}},
      {"an explicit price of 0 is a manual price",
       {},
       {{"items", {{{"productId", "p-plain"}, {"quantity", 1}, {"price", 0}}}}},
       {0, 0, 0, 0, 0},
       {}},
      {"an inactive product group falls back to the default group",
       {{"tax_method", "exclusive"}},
       {{"items", {Line("p-juice")}}},
       {1000, 50, 0, 0, 1050},
       {50}},
      {"inactive taxes of a group are left out",
       {{"tax_method", "exclusive"}},
       {{"items", {Line("p-meal")}}},
       {1000, 100, 0, 0, 1100},
       {100}},
      {"the single configured tax without a default group",
       {{"tax_method", "exclusive"}, {"default_tax_group_id", ""}},
       {{"items", {Line("p-plain")}}},
       {1050, 53, 0, 0, 1103},
       {53}},
      {"no tax at all when the configured tax is off",
       {{"tax_method", "exclusive"}, {"default_tax_group_id", ""}, {"enable_tax", "false"}},
       {{"items", {Line("p-plain")}}},
       {1050, 0, 0, 0, 1050},
       {}},
      {"no lines: the total is the rounding amount, never below 0", {}, {{"items", Json::array()}, {"roundingAmount", -50}},
       {0, 0, 0, -50, 0}, {}},
      {"the largest delivery fee on an online delivery import",
       {{"tax_method", "exclusive"}},
       {{"items", {Line("p-combo")}},
        {"orderType", "delivery"},
        {"orderChannel", "online"},
        {"onlineOrderId", "0b7c2c1e-8f3a-4d8e-9a51-0c1b2d3e4f50"},
        {"deliveryFee", 10'000'000}},
       {1000, 150, 0, 0, 10'001'150},
       {50, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the quote, which reads the settings as they stand in the database.
    Configure(c.config);
    auto r = Quote(c.body);
    ASSERT_EQ(r.status, 200) << r.body;
    auto o = r.json()["data"];
    // With inclusive pricing this still contains the tax: 1050 for a plain line that holds 50 of
    // tax.
    EXPECT_EQ(o["subtotalAmount"], c.want.subtotal);
    // The order discount does not lower the tax: 1000 with 150 of tax and a discount of 150 still
    // reports 150. Halves round up, as 5% of 1050 is 52.5 and becomes 53.
    EXPECT_EQ(o["taxAmount"], c.want.tax);
    // Reported as asked, even beyond what is due: 5000 against 1150 stays 5000, and only the grand
    // total stops at 0.
    EXPECT_EQ(o["discountAmount"], c.want.discount);
    // With applyRounding true the amount is worked out from the due after discount: 1050 - 3 =
    // 1047 with a unit of 5 gives -2. With it false, an amount the client sent becomes 0; without
    // the flag, the client's amount stands.
    EXPECT_EQ(o["roundingAmount"], c.want.rounding);
    EXPECT_EQ(o["grandTotal"], c.want.grand);
    // A quote has no payments, so the whole total is still owed.
    EXPECT_EQ(o["balanceAmount"], c.want.grand);
    EXPECT_EQ(o["netTotalAmount"], c.want.grand);
    EXPECT_EQ(o["status"], "open");
    // The case without lines has no first line to read tax lines from.
    if (o["items"].empty()) continue;
    std::vector<int64_t> taxes;
    // The default covers a line whose reply has no taxLines at all, which then compares equal to
    // an empty expectation.
    for (const auto& t : o["items"][0].value("taxLines", Json::array())) taxes.push_back(t["amount"].get<int64_t>());
    EXPECT_EQ(taxes, c.firstLineTaxes);
  }
}

TEST_F(QuoteTest, LinesCarryTheirCatalogueFieldsAndDerivedAmounts) {
  auto o = Quote({{"items", {Line("p-plain"), Line("p-coffee", 2)}}}).json()["data"];
  EXPECT_EQ(o["taxMethod"], "inclusive");
  // Both line totals less their taxes: 1050 holds 50, and two large coffees at 400 hold 800 * 5 /
  // 105 = 38.1, so 38.
  EXPECT_EQ(o["subtotalExTaxAmount"], 1050 + 800 - 50 - 38);
  const auto& plain = o["items"][0];
  EXPECT_EQ(plain["productName"], "Plain");
  EXPECT_EQ(plain["price"], 1050);
  EXPECT_EQ(plain["salePrice"], 1050);
  // A line's subtotal leaves the inclusive tax out, 1050 - 50, unlike the order's subtotalAmount,
  // which keeps it in.
  EXPECT_EQ(plain["subtotalAmount"], 1000);
  EXPECT_EQ(plain["totalAmount"], 1050);
  EXPECT_EQ(plain["licenseId"], kQuoteShop);
  EXPECT_EQ(plain["taxLines"][0]["taxId"], "tax-vat-5");
  EXPECT_EQ(plain["taxLines"][0]["taxName"], "VAT 5%");
  // The tax line must point at the id its line was given in this same quote.
  EXPECT_EQ(plain["taxLines"][0]["orderItemId"], plain["id"]);
  const auto& coffee = o["items"][1];
  EXPECT_EQ(coffee["variantName"], "Large");
  EXPECT_EQ(coffee["total"], 800);
  EXPECT_FALSE(coffee.contains("unitCost"));  // never sent

  // Exclusive pricing adds the tax on top of the line.
  Configure({{"tax_method", "exclusive"}});
  // The add-on is named by id instead of addonId, to show that either key is understood.
  auto burger = Quote({{"items", {{{"productId", "p-burger"}, {"quantity", 1},
                                   {"addons", {{{"id", "a-cheese"}, {"quantity", 3}}}}}}}}).json()["data"]["items"][0];
  EXPECT_EQ(burger["addons"][0]["addonId"], "a-cheese");  // the add-on's id when addonId is absent
  EXPECT_EQ(burger["addons"][0]["addonName"], "Cheese");
  EXPECT_EQ(burger["addons"][0]["total"], 150);
  // One burger at 500 and three cheeses at 50. The tax is 10% of this, 65, which gives the 715
  // below.
  EXPECT_EQ(burger["total"], 650);
  EXPECT_EQ(burger["subtotalAmount"], 650);
  EXPECT_EQ(burger["totalAmount"], 715);
  EXPECT_EQ(burger["taxLines"][0]["taxName"], "Service 10%");
}

TEST_F(QuoteTest, NewOrdersGetFreshLineIdentifiersOnEveryQuote) {
  // The line carries an id of the client's own but the body has no orderId, so there is no stored
  // line it could match and the id is replaced.
  Json body{{"items", {{{"id", "client-line"}, {"productId", "p-plain"}, {"quantity", 1},
                        {"addons", Json::array()}}}}};
  auto first = Quote(body).json()["data"]["items"][0]["id"].get<std::string>();
  auto second = Quote(body).json()["data"]["items"][0]["id"].get<std::string>();
  EXPECT_NE(first, "client-line");
  EXPECT_NE(first, second);
  // The length of a UUID written with its hyphens.
  EXPECT_EQ(first.size(), 36u);
}

// A quote writes nothing and reads through a read-only connection: it is priced while another
// connection holds the database's write lock, as a sale's transaction does.
TEST_F(QuoteTest, AQuoteIsPricedWhileTheWriteLockIsHeld) {
  // IMMEDIATE takes the write lock at once. A plain BEGIN would wait for the first write, and the
  // quote would then be priced with no lock held.
  db->Exec("BEGIN IMMEDIATE");
  auto r = Quote({{"items", {Line("p-plain", 2)}}});
  // Comes before the assertions because a failed ASSERT leaves the test, and the shared connection
  // would stay inside its transaction for the tests after it.
  db->Exec("ROLLBACK");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["data"]["grandTotal"], 2100);
  EXPECT_EQ(r.json()["data"]["taxAmount"], 100);
}

// Several cases turn on a field being present and not on its value: a discount amount and percent
// both 0 are refused together, and so is a delivery fee of 0 on a pickup order. A rounding amount
// must stay below one unit, so a unit of 5 allows -4 to 4, and it is checked even when
// applyRounding would replace it. The quantity and price of 9'000'000'000'000'000'000 still fit 64
// bits, but multiplied they would not, so each has its own limit.
TEST_F(QuoteTest, Refusals) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> config;
    Json body;
    std::string message;
  } cases[] = {
      {{}, {{"discountAmount", 0}, {"discountPercent", 0}}, "choose discountAmount or discountPercent, not both"},
      {{}, {{"items", {Line("p-plain")}}, {"discountPercent", 100.5}}, "discount percent must be between 0 and 100"},
      {{}, {{"items", {Line("p-plain")}}, {"discountPercent", -1}}, "discount percent must be between 0 and 100"},
      {{}, {{"items", {Line("p-plain")}}, {"discountAmount", -1}}, "discount and delivery fee cannot be negative"},
      {{}, {{"orderType", "pickup"}, {"orderChannel", "online"}, {"onlineOrderId", "x"}, {"deliveryFee", 0}},
       "delivery fee requires an online delivery order"},
      {{}, {{"orderType", "delivery"}, {"orderChannel", "online"}, {"deliveryFee", 100}},
       "delivery fee requires an online delivery order"},
      {{}, {{"orderType", "delivery"}, {"orderChannel", "online"}, {"onlineOrderId", "x"}, {"deliveryFee", 10'000'001}},
       "delivery fee requires an online delivery order"},
      {{}, {{"orderType", "delivery"}, {"orderChannel", "online"}, {"onlineOrderId", "x"}, {"deliveryFee", -1}},
       "delivery fee requires an online delivery order"},
      {{}, {{"items", {Line("")}}}, "product ID is required for all items"},
      {{}, {{"items", {Line("p-plain", 0)}}}, "item quantity must be greater than zero"},
      {{}, {{"items", {Line("no-such")}}}, "failed to fetch product no-such: record not found"},
      {{}, {{"items", {Line("p-foreign")}}}, "failed to fetch product p-foreign: record not found"},
      // The same among products of the cart that are there, read together with them.
      {{}, {{"items", {Line("p-plain"), Line("p-coffee"), Line("p-plain"), Line("no-such")}}},
       "failed to fetch product no-such: record not found"},
      {{}, {{"items", {Line("p-coffee"), Line("p-foreign"), Line("p-tea")}}},
       "failed to fetch product p-foreign: record not found"},
      {{}, {{"items", {{{"productId", "p-coffee"}, {"variantId", "v-large"}, {"quantity", 1}},
                       {{"productId", "p-tea"}, {"variantId", "v-small"}, {"quantity", 1}}}}},
       "variant does not belong to this product"},
      {{}, {{"items", {{{"productId", "p-plain"}, {"variantId", "nope"}, {"quantity", 1}}}}},
       "failed to fetch variant nope: record not found"},
      {{}, {{"items", {{{"productId", "p-tea"}, {"variantId", "v-small"}, {"quantity", 1}}}}},
       "variant does not belong to this product"},
      {{}, {{"items", {{{"productId", "p-burger"}, {"quantity", 1}, {"addons", {{{"addonId", "a-cheese"}, {"quantity", 0}}}}}}}},
       "addon quantity must be greater than zero"},
      {{}, {{"items", {{{"productId", "p-burger"}, {"quantity", 1}, {"addons", {{{"addonId", "a-foreign"}, {"quantity", 1}}}}}}}},
       "failed to fetch addon a-foreign: record not found"},
      {{{"allow_manual_price_change", "false"}}, {{"items", {{{"productId", "p-plain"}, {"quantity", 1}, {"price", 900}}}}},
       "Manual price change is not allowed"},
      {{{"allow_manual_price_change", "false"}}, {{"items", {{{"productId", "p-plain"}, {"quantity", 1}, {"price", 0}}}}},
       "Manual price change is not allowed"},
      {{}, {{"items", {{{"productId", "p-plain"}, {"quantity", 1}, {"price", -5}}}}}, "item price cannot be negative"},
      {{}, {{"items", {Line("p-plain")}}, {"roundingAmount", 100}}, "rounding amount must be between -99 and 99"},
      {{}, {{"items", {Line("p-plain")}}, {"roundingAmount", -100}}, "rounding amount must be between -99 and 99"},
      {{}, {{"items", {Line("p-plain")}}, {"roundingAmount", 1'000'000}, {"applyRounding", true}},
       "rounding amount must be between -99 and 99"},
      {{{"currency_multiplier", "5"}}, {{"items", {Line("p-plain")}}, {"roundingAmount", 5}},
       "rounding amount must be between -4 and 4"},
      {{}, {{"items", {Line("p-plain", 9'000'000'000'000'000'000)}}}, "item quantity must be at most 100000"},
      {{{"tax_method", "exclusive"}}, {{"items", {{{"productId", "p-plain"}, {"quantity", 1}, {"price", 9'000'000'000'000'000'000}}}}},
       "item price must be at most 100000000"},
  };
  for (const auto& c : cases) {
    Configure(c.config);
    auto r = Quote(c.body);
    // EXPECT lets the remaining cases run after a failure, and the dumped body tells which case it
    // was.
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_EQ(r.json()["error"]["message"], c.message) << c.body.dump();
  }
  // A price equal to the catalogue price is never a manual price.
  Configure({{"allow_manual_price_change", "false"}});
  // Relies on p-plain costing 1050 in the catalogue; the same request at 900 is refused in the
  // table above.
  EXPECT_EQ(Quote({{"items", {{{"productId", "p-plain"}, {"quantity", 1}, {"price", 1050}}}}}).status, 200);

  // Text that is no JSON, an array at the top, an object where items needs an array, and a percent
  // sent as a string: each gets the same message. They go through Post as raw text.
  for (const char* body : {"not json", "[1]", R"({"items":{"productId":"p-plain"}})", R"({"discountPercent":"5"})"}) {
    auto r = (*shop)->Post("/v1/orders/quote", body, Bearer(token));
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.json()["error"]["message"], "Invalid request body") << body;
  }
  // Sent without a token: a valid body does not help a caller who is not signed in.
  EXPECT_EQ((*shop)->PostJ("/v1/orders/quote", {{"items", {Line("p-plain")}}}).status, 401);
}

// A quote with orderId re-prices a stored order: its lines keep their stored prices and, while
// their totals are unchanged, their stored taxes; the order keeps its own tax method.
TEST_F(QuoteTest, StoredOrdersAreRepricedAsStored) {
  // Orders are stored straight through the repository, so they can be put in states such as voided
  // or partly refunded without going through the steps that lead there.
  repository::OrderRepository orders(db);
  // Stores an order of one plain line at 1050 with 50 of inclusive tax and returns it, so the test
  // can send its ids back. The number must differ from call to call.
  auto store = [&](const std::string& status, const std::string& refundStatus, int64_t number,
                   int64_t license = kQuoteShop) {
    auto o = NewTestOrder(license, license == kQuoteShop ? "staff-owner" : "staff-x", 9000 + number);
    o.Status = status;
    o.RefundStatus = refundStatus;
    o.TaxMethod = "inclusive";
    o.OrderType = "delivery";
    o.OrderChannel = "online";
    auto line = NewTestItem(license, "p-plain", "Plain", 1050);
    line.TaxAmount = 50;
    model::OrderItemTax tax;
    tax.TaxID = "tax-vat-5";
    tax.TaxName = "VAT 5%";
    tax.Rate = 5;
    tax.Amount = 50;
    tax.LicenseID = license;
    line.TaxLines.push_back(tax);
    // The line is copied here, so its tax and tax lines have to be complete before this point.
    o.Items = std::vector<model::OrderItem>{line};
    o.SubtotalAmount = 1050;
    o.TaxAmount = 50;
    o.GrandTotal = 1050;
    orders.Create(o);
    return o;
  };
  // The staff member store names for any other licence, added before the order of licence 2002 is
  // stored further down.
  InsertStaff(*db, 2002, "staff-x");
  auto open = store("open", "none", 1);
  const std::string lineID = open.Items->front().ID;
  const std::string taxLineID = open.Items->front().TaxLines.front().ID;
  // The catalogue price and, on the next line, the tax method change after the order is stored.
  // From here 1050 and inclusive can only come from the order itself, while 2000 marks a price
  // read from the catalogue.
  db->Exec("UPDATE products SET base_price = 2000 WHERE id = 'p-plain'");
  Configure({{"tax_method", "exclusive"}});

  // Takes the body by value and adds the stored order's id, which turns a plain quote into a
  // re-pricing of that order.
  auto quote = [&](Json body) {
    body["orderId"] = open.ID;
    return Quote(body);
  };
  // Same line, same total: everything stored stays, the tax line included.
  auto same = quote({{"items", {{{"id", lineID}, {"productId", "p-plain"}, {"quantity", 1}}}}}).json()["data"];
  EXPECT_EQ(same["id"], open.ID);
  EXPECT_EQ(same["taxMethod"], "inclusive");
  EXPECT_EQ(same["items"][0]["id"], lineID);
  // The stored tax line itself is kept, id included, and not replaced by a new one with equal
  // amounts.
  EXPECT_EQ(same["items"][0]["taxLines"][0]["id"], taxLineID);
  EXPECT_EQ(same["grandTotal"], 1050);

  // A changed quantity is retaxed with the stored rate, at the stored price.
  auto more = quote({{"items", {{{"id", lineID}, {"productId", "p-plain"}, {"quantity", 2}}}}}).json()["data"];
  EXPECT_EQ(more["items"][0]["price"], 1050);
  EXPECT_EQ(more["items"][0]["total"], 2100);
  // 2100 * 5 / 105, so the order's inclusive method applies although the setting now says
  // exclusive.
  EXPECT_EQ(more["items"][0]["taxAmount"], 100);
  EXPECT_EQ(more["grandTotal"], 2100);

  // A line that matches no stored line is new: a fresh id and today's catalogue price.
  auto other = quote({{"items", {{{"id", "unknown"}, {"productId", "p-plain"}, {"quantity", 1}}}}}).json()["data"];
  EXPECT_NE(other["items"][0]["id"], "unknown");
  EXPECT_EQ(other["items"][0]["price"], 2000);

  // Without items the stored lines are kept and only the totals are worked out again.
  auto kept = quote({{"discountAmount", 50}, {"deliveryFee", 300}}).json()["data"];
  // Gives 1300. The body names no order type or channel; the fee is taken because the stored order
  // is an online delivery.
  EXPECT_EQ(kept["grandTotal"], 1050 - 50 + 300);
  EXPECT_EQ(kept["items"][0]["id"], lineID);

  // This also puts the tax method back to inclusive, as Configure starts from the baseline.
  Configure({{"allow_manual_price_change", "false"}});
  // The price sent differs from the line's stored 1050, which makes it a manual price.
  auto manual = quote({{"items", {{{"id", lineID}, {"productId", "p-plain"}, {"quantity", 1}, {"price", 999}}}}});
  // For a stored order the message begins with a small letter, for a new one with a capital; both
  // are compared exactly.
  EXPECT_EQ(manual.json()["error"]["message"], "manual price change is not allowed");

  // The orders are stored while this array is built. The last belongs to another licence and is
  // answered as if it did not exist.
  struct Refused {
    model::Order order;
    std::string message;
  } refused[] = {
      {store("completed", "none", 2), "cannot modify order in 'completed' status"},
      {store("voided", "none", 3), "cannot modify order in 'voided' status"},
      {store("open", "partial", 4), "cannot modify a refunded order"},
      {store("open", "none", 5, 2002), "record not found"},
  };
  for (const auto& r : refused) {
    auto reply = Quote({{"orderId", r.order.ID}, {"items", {Line("p-plain")}}});
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.json()["error"]["message"], r.message);
  }
  // SetUp resets settings but not products, and other tests of the suite count on 1050 whatever
  // order they run in.
  db->Exec("UPDATE products SET base_price = 1050 WHERE id = 'p-plain'");
}

}  // namespace
}  // namespace pos::test
