#pragma once
// The order screens' details dialog for other screens (see OrderDetailsOpener).
#include "services/app_services.h"
#include "services/order_details_opener.h"

namespace rv {

class OrderDetailsDialogOpener final : public OrderDetailsOpener {
 public:
  explicit OrderDetailsDialogOpener(AppServices& services) : services_(services) {}
  Task<void> show(OrderModel order) override;

 private:
  AppServices& services_;
};

}  // namespace rv
