#pragma once
// The audit trail (audit_logs) as the audit endpoint reads it: one account's rows,
// optionally of one resource and one staff member, newest first.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/staff.h"

namespace pos::repository {

struct AuditLogFilter {
  int64_t LicenseID = 0;
  std::string Resource;  // exact match when not empty
  std::string StaffID;   // exact match when not empty
};

class AuditRepository {
 public:
  explicit AuditRepository(std::shared_ptr<db::Database> db) : db_(std::move(db)) {}

  // Returns once the audit rows queued for the connection's writer before the call are in.
  void WaitForQueuedRows();
  int64_t Count(const AuditLogFilter& filter);
  // A page ordered by created_at, newest first.
  std::vector<model::AuditLog> Page(const AuditLogFilter& filter, int64_t limit, int64_t offset);

 private:
  std::shared_ptr<db::Database> db_;
};

}  // namespace pos::repository
