#pragma once
// The top header's state: the sync and backup status buttons (colour, motion,
// tooltip, enabled) from the session controller, the pickup and delivery
// button with its count of new online orders, the cash drawer and the staff
// member's menu.
//
// The count is armed only while cloud backup is enabled (the online-order
// inbox needs the cloud account): it is read at once and then again 300 ms
// after the last of a burst of online-order changes; a failed read keeps the
// last count, and an answer that arrives after disarming is dropped.
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "services/session_controller.h"
#include "services/app_services.h"
#include "services/online_order_notifications.h"
#include "utils/task.h"

namespace rv {

class TopHeaderController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(rv::SessionController* session READ session WRITE setSession NOTIFY changed)
  Q_PROPERTY(QString pickupLabel READ pickupLabel NOTIFY changed)
  Q_PROPERTY(int pickupCount READ pickupCount NOTIFY changed)
  Q_PROPERTY(bool countEnabled READ countEnabled NOTIFY changed)
  Q_PROPERTY(QColor syncColor READ syncColor NOTIFY changed)
  Q_PROPERTY(bool syncBusy READ syncBusy NOTIFY changed)
  Q_PROPERTY(QString syncTooltip READ syncTooltip NOTIFY changed)
  Q_PROPERTY(bool backupOn READ backupOn NOTIFY changed)
  Q_PROPERTY(bool backupAttention READ backupAttention NOTIFY changed)
  Q_PROPERTY(QString backupTooltip READ backupTooltip NOTIFY changed)
  Q_PROPERTY(bool backupRunning READ backupRunning NOTIFY changed)
  Q_PROPERTY(bool canRunBackup READ canRunBackup NOTIFY changed)
  Q_PROPERTY(QString staffName READ staffName NOTIFY changed)
  Q_PROPERTY(QString staffRole READ staffRole NOTIFY changed)
  Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY changed)
  Q_PROPERTY(bool signingOut READ signingOut NOTIFY changed)
  // "<staff id>:<account>", empty while nobody is signed in: the caller-ID button's identity.
  Q_PROPERTY(QString callerIdIdentity READ callerIdIdentity NOTIFY changed)
 public:
  static constexpr int kCountDebounceMs = 300;

  explicit TopHeaderController(QObject* parent = nullptr);

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  SessionController* session() const { return session_; }
  void setSession(SessionController* s);

  QString pickupLabel() const;
  int pickupCount() const { return count_; }
  bool countEnabled() const { return countEnabled_; }
  QColor syncColor() const;
  bool syncBusy() const;
  QString syncTooltip() const;
  bool backupOn() const;
  bool backupAttention() const;
  QString backupTooltip() const;
  bool backupRunning() const { return session_ && session_->backupRunning(); }
  bool canRunBackup() const { return session_ && session_->canRunBackup(); }
  QString staffName() const;
  QString staffRole() const;
  QString avatarLetter() const;
  bool signingOut() const { return session_ && session_->logoutInProgress(); }
  QString callerIdIdentity() const;

  Q_INVOKABLE void refreshConfigs();
  Q_INVOKABLE void runBackup();
  Q_INVOKABLE void openDrawer();
  Q_INVOKABLE void logout();
  // The online-order inbox may have changed (an event or a reconciliation).
  Q_INVOKABLE void onlineOrdersChanged();
  // Arms or disarms the count (the backup setting changed, the header went away).
  void setCountEnabled(bool on);
  Task<void> refreshCount();

 signals:
  void changed();

 private:
  QPointer<AppServices> services_;
  QPointer<SessionController> session_;
  QPointer<OnlineOrderNotificationService> notifications_;
  int count_ = 0;
  bool countEnabled_ = false;
  quint64 armGeneration_ = 0;
  QTimer debounce_;
};

}  // namespace rv
