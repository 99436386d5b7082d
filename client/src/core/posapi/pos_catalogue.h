#pragma once
// The catalogue: products with sizes, add-ons, bulk actions, barcodes and
// stock history; categories; tax groups. After each change the product and
// category caches are cleared so the next read goes to the server.
//
// The lists tell "no answer" from "no data": a list that could not be loaded
// raises CatalogueApiException (answered() false when nothing came back)
// instead of reading as empty, so it is never cached as an empty catalogue.
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

#include "models/product.h"
#include "posapi/api_reply.h"
#include "posapi/cache_invalidation.h"
#include "utils/task.h"

namespace rv {

// The product list body (the envelope with the products under `data`):
// products without an account identifier take `fallbackLicenseId`.
QList<POSProduct> parseProductListBody(const QString& body, std::optional<qint64> fallbackLicenseId);

// One page of the products in name order and how many the list it is taken from holds.
struct ProductPage {
  QList<POSProduct> products;
  qint64 total = 0;
};

// One product as the server holds it at this moment (a scan at the till asks).
struct ProductNow {
  bool answered = false;  // the server said what it holds; false: no answer in time, or a fault
  std::optional<POSProduct> product;  // none when the server has no such product
};

class PosProducts {
 public:
  static constexpr int kFirstProductsTimeoutMs = 5000;
  explicit PosProducts(ApiTransport& transport, CacheInvalidation* caches = nullptr)
      : transport_(transport), caches_(caches) {}

  Task<QList<POSProduct>> getAllProducts(std::optional<QString> categoryId = std::nullopt);
  // The first `pageSize` products (at most 100) of the catalogue or of a category, ordered by
  // name, with the count of the whole: what a screen shows while the whole list is on its way.
  // None when no page came (no answer within kFirstProductsTimeoutMs, a refusal, a server
  // without paged products, an answer of another shape): the whole list is then the only
  // source, so nothing is raised.
  Task<std::optional<ProductPage>> getFirstProducts(std::optional<QString> categoryId, int pageSize);
  Task<std::optional<POSProduct>> getProduct(QString id);
  // The product as the server holds it now, waiting at most `timeoutMs`.
  Task<ProductNow> getProductNow(QString id, int timeoutMs);
  // The raw reply; judge it with ApiReply.
  Task<Answer> addProduct(QJsonObject body);
  Task<std::optional<QJsonValue>> updateProduct(QString id, QJsonObject body);
  // The same update, answering the server's reply: a refusal's reason with it.
  Task<ApiReply> updateProductReply(QString id, QJsonObject body);
  Task<Answer> deleteProduct(QString id);
  Task<qint64> deleteProducts(QStringList productIds);
  Task<qint64> setInventoryMode(QStringList productIds, QString mode);
  Task<QMap<QString, QString>> generateMissingBarcodes(QStringList productIds);
  Task<QList<StockMovement>> getStockMovements(QString productId, int limit = 100, int offset = 0);
  Task<Answer> addVariant(QString productId, QJsonObject body);
  Task<Answer> updateVariant(QString variantId, QJsonObject body);
  Task<Answer> deleteVariant(QString variantId);
  Task<Answer> addAddon(QString productId, QJsonObject body);
  Task<Answer> updateAddon(QString addonId, QJsonObject body);
  Task<Answer> deleteAddon(QString addonId);
  Task<Answer> importProducts(QString filePath, std::function<void(qint64, qint64)> progress = {});

 private:
  Task<QJsonObject> bulk(QString path, QJsonObject body, QString fallback);
  void productsChanged();
  ApiTransport& transport_;
  CacheInvalidation* caches_;
};

class PosCategories {
 public:
  explicit PosCategories(ApiTransport& transport, CacheInvalidation* caches = nullptr)
      : transport_(transport), caches_(caches) {}
  Task<QList<POSCategory>> getAllCategories();
  // The category the server stored; none when it gave no answer or no reason.
  // A refusal with a reason (a blank name) raises CatalogueApiException with it.
  Task<std::optional<POSCategory>> addCategory(POSCategory category);
  Task<Answer> updateCategory(POSCategory category);
  Task<Answer> deleteCategory(QString id);

 private:
  void categoriesChanged();
  ApiTransport& transport_;
  CacheInvalidation* caches_;
};

class PosTaxes {
 public:
  explicit PosTaxes(ApiTransport& transport) : transport_(transport) {}
  // The server's groups (stored with their taxes for offline use), else the stored ones.
  Task<QList<TaxGroup>> listTaxGroups();

 private:
  ApiTransport& transport_;
};

}  // namespace rv
