/*
 * Serves the bindings of the customer dialog and loads its order history page by page. A new
 * period, a page turn, the first look at the orders, a retry and the end of an order dialog lead
 * to fetchOrders, which reads period_ and page_ as they stand, so callers change those first. Its
 * answer goes into orders_ and total_, from which the pager figures are worked out, and
 * stateChanged tells the bindings.
 */
#include "customers/customer_details_controller.h"

#include <QLocale>

#include "customers/customer_presentation.h"
#include "services/order_details_opener.h"

namespace rv {

CustomerDetailsController::CustomerDetailsController(AppServices& services, POSCustomer customer, QObject* parent)
    : QObject(parent), services_(services), customer_(std::move(customer)), api_(services.transport()) {}

CustomerDetailsController::~CustomerDetailsController() { ++generation_; }

void CustomerDetailsController::close() {
  open_ = false;
  ++generation_;
  deleteLater();
}

QVariantMap CustomerDetailsController::customer() const { return customers::customerMap(customer_); }

QString CustomerDetailsController::balanceLabel() const {
  // Zero still reads as a wallet balance; -5 reads as credit owed.
  return customer_.creditBalance < 0 ? QStringLiteral("Credit owed") : QStringLiteral("Wallet balance");
}

QStringList CustomerDetailsController::periodLabels() const {
  return {QStringLiteral("All time"), QStringLiteral("Today"), QStringLiteral("This week"), QStringLiteral("This month"),
          QStringLiteral("Last month")};
}

void CustomerDetailsController::setPeriod(int p) {
  if (p < 0 || p > int(CustomerOrderPeriod::lastMonth) || p == int(period_)) return;
  period_ = CustomerOrderPeriod(p);
  // The old page number belongs to another period's list. Setting requested_ as well keeps
  // ordersTabShown from loading a second time.
  page_ = 1;
  requested_ = true;
  fetchOrders().detach();
}

int CustomerDetailsController::pageCount() const { return customers::pagerFigures(total_, page_, kPageSize).pageCount; }

QVariantList CustomerDetailsController::orders() const {
  QVariantList out;
  const QLocale english(QLocale::English);
  for (const auto& o : orders_) {
    out.append(QVariantMap{
        {QStringLiteral("id"), o.id},
        {QStringLiteral("title"), QStringLiteral("Order #%1").arg(o.orderNumber)},
        {QStringLiteral("subtitle"), english.toString(o.createdAt.toLocalTime(), QStringLiteral("dd MMM yyyy, h:mm AP")) +
                                         QStringLiteral(" \u00B7 ") + o.status},
        {QStringLiteral("grandTotal"), o.grandTotal}});
  }
  return out;
}

void CustomerDetailsController::ordersTabShown() {
  if (requested_) return;
  requested_ = true;
  fetchOrders().detach();
}

void CustomerDetailsController::previousPage() {
  if (!canPrevious()) return;
  // canPrevious is false while loading, so a quick second click moves no further.
  --page_;
  fetchOrders().detach();
}

void CustomerDetailsController::nextPage() {
  if (!canNext()) return;
  ++page_;
  fetchOrders().detach();
}

Task<void> CustomerDetailsController::openOrderTask(int row) {
  OrderDetailsOpener* opener = services_.find<OrderDetailsOpener>();
  if (!opener || !open_ || row < 0 || row >= orders_.size()) co_return;
  Task<void> shown = opener->show(orders_[row].asOrder(customer_.id.value_or(QString())));
  co_await shown;
  // close() may have run while the order dialog was up.
  if (open_) {
    Task<void> reload = fetchOrders();
    co_await reload;
  }
}

Task<void> CustomerDetailsController::fetchOrders() {
  if (!open_) co_return;
  for (;;) {
    const QString id = customer_.id.value_or(QString());
    if (id.isEmpty()) {
      errorText_ = QStringLiteral("Customer ID is unavailable.");
      emit stateChanged();
      co_return;
    }
    // setPeriod and retry do not wait for a running load, so two can overlap; this number tells
    // each whether it is still the newest.
    const quint64 run = ++generation_;
    const auto [from, to] = customers::periodBounds(period_, services_.clock().now());
    loading_ = true;
    errorText_.clear();
    emit stateChanged();
    ++requests_;
    std::optional<CustomerOrdersPage> answer;
    QString failure;
    try {
      Task<CustomerOrdersPage> request = api_.loadPage(id, page_, kPageSize, from, to);
      answer = co_await request;
    } catch (const TaskAbandoned&) {
      // Has to come before the catch-all, which would turn an abandoned task into an error
      // message.
      throw;
    } catch (...) {
      failure = customers::failureMessage(std::current_exception(), QStringLiteral("Unable to load orders."));
    }
    // An overtaken load leaves loading_ alone, since the newer one clears it.
    if (!open_ || run != generation_) co_return;
    // The list may have shrunk: with 20 orders left, page 3 comes back empty and the loop asks for
    // page 2. It goes no lower than page 1.
    if (answer && answer->items.isEmpty() && answer->total > 0 && page_ > 1) {
      --page_;
      continue;
    }
    if (answer) {
      orders_ = answer->items;
      total_ = answer->total;
    } else {
      errorText_ = failure;  // the last good orders and total stay behind the message
    }
    loading_ = false;
    emit stateChanged();
    co_return;
  }
}

}  // namespace rv
