#pragma once
// Lists that grow with the shop's history and come in an order no index gives (customers,
// shifts, purchases, expenses) are read a batch at a time: the rowids of the whole list are
// read once, in the list's order (eight bytes a row), and each batch then reads its share of
// the rows by rowid, in that order. A row deleted meanwhile, or changed so that the list's
// conditions no longer keep it, is left out of its batch.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/sqlite.h"
#include "repository/relation_loading.h"

namespace pos::repository {

class RowidWalk {
 public:
  RowidWalk() = default;
  // The rowids a query "SELECT <table>.rowid FROM ... ORDER BY ..." answers, in its order.
  RowidWalk(db::Database& db, const std::string& sql, const db::Params& params);
  bool Done() const { return next_ >= rowids_.size(); }
  size_t Size() const { return rowids_.size(); }
  // The next up to n rowids of the walk.
  std::vector<int64_t> Next(size_t n);

 private:
  std::vector<int64_t> rowids_;
  size_t next_ = 0;
};

// Reads the rows of `rowids` in their order: `select` is a statement up to and including
// its WHERE conditions with their parameters ("SELECT ..., t.rowid FROM t WHERE t.license_id
// = ? AND"), to which the condition "<rowidColumn> IN (...)" is appended, and whose last
// column is that rowid; `read` makes one record of a row.
template <class T>
std::vector<T> ReadRowsInOrder(db::Database& db, const std::string& select, const db::Params& params,
                               const std::string& rowidColumn, const std::vector<int64_t>& rowids,
                               const std::function<T(const db::Row&)>& read) {
  std::unordered_map<int64_t, T> byRowid;
  ForEachChunk(rowids, [&](const std::string& in, const db::Params& chunk) {
    db::Params all = params;
    all.insert(all.end(), chunk.begin(), chunk.end());
    db.Query(select + " " + rowidColumn + " IN (" + in + ")", all, [&](const db::Row& r) {
      const int64_t rowid = r.Int(r.Count() - 1);
      byRowid.emplace(rowid, read(r));
    });
  });
  std::vector<T> out;
  out.reserve(byRowid.size());
  for (int64_t rowid : rowids)
    if (auto it = byRowid.find(rowid); it != byRowid.end()) out.push_back(std::move(it->second));
  return out;
}

}  // namespace pos::repository
