#pragma once
// Sums over rows already stored. New input is bounded (service/limits.h), but a database may
// hold rows written before those bounds; their SQL SUM can pass int64, which SQLite answers
// with an "integer overflow" error. Reads and the running figures of a shift must keep working
// over such rows, so the sum is held at the int64 limit it passed instead.
#include <climits>
#include <string>

#include "db/sqlite.h"
#include "util/strings.h"

namespace pos::repository {

// sumSql selects one integer SUM(...) (wrapped in COALESCE or not); the sum, or INT64_MAX /
// INT64_MIN when the rows add up past them.
inline int64_t SaturatingSum(db::Database& db, const std::string& sumSql, const db::Params& params) {
  try {
    return db.QueryInt(sumSql, params).value_or(0);
  } catch (const db::SqliteError& e) {
    if (!Contains(e.what(), "integer overflow")) throw;
  }
  // The same query as a real-valued TOTAL only to learn which limit was passed.
  std::string totalSql = sumSql;
  for (size_t at = totalSql.find("SUM("); at != std::string::npos; at = totalSql.find("SUM(", at + 6))
    totalSql.replace(at, 4, "TOTAL(");
  double total = 0;
  db.QueryRow(totalSql, params, [&](const db::Row& r) { total = r.Real(0); });
  return total >= 0 ? INT64_MAX : INT64_MIN;
}

}  // namespace pos::repository
