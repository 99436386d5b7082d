/*
 * Fills in related data for many records with few queries. Both loaders reset their target fields,
 * collect the identifiers, query them through ForEachChunk and hand the results back by
 * identifier, so a record without matching rows ends with zero or an empty list.
 */
#include "repository/relation_loading.h"

#include <algorithm>

namespace pos::repository {

std::string Placeholders(size_t n) {
  std::string s;
  s.reserve(n * 3);
  for (size_t i = 0; i < n; ++i) s += i == 0 ? "?" : ", ?";
  return s;
}

size_t PaddedChunkLength(size_t n) {
  // Doubling gives 8 for n = 5. For n = 300 it reaches 512, which the cap brings down to 500; for
  // n = 600 the result is 600, so the padding never shortens a chunk.
  size_t length = 1;
  while (length < n) length *= 2;
  return std::min(length, std::max(kIdChunk, n));
}

void LoadLiveProductCounts(db::Database& db, int64_t licenseID, const std::vector<model::Category*>& categories) {
  if (categories.empty()) return;
  std::set<std::string> ids;
  for (auto* c : categories) {
    // GROUP BY answers no row for a category without live products, so the zero has to be set
    // beforehand.
    c->ProductsCount = 0;
    ids.insert(c->ID);
  }
  std::unordered_map<std::string, int64_t> counts;
  ForEachChunk(ids, [&](const std::string& in, const db::Params& chunk) {
    // The account's placeholder comes first in the statement, so its value must precede the
    // chunk's. Each identifier falls into one chunk only, as the set holds no duplicates, so its
    // count is complete.
    db::Params params{licenseID};
    params.insert(params.end(), chunk.begin(), chunk.end());
    db.Query("SELECT category_id, COUNT(*) FROM products WHERE license_id = ? AND deleted_at IS NULL AND "
             "category_id IN (" + in + ") GROUP BY category_id",
             params, [&](const db::Row& r) { counts[r.Text(0)] = r.Int(1); });
  });
  for (auto* c : categories)
    if (auto it = counts.find(c->ID); it != counts.end()) c->ProductsCount = it->second;
}

void LoadRefundLines(db::Database& db, std::vector<model::OrderRefund>& refunds) {
  if (refunds.empty()) return;
  std::unordered_map<std::string, model::OrderRefund*> byID;
  std::vector<std::string> ids;
  for (auto& r : refunds) {
    r.Lines.clear();
    // The pointers stay valid because the refunds vector is not resized here. Identifiers must be
    // distinct, since the map keeps one refund for each.
    byID[r.ID] = &r;
    ids.push_back(r.ID);
  }
  ForEachChunk(ids, [&](const std::string& in, const db::Params& chunk) {
    db.Query(std::string("SELECT ") + model::kOrderRefundLineColumns + " FROM order_refund_lines WHERE refund_id IN (" +
                 in + ") ORDER BY created_at, rowid",
             chunk, [&](const db::Row& row) {
               auto line = model::OrderRefundLineFromRow(row);
               if (auto it = byID.find(line.RefundID); it != byID.end()) it->second->Lines.push_back(std::move(line));
             });
  });
}

}  // namespace pos::repository
