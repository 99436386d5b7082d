#include "db/stored_times.h"

#include <algorithm>
#include <string>

namespace pos::db {

std::optional<Time> NewestStoredTime(Database& db) {
  struct Source {
    const char* table;
    const char* columns;
  };
  static const Source kSources[] = {
      {"orders", "created_at, updated_at"},         {"payments", "created_at, paid_at"},
      {"order_refunds", "created_at, created_at"},  {"shifts", "created_at, updated_at"},
      {"cash_movements", "created_at, created_at"}, {"expenses", "created_at, updated_at"},
      {"audit_logs", "created_at, created_at"},
  };
  std::optional<Time> newest;
  for (const auto& s : kSources) {
    // A table that cannot be read (a damaged page) adds nothing: the server still starts, and
    // the check of the file beside the serving reports the damage.
    try {
      db.QueryRow(std::string("SELECT ") + s.columns + " FROM " + s.table + " ORDER BY rowid DESC LIMIT 1", {},
                  [&](const Row& r) {
                    for (int i = 0; i < 2; ++i)
                      if (auto t = r.OptTime(i)) newest = newest ? std::max(*newest, *t) : *t;
                  });
    } catch (const std::exception&) {
    }
  }
  return newest;
}

}  // namespace pos::db
