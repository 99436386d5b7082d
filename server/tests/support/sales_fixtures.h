#pragma once
// The demo shop with its three staff members signed in and a small catalogue made through
// the product endpoints, for the black-box tests of orders, payments, refunds and voids.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "test_server.h"

namespace pos::test {

// The error text of an answer, "" for a success.
inline std::string ErrorText(const Reply& r) {
  auto j = r.json();
  return j.contains("error") && j["error"].contains("message") ? j["error"]["message"].get<std::string>() : "";
}

struct SalesShop {
  DemoShop shop;
  std::string owner, manager, cashier;  // access tokens
  std::shared_ptr<db::Database> db;     // the server's own file, for settings and direct checks

  explicit SalesShop(std::map<std::string, std::string> env = {})
      : shop(std::move(env)),
        owner(SignIn(*shop, "staff-owner", "1111")),
        manager(SignIn(*shop, "staff-manager", "2222")),
        cashier(SignIn(*shop, "staff-cashier", "3333")),
        db(db::Database::Open((shop->dir() / "data" / "pos.db").string())) {}

  const TestServer& server() const { return *shop; }

  Reply Get(const std::string& path, const std::string& token = {}) const {
    return shop->GetJ(path, token.empty() ? owner : token);
  }
  Reply Post(const std::string& path, const Json& body, const std::string& token = {}) const {
    return shop->PostJ(path, body, token.empty() ? owner : token);
  }
  Reply Put(const std::string& path, const Json& body, const std::string& token = {}) const {
    return shop->PutJ(path, body, token.empty() ? owner : token);
  }
  Reply Patch(const std::string& path, const Json& body, const std::string& token = {}) const {
    return shop->PatchJ(path, body, token.empty() ? owner : token);
  }

  // A setting of the shop, written straight into its configuration table.
  void Config(const std::string& key, const std::string& value) const {
    db->Exec("INSERT INTO configs (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
             {key, value});
  }
  // No tax at all, so that figures are plain sums.
  void NoTax() const {
    Config("default_tax_group_id", "");
    Config("enable_tax", "false");
  }

  // A product made through POST /v1/products; extra keys are merged into the body.
  std::string Product(const std::string& name, int64_t price, Json extra = Json::object()) const {
    Json body{{"name", name}, {"price", price}, {"basePrice", price}};
    for (auto& [k, v] : extra.items()) body[k] = v;
    auto r = Post("/v1/products", body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"]["id"].get<std::string>();
  }
  std::string Addon(const std::string& productID, const std::string& name, int64_t price) const {
    auto r = Post("/v1/products/" + productID + "/addons", {{"name", name}, {"price", price}});
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"]["id"].get<std::string>();
  }
  std::string Table(const std::string& number) const {
    auto r = Post("/v1/tables", {{"tableNumber", number}, {"name", "Table " + number}, {"capacity", 4}});
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"]["id"].get<std::string>();
  }
  Json TableState(const std::string& id) const { return Get("/v1/tables/" + id).json()["data"]; }
  // A customer row with a wallet balance, written straight into the database.
  void Customer(const std::string& id, int64_t balance) const {
    db->Exec(
        "INSERT INTO customers (id, license_id, name, phone, balance, created_at, updated_at) "
        "VALUES (?, 1001, ?, ?, ?, datetime('now'), datetime('now'))",
        {id, "Customer " + id, "+97150" + std::to_string(1000000 + static_cast<int>(std::hash<std::string>{}(id) % 8999999)),
         balance});
  }
  int64_t CustomerBalance(const std::string& id) const {
    return db->QueryInt("SELECT balance FROM customers WHERE id = ?", {id}).value_or(-1);
  }

  // Opens a shift for the staff member signed in with token.
  std::string Shift(const std::string& token, const std::string& staffID, int64_t openingCash = 0) const {
    auto r = Post("/v1/shifts/open", {{"staffId", staffID}, {"openingCash", openingCash}}, token);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"]["id"].get<std::string>();
  }
  Json ShiftState(const std::string& id) const { return Get("/v1/shifts/" + id).json()["data"]; }
  // The shift's cash movements as (type, purpose, amount), oldest first.
  std::vector<std::tuple<std::string, std::string, int64_t>> Movements(const std::string& shiftID) const {
    std::vector<std::tuple<std::string, std::string, int64_t>> out;
    db->Query("SELECT type, purpose, amount FROM cash_movements WHERE shift_id = ? ORDER BY created_at, rowid",
              {shiftID}, [&](const db::Row& r) { out.emplace_back(r.Text(0), r.Text(1), r.Int(2)); });
    return out;
  }

  // A counter order body on a shift with the given lines ((product, quantity) pairs).
  static Json OrderBody(const std::string& shiftID, const std::vector<std::pair<std::string, int64_t>>& lines,
                        Json payments = Json::array()) {
    Json items = Json::array();
    for (const auto& [p, q] : lines) items.push_back({{"productId", p}, {"quantity", q}});
    return Json{{"orderType", "in_shop"}, {"orderChannel", "pos"}, {"orderContext", "counter"},
                {"shiftId", shiftID},     {"items", items},         {"payments", payments}};
  }
  // Creates an order; fails the test unless the answer is 201.
  Json Create(const Json& body, const std::string& token = {}) const {
    auto r = Post("/v1/orders", body, token);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"];
  }
  Json Order(const std::string& id) const {
    auto r = Get("/v1/orders/" + id);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  }
  int64_t Count(const std::string& sql, const db::Params& params = {}) const { return db->QueryInt(sql, params).value_or(-1); }
};

// The payment rows of an order of one kind, oldest first.
inline std::vector<Json> RowsOfKind(const Json& order, const std::string& kind) {
  std::vector<Json> out;
  for (const auto& p : order["payments"])
    if (p["kind"] == kind) out.push_back(p);
  return out;
}

}  // namespace pos::test
