#pragma once
// Stock purchases with their lines. Reads see live purchases only; a purchase is
// soft-deleted, its lines are removed outright.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "repository/row_walk.h"
#include "model/purchase.h"
#include "util/clock.h"

namespace pos::repository {

class PurchaseRepository {
 public:
  // clock: the writer of record stamps (created and updated times).
  explicit PurchaseRepository(std::shared_ptr<db::Database> db, const TimeSource& clock = SystemTime())
      : db_(std::move(db)), clock_(clock) {}

  // Inserts the purchase, then each line under its id.
  void Create(model::Purchase& p);
  // Removes the lines and soft-deletes the account's purchase; NotFoundError (and
  // nothing changed) when there is no such live purchase.
  void Delete(int64_t licenseID, const std::string& id);
  // Newest first, with lines.
  std::vector<model::Purchase> GetAll(int64_t licenseID);
  // The walk through the account's live purchases, newest first (see RowidWalk), and the
  // purchases of its next rowids with their lines.
  RowidWalk WalkAll(int64_t licenseID);
  std::vector<model::Purchase> ByRowids(int64_t licenseID, const std::vector<int64_t>& rowids);
  model::Purchase GetByID(int64_t licenseID, const std::string& id);
  // Replaces the account's live purchase: its lines are removed, every column is
  // written from p except the creation time, which is kept (and copied into p), and
  // p's lines are inserted as new rows. NotFoundError when there is none.
  void Update(int64_t licenseID, model::Purchase& p);

 private:
  void InsertItems(model::Purchase& p);
  void LoadItems(std::vector<model::Purchase>& list);
  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
};

}  // namespace pos::repository
