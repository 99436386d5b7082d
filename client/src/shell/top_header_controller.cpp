/*
 * Turns the state of the session, the services and the main box into the header's labels, colours
 * and button states, and starts the header's actions as detached tasks. Most getters work out
 * their answer at each call, while the online-order count is stored here between reads. One shared
 * signal, changed, announces everything, so the setters relay the session's signals into it. The
 * count has its own path: setServices arms it and reads at once, later order events pass through
 * the debounce timer, and refreshCount stores the answer only if the arming is still the same.
 */
#include "shell/top_header_controller.h"

#include "db/main_db.h"
#include "posapi/pos_online_orders.h"
#include "posapi/pos_orders.h"
#include "services/online_order_notifications.h"
#include "services/till_printing.h"
#include "models/business_terms.h"
#include "theme/theme.h"

namespace rv {

namespace {
const QColor kAmber = Theme::attention();
const QColor kRed = Theme::dangerBright();
const QColor kGreen = Theme::successBright();
}  // namespace

TopHeaderController::TopHeaderController(QObject* parent) : QObject(parent) {
  debounce_.setSingleShot(true);
  debounce_.setInterval(kCountDebounceMs);
  connect(&debounce_, &QTimer::timeout, this, [this] { refreshCount().detach(); });
}

void TopHeaderController::setServices(AppServices* s) {
  // Setting the same services again must stop here, or the signal would be connected twice and the
  // count armed anew.
  if (services_ == s) return;
  if (notifications_) disconnect(notifications_, nullptr, this, nullptr);
  services_ = s;
  notifications_ = s ? s->find<OnlineOrderNotificationService>() : nullptr;
  // Every online-order event and reconciliation may change the inbox's count.
  if (notifications_)
    connect(notifications_, &OnlineOrderNotificationService::changeCountChanged, this,
            &TopHeaderController::onlineOrdersChanged);
  // The backup setting is read at this moment only; a later change reaches the count through
  // setCountEnabled. With null services the count can still be armed, but refreshCount then
  // returns without reading.
  setCountEnabled(DB::isOpen() && MainDB::backupEnabled());
  emit changed();
}

void TopHeaderController::setSession(SessionController* s) {
  if (session_ == s) return;
  if (session_) disconnect(session_, nullptr, this, nullptr);
  session_ = s;
  if (s) {
    // The list deduces a single type, so a signal added here must have the same signature as the
    // others.
    for (auto signal : {&SessionController::sessionChanged, &SessionController::flagsChanged,
                        &SessionController::syncStatusChanged, &SessionController::backupChanged}) {
      connect(s, signal, this, &TopHeaderController::changed);
    }
  }
  emit changed();
}

QString TopHeaderController::pickupLabel() const { return BusinessTerms::pickupFor() + QStringLiteral(" & Delivery"); }

// The order of the tests decides: work in progress hides an older error, so a sync that failed
// before and is running again shows amber, not red. A session without any status yet counts as
// red.
QColor TopHeaderController::syncColor() const {
  if (!session_) return kRed;
  if (session_->configRefreshInProgress()) return kAmber;
  const std::optional<PosSyncStatus>& s = session_->syncStatus();
  if (!s) return kRed;
  if (s->inProgress) return kAmber;
  if (s->lastError && !s->lastError->isEmpty()) return kRed;
  return kGreen;
}

bool TopHeaderController::syncBusy() const {
  if (!session_) return false;
  const std::optional<PosSyncStatus>& s = session_->syncStatus();
  return session_->configRefreshInProgress() || (s && s->inProgress);
}

QString TopHeaderController::syncTooltip() const {
  if (!session_) return {};
  return session_->syncStatusLabel() + QLatin1Char('\n') + session_->syncStatusDetail();
}

bool TopHeaderController::backupOn() const { return DB::isOpen() && MainDB::backupEnabled(); }

bool TopHeaderController::backupAttention() const {
  return !backupOn() || (session_ && session_->backupError() && !session_->backupError()->isEmpty());
}

QString TopHeaderController::backupTooltip() const {
  if (!backupOn()) return QStringLiteral("Backup off\nCloud backup is turned off for this shop");
  QString detail;
  // A running backup is shown before an earlier error, which may be out of date once the new run
  // ends.
  if (backupRunning()) detail = QStringLiteral("Backup in progress");
  else if (session_ && session_->backupError() && !session_->backupError()->isEmpty()) detail = *session_->backupError();
  else detail = QStringLiteral("Run cloud backup now");
  return (session_ ? session_->backupStatusLabel() : QString()) + QLatin1Char('\n') + detail;
}

QString TopHeaderController::staffName() const {
  if (session_ && session_->currentUser()) return session_->currentUser()->name;
  return QStringLiteral("Staff");
}

QString TopHeaderController::staffRole() const {
  if (session_ && session_->currentUser()) return session_->currentUser()->role.toUpper();
  return {};
}

QString TopHeaderController::avatarLetter() const {
  const QString name = staffName();
  return name.isEmpty() ? QStringLiteral("S") : name.left(1).toUpper();
}

QString TopHeaderController::callerIdIdentity() const {
  const std::optional<AppUser> staff = services_ ? services_->currentStaff() : std::nullopt;
  if (!staff) return {};
  const std::optional<qint64> account = DB::isOpen() ? MainDB::licenseNumber() : std::nullopt;
  // The account falls back to 0 when the box is closed or holds no licence number, so staff id
  // "ab" gives "ab:0" and the identity still changes with the person.
  return staff->id + u':' + QString::number(account.value_or(0));
}

void TopHeaderController::refreshConfigs() {
  if (session_ && !session_->configRefreshInProgress()) session_->manualRefreshConfigs().detach();
}

void TopHeaderController::runBackup() {
  // canRunBackup also covers a null session, so it must come before the pointer is used.
  if (canRunBackup()) session_->runManualBackup().detach();
}

void TopHeaderController::openDrawer() {
  if (services_) services_->api<ReportPrinting>().openDrawer().detach();
}

void TopHeaderController::logout() {
  if (session_ && !session_->logoutInProgress()) session_->logout(false).detach();
}

void TopHeaderController::onlineOrdersChanged() {
  if (!countEnabled_) return;
  debounce_.start();  // a burst of changes gives one read, after the last of them
}

void TopHeaderController::setCountEnabled(bool on) {
  // The generation moves at every call, even from on to on, so a read already under way can no
  // longer store its answer. Stopping the timer likewise drops a read that was still waiting.
  ++armGeneration_;
  debounce_.stop();
  countEnabled_ = on;
  if (on) refreshCount().detach();
  emit changed();
}

Task<void> TopHeaderController::refreshCount() {
  if (!services_ || !countEnabled_) co_return;
  const quint64 generation = armGeneration_;
  try {
    PosOnlineOrders online(services_->transport(), services_->api<PosOrders>());
    const QList<OnlineOrder> inbox = co_await online.list(QStringLiteral("inbox"));
    // The count may have been disarmed or armed again during the wait. Testing countEnabled_ alone
    // would miss off followed by on, and a stale answer would be stored.
    if (generation != armGeneration_) co_return;
    count_ = int(inbox.size());
    emit changed();
  } catch (const TaskAbandoned&) {
    // Passed on so that the catch-all below does not swallow the abandonment as if it were a
    // failed read.
    throw;
  } catch (...) {
    // The last good count stays.
  }
}

}  // namespace rv
