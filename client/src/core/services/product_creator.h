#pragma once
// Opens the add-product form for a screen outside the product screens (the
// purchase editor's product picker). The product screens provide it; the
// program puts it among the application services (`services.find<ProductCreator>()`),
// so a screen needs no include of the product screens' folder.
#include <QList>
#include <QString>

#include <optional>

#include "models/product.h"
#include "utils/task.h"

namespace rv {

class ProductCreator {
 public:
  virtual ~ProductCreator() = default;
  // Opens the form for a new product with these categories and stock mode
  // ("track", "inherit", ...); completes when the form has closed, with the
  // product saved there, or none when nothing was saved or the signed-in
  // member may not create products (then nothing opens and a notice says so).
  virtual Task<std::optional<POSProduct>> addProduct(QList<POSCategory> categories, QString initialInventoryMode) = 0;
};

}  // namespace rv
