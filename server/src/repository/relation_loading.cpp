#include "repository/relation_loading.h"

namespace pos::repository {

std::string Placeholders(size_t n) {
  std::string s;
  s.reserve(n * 3);
  for (size_t i = 0; i < n; ++i) s += i == 0 ? "?" : ", ?";
  return s;
}

void LoadRefundLines(db::Database& db, std::vector<model::OrderRefund>& refunds) {
  if (refunds.empty()) return;
  std::unordered_map<std::string, model::OrderRefund*> byID;
  std::vector<std::string> ids;
  for (auto& r : refunds) {
    r.Lines.clear();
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
