/*
 * Loads the staff who may sign in, keeps one of them selected with the PIN typed so far, and
 * passes both to the session. A load needs the services and no sign-in under way; otherwise it is
 * remembered and started by whichever of the two setters or session signals clears the way. Each
 * load takes a new generation number and compares it after every wait, so an overtaken load leaves
 * the page alone. Changing the selected member clears the PIN, because the digits belong to one
 * person.
 */
#include "shell/login_page_controller.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

#include "configs/store_configs.h"
#include "posapi/app_user_db.h"
#include "posapi/pos_staff.h"
#include "services/auth_repository.h"
#include "services/ui_service.h"
#include "utils/app_clock.h"
#include "utils/debug_log.h"
#include "utils/errors.h"

namespace rv {

LoginPageController::LoginPageController(QObject* parent) : QObject(parent) {
  // Ticks count from construction, not from the full minute: a page made at 09:15:40 moves on to
  // 09:16 at about 09:16:40.
  clockTimer_.setInterval(60000);
  connect(&clockTimer_, &QTimer::timeout, this, [this] {
    clock_ = QDateTime::currentDateTime();
    emit clockChanged();
  });
  clockTimer_.start();
}

void LoginPageController::setSession(SessionController* s) {
  if (session_ == s) return;
  if (session_) session_->disconnect(this);
  session_ = s;
  if (s) {
    connect(s, &SessionController::flagsChanged, this, &LoginPageController::activeChanged);
    connect(s, &SessionController::flagsChanged, this, [this] {
      if (!deferredLoad_ || signingIn()) return;
      // The request is taken out before the load starts, because loadUsersTask() stores it again
      // if the services are still missing; clearing it afterwards could lose it.
      const bool force = *deferredLoad_;
      deferredLoad_.reset();
      loadUsers(force);
    });
  }
  emit sessionChanged();
  emit activeChanged();
  // With the services not yet set this only records a deferred load, which setServices() then
  // runs. The two setters may therefore be called in either order.
  if (s) loadUsers(false);
}

void LoginPageController::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  emit servicesChanged();
  if (!s || !deferredLoad_ || signingIn()) return;
  const bool force = *deferredLoad_;
  deferredLoad_.reset();
  loadUsers(force);
}

bool LoginPageController::active() const { return selected_.has_value() && !signingIn(); }

QVariantList LoginPageController::staffVariant() const {
  QVariantList out;
  for (const auto& u : staff_) out.append(QVariant::fromValue(u));
  return out;
}

void LoginPageController::setPin(const QString& pin) {
  if (pin == pin_) return;
  pin_ = pin;
  emit pinChanged();
  // A changed PIN also clears the message, so code that wants both must set the PIN first and the
  // message second.
  setPinMessage({});
}

void LoginPageController::setPinMessage(const QString& m) {
  if (m == pinMessage_) return;
  pinMessage_ = m;
  emit pinMessageChanged();
}

void LoginPageController::setLoadFlags(bool loading, bool refreshing) {
  if (loading == loading_ && refreshing == refreshing_) return;
  loading_ = loading;
  refreshing_ = refreshing;
  emit loadStateChanged();
}

QString LoginPageController::clockText() const {
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(clock_.time(), QString::fromUtf8("hh:mm AP"));
}

QString LoginPageController::shopLine() const {
  return shopLineOf(StoreConfigs::storeName(), StoreConfigs::licenseName());
}

QString LoginPageController::shopLineOf(const QString& storeName, const QString& accountName) {
  QString line = storeName.trimmed();
  if (line.isEmpty()) line = QString::fromUtf8("Your store");
  // A branch is mostly named after its shop ("Demo Cafe - Main Street" of "Demo
  // Cafe"): the shop's name is added only when the line does not already say it.
  const QString account = accountName.trimmed();
  // "Main Street" of "Demo Cafe" becomes "Main Street · Demo Cafe". Case is ignored, so "DEMO CAFE
  // Main Street" stays as it is.
  if (!account.isEmpty() && !line.contains(account, Qt::CaseInsensitive))
    line += QString::fromUtf8(" \u00b7 ") + account;
  return line;
}

Task<void> LoginPageController::loadUsersTask(bool forceRefresh) {
  if (signingIn() || !services_) {
    // Without this the page would stay empty until someone refreshes it by hand.
    deferredLoad_ = deferredLoad_.value_or(false) || forceRefresh;
    co_return;
  }
  // From here on any earlier load is out of date and stops at its next check.
  const quint64 g = ++generation_;
  if (!staffMessage_.isEmpty()) {
    staffMessage_.clear();
    emit staffMessageChanged();
  }
  // Each kind of load raises its own flag and leaves the other as it was, since it may have
  // overtaken a load of the other kind. The newest load clears both at the end.
  setLoadFlags(forceRefresh ? loading_ : true, forceRefresh ? true : refreshing_);

  std::optional<QString> failure;
  try {
    const bool healthy = co_await services_->transport().checkHealth();
    if (!healthy)
      throw StaffApiException(QString::fromUtf8("Local POS server is unavailable. Start it and try again."));
    // The services can go away during the health check, so they are tested again before the API is
    // taken from them.
    if (g != generation_ || !services_) co_return;
    PosStaff& api = services_->api<PosStaff>();
    QList<AppUser> list;
    if (forceRefresh) list = co_await AppUserDB::refresh(api);
    else list = co_await AppUserDB::fetchAll(api);
    if (g != generation_) co_return;

    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const AppUser& u) { return u.role == u"delivery_person" || u.status != u"active"; }),
               list.end());
    // Names are compared without case, and a stable sort leaves members with equal names in the
    // order they came.
    std::stable_sort(list.begin(), list.end(),
                     [](const AppUser& a, const AppUser& b) { return a.name.toLower() < b.name.toLower(); });
    // Read after the waits, so a member picked while the list was loading counts as the current
    // one.
    const std::optional<QString> currentId = selected_ ? std::optional<QString>(selected_->id) : std::nullopt;
    const auto chosen = LoginPreferences::preferredStaff(list, currentId);
    // Digits already typed survive a refresh that keeps the same member. Any other outcome,
    // including no member at all, clears them.
    if ((chosen ? chosen->id : QString()) != (selected_ ? selected_->id : QString())) setPin({});
    staff_ = list;
    selected_ = chosen;
    emit staffChanged();
    emit selectionChanged();
    emit activeChanged();
    if (chosen && !signingIn()) emit focusPinRequested();
  } catch (const TaskAbandoned&) {
    // Must come before the catch-all below, which would turn an abandoned task into a failure
    // message.
    throw;
  } catch (const StaffApiException& e) {
    failure = e.message();
  } catch (...) {
    failure = QString::fromUtf8("Unable to load staff from the local POS server.");
  }
  // An overtaken load neither reports its failure nor clears the flags, which now belong to the
  // newer load.
  if (g != generation_) co_return;
  if (failure) {
    staffMessage_ = *failure;
    emit staffMessageChanged();
    // The message under the list shows only while the list is empty: a refresh
    // that fails over a shown list says so in a notice.
    if ((forceRefresh || !staff_.isEmpty()) && services_) services_->ui().notify(NoticeKind::Error, *failure);
  }
  setLoadFlags(false, false);
  if (!failure && !firstLoadReported_) {
    firstLoadReported_ = true;
    DebugLog::write(QString::fromUtf8("[startup] sign-in page ready: %1 staff, %2 ms after start")
                        .arg(staff_.size())
                        .arg(AppClock::sinceStart()));
  }
  if (!failure) emit staffLoaded();
}

void LoginPageController::selectUser(const QString& id) {
  if (signingIn()) return;
  // Pressing the selected member again keeps the digits typed so far.
  if (selected_ && selected_->id == id) return;
  for (const auto& u : staff_) {
    if (u.id != id) continue;
    selected_ = u;
    setPinMessage({});
    setPin({});
    emit selectionChanged();
    emit activeChanged();
    emit focusPinRequested();
    return;
  }
}

void LoginPageController::keypadPress(const QString& key) {
  if (!active()) return;
  // Backspace on an empty PIN is harmless: left(-1) returns the whole string, which is still
  // empty. Unknown keys and a seventh digit change nothing.
  if (key == u"clear") setPin({});
  else if (key == u"backspace") setPin(pin_.left(pin_.size() - 1));
  else if (key.size() == 1 && key[0].isDigit() && pin_.size() < kMaxPinLength) setPin(pin_ + key);
  // Needed besides setPin(), which returns early when the press left the PIN unchanged.
  setPinMessage({});
}

Task<void> LoginPageController::submitTask() {
  if (signingIn() || !session_) co_return;
  const QString pin = pin_.trimmed();
  if (!selected_) {
    setPinMessage(QString::fromUtf8("Select a staff member first."));
    co_return;
  }
  // Four to six digits pass, so "123" and "1234567" are turned down here without asking the
  // session.
  static const QRegularExpression kPin(QString::fromUtf8("^\\d{4,6}$"));
  if (!kPin.match(pin).hasMatch()) {
    setPinMessage(QString::fromUtf8("Enter your 4\u20136 digit PIN."));
    emit focusPinRequested();
    co_return;
  }
  emit releaseFocusRequested();
  setPinMessage({});
  std::optional<QString> failure;
  try {
    // After a successful sign-in nothing more is touched here, as the page may be on its way out
    // by then.
    co_await session_->login(selected_->id, pin);
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = failureText(std::current_exception());
  }
  if (failure) {
    // The PIN goes first, because clearing it also wipes the message.
    setPin({});
    setPinMessage(*failure);
    emit focusPinRequested();
  }
}

}  // namespace rv
