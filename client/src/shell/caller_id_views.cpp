/*
 * Runs the caller-ID button and the recent-calls popover it opens. Once services, a main window
 * and a signed-in staff member are present, the button controller builds an announcer and a
 * watcher that hands it calls while the application is in the foreground. Each popover gets its
 * own list controller, which loads pages of calls and turns a picked call into a customer. The
 * popover's answer returns to the button controller, which passes it to the main window. Staff,
 * account and open dialogs can change during a wait, so permissions and account are checked again
 * afterwards.
 */
#include "shell/caller_id_views.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QLocale>

#include "db/box_store.h"
#include "models/product.h"
#include "posapi/api_reply.h"
#include "posapi/pos_customers.h"
#include "services/asset_sound.h"
#include "services/auth_repository.h"
#include "services/ui_service.h"
#include "theme/theme.h"
#include "utils/errors.h"

namespace rv {

namespace caller_id_views {

// Takes the first character of the first two words, so "anna maria lopez" gives "AM"; a blank name
// gives "?".
QString initials(const QString& name) {
  const QStringList words = name.simplified().split(u' ', Qt::SkipEmptyParts);
  QString out;
  for (int i = 0; i < words.size() && i < 2; ++i) out += words[i].left(1).toUpper();
  return out.isEmpty() ? QStringLiteral("?") : out;
}

// A dialog's result as a map: views hand back script objects, code hands back maps.
QVariantMap mapOf(const QVariant& answer) {
  // A plain string such as "new" gives an empty map, which callers read as nothing picked.
  if (answer.typeId() == QMetaType::QString || !answer.canConvert<QVariantMap>()) return {};
  return answer.toMap();
}

bool holdsPermission(const AppServices& services, const QString& permission) {
  const std::optional<AppUser> staff = services.currentStaff();
  return staff && staff->hasPermission(permission);
}

}  // namespace caller_id_views

// ---- recent calls ----

RecentCallsController::RecentCallsController(AppServices& services, QString userId, std::optional<qint64> accountId,
                                             QObject* parent)
    : QObject(parent), services_(services), userId_(std::move(userId)), accountId_(accountId) {
  // The permission getters look at the current staff on each call, so a session change has to
  // prompt views to read them again.
  connect(&services_.auth(), &AuthRepository::sessionChanged, this, &RecentCallsController::changed);
}

bool RecentCallsController::holds(const QString& permission) const {
  return caller_id_views::holdsPermission(services_, permission);
}

bool RecentCallsController::allowed() const {
  // The account given at construction must still be the configured one. Testing that it has a
  // value comes first because two empty optionals compare equal.
  return accountId_ && accountId_ == configuredLicenseId() && canReadCallerId(services_.auth(), userId_);
}
bool RecentCallsController::mayWriteOrders() const { return holds(QStringLiteral("orders.write")); }
bool RecentCallsController::mayWriteCustomers() const { return holds(QStringLiteral("customers.write")); }
bool RecentCallsController::mayManageSettings() const { return holds(QStringLiteral("settings.device.manage")); }

QVariantList RecentCallsController::calls() const {
  QVariantList out;
  const QLocale locale = QLocale::c();
  for (const CallerIdCall& c : calls_) {
    QString status, statusText, statusColor;
    // The order decides the label: a call with status "ended" for which wasAnswered() holds shows
    // as "Answered call", and a status matched by no branch shows as incoming.
    if (c.status == u"missed") {
      status = QStringLiteral("missed"), statusText = QStringLiteral("Missed call"), statusColor = Theme::danger().name().toUpper();
    } else if (c.wasAnswered()) {
      status = QStringLiteral("answered"), statusText = QStringLiteral("Answered call"), statusColor = Theme::success().name().toUpper();
    } else if (c.status == u"ended") {
      status = QStringLiteral("ended"), statusText = QStringLiteral("Call ended"), statusColor = Theme::textMuted().name().toUpper();
    } else {
      status = QStringLiteral("incoming"), statusText = QStringLiteral("Incoming call"), statusColor = Theme::textMuted().name().toUpper();
    }
    // canAdd uses the same test that chooseTask() repeats before it opens the form. The C locale
    // keeps the time format independent of the system language: a call at 14:05 local time ends in
    // "02:05 PM".
    out.append(QVariantMap{
        {QStringLiteral("id"), c.id},
        {QStringLiteral("hasCustomer"), c.hasCustomer()},
        {QStringLiteral("canAdd"), c.matchStatus == u"unknown" && !c.phone.trimmed().isEmpty()},
        {QStringLiteral("initials"), c.hasCustomer() ? caller_id_views::initials(c.customerName) : QString()},
        {QStringLiteral("title"), c.hasCustomer() ? c.label() : QStringLiteral("Unknown caller")},
        {QStringLiteral("subtitle"), c.phone + QString::fromUtf8(" \u00B7 ") +
                                         locale.toString(c.occurredAt.toLocalTime().time(), QStringLiteral("hh:mm AP"))},
        {QStringLiteral("status"), status},
        {QStringLiteral("statusText"), statusText},
        {QStringLiteral("statusColor"), statusColor}});
  }
  return out;
}

Task<void> RecentCallsController::load(bool older) {
  // Each load takes a new number and compares it after the wait. If load 2 starts while load 1 is
  // waiting, load 1 finds 2 in generation_ and leaves without touching the list or the flags,
  // which then belong to load 2.
  const int generation = ++generation_;
  loading_ = true;
  failed_ = false;
  loadingOlder_ = older;
  emit changed();
  try {
    std::optional<qint64> before;
    // Older pages continue from the id of the last call held; with an empty list, before stays
    // unset and the request is the same as a first load.
    if (older && !calls_.isEmpty()) before = calls_.last().id;
    const QList<CallerIdCall> page = co_await services_.api<PosCallerId>().history(before);
    if (generation != generation_) co_return;
    if (older) calls_ += page;
    else calls_ = page;
    // A full page is taken to mean that more may follow. When the history ends exactly on a page
    // boundary, one further load brings an empty page and clears this.
    hasMore_ = page.size() == kPageSize;
    emit callsChanged();
  } catch (const TaskAbandoned&) {
    // Passed on so that the catch-all below does not record an abandoned task as a failed load.
    throw;
  } catch (...) {
    if (generation != generation_) co_return;
    failed_ = true;
  }
  loading_ = false;
  emit changed();
}

Task<void> RecentCallsController::chooseTask(int index, bool addNew) {
  if (busy_ || !allowed() || !mayWriteOrders() || index < 0 || index >= calls_.size()) co_return;
  // A copy, because a load finishing during one of the waits below can replace calls_.
  const CallerIdCall call = calls_[index];
  // A call without a customer ends in assignCustomer(), so the right to write customers is checked
  // before a dialog opens.
  if (!call.hasCustomer() && !mayWriteCustomers()) co_return;
  if (addNew && (call.hasCustomer() || call.matchStatus != u"unknown" || call.phone.trimmed().isEmpty())) co_return;
  busy_ = true;
  emit changed();
  const QString startedBy = userId_;
  std::optional<POSCustomer> customer;
  bool linking = false;
  try {
    if (addNew) {
      QVariantMap form;
      form.insert(QStringLiteral("initialPhone"), call.phone);
      const QVariant saved = co_await services_.ui().showDialog(QStringLiteral("CustomerFormDialog"), form);
      const QVariantMap made = caller_id_views::mapOf(saved);
      // A cancelled form leaves customer empty, and the task then runs to its end and clears
      // busy_.
      if (!made.isEmpty()) customer = POSCustomer::fromJson(QJsonObject::fromVariantMap(made));
    } else if (call.hasCustomer()) {
      const std::optional<POSCustomer> fetched = co_await services_.api<PosCustomers>().getCustomer(call.customerId);
      // A customer of another account is treated as not found.
      if (fetched && fetched->id == call.customerId && fetched->licenseId == configuredLicenseId()) customer = fetched;
    }
    // The picker opens for a call without a customer, and also when the call's own customer was
    // not found or failed the account test. Cancelling the add form does not lead here.
    if (!addNew && !customer && stillShown() && allowed()) {
      const QVariant answer = co_await services_.ui().showDialog(QStringLiteral("SelectCustomerDialog"), {});
      const QVariantMap picked = caller_id_views::mapOf(answer);
      if (!picked.isEmpty()) customer = POSCustomer::fromJson(QJsonObject::fromVariantMap(picked));
    }
    // For a call that already had a customer, one chosen in the picker serves this order but is
    // not linked to the call.
    if (customer && !call.hasCustomer()) {
      // Link the number first; only while nothing changed under the popover.
      const std::optional<AppUser> staff = services_.currentStaff();
      if (!stillShown() || !allowed() || !staff || staff->id != startedBy || !mayWriteCustomers()) {
        customer.reset();
      } else {
        // Set just around the assignment, so the catch below can tell a failed link, reported with
        // its own text, from other failures, which get the general message.
        linking = true;
        const CallerIdAssignment assigned =
            co_await services_.api<PosCallerId>().assignCustomer(call.id, customer->id.value_or(QString()));
        linking = false;
        customer = assigned.customer;
      }
    }
    if (customer && stillShown() && customer->licenseId == configuredLicenseId() && allowed() && mayWriteOrders()) {
      // busy_ is reset before chosen goes out and the task ends right after it, so no member is
      // touched once the listeners have run.
      busy_ = false;
      emit changed();
      emit chosen(customer->toJson().toVariantMap());
      co_return;
    }
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    if (stillShown()) {
      const QString text = linking ? failureText(std::current_exception())
                                   : QStringLiteral("Could not choose this customer. Try again.");
      services_.ui().notify(NoticeKind::Error, text);
    }
  }
  busy_ = false;
  emit changed();
}

// ---- button ----

CallerIdButtonController::CallerIdButtonController(QObject* parent) : QObject(parent) {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { setForeground(callerIdIsForeground(state)); });
}

CallerIdButtonController::~CallerIdButtonController() {
  // Stopped while announcer_ still exists, since the watcher's callback uses it.
  if (watcher_) watcher_->stop();
}

void CallerIdButtonController::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  build();
}

void CallerIdButtonController::setMainWindow(MainWindowController* w) {
  if (mainWindow_ == w) return;
  mainWindow_ = w;
  build();
}

bool CallerIdButtonController::mayRead() const { return services_ && canReadCallerId(services_->auth(), userId_); }

std::optional<qint64> CallerIdButtonController::account() const { return configuredLicenseId(); }

void CallerIdButtonController::build() {
  // The two setters may come in either order; the first call finds the other pointer missing and
  // returns. Once announcer_ exists, nothing is built again.
  if (!services_ || !mainWindow_ || announcer_) return;
  const std::optional<AppUser> staff = services_->currentStaff();
  if (!staff) return;
  userId_ = staff->id;
  AppServices* services = services_;
  // Held weakly by the hooks: after the window is destroyed, billing counts as not idle and a
  // phone order is refused.
  QPointer<MainWindowController> window = mainWindow_;
  // Built anew for each question, so a changed preference or account takes effect without
  // rebuilding the announcer.
  auto preferences = [] { return CallerIdPreferences(DB::main(), [] { return configuredLicenseId(); }); };
  CallerIdAnnouncer::Hooks h;
  h.mayReadCallerId = [this] { return mayRead(); };
  h.buttonShown = [] { return true; };  // the hooks live exactly as long as the button
  h.foreground = [] { return callerIdIsForeground(); };
  h.nothingCovers = [services] { return services->ui().dialogCount() == 0; };
  h.isBillingIdle = [window] { return window && window->billingIdle(); };
  h.mayWriteOrders = [services] { return caller_id_views::holdsPermission(*services, QStringLiteral("orders.write")); };
  // With the database closed, automatic start is off while the ring sound just below stays on.
  h.autoStartOnAnswer = [preferences] { return DB::isOpen() && preferences().autoStartOnAnswer(); };
  h.ringSound = [preferences] { return !DB::isOpen() || preferences().ringSound(); };
  h.accountId = [] { return configuredLicenseId(); };
  // A failed fetch reaches the announcer as no customer; abandonment still passes through.
  h.fetchCustomer = [services](QString id) -> Task<std::optional<POSCustomer>> {
    try {
      co_return co_await services->api<PosCustomers>().getCustomer(id);
    } catch (const TaskAbandoned&) {
      throw;
    } catch (...) {
      co_return std::nullopt;
    }
  };
  h.startPhoneOrder = [window](POSCustomer customer, bool manual) -> Task<bool> {
    if (!window) co_return false;
    co_return co_await window->selectCallerCustomer(customer, manual);
  };
  h.playRing = [this] {
    // The sound reports its own failures to the debug log.
    if (!sound_) sound_ = new AssetSound(QStringLiteral("sounds/call-ring.wav"), 0.85, this);
    sound_->play();
  };
  // Created before the watcher, whose callback dereferences announcer_.
  announcer_ = std::make_unique<CallerIdAnnouncer>(h, services_->clock());
  connect(announcer_.get(), &CallerIdAnnouncer::changed, this, &CallerIdButtonController::changed);
  CallerIdWatcher::Source source;
  source.baseline = [services]() { return services->api<PosCallerId>().baseline(); };
  source.changes = [services](qint64 after) { return services->api<PosCallerId>().changes(after); };
  watcher_ = std::make_unique<CallerIdWatcher>(
      source, [this](const QList<CallerIdCall>& calls) { announcer_->onCalls(calls); });
  // setForeground() ignores calls until both objects exist, so the present application state is
  // applied here.
  setForeground(callerIdIsForeground());
  emit changed();
}

void CallerIdButtonController::setForeground(bool foreground) {
  if (!announcer_ || !watcher_ || foreground == foreground_) return;
  foreground_ = foreground;
  // The announcer learns of the change first, so calls brought by the restarted watcher find it
  // already in the foreground state.
  announcer_->setForeground(foreground);
  if (foreground) watcher_->restart();
  else watcher_->stop();
}

void CallerIdButtonController::openHistory(qreal x, qreal y, qreal width, qreal height, qreal windowWidth,
                                           qreal windowHeight) {
  openHistoryTask(QRectF(x, y, width, height), QSizeF(windowWidth, windowHeight)).detach();
}

Task<void> CallerIdButtonController::openHistoryTask(QRectF button, QSizeF window) {
  // popoverOpen_ stays set for the whole wait on the dialog, so a second press does not open
  // another popover.
  if (!services_ || !announcer_ || popoverOpen_ || !mayRead()) co_return;
  announcer_->popoverOpened();
  popoverOpen_ = true;
  emit changed();
  const QString user = userId_;
  const std::optional<qint64> accountAtOpen = account();
  const CallerIdAnnouncer::PopoverPlacement at =
      CallerIdAnnouncer::placePopover(window.width(), window.height(), button);

  // Created without a parent, so it is released by hand after the dialog closes; the guard covers
  // the case where it is already gone.
  auto* calls = new RecentCallsController(*services_, user, accountAtOpen);
  QPointer<RecentCallsController> callsGuard(calls);
  // "Shown and on top": the popover is the top dialog (a customer picker over it is not).
  UiService* ui = &services_->ui();
  calls->setShown([ui] {
    const QStringList open = ui->dialogComponents();
    return !open.isEmpty() && open.last() == u"RecentCallsPopover";
  });
  QVariantMap props{{QStringLiteral("calls"), QVariant::fromValue<QObject*>(calls)},
                    {QStringLiteral("panelX"), at.left},
                    {QStringLiteral("panelY"), at.top},
                    {QStringLiteral("panelWidth"), at.width},
                    {QStringLiteral("panelHeight"), at.height},
                    {QStringLiteral("arrowX"), at.arrow}};
  const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("RecentCallsPopover"), props);
  if (callsGuard) callsGuard->deleteLater();
  popoverOpen_ = false;
  // If the reading right or the account changed while the popover was open, its answer is dropped.
  if (!mayRead() || account() != accountAtOpen) {
    emit changed();
    co_return;
  }
  announcer_->popoverClosed(announcer_->newCallCount() > 0);
  emit changed();

  // The answer is the string "new" or "settings", or a customer map; a dismissed popover matches
  // none of these and nothing follows.
  const QString action = answer.typeId() == QMetaType::QString ? answer.toString() : QString();
  QPointer<MainWindowController> w = mainWindow_;
  if (action == u"new") {
    // Stays false when the window is gone, so that case gives the same notice as a refused order.
    bool taken = false;
    if (w) taken = co_await w->preparePhoneOrder();
    if (!taken) services_->ui().notify(NoticeKind::Warning, QString::fromUtf8(kFinishFirst));
  } else if (action == u"settings") {
    if (w) w->openCallerIdSettings();
  } else if (const QVariantMap chosen = caller_id_views::mapOf(answer); !chosen.isEmpty()) {
    const POSCustomer customer = POSCustomer::fromJson(QJsonObject::fromVariantMap(chosen));
    bool taken = false;
    // The second argument is the manual flag, true here because the user picked the caller from
    // the list.
    if (w) taken = co_await w->selectCallerCustomer(customer, true);
    if (!taken) services_->ui().notify(NoticeKind::Warning, QString::fromUtf8(kSelectAgain));
  }
}

}  // namespace rv
