#pragma once
// Product categories. Reads see live rows only; deletes are soft. Reads and
// writes by identifier take the account too, so that one shop never reaches
// another's categories. Product counts are counted when a category is read.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/category.h"
#include "util/clock.h"

namespace pos::repository {

class CategoryRepository {
 public:
  // clock: the writer of record stamps (created and updated times).
  explicit CategoryRepository(std::shared_ptr<db::Database> db, const TimeSource& clock = SystemTime())
      : db_(std::move(db)), clock_(clock) {}

  void Create(model::Category& c);
  // In one transaction: soft-deletes the account's category and takes it off the
  // account's products (their category becomes none). No matching row is no error.
  void Delete(int64_t licenseID, const std::string& id);
  // The account's categories by display order, each with the number of its live
  // products.
  std::vector<model::Category> GetAll(int64_t licenseID);
  // With its parent and live children, each with its live product count;
  // NotFoundError when none.
  model::Category GetByID(int64_t licenseID, const std::string& id);
  // The first category of the account with exactly this name; NotFoundError when none.
  model::Category GetByName(int64_t licenseID, const std::string& name);
  // The account's live products of the category with their sizes (no stock records),
  // add-ons and category.
  std::vector<model::Product> GetProductsByCategory(int64_t licenseID, const std::string& id);
  // Writes every column of the account's category (c.LicenseID) to its row.
  void Update(model::Category& c);
  // The parent of a live category of the account: nothing for a top-level one, NotFoundError
  // when there is no such category.
  std::optional<std::string> ParentOf(int64_t licenseID, const std::string& id);
  // Whether another category of the account (deleted ones too, as the unique index counts
  // them) already has this name under this parent.
  bool NameTaken(int64_t licenseID, const std::string& parentID, const std::string& name, const std::string& exceptID);

 private:
  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
};

}  // namespace pos::repository
