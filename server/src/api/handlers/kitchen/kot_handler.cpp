/*
 * Passes print queue and configuration requests to the print service and answers with the
 * resulting records. Each service call runs inside KOTCall, which gives missing resources one
 * common error. A print worker claims jobs under its worker id and later settles each one with
 * that id and a lease token. Staff actions on a job carry a reason and the id of whoever is signed
 * in.
 */
#include "api/handlers/kitchen/kot_handler.h"

#include "api/handlers/request.h"
#include "api/response/envelope.h"
#include "model/kitchen_requests.h"
#include "util/strings.h"

namespace pos::api::handlers {
namespace kot_handler {

constexpr const char* kInvalidBody = "invalid request body";

// A job or row that does not exist is 404 with its code; everything else keeps its kind.
template <class Call>
auto KOTCall(Call&& call) -> decltype(call()) {
  // Only NotFoundError is translated. KOTStateChanged passes through, which lets SaveConfig and
  // CompleteJob catch it outside this wrapper and each attach a code of its own.
  try {
    return call();
  } catch (const NotFoundError&) {
    throw KindError(ErrorKind::kNotFound, "KOT resource not found", "KOT_NOT_FOUND");
  }
}

Json JobsJson(const std::vector<model::KOTPrintJob>& jobs) {
  Json a = Json::array();
  for (const auto& j : jobs) a.push_back(model::ToJson(j));
  return a;
}

// The signed-in staff member who asks, or "" when the request carries none.
std::string StaffID(const http::Ctx& c) {
  auto staff = c.GetAuthenticatedStaff();
  return staff ? staff->ID : std::string();
}

}  // namespace kot_handler

void KOTHandler::GetConfig(http::Ctx& c) {
  response::JSON(c, 200, model::ToJson(kot_handler::KOTCall([&] { return svc_->GetConfig(); })));
}

void KOTHandler::SaveConfig(http::Ctx& c) {
  auto config = ReadBody<model::KOTConfig>(c, kot_handler::kInvalidBody);
  try {
    kot_handler::KOTCall([&] { svc_->SaveConfig(config); });
  } catch (const service::KOTStateChanged& e) {
    // Saved against an older revision: the client tells its user another terminal changed it.
    throw KindError(ErrorKind::kConflict, e.what(), "KOT_CONFIG_STALE");
  }
  response::JSON(c, 200, model::ToJson(config));
}

void KOTHandler::ListJobs(http::Ctx& c) {
  // The default of 100 stands when the query value does not parse as an integer. A parsed value is
  // passed on as given, so limit=0 reaches the service as 0.
  int64_t limit = 100;
  if (auto parsed = ParseInt64(c.Query("limit"))) limit = *parsed;
  const std::string status = c.Query("status");
  response::JSON(c, 200, kot_handler::JobsJson(kot_handler::KOTCall([&] { return svc_->ListJobs(status, limit); })));
}

void KOTHandler::ClaimJobs(http::Ctx& c) {
  auto req = ReadBody<model::ClaimKOTJobsRequest>(c, kot_handler::kInvalidBody);
  response::JSON(c, 200, kot_handler::JobsJson(kot_handler::KOTCall([&] {
                   return svc_->ClaimJobs(req.WorkerID, req.PrinterIDs, req.Limit);
                 })));
}

void KOTHandler::CompleteJob(http::Ctx& c) {
  auto req = ReadBody<model::CompleteKOTJobRequest>(c, kot_handler::kInvalidBody);
  try {
    // The worker id and lease token accompany the outcome so that the service can tell whether
    // this worker still holds the job.
    auto job = kot_handler::KOTCall(
        [&] { return svc_->CompleteJob(c.Param("id"), req.WorkerID, req.LeaseToken, req.Status, req.Error); });
    response::JSON(c, 200, model::ToJson(job));
  } catch (const service::KOTStateChanged& e) {
    // The same exception as in SaveConfig, but here it means a lost lease, hence the different
    // code.
    throw KindError(ErrorKind::kConflict, e.what(), "KOT_STALE_LEASE");
  }
}

void KOTHandler::RetryJob(http::Ctx& c) {
  auto req = ReadBody<model::RetryKOTJobRequest>(c, kot_handler::kInvalidBody);
  auto job = kot_handler::KOTCall([&] { return svc_->RetryJob(c.Param("id"), req.Reason, kot_handler::StaffID(c)); });
  response::JSON(c, 200, model::ToJson(job));
}

void KOTHandler::ResolveJob(http::Ctx& c) {
  // Resolving takes the same body as retrying, of which only the reason is used.
  auto req = ReadBody<model::RetryKOTJobRequest>(c, kot_handler::kInvalidBody);
  auto job = kot_handler::KOTCall([&] { return svc_->ResolveJob(c.Param("id"), req.Reason, kot_handler::StaffID(c)); });
  response::JSON(c, 200, model::ToJson(job));
}

void KOTHandler::ReprintJob(http::Ctx& c) {
  auto req = ReadBody<model::ReprintKOTJobRequest>(c, kot_handler::kInvalidBody);
  // The client's idempotency key is handed to the service together with the reason. The answer is
  // 201, where retry and resolve give 200.
  auto job = kot_handler::KOTCall(
      [&] { return svc_->ReprintJob(c.Param("id"), req.Reason, req.IdempotencyKey, kot_handler::StaffID(c)); });
  response::JSON(c, 201, model::ToJson(job));
}

}  // namespace pos::api::handlers
