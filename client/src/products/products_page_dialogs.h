#pragma once
// The products page's ways into its two catalogue-wide dialogs: bulk actions
// and the workbook import. Kept beside the page's controller so that the page
// only places the two buttons; after an import the page's products and
// categories are fetched again before the dialog shows its result.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

class ProductsPageController;

class ProductsPageDialogs : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY wiringChanged)
  Q_PROPERTY(QObject* page READ page WRITE setPage NOTIFY wiringChanged)
 public:
  explicit ProductsPageDialogs(QObject* parent = nullptr) : QObject(parent) {}
  AppServices* services() const { return services_; }
  void setServices(AppServices* services) {
    services_ = services;
    emit wiringChanged();
  }
  QObject* page() const;
  void setPage(QObject* page);

  Q_INVOKABLE void openBulkActions() { openBulkActionsTask().detach(); }
  Q_INVOKABLE void openImport() { openImportTask().detach(); }
  Task<void> openBulkActionsTask();
  Task<void> openImportTask();

 signals:
  void wiringChanged();

 private:
  QPointer<AppServices> services_;
  QPointer<ProductsPageController> page_;
};

}  // namespace rv
