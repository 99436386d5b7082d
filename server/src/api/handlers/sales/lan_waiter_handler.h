#pragma once
// The waiter API of companion devices under /v1/companion/lan/orders. Its bodies are strict
// (exactly one JSON object of known keys) and its refusals are answered in a flat body of
// their own: success false, code, error and message, and currentRevision.
#include <memory>

#include "api/http/router.h"
#include "service/sales/lan_waiter_service.h"

namespace pos::api::handlers {

class LANWaiterHandler {
 public:
  explicit LANWaiterHandler(std::shared_ptr<service::LANWaiterService> waiter) : waiter_(std::move(waiter)) {}

  void ListActive(http::Ctx& c);
  void Create(http::Ctx& c);
  void Update(http::Ctx& c);
  void AddItems(http::Ctx& c);
  void UpdateItem(http::Ctx& c);
  void Cancel(http::Ctx& c);

 private:
  std::shared_ptr<service::LANWaiterService> waiter_;
};

}  // namespace pos::api::handlers
