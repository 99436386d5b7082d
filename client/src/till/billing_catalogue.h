#pragma once
// The product side of a billing layout: the category chips with their counts,
// the selected chip, the search text and the products they leave visible.
//
// Everything comes from the catalogue caches (categories, all products and the
// shop's most-ordered products, fetched side by side), so switching chips and
// typing a search never reach the server. Two chips are made here and stand
// first: "Most Ordered" ("most_ordered") and "All Products" or "All"
// ("all_products"). Inactive products are never visible; the "All" count
// still counts them. The visible list is worked out again only when the
// products, the chip or the search change, never because the cart changed;
// a change of the search removes and inserts only the products it hides or
// shows, so a grid keeps the cards it already built.
//
// A load where every attempt failed says "Couldn't load products" (`error`)
// and `retry()` loads again past the caches: a failed load is never shown as
// an empty menu.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include "till/billing_layout_contract.h"
#include "models/product.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

class BillingCatalogue : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
  // "cafeteria": the search matches names without regard to case, or the
  // barcode as typed; "retail": the trimmed search matches names only.
  Q_PROPERTY(QString searchStyle READ searchStyle WRITE setSearchStyle NOTIFY changed)
  // The label of the "all_products" chip ("All Products" or "All").
  Q_PROPERTY(QString allLabel READ allLabel WRITE setAllLabel NOTIFY changed)
  // Load attempts, 2 s apart.
  Q_PROPERTY(int attempts READ attempts WRITE setAttempts NOTIFY changed)
  // One map per chip: {id, name, imageUrl (https only, else ""), count}.
  // Each change says only what changed: the chip strip is not built again
  // because the search or the chip changed.
  Q_PROPERTY(QVariantList categories READ categories NOTIFY categoriesChanged)
  Q_PROPERTY(QString selectedId READ selectedId WRITE setSelectedId NOTIFY selectedIdChanged)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  Q_PROPERTY(QAbstractListModel* products READ products CONSTANT)
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY statusChanged)
  Q_PROPERTY(QString error READ error NOTIFY statusChanged)
 public:
  static constexpr int kRetryMs = 2000;
  explicit BillingCatalogue(QObject* parent = nullptr);

  AppServices* services() const { return services_; }
  // Setting the services starts the load.
  void setServices(AppServices* services);
  const QString& searchStyle() const { return searchStyle_; }
  void setSearchStyle(const QString& style);
  const QString& allLabel() const { return allLabel_; }
  void setAllLabel(const QString& label);
  int attempts() const { return attempts_; }
  void setAttempts(int attempts);
  const QVariantList& categories() const { return categories_; }
  const QString& selectedId() const { return selectedId_; }
  void setSelectedId(const QString& id);
  const QString& query() const { return query_; }
  void setQuery(const QString& query);
  QAbstractListModel* products() const { return visibleModel_; }
  int count() const { return visibleModel_->rowCount(); }
  bool loading() const { return loading_; }
  const QString& error() const { return error_; }
  // The visible products, in order.
  QList<POSProduct> visible() const;

  // Loads past the caches (the Retry after a failed load).
  Q_INVOKABLE void retry() { load(true).detach(); }
  Task<void> load(bool forceRefresh = false);

  // Whether a product shows for a search (exposed for tests).
  static bool matches(const POSProduct& product, const QString& query, const QString& searchStyle);

 signals:
  void servicesChanged();
  void changed();
  void categoriesChanged();
  void selectedIdChanged();
  void queryChanged();
  void countChanged();
  void statusChanged();
  void loaded();

 private:
  // The chip's active products (and their search keys) after a load or another chip.
  void rebuild();
  // The visible rows of the chip's products for the search.
  QList<qsizetype> matchingRows() const;

  QPointer<AppServices> services_;
  QString searchStyle_ = QStringLiteral("cafeteria");
  QString allLabel_ = QStringLiteral("All Products");
  int attempts_ = 3;
  QList<POSCategory> shopCategories_;
  QList<POSProduct> all_;
  QList<POSProduct> mostOrdered_;
  QVariantList categories_;
  QString selectedId_ = QStringLiteral("most_ordered");
  QString query_;
  // The products of the chip, with each name in lower case and each barcode
  // worked out once, so a keystroke only compares texts.
  QList<POSProduct> base_;
  QStringList baseNames_;
  QStringList baseBarcodes_;
  ProductListModel* visibleModel_ = nullptr;
  bool loading_ = false;
  QString error_;
  int generation_ = 0;
};

}  // namespace rv
