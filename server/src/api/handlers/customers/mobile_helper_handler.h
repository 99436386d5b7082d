#pragma once
// WhatsApp notifications relayed by the paired helper phone: its public post
// (authorised by the source's bearer token) and the inbox of the signed-in terminal.
#include <memory>

#include "api/http/router.h"
#include "service/customers/mobile_helper_service.h"

namespace pos::api::handlers {

class MobileHelperHandler {
 public:
  explicit MobileHelperHandler(std::shared_ptr<service::MobileHelperService> messages)
      : messages_(std::move(messages)) {}

  void Receive(http::Ctx& c);  // public
  void List(http::Ctx& c);

 private:
  std::shared_ptr<service::MobileHelperService> messages_;
};

}  // namespace pos::api::handlers
