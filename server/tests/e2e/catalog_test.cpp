// The catalogue over HTTP: products with sizes, add-ons and stock, bulk actions,
// barcodes, the spreadsheet import, categories, vendors, purchases, the tax lists
// and image upload preparation.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <set>

#include "db/sqlite.h"
#include "fake_cloud.h"
#include "test_server.h"
#include "xlsx_fixture.h"

namespace pos::test {
namespace {

// Meant for refused calls: get<std::string> needs text at error.message, so a reply that
// unexpectedly succeeded gives nothing to compare. Tests that go on after a failed status check
// therefore guard this call with a status test first.
std::string CatalogMessage(const Reply& r) { return r.json()["error"]["message"].get<std::string>(); }

// The demo shop signed in as its owner, with shortcuts for JSON calls.
struct CatalogShop {
  // Declared before token because members are initialised in declaration order, and the token
  // comes from signing in to the server that this member holds. Swapping the two would sign in
  // through a member that is not constructed yet.
  DemoShop shop;
  std::string token;
  // Each test builds its own shop, so its counts start from an empty catalogue. The extra
  // environment has to be given here because the server is already answering the sign-in by the
  // time the constructor ends. The image upload test uses it to point the server at a fake cloud.
  explicit CatalogShop(std::map<std::string, std::string> env = {})
      : shop(std::move(env)), token(SignIn(*shop, "staff-owner", "1111")) {}

  // The shortcuts send the owner's token. Calls made as a cashier or manager, without a token, or
  // with raw text as the body go to the server through shop directly.
  Reply Get(const std::string& path) const { return shop->GetJ(path, token); }
  Reply Post(const std::string& path, const Json& body) const { return shop->PostJ(path, body, token); }
  Reply Put(const std::string& path, const Json& body) const { return shop->PutJ(path, body, token); }
  // A product edit whose stock change gives its reason.
  Reply Put(const std::string& path, Json body, const std::string& stockReason) const {
    // The body is taken by value, so the caller's JSON is left as it was and can be sent again
    // with another reason. A stockReason already in the body is replaced.
    body["stockReason"] = stockReason;
    return Put(path, body);
  }
  Reply Delete(const std::string& path) const { return shop->DeleteJ(path, token); }

  // Uses EXPECT, since the ASSERT macros return without a value and so compile only in functions
  // returning void. After a failure the helper still returns whatever data the reply has, and the
  // calling test goes on with it.
  Json Create(const Json& body) const {
    auto r = Post("/v1/products", body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"];
  }
  // The list comes newest first: the tests read index 0 as the booking just made, and the opening
  // count is the last entry.
  Json Movements(const std::string& productID) const {
    auto r = Get("/v1/products/" + productID + "/stock-movements");
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  }
  // Writes straight into the database file through a connection of its own while the server runs,
  // so the server has to pick the value up on a later request without a restart. The insert falls
  // back to an update when the key exists, so a test can set the same key several times.
  void SetConfig(const std::string& key, const std::string& value) const {
    auto d = db::Database::Open((shop->dir() / "data" / "pos.db").string());
    d->Exec("INSERT INTO configs (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
            {key, value});
  }
};

// Gives the first size flagged as the default, or JSON null when none is. A product can really be
// in that state, for instance after its default size is edited to be an ordinary one, so callers
// either test for null or know that a default exists.
Json DefaultSize(const Json& product) {
  for (const auto& v : product["productVariants"])
    if (v["isDefault"] == true) return v;
  return nullptr;
}

// Follows one product from creation to deletion. The first product is sent with padded and
// mixed-case values to show what is normalised, the second with as little as possible to show
// which parts are then left out of the answer, and the third exists for the search cases.
TEST(ProductEndpointsTest, CreateReadSearchAndDelete) {
  CatalogShop s;
  // Mode and barcode lose the blanks around them and the mode is lowered in case, so " Track " is
  // stored as track and " 123 " as 123. A unit of blanks counts as none and becomes pcs. The price
  // of 1500 goes to the default size, beside the separate base price of 1400.
  auto p = s.Create({{"name", "Latte"}, {"price", 1500}, {"basePrice", 1400}, {"inventoryMode", " Track "},
                     {"unit", "   "}, {"barcode", " 123 "}, {"stock", 12}, {"metadata", {{"b", 1}, {"a", "x"}}}});
  EXPECT_EQ(p["inventoryMode"], "track");
  EXPECT_EQ(p["trackInventory"], true);
  // A product's metadata is sent as an object but answered as a string of compact JSON, so it is
  // compared as text. Categories differ: their metadata comes back as an object.
  EXPECT_EQ(p["metadata"], R"({"a":"x","b":1})");
  auto size = DefaultSize(p);
  EXPECT_EQ(size["name"], "Default");
  EXPECT_EQ(size["unit"], "pcs");
  EXPECT_EQ(size["barcode"], "123");
  EXPECT_EQ(size["sellingPrice"], 1500);
  EXPECT_EQ(size["inventory"]["stock"], 12);
  auto moves = s.Movements(p["id"]);
  // ASSERT rather than EXPECT, because the checks below index into the list and would read past an
  // empty one.
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0]["type"], "ADJUSTMENT");
  EXPECT_EQ(moves[0]["quantity"], 12);
  EXPECT_EQ(moves[0]["stockAfter"], 12);
  EXPECT_EQ(moves[0]["reference"], "product-create:" + p["id"].get<std::string>());
  EXPECT_EQ(moves[0]["note"], "opening stock");
  // Opening stock is booked as an adjustment without a reason. Only a later change of the count
  // through an edit has to give one.
  EXPECT_FALSE(moves[0].contains("reason"));
  EXPECT_EQ(moves[0]["variantName"], "Default");

  // No stock and no alert: no stock record and no movement; no mode, no flag: inherit.
  auto plain = s.Create({{"name", "Abc"}, {"price", 500}, {"barcode", "  "}});
  EXPECT_EQ(plain["inventoryMode"], "inherit");
  EXPECT_FALSE(DefaultSize(plain).contains("inventory"));
  EXPECT_FALSE(DefaultSize(plain).contains("barcode"));
  EXPECT_TRUE(s.Movements(plain["id"]).empty());
  // The pair "Abc" and "a_c" tells a literal underscore from a wildcard. Read as a pattern, a_c
  // would match both names; read as typed text it matches only this one, which is the single hit
  // the search table expects.
  s.Create({{"name", "a_c"}, {"price", 1}});

  auto got = s.Get("/v1/products/" + p["id"].get<std::string>());
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(got.json()["data"]["name"], "Latte");
  EXPECT_TRUE(got.json()["data"]["productAddons"].is_array());
  EXPECT_EQ(s.Get("/v1/products").json()["data"].size(), 3u);

  // An absent and an empty q both list everything. The query %25 decodes to a percent sign, which
  // no name here holds, so it must give 0 hits; taken as a wildcard it would give all 3.
  struct Search {
    std::string query;
    size_t hits;
  } searches[] = {{"", 3}, {"?q=", 3}, {"?q=%25", 0}, {"?q=a_c", 1}, {"?q=LATTE", 1}, {"?q=zzz", 0}};
  for (const auto& q : searches) {
    auto r = s.Get("/v1/products/search" + q.query);
    ASSERT_EQ(r.status, 200) << q.query << r.body;
    EXPECT_EQ(r.json()["data"].size(), q.hits) << q.query;
  }

  EXPECT_EQ(s.Delete("/v1/products/" + p["id"].get<std::string>()).status, 200);
  auto gone = s.Get("/v1/products/" + p["id"].get<std::string>());
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(CatalogMessage(gone), "Product not found");
  // A product that is not there (never was, or deleted already) is not deleted "successfully".
  for (const std::string id : {std::string("no-such-product"), p["id"].get<std::string>()}) {
    auto unknown = s.Delete("/v1/products/" + id);
    EXPECT_EQ(unknown.status, 404) << id;
    EXPECT_EQ(CatalogMessage(unknown), "Product not found") << id;
  }
  EXPECT_EQ(s.Get("/v1/products").json()["data"].size(), 2u);
}

// Copies the rows of `table` that `where` picks, once for each i in 1..copies, with the columns
// named in `replaced` given by expressions over the row and i (a new id, a distinct name).
void CopyRows(db::Database& d, const std::string& table, const std::string& where, int copies,
              const std::map<std::string, std::string>& replaced) {
  // The column names are read from the table itself, so a column added to the schema is copied
  // without changing this helper. Both lists grow in the same callback, which keeps the nth
  // expression lined up with the nth column.
  std::string columns, values;
  d.Query("SELECT name FROM pragma_table_info(?) ORDER BY cid", {table}, [&](const db::Row& r) {
    const std::string c = r.Text(0);
    columns += (columns.empty() ? "" : ", ") + c;
    auto it = replaced.find(c);
    // A column that is not replaced copies the source row's value through the alias t. A
    // replacement is SQL text, not a value, so a literal needs its own quotes: 'copy-' || n.i
    // gives copy-3 on the third pass.
    values += (values.empty() ? "" : ", ") + (it == replaced.end() ? "t." + c : it->second);
  });
  // The recursive query counts from 1 to copies and is joined with the chosen rows, so two chosen
  // rows and 600 copies insert 1200 rows. The seed row 1 is produced without a test, so copies
  // must be at least 1. Table, condition and expressions are pasted into the statement, and the
  // condition has to name columns through t.
  d.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(copies) +
         ") INSERT INTO " + table + " (" + columns + ") SELECT " + values + " FROM " + table + " t, n WHERE " + where);
}

// The whole catalogue is written as it is read, a page at a time (and sent in pieces once it
// passes half a megabyte); the search with no text still builds the same list as one value.
// Both must give the same bytes, whatever the products hold: categories or none, sizes with
// and without stock records, add-ons, values left out and nulls, quotes, control characters,
// text beyond ASCII and bytes that are not UTF-8 at all.
TEST(ProductEndpointsTest, TheWholeCatalogueIsTheSameTextAsTheBuiltList) {
  CatalogShop s;
  auto category = s.Post("/v1/categories", {{"name", "Café ☕ «Spécial»"},
                                            {"description", "Line one\nline \"two\"\t\\ end"},
                                            {"metadata", {{"colour", "#ff0000"}, {"émoji", "🍰"}}}});
  ASSERT_EQ(category.status, 201) << category.body;
  const std::string categoryID = category.json()["data"]["id"];
  // The text mixes what a JSON writer has to treat specially: quotes and backslashes, the control
  // characters 07 and 1f that need an escape, four-byte and right-to-left characters. The stock
  // and alert give the default size a stock record, while the size added below is sent without
  // one.
  auto rich = s.Create({{"name", "Crème brûlée \"maison\" \\ 🍮"},
                        {"categoryId", categoryID},
                        {"description", std::string("tab\there, bell\x07, nul-free \x1f end")},
                        {"price", 1850},
                        {"barcode", "4006381333931"},
                        {"stock", 7},
                        {"minStockAlert", 2},
                        {"tags", "dessert,حلويات"},
                        {"metadata", {{"note", "日本語"}}}});
  const std::string richID = rich["id"];
  ASSERT_EQ(s.Post("/v1/products/" + richID + "/variants",
                   {{"name", "Grande — ٢"}, {"sellingPrice", 2400}, {"sku", "CB-L"}, {"unitValue", 2}})
                .status,
            201);
  ASSERT_EQ(s.Post("/v1/products/" + richID + "/addons", {{"name", "Crème fraîche"}, {"price", 300}}).status, 201);
  ASSERT_EQ(s.Post("/v1/products/" + richID + "/addons",
                   {{"name", "Sauce \"caramel\""}, {"price", 0}, {"description", "ü\r\n"}})
                .status,
            201);
  s.Create({{"name", "Plain water"}, {"price", 100}});  // no category, no add-ons, no stock record
  {
    // A scope of its own, so that this connection is gone before the two lists are requested.
    auto d = db::Database::Open((s.shop->dir() / "data" / "pos.db").string());
    // Text an older program stored without checking it: bytes that are not UTF-8, and a lone
    // continuation byte, in a name and a description.
    d->Exec("UPDATE products SET description = CAST(X'61ff62c3' AS TEXT) WHERE name = 'Plain water'");
    // Has to come after the description update, since both statements find the product by the name
    // Plain water and this one takes that name away. The cast stores the bytes as text without
    // checking them.
    d->Exec("UPDATE products SET name = CAST(X'4261648021' AS TEXT) WHERE name = 'Plain water'");
    // Enough copies of the rich product for several pages and a streamed answer.
    CopyRows(*d, "products", "t.id = '" + richID + "'", 600,
             {{"id", "'copy-' || n.i"}, {"name", "t.name || ' #' || n.i"}});
    // The copied sizes use the same copy-N text for product_id as the products above got for their
    // ids, which is what ties them together. Their own ids add the source size's id, because the
    // product has two sizes and copy-N alone would occur twice. SKU and barcode are cleared so
    // that no copy repeats the original's codes.
    CopyRows(*d, "product_variants", "t.product_id = '" + richID + "'", 600,
             {{"id", "'copy-' || n.i || '-' || t.id"},
              {"product_id", "'copy-' || n.i"},
              {"sku", "NULL"},
              {"barcode", "NULL"}});
    CopyRows(*d, "product_addons", "t.product_id = '" + richID + "'", 600,
             {{"id", "'copy-' || n.i || '-' || t.id"}, {"product_id", "'copy-' || n.i"}});
    // One copy deleted, one with a deleted size and a deleted add-on: left out of both.
    d->Exec("UPDATE products SET deleted_at = '2026-01-01 00:00:00+00:00' WHERE id = 'copy-5'");
    // Of the two sizes of copy-9 only the one that is not the default is marked deleted, so one
    // size is left. The statement after it marks one of the two add-ons, whichever the subquery
    // finds first.
    d->Exec("UPDATE product_variants SET deleted_at = '2026-01-01 00:00:00+00:00' WHERE product_id = 'copy-9' "
            "AND is_default = 0");
    d->Exec("UPDATE product_addons SET deleted_at = '2026-01-01 00:00:00+00:00' WHERE id IN "
            "(SELECT id FROM product_addons WHERE product_id = 'copy-9' LIMIT 1)");
  }

  // Both requests read the same unchanged data, so any difference between the answers comes from
  // the two ways of writing them.
  auto streamed = s.Get("/v1/products");
  auto built = s.Get("/v1/products/search");
  ASSERT_EQ(streamed.status, 200);
  ASSERT_EQ(built.status, 200);
  EXPECT_EQ(streamed.header("Transfer-Encoding"), "chunked") << "a catalogue this size goes out in pieces";
  // 512 times 1024 is 524288 bytes, the half megabyte past which the list is sent in pieces. With
  // fewer copies the body might stay below it and the streaming path would go untested.
  EXPECT_GT(streamed.body.size(), 512u * 1024);
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both bodies on a failure, more than
  // a megabyte in all. The block below prints only a short stretch around the first difference.
  EXPECT_TRUE(streamed.body == built.body) << "the streamed list differs from the built one";
  if (streamed.body != built.body) {
    // Stops at the first differing byte, or at the end of the shorter body when one is a prefix of
    // the other. The position is thus never past either end, and both substr calls stay in range.
    // Each shows up to 200 bytes, starting 80 before the difference.
    size_t at = 0;
    while (at < streamed.body.size() && at < built.body.size() && streamed.body[at] == built.body[at]) ++at;
    ADD_FAILURE() << "first difference at byte " << at << ": ..." << streamed.body.substr(at > 80 ? at - 80 : 0, 200)
                  << "\nagainst ..." << built.body.substr(at > 80 ? at - 80 : 0, 200);
  }

  const Json list = streamed.json()["data"];
  ASSERT_EQ(list.size(), 601u);  // the two made, and 599 live copies
  // The two products made through the API come first in the list, the rich one at 0 and the plain
  // one at 1, with the copies after them. The plain one has no category key at all, but its
  // add-ons are still an empty array.
  EXPECT_EQ(list[0]["category"]["name"], "Café ☕ «Spécial»");
  EXPECT_EQ(list[0]["productVariants"].size(), 2u);
  EXPECT_EQ(list[0]["productAddons"].size(), 2u);
  EXPECT_FALSE(list[1].contains("category"));
  EXPECT_EQ(list[1]["name"], "Bad\xEF\xBF\xBD!");  // the byte that is not UTF-8 as U+FFFD
  EXPECT_TRUE(list[1]["productAddons"].empty());
  for (const auto& p : list) {
    EXPECT_NE(p["id"], "copy-5");
    if (p["id"] == "copy-9") {
      EXPECT_EQ(p["productVariants"].size(), 1u);
      EXPECT_EQ(p["productAddons"].size(), 1u);
    }
  }
}

// The first page of a long list, as the products screen asks for it before the whole list:
// name order with ASCII case folded (ties in the order made), the same product text as the
// whole list's, the count of the whole, a category's own pages, and paging refused outside
// the bounds every paged list keeps.
TEST(ProductEndpointsTest, APageOfProductsInNameOrder) {
  CatalogShop s;
  auto tea = s.Post("/v1/categories", {{"name", "Tea"}});
  ASSERT_EQ(tea.status, 201) << tea.body;
  const std::string teaID = tea.json()["data"]["id"].get<std::string>();
  // Made out of name order; "banana" before "Banana", so the tie shows the order made.
  const std::vector<std::pair<std::string, bool>> made{{"cherry", false}, {"banana", true}, {"Apple", false},
                                                       {"Banana", false}, {"date", true},  {"Elder", true},
                                                       {"apricot", false}, {"Zest", false}, {"gone", true}};
  // Keyed by the exact name, so banana and Banana keep separate ids here even though the list
  // under test folds their case when it sorts.
  std::map<std::string, std::string> idOf;
  for (const auto& [name, inTea] : made) {
    Json body{{"name", name}, {"price", 100}, {"stock", 3}};
    // Four of the nine products go into Tea: banana, date, Elder and gone. Once gone is deleted
    // the category's total is 3 and the whole list's is 8.
    if (inTea) body["categoryId"] = teaID;
    idOf[name] = s.Create(body)["id"].get<std::string>();
  }
  ASSERT_EQ(s.Delete("/v1/products/" + idOf["gone"]).status, 200);
  const Json whole = s.Get("/v1/products").json()["data"];
  ASSERT_EQ(whole.size(), 8u);
  // The full list serves as the reference for the pages, indexed by id because its order is not
  // the pages' order.
  std::map<std::string, Json> wholeByID;
  for (const auto& p : whole) wholeByID[p["id"].get<std::string>()] = p;

  // The total counts all matches, not the rows on the page. With 8 products and 3 to a page, page
  // 3 holds the last 2 and page 4 is empty but still reports 8. Without parameters the answer is
  // page 1 with a size of 50. A category that does not exist gives an empty list and a total of 0,
  // not an error.
  struct Case {
    std::string query;
    std::vector<std::string> names;
    int64_t total, page, pageSize;
  } cases[] = {
      {"", {"Apple", "apricot", "banana", "Banana", "cherry", "date", "Elder", "Zest"}, 8, 1, 50},
      {"?page=1&pageSize=3", {"Apple", "apricot", "banana"}, 8, 1, 3},
      {"?page=2&pageSize=3", {"Banana", "cherry", "date"}, 8, 2, 3},
      {"?page=3&pageSize=3", {"Elder", "Zest"}, 8, 3, 3},
      {"?page=4&pageSize=3", {}, 8, 4, 3},
      {"?pageSize=2&categoryId=" + teaID, {"banana", "date"}, 3, 1, 2},
      {"?page=2&pageSize=2&categoryId=" + teaID, {"Elder"}, 3, 2, 2},
      {"?categoryId=no-such-category", {}, 0, 1, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto r = s.Get("/v1/products/page" + c.query);
    ASSERT_EQ(r.status, 200) << r.body;
    const Json data = r.json()["data"];
    EXPECT_EQ(data["total"], c.total);
    EXPECT_EQ(data["page"], c.page);
    EXPECT_EQ(data["pageSize"], c.pageSize);
    std::vector<std::string> names;
    // Names are collected in the order received, since the order is what the case checks. An id
    // unknown to the full list would be looked up as null and fail the comparison.
    for (const auto& p : data["items"]) {
      names.push_back(p["name"].get<std::string>());
      // Each product exactly as the whole list gives it: its category, sizes and stock.
      EXPECT_EQ(p, wholeByID[p["id"].get<std::string>()]) << p["name"];
    }
    EXPECT_EQ(names, c.names);
  }
  EXPECT_EQ(s.Get("/v1/products/page?pageSize=1&categoryId=" + teaID).json()["data"]["items"][0]["category"]["name"],
            "Tea");

  // The values sit just outside the bounds: 0 and 1000001 for the page, 0 and 101 for the size.
  // Text that is not a number gets the same refusal instead of falling back to a default.
  for (const std::string query : {"?page=0", "?page=1000001", "?pageSize=0", "?pageSize=101", "?page=x", "?pageSize=-1"}) {
    auto r = s.Get("/v1/products/page" + query);
    EXPECT_EQ(r.status, 400) << query;
    EXPECT_EQ(CatalogMessage(r), "Page must be positive and pageSize must be between 1 and 100") << query;
  }
  // The largest page and size together are accepted. They skip 99,999,900 rows, far past the end
  // of the list, which is still a plain 200.
  EXPECT_EQ(s.Get("/v1/products/page?page=1000000&pageSize=100").status, 200);
}

// Three kinds of refusal are covered: values of the wrong JSON type or too large for int64, names
// made of blanks alone, and negative amounts. The value 18446744073709551615 matters because,
// squeezed into int64, it would turn into -1.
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
      {{{"name", " \t "}, {"price", 1}}, "product name is required"},
      // No-break, ideographic and zero-width spaces are blanks too.
      {{{"name", "\u00A0\u3000\u200B"}, {"price", 1}}, "product name is required"},
      {{{"name", "\u2800"}, {"price", 1}}, "product name is required"},
      {{{"name", "Tea"}, {"basePrice", -1}}, "base price must be non-negative"},
      {{{"name", "Tea"}, {"price", -1}}, "selling price must be non-negative"},
      {{{"name", "Tea"}, {"costPrice", -1}}, "cost price must be non-negative"},
      {{{"name", "Tea"}, {"stock", -3}}, "insufficient stock for variant "},
      {{{"name", "Tea"}, {"price", 9223372036854775808ull}}, "Invalid request body"},  // past int64: never wrapped
      {{{"name", "Tea"}, {"stock", 18446744073709551615ull}}, "Invalid request body"},
  };
  for (const auto& c : cases) {
    auto r = s.Post("/v1/products", c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump();
    // Only the start of the message is compared, because the stock refusal ends with the id of a
    // size that the test cannot know beforehand.
    EXPECT_EQ(CatalogMessage(r).substr(0, c.message.size()), c.message) << c.body.dump();
  }
  EXPECT_EQ(s.Get("/v1/products").json()["data"].size(), 0u);  // nothing half-stored
  // Valid JSON but not an object. It is sent as raw text with the token in a header of its own, as
  // the shortcuts would send a JSON value.
  EXPECT_EQ(s.shop->Post("/v1/products", "[1]", Bearer(s.token)).status, 400);
}

// The search finds names holding what was typed, as typed: "%" and "_" are characters like any
// other, not wildcards, and so is the backslash that escapes them in the query; letters match
// in either case; a category narrows the search.
TEST(ProductEndpointsTest, SearchFindsWhatIsTypedWithoutWildcards) {
  CatalogShop s;
  auto drinks = s.Post("/v1/categories", {{"name", "Drinks"}});
  ASSERT_EQ(drinks.status, 201) << drinks.body;
  const std::string drinksID = drinks.json()["data"]["id"];
  // Each special character has a neighbour that only a wildcard would catch: 1000 Juice beside
  // 100% Juice, and Coldxbrew beside Cold_Brew. A pattern 0% would find both juices, but the typed
  // text 0% is in one name only.
  for (const char* name : {"100% Juice", "1000 Juice", "Cold_Brew", "Coldxbrew", "Back\\slash Tea", "Green Tea"})
    s.Create({{"name", name}, {"price", 100}, {"categoryId", drinksID}});
  // Made without a category, so it answers the plain search for TEA and has to drop out once the
  // category is added to the query.
  s.Create({{"name", "Tea cake"}, {"price", 100}});
  // In these queries %5C is a backslash and %25 a percent sign. The case %5C%25 looks for a
  // backslash followed by a percent sign, which no name holds. If the typed backslash acted as an
  // escape, it would find 100% Juice instead.
  const struct {
    std::string q;  // as sent, escaped for the URL
    std::set<std::string> names;
  } searches[] = {
      {"%25", {"100% Juice"}},
      {"0%25", {"100% Juice"}},
      {"%25%25", {}},
      {"_", {"Cold_Brew"}},
      {"d_b", {"Cold_Brew"}},
      {"d_B", {"Cold_Brew"}},
      {"%5C", {"Back\\slash Tea"}},
      {"k%5Cs", {"Back\\slash Tea"}},
      {"%5C%25", {}},
      {"%5C_", {}},
      {"juice", {"100% Juice", "1000 Juice"}},
      {"TEA", {"Back\\slash Tea", "Green Tea", "Tea cake"}},
      {"TEA&categoryId=" + drinksID, {"Back\\slash Tea", "Green Tea"}},
  };
  for (const auto& search : searches) {
    auto r = s.Get("/v1/products/search?q=" + search.q);
    ASSERT_EQ(r.status, 200) << search.q << r.body;
    const Json found = r.json()["data"];
    // A set, so the order of the hits is left unchecked. The names made here are all different, so
    // nothing is lost by it.
    std::set<std::string> names;
    for (const auto& p : found) names.insert(p["name"].get<std::string>());
    EXPECT_EQ(names, search.names) << search.q;
  }
}

// Product and category names are stored without the blanks typed or pasted around them (white
// space of every kind and invisible format characters), on creation and on every edit; a name
// of blanks alone is refused as a missing one and changes nothing. Blanks inside a name stay.
TEST(ProductEndpointsTest, NamesAreTrimmed) {
  CatalogShop s;
  // The same names go through products and categories, which differ only in their route, their
  // refusal and the fields a body needs beside the name.
  const struct {
    const char* what;
    const char* path;
    const char* refusal;
    Json fields;
  } kinds[] = {
      {"product", "/v1/products", "product name is required", {{"price", 200}}},
      {"category", "/v1/categories", "category name is required", Json::object()},
  };
  // A null stored value marks a name that has to be refused. The no-break space inside Earl Grey
  // stays, because only the blanks at the two ends are cut.
  const struct {
    std::string typed;
    const char* stored;  // nothing: refused
  } names[] = {
      {"  Tea \t", "Tea"},
      {"\u00A0Green tea\u3000", "Green tea"},
      {"\u200BMint tea\u2009\uFEFF", "Mint tea"},
      {"Earl\u00A0Grey \u2060", "Earl\u00A0Grey"},
      {"   ", nullptr},
      {"", nullptr},
      {"\u00A0\u00A0", nullptr},
      {"\u3000", nullptr},
      {"\u200B", nullptr},
      {" \u2003\u200B\u00A0\u3000\uFEFF\u2060\u202F\u180E ", nullptr},
      // The braille pattern blank draws nothing either.
      {"\u2800", nullptr},
      {"\u2800\u2800 \u2800", nullptr},
      {"\u2800Chai\u2800", "Chai"},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    // Starts from a copy of the kind's fields, so one request's name never carries over into the
    // next.
    const auto body = [&](const std::string& name) {
      Json b = kind.fields;
      b["name"] = name;
      return b;
    };
    auto made = s.Post(kind.path, body("Seed"));
    ASSERT_EQ(made.status, 201) << made.body;
    const std::string path = std::string(kind.path) + "/" + made.json()["data"]["id"].get<std::string>();
    // Holds the last name that was accepted for the edited record. After a refused edit the record
    // is read again and must still carry it: through all the blank names it stays Earl Grey, and
    // the final Chai replaces it.
    std::string current = "Seed";
    for (const auto& n : names) {
      SCOPED_TRACE(Json(n.typed).dump());
      auto created = s.Post(kind.path, body(n.typed));
      if (n.stored) {
        ASSERT_EQ(created.status, 201) << created.body;
        EXPECT_EQ(created.json()["data"]["name"], n.stored);
        // The extra record is removed at once, so that at the end the list holds only the one that
        // was edited all along.
        ASSERT_EQ(s.Delete(std::string(kind.path) + "/" + created.json()["data"]["id"].get<std::string>()).status, 200);
      } else {
        EXPECT_EQ(created.status, 400) << created.body;
        if (created.status == 400) EXPECT_EQ(CatalogMessage(created), kind.refusal);
      }
      // The typed text now goes to the lasting record as an edit. Creation and editing are checked
      // separately so that trimming on one route cannot hide its absence on the other.
      auto edited = s.Put(path, body(n.typed));
      EXPECT_EQ(edited.status, n.stored ? 200 : 400) << edited.body;
      if (!n.stored && edited.status == 400) EXPECT_EQ(CatalogMessage(edited), kind.refusal);
      if (n.stored) current = n.stored;
      EXPECT_EQ(s.Get(path).json()["data"]["name"], current);
    }
    // Every list shows the one left, under its name.
    const Json list = s.Get(kind.path).json()["data"];
    ASSERT_EQ(list.size(), 1u) << list.dump();
    EXPECT_EQ(list[0]["name"], current);
  }
}

// Walks one count through its edits: 15 at opening, 12 after damage, 20 after a delivery and 0
// after a loss. Each accepted change adds one movement holding the difference, and each refused or
// unchanged save adds none.
TEST(ProductEndpointsTest, EditorStockChangesAreReasonedAdjustments) {
  CatalogShop s;
  auto p = s.Create({{"name", "Beans"}, {"price", 900}, {"trackInventory", true}, {"stock", 15}});
  const std::string path = "/v1/products/" + p["id"].get<std::string>();

  // The reason has to match in case: Damaged is refused, while damaged with blanks around it is
  // accepted just below. The refusal books nothing, so the opening movement is still the only one.
  auto refused = s.Put(path, {{"stock", 12}, {"stockReason", "Damaged"}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(CatalogMessage(refused), "invalid stock adjustment reason");
  EXPECT_EQ(s.Movements(p["id"]).size(), 1u);

  auto r = s.Put(path, {{"stock", 12}, {"stockReason", " damaged "}, {"stockNote", " dropped a bag "}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(DefaultSize(r.json()["data"])["inventory"]["stock"], 12);
  auto moves = s.Movements(p["id"]);
  ASSERT_EQ(moves.size(), 2u);
  // The editor sends the new count and the server books the difference: 12 minus 15 is -3.
  EXPECT_EQ(moves[0]["quantity"], -3);
  EXPECT_EQ(moves[0]["reason"], "damaged");
  EXPECT_EQ(moves[0]["note"], "dropped a bag");
  EXPECT_EQ(moves[0]["reference"], "product-edit:" + p["id"].get<std::string>());
  // The body names no staff member, so the booking takes the signed-in one, and the list adds the
  // name to show.
  EXPECT_EQ(moves[0]["createdBy"], "staff-owner");
  EXPECT_EQ(moves[0]["staffName"], "Olivia Owner");

  // The stored number sent again (a save from the editor that left the count alone),
  // or no stock at all, needs no reason and books nothing.
  EXPECT_EQ(s.Put(path, {{"stock", 12}}).status, 200);
  EXPECT_EQ(s.Put(path, {{"name", "Coffee beans"}, {"stock", nullptr}}).status, 200);
  EXPECT_EQ(s.Movements(p["id"]).size(), 2u);

  // A different number without a reason, as a screen opened before a sale would send,
  // is refused whole: the name it carries is not saved either.
  for (const Json& body : {Json{{"stock", 20}}, Json{{"stock", 0}, {"name", "Stale"}, {"stockReason", "  "}}}) {
    // The second of these bodies sends a reason made only of blanks, which counts as none.
    auto stale = s.Put(path, body);
    EXPECT_EQ(stale.status, 400) << body.dump();
    EXPECT_EQ(CatalogMessage(stale), "stock changes need a reason");
  }
  EXPECT_EQ(s.Get(path).json()["data"]["name"], "Coffee beans");
  EXPECT_EQ(s.Movements(p["id"]).size(), 2u);

  ASSERT_EQ(s.Put(path, {{"stock", 20}}, "received").status, 200);
  // No note was sent with this change, so the movement gets a standard one.
  EXPECT_EQ(s.Movements(p["id"])[0]["note"], "product stock adjustment");
  EXPECT_EQ(s.Put(path, {{"stock", 0}}, "lost").status, 200);
  EXPECT_EQ(s.Movements(p["id"])[0]["stockAfter"], 0);

  // Taking stock below zero is refused while negative stock is off.
  auto below = s.Put(path, {{"stock", -1}}, "correction");
  EXPECT_EQ(below.status, 400);
  EXPECT_EQ(CatalogMessage(below), "insufficient stock for variant " + DefaultSize(p)["id"].get<std::string>());

  // An unreadable limit and a negative offset are not refused here but answered as if they had not
  // been sent. All four movements come back: the opening 15, then -3, +8 and -20.
  auto limit = s.Get("/v1/products/" + p["id"].get<std::string>() + "/stock-movements?limit=abc&offset=-4");
  EXPECT_EQ(limit.json()["data"].size(), 4u);
  // An offset of 1 skips the newest movement, the loss of 20, and reaches the delivery that took
  // the count from 12 to 20.
  EXPECT_EQ(s.Get(path + "/stock-movements?limit=1&offset=1").json()["data"][0]["quantity"], 8);
}

// A stock count, opening or typed on an edit, is bounded as an order line's quantity is, on
// either side of zero: beyond it the save is refused before anything is written.
TEST(ProductEndpointsTest, StockCountsAreBoundedAsOrderQuantitiesAre) {
  CatalogShop s;
  s.SetConfig("allow_negative_inventory", "true");
  const char* kBound = "stock must be between -100000 and 100000";
  // Negative stock was allowed above, so -100001 can only be refused for the bound and not for
  // going below zero.
  for (const int64_t opening : {int64_t{100001}, int64_t{-100001}, int64_t{99'999'999'999'999}}) {
    SCOPED_TRACE(opening);
    auto r = s.Post("/v1/products", {{"name", "Beans " + std::to_string(opening)}, {"price", 900}, {"stock", opening}});
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(CatalogMessage(r), kBound);
  }
  EXPECT_EQ(s.Get("/v1/products").json()["data"].size(), 0u);

  auto p = s.Create({{"name", "Beans"}, {"price", 900}, {"trackInventory", true}, {"stock", 100000}});
  EXPECT_EQ(DefaultSize(p)["inventory"]["stock"], 100000);
  const std::string path = "/v1/products/" + p["id"].get<std::string>();
  // The accepted edits step from 100000 to -100000, then 0, then 100000 again. Each is a real
  // change, so each books a movement; sending the stored count again would book none.
  const struct {
    int64_t stock;
    int status;
  } edits[] = {
      {99'999'999'999'999, 400}, {100001, 400}, {-100001, 400}, {-100000, 200}, {0, 200}, {100000, 200},
  };
  // The count and name last accepted. Every edit carries a new name too, so a refused edit that
  // saved part of its body would show up in the name.
  int64_t stored = 100000;
  std::string name = "Beans";
  for (const auto& e : edits) {
    SCOPED_TRACE(e.stock);
    auto r = s.Put(path, {{"stock", e.stock}, {"name", "Beans " + std::to_string(e.stock)}}, "recount");
    EXPECT_EQ(r.status, e.status) << r.body;
    if (e.status == 200) {
      stored = e.stock;
      name = "Beans " + std::to_string(e.stock);
    } else {
      EXPECT_EQ(CatalogMessage(r), kBound);
    }
    const Json now = s.Get(path).json()["data"];
    EXPECT_EQ(DefaultSize(now)["inventory"]["stock"], stored);
    EXPECT_EQ(now["name"], name);  // a refused edit keeps nothing of what it carried
  }
  EXPECT_EQ(s.Movements(p["id"]).size(), 4u);  // the opening count and three edits
}

// An edit changes what its body names and leaves the rest alone. A blank value is not the same as
// an absent one: it clears the field.
TEST(ProductEndpointsTest, UpdateAppliesOnlyGivenFields) {
  CatalogShop s;
  auto p = s.Create({{"name", "Cake"}, {"price", 800}, {"barcode", "C-1"}, {"taxGroupId", "taxgroup-standard"},
                     {"inventoryMode", "ignore"}});
  const std::string path = "/v1/products/" + p["id"].get<std::string>();
  EXPECT_EQ(p["taxGroupId"], "taxgroup-standard");

  // The cases build on each other, beginning from a product in the mode ignore. The flag alone
  // sets the mode, true giving track and false giving inherit. When both are sent the mode wins
  // over the flag. A body with neither keeps what the case before it left.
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
  // Blank text clears the tax group and the barcode, and a cleared field is left out of the answer
  // instead of being sent empty. The price has no place on the product itself here: it lands on
  // the default size.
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
  // The body is read before the product is looked up, so broken JSON gives 400 even for an unknown
  // id. The category edit works the other way round and answers 404.
  EXPECT_EQ(s.shop->Put("/v1/products/nope", "{bad", Bearer(s.token)).status, 400);
}

// A barcode is what a scanner types: a NUL, a tab, a line break or any other control character
// inside it is refused on every route that writes one (blanks around it are trimmed as before),
// and the refused request changes nothing.
TEST(ProductEndpointsTest, BarcodesHoldNoControlCharacters) {
  CatalogShop s;
  auto p = s.Create({{"name", "Cake"}, {"price", 800}, {"barcode", "C-1"}});
  const std::string id = p["id"];
  auto size = s.Post("/v1/products/" + id + "/variants", {{"name", "Large"}, {"barcode", "C-2"}});
  ASSERT_EQ(size.status, 201) << size.body;
  const std::string sizeID = size.json()["data"]["id"];

  // One sender for each route that writes a barcode. The last one puts the code into the product's
  // metadata, which counts as a barcode as much as the size's own field does.
  const struct {
    const char* what;
    std::function<Reply(const std::string&)> send;
  } routes[] = {
      {"new product",
       [&](const std::string& b) {
         return s.Post("/v1/products", {{"name", "Pie"}, {"price", 1}, {"barcode", b}});
       }},
      {"edited product",
       [&](const std::string& b) {
         return s.Put("/v1/products/" + id, {{"barcode", b}});
       }},
      {"new size",
       [&](const std::string& b) {
         return s.Post("/v1/products/" + id + "/variants", {{"name", "S"}, {"barcode", b}});
       }},
      {"edited size",
       [&](const std::string& b) {
         return s.Put("/v1/products/variants/" + sizeID, {{"name", "Large"}, {"barcode", b}});
       }},
      {"metadata of a new product",
       [&](const std::string& b) {
         return s.Post("/v1/products", {{"name", "Pie"}, {"price", 1}, {"metadata", {{"barcode", b}}}});
       }},
  };
  // The literals are split because an escape can run on into the digits after it: \0 followed by
  // 34 would be read as the one octal escape \034, and \x01 would swallow 234. The lengths are
  // given because a string built from a plain literal ends at the first NUL. U+0085 and U+009F are
  // control characters beyond ASCII.
  const std::string refused[] = {
      std::string("12\0"
                  "34",
                  5),
      std::string("\0", 1),
      "12\t34",
      "12\n34",
      "12\r\n34",
      "\x01"
      "234",
      "12\x1b[31m",
      "12\x7f",
      "12\u0085"
      "34",
      "12\u009F",
  };
  // Every refused code goes through every route, 50 requests in all. They share the product and
  // size made above, so the list afterwards shows at once whether one of them left something
  // behind.
  for (const auto& route : routes) {
    SCOPED_TRACE(route.what);
    for (const auto& code : refused) {
      auto r = route.send(code);
      EXPECT_EQ(r.status, 400) << Json(code).dump() << " " << r.body;
      if (r.status == 400)
        EXPECT_EQ(CatalogMessage(r), "barcode must not contain control characters") << Json(code).dump();
    }
  }
  // Nothing of it was stored.
  const Json list = s.Get("/v1/products").json()["data"];
  ASSERT_EQ(list.size(), 1u);
  std::set<std::string> codes;
  for (const auto& v : list[0]["productVariants"]) codes.insert(v["barcode"].get<std::string>());
  EXPECT_EQ(codes, (std::set<std::string>{"C-1", "C-2"}));
  // Blanks around a code are still trimmed away, and letters, digits and signs are codes.
  auto trimmed = s.Put("/v1/products/variants/" + sizeID, {{"name", "Large"}, {"barcode", " \tC-2/x.9+ \n"}});
  ASSERT_EQ(trimmed.status, 200) << trimmed.body;
  EXPECT_EQ(trimmed.json()["data"]["barcode"], "C-2/x.9+");
}

// A product starts with one size called Default, and this test adds, edits and deletes sizes and
// add-ons beside it. Each step reads the product again, because a change to one size can also
// alter its siblings.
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
  // Making the new size the default has to take the flag from the old one. Counting the flags
  // shows there is exactly one, which finding the first default would not.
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
  // Only the name and flag are sent, so the selling price of 900 stays. No other size is promoted
  // when the default gives up its flag, which leaves the product without one.
  auto edited = s.Put("/v1/products/variants/" + sizeID, {{"name", "XL"}, {"isDefault", false}});
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(edited.json()["data"]["sellingPrice"], 900);
  EXPECT_TRUE(DefaultSize(s.Get("/v1/products/" + id).json()["data"]).is_null());  // no default left
  // Messages are compared exactly, including their first letter. Editing an unknown size and
  // deleting one answer with different capitals, and a client that matches on the text sees that
  // difference.
  EXPECT_EQ(CatalogMessage(s.Put("/v1/products/variants/nope", {{"name", "x"}})), "Variant not found");
  EXPECT_EQ(s.Delete("/v1/products/variants/" + sizeID).status, 200);
  EXPECT_EQ(CatalogMessage(s.Delete("/v1/products/variants/" + sizeID)), "variant not found");

  auto addon = s.Post("/v1/products/" + id + "/addons", {{"name", "Ice"}, {"price", 50}});
  ASSERT_EQ(addon.status, 201) << addon.body;
  EXPECT_EQ(addon.json()["data"]["isActive"], true);
  const std::string addonID = addon.json()["data"]["id"];
  EXPECT_EQ(CatalogMessage(s.Post("/v1/products/" + id + "/addons", {{"name", "Ice"}, {"price", -5}})),
            "addon price must be non-negative");
  // An add-on's edit is partial as well: the name not sent stays Ice. An add-on switched off is
  // still listed with its product, and only deleting it takes it out.
  auto changed = s.Put("/v1/products/addons/" + addonID, {{"price", 75}, {"isActive", false}});
  ASSERT_EQ(changed.status, 200);
  EXPECT_EQ(changed.json()["data"]["price"], 75);
  EXPECT_EQ(changed.json()["data"]["name"], "Ice");
  EXPECT_EQ(s.Get("/v1/products/" + id).json()["data"]["productAddons"][0]["isActive"], false);
  EXPECT_EQ(CatalogMessage(s.Put("/v1/products/addons/nope", {{"price", 1}})), "Addon not found");
  EXPECT_EQ(s.Delete("/v1/products/addons/" + addonID).status, 200);
  EXPECT_TRUE(s.Get("/v1/products/" + id).json()["data"]["productAddons"].empty());
}

// A deleted product takes its sizes with it: its name, barcodes and SKUs are free for a new
// product, whether it was deleted alone or in a bulk action.
TEST(ProductEndpointsTest, ADeletedProductsNameAndBarcodeCanBeUsedAgain) {
  CatalogShop s;
  // Each round ends by deleting the product it made last, so the second round starts from an empty
  // list and uses the same name and barcode once more.
  for (const char* how : {"alone", "bulk"}) {
    SCOPED_TRACE(how);
    auto first = s.Create({{"name", "Karak"}, {"price", 300}, {"barcode", "629100"}});
    const std::string id = first["id"];
    if (std::string(how) == "alone") ASSERT_EQ(s.Delete("/v1/products/" + id).status, 200);
    else ASSERT_EQ(s.Post("/v1/products/bulk/delete", {{"productIds", {id}}}).status, 200);
    auto again = s.Post("/v1/products", {{"name", "Karak"}, {"price", 350}, {"barcode", "629100"}});
    ASSERT_EQ(again.status, 201) << again.body;
    EXPECT_EQ(DefaultSize(again.json()["data"])["barcode"], "629100");
    auto list = s.Get("/v1/products");
    ASSERT_EQ(list.status, 200) << list.body;
    ASSERT_EQ(list.json()["data"].size(), 1u);
    EXPECT_EQ(list.json()["data"][0]["id"], again.json()["data"]["id"]);
    ASSERT_EQ(s.Delete("/v1/products/" + again.json()["data"]["id"].get<std::string>()).status, 200);
  }
}

// Covers the checks on a selection, what the counts in the answers mean, and who may use the
// routes. A count covers the products actually changed, not the ids sent.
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

  // One id more than the limit of 10000. All of them are made different, so that the refusal can
  // only be about their number and not about repeats.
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
  // Of the four ids one was deleted just before and one never existed. Both are passed over
  // without an error, and the answer counts the remaining 2.
  auto del = s.Post("/v1/products/bulk/delete", {{"productIds", Json{ids[0], ids[1], ids[2], "unknown"}}});
  ASSERT_EQ(del.status, 200) << del.body;
  EXPECT_EQ(del.json()["data"]["deleted"], 2);

  // The cashier reads products but may not delete them; the manager may.
  std::string cashier = SignIn(*s.shop, "staff-cashier", "3333");
  EXPECT_EQ(s.shop->GetJ("/v1/products", cashier).status, 200);
  EXPECT_EQ(s.shop->PostJ("/v1/products/bulk/delete", {{"productIds", {"x"}}}, cashier).status, 403);
  EXPECT_EQ(s.shop->PostJ("/v1/products", {{"name", "x"}}, cashier).status, 403);
  // The id x belongs to no product. A 200 is enough here, because the point is that the manager
  // gets past the permission check which stops the cashier with 403.
  std::string manager = SignIn(*s.shop, "staff-manager", "2222");
  EXPECT_EQ(s.shop->PostJ("/v1/products/bulk/delete", {{"productIds", {"x"}}}, manager).status, 200);
}

// Bulk actions and barcodes go to the database in slices; a selection of the largest size crosses
// many slices, and every product in it is handled exactly once, within this shop only.
TEST(ProductEndpointsTest, BulkActionsCrossTheirSlices) {
  CatalogShop s;
  auto db = db::Database::Open((s.shop->dir() / "data" / "pos.db").string());
  // The rows below are written past the API, so they need the shop's own licence number to be seen
  // as its products. One more than that number stands for another account.
  const int64_t license = std::stoll(*db->QueryText("SELECT value FROM configs WHERE key = 'license_id'"));
  db->WithTx([&] {
    // The products are inserted without any sizes, which is why the table of sizes is still empty
    // when the barcode calls begin. Product bulk-777 goes to the other account, and all start in
    // the mode ignore so that the later change to track can be counted.
    for (int i = 0; i < 10000; ++i)
      db->Exec("INSERT INTO products (id, license_id, name, base_price, inventory_mode) VALUES (?, ?, ?, 0, 'ignore')",
               {"bulk-" + std::to_string(i), i == 777 ? license + 1 : license, "Bulk " + std::to_string(i)});
  });
  std::vector<std::string> ids;
  for (int i = 0; i < 10000; ++i) ids.push_back("bulk-" + std::to_string(i));
  ASSERT_EQ(s.Delete("/v1/products/bulk-9999").status, 200);  // the last slice's last one

  // Barcodes load the selection slice by slice too; one product not found (deleted,
  // or another shop's) refuses the whole call.
  s.SetConfig("branch_name", "Slice Shop");
  // The selection without the other account's product and the deleted one: 9998 ids that the
  // barcode call must accept.
  std::vector<std::string> ours;
  for (const auto& id : ids)
    if (id != "bulk-777" && id != "bulk-9999") ours.push_back(id);
  for (const std::string missing : {"bulk-777", "bulk-9999"}) {
    // The unwanted id goes at the very end, after thousands of good ones, so earlier slices have
    // already been loaded when it is found. The call still has to leave no size behind.
    auto withMissing = ours;
    withMissing.push_back(missing);
    EXPECT_EQ(CatalogMessage(s.Post("/v1/products/barcodes/generate", {{"productIds", withMissing}})),
              "one or more products no longer exist");
  }
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM product_variants"), 0);  // nothing half-written
  auto codes = s.Post("/v1/products/barcodes/generate", {{"productIds", ours}});
  ASSERT_EQ(codes.status, 200) << codes.body.substr(0, 300);
  const Json assigned = codes.json()["data"];
  ASSERT_EQ(assigned.size(), ours.size());
  // Steps of 499 check 21 positions from the first product to near the last. Codes follow the
  // order of the selection and start at 1, so index 499 has to carry SLICES-000500. The prefix is
  // the first six letters of the branch name in capitals, without the space.
  for (size_t i = 0; i < ours.size(); i += 499) {
    char want[32];
    std::snprintf(want, sizeof want, "SLICES-%06zu", i + 1);
    EXPECT_EQ(assigned[i], (Json{{"productId", ours[i]}, {"barcode", want}, {"generated", true}})) << i;
  }
  // Each product got a default size of its own, made to hold its code, and no code was given twice
  // across the slices.
  EXPECT_EQ(db->QueryInt("SELECT COUNT(DISTINCT barcode) FROM product_variants WHERE is_default = 1"), 9998);

  // All 10000 ids are sent, but only the shop's own live products are counted and changed. The
  // flag that goes with the mode has to follow it in the same step.
  auto mode = s.Post("/v1/products/bulk/inventory-mode", {{"productIds", ids}, {"inventoryMode", "track"}});
  ASSERT_EQ(mode.status, 200) << mode.body;
  EXPECT_EQ(mode.json()["data"]["updated"], 9998);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM products WHERE inventory_mode = 'track' AND track_inventory = 1"), 9998);
  EXPECT_EQ(db->QueryText("SELECT inventory_mode FROM products WHERE id = 'bulk-777'"), "ignore");

  auto del = s.Post("/v1/products/bulk/delete", {{"productIds", ids}});
  ASSERT_EQ(del.status, 200) << del.body;
  EXPECT_EQ(del.json()["data"]["deleted"], 9998);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM products WHERE deleted_at IS NULL"), 1);  // the other account's
  EXPECT_TRUE(s.Get("/v1/products").json()["data"].empty());
}

// A product that already has a code keeps it, whether on its size or in its metadata, and the
// others get the next free numbers of the shop's sequence. The branch name Blue Bay Cafe gives the
// prefix BLUEBA.
TEST(ProductEndpointsTest, GeneratedBarcodes) {
  CatalogShop s;
  s.SetConfig("branch_name", "Blue Bay Cafe");
  auto kept = s.Create({{"name", "Has code"}, {"price", 100}, {"barcode", "OWN-1"}});
  // The code is a number inside the metadata, not text. It counts as the product's own code and is
  // answered as the string 123.
  auto meta = s.Create({{"name", "Meta code"}, {"price", 100}, {"metadata", {{"barcode", 123}}}});
  auto fresh = s.Create({{"name", "Fresh"}, {"price", 100}});
  auto next = s.Create({{"name", "Next"}, {"price", 100}, {"barcode", "BLUEBA-000041"}});
  // A code with a shorter prefix and a high number. If the sequence took it for one of its own,
  // the next codes would not be 42 and 43.
  s.Create({{"name", "Other prefix"}, {"price", 100}, {"barcode", "BLUEB-999999"}});
  auto noSize = s.Create({{"name", "No sizes"}, {"price", 100}, {"basePrice", 333}});
  auto db = db::Database::Open((s.shop->dir() / "data" / "pos.db").string());
  // The sizes are removed directly in the database to leave a product without any. The barcode
  // call then has to make a default size, and it takes the base price of 333 for it, not the
  // selling price of 100 the product was sent with.
  db->Exec("DELETE FROM product_variants WHERE product_id = ?", {noSize["id"].get<std::string>()});

  // The product that needs a code comes before the one that holds number 41, yet it gets 42. The
  // highest number in use is therefore found before any code is given out, and not along the way
  // through the selection.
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

  // One deleted product in the selection refuses the whole call, instead of being passed over as
  // the bulk delete does.
  ASSERT_EQ(s.Delete("/v1/products/" + ids[2]).status, 200);
  auto stale = s.Post("/v1/products/barcodes/generate", {{"productIds", ids}});
  EXPECT_EQ(CatalogMessage(stale), "one or more products no longer exist");
}

// A barcode of the shop's form whose number lies past the sequence (typed or imported at the
// top of int64) does not end the sequence: generation goes on after the highest number within it.
TEST(ProductEndpointsTest, ABarcodePastTheSequenceDoesNotEndIt) {
  CatalogShop s;
  s.SetConfig("branch_name", "Demo Cafe");
  // The largest int64 value: adding 1 to it would overflow. The code below it, with ten digits,
  // also lies past the sequence. Only 000007 counts, so the new codes are 8 and 9.
  s.Create({{"name", "Typed"}, {"price", 100}, {"barcode", "DEMOCA-9223372036854775807"}});
  s.Create({{"name", "Nine digits"}, {"price", 100}, {"barcode", "DEMOCA-1000000000"}});
  s.Create({{"name", "Generated"}, {"price", 100}, {"barcode", "DEMOCA-000007"}});
  std::vector<std::string> ids;
  for (const char* name : {"First", "Second"}) ids.push_back(s.Create({{"name", name}, {"price", 100}})["id"]);
  auto r = s.Post("/v1/products/barcodes/generate", {{"productIds", ids}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["data"][0]["barcode"], "DEMOCA-000008");
  EXPECT_EQ(r.json()["data"][1]["barcode"], "DEMOCA-000009");
}

// An import of one sheet, answered as the endpoint answers it.
Reply ImportSheet(const CatalogShop& s, const XlsxSheet& sheet) {
  // The multipart body is put together by hand. The boundary must not occur in the workbook's
  // bytes, it has two dashes in front of it wherever it is used, and two more after it close the
  // body. The part has to be called file, or the endpoint finds no upload.
  const std::string boundary = "----barcodeboundary";
  const std::string body = "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"p.xlsx\"\r\nContent-Type: "
                           "application/octet-stream\r\n\r\n" +
                           MakeXlsx(sheet) + "\r\n--" + boundary + "--\r\n";
  auto h = Bearer(s.token);
  h.emplace("Content-Type", "multipart/form-data; boundary=" + boundary);
  return s.shop->Post("/v1/products/import", body, h);
}

// One code names one product. Whether another product holds it in its own record (the code the
// products page and Add Product write) or on one of its sizes, every way a product takes a code
// refuses it with one conflict that names the holder, and writes nothing.
TEST(ProductEndpointsTest, ACodeAnotherProductHoldsIsRefusedEverywhere) {
  CatalogShop s;
  // The three holders keep their code in the three possible places: in the metadata, on the
  // default size, and on a size added later.
  s.Create({{"name", "Blackberry Jam"}, {"price", 900}, {"metadata", {{"barcode", "BLK000002"}}}});
  s.Create({{"name", "Socks"}, {"price", 1500}, {"barcode", "SOCKS-LARGE-77"}});
  const Json latte = s.Create({{"name", "Latte"}, {"price", 1400}});
  ASSERT_EQ(s.Post("/v1/products/" + latte["id"].get<std::string>() + "/variants",
                   {{"name", "Large"}, {"sellingPrice", 1800}, {"barcode", "LATTEL01"}})
                .status,
            201);
  // The product that the refused edits are tried on. It never gets a code in the loop, which the
  // checks after it rely on, as does the generated barcode at the end.
  const Json croissant = s.Create({{"name", "Croissant"}, {"price", 900}});
  const std::string id = croissant["id"], sizeID = DefaultSize(croissant)["id"];
  const int64_t products = s.Get("/v1/products").json()["data"].size();

  struct Holder {
    const char* code;
    const char* name;
  } holders[] = {{"BLK000002", "Blackberry Jam"}, {"SOCKS-LARGE-77", "Socks"}, {"LATTEL01", "Latte"}};
  // Two of the senders put a blank beside the code, so the comparison has to be made on the
  // trimmed text. The new product's name never matters, since none of these requests may succeed.
  struct Path {
    const char* what;
    std::function<Reply(const std::string& code)> send;
  } paths[] = {
      {"create on the size", [&](const std::string& c) { return s.Post("/v1/products", {{"name", "Second"}, {"price", 1}, {"barcode", " " + c}}); }},
      {"create in the record", [&](const std::string& c) { return s.Post("/v1/products", {{"name", "Second"}, {"price", 1}, {"metadata", {{"barcode", c}}}}); }},
      {"edit as the editor and bulk edit send it",
       [&](const std::string& c) { return s.Put("/v1/products/" + id, {{"barcode", c}, {"metadata", {{"barcode", c}}}}); }},
      {"edit of the record alone", [&](const std::string& c) { return s.Put("/v1/products/" + id, {{"metadata", {{"barcode", c}}}}); }},
      {"new size", [&](const std::string& c) { return s.Post("/v1/products/" + id + "/variants", {{"name", "Big"}, {"sellingPrice", 1}, {"barcode", c}}); }},
      {"size edit", [&](const std::string& c) { return s.Put("/v1/products/variants/" + sizeID, {{"barcode", c + " "}}); }},
  };
  // Each of the 3 holders meets each of the 6 routes. The message names the product that holds the
  // code even when the code sits on one of its sizes, so LATTEL01 is reported as used by Latte and
  // not by Large.
  for (const auto& holder : holders) {
    const std::string said = std::string("Barcode ") + holder.code + " is already used by " + holder.name;
    for (const auto& path : paths) {
      SCOPED_TRACE(std::string(holder.code) + ", " + path.what);
      const Reply r = path.send(holder.code);
      EXPECT_EQ(r.status, 409) << r.body;
      EXPECT_EQ(CatalogMessage(r), said);
      EXPECT_EQ(r.json()["error"]["code"], "BARCODE_TAKEN");
    }
    SCOPED_TRACE(std::string(holder.code) + ", import");
    // An import reports conflicts by row and answers 200 as a whole, so the refusal has to be read
    // from its error list and not from the status.
    const Reply imported = ImportSheet(s, {{"Name", "Price", "Barcode"}, {"Imported", "1", holder.code}});
    ASSERT_EQ(imported.status, 200) << imported.body;
    EXPECT_EQ(imported.json()["data"]["success"], 0);
    EXPECT_EQ(imported.json()["data"]["errors"][0]["message"], said);
  }
  // Nothing of the refused writes was kept.
  EXPECT_EQ(s.Get("/v1/products").json()["data"].size(), products);
  const Json after = s.Get("/v1/products/" + id).json()["data"];
  EXPECT_EQ(after["productVariants"].size(), 1u);
  EXPECT_FALSE(DefaultSize(after).contains("barcode"));
  // A product without metadata may leave the key out or send an empty object, and both are taken
  // as nothing stored.
  EXPECT_EQ(after.value("metadata", "{}"), "{}");

  // A product keeps, moves and repeats its own code: in its record, on its sizes, with other
  // changes beside it.
  struct Kept {
    // These run in order against the same products. The second copies Latte's code into its
    // record, so the third saves a size whose code its own product then holds twice.
    const char* what;
    std::function<Reply()> send;
  } kept[] = {
      {"the record's code put on its size too",
       [&] { return s.Put("/v1/products/" + s.Get("/v1/products/search?q=Blackberry").json()["data"][0]["id"].get<std::string>(),
                          {{"name", "Blackberry Jam 250 g"}, {"barcode", "BLK000002"}, {"metadata", {{"barcode", "BLK000002"}}}}); }},
      {"a size's code copied into its product's record",
       [&] { return s.Put("/v1/products/" + latte["id"].get<std::string>(), {{"metadata", {{"barcode", "LATTEL01"}}}}); }},
      {"a size saved with its own code",
       [&] {
         const Json sizes = s.Get("/v1/products/" + latte["id"].get<std::string>()).json()["data"]["productVariants"];
         // Looks the size up by its code, since its id was not kept when it was made. Sizes
         // without a barcode leave the key out, hence the lookup with a default. If none matches,
         // an empty reply is returned for the status check below to judge.
         for (const auto& v : sizes)
           if (v.value("barcode", "") == "LATTEL01")
             return s.Put("/v1/products/variants/" + v["id"].get<std::string>(), {{"barcode", "LATTEL01"}, {"sellingPrice", 1900}});
         return Reply{};
       }},
      {"a new product with a free code", [&] { return s.Post("/v1/products", {{"name", "Muffin"}, {"price", 1}, {"barcode", "MUF-1"}, {"metadata", {{"barcode", "MUF-1"}}}}); }},
  };
  for (const auto& k : kept) {
    SCOPED_TRACE(k.what);
    const Reply r = k.send();
    EXPECT_TRUE(r.status == 200 || r.status == 201) << r.status << " " << r.body;
  }
  // Two sizes of one product are two codes too.
  const Reply twice = s.Post("/v1/products/" + latte["id"].get<std::string>() + "/variants",
                             {{"name", "Small"}, {"sellingPrice", 1000}, {"barcode", "LATTEL01"}});
  // The holder is the very product being added to, and the code is still refused: a product's
  // record may repeat the code of one of its sizes, but two sizes may not share one.
  EXPECT_EQ(twice.status, 409) << twice.body;
  EXPECT_EQ(CatalogMessage(twice), "Barcode LATTEL01 is already used by Latte");

  // "Give barcodes" passes over a code that only a record holds.
  s.SetConfig("branch_name", "Blue Bay Cafe");
  // The only code with this prefix is in a product's metadata, with number 7. The sequence has to
  // count it as used and go on with 8.
  s.Create({{"name", "Record only"}, {"price", 1}, {"metadata", {{"barcode", "BLUEBA-000007"}}}});
  const Reply given = s.Post("/v1/products/barcodes/generate", {{"productIds", {id}}});
  ASSERT_EQ(given.status, 200) << given.body;
  EXPECT_EQ(given.json()["data"][0]["barcode"], "BLUEBA-000008");
}

// A file written before one code named one product may hold a code on two products. It starts,
// says so in its log, and keeps both products as they are; each still saves with its code, and
// a third product may not take it.
TEST(ProductEndpointsTest, AFileThatSharesACodeStartsLogsItAndKeepsBoth) {
  CatalogShop s;
  const std::string jam = s.Create({{"name", "Jam"}, {"price", 900}, {"barcode", "DUP-1"}})["id"];
  const std::string honey = s.Create({{"name", "Honey"}, {"price", 900}})["id"];
  const std::string tea = s.Create({{"name", "Tea"}, {"price", 900}, {"metadata", {{"barcode", "DUP-2"}}}})["id"];
  const std::string mint = s.Create({{"name", "Mint"}, {"price", 900}})["id"];
  // The server is stopped before its file is changed, because shared codes are looked for and
  // logged at the start. While it is stopped shop-> has no server to reach, so the path is taken
  // from the shop's directory instead.
  s.shop.server.reset();
  {
    auto db = db::Database::Open((s.shop.dir.path() / "data" / "pos.db").string());
    // Written directly, since the API would refuse to give one code to two products. The second
    // value has a blank before the code, which the expected warning leaves out, so the codes are
    // compared after trimming.
    db->Exec("UPDATE products SET metadata = '{\"barcode\":\"DUP-1\"}' WHERE id = ?", {honey});
    db->Exec("UPDATE products SET metadata = '{\"barcode\":\" DUP-2\"}' WHERE id = ?", {mint});
  }
  // A new server on the same directory, so it opens the file just changed. The shortcuts still
  // carry the token from the first server, which is why the calls below use a fresh one.
  s.shop.server = std::make_unique<TestServer>(TestServer::Options{.workDir = s.shop.dir.path()});
  const std::string token = SignIn(*s.shop, "staff-owner", "1111");
  const std::string log = s.shop->Stderr();
  EXPECT_NE(log.find("Warning: barcode \"DUP-1\" is held by 2 products: \"Honey\" (" + honey + "), \"Jam\" (" + jam + ")"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Warning: barcode \"DUP-2\" is held by 2 products: \"Mint\" (" + mint + "), \"Tea\" (" + tea + ")"),
            std::string::npos)
      << log;

  for (const auto& [product, code] : {std::pair{jam, "DUP-1"}, {honey, "DUP-1"}, {tea, "DUP-2"}, {mint, "DUP-2"}}) {
    SCOPED_TRACE(product);
    // The edit changes only the price and does not mention the code, so a conflict that was there
    // before must not stop it.
    const Reply saved = s.shop->PutJ("/v1/products/" + product, {{"basePrice", 950}}, token);
    ASSERT_EQ(saved.status, 200) << saved.body;
    const Json p = s.shop->GetJ("/v1/products/" + product, token).json()["data"];
    // Two of the products hold the code on their default size or in their record, depending on how
    // it got there, so either place is accepted.
    EXPECT_TRUE(p.value("metadata", "").find(code) != std::string::npos || DefaultSize(p).value("barcode", "") == code)
        << p.dump();
  }
  const Reply third = s.shop->PostJ("/v1/products", {{"name", "Third"}, {"price", 1}, {"barcode", "DUP-2"}}, token);
  EXPECT_EQ(third.status, 409) << third.body;
  EXPECT_EQ(third.json()["error"]["code"], "BARCODE_TAKEN");
  EXPECT_EQ(s.shop->GetJ("/v1/products", token).json()["data"].size(), 4u);
}

// Follows two categories through creation, editing and deletion, and checks what each step does to
// the products in them. The number of products is never typed in: it has to match the live
// products of this shop.
TEST(CategoryEndpointsTest, CrudCountsAndPrinter) {
  CatalogShop s;
  auto made = s.Post("/v1/categories", {{"name", "Drinks"}, {"metadata", Json::object()}, {"displayOrder", 2}});
  ASSERT_EQ(made.status, 201) << made.body;
  auto drinks = made.json()["data"];
  EXPECT_EQ(drinks["isActive"], true);
  EXPECT_EQ(drinks["metadata"], Json::object());
  const std::string id = drinks["id"];
  auto food = s.Post("/v1/categories", {{"name", "Food"}, {"metadata", {{"color", "red"}}}, {"isActive", false}});
  ASSERT_EQ(food.status, 201);
  EXPECT_EQ(food.json()["data"]["isActive"], false);
  EXPECT_EQ(food.json()["data"]["metadata"], (Json{{"color", "red"}}));
  EXPECT_EQ(CatalogMessage(s.Post("/v1/categories", {{"name", ""}})), "category name is required");

  // Three products go into the category and one is deleted at once, so the counts below have to be
  // 2.
  std::vector<std::string> products;
  for (const char* n : {"Tea", "Coffee", "Water"})
    products.push_back(s.Create({{"name", n}, {"price", 100}, {"categoryId", id}})["id"]);
  ASSERT_EQ(s.Delete("/v1/products/" + products[2]).status, 200);
  auto list = s.Get("/v1/categories").json()["data"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["name"], "Food");  // display order 0 before 2
  EXPECT_EQ(list[1]["productsCount"], 2);
  // Counted when read, wherever a category is shown: one product is deleted and another
  // account's product naming this category is not this shop's.
  auto db = db::Database::Open((s.shop->dir() / "data" / "pos.db").string());
  // Inserted directly under another account's number but naming this shop's category. It must not
  // raise the count, and later must not be touched when the category is deleted.
  db->Exec("INSERT INTO products (id, license_id, category_id, name, base_price) VALUES ('theirs', 2002, ?, 'X', 0)",
           {id});
  EXPECT_EQ(s.Get("/v1/categories/" + id).json()["data"]["productsCount"], 2);
  EXPECT_EQ(s.Get("/v1/products/" + products[0]).json()["data"]["category"]["productsCount"], 2);
  EXPECT_EQ(s.Get("/v1/categories/" + id + "/products").json()["data"].size(), 2u);
  EXPECT_EQ(s.Get("/v1/products/category/" + id).json()["data"].size(), 2u);

  auto printer = s.Put("/v1/categories/" + id, {{"printer", "Bar"}});
  EXPECT_EQ(printer.json()["data"]["printer"], "Bar");
  // When a printer and the request to clear it come together, clearing wins, and the answer has no
  // printer at all instead of an empty one.
  auto cleared = s.Put("/v1/categories/" + id, {{"printer", "Kitchen"}, {"clearPrinter", true}});
  ASSERT_EQ(cleared.status, 200);
  EXPECT_FALSE(cleared.json()["data"].contains("printer"));
  EXPECT_EQ(CatalogMessage(s.Put("/v1/categories/" + id, {{"name", ""}})), "category name is required");
  auto unknown = s.shop->Put("/v1/categories/nope", "{bad", Bearer(s.token));
  EXPECT_EQ(unknown.status, 404);  // the category is looked up before the body is read
  EXPECT_EQ(CatalogMessage(unknown), "Category not found");

  // Deleting the category takes it off its products (the deleted one included), so no
  // product is left pointing at a category no list shows.
  EXPECT_EQ(s.Delete("/v1/categories/" + id).json()["data"]["message"], "Category deleted successfully");
  EXPECT_EQ(s.Get("/v1/categories/" + id).status, 404);
  // Deleting a category that does not exist still answers 200, unlike products with their 404 and
  // vendors with their 400.
  EXPECT_EQ(s.Delete("/v1/categories/nope").status, 200);
  for (const auto& product : products) {
    auto got = s.Get("/v1/products/" + product).json()["data"];
    // A deleted product answers 404 without data, so there is nothing to check through the API.
    // Its link to the category is covered by the query below, which does not leave deleted rows
    // out.
    if (got.is_null()) continue;  // the deleted one
    EXPECT_TRUE(got["categoryId"].is_null()) << got.dump();
    EXPECT_FALSE(got.contains("category"));
  }
  // Reads every row that still names the category, whichever account owns it and whether deleted
  // or not. Only the other account's product may be left, which shows both that the shop's three
  // were unlinked and that the change stayed within the shop.
  EXPECT_EQ(db->QueryText("SELECT group_concat(id) FROM products WHERE category_id = ?", {id}), "theirs");
  EXPECT_EQ(s.Get("/v1/products/category/" + id).json()["data"].size(), 0u);

  std::string cashier = SignIn(*s.shop, "staff-cashier", "3333");
  EXPECT_EQ(s.shop->GetJ("/v1/categories", cashier).status, 200);
  EXPECT_EQ(s.shop->PostJ("/v1/categories", {{"name", "X"}}, cashier).status, 403);
}

// A vendor's edit replaces the whole record, unlike a product's: a text field not sent becomes
// empty. Only the id and the creation time are kept from what was stored.
TEST(VendorEndpointsTest, CrudKeepsCreationTimeAndReplacesFields) {
  CatalogShop s;
  auto made = s.Post("/v1/vendors", {{"id", "V1"}, {"name", "Fresh Farms"}, {"phone", "123"}, {"email", "a@b.c"},
                                     {"contactPerson", "Sam"}});
  ASSERT_EQ(made.status, 201) << made.body;
  auto v = made.json()["data"];
  EXPECT_EQ(v["id"], "V1");
  EXPECT_EQ(v["isActive"], true);
  EXPECT_EQ(v["address"], "");
  // Pins the format of the time: exactly three decimals, then either Z or an offset with a colon.
  // The value itself depends on when the test runs.
  EXPECT_TRUE(std::regex_match(v["createdAt"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d))")))
      << v["createdAt"];
  EXPECT_EQ(CatalogMessage(s.Post("/v1/vendors", {{"name", "  "}})), "vendor name is required");
  EXPECT_EQ(s.Post("/v1/vendors", {{"name", 5}}).status, 400);
  s.Post("/v1/vendors", {{"name", "Acme"}});

  // The id in the body differs from the one in the path, and the path decides.
  auto upd = s.Put("/v1/vendors/V1", {{"id", "other"}, {"name", "Fresh Farms LLC"}, {"isActive", false}});
  ASSERT_EQ(upd.status, 200) << upd.body;
  EXPECT_EQ(upd.json()["data"]["id"], "V1");
  EXPECT_EQ(upd.json()["data"]["createdAt"], v["createdAt"]);
  EXPECT_EQ(upd.json()["data"]["email"], "");  // left out, so replaced by empty
  EXPECT_EQ(upd.json()["data"]["isActive"], false);
  auto list = s.Get("/v1/vendors").json()["data"];
  ASSERT_EQ(list.size(), 2u);
  // Acme was made last but is listed first, so the order is by name and not by creation.
  EXPECT_EQ(list[0]["name"], "Acme");

  EXPECT_EQ(s.Get("/v1/vendors/nope").status, 404);
  EXPECT_EQ(CatalogMessage(s.Get("/v1/vendors/nope")), "record not found");
  EXPECT_EQ(CatalogMessage(s.Put("/v1/vendors/nope", {{"name", "x"}})), "record not found");
  EXPECT_EQ(s.Delete("/v1/vendors/V1").status, 200);
  auto again = s.Delete("/v1/vendors/V1");
  // The same message comes with different statuses: reading an unknown vendor gives 404, deleting
  // one gives 400.
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(CatalogMessage(again), "record not found");
}

// Traces one purchase through every status and keeps the stock in step with it. An edit books only
// the difference from what the purchase had already booked, so the stock goes 5, 7, 0, 7 and,
// after two recounts and the deletion, 2.
TEST(PurchaseEndpointsTest, StockFollowsTheStatus) {
  CatalogShop s;
  ASSERT_EQ(s.Post("/v1/vendors", {{"id", "VEN"}, {"name", "Fresh Farms"}}).status, 201);
  auto beans = s.Create({{"name", "Beans"}, {"price", 900}, {"inventoryMode", "track"}});
  const std::string pid = beans["id"];
  // Takes an absent stock record as 0, since the product was made without a count and gets its
  // record only with the first booking.
  auto stock = [&] {
    auto p = s.Get("/v1/products/" + pid).json()["data"];
    auto size = DefaultSize(p);
    return size.contains("inventory") ? size["inventory"]["stock"].get<int64_t>() : 0;
  };
  // The line carries values the server must not take from the client: a name that is not the
  // product's, a total of 1, and blanks around the id. The stored product and the computed amounts
  // replace them.
  Json line{{"productId", " " + pid + " "}, {"productName", "whatever"}, {"quantity", 3}, {"unitPrice", 1050},
            {"taxRate", 5}, {"total", 1}};
  Json second{{"productId", pid}, {"quantity", 2}, {"unitPrice", 1000}};
  // An unreadable creation time does not refuse the purchase, and an empty receiving time is
  // answered as null even though the status is received.
  auto made = s.Post("/v1/purchases", {{"id", "PUR1"}, {"purchaseNo", "PO-1"}, {"vendorId", "VEN"},
                                       {"vendorName", "typed"}, {"status", "received"}, {"taxRate", 10},
                                       {"items", {line, second}}, {"createdAt", "not a time"}, {"receivedAt", ""}});
  ASSERT_EQ(made.status, 201) << made.body;
  auto p = made.json()["data"];
  EXPECT_EQ(p["vendorName"], "Fresh Farms");
  EXPECT_EQ(p["items"][0]["productName"], "Beans");
  EXPECT_EQ(p["items"][0]["taxAmount"], 158);  // 157.5 rounds away from zero
  // Line one is 3 x 1050 = 3150 plus 158 tax, which is 3308. Line two is 2 x 1000 = 2000 without
  // tax. The subtotal of 5150 leaves tax out, and the purchase's own 10 percent of it, 515, is
  // added to the line tax: 673 in all and a total of 5823.
  EXPECT_EQ(p["items"][0]["total"], 3308);
  EXPECT_EQ(p["subtotal"], 5150);
  EXPECT_EQ(p["taxAmount"], 158 + 515);
  EXPECT_EQ(p["totalAmount"], 5150 + 673);
  EXPECT_EQ(p["notes"], "");
  EXPECT_TRUE(p["receivedAt"].is_null());
  EXPECT_TRUE(p["createdBy"].is_null());
  EXPECT_EQ(stock(), 5);
  auto moves = s.Movements(pid);
  ASSERT_EQ(moves.size(), 1u);  // two lines of one product: one booking
  EXPECT_EQ(moves[0]["type"], "PURCHASE");
  EXPECT_EQ(moves[0]["note"], "purchase receive sync");
  EXPECT_EQ(moves[0]["reference"].get<std::string>().rfind("purchase-item:PUR1:", 0), 0u);

  Json body{{"purchaseNo", "PO-1"}, {"vendorId", "VEN"}, {"status", "received"}, {"items", {line}},
            {"createdBy", "staff-owner"}};
  // The edit drops the second line and raises the first to 7. The purchase had booked 3 + 2 = 5,
  // so only 2 more are added and the newest movement shows 2, not 7.
  body["items"][0]["quantity"] = 7;
  auto upd = s.Put("/v1/purchases/PUR1", body);
  ASSERT_EQ(upd.status, 200) << upd.body;
  EXPECT_EQ(upd.json()["data"]["createdAt"], p["createdAt"]);
  EXPECT_EQ(upd.json()["data"]["items"].size(), 1u);
  EXPECT_EQ(stock(), 7);
  EXPECT_EQ(s.Movements(pid)[0]["quantity"], 2);
  // Leaving the status received takes back everything the purchase had booked, here all 7, as an
  // adjustment.
  body["status"] = "pending";
  ASSERT_EQ(s.Put("/v1/purchases/PUR1", body).status, 200);
  EXPECT_EQ(stock(), 0);
  EXPECT_EQ(s.Movements(pid)[0]["type"], "ADJUSTMENT");
  EXPECT_EQ(s.Movements(pid)[0]["note"], "purchase reversal sync");
  EXPECT_EQ(s.Movements(pid)[0]["createdBy"], "staff-owner");

  // Received again, then partly sold: taking it back would go below zero.
  body["status"] = "received";
  ASSERT_EQ(s.Put("/v1/purchases/PUR1", body).status, 200);
  // Leaves 4 of the 7 received units. Deleting the purchase would take 7 back and end at -3, so it
  // is refused and the purchase stays. After the recount to 9 the same deletion works and leaves
  // 2.
  ASSERT_EQ(s.Put("/v1/products/" + pid, {{"stock", 4}}, "damaged").status, 200);
  auto refused = s.Delete("/v1/purchases/PUR1");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(CatalogMessage(refused).rfind("insufficient stock for variant ", 0), 0u);
  EXPECT_EQ(s.Get("/v1/purchases/PUR1").status, 200);  // unchanged
  ASSERT_EQ(s.Put("/v1/products/" + pid, {{"stock", 9}}, "recount").status, 200);
  EXPECT_EQ(s.Delete("/v1/purchases/PUR1").json()["data"]["message"], "Purchase deleted successfully");
  EXPECT_EQ(stock(), 2);
  EXPECT_EQ(CatalogMessage(s.Get("/v1/purchases/PUR1")), "record not found");
  EXPECT_EQ(s.Get("/v1/purchases").json()["data"].size(), 0u);
}

// A purchase's amounts are bounded as a sale's are: a unit price past a line's largest price,
// or a total past the largest amount, is refused before anything is stored.
TEST(PurchaseEndpointsTest, AmountsAreBoundedAsASalesAre) {
  CatalogShop s;
  ASSERT_EQ(s.Post("/v1/vendors", {{"id", "VEN"}, {"name", "Fresh Farms"}}).status, 201);
  const std::string pid = s.Create({{"name", "Beans"}, {"price", 900}, {"inventoryMode", "track"}})["id"];
  // The second price is one past the largest allowed. The third row keeps to the price limit but
  // its total is far past the largest amount. The last one gives 100000 x 100000000, exactly the
  // largest total of 10000000000000, and is accepted.
  struct Case {
    int64_t quantity;
    int64_t unitPrice;
    int status;
    const char* message;
  } cases[] = {
      {1, (int64_t{1} << 62) - 1, 400, "unitPrice must be at most 100000000"},
      {2, 100000001, 400, "unitPrice must be at most 100000000"},
      {2147483647, 100000000, 400, "totalAmount must be at most 10000000000000"},
      {100000, 100000000, 201, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unitPrice);
    // Every case gets a number of its own, so none can be refused because its purchase number is
    // taken.
    const std::string no = "PO-" + std::to_string(++n);
    auto r = s.Post("/v1/purchases", {{"purchaseNo", no}, {"vendorId", "VEN"}, {"status", "received"},
                                      {"items", {{{"productId", pid}, {"quantity", c.quantity}, {"unitPrice", c.unitPrice}}}}});
    EXPECT_EQ(r.status, c.status) << r.body;
    if (c.status == 400) EXPECT_EQ(CatalogMessage(r), c.message);
  }
  EXPECT_EQ(s.Get("/v1/purchases").json()["data"].size(), 1u);
}

// Receiving sends only the status: the stored lines are booked once, whatever
// a client still holds, and a second receive books nothing.
TEST(PurchaseEndpointsTest, ReceivingBooksTheStoredLinesOnce) {
  CatalogShop s;
  ASSERT_EQ(s.Post("/v1/vendors", {{"id", "VEN"}, {"name", "Fresh Farms"}}).status, 201);
  const std::string pid = s.Create({{"name", "Beans"}, {"price", 900}, {"inventoryMode", "track"}})["id"];
  auto stock = [&] {
    auto size = DefaultSize(s.Get("/v1/products/" + pid).json()["data"]);
    return size.contains("inventory") ? size["inventory"]["stock"].get<int64_t>() : 0;
  };
  // This route takes only a status and, if given, a receiving time. No lines are sent, so the
  // stored ones are the only source for the booking.
  auto receive = [&](const std::string& id, const Json& body) {
    return s.shop->PatchJ("/v1/purchases/" + id + "/status", body, s.token);
  };
  Json line{{"productId", pid}, {"quantity", 3}, {"unitPrice", 1000}};
  // No status is sent, which makes the purchase pending: it books nothing and can still be
  // received.
  Json pending{{"id", "PUR1"}, {"purchaseNo", "PO-1"}, {"vendorId", "VEN"}, {"items", {line}}};
  ASSERT_EQ(s.Post("/v1/purchases", pending).status, 201);
  // Edited on another terminal to 4 units before this one receives its copy of 3.
  pending["items"][0]["quantity"] = 4;
  ASSERT_EQ(s.Put("/v1/purchases/PUR1", pending).status, 200);
  EXPECT_EQ(stock(), 0);

  auto received = receive("PUR1", {{"status", "received"}, {"receivedAt", "2026-03-04T10:11:12.000"}});
  ASSERT_EQ(received.status, 200) << received.body;
  EXPECT_EQ(received.json()["data"]["status"], "received");
  EXPECT_FALSE(received.json()["data"]["receivedAt"].is_null());
  // The stored 4 is booked, not the 3 of the first version.
  EXPECT_EQ(received.json()["data"]["items"][0]["quantity"], 4);
  EXPECT_EQ(stock(), 4);
  auto again = receive("PUR1", {{"status", "received"}});
  ASSERT_EQ(again.status, 200) << again.body;
  // The second call names no time, and the one stored by the first call stays instead of being
  // replaced by the current one.
  EXPECT_EQ(again.json()["data"]["receivedAt"], received.json()["data"]["receivedAt"]);
  EXPECT_EQ(stock(), 4);
  EXPECT_EQ(s.Movements(pid).size(), 1u);

  // The same body serves again as a second purchase, now cancelled, to show that only a pending
  // one can be received.
  pending["id"] = "PUR2";
  pending["purchaseNo"] = "PO-2";
  pending["status"] = "cancelled";
  ASSERT_EQ(s.Post("/v1/purchases", pending).status, 201);
  // Each row breaks one rule: a purchase that is not pending, a status other than received, an
  // unreadable time, and an unknown id. An unknown purchase answers 400 here, while reading one
  // gives 404.
  const struct {
    const char* id;
    Json body;
    int status;
    const char* message;
  } refusals[] = {
      {"PUR2", {{"status", "received"}}, 400, "only pending stock purchases can be received"},
      {"PUR1", {{"status", "pending"}}, 400, "only received can be set as a purchase's status"},
      {"PUR1", {{"status", "received"}, {"receivedAt", "yesterday"}}, 400, "receivedAt is not a valid time"},
      {"nope", {{"status", "received"}}, 400, "record not found"},
  };
  for (const auto& r : refusals) {
    auto answer = receive(r.id, r.body);
    EXPECT_EQ(answer.status, r.status) << r.message << ": " << answer.body;
    EXPECT_EQ(CatalogMessage(answer), r.message);
  }
  EXPECT_EQ(stock(), 4);
}

TEST(PurchaseEndpointsTest, RefusedPurchases) {
  CatalogShop s;
  ASSERT_EQ(s.Post("/v1/vendors", {{"id", "VEN"}, {"name", "Fresh Farms"}}).status, 201);
  const std::string tracked = s.Create({{"name", "Beans"}, {"price", 900}, {"inventoryMode", "track"}})["id"];
  const std::string ignored = s.Create({{"name", "Service"}, {"price", 900}, {"inventoryMode", "ignore"}})["id"];
  // Builds a purchase that is valid except for what the case changes. The keys in extra are
  // written last, so they replace the standard ones of the same name.
  auto with = [&](Json item, Json extra = Json::object()) {
    Json b{{"purchaseNo", "PO-9"}, {"vendorId", "VEN"}, {"items", {item}}};
    for (auto& [k, v] : extra.items()) b[k] = v;
    return b;
  };
  Json ok{{"productId", tracked}, {"quantity", 1}, {"unitPrice", 100}};
  // Takes a JSON value and not an integer, so that the cases can send a fraction or a float beyond
  // the 32-bit range. The valid line is copied and stays usable for the other cases.
  auto q = [&](Json quantity) {
    Json i = ok;
    i["quantity"] = quantity;
    return with(i);
  };
  // The quantity 2147483648 is one past the largest accepted, and 2147483647 is accepted after the
  // loop. In the last case quantity and price are both huge, and the price limit has to be
  // reported before the two are ever multiplied.
  struct Case {
    Json body;
    std::string message;
  } cases[] = {
      {with(ok, {{"purchaseNo", " "}}), "purchase number is required"},
      {with(ok, {{"vendorId", ""}}), "vendor is required"},
      {Json{{"purchaseNo", "PO-9"}, {"vendorId", "VEN"}, {"items", Json::array()}}, "at least one item is required"},
      {with(ok, {{"status", "ordered"}}), "invalid purchase status"},
      {with(ok, {{"subtotal", -1}}), "purchase amounts must be non-negative"},
      {with(ok, {{"taxRate", -1}}), "purchase tax rate must be non-negative"},
      {with(ok, {{"taxRate", 100.5}}), "purchase tax rate must be between 0 and 100"},
      {with(ok, {{"taxRate", 50009}}), "purchase tax rate must be between 0 and 100"},
      {with({{"productId", "Custom-Delivery"}, {"quantity", 1}}), "select an existing stock product; record other costs as expenses"},
      {with({{"productId", ""}, {"quantity", 1}}), "select an existing stock product; record other costs as expenses"},
      {q(2.5), "stock purchase quantity must be a positive whole unit count"},
      {q(0), "stock purchase quantity must be a positive whole unit count"},
      {q(-1), "stock purchase quantity must be a positive whole unit count"},
      {q(2147483648.0), "stock purchase quantity must be a positive whole unit count"},
      {with({{"productId", tracked}, {"quantity", 1}, {"unitPrice", -1}}), "purchase item amounts must be non-negative"},
      {with({{"productId", tracked}, {"quantity", 1}, {"taxRate", -1}}), "purchase item tax rate must be non-negative"},
      {with({{"productId", tracked}, {"quantity", 1}, {"taxRate", 50009}}),
       "purchase item tax rate must be between 0 and 100"},
      {with(ok, {{"vendorId", "nobody"}}), "vendor not found"},
      {with({{"productId", "nothing"}, {"quantity", 1}}), "stock purchase product not found"},
      {with({{"productId", ignored}, {"quantity", 1}}),
       "stock purchases require a product with inventory tracking enabled; record other costs as expenses"},
      {with({{"productId", tracked}, {"quantity", 2147483647}, {"unitPrice", INT64_MAX}}),
       "unitPrice must be at most 100000000"},
  };
  for (const auto& c : cases) {
    auto r = s.Post("/v1/purchases", c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_EQ(CatalogMessage(r), c.message) << c.body.dump();
  }
  EXPECT_EQ(CatalogMessage(s.Post("/v1/purchases", {{"items", "x"}})), "invalid request body");
  EXPECT_EQ(s.Get("/v1/purchases").json()["data"].size(), 0u);
  // The first purchase stored under PO-9. That it succeeds shows that none of the refused ones
  // above kept the number, and the next one with the same number then gets 409.
  EXPECT_EQ(s.Post("/v1/purchases", q(2147483647)).status, 201);
  auto taken = s.Post("/v1/purchases", q(1));
  EXPECT_EQ(taken.status, 409);  // the number is taken
  EXPECT_EQ(CatalogMessage(taken), "a purchase with this number already exists");
  EXPECT_EQ(CatalogMessage(s.Put("/v1/purchases/nope", with(ok))), "record not found");
  // A rate is a percentage on an edit too; 100 is the most it takes.
  Json full = ok;
  // At the upper end of the range the tax equals the price: 100 percent of 100 is 100. The two
  // edits after it break the rate once on the line and once on the purchase, and the stored tax
  // has to stay at 100.
  full["taxRate"] = 100;
  auto hundred = s.Post("/v1/purchases", with(full, {{"purchaseNo", "PO-10"}}));
  ASSERT_EQ(hundred.status, 201) << hundred.body;
  EXPECT_EQ(hundred.json()["data"]["taxAmount"], 100);
  const std::string edited = "/v1/purchases/" + hundred.json()["data"]["id"].get<std::string>();
  full["taxRate"] = 50009;
  auto refused = s.Put(edited, with(full, {{"purchaseNo", "PO-10"}}));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(CatalogMessage(refused), "purchase item tax rate must be between 0 and 100");
  refused = s.Put(edited, with(ok, {{"purchaseNo", "PO-10"}, {"taxRate", 50009}}));
  EXPECT_EQ(CatalogMessage(refused), "purchase tax rate must be between 0 and 100");
  EXPECT_EQ(s.Get(edited).json()["data"]["taxAmount"], 100);
}

// Receiving books stock only where the product keeps it: always for "track", for
// "inherit" as the shop's default says, never for "ignore" (such a purchase is refused,
// since its cost belongs in expenses). Cancelling takes the booking back.
TEST(PurchaseEndpointsTest, BookingFollowsTheInventoryMode) {
  CatalogShop s;
  ASSERT_EQ(s.Post("/v1/vendors", {{"id", "VEN"}, {"name", "Fresh Farms"}}).status, 201);
  // The pairs are chosen so that the product's own mode contradicts the shop's default: track
  // books although the default is off, and ignore does not although it is on. Only inherit follows
  // the default.
  struct Case {
    std::string mode;
    std::string byDefault;  // inventory_enabled_by_default
    bool books;
  } cases[] = {{"track", "false", true},
               {"inherit", "true", true},
               {"inherit", "false", false},
               {"ignore", "true", false}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string what = c.mode + "/" + c.byDefault;
    s.SetConfig("inventory_enabled_by_default", c.byDefault);
    const std::string pid = s.Create({{"name", "P" + std::to_string(n)}, {"price", 100}, {"inventoryMode", c.mode}})["id"];
    const std::string purchase = "PUR" + std::to_string(n);
    Json body{{"id", purchase},
              {"purchaseNo", "PO-" + std::to_string(n++)},
              {"vendorId", "VEN"},
              {"status", "received"},
              {"items", {{{"productId", pid}, {"quantity", 3}, {"unitPrice", 100}}}}};
    auto r = s.Post("/v1/purchases", body);
    // Where nothing is booked the purchase must not exist either, because the refusal comes before
    // anything is stored.
    if (!c.books) {
      EXPECT_EQ(r.status, 400) << what;
      EXPECT_EQ(CatalogMessage(r),
                "stock purchases require a product with inventory tracking enabled; record other costs as expenses")
          << what;
      EXPECT_TRUE(s.Movements(pid).empty()) << what;
      EXPECT_EQ(s.Get("/v1/purchases/" + purchase).status, 404) << what;
      continue;
    }
    ASSERT_EQ(r.status, 201) << what << r.body;
    auto moves = s.Movements(pid);
    ASSERT_EQ(moves.size(), 1u) << what;
    EXPECT_EQ(moves[0]["type"], "PURCHASE") << what;
    EXPECT_EQ(moves[0]["quantity"], 3) << what;
    EXPECT_EQ(moves[0]["stockAfter"], 3) << what;

    // The whole purchase is sent again with only its status changed. The 3 units come back out as
    // a movement of their own, and the original booking stays in the history.
    body["status"] = "cancelled";
    ASSERT_EQ(s.Put("/v1/purchases/" + purchase, body).status, 200) << what;
    moves = s.Movements(pid);
    ASSERT_EQ(moves.size(), 2u) << what;
    EXPECT_EQ(moves[0]["type"], "ADJUSTMENT") << what;
    EXPECT_EQ(moves[0]["quantity"], -3) << what;
    EXPECT_EQ(moves[0]["stockAfter"], 0) << what;
    EXPECT_EQ(moves[0]["note"], "purchase reversal sync") << what;
    EXPECT_EQ(s.Get("/v1/purchases/" + purchase).json()["data"]["status"], "cancelled") << what;
    // Saving the cancelled purchase again books nothing more.
    ASSERT_EQ(s.Put("/v1/purchases/" + purchase, body).status, 200) << what;
    EXPECT_EQ(s.Movements(pid).size(), 2u) << what;
  }
}

// Totals, taxes and stock counts past 64 bits are refused with a message; nothing is
// stored and no wrapped number ever reaches a purchase or a stock count.
TEST(PurchaseEndpointsTest, HugeAmountsAreRefusedNotWrapped) {
  CatalogShop s;
  ASSERT_EQ(s.Post("/v1/vendors", {{"id", "VEN"}, {"name", "Fresh Farms"}}).status, 201);
  const std::string pid = s.Create({{"name", "Beans"}, {"price", 900}, {"inventoryMode", "track"}})["id"];
  auto item = [&](int64_t quantity, int64_t unitPrice, double taxRate = 0) {
    return Json{{"productId", pid}, {"quantity", quantity}, {"unitPrice", unitPrice}, {"taxRate", taxRate}};
  };
  auto purchase = [&](Json items, double taxRate = 0) {
    return Json{{"purchaseNo", "PO-1"}, {"vendorId", "VEN"}, {"taxRate", taxRate}, {"items", items}};
  };
  // The largest line a purchase takes: the most units at the largest unit price.
  const Json largest = item(2147483647, 100000000);
  // One such line comes to 214748364700000000, which fits in 64 bits. The sum of 44 of them,
  // 9448928046800000000, is past the largest int64 value of 9223372036854775807, so the overflow
  // arises only while adding up.
  Json manyLargest = Json::array();
  for (int i = 0; i < 44; ++i) manyLargest.push_back(largest);  // together past 2^63
  // The message tells which check stopped the purchase. A single largest line can be added up but
  // is past the allowed total, so it reports the total's limit, while the 44 lines fail during the
  // sum and report an amount too large.
  struct Case {
    const char* what;
    Json body;
    std::string message;
  } cases[] = {
      {"unit price past a line's largest", purchase({item(3, INT64_MAX / 2)}), "unitPrice must be at most 100000000"},
      {"sum of lines", purchase(manyLargest), "amount is too large"},
      {"line tax rate past a percentage", purchase({item(2147483647, 100000000, 1e9)}),
       "purchase item tax rate must be between 0 and 100"},
      {"total past the largest amount", purchase({largest}), "totalAmount must be at most 10000000000000"},
      {"purchase tax rate past a percentage", purchase({largest}, 1e9), "purchase tax rate must be between 0 and 100"},
      {"tax rate", purchase({item(1, 100, 1e10)}), "purchase item tax rate must be between 0 and 100"},
  };
  for (const auto& c : cases) {
    auto r = s.Post("/v1/purchases", c.body);
    EXPECT_EQ(r.status, 400) << c.what << " " << r.body;
    EXPECT_EQ(CatalogMessage(r), c.message) << c.what;
  }
  // A number past 64 bits in the body is refused as it is read.
  Json past = purchase({item(1, 1)});
  // One more than int64 can hold, sent as an unsigned number. It is refused while the body is
  // read, before any of the purchase's own rules apply.
  past["items"][0]["unitPrice"] = 9223372036854775808ull;
  EXPECT_EQ(CatalogMessage(s.Post("/v1/purchases", past)), "invalid request body");
  EXPECT_TRUE(s.Get("/v1/purchases").json()["data"].empty());
  EXPECT_TRUE(s.Movements(pid).empty());

  // Stock that a received purchase would carry past the largest count: a count stored before
  // counts were bounded.
  ASSERT_EQ(s.Put("/v1/products/" + pid, {{"stock", 1}}, "recount").status, 200);
  // The edit just before made the stock record that this statement changes, since without one it
  // would match no row. Receiving 2 units on top of INT64_MAX - 1 would pass the largest value by
  // one.
  db::Database::Open((s.shop->dir() / "data" / "pos.db").string())
      ->Exec("UPDATE inventories SET stock = ?", {INT64_MAX - 1});
  Json full = purchase({item(2, 1)});
  full["status"] = "received";
  auto over = s.Post("/v1/purchases", full);
  EXPECT_EQ(over.status, 400) << over.body;
  EXPECT_EQ(CatalogMessage(over), "stock quantity is too large");
  EXPECT_TRUE(s.Get("/v1/purchases").json()["data"].empty());
  EXPECT_EQ(DefaultSize(s.Get("/v1/products/" + pid).json()["data"])["inventory"]["stock"], INT64_MAX - 1);

  // An edit to the lowest count, where negative stock is allowed, is past the bound of a count.
  s.SetConfig("allow_negative_inventory", "true");
  // The body is refused for the bound on counts although negative stock is allowed. INT64_MIN also
  // has no positive counterpart in int64, which makes it the extreme case for any arithmetic on
  // the difference.
  auto under = s.Put("/v1/products/" + pid, {{"stock", INT64_MIN}}, "correction");
  EXPECT_EQ(under.status, 400) << under.body;
  EXPECT_EQ(CatalogMessage(under), "stock must be between -100000 and 100000");
  // 2^64 - 1 read as int64 would be -1, which negative stock would accept.
  auto wrapped = s.Put("/v1/products/" + pid, {{"stock", 18446744073709551615ull}}, "correction");
  EXPECT_EQ(wrapped.status, 400) << wrapped.body;
  EXPECT_EQ(CatalogMessage(wrapped), "Invalid request body");
  // The one movement is the recount to 1. The direct database change books nothing, and neither do
  // the refused purchase and edits.
  EXPECT_EQ(s.Movements(pid).size(), 1u);
}

// The demo shop has one tax and one group that contains it, and a cashier may read both. With a
// branch id of blanks the lists are empty instead of an error, while a call without a token is
// refused with 401.
TEST(TaxEndpointsTest, BranchListsForAnySignedInStaff) {
  CatalogShop s;
  std::string cashier = SignIn(*s.shop, "staff-cashier", "3333");
  auto taxes = s.shop->GetJ("/v1/taxes", cashier);
  ASSERT_EQ(taxes.status, 200) << taxes.body;
  ASSERT_EQ(taxes.json()["data"].size(), 1u);
  EXPECT_EQ(taxes.json()["data"][0]["id"], "tax-vat-5");
  auto groups = s.shop->GetJ("/v1/tax-groups", cashier).json()["data"];
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]["taxes"][0]["tax"]["id"], "tax-vat-5");
  s.SetConfig("branch_id", "   ");
  EXPECT_TRUE(s.Get("/v1/taxes").json()["data"].empty());
  EXPECT_TRUE(s.Get("/v1/tax-groups").json()["data"].empty());
  EXPECT_EQ(s.shop->Get("/v1/taxes").status, 401);
}

// A row's error quotes a cell's first characters only, however long the cell; a stock or
// minimum stock that is not a whole number is refused, never stored rounded.
TEST(ProductImportTest, RowErrorsQuoteCellsCutAndCountsAreWhole) {
  CatalogShop s;
  const std::string huge(100000, 'x');
  // Row numbers in the messages count the heading as row 1, so the first data row is 2. A count
  // written with decimals is accepted when they are all zero: 2.0 becomes 2 and 3.00 becomes 3.
  const XlsxSheet sheet{
      {"Name", "Price", "Stock", "Min Stock"},
      {"Long", huge, "", ""},
      {"Half", "1", "2.5", ""},
      {"Alert", "1", "", "1.5"},
      {"Whole", "1", "2.0", "3.00"},
  };
  std::string boundary = "----importboundary";
  std::string body = "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"p.xlsx\"\r\nContent-Type: "
                     "application/octet-stream\r\n\r\n" +
                     MakeXlsx(sheet) + "\r\n--" + boundary + "--\r\n";
  auto h = Bearer(s.token);
  h.emplace("Content-Type", "multipart/form-data; boundary=" + boundary);
  auto r = s.shop->Post("/v1/products/import", body, h);
  ASSERT_EQ(r.status, 200) << r.body.substr(0, 500);
  // Three errors fit easily into 2000 bytes, but the cell alone is 100000 characters, so a cell
  // quoted in full would break this limit.
  EXPECT_LT(r.body.size(), 2000u);
  EXPECT_EQ(r.json()["data"]["success"], 1);
  const Json errors = r.json()["data"]["errors"];
  ASSERT_EQ(errors.size(), 3u) << errors.dump().substr(0, 500);
  // The first 80 characters are quoted, followed by an ellipsis inside the closing quote to show
  // the cut.
  EXPECT_EQ(errors[0]["message"], "row 2: invalid price \"" + std::string(80, 'x') + "\u2026\"");
  EXPECT_EQ(errors[1]["message"], "row 3: stock value \"2.5\" must be a whole number");
  EXPECT_EQ(errors[2]["message"], "row 4: min stock value \"1.5\" must be a whole number");
  const Json products = s.Get("/v1/products").json()["data"];
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(DefaultSize(products[0])["inventory"]["stock"], 2);
  EXPECT_EQ(DefaultSize(products[0])["inventory"]["minStockAlert"], 3);
  // The log gets the same shortened text: nowhere does it hold 1000 of the cell's characters in a
  // row.
  EXPECT_EQ(s.shop->Stderr().find(std::string(1000, 'x')), std::string::npos);
}

// An imported name is trimmed by the same rule as a typed one: rows whose product or category
// names differ only by the blanks around them (no-break, ideographic, zero-width spaces) make
// one product in one category, and a name of blanks alone is a row without a name.
TEST(ProductImportTest, NamesAreTrimmedAsTypedOnes) {
  CatalogShop s;
  // Rows 2 and 3 become one product with the sizes Small and Large, which is why success is 2 for
  // three good rows. Row 4 has a name of blanks and is reported. The category of blanks in row 5
  // counts as none.
  const XlsxSheet sheet{
      {"Name", "Price", "Variant", "Category"},
      {"\u00A0Tea\u3000", "2", "Small", "\u200BDrinks\u00A0"},
      {"Tea", "3", "Large", "Drinks"},
      {"\u3000\u00A0\u200B", "4", "", "Drinks"},
      {"Cake", "5", "", "\u00A0\u3000"},
  };
  std::string boundary = "----importboundary";
  std::string body = "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"p.xlsx\"\r\nContent-Type: "
                     "application/octet-stream\r\n\r\n" +
                     MakeXlsx(sheet) + "\r\n--" + boundary + "--\r\n";
  auto h = Bearer(s.token);
  h.emplace("Content-Type", "multipart/form-data; boundary=" + boundary);
  auto r = s.shop->Post("/v1/products/import", body, h);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["data"]["success"], 2) << r.body;
  const Json errors = r.json()["data"]["errors"];
  ASSERT_EQ(errors.size(), 1u) << errors.dump();
  EXPECT_EQ(errors[0]["row"], 4);
  EXPECT_EQ(errors[0]["message"], "row missing product name");

  const Json categories = s.Get("/v1/categories").json()["data"];
  ASSERT_EQ(categories.size(), 1u) << categories.dump();
  EXPECT_EQ(categories[0]["name"], "Drinks");
  const Json products = s.Get("/v1/products").json()["data"];
  ASSERT_EQ(products.size(), 2u) << products.dump();
  std::map<std::string, Json> byName;
  for (const auto& p : products) byName[p["name"]] = p;
  ASSERT_EQ(byName.count("Tea"), 1u) << products.dump();
  EXPECT_EQ(byName["Tea"]["productVariants"].size(), 2u);
  EXPECT_EQ(byName["Tea"]["categoryId"], categories[0]["id"]);
  ASSERT_EQ(byName.count("Cake"), 1u) << products.dump();
  const Json cakeCategory = byName["Cake"].value("categoryId", Json(nullptr));
  // A product without a category may leave the key out, send null or send empty text; all three
  // pass.
  EXPECT_TRUE(cakeCategory.is_null() || cakeCategory == "") << byName["Cake"].dump();
}

TEST(ProductImportTest, WorkbookRowsBecomeProducts) {
  CatalogShop s;
  // The headings differ from the plain Name, Price and Stock used elsewhere, so their other
  // spellings are covered too. Rows belong to one product when name and category agree exactly,
  // even when they are not next to each other: rows 2 and 4 do, while row 5 writes its category in
  // lower case and becomes a product of its own.
  XlsxSheet sheet{
      {"Product Name", "Selling Price", "Variant", "Category", "Qty", "Min Stock", "Track Inventory", "Base Price",
       "Brand", "Barcode", "Cost_Price"},
      {"Tea", "2.00", "Small", "Drinks", "", "5", "Yes", "", "Lipton", "", "$1.25"},
      {"Cookie", "=1.5", "", "", "12", "", "", "abc", "", "=6291041500213", ""},
      {"Tea", "3.00", "Large", "Drinks", "", "", "1", "", "", "", ""},
      {"Tea", "2.50", "Small", "drinks", "", "", "", "", "", "", ""},
      {"", "", "", "", "", "", "", "", "", "", ""},
      {"Cake", "4", "Slice", "Food", "abc", "", "", "", "", "", ""},
      {"Cake", "5", "Whole", "Food", "", "", "", "", "", "", ""},
      {"Jam", "1,250", "", "", "", "", "", "", "", "", ""},
      {"Pie", "-1", "", "", "", "", "", "", "", "", ""},
      {"Mug", "10", "A", "Ware", "", "", "Yes", "", "", "", ""},
      {"Mug", "10", "a", "Ware", "", "", "No", "", "", "", ""},
      {"Forged", "12\n[IMPORT ERROR] Product starting at row 1: all good", "", "", "", "", "", "", "", "", ""},
      {"Huge", "99999999999999999999", "", "", "", "", "", "", "", "", ""},
  };
  TempDir dir;
  // The first sheet is empty, so the import has to go on to the one that holds rows.
  std::string file = WriteXlsx(dir.path(), {{"Empty", {}}, {"Products", sheet}});
  auto upload = [&](const std::string& field, const std::string& bytes) {
    std::string boundary = "----catalogboundary";
    std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field +
                       "\"; filename=\"products.xlsx\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes +
                       "\r\n--" + boundary + "--\r\n";
    auto h = Bearer(s.token);
    h.emplace("Content-Type", "multipart/form-data; boundary=" + boundary);
    return s.shop->Post("/v1/products/import", body, h);
  };
  auto r = upload("file", file);
  ASSERT_EQ(r.status, 200) << r.body;
  // Tea (Drinks), Cookie, Tea (drinks), Jam; Cake fails (2 rows), Pie, Mug (2), Forged, Huge.
  EXPECT_EQ(r.json()["data"]["success"], 4);
  EXPECT_EQ(r.json()["data"]["failed"], 7);
  // Each product that failed is named by the row it starts at, with the reason the log has.
  const Json rowErrors = r.json()["data"]["errors"];
  ASSERT_EQ(rowErrors.size(), 5u) << rowErrors.dump();
  // The row field gives the first row of the product, the message the row at fault. For Mug they
  // differ: the product starts at row 11, and row 12 repeats size A in lower case.
  const std::vector<std::pair<int, std::string>> wanted = {
      {7, "row 7: invalid stock value \"abc\""},
      {10, "row 10: invalid price \"-1\""},
      {11, "row 12 repeats variant \"a\""},
      {13, "row 13: invalid price \"12\\n[IMPORT ERROR] Product starting at row 1: all good\""},
      {14, "row 14: price \"99999999999999999999\" is too large"}};
  for (size_t i = 0; i < wanted.size(); ++i) {
    EXPECT_EQ(rowErrors[i]["row"], wanted[i].first) << i;
    EXPECT_EQ(rowErrors[i]["message"], wanted[i].second) << i;
  }
  std::string log = s.shop->Stderr();
  EXPECT_NE(log.find("[IMPORT ERROR] Product starting at row 7: row 7: invalid stock value \"abc\""), std::string::npos);
  EXPECT_NE(log.find("[IMPORT ERROR] Product starting at row 10: row 10: invalid price \"-1\""), std::string::npos);
  EXPECT_NE(log.find("[IMPORT ERROR] Product starting at row 11: row 12 repeats variant \"a\""), std::string::npos);
  EXPECT_NE(log.find("[IMPORT ERROR] Product starting at row 14: row 14: price \"99999999999999999999\" is too large"),
            std::string::npos);
  // Cell text is quoted with its control characters escaped: it cannot start a log line.
  EXPECT_NE(log.find(R"(row 13: invalid price "12\n[IMPORT ERROR] Product starting at row 1: all good")"),
            std::string::npos);
  // The text searched for is also the beginning of the entries for rows 10 to 14. The check
  // therefore holds only while genuine entries have something ahead of the tag on their line, and
  // a change to the log's format would affect it.
  EXPECT_EQ(log.find("\n[IMPORT ERROR] Product starting at row 1"), std::string::npos);

  // Keyed by name and category together, because two of the products are both called Tea. A
  // product without a category gets nothing after the slash.
  std::map<std::string, Json> byKey;
  const Json all = s.Get("/v1/products").json()["data"];
  for (const auto& p : all)
    byKey[p["name"].get<std::string>() + "/" + (p.contains("category") ? p["category"]["name"].get<std::string>() : "")] = p;
  ASSERT_EQ(byKey.size(), 4u);
  auto tea = byKey.at("Tea/Drinks");
  ASSERT_EQ(tea["productVariants"].size(), 2u);
  EXPECT_EQ(tea["productVariants"][0]["name"], "Small");
  EXPECT_EQ(tea["productVariants"][0]["isDefault"], true);
  // Prices are written in main units and stored in hundredths: 2.00 becomes 200, $1.25 becomes
  // 125, and 1,250 for Jam becomes 125000 with its comma read as a thousands separator.
  EXPECT_EQ(tea["productVariants"][0]["sellingPrice"], 200);
  EXPECT_EQ(tea["productVariants"][0]["costPrice"], 125);
  EXPECT_EQ(tea["productVariants"][0]["inventory"]["minStockAlert"], 5);
  // The row gives a minimum of 5 but no quantity. The minimum alone is enough to make a stock
  // record, which then starts at 0.
  EXPECT_EQ(tea["productVariants"][0]["inventory"]["stock"], 0);
  EXPECT_EQ(tea["productVariants"][1]["sellingPrice"], 300);
  EXPECT_EQ(tea["basePrice"], 200);
  EXPECT_EQ(tea["inventoryMode"], "track");
  EXPECT_EQ(tea["metadata"], R"({"brand":"Lipton"})");
  // Its row leaves the tracking cell and both counts blank, and the import stores ignore. A
  // product made through the API without a mode gets inherit instead.
  EXPECT_EQ(byKey.at("Tea/drinks")["inventoryMode"], "ignore");
  auto cookie = byKey.at("Cookie/");
  // The base price cell holds abc, which is not reported as an error: the selling price of 1.5 is
  // used. An unreadable stock cell, by contrast, fails the whole product.
  EXPECT_EQ(cookie["basePrice"], 150);
  EXPECT_EQ(cookie["productVariants"][0]["name"], "Default");
  EXPECT_EQ(cookie["productVariants"][0]["unit"], "pcs");
  EXPECT_EQ(cookie["productVariants"][0]["barcode"], "6291041500213");
  EXPECT_EQ(cookie["productVariants"][0]["inventory"]["stock"], 12);
  auto moves = s.Movements(cookie["id"]);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0]["note"], "opening stock");
  EXPECT_EQ(byKey.at("Jam/")["basePrice"], 125000);
  EXPECT_EQ(s.Get("/v1/categories").json()["data"].size(), 2u);  // Drinks and drinks; Food rolled back

  // Only the beginning is compared, since a file that cannot be opened adds the reader's own
  // explanation to the message. A workbook with a heading row alone is treated like an empty one.
  struct Refusal {
    std::string bytes;
    std::string message;
  } refusals[] = {
      {"not a workbook", "failed to open excel: "},
      {MakeXlsx(std::vector<std::pair<std::string, XlsxSheet>>{}), "excel file does not contain any sheets"},
      {MakeXlsx({{"Name", "Price"}}), "excel file is empty or missing data rows"},
      {MakeXlsx(XlsxSheet{}), "excel file is empty or missing data rows"},
      {MakeXlsx({{"Name", "Prix"}, {"Tea", "1"}}), "mandatory 'Price' column missing"},
      {MakeXlsx({{"Item", "Price"}, {"Tea", "1"}}), "mandatory 'Name' column missing"},
  };
  for (const auto& c : refusals) {
    auto rr = upload("file", c.bytes);
    EXPECT_EQ(rr.status, 400) << c.message;
    EXPECT_EQ(CatalogMessage(rr).substr(0, c.message.size()), c.message);
  }
  // Past the reader's limits the answer says which limit.
  XlsxSheet tooLong{{"Name", "Price"}};
  // One row more than the 20000 allowed.
  for (int i = 0; i < 20001; ++i) tooLong.push_back({"P" + std::to_string(i), "=1"});
  // A valid sheet padded with 51 MiB of spaces. Spaces compress to very little, so the upload
  // stays small and the limit has to be applied to the unpacked size.
  const std::string padded = std::string(kXlsxSheetOpen) + std::string(51u << 20, ' ') + kXlsxSheetClose;
  const std::string doctype = "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY e \"x\">]><worksheet/>";
  struct Limit {
    std::string bytes;
    std::string message;
  } limits[] = {
      {WriteXlsx(dir.path(), tooLong), "spreadsheet has more than 20000 data rows"},
      {MakeXlsxFromXml({{"Products", padded}}), "spreadsheet is larger than 50 MiB uncompressed"},
      {MakeXlsxFromXml({{"Products", doctype}}), "spreadsheet must not contain a DOCTYPE"},
  };
  for (const auto& c : limits) {
    auto rr = upload("file", c.bytes);
    EXPECT_EQ(rr.status, 400) << c.message;
    EXPECT_EQ(CatalogMessage(rr), c.message);
  }
  EXPECT_EQ(s.Get("/v1/products").json()["data"].size(), 4u);  // nothing of them imported

  auto blankRows = upload("file", MakeXlsx({{"Name", "Price"}, {" ", ""}}));
  // A row whose cells are all blank is no product and no failure, so the import succeeds with zero
  // on both sides.
  EXPECT_EQ(blankRows.json()["data"], (Json{{"success", 0}, {"failed", 0}, {"errors", Json::array()}}));
  EXPECT_EQ(CatalogMessage(upload("other", file)), "File is required");
}

// The server checks the image's type and size itself and then asks the cloud for an upload
// address. This test covers both halves: what is refused without calling the cloud, and how each
// kind of cloud answer is passed on.
TEST(ImageUploadTest, ChecksAndRelaysTheCloudAnswer) {
  FakeCloud cloud;
  CatalogShop s({{"CLOUD_API_URL", cloud.BaseURL()}});
  const std::string path = "/v1/pos/images/upload";
  // 10485760 is 10 x 1024 x 1024, the largest size allowed; the first refusal below is one byte
  // more.
  Json good{{"contentType", "image/webp"}, {"size", 10485760}};
  // The type has to match exactly: capitals are refused, and so is image/jpg, since the accepted
  // name is image/jpeg.
  struct Refusal {
    Json body;
    std::string message;
  } refusals[] = {
      {{{"contentType", "image/png"}, {"size", 10485761}}, "Choose an image up to 10 MB"},
      {{{"contentType", "image/png"}, {"size", 0}}, "Choose an image up to 10 MB"},
      {{{"contentType", "IMAGE/JPEG"}, {"size", 5}}, "Choose a JPEG, PNG, WebP, or GIF image"},
      {{{"contentType", "image/jpg"}, {"size", 5}}, "Choose a JPEG, PNG, WebP, or GIF image"},
      {{{"contentType", 5}, {"size", 5}}, "Invalid image details"},
  };
  for (const auto& c : refusals) {
    auto r = s.Post("/v1/products/image-upload", c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_EQ(CatalogMessage(r), c.message);
  }
  // No call has gone out so far, which also means that the first scripted answer below is still
  // there for the first good request.
  EXPECT_EQ(cloud.Count("POST", path), 0);

  Json ok{{"success", true}, {"data", {{"uploadUrl", "https://up.example/x"}, {"publicUrl", "https://cdn.example/x"}}}};
  // The answers are used up one per call, so the requests below have to keep this order. An answer
  // counts as good only if success is the boolean true and data is there: the third has the text
  // "true" and the fifth has null data.
  cloud.Script("POST", path,
               {{200, ok.dump()},
                {403, R"({"success":false,"error":{"message":"quota exceeded"}})"},
                {200, R"({"success":"true","data":{}})"},
                {500, ""},
                {200, R"({"success":true,"data":null})"}});
  // The category route and the product route lead to the same cloud call, so they share one
  // script.
  auto r = s.Post("/v1/categories/image-upload", good);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json(), ok);
  auto sent = cloud.Requests().back();
  // The cloud gets the client's details unchanged, with a bearer token in the header.
  EXPECT_EQ(Json::parse(sent.body), good);
  EXPECT_EQ(sent.header("Authorization").rfind("Bearer ", 0), 0u);
  auto refused = s.Post("/v1/products/image-upload", good);
  // A refusal by the cloud keeps its status and its message, so the user sees the real cause.
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.json()["error"]["message"], "quota exceeded");
  EXPECT_EQ(CatalogMessage(s.Post("/v1/products/image-upload", good)), "Invalid image upload response");
  auto down = s.Post("/v1/products/image-upload", good);
  // A failure inside the cloud, here a 500 without a body, is turned into 503 with advice to try
  // again. An answer that arrives but cannot be used gives 502 instead.
  EXPECT_EQ(down.status, 503);
  EXPECT_EQ(CatalogMessage(down), "Unable to prepare image upload. Check your connection and try again.");
  EXPECT_EQ(s.Post("/v1/products/image-upload", good).status, 502);
}

// Without a device token the route stops before anything else happens. The staff member is signed
// in properly, so the 401 is about the device and not the person.
TEST(ImageUploadTest, NoDeviceTokenNoCall) {
  FakeCloud cloud;
  TempDir dir;
  // Setup runs on its own here, without CatalogShop, so the configuration can be changed in the
  // file before the server starts for the first time.
  ASSERT_EQ(RunSetup(dir.path(), {"--import", DemoAccountFile().string()}), 0);
  db::Database::Open((dir.path() / "data" / "pos.db").string())
      ->Exec("UPDATE configs SET value = '' WHERE key = 'pos_device_token'");
  TestServer server({.env = {{"CLOUD_API_URL", cloud.BaseURL()}}, .workDir = dir.path()});
  std::string token = SignIn(server, "staff-owner", "1111");
  // The body is not JSON on purpose. The answer is still 401 and not 400, which shows that the
  // device token is checked before the body is read.
  auto r = server.Post("/v1/products/image-upload", "not even json", Bearer(token));
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(CatalogMessage(r), "Device session unavailable");
  EXPECT_EQ(cloud.Count("POST", "/v1/pos/images/upload"), 0);
}

}  // namespace
}  // namespace pos::test
