#pragma once
// Products with their sizes (variants), the sizes' stock records and the add-ons.
// Reads see live rows only, related records included; deletes are soft. Every read,
// write and delete by identifier takes the account and treats a record of another
// account as missing, so one shop never reaches another's catalogue. The repository
// checks no business rules: the product service does.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/product.h"
#include "util/clock.h"

namespace pos::repository {

// Which related records a product read loads.
struct ProductRelations {
  bool category = true;   // with its live product count
  bool variants = true;
  bool inventory = true;  // each size's stock record (needs variants)
  bool addons = true;
};

class ProductRepository {
 public:
  // clock: the writer of record stamps (created and updated times).
  explicit ProductRepository(std::shared_ptr<db::Database> db, const TimeSource& clock = SystemTime())
      : db_(std::move(db)), clock_(clock) {}

  // Inserts the product with the sizes, stock records and add-ons it carries, each
  // taking its parent's id and account.
  void Create(model::Product& p);
  void CreateAddon(model::ProductAddon& a);
  // When the new size is the default, the product's other sizes lose the flag first.
  void CreateVariant(model::ProductVariant& v);
  // Soft-deletes the account's product with its sizes (their barcodes and SKUs free again);
  // add-ons and stock records stay. No live product of that id throws NotFoundError.
  void Delete(int64_t licenseID, const std::string& id);
  void DeleteAddon(int64_t licenseID, const std::string& id);
  // The size's stock record and movements stay.
  void DeleteVariant(int64_t licenseID, const std::string& id);
  model::ProductAddon GetAddonByID(int64_t licenseID, const std::string& id);
  std::vector<model::Product> GetAll(int64_t licenseID);
  // GetAll a page at a time: the products after rowid `after`, in the same order, at most
  // `count` of them (at least one), each with everything GetAll gives it. Answers the rowid to
  // ask the next page after, or nothing when this page holds the last product.
  struct Page {
    std::vector<model::Product> products;
    std::optional<int64_t> nextAfter;
  };
  Page GetAllPage(int64_t licenseID, int64_t after, size_t count);
  // What a screen shows first of a long list: the account's live products (of one category when
  // given) ordered by name with the ASCII letters folded to lower case, ties in storage order;
  // `offset` of them skipped and at most `count` given, each with everything GetAll gives it.
  // `total` counts every product the page is taken from.
  struct NamePage {
    std::vector<model::Product> products;
    int64_t total = 0;
  };
  NamePage GetPageByName(int64_t licenseID, const std::optional<std::string>& categoryID, int64_t offset,
                         int64_t count);
  std::vector<model::Product> GetByCategory(int64_t licenseID, const std::string& categoryID,
                                            ProductRelations rel = {});
  // With category, sizes and their stock records (no add-ons); NotFoundError when none.
  model::Product GetByID(int64_t licenseID, const std::string& id);
  // Without its stock record; NotFoundError when none.
  model::ProductVariant GetVariantByID(int64_t licenseID, const std::string& id);
  // With category, sizes, stock records and add-ons; NotFoundError when none.
  model::Product GetWithVariants(int64_t licenseID, const std::string& id);
  // The account's products, of the category when one is given, whose name matches
  // LIKE '%text%' (so "%" and "_" in the text are wildcards, as users expect of the
  // search box); an empty text matches every name.
  std::vector<model::Product> Search(int64_t licenseID, const std::string& text,
                                     const std::optional<std::string>& categoryID);
  // Writes every column of the account's product (p.LicenseID), and of each size,
  // stock record and add-on it carries (inserted when new). Sizes and add-ons it does
  // not carry are left alone.
  void Update(model::Product& p);
  // Writes every column of the size or add-on of its account.
  void UpdateAddon(model::ProductAddon& a);
  // When the size is the default, the product's other sizes lose the flag first.
  void UpdateVariant(model::ProductVariant& v);

  // Live products of the account matching a further condition on the alias p, with
  // the chosen relations, in storage order.
  std::vector<model::Product> Find(int64_t licenseID, const std::string& where, const db::Params& params,
                                   ProductRelations rel);
  // The live products of the account among ids, each with its live sizes in storage order (no
  // category, stock records or add-ons), in two statements whatever the number of ids; an id
  // without a live product is left out.
  std::vector<model::Product> FindWithSizes(int64_t licenseID, const std::vector<std::string>& ids);

 private:
  model::Product FindOne(int64_t licenseID, const std::string& id, ProductRelations rel);
  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
};

// Soft-deletes the live sizes of the account's deleted products, inside the caller's
// transaction.
void DeleteSizesOfDeletedProducts(db::Database& db, int64_t licenseID, Time now);

}  // namespace pos::repository
