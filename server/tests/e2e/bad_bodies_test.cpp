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

}  // namespace
}  // namespace pos::test
