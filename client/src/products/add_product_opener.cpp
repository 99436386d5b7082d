/*
 * Lets other screens open the add-product form as a dialog and await its outcome: the staff
 * permission is checked, the dialog runs over a fresh controller, and the created product is read
 * back from that controller, or nothing if none was made.
 */
#include "products/add_product_opener.h"

#include <QPointer>

#include "products/add_product_controller.h"
#include "theme/theme.h"

namespace rv {

Task<std::optional<POSProduct>> AddProductOpener::addProduct(QList<POSCategory> categories,
                                                            QString initialInventoryMode) {
  if (!ProductPermissions::canCreateProduct(services_.currentStaff())) {
    services_.ui().notify(NoticeKind::Warning, QStringLiteral("You do not have permission to create products."));
    co_return std::nullopt;
  }
  auto* form = new AddProductController(services_, std::move(categories), std::nullopt,
                                        std::move(initialInventoryMode));
  QPointer<AddProductController> guard(form);
  Task<QVariant> shown = services_.ui().showDialog(
      QStringLiteral("AddProductDialog"), {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(form)}});
  (void)co_await shown;
  if (!guard) co_return std::nullopt;
  // Copied out before the form is deleted, since the product lives inside it; empty when the
  // dialog closed without a create.
  std::optional<POSProduct> made = guard->createdProduct();
  guard->deleteLater();
  co_return made;
}

}  // namespace rv
