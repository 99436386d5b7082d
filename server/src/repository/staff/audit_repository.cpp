/*
 * Answers the audit list from one shared WHERE builder, so a total from Count and the rows from
 * Page follow the same filter. A caller that needs rows still queued calls WaitForQueuedRows
 * first, as neither read flushes the queue.
 */
#include "repository/staff/audit_repository.h"

namespace pos::repository {

namespace audit_repository {

// The WHERE text and its bound values for a filter.
std::pair<std::string, db::Params> Where(const AuditLogFilter& f) {
  // The account condition is unconditional, so an empty filter still stays within one account.
  std::string where = "license_id = ?";
  db::Params params{f.LicenseID};
  if (!f.Resource.empty()) {
    where += " AND resource = ?";
    params.push_back(f.Resource);
  }
  if (!f.StaffID.empty()) {
    where += " AND staff_id = ?";
    params.push_back(f.StaffID);
  }
  return {where, params};
}

}  // namespace audit_repository

void AuditRepository::WaitForQueuedRows() { db_->FlushBookkeeping(); }

int64_t AuditRepository::Count(const AuditLogFilter& filter) {
  auto [where, params] = audit_repository::Where(filter);
  return db_->QueryInt("SELECT COUNT(*) FROM audit_logs WHERE " + where, params).value_or(0);
}

std::vector<model::AuditLog> AuditRepository::Page(const AuditLogFilter& filter, int64_t limit, int64_t offset) {
  auto [where, params] = audit_repository::Where(filter);
  // Limit and offset are bound after the filter's values, matching their place in the text. Limit
  // 50 with offset 100 gives the 101st to 150th newest rows.
  params.push_back(limit);
  params.push_back(offset);
  std::vector<model::AuditLog> out;
  db_->Query(std::string("SELECT ") + model::kAuditLogColumns + " FROM audit_logs WHERE " + where +
                 " ORDER BY created_at DESC LIMIT ? OFFSET ?",
             params, [&](const db::Row& r) { out.push_back(model::AuditLogFromRow(r)); });
  return out;
}

}  // namespace pos::repository
