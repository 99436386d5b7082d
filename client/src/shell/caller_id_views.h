#pragma once
// The caller-ID button in the header and its recent-calls popover.
//
// The button runs the app's call watcher while the app is in the foreground
// and hands each batch to the announcer (badge, ringing, the one automatic
// start of an answered call from a known customer). Pressing it opens the
// popover under it; the popover closes with a customer for a phone order, or
// with one of its two actions (a new phone order, the caller-ID settings),
// which the button passes to the main window.
//
// The popover lists the newest calls 50 at a time and lets the cashier start
// an order for a known caller or link an unknown caller's number to a
// customer first. Every step that waits checks again that the popover is
// still shown, that the same staff member is signed in with the same rights,
// and that the account has not changed, before it acts.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <memory>
#include <optional>

#include "shell/main_window_controller.h"
#include "services/app_services.h"
#include "services/caller_id_announcer.h"
#include "services/caller_id_watcher.h"
#include "utils/task.h"

namespace rv {

class AssetSound;

class RecentCallsController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the button")
  // Its own signal: the list view rebuilds every row when the list changes, so
  // busy, loading and session changes must not hand it a new list.
  Q_PROPERTY(QVariantList calls READ calls NOTIFY callsChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool allowed READ allowed NOTIFY changed)
  Q_PROPERTY(bool mayWriteOrders READ mayWriteOrders NOTIFY changed)
  Q_PROPERTY(bool mayWriteCustomers READ mayWriteCustomers NOTIFY changed)
  Q_PROPERTY(bool mayManageSettings READ mayManageSettings NOTIFY changed)
 public:
  static constexpr int kPageSize = 50;
  RecentCallsController(AppServices& services, QString userId, std::optional<qint64> accountId,
                        QObject* parent = nullptr);

  // Set by the popover's view: while false (closed, or something lies over it) nothing is applied.
  void setShown(std::function<bool()> shownAndOnTop) { shown_ = std::move(shownAndOnTop); }

  QVariantList calls() const;
  bool loading() const { return loading_; }
  bool hasMore() const { return hasMore_; }
  bool failed() const { return failed_; }
  bool busy() const { return busy_; }
  bool allowed() const;
  bool mayWriteOrders() const;
  bool mayWriteCustomers() const;
  bool mayManageSettings() const;
  const QList<CallerIdCall>& callList() const { return calls_; }

  Q_INVOKABLE void reload() { load(false).detach(); }
  Q_INVOKABLE void loadOlder() { load(true).detach(); }
  Q_INVOKABLE void retry() { load(loadingOlder_).detach(); }
  // "Start order" or "Choose customer" for the call at `index`.
  Q_INVOKABLE void choose(int index) { chooseTask(index).detach(); }
  // "Add customer" for an unknown caller: the add-customer form with the
  // call's number; the customer saved there is linked and chosen.
  Q_INVOKABLE void addCustomer(int index) { chooseTask(index, true).detach(); }
  Task<void> load(bool older);
  Task<void> chooseTask(int index, bool addNew = false);

 signals:
  void changed();
  void callsChanged();
  // The popover closes with this customer (its JSON map) as its result.
  void chosen(const QVariantMap& customer);

 private:
  bool holds(const QString& permission) const;
  bool stillShown() const { return !shown_ || shown_(); }
  AppServices& services_;
  QString userId_;
  std::optional<qint64> accountId_;
  std::function<bool()> shown_;
  QList<CallerIdCall> calls_;
  bool loading_ = true, hasMore_ = false, failed_ = false, loadingOlder_ = false, busy_ = false;
  int generation_ = 0;
};

class CallerIdButtonController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(rv::MainWindowController* mainWindow READ mainWindow WRITE setMainWindow NOTIFY changed)
  Q_PROPERTY(int newCallCount READ newCallCount NOTIFY changed)
  Q_PROPERTY(bool ringing READ ringing NOTIFY changed)
  Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
  Q_PROPERTY(bool popoverOpen READ popoverOpen NOTIFY changed)
 public:
  static constexpr const char* kFinishFirst = "Finish or clear the current order first.";
  static constexpr const char* kSelectAgain = "Finish or clear the current order, then select the call again.";
  explicit CallerIdButtonController(QObject* parent = nullptr);
  ~CallerIdButtonController() override;

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  MainWindowController* mainWindow() const { return mainWindow_; }
  void setMainWindow(MainWindowController* w);

  int newCallCount() const { return announcer_ ? announcer_->newCallCount() : 0; }
  bool ringing() const { return announcer_ && announcer_->ringing(); }
  QString tooltip() const { return announcer_ ? announcer_->tooltip() : QStringLiteral("Call history"); }
  bool popoverOpen() const { return popoverOpen_; }
  CallerIdAnnouncer* announcer() const { return announcer_.get(); }
  CallerIdWatcher* watcher() const { return watcher_.get(); }

  // The button's rectangle and the window's size, in window coordinates.
  Q_INVOKABLE void openHistory(qreal x, qreal y, qreal width, qreal height, qreal windowWidth, qreal windowHeight);
  Task<void> openHistoryTask(QRectF button, QSizeF window);
  void setForeground(bool foreground);

 signals:
  void changed();

 private:
  void build();
  bool mayRead() const;
  std::optional<qint64> account() const;
  QPointer<AppServices> services_;
  QPointer<MainWindowController> mainWindow_;
  QString userId_;
  std::unique_ptr<CallerIdAnnouncer> announcer_;
  std::unique_ptr<CallerIdWatcher> watcher_;
  AssetSound* sound_ = nullptr;
  bool popoverOpen_ = false;
  bool foreground_ = false;
};

}  // namespace rv
