#pragma once
// POST /v1/companion/financial/commits: a companion device hands over one financial commit.
// The body is strict (exactly the ten envelope members); the service's refusals are answered
// in a flat body of their own: success false, code, error and message.
#include <memory>

#include "api/http/router.h"
#include "service/financial/lan_financial_service.h"

namespace pos::api::handlers {

class LANFinancialHandler {
 public:
  explicit LANFinancialHandler(std::shared_ptr<service::LANFinancialService> financial)
      : financial_(std::move(financial)) {}

  void Commit(http::Ctx& c);

 private:
  std::shared_ptr<service::LANFinancialService> financial_;
};

}  // namespace pos::api::handlers
