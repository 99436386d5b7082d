#include "service/staff/audit_service.h"

#include "util/errors.h"
#include "util/log.h"

namespace pos::service {

namespace audit_service {

// Runs a read of the trail; its failure is answered with the endpoint's own words and
// its cause kept for the log, where the error mapping writes it.
template <class Fn>
auto Read(const char* refusal, Fn&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const std::exception& e) {
    throw KindError(ErrorKind::kFailed, refusal).WithCause(e.what());
  }
}

}  // namespace audit_service

AuditLogPage AuditService::List(const repository::AuditLogFilter& filter, std::optional<int64_t> limit,
                                std::optional<int64_t> offset) {
  AuditLogPage page;
  // Rows of requests answered before this one are still queued for the writer: the trail is
  // read once they are in.
  audit_->WaitForQueuedRows();
  page.Limit = limit.value_or(100);
  if (page.Limit < 1 || page.Limit > 500) page.Limit = 100;
  page.Offset = offset.value_or(0);
  if (page.Offset < 0) page.Offset = 0;
  // On a read-only connection of its own: counting a long trail never holds up a sale.
  std::optional<db::ReadConnections::Lease> lease;
  if (reads_) lease.emplace(reads_->Take());
  std::optional<repository::AuditRepository> leased;
  repository::AuditRepository& trail = lease ? leased.emplace(lease->shared()) : *audit_;
  page.Total = audit_service::Read("Failed to count audit logs", [&] { return trail.Count(filter); });
  page.Items =
      audit_service::Read("Failed to load audit logs", [&] { return trail.Page(filter, page.Limit, page.Offset); });
  return page;
}

void RecordAudit(db::Database& db, model::AuditLog& row, Time now) {
  db.QueueBookkeeping(model::kAuditLogInsert, model::AuditLogParams(row, now));
}

}  // namespace pos::service
