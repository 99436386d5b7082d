#pragma once
#include <memory>

#include "api/http/router.h"
#include "db/sqlite.h"

namespace pos::api::handlers {

// GET /v1/audit/logs: a page of the account's audit rows, newest first.
class AuditHandler {
 public:
  explicit AuditHandler(std::shared_ptr<db::Database> db) : db_(std::move(db)) {}
  void ListLogs(http::Ctx& c);

 private:
  std::shared_ptr<db::Database> db_;
};

}  // namespace pos::api::handlers
