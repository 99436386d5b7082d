#pragma once
// The main window's state: the side menu's pages (the navigator's registered
// menu pages this staff member may open: the Reports entry only for staff who
// may read a report), the selected page, which it opens on the navigator's
// page stack, and the hand-over of orders to the billing page. Other pages and the pickup and delivery board ask the
// window to bill an order, open a table's order or start a new order; the
// window holds it, selects Billing, and the billing page reports it taken.
//
// The selection is a position in the page list, so when the Reports entry
// comes or goes the same position stays selected (moved to the last page
// when it falls past the end).
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <optional>

#include "till/billing.h"
#include "models/customer.h"
#include "models/dining.h"
#include "models/order.h"
#include "models/order_type.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

class SessionController;

class MainWindowController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(QVariantList pages READ pages NOTIFY pagesChanged)
  Q_PROPERTY(int selectedIndex READ selectedIndex WRITE select NOTIFY selectionChanged)
  Q_PROPERTY(QString selectedPageId READ selectedPageId NOTIFY selectionChanged)
  Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY selectionChanged)
  Q_PROPERTY(int morePageGeneration READ morePageGeneration NOTIFY selectionChanged)
  Q_PROPERTY(bool hasHeldTableOrder READ hasHeldTableOrder NOTIFY handOverChanged)
  Q_PROPERTY(bool hasHeldOrder READ hasHeldOrder NOTIFY handOverChanged)
  Q_PROPERTY(bool canReadCallerId READ canReadCallerId NOTIFY pagesChanged)
  // The billing layout in use is drawn edge to edge (the cafeteria layout with its cart drawer).
  Q_PROPERTY(bool billingHasDrawer READ billingHasDrawer NOTIFY pagesChanged)
  // The online-order notifications (their `changeCount`), handed to the pickup and delivery board.
  Q_PROPERTY(QObject* onlineOrderChanges READ onlineOrderChanges NOTIFY servicesChanged)
 public:
  struct Page {
    QString id;
    QString label;
    QString icon;
  };
  explicit MainWindowController(QObject* parent = nullptr);
  // Takes its caller-ID holder back from a billing page that outlives the window for a moment.
  ~MainWindowController() override;

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);

  const QList<Page>& pageList() const { return pages_; }
  QVariantList pages() const;
  int selectedIndex() const { return selected_; }
  QString selectedPageId() const { return selected_ < pages_.size() ? pages_[selected_].id : QString(); }
  QString selectedTitle() const;
  int morePageGeneration() const { return moreGeneration_; }

  // A tap on a side-menu entry.
  Q_INVOKABLE void select(int index);
  Q_INVOKABLE void selectPage(const QString& id);
  // The window's first appearance after a sign-in: the selected page opens, then the
  // entry initialisation and the shift check start, not awaited.
  Q_INVOKABLE void firstAppearance();
  // The permissions of the signed-in staff member changed (the page list follows).
  Q_INVOKABLE void refreshPages();

  // Hand-over to billing: each selects Billing.
  void billOrder(OrderModel order);
  void openTableOrder(TableOrder order);
  Q_INVOKABLE void startNewOrder(int orderType);
  const std::optional<TableOrder>& heldTableOrder() const { return heldTableOrder_; }
  const std::optional<OrderModel>& heldOrder() const { return heldOrder_; }
  bool hasHeldTableOrder() const { return heldTableOrder_.has_value(); }
  bool hasHeldOrder() const { return heldOrder_.has_value(); }
  Q_INVOKABLE void tableOrderConsumed();
  Q_INVOKABLE void orderConsumed();

  // Caller ID: the billing page's entry points and the four actions of the header's button.
  CallerIdBillingTarget& billingTarget() { return billingTarget_; }
  bool canReadCallerId() const;
  bool billingIdle() const;
  // `manual`: the user picked the call by hand. `ready` tells whether the
  // window can take a call now (shown, nothing over it, app in the foreground).
  Task<bool> selectCallerCustomer(POSCustomer customer, bool manual);
  Task<bool> preparePhoneOrder();
  Q_INVOKABLE void openCallerIdSettings();
  bool billingHasDrawer() const;
  QObject* onlineOrderChanges() const;
  // The billing page, when shown: it takes the held orders and fills the caller-ID holder.
  Q_INVOKABLE void attachBilling(QObject* billing);
  void setReadyCheck(std::function<bool()> ready) { ready_ = std::move(ready); }
  // A message for the window's message bar, which stays until closed (a page's failures the user must see).
  Q_INVOKABLE void showMessage(const QString& text) { emit messageRequested(text); }

 signals:
  void servicesChanged();
  void pagesChanged();
  void selectionChanged();
  void handOverChanged();
  void messageRequested(const QString& text);

 private:
  std::optional<AppUser> user() const;
  void rebuildPages();
  // Replaces the navigator's stack with the selected page (built afresh).
  void openSelected();
  int indexOf(const QString& id) const;
  bool mayTakeCalls() const;

  QPointer<AppServices> services_;
  QList<Page> pages_;
  int selected_ = 0;
  bool firstSelectionDone_ = false;
  bool appeared_ = false;
  int moreGeneration_ = 0;
  std::optional<TableOrder> heldTableOrder_;
  std::optional<OrderModel> heldOrder_;
  CallerIdBillingTarget billingTarget_;
  std::function<bool()> ready_ = [] { return true; };
  QMetaObject::Connection sessionConnection_;
  QMetaObject::Connection menuConnection_;
  QPointer<Billing> billing_;
  void handOverToBilling();
};

}  // namespace rv
