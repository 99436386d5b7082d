/*
 * Drives the details view of one order: re-reads it from the server, decides which actions the
 * current staff member may take, and turns the order into the map that the view draws. Refund,
 * void and collect pass through guardedAction, which re-fetches the order, asks for a refusal text
 * and opens a dialog; a dialog that closes with a result leads to onMutated, which re-reads shift
 * and order. They share order_, and serverRefundable_ belongs to one state of it, so replacing
 * order_ drops the figure. The work runs in coroutines, so members may be touched after a wait if
 * the controller still exists.
 */
#include "orders/order_details_controller.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "orders/order_action_dialogs.h"
#include "orders/order_presentation.h"
#include "orders/receipt_reprint.h"
#include "posapi/pos_orders.h"
#include "services/auth_repository.h"
#include "services/shift_service.h"
#include "models/business_terms.h"
#include "theme/theme.h"
#include "utils/money.h"

namespace rv {

using orders::OrderStatusInfo;

namespace details_view {

// Status texts pass through here before they are compared, so " Completed " equals "completed".
// The literals they are compared with must therefore be lower case without outer spaces. Kinds and
// refund modes do not pass through it and have to match exactly.
QString lower(const QString& s) { return s.trimmed().toLower(); }

// Converts to the till's local time first; the AP in the format makes it a 12-hour clock, so 15:05
// local time reads 03:05 with the locale's PM text.
QString clockText(const QDateTime& t) { return QLocale().toString(t.toLocalTime(), QStringLiteral("hh:mm AP")); }

// The switch has no default, so a compiler can warn when a delivery type is added. inShop leaves
// the switch and shares the final return with any value outside the enum.
QString kindOf(DeliveryType t) {
  switch (t) {
    case DeliveryType::delivery: return QStringLiteral("delivery");
    case DeliveryType::pickup: return QStringLiteral("pickup");
    case DeliveryType::inShop: break;
  }
  return QStringLiteral("inShop");
}

// One label and value row for the totals and customer lists. The view reads these five keys by
// name, so a renamed key has to change there too.
QVariantMap line(const QString& label, const QString& value, const QColor& color = Theme::textPrimary(),
                 bool bold = false, bool struck = false) {
  return {{QStringLiteral("label"), label},
          {QStringLiteral("value"), value},
          {QStringLiteral("color"), color},
          {QStringLiteral("bold"), bold},
          {QStringLiteral("struck"), struck}};
}

// These are read once, during static initialization, and kept for the life of the process; the
// default colour of line() is evaluated at each call instead.
const QColor kAccent = Theme::brand();
const QColor kDanger = Theme::danger();
const QColor kWarning = Theme::warning();
const QColor kMuted = Theme::textMuted();
const QColor kInk = Theme::textPrimary();

// What a credit payment (the till's Wallet) took from the customer's wallet and
// what the customer owes since, when the server kept the split with it.
struct WalletShares {
  // The two parts add up to the payment's amount.
  qint64 fromWallet = 0;
  qint64 owed = 0;
};
// Gives no split for refunds, voids, other methods or a payment whose wallet part was not kept.
// The wallet part is clamped to the payment: amount 1000 with 300 from the wallet gives 300 and
// 700 owed, while a wallet part of 1500 gives 1000 and 0. The clamp requires p.amount to be zero
// or more.
std::optional<WalletShares> walletShares(const OrderPaymentInfo& p) {
  if (p.kind != u"payment" || !p.walletAmount || p.paymentMethod != PaymentMethod::credit) return std::nullopt;
  const qint64 fromWallet = std::clamp<qint64>(*p.walletAmount, 0, p.amount);
  return WalletShares{fromWallet, p.amount - fromWallet};
}

}  // namespace details_view

using namespace details_view;

// Starts from the order the caller already holds and sends nothing, so view() has something to
// draw before the first refreshOrder.
OrderDetailsController::OrderDetailsController(AppServices& services, OrderModel order, QObject* parent)
    : QObject(parent), services_(&services), order_(std::move(order)) {}

// Uses services_ without testing it, so the caller must have done so; view() returns early for
// that reason.
QString OrderDetailsController::money(qint64 amount) const {
  return orders::moneyText(amount, services_->settings().currency(), services_->settings().currencyMultiplier());
}

// With no staff member signed in, or once the services are gone, the answer is no, so the actions
// that ask here stay off.
bool OrderDetailsController::hasPermission(const QString& key) const {
  if (!services_) return false;
  const std::optional<AppUser> staff = services_->currentStaff();
  return staff && staff->hasPermission(key);
}

// Looks at the shift the service holds at this moment and sends no request. refreshShift is what
// brings that shift up to date after a change.
bool OrderDetailsController::hasOpenShift() const {
  if (!services_) return false;
  const auto& shift = services_->api<ShiftService>().currentShift();
  return shift && shift->isOpen();
}

// The base condition for refunding and for voiding the order. It is false while refreshOrder is
// fetching, so neither is offered on an order that may be about to be replaced.
bool OrderDetailsController::isActionable() const {
  return !refreshing_ && hasOpenShift() && !order_.isVoided() && lower(order_.status) != u"cancelled";
}

// An answer of 0 from the server disables the refund even if the order's own figure is 500. If the
// server gave no figure, the order's own decides whether the action is enabled, although the hint
// then shows a dash instead of that amount.
bool OrderDetailsController::canRefundAction() const {
  // The server's figure once it has answered; the order's own until then.
  return hasPermission(QStringLiteral("orders.refund")) && isActionable() && lower(order_.paymentStatus) != u"unpaid" &&
         serverRefundable_.value_or(order_.refundableAmount()) > 0;
}

// One recorded refund is enough to rule out voiding the whole order; what remains can then be
// returned only as a further refund or by voiding a payment.
bool OrderDetailsController::canVoidOrderAction() const {
  return hasPermission(QStringLiteral("orders.void")) && isActionable() && !order_.hasRefunds();
}

// Used twice: view() calls it for each payment row, and handleVoidPayment calls it again on the
// re-fetched order, because the row may have changed since it was drawn.
bool OrderDetailsController::canVoidPayment(const OrderPaymentInfo& entry) const {
  // Voiding one payment is a refund right, not the right to void orders.
  if (!hasPermission(QStringLiteral("orders.refund")) || !hasOpenShift() || order_.isVoided()) return false;
  // Refund and void records sit in the same list as payments, so the kind has to be tested; a
  // payment that did not complete has nothing to reverse.
  if (entry.kind != u"payment" || lower(entry.status) != u"completed") return false;
  // A completed record that points back at this payment means it has been reversed already. A
  // reversal with another status, such as one that failed, does not count, so the payment can
  // still be voided.
  for (const OrderPaymentInfo& other : order_.payments)
    if (other.reversedPaymentId && *other.reversedPaymentId == entry.id && lower(other.status) == u"completed")
      return false;
  return true;
}

void OrderDetailsController::showMessage(const QString& text, bool isError) {
  if (!services_) return;
  if (isError) services_->ui().notify(NoticeKind::Error, text);
  else services_->ui().notify(NoticeKind::Success, text);
}

// Replaces order_ with the server's copy and then asks for its refundable balance. A call made
// while another is fetching returns at once, without waiting for it, so its caller goes on with
// the order held so far. With showSpinner false the view is refreshed without the loading state.
Task<void> OrderDetailsController::refreshOrder(bool showSpinner) {
  if (refreshing_ || !services_) co_return;
  refreshing_ = true;
  if (showSpinner) loading_ = true;
  errorText_.clear();
  emit changed();
  // The view may close and the controller be destroyed during the wait. The guarded pointer
  // becomes null then, and it is tested before any member, open_ included.
  QPointer<OrderDetailsController> self(this);
  QString failure;
  try {
    Task<std::optional<OrderModel>> fetched = services_->api<PosOrders>().getOrder(order_.id);
    std::optional<OrderModel> latest = co_await fetched;
    if (!self || !open_) co_return;
    // An empty answer is not treated as a failure: the held order and its refundable figure stay,
    // and no error text is set.
    if (latest) {
      order_ = std::move(*latest);
      serverRefundable_.reset();  // the figure was the earlier order's
    }
  } catch (const TaskAbandoned&) {
    // An abandoned task is not a refusal from the server, so it travels on to the caller instead
    // of becoming an error text.
    throw;
  } catch (...) {
    // The text has to be taken inside the handler, because std::current_exception is empty once
    // the handler has ended.
    failure = orders::refusalText(std::current_exception());
  }
  if (!self || !open_) co_return;
  if (!failure.isEmpty()) errorText_ = failure;
  // Cleared before changed() is emitted, since isActionable reads it: the other way round, the
  // view would redraw with refund and void still disabled.
  refreshing_ = false;
  loading_ = false;
  emit changed();
  if (!failure.isEmpty()) co_return;
  // Asked only after a successful fetch. It is awaited, so guardedAction, which waits for this
  // method, opens its dialog after the figure has arrived or failed.
  Task<void> refundable = refreshRefundable();
  co_await refundable;
}

// Skips the request where the refund action would be refused anyway: without the refund right, on
// a voided order or on an unpaid one.
Task<void> OrderDetailsController::refreshRefundable() {
  if (!services_) co_return;
  if (!hasPermission(QStringLiteral("orders.refund")) || order_.isVoided() || lower(order_.paymentStatus) == u"unpaid")
    co_return;
  // Numbers the requests so that only the latest may store its answer. If request 1 is answered
  // after request 2 was sent, 1 no longer equals refundableAsks_ and its figure is dropped, which
  // keeps an earlier order state from overwriting a later one.
  const int asked = ++refundableAsks_;
  QPointer<OrderDetailsController> self(this);
  std::optional<qint64> figure;
  try {
    // No mode: the refundable balance alone.
    Task<RefundPreview> preview = services_->api<PosOrders>().previewRefund(order_.id, QJsonObject());
    const RefundPreview answer = co_await preview;
    figure = answer.refundableAmount;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    // No figure: the hint shows a dash, as the dialog does, rather than the order's own.
  }
  if (!self || !open_ || asked != refundableAsks_) co_return;
  // Also stores the empty figure after a failure, so an older amount does not remain on show as if
  // it were current.
  serverRefundable_ = figure;
  emit changed();
}

// Called after money moved. A failure ends here, so onMutated still goes on to re-read the order;
// an abandoned task does pass through.
Task<void> OrderDetailsController::refreshShift() {
  if (!services_) co_return;
  ShiftService& shifts = services_->api<ShiftService>();
  const QString id = shifts.currentShiftId();
  if (id.isEmpty()) co_return;
  try {
    Task<ShiftModel> fetched = shifts.refreshShiftById(id);
    (void)co_await fetched;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    // A failed shift refresh leaves the held shift; the next check reads the server again.
  }
}

// Runs once the server has accepted a change. The order returned by the dialog is drawn at once,
// then shift and order are read again. The success message comes last and appears even if the
// re-read failed, because the change itself was taken. The parameters are taken by value since
// they must outlive the caller's own copies during the waits.
Task<void> OrderDetailsController::onMutated(OrderModel updated, QString message) {
  QPointer<OrderDetailsController> self(this);
  order_ = std::move(updated);
  // The old figure was for the order before this change; until the new one arrives the refund hint
  // shows a dash.
  serverRefundable_.reset();
  mutated_ = true;
  emit changed();
  Task<void> shift = refreshShift();
  co_await shift;
  if (!self) co_return;
  Task<void> again = refreshOrder(false);
  co_await again;
  if (self && open_) showMessage(message);
}

// Resumes when the dialog has closed. The dialog's result, not the way it was closed, tells
// whether anything changed: without a result the order is left as it is and no message appears.
Task<void> OrderDetailsController::openActionDialog(QString component, OrderActionDialog* dialog,
                                                    QString successMessage) {
  QPointer<OrderDetailsController> self(this);
  // The dialogs are created as children of this controller, so they are destroyed with it; this
  // pointer notices that during the wait.
  QPointer<OrderActionDialog> form(dialog);
  Task<QVariant> shown =
      services_->ui().showDialog(component, {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(dialog)}});
  (void)co_await shown;
  // Copied out before the dialog is released, because the result lives inside it.
  std::optional<OrderModel> result = form ? form->result() : std::nullopt;
  // Deletion is left to the event loop, so signal handlers of the dialog that are still on the
  // stack can finish.
  if (form) form->deleteLater();
  if (!self || !open_ || !result) co_return;
  Task<void> after = onMutated(std::move(*result), successMessage);
  co_await after;
}

// The shared path of the dialog actions. Both callbacks run after the re-fetch, refusal first, and
// makeDialog runs only if refusal returned an empty text, so the dialog is built from the latest
// order_. The callbacks capture the controller, which is why self is tested before either is
// called.
Task<void> OrderDetailsController::guardedAction(std::function<QString()> refusal, QString component,
                                                 std::function<OrderActionDialog*()> makeDialog, QString successMessage) {
  QPointer<OrderDetailsController> self(this);
  Task<void> fetched = refreshOrder(false);
  co_await fetched;
  if (!self || !open_) co_return;
  // An empty text means the action may go on; any other text is shown as an error and no dialog is
  // created.
  if (const QString why = refusal(); !why.isEmpty()) {
    showMessage(why, true);
    co_return;
  }
  Task<void> shown = openActionDialog(component, makeDialog(), successMessage);
  co_await shown;
}

Task<void> OrderDetailsController::handleRefund() {
  // Eligibility and the message are taken when the action is chosen; the
  // re-fetch only hands the dialog the latest order.
  const QString blocked = canRefundAction()  ? QString()
                          : !hasOpenShift() ? QStringLiteral("Open a shift before processing a refund.")
                                            : QStringLiteral("This order does not have any refundable balance.");
  // The callback hands back the text decided above and does not check again. If the re-fetch shows
  // that another till has refunded the balance meanwhile, the dialog still opens, and its server
  // preview tells what can be returned.
  return guardedAction([blocked] { return blocked; }, QStringLiteral("RefundOrderDialog"),
                       [this] { return new RefundDialogController(*services_, order_, this); },
                       QStringLiteral("Refund recorded."));
}

// Like the refund, this decides on the order as it stood when the action was chosen. Passing no
// payment makes the dialog void the whole order.
Task<void> OrderDetailsController::handleVoidOrder() {
  const QString blocked = canVoidOrderAction() ? QString()
                          : !hasOpenShift()   ? QStringLiteral("Open a shift before voiding an order.")
                                              : QStringLiteral("This order can no longer be voided.");
  return guardedAction([blocked] { return blocked; }, QStringLiteral("VoidOrderDialog"),
                       [this] { return new VoidDialogController(*services_, order_, std::nullopt, this); },
                       QStringLiteral("Order voided."));
}

// Takes an id rather than a record, because the re-fetch replaces order_ and with it the list the
// record came from. The shared holder links the two callbacks: the check fills it and the dialog
// maker reads it. Reading it is valid only because guardedAction runs the maker after the check
// returned an empty text.
Task<void> OrderDetailsController::handleVoidPayment(QString paymentId) {
  // The payment is looked up in the re-fetched order; the dialog gets that record.
  auto payment = std::make_shared<std::optional<OrderPaymentInfo>>();
  return guardedAction(
      [this, paymentId, payment] {
        const auto it = std::find_if(order_.payments.begin(), order_.payments.end(),
                                     [&](const OrderPaymentInfo& p) { return p.id == paymentId; });
        // A payment that has vanished from the fresh order and one that can no longer be voided
        // give the same refusal.
        if (it == order_.payments.end() || !canVoidPayment(*it))
          return QStringLiteral("This payment can no longer be voided.");
        *payment = *it;
        return QString();
      },
      QStringLiteral("VoidOrderDialog"),
      [this, payment] { return new VoidDialogController(*services_, order_, **payment, this); },
      QStringLiteral("Payment voided."));
}

// Here the checks are made after the re-fetch, so a balance paid at another till in the meantime
// is noticed before the dialog opens. A negative balance counts as paid too.
Task<void> OrderDetailsController::handleCollect() {
  return guardedAction(
      [this] {
        if (!hasOpenShift()) return QStringLiteral("Open a shift before taking a payment.");
        if (order_.balanceDue() <= 0) return QStringLiteral("This order is already paid.");
        return QString();
      },
      QStringLiteral("CollectPaymentDialog"), [this] { return new CollectPaymentController(*services_, order_, this); },
      QStringLiteral("Payment recorded."));
}

// Sends the new status without a dialog. order_ is not changed here; the new status appears once
// the re-read brings it. The flag turns away a second press while one request is under way.
Task<void> OrderDetailsController::handleSetStatus(QString status) {
  if (statusBusy_ || !services_) co_return;
  statusBusy_ = true;
  emit changed();
  QPointer<OrderDetailsController> self(this);
  QString failure;
  bool done = false;
  try {
    Task<QJsonObject> sent = services_->api<PosOrders>().updateOrderStatus(order_.id, status);
    (void)co_await sent;
    done = true;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = orders::refusalText(std::current_exception());
  }
  if (!self) co_return;
  // statusBusy_ stays set through the re-read, so another status cannot be sent from the old
  // order. The success message waits for the re-read as well, so it appears with the updated view.
  if (done) {
    mutated_ = true;
    Task<void> again = refreshOrder(false);
    co_await again;
    if (!self) co_return;
    if (open_)
      showMessage(status == u"completed" ? QStringLiteral("Order completed.")
                                         : QStringLiteral("Order is being prepared."));
  } else if (open_) {
    // A refusal goes out as a notice and leaves errorText_ alone, which refreshOrder uses for
    // failed fetches.
    showMessage(failure, true);
  }
  if (open_) {
    statusBusy_ = false;
    emit changed();
  }
}

Task<void> OrderDetailsController::printReceipt() {
  if (!services_) co_return;
  // The names are taken now, while the order itself is read when the print callback runs.
  ReprintOptions options;
  options.deliveryPerson = order_.deliveryPersonName();
  options.cashierName = order_.cashierName();
  Task<void> run = runReprint(
      *this, printing_, [this] { emit changed(); },
      [this, options] { return services_->api<ReceiptReprint>().printDuplicate(order_, options); },
      [this](const QString& failure) {
        // Drops the 11 characters of the prefix, so "Exception: Printer offline" is shown as
        // "Printer offline".
        const QString text = failure.startsWith(u"Exception: ") ? failure.mid(11) : failure;
        if (open_) showMessage(text, true);
      });
  co_await run;
}

// ---- what the view draws ----

QVariantMap OrderDetailsController::view() const {
  // Built afresh at each call from order_, the held shift and the staff member's rights, with
  // nothing cached, so a redraw after changed() cannot mix old and new values. The keys are the
  // contract with the view.
  QVariantMap v;
  if (!services_) return v;
  const OrderModel& o = order_;
  const auto display = [&](qint64 amount) { return money(amount); };
  const bool voided = o.isVoided();
  const OrderStatusInfo status = OrderStatusInfo::of(o);
  const bool paid = OrderStatusInfo::isPaid(o);
  const bool shift = hasOpenShift();
  const bool canRefundOrders = hasPermission(QStringLiteral("orders.refund"));
  const bool canVoidOrders = hasPermission(QStringLiteral("orders.void"));
  const bool canWriteOrders = hasPermission(QStringLiteral("orders.write"));

  // Header.
  v[QStringLiteral("title")] = QStringLiteral("Order #") + o.orderLabel();
  v[QStringLiteral("typeKind")] = kindOf(o.deliveryType);
  v[QStringLiteral("typeLabel")] = deliveryTypeToString(o.deliveryType);
  v[QStringLiteral("statusLabel")] = status.label;
  v[QStringLiteral("statusColor")] = orders::toneColor(status.tone);
  QStringList subtitle{QLocale().toString(o.createdAt.toLocalTime(), QStringLiteral("ddd d MMM \u00B7 hh:mm AP"))};
  const std::optional<QString> table = o.tableLabel();
  // A table takes precedence over pickup, so an order that has both shows the table.
  if (table && !table->isEmpty()) subtitle << BusinessTerms::tableFor() + QLatin1Char(' ') + *table;
  else if (o.deliveryType == DeliveryType::pickup) subtitle << BusinessTerms::pickupFor();
  if (const auto cashier = o.cashierName()) subtitle << QStringLiteral("by ") + *cashier;
  v[QStringLiteral("subtitle")] = subtitle.join(QStringLiteral(" \u00B7 "));

  // Menu.
  const bool canRefund = canRefundAction();
  const bool canVoid = canVoidOrderAction();
  // Presence depends on the right alone and enabling on the order's state, so staff with the right
  // see a disabled entry whose hint tells why.
  v[QStringLiteral("refundPresent")] = canRefundOrders;
  v[QStringLiteral("refundEnabled")] = canRefund;
  // The server's figure, the one the refund dialog shows; a dash until it has answered.
  v[QStringLiteral("refundHint")] =
      canRefund ? QStringLiteral("Return up to ") + (serverRefundable_ ? money(*serverRefundable_) : QStringLiteral("\u2014"))
      : !shift  ? QStringLiteral("Open a shift first")
      : voided  ? QStringLiteral("This order was voided")
                : QStringLiteral("Nothing left to refund");
  v[QStringLiteral("voidPresent")] = canVoidOrders;
  v[QStringLiteral("voidEnabled")] = canVoid;
  // The first reason that applies is the one shown; a missing shift comes first because nothing
  // else matters until one is open.
  v[QStringLiteral("voidHint")] = canVoid            ? QStringLiteral("Cancel the whole order")
                                  : !shift           ? QStringLiteral("Open a shift first")
                                  : voided           ? QStringLiteral("Already voided")
                                  : o.hasRefunds()   ? QStringLiteral("Not possible after a refund")
                                                     : QStringLiteral("This order can no longer be voided");

  // Notices.
  v[QStringLiteral("shiftNotice")] = !shift && (canRefundOrders || canVoidOrders);

  // Void banner or progress.
  v[QStringLiteral("voided")] = voided;
  if (voided) {
    // The time and reason come from the best record there is: the refund entry of mode order_void,
    // else the first void among the payments, else the order's last update with no reason.
    QDateTime at = o.updatedAt;
    QString reason;
    bool found = false;
    for (const OrderRefundInfo& r : o.refunds) {
      if (r.mode == u"order_void") {
        at = r.createdAt;
        reason = r.reason.trimmed();
        found = true;
        break;
      }
    }
    if (!found) {
      for (const OrderPaymentInfo& p : o.payments) {
        if (p.kind == u"void") {
          at = p.paidAt;
          reason = p.reason.trimmed();
          break;
        }
      }
    }
    v[QStringLiteral("voidBanner")] =
        QStringLiteral("Voided at ") + clockText(at) + (reason.isEmpty() ? QString() : QStringLiteral(" \u00B7 ") + reason);
  }
  {
    std::optional<QDateTime> paidAt;
    // Takes the latest completed payment, whatever the list order: with payments at 12:10 and
    // 12:40 the Paid stage reads 12:40. Voids and refunds do not count.
    for (const OrderPaymentInfo& p : o.payments)
      if (p.kind == u"payment" && lower(p.status) == u"completed" && (!paidAt || p.paidAt > *paidAt)) paidAt = p.paidAt;
    // A closed status or an end time is enough for completion, but the stage shows a time only if
    // there is an end time.
    const bool completed = OrderStatusInfo::isClosed(o) || o.endTime.has_value();
    struct Stage {
      QString label;
      bool done;
      QString time;
    };
    const Stage stages[] = {
        {QStringLiteral("Ordered"), true, clockText(o.createdAt)},
        {QStringLiteral("Paid"), paid, paid && paidAt ? clockText(*paidAt) : QString()},
        {QStringLiteral("Completed"), completed, completed && o.endTime ? clockText(*o.endTime) : QString()},
    };
    QVariantList list;
    bool currentTaken = false;
    for (const Stage& s : stages) {
      // Marks the first stage not yet done, so at most one is current. An order completed but
      // unpaid has Paid as current between two done stages; with all three done, none is.
      const bool current = !s.done && !currentTaken;
      currentTaken = currentTaken || current;
      list.append(QVariantMap{{QStringLiteral("label"), s.label},
                              {QStringLiteral("done"), s.done},
                              {QStringLiteral("current"), current},
                              {QStringLiteral("time"), s.time}});
    }
    v[QStringLiteral("progress")] = list;
  }

  // Items.
  double quantitySum = 0;
  QVariantList items;
  for (const OrderItemModel& item : o.items) {
    quantitySum += item.quantity;
    QString name = item.name.trimmed().isEmpty() ? item.productId : item.name;
    const QString variant = lineSizeName(item.variantName);
    QStringList addons;
    for (auto it = item.kotOptions.begin(); it != item.kotOptions.end(); ++it) {
      // An option without a stored name falls back to its key, and a price is added only when it
      // is above zero.
      QString text = QStringLiteral("+ ") + item.kotOptionNames.value(it.key(), it.key());
      if (it.value() > 0) text += QStringLiteral("  +") + display(it.value());
      addons << text;
    }
    const qint64 total = item.total();
    const qint64 refunded = orders::refundedQuantityFor(o, item.id);
    // The unit price is derived from the line total and rounded: a total of 1000 for 3 shows 333
    // each. It is left out for a quantity of 1, where it would repeat the total, and a quantity of
    // 0 is caught before the division.
    items.append(QVariantMap{
        {QStringLiteral("quantity"), orders::quantityText(item.quantity) + QStringLiteral("\u00D7")},
        {QStringLiteral("name"), name},
        {QStringLiteral("variant"), variant},
        {QStringLiteral("addons"), addons},
        {QStringLiteral("refunded"), refunded > 0 ? QStringLiteral("Refunded ") + QString::number(refunded) : QString()},
        {QStringLiteral("total"), display(total)},
        {QStringLiteral("each"), item.quantity != 1
                                     ? display(item.quantity == 0 ? 0 : qint64(std::llround(double(total) / item.quantity))) +
                                           QStringLiteral(" each")
                                     : QString()},
        {QStringLiteral("discount"),
         item.discount > 0 ? QStringLiteral("Discount ") + display(item.discount) : QString()},
    });
  }
  v[QStringLiteral("itemsHeading")] = QStringLiteral("Items ") + orders::quantityText(quantitySum);
  v[QStringLiteral("items")] = items;

  // Totals.
  QVariantList totals;
  totals << line(QStringLiteral("Items"), money(o.subtotal()));
  if (o.totalDiscount() > 0) totals << line(QStringLiteral("Discount"), QStringLiteral("- ") + money(o.totalDiscount()), kDanger);
  if (o.taxAmount > 0) totals << line(QStringLiteral("Tax"), money(o.taxAmount));
  if (o.deliveryFee > 0) totals << line(QStringLiteral("Delivery fee"), money(o.deliveryFee));
  // Rounding goes either way, so the sign is written by hand and the amount made positive: -25
  // becomes "- " followed by the text for 25.
  if (o.roundingAmount != 0)
    totals << line(QStringLiteral("Rounding"), (o.roundingAmount > 0 ? QStringLiteral("+ ") : QStringLiteral("- ")) +
                                                    money(std::llabs(o.roundingAmount)));
  v[QStringLiteral("totals")] = totals;
  QVariantList afterTotal;
  // A voided order keeps its total on show, but muted and struck through.
  afterTotal << line(QStringLiteral("Total"), money(o.grandTotal()), voided ? kMuted : kInk, true, voided);
  if (o.refundedAmount > 0) {
    afterTotal << line(QStringLiteral("Refunded"), QStringLiteral("- ") + money(o.refundedAmount), kDanger);
    afterTotal << line(QStringLiteral("Net total"), money(o.netTotal()), kInk, true);
  }
  // Cash handed back to the customer: a note above the total, or cash paid above a
  // total that an edit lowered since.
  if (!voided && o.cashHandedBack() > 0) afterTotal << line(QStringLiteral("Change handed back"), money(o.cashHandedBack()));
  // And what such an edit gave back by card and other methods, each by name: the card's
  // part is refunded on the terminal, and a row among the payments is easily missed.
  if (!voided)
    for (const OrderMethodRefund& r : o.refundsFromEdits()) afterTotal << line(refundedLabel(r), money(r.amount));
  v[QStringLiteral("grandTotals")] = afterTotal;

  // Payments.
  if (voided && o.payments.isEmpty()) {
    v[QStringLiteral("paymentState")] = QStringLiteral("Nothing to collect");
    v[QStringLiteral("paymentStateColor")] = kMuted;
  } else if (voided) {
    // Voided is tested before paid, so an order that was paid and later voided does not read as
    // paid in full.
    v[QStringLiteral("paymentState")] = QStringLiteral("Voided");
    v[QStringLiteral("paymentStateColor")] = kDanger;
  } else if (paid) {
    v[QStringLiteral("paymentState")] = QStringLiteral("Paid in full");
    v[QStringLiteral("paymentStateColor")] = kAccent;
  } else {
    v[QStringLiteral("paymentState")] = QStringLiteral("Due ") + money(o.balanceDue());
    v[QStringLiteral("paymentStateColor")] = kDanger;
  }
  v[QStringLiteral("noPaymentText")] =
      voided ? QStringLiteral("No payment taken. This order was voided.") : QStringLiteral("No payment yet.");
  QVariantList payments;
  for (const OrderPaymentInfo& p : o.payments) {
    // Reversals get their minus sign from the kind, not from the amount.
    const bool reversal = p.kind == u"refund" || p.kind == u"void";
    const bool completed = lower(p.status) == u"completed";
    const QString method = paymentMethodLabel(p.paymentMethod);
    QString title = p.kind == u"refund" ? QStringLiteral("Refund \u00B7 ") + method
                    : p.kind == u"void" ? QStringLiteral("Voided \u00B7 ") + method
                                        : method;
    QStringList detail{clockText(p.paidAt)};
    // The wallet paid only what it held; the rest is owed, as the receipt says.
    if (const std::optional<WalletShares> shares = walletShares(p); shares && shares->owed > 0) {
      // Replaces the method's label only if something is owed. For 1000 with 300 from the wallet
      // the detail lists 300 and 700; with nothing from the wallet the title alone says it, since
      // the owed part is the whole amount.
      title = shares->fromWallet > 0 ? QStringLiteral("Wallet and credit owed") : QStringLiteral("Credit owed");
      if (shares->fromWallet > 0)
        detail << QStringLiteral("Wallet ") + money(shares->fromWallet)
               << QStringLiteral("Credit owed ") + money(shares->owed);
    }
    if (!completed && !p.status.trimmed().isEmpty()) detail << p.status;
    // Both figures must be above zero, so a payment tendered exactly adds no note.
    if (p.tenderAmount > 0 && p.changeAmount > 0)
      detail << QStringLiteral("Tendered ") + display(p.tenderAmount) + QStringLiteral(" \u00B7 Change ") +
                    display(p.changeAmount);
    if (!p.reason.trimmed().isEmpty()) detail << p.reason.trimmed();
    payments.append(QVariantMap{{QStringLiteral("id"), p.id},
                                {QStringLiteral("title"), title},
                                {QStringLiteral("method"), method},
                                {QStringLiteral("detail"), detail.join(QStringLiteral(" \u00B7 "))},
                                {QStringLiteral("amount"), (reversal ? QStringLiteral("- ") : QString()) + money(p.amount)},
                                {QStringLiteral("reversal"), reversal},
                                {QStringLiteral("completed"), completed},
                                {QStringLiteral("canVoid"), canVoidPayment(p)}});
  }
  v[QStringLiteral("payments")] = payments;

  // Overview: table, customer, activity.
  v[QStringLiteral("tableTerm")] = BusinessTerms::tableFor();
  v[QStringLiteral("tableLabel")] = table.value_or(QString());
  // An order without a start time counts as seated when it was created.
  v[QStringLiteral("tableSeated")] = QStringLiteral("Seated at ") + clockText(o.startTime.value_or(o.createdAt));
  const QString customer = o.customerName.value_or(QString()).trimmed();
  v[QStringLiteral("customerName")] = customer.isEmpty() ? QStringLiteral("Walk-in customer") : customer;
  // The text is UTF-16, so a first character outside the basic plane takes two units; cutting
  // after one would leave half a character.
  v[QStringLiteral("customerInitial")] = customer.isEmpty() ? QString() : customer.left(customer.at(0).isHighSurrogate() ? 2 : 1).toUpper();
  QVariantList info;
  if (const auto cashier = o.cashierName()) info << line(QStringLiteral("Taken by"), *cashier);
  if (const auto driver = o.deliveryPersonName()) info << line(QStringLiteral("Driver"), *driver);
  if (!o.notes.trimmed().isEmpty()) info << line(QStringLiteral("Notes"), o.notes.trimmed());
  v[QStringLiteral("customerInfo")] = info;

  struct Event {
    QDateTime at;
    QString title;
    QString detail;
    QString tone;  // neutral, good, bad
  };
  QList<Event> events;
  const auto cashier = o.cashierName();
  events.append({o.createdAt, cashier ? QStringLiteral("Order placed by ") + *cashier : QStringLiteral("Order placed"),
                 {}, QStringLiteral("neutral")});
  for (const OrderPaymentInfo& p : o.payments) {
    const QString st = lower(p.status);
    // A completed payment needs no remark; another status follows in brackets, as in " (pending)".
    const QString suffix = st.isEmpty() || st == u"completed" ? QString() : QStringLiteral(" (") + st + QLatin1Char(')');
    const auto paidWith = [&](qint64 amount, const QString& method) {
      const QString title = QStringLiteral("Paid ") + money(amount) + QStringLiteral(" \u00B7 ") + method + suffix;
      events.append({p.paidAt, title, {}, QStringLiteral("good")});
    };
    if (const std::optional<WalletShares> shares = walletShares(p)) {
      // What the wallet held and what is owed since, each as the receipt names it.
      if (shares->fromWallet > 0 || shares->owed == 0) paidWith(shares->fromWallet, QStringLiteral("Wallet"));
      if (shares->owed > 0) paidWith(shares->owed, QStringLiteral("Credit owed"));
    } else if (p.kind == u"payment") {
      paidWith(p.amount, paymentMethodLabel(p.paymentMethod));
    } else if (p.kind == u"void") {
      // Payment records of kind refund add no event in this loop; refunds are taken from o.refunds
      // below, which keeps them from appearing twice.
      events.append({p.paidAt, QStringLiteral("Payment voided ") + money(p.amount) + suffix, p.reason.trimmed(),
                     QStringLiteral("bad")});
    }
  }
  bool voidRecord = false;
  for (const OrderRefundInfo& r : o.refunds) {
    if (r.mode == u"order_void") {
      voidRecord = true;
      events.append({r.createdAt, QStringLiteral("Order voided"), r.reason.trimmed(), QStringLiteral("bad")});
    } else {
      events.append({r.createdAt, QStringLiteral("Refunded ") + money(r.totalAmount), r.reason.trimmed(),
                     QStringLiteral("bad")});
    }
  }
  // A void without its own refund record still gets an entry, dated by the last update; the flag
  // prevents a second one where the record exists.
  if (voided && !voidRecord) events.append({o.updatedAt, QStringLiteral("Order voided"), {}, QStringLiteral("bad")});
  if (o.endTime && !voided) events.append({*o.endTime, QStringLiteral("Order closed"), {}, QStringLiteral("neutral")});
  // The events were gathered by source, not by time. The stable sort keeps that order for equal
  // times, so an order paid in the instant it was placed still shows the placing first.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
  QVariantList activity;
  for (const Event& e : events)
    activity.append(QVariantMap{{QStringLiteral("title"), e.title},
                                {QStringLiteral("detail"), e.detail},
                                {QStringLiteral("time"), clockText(e.at)},
                                {QStringLiteral("tone"), e.tone}});
  v[QStringLiteral("activity")] = activity;

  // Footer.
  const bool closed = voided || lower(o.status) == u"cancelled" || OrderStatusInfo::isClosed(o);
  // An overpaid order has a negative balance, which is shown as 0 due.
  const qint64 due = std::max<qint64>(0, o.balanceDue());
  // Governs whether the footer can be used, while the show flags below choose its buttons; without
  // a shift or the right to write orders, the buttons are present but disabled.
  const bool enabled = !closed && canWriteOrders && shift && !busy();
  v[QStringLiteral("closed")] = closed;
  if (voided) {
    v[QStringLiteral("summaryLabel")] = QStringLiteral("Voided");
    v[QStringLiteral("summaryAmount")] = money(o.grandTotal());
    v[QStringLiteral("summaryColor")] = kDanger;
    v[QStringLiteral("summaryStruck")] = true;
  } else if (paid) {
    v[QStringLiteral("summaryLabel")] = o.refundedAmount > 0 ? QStringLiteral("Net after refunds") : QStringLiteral("Paid in full");
    v[QStringLiteral("summaryAmount")] = money(o.netTotal());
    v[QStringLiteral("summaryColor")] = kAccent;
    v[QStringLiteral("summaryStruck")] = false;
  } else {
    v[QStringLiteral("summaryLabel")] = QStringLiteral("Balance due");
    v[QStringLiteral("summaryAmount")] = money(due);
    v[QStringLiteral("summaryColor")] = kInk;
    v[QStringLiteral("summaryStruck")] = false;
  }
  v[QStringLiteral("footerEnabled")] = enabled;
  v[QStringLiteral("showStart")] = !closed && lower(o.status) == u"open";
  // Collecting and completing exclude each other: due is 0 or more, so one flag needs money
  // outstanding and the other needs none. Starting depends on the open status alone and can appear
  // beside either.
  v[QStringLiteral("showCollect")] = !closed && due > 0;
  v[QStringLiteral("collectLabel")] = QStringLiteral("Collect ") + money(due);
  v[QStringLiteral("showComplete")] = !closed && due <= 0;
  v[QStringLiteral("completeLabel")] = o.deliveryType == DeliveryType::delivery ? QStringLiteral("Mark delivered")
                                       : o.deliveryType == DeliveryType::pickup ? QStringLiteral("Mark picked up")
                                                                                : QStringLiteral("Mark served");
  Q_UNUSED(kWarning);
  return v;
}

}  // namespace rv
