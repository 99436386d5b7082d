/*
 * Decides whether the signed-in staff member may go on, and records write requests afterwards. The
 * permission checks rely on the account and staff member stored on the context and answer 401 when
 * either is absent, so authentication has to run before them. The audit wrapper works the other
 * way round: it lets the rest of the chain run first, then reads the same context values together
 * with the final status and queues one row.
 */
#include "api/http/permission_middleware.h"

#include <map>

#include "api/response/envelope.h"
#include "api/response/errors.h"
#include "model/staff.h"
#include "service/sales/shift_service.h"
#include "service/staff/audit_service.h"
#include "service/staff/permission_service.h"
#include "util/ids.h"
#include "util/strings.h"

namespace pos::api::http {

// Gives an empty string when no staff member is signed in.
std::string AuthenticatedStaffID(const Ctx& c) {
  auto s = c.GetAuthenticatedStaff();
  return s ? s->ID : std::string();
}

Handler RequirePermission(std::shared_ptr<service::PermissionService> perms, std::string key) {
  return [perms = std::move(perms), key = std::move(key)](Ctx& c) {
    auto license = c.GetLicenseID();
    if (!license) return response::Error(c, 401, "License ID not found in context");
    auto staff = c.GetAuthenticatedStaff();
    if (!staff) return response::Error(c, 401, "Missing authenticated staff");
    bool allowed = false;
    try {
      allowed = perms->HasPermission(*license, staff->ID, key);
    } catch (const std::exception& e) {
      // Only a refusal becomes a 403 with its text; a fault is passed on to the error mapping.
      if (response::IsFailure(std::current_exception())) throw;
      return response::Error(c, 403, e.what());
    }
    if (!allowed) return response::Error(c, 403, "Forbidden");
    c.Next();
  };
}

// Two rights lead through: shifts.close.any for every shift, and shifts.close.self for a shift
// whose StaffID is the caller's own. The broad right is tested first, so its holder passes without
// the shift being loaded, and a shift ID that does not exist is then left to the handler.
Handler RequireShiftClosePermission(std::shared_ptr<service::PermissionService> perms,
                                    std::shared_ptr<service::ShiftService> shifts) {
  return [perms = std::move(perms), shifts = std::move(shifts)](Ctx& c) {
    auto license = c.GetLicenseID();
    if (!license) return response::Error(c, 401, "License ID not found in context");
    auto staff = c.GetAuthenticatedStaff();
    if (!staff) return response::Error(c, 401, "Missing authenticated staff");
    // Carries two results: the return value tells whether the check could be made, and out holds
    // its verdict. On false the 403 has already been sent, so the caller must return at once and
    // not answer again.
    auto allowed = [&](const char* key, bool& out) {
      try {
        out = perms->HasPermission(*license, staff->ID, key);
        return true;
      } catch (const std::exception& e) {
        if (response::IsFailure(std::current_exception())) throw;
        response::Error(c, 403, e.what());
        return false;
      }
    };
    bool any = false;
    if (!allowed("shifts.close.any", any)) return;
    if (any) return c.Next();
    std::string id = c.Param("id");
    if (id.empty()) return response::Error(c, 400, "shift ID is required");
    model::Shift shift;
    try {
      shift = shifts->GetShiftByID(id);
    } catch (const NotFoundError&) {
      return response::NotFound(c, "shift");
    } catch (const std::exception& e) {
      if (response::IsFailure(std::current_exception())) throw;
      return response::Error(c, 400, e.what());
    }
    // With only shifts.close.self, staff "s1" passes for a shift whose StaffID is "s1". For a
    // shift of "s2" the right is not even looked up, and the 403 below follows.
    if (shift.StaffID == staff->ID) {
      bool self = false;
      if (!allowed("shifts.close.self", self)) return;
      if (self) return c.Next();
    }
    response::Error(c, 403, "Forbidden");
  };
}

bool isAuditedMethod(const std::string& m) { return m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE"; }

std::string auditAction(const std::string& m) {
  if (m == "POST") return "create";
  if (m == "PUT" || m == "PATCH") return "update";
  if (m == "DELETE") return "delete";
  // Not reached from AuditMutations, which lets only the four methods above through.
  return ToLower(m);
}

// Names what a request acted on: the first pattern segment after /v1/ and the first parameter in
// the list below that is not blank. The list order decides: a pattern starting with "/v1/orders/"
// with both orderId and paymentId set gives "orders" and the value of orderId.
std::pair<std::string, std::optional<std::string>> auditTarget(const Ctx& c) {
  std::string pattern = c.RoutePattern();
  if (StartsWith(pattern, "/v1/")) pattern = pattern.substr(4);
  std::string resource = pattern.substr(0, pattern.find('/'));
  // A pattern outside /v1/ keeps its leading slash, so "/health" is cut at position 0 and ends up
  // as "unknown".
  if (resource.empty()) resource = "unknown";
  for (const char* name : {"id", "orderId", "paymentId", "productId", "categoryId", "addonId", "staffId", "vendorId"}) {
    std::string v = c.Param(name);
    // Trimmed for the test only; the value is returned with any spaces it had.
    if (!TrimView(v).empty()) return {resource, v};
  }
  return {resource, std::nullopt};
}

// The clock is captured by reference and must outlive the returned handler, while the database is
// kept alive by its shared pointer.
Handler AuditMutations(std::shared_ptr<db::Database> db, const TimeSource& clock) {
  return [db = std::move(db), &clock](Ctx& c) {
    if (!isAuditedMethod(c.Method())) return c.Next();
    std::exception_ptr returned;
    int returnedStatus = 0;
    try {
      // Runs before anything is gathered, since the status is known only afterwards and the
      // account and staff member may be set further down. Only FrameError is held back: any other
      // exception that gets this far leaves at once, and no row is written.
      c.Next();
    } catch (const FrameError& e) {
      // An error returned through the chain: audit it, then hand it on.
      returned = std::current_exception();
      returnedStatus = e.status();
    }
    auto license = c.GetLicenseID();
    auto staff = c.GetAuthenticatedStaff();
    // Without both there is nobody to attribute the write to, as when authentication refused the
    // request, so no row is queued.
    if (license && staff) {
      try {
        model::AuditLog row;
        row.LicenseID = *license;
        row.StaffID = staff->ID;
        row.Action = auditAction(c.Method());
        auto [resource, id] = auditTarget(c);
        row.Resource = resource;
        row.ResourceID = id;
        row.Route = c.RoutePattern();
        row.Method = c.Method();
        // The frame sends a FrameError's answer only after this handler has rethrown it, so the
        // response does not carry that status yet and it is taken from the exception.
        int status = returned ? returnedStatus : c.StatusCode();
        row.StatusCode = status;
        // An answered 201 or 302 counts as success and a 404 does not; an error returned through
        // the chain never does, whatever its status.
        row.Success = !returned && status < 400;
        std::map<std::string, std::string> params(c.Params().begin(), c.Params().end());
        std::map<std::string, std::string> query;
        for (const auto& [k, v] : c.QueryAll()) query.emplace(k, v);  // first value of a repeated key
        Json meta;
        meta["params"] = Json::object();
        for (const auto& [k, v] : params) meta["params"][k] = v;
        meta["query"] = Json::object();
        for (const auto& [k, v] : query) meta["query"][k] = v;
        row.Metadata = model::JSONRaw(meta.dump());
        row.CreatedAt = clock.Now();
        // One row per write request, once its answer is known (after the request's own commit):
        // queued for the next write transaction to carry, so that a sale costs one commit and
        // one disk wait, not three (see Database::QueueBookkeeping for what a crash may lose).
        service::RecordAudit(*db, row, row.CreatedAt);
      } catch (const std::exception&) {
        // A failed audit insert never changes the answer.
      }
    }
    if (returned) std::rethrow_exception(returned);
  };
}

}  // namespace pos::api::http
