#pragma once
// Reading the audit trail: a page of one account's rows with the total that matches.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/read_connections.h"
#include "model/staff.h"
#include "repository/staff/audit_repository.h"

namespace pos::service {

struct AuditLogPage {
  std::vector<model::AuditLog> Items;  // newest first
  int64_t Total = 0;                   // rows matching the filter, not the page
  int64_t Limit = 0;                   // as used
  int64_t Offset = 0;                  // as used
};

class AuditService {
 public:
  explicit AuditService(std::shared_ptr<repository::AuditRepository> audit) : audit_(std::move(audit)) {}

  // limit and offset as asked (nullopt: not given or not a number). A limit outside
  // 1..500 becomes 100, a negative offset 0. A failed count refuses with 500 "Failed to
  // count audit logs", a failed page read with 500 "Failed to load audit logs" (the
  // cause goes to the log).
  AuditLogPage List(const repository::AuditLogFilter& filter, std::optional<int64_t> limit,
                    std::optional<int64_t> offset);
  // Read-only connections for the trail's pages (the trail grows with every request).
  void SetReadConnections(std::shared_ptr<db::ReadConnections> reads) { reads_ = std::move(reads); }

 private:
  std::shared_ptr<repository::AuditRepository> audit_;
  std::shared_ptr<db::ReadConnections> reads_;
};

// Queues one audit row after the request's own commit, as a bookkeeping write that the next
// write transaction carries in its commit: it costs a sale neither a commit nor a disk wait
// of its own (see Database::QueueBookkeeping). A row without its time is stamped with now.
void RecordAudit(db::Database& db, model::AuditLog& row, Time now);

}  // namespace pos::service
