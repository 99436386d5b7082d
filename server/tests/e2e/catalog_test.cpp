// The catalogue over HTTP: products with sizes, add-ons and stock, bulk actions,
// barcodes, the spreadsheet import, categories, vendors, purchases, the tax lists
// and image upload preparation.
#include <gtest/gtest.h>

#include "db/sqlite.h"
#include "fake_cloud.h"
#include "test_server.h"
#include "xlsx_fixture.h"

namespace pos::test {
namespace {

std::string CatalogMessage(const Reply& r) { return r.json()["error"]["message"].get<std::string>(); }

// The demo shop signed in as its owner, with shortcuts for JSON calls.
struct CatalogShop {
  DemoShop shop;
  std::string token;
  explicit CatalogShop(std::map<std::string, std::string> env = {})
      : shop(std::move(env)), token(SignIn(*shop, "staff-owner", "1111")) {}

  Reply Get(const std::string& path) const { return shop->GetJ(path, token); }
  Reply Post(const std::string& path, const Json& body) const { return shop->PostJ(path, body, token); }
  Reply Put(const std::string& path, const Json& body) const { return shop->PutJ(path, body, token); }
  Reply Delete(const std::string& path) const { return shop->DeleteJ(path, token); }

  Json Create(const Json& body) const {
    auto r = Post("/v1/products", body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"];
  }
  Json Movements(const std::string& productID) const {
    auto r = Get("/v1/products/" + productID + "/stock-movements");
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  }
  void SetConfig(const std::string& key, const std::string& value) const {
    auto d = db::Database::Open((shop->dir() / "data" / "pos.db").string());
    d->Exec("INSERT INTO configs (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
            {key, value});
  }
};

Json DefaultSize(const Json& product) {
  for (const auto& v : product["productVariants"])
    if (v["isDefault"] == true) return v;
  return nullptr;
}

TEST(ProductEndpointsTest, CreateReadSearchAndDelete) {
  CatalogShop s;
  auto p = s.Create({{"name", "Latte"}, {"price", 1500}, {"basePrice", 1400}, {"inventoryMode", " Track "},
                     {"unit", "   "}, {"barcode", " 123 "}, {"stock", 12}, {"metadata", {{"b", 1}, {"a", "x"}}}});
  EXPECT_EQ(p["inventoryMode"], "track");
  EXPECT_EQ(p["trackInventory"], true);
  EXPECT_EQ(p["metadata"], R"({"a":"x","b":1})");
  auto size = DefaultSize(p);
  EXPECT_EQ(size["name"], "Default");
  EXPECT_EQ(size["unit"], "pcs");
  EXPECT_EQ(size["barcode"], "123");
  EXPECT_EQ(size["sellingPrice"], 1500);
  EXPECT_EQ(size["inventory"]["stock"], 12);
  auto moves = s.Movements(p["id"]);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0]["type"], "ADJUSTMENT");
  EXPECT_EQ(moves[0]["quantity"], 12);
  EXPECT_EQ(moves[0]["stockAfter"], 12);
  EXPECT_EQ(moves[0]["reference"], "product-create:" + p["id"].get<std::string>());
  EXPECT_EQ(moves[0]["note"], "opening stock");
  EXPECT_FALSE(moves[0].contains("reason"));
  EXPECT_EQ(moves[0]["variantName"], "Default");

  // No stock and no alert: no stock record and no movement; no mode, no flag: inherit.
  auto plain = s.Create({{"name", "Abc"}, {"price", 500}, {"barcode", "  "}});
  EXPECT_EQ(plain["inventoryMode"], "inherit");
  EXPECT_FALSE(DefaultSize(plain).contains("inventory"));
  EXPECT_FALSE(DefaultSize(plain).contains("barcode"));
  EXPECT_TRUE(s.Movements(plain["id"]).empty());
  s.Create({{"name", "a_c"}, {"price", 1}});

  auto got = s.Get("/v1/products/" + p["id"].get<std::string>());
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(got.json()["data"]["name"], "Latte");
  EXPECT_TRUE(got.json()["data"]["productAddons"].is_array());
  EXPECT_EQ(s.Get("/v1/products").json()["data"].size(), 3u);

  struct Search {
    std::string query;
    size_t hits;
  } searches[] = {{"", 3}, {"?q=", 3}, {"?q=%25", 3}, {"?q=a_c", 2}, {"?q=LATTE", 1}, {"?q=zzz", 0}};
  for (const auto& q : searches) {
    auto r = s.Get("/v1/products/search" + q.query);
    ASSERT_EQ(r.status, 200) << q.query << r.body;
    EXPECT_EQ(r.json()["data"].size(), q.hits) << q.query;
  }

  EXPECT_EQ(s.Delete("/v1/products/" + p["id"].get<std::string>()).status, 200);
  auto gone = s.Get("/v1/products/" + p["id"].get<std::string>());
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(CatalogMessage(gone), "Product not found");
  auto unknown = s.Delete("/v1/products/no-such-product");
  EXPECT_EQ(unknown.status, 200);
  EXPECT_EQ(unknown.json()["data"]["message"], "Product deleted successfully");
  EXPECT_EQ(s.Get("/v1/products").json()["data"].size(), 2u);
}

TEST(ProductEndpointsTest, RefusedBodies) {
  CatalogShop s;
  struct Case {
    Json body;
    std::string message;
  } cases[] = {
      {{{"name", "Tea"}, {"price", "12"}}, "Invalid request body"},
      {{{"name", "Tea"}, {"price", 12.5}}, "Invalid request body"},
      {{{"name", "Tea"}, {"metadata", "x"}}, "Invalid request body"},
      {{{"name", "Tea"}, {"inventoryMode", "sometimes"}}, "invalid inventory mode"},
      {{{"name", ""}, {"price", 1}}, "product name is required"},
      {{{"name", "Tea"}, {"basePrice", -1}}, "base price must be non-negative"},
      {{{"name", "Tea"}, {"price", -1}}, "selling price must be non-negative"},
      {{{"name", "Tea"}, {"costPrice", -1}}, "cost price must be non-negative"},
      {{{"name", "Tea"}, {"stock", -3}}, "insufficient stock for variant "},
  };
  for (const auto& c : cases) {
    auto r = s.Post("/v1/products", c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_EQ(CatalogMessage(r).substr(0, c.message.size()), c.message) << c.body.dump();
  }
  EXPECT_EQ(s.Get("/v1/products").json()["data"].size(), 0u);  // nothing half-stored
  EXPECT_EQ(s.shop->Post("/v1/products", "[1]", Bearer(s.token)).status, 400);
}

TEST(ProductEndpointsTest, EditorStockChangesAreReasonedAdjustments) {
  CatalogShop s;
  auto p = s.Create({{"name", "Beans"}, {"price", 900}, {"trackInventory", true}, {"stock", 15}});
  const std::string path = "/v1/products/" + p["id"].get<std::string>();

  auto refused = s.Put(path, {{"stock", 12}, {"stockReason", "Damaged"}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(CatalogMessage(refused), "invalid stock adjustment reason");
  EXPECT_EQ(s.Movements(p["id"]).size(), 1u);

  auto r = s.Put(path, {{"stock", 12}, {"stockReason", " damaged "}, {"stockNote", " dropped a bag "}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(DefaultSize(r.json()["data"])["inventory"]["stock"], 12);
  auto moves = s.Movements(p["id"]);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0]["quantity"], -3);
  EXPECT_EQ(moves[0]["reason"], "damaged");
  EXPECT_EQ(moves[0]["note"], "dropped a bag");
  EXPECT_EQ(moves[0]["reference"], "product-edit:" + p["id"].get<std::string>());
  EXPECT_EQ(moves[0]["createdBy"], "staff-owner");
  EXPECT_EQ(moves[0]["staffName"], "Olivia Owner");

  // The same number again, or no stock at all, books nothing; no note takes the default.
  EXPECT_EQ(s.Put(path, {{"stock", 12}}).status, 200);
  EXPECT_EQ(s.Put(path, {{"name", "Coffee beans"}, {"stock", nullptr}}).status, 200);
  EXPECT_EQ(s.Movements(p["id"]).size(), 2u);
  ASSERT_EQ(s.Put(path, {{"stock", 20}}).status, 200);
  EXPECT_EQ(s.Movements(p["id"])[0]["note"], "product stock adjustment");
  EXPECT_EQ(s.Put(path, {{"stock", 0}}).status, 200);
  EXPECT_EQ(s.Movements(p["id"])[0]["stockAfter"], 0);

  // Selling below zero is refused while negative stock is off.
  auto below = s.Put(path, {{"stock", -1}});
  EXPECT_EQ(below.status, 400);
  EXPECT_EQ(CatalogMessage(below), "insufficient stock for variant " + DefaultSize(p)["id"].get<std::string>());

  auto limit = s.Get("/v1/products/" + p["id"].get<std::string>() + "/stock-movements?limit=abc&offset=-4");
  EXPECT_EQ(limit.json()["data"].size(), 4u);
  EXPECT_EQ(s.Get(path + "/stock-movements?limit=1&offset=1").json()["data"][0]["quantity"], 8);
}

TEST(ProductEndpointsTest, UpdateAppliesOnlyGivenFields) {
  CatalogShop s;
  auto p = s.Create({{"name", "Cake"}, {"price", 800}, {"barcode", "C-1"}, {"taxGroupId", "taxgroup-standard"},
                     {"inventoryMode", "ignore"}});
  const std::string path = "/v1/products/" + p["id"].get<std::string>();
  EXPECT_EQ(p["taxGroupId"], "taxgroup-standard");

  struct Case {
    Json body;
    std::string mode;
    bool track;
  } modes[] = {{{{"trackInventory", true}}, "track", true},
               {{{"inventoryMode", "ignore"}, {"trackInventory", true}}, "ignore", false},
               {{{"trackInventory", false}}, "inherit", false},
               {{{"name", "Cake slice"}}, "inherit", false}};
  for (const auto& c : modes) {
    auto r = s.Put(path, c.body);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json()["data"]["inventoryMode"], c.mode) << c.body.dump();
    EXPECT_EQ(r.json()["data"]["trackInventory"], c.track) << c.body.dump();
  }
  auto r = s.Put(path, {{"taxGroupId", " "}, {"barcode", ""}, {"price", 950}, {"isActive", false}});
  ASSERT_EQ(r.status, 200) << r.body;
  auto d = r.json()["data"];
  EXPECT_FALSE(d.contains("taxGroupId"));
  EXPECT_FALSE(DefaultSize(d).contains("barcode"));
  EXPECT_EQ(DefaultSize(d)["sellingPrice"], 950);
  EXPECT_EQ(d["isActive"], false);
  EXPECT_EQ(d["name"], "Cake slice");

  auto missing = s.Put("/v1/products/nope", {{"name", "x"}});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(CatalogMessage(missing), "Product not found");
  EXPECT_EQ(s.shop->Put("/v1/products/nope", "{bad", Bearer(s.token)).status, 400);
}

TEST(ProductEndpointsTest, SizesAndAddons) {
  CatalogShop s;
  auto p = s.Create({{"name", "Juice"}, {"price", 700}});
  const std::string id = p["id"];
  auto large = s.Post("/v1/products/" + id + "/variants", {{"name", "Large"}, {"sellingPrice", 900}, {"isDefault", true}});
  ASSERT_EQ(large.status, 201) << large.body;
  EXPECT_EQ(large.json()["data"]["unit"], "pcs");
  EXPECT_EQ(large.json()["data"]["isActive"], true);
  auto sizes = s.Get("/v1/products/" + id).json()["data"]["productVariants"];
  ASSERT_EQ(sizes.size(), 2u);
  int defaults = 0;
  for (const auto& v : sizes) defaults += v["isDefault"] == true;
  EXPECT_EQ(defaults, 1);
  EXPECT_EQ(DefaultSize(s.Get("/v1/products/" + id).json()["data"])["name"], "Large");

  struct Case {
    Json body;
    std::string message;
  } refused[] = {
      {{{"name", "   "}}, "variant name is required"},
      {{{"name", "S"}, {"wholesalePrice", -1}}, "wholesale price must be non-negative"},
      {{{"name", "S"}, {"discountPrice", -1}}, "discount price must be non-negative"},
      {{{"name", "S"}, {"unitValue", 0}}, "unit value must be greater than zero"},
  };
  for (const auto& c : refused) {
    auto r = s.Post("/v1/products/" + id + "/variants", c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_EQ(CatalogMessage(r), c.message);
  }
  EXPECT_EQ(CatalogMessage(s.Post("/v1/products/nope/variants", {{"name", "S"}})), "parent product not found");

  const std::string sizeID = large.json()["data"]["id"];
  auto edited = s.Put("/v1/products/variants/" + sizeID, {{"name", "XL"}, {"isDefault", false}});
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(edited.json()["data"]["sellingPrice"], 900);
  EXPECT_TRUE(DefaultSize(s.Get("/v1/products/" + id).json()["data"]).is_null());  // no default left
  EXPECT_EQ(CatalogMessage(s.Put("/v1/products/variants/nope", {{"name", "x"}})), "Variant not found");
  EXPECT_EQ(s.Delete("/v1/products/variants/" + sizeID).status, 200);
  EXPECT_EQ(CatalogMessage(s.Delete("/v1/products/variants/" + sizeID)), "variant not found");

  auto addon = s.Post("/v1/products/" + id + "/addons", {{"name", "Ice"}, {"price", 50}});
  ASSERT_EQ(addon.status, 201) << addon.body;
  EXPECT_EQ(addon.json()["data"]["isActive"], true);
  const std::string addonID = addon.json()["data"]["id"];
  EXPECT_EQ(CatalogMessage(s.Post("/v1/products/" + id + "/addons", {{"name", "Ice"}, {"price", -5}})),
            "addon price must be non-negative");
  auto changed = s.Put("/v1/products/addons/" + addonID, {{"price", 75}, {"isActive", false}});
  ASSERT_EQ(changed.status, 200);
  EXPECT_EQ(changed.json()["data"]["price"], 75);
  EXPECT_EQ(changed.json()["data"]["name"], "Ice");
  EXPECT_EQ(s.Get("/v1/products/" + id).json()["data"]["productAddons"][0]["isActive"], false);
  EXPECT_EQ(CatalogMessage(s.Put("/v1/products/addons/nope", {{"price", 1}})), "Addon not found");
  EXPECT_EQ(s.Delete("/v1/products/addons/" + addonID).status, 200);
  EXPECT_TRUE(s.Get("/v1/products/" + id).json()["data"]["productAddons"].empty());
}

TEST(ProductEndpointsTest, BulkActionsAndTheirKeys) {
  CatalogShop s;
  std::vector<std::string> ids;
  for (const char* name : {"One", "Two", "Three"}) ids.push_back(s.Create({{"name", name}, {"price", 100}})["id"]);

  auto mode = s.Post("/v1/products/bulk/inventory-mode", {{"productIds", ids}, {"inventoryMode", " Track "}});
  ASSERT_EQ(mode.status, 200) << mode.body;
  EXPECT_EQ(mode.json()["data"]["updated"], 3);
  EXPECT_EQ(s.Get("/v1/products/" + ids[1]).json()["data"]["trackInventory"], true);
  EXPECT_EQ(CatalogMessage(s.Post("/v1/products/bulk/inventory-mode", {{"productIds", ids}, {"inventoryMode", "x"}})),
            "invalid inventory mode");

  std::vector<std::string> tooMany(10001, "x");
  for (size_t i = 0; i < tooMany.size(); ++i) tooMany[i] = "id-" + std::to_string(i);
  struct Case {
    Json ids;
    std::string message;
  } refused[] = {{Json::array(), "select between 1 and 10000 products"},
                 {tooMany, "select between 1 and 10000 products"},
                 {{ids[0], ids[0]}, "product IDs must be nonempty and unique"},
                 {{ids[0], " "}, "product IDs must be nonempty and unique"}};
  for (const auto& c : refused) EXPECT_EQ(CatalogMessage(s.Post("/v1/products/bulk/delete", {{"productIds", c.ids}})), c.message);
  EXPECT_EQ(CatalogMessage(s.Post("/v1/products/bulk/delete", {{"productIds", "x"}})), "Invalid request body");

  ASSERT_EQ(s.Delete("/v1/products/" + ids[0]).status, 200);
  auto del = s.Post("/v1/products/bulk/delete", {{"productIds", Json{ids[0], ids[1], ids[2], "unknown"}}});
  ASSERT_EQ(del.status, 200) << del.body;
  EXPECT_EQ(del.json()["data"]["deleted"], 2);

  // The cashier reads products but may not delete them; the manager may.
  std::string cashier = SignIn(*s.shop, "staff-cashier", "3333");
  EXPECT_EQ(s.shop->GetJ("/v1/products", cashier).status, 200);
  EXPECT_EQ(s.shop->PostJ("/v1/products/bulk/delete", {{"productIds", {"x"}}}, cashier).status, 403);
  EXPECT_EQ(s.shop->PostJ("/v1/products", {{"name", "x"}}, cashier).status, 403);
  std::string manager = SignIn(*s.shop, "staff-manager", "2222");
  EXPECT_EQ(s.shop->PostJ("/v1/products/bulk/delete", {{"productIds", {"x"}}}, manager).status, 200);
}

TEST(ProductEndpointsTest, GeneratedBarcodes) {
  CatalogShop s;
  s.SetConfig("branch_name", "Blue Bay Cafe");
  auto kept = s.Create({{"name", "Has code"}, {"price", 100}, {"barcode", "OWN-1"}});
  auto meta = s.Create({{"name", "Meta code"}, {"price", 100}, {"metadata", {{"barcode", 123}}}});
  auto fresh = s.Create({{"name", "Fresh"}, {"price", 100}});
  auto next = s.Create({{"name", "Next"}, {"price", 100}, {"barcode", "BLUEBA-000041"}});
  s.Create({{"name", "Other prefix"}, {"price", 100}, {"barcode", "BLUEB-999999"}});
  auto noSize = s.Create({{"name", "No sizes"}, {"price", 100}, {"basePrice", 333}});
  auto db = db::Database::Open((s.shop->dir() / "data" / "pos.db").string());
  db->Exec("DELETE FROM product_variants WHERE product_id = ?", {noSize["id"].get<std::string>()});

  std::vector<std::string> ids{kept["id"], meta["id"], fresh["id"], next["id"], noSize["id"]};
  auto r = s.Post("/v1/products/barcodes/generate", {{"productIds", ids}});
  ASSERT_EQ(r.status, 200) << r.body;
  auto a = r.json()["data"];
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[0], (Json{{"productId", ids[0]}, {"barcode", "OWN-1"}, {"generated", false}}));
  EXPECT_EQ(a[1]["barcode"], "123");
  EXPECT_EQ(a[1]["generated"], false);
  EXPECT_EQ(a[2]["barcode"], "BLUEBA-000042");
  EXPECT_EQ(a[2]["generated"], true);
  EXPECT_EQ(a[3]["barcode"], "BLUEBA-000041");
  EXPECT_EQ(a[4]["barcode"], "BLUEBA-000043");
  EXPECT_EQ(DefaultSize(s.Get("/v1/products/" + ids[2]).json()["data"])["barcode"], "BLUEBA-000042");
  auto created = DefaultSize(s.Get("/v1/products/" + ids[4]).json()["data"]);
  EXPECT_EQ(created["name"], "Default");
  EXPECT_EQ(created["sellingPrice"], 333);
  EXPECT_EQ(created["barcode"], "BLUEBA-000043");

  ASSERT_EQ(s.Delete("/v1/products/" + ids[2]).status, 200);
  auto stale = s.Post("/v1/products/barcodes/generate", {{"productIds", ids}});
  EXPECT_EQ(CatalogMessage(stale), "one or more products no longer exist");
}

}  // namespace
}  // namespace pos::test
