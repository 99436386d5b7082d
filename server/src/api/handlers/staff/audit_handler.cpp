#include "api/handlers/staff/audit_handler.h"

#include "api/handlers/request.h"
#include "api/response/envelope.h"
#include "util/strings.h"
#include "util/timeutil.h"

namespace pos::api::handlers {

namespace audit_handler {

// One row as the endpoint answers it: metadata as an object, left out when empty.
Json AuditLogEntryJson(const model::AuditLog& row) {
  Json e{{"id", row.ID},         {"licenseId", row.LicenseID}, {"staffId", row.StaffID},
         {"action", row.Action}, {"resource", row.Resource}};
  if (row.ResourceID && !row.ResourceID->empty()) e["resourceId"] = *row.ResourceID;
  e["route"] = row.Route;
  e["method"] = row.Method;
  e["statusCode"] = row.StatusCode;
  e["success"] = row.Success;
  Json meta = Json::parse(row.Metadata.Bytes, nullptr, false);
  if (!meta.is_discarded() && meta.is_object() && !meta.empty()) e["metadata"] = meta;
  e["createdAt"] = FormatRFC3339(row.CreatedAt);
  return e;
}

}  // namespace audit_handler

void AuditHandler::ListLogs(http::Ctx& c) {
  repository::AuditLogFilter filter{SignedInAccount(c), c.Query("resource"), c.Query("staffId")};
  // A limit or offset that is not a whole number is taken as not given.
  auto page = audit_->List(filter, ParseInt64(c.Query("limit")), ParseInt64(c.Query("offset")));
  Json items = Json::array();
  for (const auto& row : page.Items) items.push_back(audit_handler::AuditLogEntryJson(row));
  response::JSON(c, 200, Json{{"items", items}, {"total", page.Total}, {"limit", page.Limit}, {"offset", page.Offset}});
}

}  // namespace pos::api::handlers
