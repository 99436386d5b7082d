/*
 * Answers a paged query over the audit rows of the caller's license. One WHERE text and one
 * parameter list are built first and shared by the count and the page query, so the total matches
 * the filters whatever page is asked for. A failure in either query ends the request with a 500.
 */
#include "api/handlers/audit_handler.h"

#include "api/response/envelope.h"
#include "model/staff.h"
#include "util/strings.h"

namespace pos::api::handlers {

void AuditHandler::ListLogs(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 401, "License ID not found in context");
  int64_t limit = ParseInt64(c.Query("limit")).value_or(100);
  int64_t offset = ParseInt64(c.Query("offset")).value_or(0);
  std::string where = "license_id = ?";
  // Parameters bind by position, so each condition added to the text must push its value in the
  // same order, with the license first.
  db::Params params{*license};
  if (std::string r = c.Query("resource"); !r.empty()) {
    where += " AND resource = ?";
    params.push_back(r);
  }
  if (std::string s = c.Query("staffId"); !s.empty()) {
    where += " AND staff_id = ?";
    params.push_back(s);
  }
  int64_t total = 0;
  try {
    total = db_->QueryInt("SELECT COUNT(*) FROM audit_logs WHERE " + where, params).value_or(0);
  } catch (const std::exception&) {
    return response::Error(c, 500, "Failed to count audit logs");
  }
  // An out-of-range limit falls back to the default, not to the nearest bound: 501 gives 100,
  // while 500 is kept.
  if (limit < 1 || limit > 500) limit = 100;
  if (offset < 0) offset = 0;
  Json items = Json::array();
  try {
    // Limit and offset go last, matching their placeholders at the end of the statement.
    db::Params page = params;
    page.push_back(limit);
    page.push_back(offset);
    db_->Query(std::string("SELECT ") + model::kAuditLogColumns + " FROM audit_logs WHERE " + where +
                   " ORDER BY created_at DESC LIMIT ? OFFSET ?",
               page, [&](const db::Row& r) {
                 model::AuditLog row = model::AuditLogFromRow(r);
                 Json e{{"id", row.ID},           {"licenseId", row.LicenseID}, {"staffId", row.StaffID},
                        {"action", row.Action},   {"resource", row.Resource}};
                 if (row.ResourceID && !row.ResourceID->empty()) e["resourceId"] = *row.ResourceID;
                 e["route"] = row.Route;
                 e["method"] = row.Method;
                 e["statusCode"] = row.StatusCode;
                 e["success"] = row.Success;
                 // Parsing with exceptions off yields a discarded value for bad text; a throw here
                 // would turn the whole page into a 500.
                 Json meta = Json::parse(row.Metadata.Bytes, nullptr, false);
                 if (!meta.is_discarded() && meta.is_object() && !meta.empty()) e["metadata"] = meta;
                 e["createdAt"] = FormatRFC3339(row.CreatedAt);
                 items.push_back(std::move(e));
               });
  } catch (const std::exception&) {
    return response::Error(c, 500, "Failed to load audit logs");
  }
  response::JSON(c, 200, Json{{"items", items}, {"total", total}, {"limit", limit}, {"offset", offset}});
}

}  // namespace pos::api::handlers
