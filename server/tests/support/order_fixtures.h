/*
 * The Insert helpers fill a model struct, turn it into parameters with the model's own Params
 * function and run the model's own insert statement with the current time. NewTestOrder and
 * NewTestItem differ: they only build objects in memory, which the test completes and stores.
 * Fields not set here keep the struct's defaults. The functions share nothing but the database
 * passed in, so the caller chooses the ids and keeps them matching, such as one product id given
 * to both InsertProduct and InsertVariant.
 */
#pragma once
// Catalogue, tax and order rows written straight into a database, for tests that need a
// small shop without going through endpoints that others own.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/customer.h"
#include "model/order.h"
#include "model/product.h"
#include "model/staff.h"
#include "model/table.h"
#include "model/tax.h"

namespace pos::test {

// The member is an active owner; a test that needs another role or status has to write its own
// row.
inline void InsertStaff(db::Database& db, int64_t license, const std::string& id, const std::string& name = "Staff") {
  model::Staff s;
  s.ID = id;
  s.LicenseID = license;
  s.Name = name;
  s.Role = "owner";
  s.Status = "active";
  db.Exec(model::kStaffInsert, model::StaffParams(s, Now()));
}

inline model::Product InsertProduct(db::Database& db, int64_t license, const std::string& id, const std::string& name,
                                    int64_t basePrice, std::optional<std::string> taxGroupID = std::nullopt) {
  model::Product p;
  p.ID = id;
  p.LicenseID = license;
  p.Name = name;
  p.BasePrice = basePrice;
  p.TaxGroupID = std::move(taxGroupID);
  db.Exec(model::kProductInsert, model::ProductParams(p, Now()));
  // The struct is returned as built here; the row is not read back from the database.
  return p;
}

// Marking a variant as the default does not clear the mark on another variant of the same product.
inline model::ProductVariant InsertVariant(db::Database& db, int64_t license, const std::string& productID,
                                           const std::string& id, const std::string& name, int64_t price,
                                           bool isDefault = false, int64_t cost = 0) {
  model::ProductVariant v;
  v.ID = id;
  v.LicenseID = license;
  v.ProductID = productID;
  v.Name = name;
  v.SellingPrice = price;
  v.CostPrice = cost;
  v.IsDefault = isDefault;
  db.Exec(model::kProductVariantInsert, model::ProductVariantParams(v, Now()));
  return v;
}

inline model::ProductAddon InsertAddon(db::Database& db, int64_t license, const std::string& productID,
                                       const std::string& id, const std::string& name, int64_t price) {
  model::ProductAddon a;
  a.ID = id;
  a.LicenseID = license;
  a.ProductID = productID;
  a.Name = name;
  a.Price = price;
  db.Exec(model::kProductAddonInsert, model::ProductAddonParams(a, Now()));
  return a;
}

inline void InsertTax(db::Database& db, const std::string& branch, const std::string& id, const std::string& name,
                      double rate, bool active = true) {
  model::Tax t;
  t.ID = id;
  t.BranchID = branch;
  t.Name = name;
  t.Rate = rate;
  t.IsActive = active;
  db.Exec(model::kTaxInsert, model::TaxParams(t, Now()));
}

// A group listing the taxes in the given order (sort order 0, 1, ...).
inline void InsertTaxGroup(db::Database& db, const std::string& branch, const std::string& id, const std::string& name,
                           const std::vector<std::string>& taxIDs, bool active = true) {
  model::TaxGroup g;
  g.ID = id;
  g.BranchID = branch;
  g.Name = name;
  g.IsActive = active;
  // The group row goes in before the links that refer to it by id. Taxes {"a", "b"} get sort
  // orders 0 and 1; an empty list leaves a group without taxes.
  db.Exec(model::kTaxGroupInsert, model::TaxGroupParams(g, Now()));
  int64_t sort = 0;
  for (const auto& taxID : taxIDs) {
    model::TaxGroupTax link{id, taxID, sort++, nullptr};
    db.Exec(model::kTaxGroupTaxInsert, model::TaxGroupTaxParams(link, Now()));
  }
}

inline void SetConfig(db::Database& db, const std::string& key, const std::string& value) {
  // The upsert lets a test set one key repeatedly: the last value wins and one row remains.
  db.Exec("INSERT INTO configs (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
          {key, value});
}

// An open, unpaid in-shop counter order of the account with the given numbers and no lines;
// tests set what they need before storing it.
inline model::Order NewTestOrder(int64_t license, const std::string& openedBy, int64_t number) {
  model::Order o;
  o.OrderNumber = number;
  o.TokenNumber = number;
  // License 1001 and number 7 give "1001-7", so orders of one account need different numbers to
  // get different token ids.
  o.TokenID = std::to_string(license) + "-" + std::to_string(number);
  o.BusinessDate = "2026-03-01";
  o.OrderType = model::kOrderTypeInShop;
  o.OrderChannel = model::kOrderChannelPOS;
  o.OrderContext = model::kOrderContextCounter;
  o.Status = model::kOrderStatusOpen;
  o.PaymentStatus = model::kOrderPaymentStatusUnpaid;
  o.TaxMethod = model::kTaxMethodExclusive;
  o.StartTime = Now();
  o.LicenseID = license;
  // No shift row is written here; a test that needs the shift itself must store one or change this
  // id.
  o.ShiftID = "shift-1";
  o.OpenedByUserID = openedBy;
  return o;
}

// A line of a product at a unit price, without taxes or add-ons.
inline model::OrderItem NewTestItem(int64_t license, const std::string& productID, const std::string& name,
                                    int64_t price, int64_t quantity = 1) {
  model::OrderItem it;
  it.ProductID = productID;
  it.ProductName = name;
  it.Price = price;
  it.SalePrice = price;
  it.Quantity = quantity;
  // Price 250 and quantity 3 give 750. A test that changes either afterwards must set Total again.
  it.Total = price * quantity;
  it.LicenseID = license;
  return it;
}

}  // namespace pos::test
