#pragma once
// The product details dialog: one product of a list with its identity, three
// tabs (overview, sales, stock history), paging through the list it was picked
// from, the editor, Duplicate, the billing switch and turning stock tracking on.
//
// The dialog keeps its own newest version of every product changed in it (the
// overrides) and tells the opener of each change, copy and deletion through
// the three callbacks; it stores nothing elsewhere. The tabs are made afresh
// whenever another product is shown, so no figure of one product is shown for
// the next; a newer version of the same product keeps its loaded figures.
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>

#include "models/product.h"
#include "products/product_details_tabs.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

struct ProductDetailsCallbacks {
  std::function<void(const POSProduct&)> onChanged;
  std::function<void(const POSProduct&)> onCreated;
  std::function<void(const QString&)> onDeleted;
};

class ProductDetailsController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("opened by viewProduct")
  Q_PROPERTY(QString positionText READ positionText NOTIFY changed)
  Q_PROPERTY(bool paging READ paging NOTIFY changed)
  Q_PROPERTY(bool canPrevious READ canPrevious NOTIFY changed)
  Q_PROPERTY(bool canNext READ canNext NOTIFY changed)
  Q_PROPERTY(bool copyShown READ copyShown NOTIFY changed)
  Q_PROPERTY(bool canCreate READ canCreate NOTIFY changed)
  Q_PROPERTY(bool canUpdate READ canUpdate NOTIFY changed)
  Q_PROPERTY(bool duplicating READ duplicating NOTIFY changed)
  Q_PROPERTY(bool trackingStock READ trackingStock NOTIFY changed)
  Q_PROPERTY(QString productId READ productId NOTIFY changed)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(QString initials READ initials NOTIFY changed)
  Q_PROPERTY(QColor tintBackground READ tintBackground NOTIFY changed)
  Q_PROPERTY(QColor tintForeground READ tintForeground NOTIFY changed)
  Q_PROPERTY(QString imageUrl READ imageUrl NOTIFY changed)
  Q_PROPERTY(QString categoryName READ categoryName NOTIFY changed)
  Q_PROPERTY(QColor categoryColor READ categoryColor NOTIFY changed)
  Q_PROPERTY(QString optionsText READ optionsText NOTIFY changed)
  Q_PROPERTY(QString barcodeText READ barcodeText NOTIFY changed)
  Q_PROPERTY(int tab READ tab WRITE selectTab NOTIFY changed)
  Q_PROPERTY(int shownTab READ shownTab NOTIFY changed)
  Q_PROPERTY(bool stockTabOffered READ stockTabOffered NOTIFY changed)
  Q_PROPERTY(QObject* overview READ overview NOTIFY tabsChanged)
  Q_PROPERTY(QObject* sales READ sales NOTIFY tabsChanged)
  Q_PROPERTY(QObject* stock READ stock NOTIFY tabsChanged)
 public:
  ProductDetailsController(AppServices& services, QList<POSCategory> categories, POSProduct product,
                           QList<POSProduct> list, ProductDetailsCallbacks callbacks, QObject* parent = nullptr);
  ~ProductDetailsController() override;

  // The product shown: the copy when there is one, else the list entry, either as last changed here.
  const POSProduct& shown() const;
  int position() const { return position_; }
  QString positionText() const;
  bool paging() const { return list_.size() > 1 && !copy_; }
  bool canPrevious() const { return paging() && position_ > 0; }
  bool canNext() const { return paging() && position_ < list_.size() - 1; }
  bool copyShown() const { return copy_.has_value(); }
  bool canCreate() const;
  bool canUpdate() const;
  bool duplicating() const { return duplicating_; }
  bool trackingStock() const { return trackingStock_; }
  QString productId() const { return shown().id.value_or(QString()); }
  QString name() const { return shown().name; }
  QString initials() const;
  QColor tintBackground() const;
  QColor tintForeground() const;
  QString imageUrl() const { return shown().resolvedImageUrl(); }
  QString categoryName() const;
  QColor categoryColor() const;
  QString optionsText() const;
  // Empty when the identity line leaves the barcode out (an eatery's product without one).
  QString barcodeText() const;
  int tab() const { return tab_; }
  int shownTab() const { return tab_ == 2 && !stockTabOffered() ? 0 : tab_; }
  bool stockTabOffered() const;
  QObject* overview() const;
  QObject* sales() const;
  QObject* stock() const;
  ProductOverviewController* overviewTab() const { return overview_; }
  ProductSalesController* salesTab() const { return sales_; }
  StockHistoryController* stockTab() const { return stock_; }

  Q_INVOKABLE void go(int step);
  void selectTab(int tab);
  // Opens the editor on a tab, and at one of its fields when `openAt` names one (see
  // ProductEditorController::openAt).
  Q_INVOKABLE void startEdit(int editorTab = 0, const QString& openAt = QString()) {
    startEditTask(editorTab, openAt).detach();
  }
  Q_INVOKABLE void setOnBilling(bool active) { setOnBillingTask(active).detach(); }
  Q_INVOKABLE void trackStock() { trackStockTask().detach(); }
  Q_INVOKABLE void duplicate() { duplicateTask().detach(); }
  // A key pressed on the dialog: whether it was taken. Keys reach a focused text field first.
  Q_INVOKABLE bool handleKey(int key, bool textFieldFocused);

  void apply(const POSProduct& p);
  Task<void> startEditTask(int editorTab, QString openAt = QString());
  Task<void> setOnBillingTask(bool active);
  Task<void> trackStockTask();
  Task<void> duplicateTask();
  Task<POSProduct> duplicateProduct(POSProduct source);

 signals:
  void changed();
  void tabsChanged();
  void closeRequested();

 private:
  // Makes the tabs for the shown product when it is another one than before.
  void refreshTabs();
  bool eatery() const { return eatery_; }
  bool tracks(const POSProduct& p) const;

  AppServices& services_;
  QList<POSCategory> categories_;
  QList<POSProduct> list_;
  ProductDetailsCallbacks callbacks_;
  int position_ = 0;
  QHash<QString, POSProduct> overrides_;
  std::optional<POSProduct> copy_;
  mutable POSProduct shownCache_;
  int tab_ = 0;
  bool duplicating_ = false, trackingStock_ = false;
  bool closeAfterEdit_ = false;
  bool eatery_ = false;
  QString tabsFor_;
  bool tabsMade_ = false;
  QPointer<ProductOverviewController> overview_;
  QPointer<ProductSalesController> sales_;
  QPointer<StockHistoryController> stock_;
};

// Opens the details of `product` over `list` (none: a list of that product alone)
// and returns at once; the callbacks tell of every change, copy and deletion.
void viewProduct(AppServices& services, QList<POSCategory> categories, ProductDetailsCallbacks callbacks,
                 POSProduct product, QList<POSProduct> list = {});
Task<void> viewProductTask(AppServices& services, QList<POSCategory> categories, ProductDetailsCallbacks callbacks,
                           POSProduct product, QList<POSProduct> list = {});

}  // namespace rv
