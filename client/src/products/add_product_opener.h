#pragma once
// The product screens' add-product form for other screens (see ProductCreator).
#include "services/app_services.h"
#include "services/product_creator.h"

namespace rv {

class AddProductOpener final : public ProductCreator {
 public:
  explicit AddProductOpener(AppServices& services) : services_(services) {}
  Task<std::optional<POSProduct>> addProduct(QList<POSCategory> categories, QString initialInventoryMode) override;

 private:
  AppServices& services_;
};

}  // namespace rv
