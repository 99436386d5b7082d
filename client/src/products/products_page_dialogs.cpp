/*
 * Runs the two catalogue-wide dialogs as coroutines: both build a controller parented to this
 * object, hand it to the dialog as a property, wait for the dialog to end and then close the
 * controller. The import also gives its controller a callback that reloads the page.
 */
#include "products/products_page_dialogs.h"

#include "products/bulk_actions_controller.h"
#include "products/product_import_controller.h"
#include "products/products_page_controller.h"
#include "theme/theme.h"

namespace rv {

QObject* ProductsPageDialogs::page() const { return page_.data(); }

void ProductsPageDialogs::setPage(QObject* page) {
  // An object of any other type becomes null here, and an import then skips the reload.
  page_ = qobject_cast<ProductsPageController*>(page);
  emit wiringChanged();
}

Task<void> ProductsPageDialogs::openBulkActionsTask() {
  if (!services_) co_return;
  AppServices* services = services_;
  auto* dialog = new BulkActionsController(*services, this);
  QPointer<BulkActionsController> guard(dialog);
  dialog->start();
  Task<QVariant> shown = services->ui().showDialog(
      QStringLiteral("BulkActionsDialog"), {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(dialog)}});
  (void)co_await shown;
  // The controller can be destroyed while the dialog is open, so the guard is asked before it is
  // used again.
  if (guard) guard->close();
}

namespace {
// The page's products of its category and its categories, both fetched afresh.
Task<void> reloadAfterImport(QPointer<ProductsPageController> page) {
  if (!page) co_return;
  // Both loads are started before the first wait, so they run side by side.
  Task<void> products = page->loadProducts();
  Task<void> categories = page->loadCategories(true);
  co_await products;
  co_await categories;
}
}  // namespace

Task<void> ProductsPageDialogs::openImportTask() {
  if (!services_) co_return;
  AppServices* services = services_;
  if (!ProductPermissions::canImportProducts(services->currentStaff())) {
    services->ui().notify(NoticeKind::Warning, QStringLiteral("You do not have permission to import products."));
    co_return;
  }
  auto* dialog = new ProductImportController(*services, this);
  QPointer<ProductImportController> guard(dialog);
  QPointer<ProductsPageController> page = page_;
  dialog->setAfterImport([page] { return reloadAfterImport(page); });
  Task<QVariant> shown = services->ui().showDialog(
      QStringLiteral("ImportProductsDialog"), {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(dialog)}});
  (void)co_await shown;
  if (guard) guard->close();
}

}  // namespace rv
