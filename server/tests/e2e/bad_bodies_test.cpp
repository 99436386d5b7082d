// Every write route of the route table, as the server publishes it in its API description,
// receives bodies a careless or hostile client might send: empty and malformed ones, missing
// fields, wrong types, 1 MiB strings, control characters, huge and negative numbers, unknown
// references, duplicates and another account's ids. No answer may be a server error, no refusal
// may show the text of a library or of SQLite, and a refused request writes no row.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <regex>
#include <set>

#include "sales_fixtures.h"

namespace pos::test {
namespace {

// Texts that only a library or the database would write.
const char* const kForeignTexts[] = {"constraint failed", "SQLITE", "sqlite", "UNIQUE", "FOREIGN KEY", "no such",
                                     "syntax error", "[json.exception", "type_error", "out_of_range", "std::",
                                     "basic_string", "stoll", "stoi", "what():", "datatype mismatch"};

// Rows of every table a request could write, bookkeeping (audit entries, sessions) aside,
// counted by one statement: it runs around each of thousands of requests.
class BusinessRows {
 public:
  explicit BusinessRows(db::Database& db) : db_(db) {
    std::vector<std::string> counts;
    db.Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
             "AND name NOT IN ('audit_logs', 'sessions')",
             {}, [&](const db::Row& r) { counts.push_back("(SELECT COUNT(*) FROM \"" + r.Text(0) + "\")"); });
    sql_ = "SELECT " + (counts.empty() ? std::string("0") : Join(counts, " + "));
  }
  // Counted again only when another connection (the server) has committed since
  // the last count: most refused requests write nothing at all.
  int64_t operator()() const {
    const int64_t version = db_.QueryInt("PRAGMA data_version").value_or(-1);
    if (version < 0 || version != version_) {
      version_ = version;
      rows_ = db_.QueryInt(sql_).value_or(0);
    }
    return rows_;
  }

 private:
  static std::string Join(const std::vector<std::string>& parts, const std::string& sep) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : sep) + p;
    return out;
  }
  db::Database& db_;
  std::string sql_;
  mutable int64_t version_ = -2;
  mutable int64_t rows_ = 0;
};

Json Values() {
  return Json::array({std::string("\x01\x02\x1b[31m\x7f\n\r\t"), INT64_MAX, INT64_MIN, -1, 1e300, -1e300, true,
                      Json::array(), Json::object(), nullptr, "", "no-such-id"});
}

const char* const kFields[] = {
    "name",        "price",        "basePrice",      "quantity",      "amount",        "tenderAmount",
    "paymentMethod", "shiftId",    "staffId",        "pin",           "openingCash",   "closingCash",
    "capacity",    "tableNumber",  "x",              "y",             "displayOrder",  "parentId",
    "categoryId",  "taxGroupId",   "customerId",     "tableId",       "items",         "payments",
    "orderType",   "orderChannel", "orderContext",   "status",        "reason",        "note",
    "notes",       "orderNotes",   "idempotencyKey", "mode",          "description",   "barcode",
    "sku",         "purchaseNo",   "vendorId",       "type",          "guestCount",    "discountAmount",
    "refreshToken", "policies",    "sectionId",      "productId",     "variantId",     "addonId",
    "unitPrice",   "expectedGrandTotal", "phone",    "email",         "createdById",   "referenceId",
};

TEST(BadBodiesTest, NoWriteRouteFailsOrWritesOnABadBody) {
  SalesShop s;
  s.NoTax();
  // Real objects, so that path ids reach the checks behind the lookups.
  const std::string product = s.Product("Bun", 150);
  const std::string shift = s.Shift(s.owner, "staff-owner");
  const std::string table = s.Table("F1");
  const std::string order = s.Create(SalesShop::OrderBody(shift, {{product, 1}}))["id"];
  auto category = s.Post("/v1/categories", {{"name", "Bakery"}});
  ASSERT_EQ(category.status, 201) << category.body;
  // Another account's objects: made here, then moved to account 2002.
  const std::string foreignProduct = s.Product("Foreign bun", 150);
  const std::string foreignTable = s.Table("F2");
  const std::string foreignOrder = s.Create(SalesShop::OrderBody(shift, {{product, 1}}))["id"];
  s.db->Exec("UPDATE products SET license_id = 2002 WHERE id = ?", {foreignProduct});
  s.db->Exec("UPDATE product_variants SET license_id = 2002 WHERE product_id = ?", {foreignProduct});
  s.db->Exec("UPDATE tables SET license_id = 2002 WHERE id = ?", {foreignTable});
  s.db->Exec("UPDATE orders SET license_id = 2002 WHERE id = ?", {foreignOrder});

  auto doc = s.server().Get("/v1/swagger/doc.json");
  ASSERT_EQ(doc.status, 200);
  const Json paths = doc.json()["paths"];

  // Path parameters by resource: our own object, one that does not exist, another account's.
  std::map<std::string, std::vector<std::string>> ids{
      {"orders", {order, "no-such-id", foreignOrder}},
      {"products", {product, "no-such-id", foreignProduct}},
      {"tables", {table, "no-such-id", foreignTable}},
      {"shifts", {shift, "no-such-id"}},
      {"categories", {category.json()["data"]["id"].get<std::string>(), "no-such-id"}},
  };
  // Routes left out: ending the session would end the test's own, the two public
  // refreshes ask the shop's cloud account, which a test has none of, and a backup run
  // reads no body and records every attempt in its job rows (the backup tests cover it).
  const std::set<std::string> skipped{"/auth/logout", "/configs/refresh", "/staff/refresh", "/backups/run"};

  std::vector<std::string> bodies{"", "{", "null", "[]", "1", "\"x\"", "{}", "{\"a\":1}"};
  for (const auto& v : Values()) {
    Json b = Json::object();
    for (const char* f : kFields) b[f] = v;
    bodies.push_back(b.dump());
  }
  // Sent to the first target of each route only, one field per route in turn: they are
  // large, and every field still reaches a few dozen routes.
  std::vector<std::string> large;
  const std::string mebibyte(1 << 20, 'm');
  for (const char* f : {"name", "note", "reason", "tableNumber", "staffId"}) large.push_back(Json{{f, mebibyte}}.dump());
  size_t route = 0;
  // Orders: a plausible body with one bad part at a time.
  const Json sale = SalesShop::OrderBody(shift, {{product, 1}});
  for (const auto& [key, value] :
       std::vector<std::pair<std::string, Json>>{{"customerId", "no-such-customer"},
                                                 {"tableId", "no-such-table"},
                                                 {"tableId", foreignTable},
                                                 {"items", Json::array({{{"productId", foreignProduct}, {"quantity", 1}}})},
                                                 {"items", Json::array({{{"productId", product}, {"quantity", -5}}})},
                                                 {"payments", Json::array({{{"amount", INT64_MAX}, {"paymentMethod", "cash"}}})},
                                                 {"guestCount", INT64_MIN}}) {
    Json b = sale;
    b[key] = value;
    bodies.push_back(b.dump());
  }
  // Duplicates of what exists.
  bodies.push_back(Json{{"name", "Bun"}, {"price", 150}, {"basePrice", 150}}.dump());
  bodies.push_back(Json{{"tableNumber", "F1"}, {"name", "F1"}, {"capacity", 2}}.dump());
  bodies.push_back(Json{{"name", "Bakery"}}.dump());

  const httplib::Headers headers{{"Authorization", "Bearer " + s.owner}, {"Content-Type", "application/json"}};
  const BusinessRows businessRows(*s.db);
  int sent = 0;
  for (const auto& [path, ops] : paths.items()) {
    if (skipped.count(path)) continue;
    const std::string resource = path.substr(1, path.find('/', 1) == std::string::npos ? std::string::npos
                                                                                      : path.find('/', 1) - 1);
    for (const auto& [method, op] : ops.items()) {
      if (method == "get") continue;
      std::vector<std::string> concrete{path};
      if (path.find('{') != std::string::npos) {
        concrete.clear();
        auto choices = ids.count(resource) ? ids[resource] : std::vector<std::string>{"no-such-id"};
        // Deleting a real object is a valid request, not a bad body.
        if (method == "delete") choices = {"no-such-id"};
        for (const auto& id : choices) concrete.push_back(std::regex_replace(path, std::regex(R"(\{[^}]+\})"), id));
      }
      std::string upper = method;
      for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      const std::string& bigBody = large[route++ % large.size()];
      for (size_t t = 0; t < concrete.size(); ++t)
        for (size_t b = 0; b < bodies.size() + (t == 0 ? 1 : 0); ++b) {
          const std::string& target = concrete[t];
          const std::string& body = b < bodies.size() ? bodies[b] : bigBody;
          const int64_t before = businessRows();
          auto r = s.server().Send(upper, "/v1" + target, body, headers);
          ++sent;
          const std::string what = upper + " " + target + " " + body.substr(0, 200);
          ASSERT_NE(r.status, 0) << "no answer: " << what;
          // 503 is the server saying a part of it is switched off (helper pairing without its
          // port); every other 5xx is a fault.
          EXPECT_TRUE(r.status < 500 || r.status == 503) << r.status << " " << what << "\n" << r.body.substr(0, 500);
          if (r.status >= 400) {
            for (const char* text : kForeignTexts)
              EXPECT_EQ(r.body.find(text), std::string::npos) << what << "\n" << r.body.substr(0, 500);
            EXPECT_EQ(businessRows(), before) << "a refused request wrote: " << what;
          }
        }
    }
  }
  EXPECT_GT(sent, 1000);
  // The shop still sells (on a new shift: a bad body may well have been a valid close).
  EXPECT_EQ(s.server().Get("/health").status, 200);
  if (s.ShiftState(shift)["status"] != "open") {
    const std::string next = s.Shift(s.owner, "staff-owner");
    EXPECT_EQ(s.Post("/v1/orders", SalesShop::OrderBody(next, {{product, 1}})).status, 201);
  } else {
    EXPECT_EQ(s.Post("/v1/orders", sale).status, 201);
  }
}

// Deep nesting: a body that opens arrays and objects inside one another far past any shape a
// route takes is refused before any handler reads it, with the reason named.
const char* const kTooDeep = "Invalid request body: nested more than 512 levels deep";

// A JSON value of objects nested levels deep ({"a":{"a":...1...}}), or of arrays.
std::string NestedObjects(size_t levels) {
  std::string out;
  out.reserve(levels * 6 + 1);
  for (size_t i = 0; i < levels; ++i) out += "{\"a\":";
  out += "1";
  out.append(levels, '}');
  return out;
}
std::string NestedArrays(size_t levels) { return std::string(levels, '[') + "1" + std::string(levels, ']'); }

// A product's metadata or a purchase line's value a hundred thousand deep (about 200 kB, well
// under the body limit) once ended the server. Such bodies are refused, the limit is exact (the
// deepest body taken is 512 levels, counting the body's own object), and the shop sells on.
TEST(DeepBodiesTest, ProductAndPurchaseBodiesNestedTooDeepAreRefusedAndTheShopSellsOn) {
  SalesShop s;
  s.NoTax();
  const std::string bun = s.Product("Bun", 150, {{"inventoryMode", "track"}});
  ASSERT_EQ(s.Post("/v1/vendors", {{"id", "VEN"}, {"name", "Fresh Farms"}}).status, 201);
  const std::string shift = s.Shift(s.owner, "staff-owner");

  // metadata `levels` deep: the body is one level deeper.
  const auto product = [](const std::string& name, const std::string& metadata) {
    return R"({"name":")" + name + R"(","price":100,"metadata":)" + metadata + "}";
  };
  // A line value `levels` deep: the body is three levels deeper (body, items, line).
  const auto purchase = [&](const std::string& number, const std::string& key, const std::string& value) {
    return R"({"purchaseNo":")" + number + R"(","vendorId":"VEN","items":[{"productId":")" + bun +
           R"(","quantity":1,"unitPrice":100,")" + key + "\":" + value + "}]}";
  };
  const struct Case {
    const char* what;
    std::string method, path, body;
    int status;
  } cases[] = {
      {"new product, metadata 100000 deep", "POST", "/v1/products", product("Deep", NestedObjects(100'000)), 400},
      {"edited product, metadata 100000 deep", "PUT", "/v1/products/" + bun, product("Bun", NestedObjects(100'000)),
       400},
      {"new product, metadata arrays 100000 deep", "POST", "/v1/products",
       product("Deep", "{\"a\":" + NestedArrays(99'999) + "}"), 400},
      {"purchase, line name 100000 deep", "POST", "/v1/purchases",
       purchase("PO-1", "productName", NestedArrays(100'000)), 400},
      {"purchase, unknown line key 100000 deep", "POST", "/v1/purchases",
       purchase("PO-2", "extra", NestedObjects(100'000)), 400},
      {"new product, body 513 deep", "POST", "/v1/products", product("Edge", NestedObjects(512)), 400},
      {"purchase, body 513 deep", "POST", "/v1/purchases", purchase("PO-3", "extra", NestedObjects(510)), 400},
      // The deepest bodies taken.
      {"new product, body 512 deep", "POST", "/v1/products", product("Edge", NestedObjects(511)), 201},
      {"edited product, body 512 deep", "PUT", "/v1/products/" + bun, product("Bun", NestedObjects(511)), 200},
      {"purchase, body 512 deep", "POST", "/v1/purchases", purchase("PO-4", "extra", NestedObjects(509)), 201},
  };
  const httplib::Headers headers{{"Authorization", "Bearer " + s.owner}, {"Content-Type", "application/json"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = s.server().Send(c.method, c.path, c.body, headers);
    ASSERT_GT(r.status, 0) << "the server no longer answers";
    EXPECT_EQ(r.status, c.status) << r.body.substr(0, 300);
    if (c.status == 400) EXPECT_EQ(r.json()["error"]["message"], kTooDeep);
  }
  // Only what was taken is stored: Bun and Edge, one purchase; the stored metadata is whole.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM products WHERE deleted_at IS NULL"), 2);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM purchases"), 1);
  const Json stored = s.Get("/v1/products/" + bun).json()["data"];
  EXPECT_EQ(stored["metadata"], Json::parse(NestedObjects(511)).dump());
  // The server goes on: health, a sale, and the product list that writes the deep metadata.
  EXPECT_EQ(s.server().Get("/health").status, 200);
  EXPECT_EQ(s.Post("/v1/orders", SalesShop::OrderBody(shift, {{bun, 1}})).status, 201);
  EXPECT_EQ(s.Get("/v1/products").status, 200);
}

// Every write route of the route table, public ones and those outside /v1 included, refuses a body
// nested a hundred thousand deep before anything reads it: the same 400 whatever the method,
// the path's ids or the route's own checks, and no route answers otherwise or writes a row.
TEST(DeepBodiesTest, EveryRouteRefusesABodyNestedTooDeep) {
  SalesShop s;
  const std::string product = s.Product("Bun", 150);
  const std::string shift = s.Shift(s.owner, "staff-owner");
  auto doc = s.server().Get("/v1/swagger/doc.json");
  ASSERT_EQ(doc.status, 200);
  std::vector<std::pair<std::string, std::string>> targets{{"POST", "/kds/api/pair"}, {"POST", "/v1/no-such-route"}};
  const Json paths = doc.json()["paths"];
  for (const auto& [path, ops] : paths.items())
    for (const auto& [method, op] : ops.items()) {
      if (method == "get") continue;  // the test client sends a GET without a body
      std::string upper = method;
      for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      targets.emplace_back(upper, "/v1" + std::regex_replace(path, std::regex(R"(\{[^}]+\})"), "no-such-id"));
    }
  const std::string deep = "{\"name\":" + NestedArrays(100'000) + "}";
  const httplib::Headers headers{{"Authorization", "Bearer " + s.owner}, {"Content-Type", "application/json"}};
  const BusinessRows businessRows(*s.db);
  const int64_t before = businessRows();
  for (const auto& [method, path] : targets) {
    auto r = s.server().Send(method, path, deep, headers);
    ASSERT_GT(r.status, 0) << "the server no longer answers after " << method << " " << path;
    EXPECT_EQ(r.status, 400) << method << " " << path << "\n" << r.body.substr(0, 300);
    if (r.status == 400) EXPECT_EQ(r.json()["error"]["message"], kTooDeep) << method << " " << path;
  }
  EXPECT_GT(targets.size(), 50u);
  EXPECT_EQ(businessRows(), before);
  EXPECT_EQ(s.server().Get("/health").status, 200);
  EXPECT_EQ(s.Post("/v1/orders", SalesShop::OrderBody(shift, {{product, 1}})).status, 201);
}

}  // namespace
}  // namespace pos::test
