/*
 * Holds one list of products fetched through the catalogue cache and filters it in memory whenever
 * rows is read, so a search needs no further fetch. Loading, failure and query changes are all
 * announced by the same changed signal.
 */
#include "labels/barcode_generator_controller.h"

#include "posapi/app_cache.h"
#include "services/billing_stores.h"

namespace rv {

void BarcodeGeneratorController::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  emit servicesChanged();
  // started_ is not reset, so setting other services later does not load again.
  if (s && !started_) {
    started_ = true;
    load().detach();
  }
}

Task<void> BarcodeGeneratorController::load() {
  loading_ = true;
  failed_ = false;
  emit changed();
  try {
    products_ = co_await services_->api<BillingStores>().cache().getProducts();
  } catch (const TaskAbandoned&) {
    // Rethrown ahead of the catch-all, so an abandoned load is not marked failed and touches no
    // member afterwards.
    throw;
  } catch (...) {
    failed_ = true;
  }
  loading_ = false;
  emit changed();
}

void BarcodeGeneratorController::setQuery(const QString& text) {
  const QString query = text.trimmed().toLower();
  if (query_ == query) return;
  query_ = query;
  emit changed();
}

QVariantList BarcodeGeneratorController::rows() const {
  QVariantList rows;
  for (const POSProduct& p : products_) {
    const QString barcode = p.resolvedBarcode();
    if (barcode.isEmpty()) continue;
    // query_ is already lower-cased, so only the product's side is converted.
    if (!query_.isEmpty() && !p.name.toLower().contains(query_) && !barcode.toLower().contains(query_)) continue;
    rows.append(QVariantMap{{QStringLiteral("name"), p.name}, {QStringLiteral("barcode"), barcode}});
  }
  return rows;
}

QString BarcodeGeneratorController::emptyText() const {
  return query_.isEmpty() ? QStringLiteral("No products have a barcode yet.") : QStringLiteral("No matching products found.");
}

}  // namespace rv
