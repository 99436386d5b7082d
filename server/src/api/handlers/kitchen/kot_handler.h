#pragma once
// The kitchen printer configuration and the queue of kitchen print jobs over HTTP. Each
// method reads its body and path, calls one operation of the print service and answers it.
// Refusals: an unreadable body 400 "invalid request body"; a lost race 409 (from a
// completion, with the code KOT_STALE_LEASE, which tells the print worker the job is no
// longer its to settle); a missing job 404 "KOT resource not found" with KOT_NOT_FOUND;
// every other refusal 400 with its text.
#include <memory>

#include "api/http/router.h"
#include "service/kitchen/kot_service.h"

namespace pos::api::handlers {

class KOTHandler {
 public:
  explicit KOTHandler(std::shared_ptr<service::KOTService> svc) : svc_(std::move(svc)) {}

  void GetConfig(http::Ctx& c);
  void SaveConfig(http::Ctx& c);
  void ListJobs(http::Ctx& c);
  void ClaimJobs(http::Ctx& c);
  void CompleteJob(http::Ctx& c);
  void RetryJob(http::Ctx& c);
  void ResolveJob(http::Ctx& c);
  void ReprintJob(http::Ctx& c);

 private:
  std::shared_ptr<service::KOTService> svc_;
};

}  // namespace pos::api::handlers
