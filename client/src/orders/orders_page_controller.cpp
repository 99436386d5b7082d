/*
 * Drives the orders list: it holds the filter and page, asks the server for one page of orders,
 * and turns the answer into display rows, page figures and the banner about open orders from
 * earlier days. A filter change empties the table and loads page 1 again, and closing a details
 * dialog in which something changed reloads the current page. Each load takes a new generation
 * number, and after a wait it writes its result only if that number is still the newest and the
 * page still exists. Nothing loads until services are set and start() has run.
 */
#include "orders/orders_page_controller.h"

#include <QLocale>

#include "shell/main_window_controller.h"
#include "orders/order_details_controller.h"
#include "orders/order_presentation.h"
#include "models/business_terms.h"
#include "utils/money.h"

namespace rv {

using orders::fallbackPaymentWord;
using orders::StatusCell;

OrderRow OrderRow::of(const OrderModel& order, bool editAllowed, const QString& currency, qint64 multiplier) {
  OrderRow r;
  r.id = order.id;
  r.label = QStringLiteral("#") + order.orderLabel();
  if (const auto table = order.tableLabel()) r.tableText = QStringLiteral("Table ") + *table;
  // Trimming first makes a name of blanks count as missing, so it gets the walk-in text too.
  r.customer = order.customerName.value_or(QString()).trimmed();
  if (r.customer.isEmpty()) r.customer = QStringLiteral("Walk-in customer");
  switch (order.deliveryType) {
    case DeliveryType::delivery: r.typeKind = QStringLiteral("delivery"); break;
    case DeliveryType::pickup: r.typeKind = QStringLiteral("pickup"); break;
    case DeliveryType::inShop: r.typeKind = QStringLiteral("inShop"); break;
  }
  r.typeLabel = deliveryTypeToString(order.deliveryType);
  r.typeColor = deliveryTypeColor(order.deliveryType);
  const StatusCell cell = StatusCell::of(order, fallbackPaymentWord(order));
  r.statusIcon = cell.icon;
  r.statusLine = cell.statusLine;
  r.statusColor = cell.statusColor;
  r.paymentLine = cell.paymentLine;
  r.paymentColor = cell.paymentColor;
  const QDateTime local = order.createdAt.toLocalTime();
  const QLocale locale;
  // The AP part switches hh to the 12-hour clock, so 15:07 local time reads 03:07 with the
  // locale's afternoon marker.
  r.timeText = locale.toString(local, QStringLiteral("hh:mm AP"));
  r.dateText = locale.toString(local, QStringLiteral("dd MMM yyyy"));
  if (order.deliveryType == DeliveryType::delivery)
    r.staff = order.deliveryPersonName().value_or(QStringLiteral("Unassigned driver"));
  else
    r.staff = order.cashierName().value_or(QStringLiteral("No cashier"));
  r.total = order.grandTotal();
  r.totalText = moneyWithCurrency(r.total, currency, multiplier);
  const QString status = order.status.trimmed().toLower();
  const bool finalized = order.isFinalized || order.refundStatus.trimmed().toLower() != u"none" ||
                         status == u"closed" || status == u"voided" || status == u"cancelled" || status == u"paid";
  // Fixed when the row is built: editOrder reads this flag later, so the answer is as fresh as the
  // last load.
  r.canEdit = editAllowed && !finalized;
  return r;
}

OrdersPageController::OrdersPageController(QObject* parent) : QObject(parent) {}

// Nothing of a pending answer may land once the page is gone.
OrdersPageController::~OrdersPageController() { ++generation_; }

void OrdersPageController::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  emit servicesChanged();
}

void OrdersPageController::setMainWindow(QObject* w) {
  if (mainWindow_ == w) return;
  mainWindow_ = w;
  emit servicesChanged();
}

// Runs its body once. A call made before services are set leaves started_ false, so a later call
// can still start the list.
void OrdersPageController::start() {
  if (started_ || !services_) return;
  started_ = true;
  loadOrders().detach();
}

// Emits nothing, so the caller has to announce the change. latest_ is kept on purpose of the code
// path: counts and banner go on showing the last answer until a new one lands.
void OrdersPageController::resetTable() {
  orders_.clear();
  rows_.clear();
  total_.reset();
  page_ = 1;
  lastRequestedPage_ = 1;
  errorText_.clear();
}

// An equal filter returns early and causes no reload. Before start() the filter is only stored,
// and the first load then uses it.
void OrdersPageController::setFilter(const OrdersFilter& f) {
  if (f == filter_) return;
  filter_ = f;
  resetTable();
  emit filterChanged();
  emit stateChanged();
  if (started_) loadOrders(1).detach();
}

void OrdersPageController::setStatusFilter(int v) {
  // The value arrives as a plain int, so it is checked before the cast to the enum. The bound
  // names the last accepted enumerator; one added after it is refused until the bound moves too.
  if (v < 0 || v > int(OrdersStatusFilter::voided)) return;
  OrdersFilter f = filter_;
  f.status = OrdersStatusFilter(v);
  setFilter(f);
}

void OrdersPageController::setTypeFilter(int v) {
  if (v < 0 || v > int(OrdersTypeFilter::online)) return;
  OrdersFilter f = filter_;
  f.type = OrdersTypeFilter(v);
  setFilter(f);
}

void OrdersPageController::setWhenFilter(int v) {
  if (v < 0 || v > int(OrdersWhenFilter::earlier)) return;
  OrdersFilter f = filter_;
  f.when = OrdersWhenFilter(v);
  setFilter(f);
}

void OrdersPageController::showEarlier() {
  setFilter({OrdersStatusFilter::open, OrdersTypeFilter::all, OrdersWhenFilter::earlier});
}

QString OrdersPageController::emptyTitle() const {
  switch (filter_.status) {
    case OrdersStatusFilter::open: return QStringLiteral("No open orders");
    case OrdersStatusFilter::completed: return QStringLiteral("No completed orders");
    case OrdersStatusFilter::voided: return QStringLiteral("No voided orders");
    case OrdersStatusFilter::all: break;
  }
  return QStringLiteral("No orders found");
}

int OrdersPageController::pageCount() const {
  const qint64 t = total_.value_or(0);
  // Rounds up: with 20 orders to a page, 41 orders make 3 pages. An unknown or zero total still
  // gives 1.
  return int(std::max<qint64>(1, (t + kPageSize - 1) / kPageSize));
}

QString OrdersPageController::rangeText() const {
  if (!total_ || *total_ <= 0) return {};
  const QLocale locale;
  const qint64 first = qint64(page_ - 1) * kPageSize + 1;
  // Counts the orders really held, so a short last page ends correctly: at 20 to a page, page 3
  // with 1 order reads 41 to 41.
  const qint64 last = first + orders_.size() - 1;
  return locale.toString(first) + QStringLiteral("\u2013") + locale.toString(last) + QStringLiteral(" of ") +
         locale.toString(*total_);
}

QVariantMap OrdersPageController::counts() const {
  QVariantMap out;
  if (!latest_) return out;
  for (auto it = latest_->counts.begin(); it != latest_->counts.end(); ++it) out.insert(it.key(), it.value());
  return out;
}

bool OrdersPageController::bannerVisible() const {
  if (!latest_ || !latest_->earlierOpen || latest_->earlierOpen->count <= 0) return false;
  // Hidden while the list already shows what showEarlier selects. The type filter is not compared,
  // so narrowing by type does not bring the banner back.
  return !(filter_.status == OrdersStatusFilter::open && filter_.when == OrdersWhenFilter::earlier);
}

// For a count of 1 the text runs "1 order from earlier days is still open", followed by the
// balance still due on it; other counts take the plural words.
QString OrdersPageController::bannerTitle() const {
  if (!latest_ || !latest_->earlierOpen) return {};
  const qint64 n = latest_->earlierOpen->count;
  const bool one = n == 1;
  const qint64 multiplier = services_ ? services_->settings().currencyMultiplier() : 100;
  const QString currency = services_ ? services_->settings().currency() : QStringLiteral("AED");
  return QString::number(n) + QStringLiteral(" order") + (one ? QString() : QStringLiteral("s")) +
         QStringLiteral(" from earlier days ") + (one ? QStringLiteral("is") : QStringLiteral("are")) +
         QStringLiteral(" still open \u00B7 ") + moneyWithCurrency(latest_->earlierOpen->balanceAmount, currency, multiplier);
}

QString OrdersPageController::bannerMessage() const {
  const bool one = latest_ && latest_->earlierOpen && latest_->earlierOpen->count == 1;
  return QStringLiteral("Collect, close or void ") + (one ? QStringLiteral("it") : QStringLiteral("them")) +
         QStringLiteral(" so today\u2019s numbers stay right.");
}

QString OrdersPageController::bannerButton() const {
  const bool one = latest_ && latest_->earlierOpen && latest_->earlierOpen->count == 1;
  return QStringLiteral("Show ") + (one ? QStringLiteral("it") : QStringLiteral("them"));
}

QString OrdersPageController::inShopLabel() const { return BusinessTerms::inShopFor(); }
QString OrdersPageController::pickupLabel() const { return BusinessTerms::pickupFor(); }

Task<void> OrdersPageController::loadOrders(std::optional<int> page) {
  if (!services_) co_return;
  // Marks older loads as outdated, so when a filter is changed quickly a slow answer to the
  // earlier one cannot overwrite the newer.
  const quint64 run = ++generation_;
  const int wanted = page.value_or(lastRequestedPage_);
  lastRequestedPage_ = wanted;
  loading_ = true;
  errorText_.clear();
  emit stateChanged();
  // A copy, so the follow-up request for the last page asks with the same filter as the first.
  const OrdersFilter filter = filter_;
  QPointer<OrdersPageController> self(this);
  PosOrders& api = services_->api<PosOrders>();
  std::optional<OrdersPage> answer;
  QString failure;
  try {
    Task<OrdersPage> first = api.getOrdersPage(filter, wanted, kPageSize);
    OrdersPage result = co_await first;
    // An outdated run leaves loading_ set, because the newer run is still waiting and clears it
    // itself.
    if (!self || run != generation_) co_return;
    latest_ = result;
    emit latestChanged();
    const qint64 pages = std::max<qint64>(1, (result.total + kPageSize - 1) / kPageSize);
    // For example, page 3 was asked for at 20 to a page but only 40 orders remain: pages is 2, so
    // page 2 is fetched instead.
    if (result.items.isEmpty() && pages < result.page) {
      // The page ran past the end (orders were closed or voided meanwhile): take the new last page, once.
      lastRequestedPage_ = int(pages);
      Task<OrdersPage> again = api.getOrdersPage(filter, int(pages), kPageSize);
      result = co_await again;
      if (!self || run != generation_) co_return;
      latest_ = result;
      emit latestChanged();
    }
    answer = std::move(result);
  } catch (const TaskAbandoned&) {
    // Must come before the catch-all, which would otherwise turn it into an error text on the
    // page.
    throw;
  } catch (...) {
    failure = orders::refusalText(std::current_exception());
  }
  // Checked again because a failed request skips the checks inside the try block and must not
  // report its error over a newer load.
  if (!self || run != generation_) co_return;
  if (answer) {
    orders_ = answer->items;
    total_ = answer->total;
    page_ = int(answer->page);
    // Follows the page the server answered with, so a load without a page number repeats what is
    // shown. After a failure it keeps the wanted page, and a retry asks for that one.
    lastRequestedPage_ = page_;
    QList<OrderRow> rows;
    rows.reserve(orders_.size());
    const bool edit = editAllowed();
    // Services are tested again here because they may have been taken away during the wait.
    const QString currency = services_ ? services_->settings().currency() : QStringLiteral("AED");
    const qint64 multiplier = services_ ? services_->settings().currencyMultiplier() : 100;
    for (const OrderModel& o : orders_) rows.append(OrderRow::of(o, edit, currency, multiplier));
    rows_.setRecords(rows);
  } else {
    // The orders and rows already held stay in place; only the error text changes.
    errorText_ = failure.isEmpty() ? QStringLiteral("Unable to load orders. Please try again.") : failure;
  }
  loading_ = false;
  ++loadSerial_;
  emit stateChanged();
}

// One index serves both lists, since orders_ and rows_ are filled together in loadOrders and
// cleared together in resetTable.
void OrdersPageController::editOrder(int row) {
  if (row < 0 || row >= orders_.size()) return;
  if (!rows_.records().value(row).canEdit) return;
  if (auto* window = qobject_cast<MainWindowController*>(mainWindow_.data())) window->billOrder(orders_[row]);
}

Task<void> OrdersPageController::viewOrderTask(int row) {
  if (!services_ || row < 0 || row >= orders_.size()) co_return;
  QPointer<OrdersPageController> self(this);
  // The controller takes its own copy of the order, so a list reload while the dialog is open does
  // not touch it. This page is its parent, so it may be gone after the wait, hence the guard.
  auto* details = new OrderDetailsController(*services_, orders_[row], this);
  QPointer<OrderDetailsController> guard(details);
  details->start();
  Task<QVariant> shown = services_->ui().showDialog(
      QStringLiteral("OrderDetailsDialog"), {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(details)}});
  (void)co_await shown;
  // Read before the controller is released, as the flag lives in it.
  const bool changed = guard && guard->mutated();
  if (guard) guard->deleteLater();
  // However the dialog was closed, a change made there shows in the list.
  if (self && changed) {
    // Goes through self rather than this, since the page may have been destroyed while the dialog
    // was open.
    Task<void> reload = self->loadOrders(self->page_);
    co_await reload;
  }
}

}  // namespace rv
