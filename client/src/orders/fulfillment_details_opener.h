#pragma once
// The order screens' fulfilment details sheet for other screens (see FulfillmentDetailsOpener).
#include "services/app_services.h"
#include "services/fulfillment_details_opener.h"

namespace rv {

class FulfillmentDetailsSheetOpener final : public FulfillmentDetailsOpener {
 public:
  explicit FulfillmentDetailsSheetOpener(AppServices& services) : services_(services) {}
  Task<QString> show(TableOrder order, std::optional<QString> driverName,
                     QList<FulfillmentSheetAction> actions) override;

 private:
  AppServices& services_;
};

}  // namespace rv
