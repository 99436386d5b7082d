#pragma once
// The barcode generator page (a module of the More page, retail shops only):
// the products that have a barcode, searched by name or barcode; a row opens
// the product barcode dialog. The list is loaded once, through the catalogue
// cache, when the page is given its services.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include "models/product.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

class BarcodeGeneratorController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  // Kept without surrounding blanks and lower-cased.
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
  // {name, barcode} of each product shown, in the order received.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
 public:
  using QObject::QObject;
  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  bool loading() const { return loading_; }
  bool failed() const { return failed_; }
  QString query() const { return query_; }
  void setQuery(const QString& text);
  QVariantList rows() const;
  QString emptyText() const;

  Task<void> load();

 signals:
  void servicesChanged();
  void changed();

 private:
  QPointer<AppServices> services_;
  bool started_ = false;
  bool loading_ = false;
  bool failed_ = false;
  QString query_;
  QList<POSProduct> products_;
};

}  // namespace rv
