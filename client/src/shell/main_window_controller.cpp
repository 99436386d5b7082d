/*
 * Ties the side menu, the navigator and the billing page together for one signed-in window. The
 * navigator's menu is copied into a page list, and a selected index into that list decides which
 * page is opened once the window has appeared. Orders meant for billing are held here until the
 * billing view is attached and reports that it has taken them, so they survive the page switch.
 * Caller-ID actions reach billing through a target of callbacks that the view is given on
 * attaching, with rights checked before and after each wait.
 */
#include "shell/main_window_controller.h"

#include <QDateTime>

#include "services/main_controller.h"
#include "services/navigator.h"
#include "shell/pages.h"
#include "db/main_db.h"
#include "services/auth_repository.h"
#include "services/online_order_notifications.h"
#include "services/shift_service.h"
#include "utils/debug_log.h"

namespace rv {

MainWindowController::MainWindowController(QObject* parent) : QObject(parent) {}

MainWindowController::~MainWindowController() {
  // The billing view holds a pointer to billingTarget_, a member of this object, and would be left
  // with a dangling one if it lived longer.
  if (billing_) billing_->setCallerIdTarget(nullptr);
  // The pages go with the window (sign-out); the next window opens its own.
  if (appeared_ && services_) services_->navigator()->reset();
  // The notifications run while a signed-in main window is up.
  if (appeared_ && services_)
    if (auto* notifications = services_->find<OnlineOrderNotificationService>()) notifications->stop();
}

void MainWindowController::setServices(AppServices* s) {
  if (services_ == s) return;
  if (sessionConnection_) disconnect(sessionConnection_);
  if (menuConnection_) disconnect(menuConnection_);
  services_ = s;
  if (s) {
    // One known page stands for the whole set: a navigator that already has "billing" is not
    // registered a second time.
    if (!s->navigator()->page(QStringLiteral("billing"))) registerPages(*s->navigator());
    sessionConnection_ =
        connect(&s->auth(), &AuthRepository::sessionChanged, this, &MainWindowController::refreshPages);
    menuConnection_ = connect(s->navigator(), &Navigator::menuChanged, this, &MainWindowController::refreshPages);
  }
  // Must run before the first selection, since selectPage() looks the id up in the list built
  // here.
  rebuildPages();
  if (!firstSelectionDone_ && s) {
    // The start screen setting decides the first page only.
    firstSelectionDone_ = true;
    // The setting lives in the database, so with none open the window starts on billing. A start
    // page missing from this member's menu is not found by selectPage(), and the first menu entry
    // stays selected.
    const QString start = DB::isOpen() ? MainDB::startScreen() : QStringLiteral("billing");
    if (start == QLatin1String("tables")) selectPage(QStringLiteral("tables"));
    else if (start == QLatin1String("orders")) selectPage(QStringLiteral("orders"));
    else selectPage(QStringLiteral("billing"));
  }
  emit servicesChanged();
}

std::optional<AppUser> MainWindowController::user() const {
  return services_ ? services_->currentStaff() : std::nullopt;
}

void MainWindowController::refreshPages() { rebuildPages(); }

void MainWindowController::rebuildPages() {
  // The side menu is the navigator's menu: the registered pages this staff member may open, in menu order.
  QList<Page> pages;
  if (services_) {
    for (const PageEntry& p : services_->navigator()->menuModel().rows()) pages.append({p.id, p.title, p.icon});
  }
  // Only the ids and their order count as a change; a new title or icon alone does not replace the
  // list.
  const bool changed = pages.size() != pages_.size() ||
                       !std::equal(pages.begin(), pages.end(), pages_.begin(),
                                   [](const Page& a, const Page& b) { return a.id == b.id; });
  if (!changed) return;  // a new list would make the menu build its entries again for nothing
  pages_ = pages;
  emit pagesChanged();
  // Keeps the index inside a shorter menu: index 5 with three pages left becomes 2, and an empty
  // menu gives 0.
  if (selected_ >= pages_.size()) selected_ = std::max(0, int(pages_.size()) - 1);
  emit selectionChanged();
  // The same position may now hold another page, or a page on the stack may have gone.
  if (appeared_) {
    const QStringList& stack = services_->navigator()->stack();
    // The bottom of the stack is the page opened from the menu. If it is still the selected one it
    // is left alone, so a change of rights does not throw away the page in use.
    if (stack.isEmpty() || stack.first() != selectedPageId()) openSelected();
  }
}

void MainWindowController::openSelected() {
  // Before the window has appeared a selection only sets the index; firstAppearance() then opens
  // whatever is selected.
  if (!services_ || !appeared_ || pages_.isEmpty()) return;
  services_->navigator()->open(selectedPageId(), {}, true);
}

// An empty menu leaves the index at 0 with nothing behind it, hence the bounds check.
QString MainWindowController::selectedTitle() const {
  return selected_ < pages_.size() ? pages_[selected_].label : QString();
}

QVariantList MainWindowController::pages() const {
  QVariantList out;
  for (const Page& p : pages_) {
    out.append(QVariantMap{{QStringLiteral("id"), p.id}, {QStringLiteral("label"), p.label},
                           {QStringLiteral("icon"), p.icon}});
  }
  return out;
}

int MainWindowController::indexOf(const QString& id) const {
  for (int i = 0; i < pages_.size(); ++i)
    if (pages_[i].id == id) return i;
  return -1;
}

void MainWindowController::select(int index) {
  if (pages_.isEmpty()) return;
  index = std::clamp(index, 0, int(pages_.size()) - 1);
  if (index == selected_) {
    // The entry of a page with a sub-page open goes back to the page itself.
    if (services_ && services_->navigator()->depth() > 1) openSelected();
    return;
  }
  selected_ = index;
  emit selectionChanged();
  openSelected();
}

void MainWindowController::selectPage(const QString& id) {
  // An id that is not in this member's menu leaves the selection as it is.
  const int i = indexOf(id);
  if (i >= 0) select(i);
}

void MainWindowController::firstAppearance() {
  if (appeared_ || !services_) return;
  // Set before openSelected(), which does nothing while the flag is false. It also makes later
  // calls return at once and tells the destructor that there is something to stop.
  appeared_ = true;
  openSelected();
  onEntryInitialization().detach();
  if (auto* notifications = services_->find<OnlineOrderNotificationService>()) notifications->start();
  if (const std::optional<AppUser> u = user()) {
    services_->api<ShiftService>().ensureShiftStartedForUser(QPointer<QObject>(this), *u).detach();
  }
}

QObject* MainWindowController::onlineOrderChanges() const {
  return services_ ? services_->find<OnlineOrderNotificationService>() : nullptr;
}

void MainWindowController::billOrder(OrderModel order) {
  // At most one order waits for billing: holding an edited order drops a waiting table order, and
  // openTableOrder() does the reverse.
  heldOrder_ = std::move(order);
  heldTableOrder_.reset();
  emit handOverChanged();
  selectPage(QStringLiteral("billing"));
  // With no billing view attached yet this does nothing; the order stays held and attachBilling()
  // delivers it.
  handOverToBilling();
}

void MainWindowController::openTableOrder(TableOrder order) {
  heldTableOrder_ = std::move(order);
  heldOrder_.reset();
  emit handOverChanged();
  selectPage(QStringLiteral("billing"));
  handOverToBilling();
}

// The type is forced into 0 to 2, so 7 becomes 2 and -1 becomes 0.
void MainWindowController::startNewOrder(int orderType) {
  // A local draft: its id is the time in microseconds, 16 decimal digits.
  const qint64 nowMs = services_ ? services_->clock().now().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
  // At 1767225600000 ms the id is "1767225600000000", and dividing by 1000 again gives createdAt
  // in milliseconds.
  const qint64 micros = nowMs * 1000;
  TableOrder draft;
  draft.id = QString::number(micros);
  draft.createdAt = micros / 1000;
  draft.status = TableOrderStatus::active;
  draft.orderType = OrderType(std::clamp(orderType, 0, 2));
  openTableOrder(std::move(draft));
}

void MainWindowController::tableOrderConsumed() {
  // Raised by the billing view once it has taken the order. Without the reset the next billing
  // view to attach would be handed the same order again.
  if (!heldTableOrder_) return;
  heldTableOrder_.reset();
  emit handOverChanged();
}

void MainWindowController::orderConsumed() {
  if (!heldOrder_) return;
  heldOrder_.reset();
  emit handOverChanged();
}

bool MainWindowController::canReadCallerId() const {
  const std::optional<AppUser> u = user();
  return u && u->hasPermission(QStringLiteral("customers.read"));
}

bool MainWindowController::billingIdle() const {
  if (selectedPageId() != QLatin1String("billing")) return false;
  // No callback means no billing page has registered itself, which counts as not idle.
  return billingTarget_.isIdle ? billingTarget_.isIdle() : false;
}

bool MainWindowController::mayTakeCalls() const {
  // Linking a caller to an order needs both the customer and the order right, and ready_() must
  // agree as well.
  const std::optional<AppUser> u = user();
  return u && canReadCallerId() && u->hasPermission(QStringLiteral("orders.write")) && ready_();
}

// An automatic pick acts only when billing is already on screen; a manual one may switch to it.
// The customer is taken by value because the coroutine can outlive the caller's argument.
Task<bool> MainWindowController::selectCallerCustomer(POSCustomer customer, bool manual) {
  if (!mayTakeCalls()) co_return false;
  if (selectedPageId() != QLatin1String("billing")) {
    if (!manual) co_return false;
    selectPage(QStringLiteral("billing"));
    co_await delay(std::chrono::milliseconds(0));  // the billing page registers itself when drawn
  }
  // The staff member, their rights or the page may have changed during the wait, so everything is
  // tested again.
  if (!mayTakeCalls() || selectedPageId() != QLatin1String("billing")) co_return false;
  // The answer is the billing page's own, and false also covers a page that has not registered its
  // callback.
  co_return billingTarget_.selectIfIdle ? billingTarget_.selectIfIdle(customer) : false;
}

Task<bool> MainWindowController::preparePhoneOrder() {
  if (!mayTakeCalls()) co_return false;
  if (selectedPageId() != QLatin1String("billing")) {
    // Like a manual pick, a phone order may leave the current page for billing.
    selectPage(QStringLiteral("billing"));
    co_await delay(std::chrono::milliseconds(0));
  }
  if (!mayTakeCalls()) co_return false;
  co_return billingTarget_.preparePhoneOrder ? billingTarget_.preparePhoneOrder() : false;
}

bool MainWindowController::billingHasDrawer() const { return BillingLayoutResolver::resolveConfigured().hasDrawer; }

void MainWindowController::attachBilling(QObject* billing) {
  auto* b = qobject_cast<Billing*>(billing);
  // Attaching the same view twice would double its connections, so a repeat is ignored, as is an
  // object that is not a billing view.
  if (!b || b == billing_) return;
  billing_ = b;
  b->setCallerIdTarget(&billingTarget_);
  connect(b, &Billing::tableOrderConsumed, this, &MainWindowController::tableOrderConsumed);
  connect(b, &Billing::orderConsumed, this, &MainWindowController::orderConsumed);
  // Delivers an order that was held before this view existed.
  handOverToBilling();
}

// Passing an order on does not release it; only the consumed signals do.
void MainWindowController::handOverToBilling() {
  if (!billing_) return;
  if (heldTableOrder_) billing_->setTableOrder(heldTableOrder_);
  else if (heldOrder_) billing_->setOrderToEdit(heldOrder_);
}

void MainWindowController::openCallerIdSettings() {
  // Counted up before the page is opened, so that the new page sees the new number.
  ++moreGeneration_;
  const int more = indexOf(QStringLiteral("more"));
  // The index is set directly because select() does nothing when More is already selected without
  // a sub-page, and the settings must open in that case too.
  if (more >= 0) selected_ = more;
  emit selectionChanged();
  // A new More page each time, opened on the caller-ID module.
  openSelected();
}

}  // namespace rv
