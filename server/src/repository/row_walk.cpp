/*
 * Takes a snapshot of a list's rowids and hands it out in consecutive batches, advancing a cursor
 * that never passes the end.
 */
#include "repository/row_walk.h"

#include <algorithm>

namespace pos::repository {

RowidWalk::RowidWalk(db::Database& db, const std::string& sql, const db::Params& params) {
  db.Query(sql, params, [&](const db::Row& r) { rowids_.push_back(r.Int(0)); });
}

std::vector<int64_t> RowidWalk::Next(size_t n) {
  // With 10 rowids and the cursor at 8, Next(5) returns the last two; after that it returns an
  // empty batch.
  const size_t end = std::min(rowids_.size(), next_ + n);
  std::vector<int64_t> out(rowids_.begin() + static_cast<std::ptrdiff_t>(next_),
                           rowids_.begin() + static_cast<std::ptrdiff_t>(end));
  next_ = end;
  return out;
}

}  // namespace pos::repository
