/*
 * Turns the parsed catalogue of an account record into categories, products, and sections with
 * their tables, under the configured account. Small readers take typed fields out of the JSON and
 * fail in words for the operator; ImportCatalog fills models and requests with them and hands each
 * to its service through Entry, which puts the entry's kind and name in front of a refusal.
 * Categories go in before the products that may name them by id, and a section before its tables,
 * which need the id it was given. The import as a whole opens no transaction here, so undoing
 * earlier entries after a failure rests on the caller's, as in Activate.
 */
#include "cmd/setup/demo_catalog.h"

#include "config/store.h"
#include "repository/catalog/category_repository.h"
#include "repository/catalog/product_repository.h"
#include "repository/sales/table_repository.h"
#include "service/catalog/category_service.h"
#include "service/catalog/product_service.h"
#include "service/sales/restaurant_service.h"
#include "util/errors.h"
#include "util/strings.h"

namespace pos::setup {
namespace {

// A missing list reads as an empty one, so callers can loop without a check; a key that is present
// but holds null or an object is refused. The result is a reference into j or to the shared empty
// array, so j has to outlive the loop over it.
const Json& ListOf(const Json& j, const char* key) {
  static const Json empty = Json::array();
  auto it = j.find(key);
  if (it == j.end()) return empty;
  if (!it->is_array()) Fail(std::string("catalog: \"") + key + "\" must be a list");
  return *it;
}

std::string Text(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string() || it->get<std::string>().empty())
    Fail(std::string("catalog: every entry needs a text \"") + key + "\"");
  return it->get<std::string>();
}

// A value of another type counts as absent instead of being refused: "id": 7 reads as no id at
// all.
std::optional<std::string> OptText(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}

// Prices are whole minor units, as everywhere else.
int64_t Whole(const Json& j, const char* key, int64_t fallback = 0) {
  auto it = j.find(key);
  if (it == j.end()) return fallback;
  // A fraction is refused, not rounded: 450 passes, 4.50 does not.
  if (!it->is_number_integer()) Fail(std::string("catalog: \"") + key + "\" must be a whole number");
  return it->get<int64_t>();
}

// Why an entry was refused, in words for the operator: a clash of ids with a record the folder
// already holds (another account's, say) names the id; other refusals of the storage its
// words, never SQLite's.
std::string RefusalOf(const std::exception& e, const std::string& id) {
  if (const auto* sql = dynamic_cast<const db::SqliteError*>(&e)) {
    // SQLite names the column in its message, as in "products.id", which tells a clash of ids from
    // one on another unique column.
    if (sql->IsUniqueViolation() && !id.empty() && std::string_view(sql->what()).find(".id") != std::string_view::npos)
      return "the id " + Quote(id) + " is already used by another record in this data folder";
    if (sql->Refusal()) return sql->Refusal();
  }
  return e.what();
}

// Runs one entry's write; a refusal names the entry.
template <class Write>
void Entry(const char* kind, const std::string& name, const std::string& id, Write&& write) {
  try {
    write();
  } catch (const std::exception& e) {
    Fail(std::string("catalog: ") + kind + " " + Quote(name) + ": " + RefusalOf(e, id));
  }
}

}  // namespace

CatalogCounts ImportCatalog(std::shared_ptr<db::Database> db, const Json& catalog, const TimeSource& clock) {
  if (!catalog.is_object()) Fail("catalog must be an object");
  // Comes from the configuration cache, which Activate has filled by now from the record or the
  // license_id setting; with no account configured this throws before anything is written.
  const int64_t license = config::RequireLicenseID();
  auto categoryRepo = std::make_shared<repository::CategoryRepository>(db, clock);
  auto productRepo = std::make_shared<repository::ProductRepository>(db, clock);
  service::CategoryService categories(categoryRepo);
  service::ProductService products(db, productRepo, categoryRepo, clock);
  service::RestaurantService restaurant(std::make_shared<repository::TableRepository>(db, clock), db);
  CatalogCounts counts;

  for (const auto& c : ListOf(catalog, "categories")) {
    model::Category cat;
    cat.ID = OptText(c, "id").value_or("");
    cat.LicenseID = license;
    cat.Name = Text(c, "name");
    cat.DisplayOrder = Whole(c, "displayOrder");
    cat.IsActive = true;
    Entry("category", cat.Name, cat.ID, [&] { categories.Create(cat); });
    ++counts.categories;
  }

  for (const auto& j : ListOf(catalog, "products")) {
    model::Product p;
    p.ID = OptText(j, "id").value_or("");
    p.LicenseID = license;
    p.Name = Text(j, "name");
    p.CategoryID = OptText(j, "categoryId");
    p.TaxGroupID = OptText(j, "taxGroupId");
    p.IsActive = true;
    auto& sizes = p.ProductVariants.emplace();
    for (const auto& s : ListOf(j, "sizes")) {
      model::ProductVariant v;
      v.LicenseID = license;
      v.Name = Text(s, "name");
      v.SellingPrice = Whole(s, "price");
      v.IsActive = true;
      // Evaluated before the push, so it holds for the first size only. With sizes of 300 and 450
      // in that order, the 300 one becomes the default and its price the product's base price.
      v.IsDefault = sizes.empty();
      sizes.push_back(std::move(v));
    }
    if (sizes.empty()) Fail("catalog: product \"" + p.Name + "\" has no size");
    p.BasePrice = sizes.front().SellingPrice;
    auto& addons = p.ProductAddons.emplace();
    for (const auto& a : ListOf(j, "addons")) {
      model::ProductAddon addon;
      addon.LicenseID = license;
      addon.Name = Text(a, "name");
      addon.Price = Whole(a, "price");
      // The list does not hold this add-on yet, so the positions run 1, 2, 3 in file order.
      addon.DisplayOrder = static_cast<int64_t>(addons.size()) + 1;
      addons.push_back(std::move(addon));
    }
    // The id as the file gave it, copied before Create is handed p, so that a refusal names that
    // one.
    const std::string productID = p.ID;
    Entry("product", p.Name, productID, [&] { products.Create(p); });
    ++counts.products;
  }

  for (const auto& s : ListOf(catalog, "sections")) {
    service::CreateTableSectionRequest req;
    req.Name = Text(s, "name");
    req.DisplayOrder = Whole(s, "displayOrder");
    model::TableSection section;
    // No id is read for sections and tables, so Entry gets an empty one and RefusalOf skips its
    // message about a used id.
    Entry("section", req.Name, "", [&] { section = restaurant.CreateSection(req); });
    ++counts.sections;
    for (const auto& t : ListOf(s, "tables")) {
      service::CreateTableRequest table;
      table.TableNumber = Text(t, "number");
      table.Name = OptText(t, "name").value_or(table.TableNumber);
      table.SectionID = section.ID;
      table.Capacity = Whole(t, "capacity", 2);
      Entry("table", table.TableNumber, "", [&] { restaurant.CreateTable(table); });
      ++counts.tables;
    }
  }
  return counts;
}

}  // namespace pos::setup
