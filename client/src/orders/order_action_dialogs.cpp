/*
 * Runs the dialogs that collect a payment, void an order or one payment, and refund an order. Each
 * submitTask() checks its input here first, builds a JSON body and passes it to
 * OrderActionDialog::run, which sends it and either stores the updated order or shows the refusal.
 * The refund dialog also asks the server for a preview when it opens and after each change of tab,
 * quantity or amount. It keeps an answer only if the selection is still the one the answer was
 * asked for.
 */
#include "orders/order_action_dialogs.h"

#include <QJsonArray>

#include "orders/order_presentation.h"
#include "posapi/pos_orders.h"
#include "services/shift_service.h"
#include "utils/money.h"

namespace rv {

namespace action_dialogs {

// A typed amount in minor units: separators and blanks dropped; text that is
// not an amount, or a negative one, counts as nothing.
qint64 typedAmount(const QString& text, qint64 multiplier) {
  // With a multiplier of 100, "1,250.50" is cleaned to "1250.50" and gives 125050; "-5" and "abc"
  // both give 0.
  QString cleaned;
  for (QChar c : text)
    if (c != u',' && !c.isSpace()) cleaned.append(c);
  return std::max<qint64>(0, tryParseDisplayAmountToMinorUnits(cleaned, multiplier).value_or(0));
}

// A blank note is sent as an explicit null, so the key is present in the body either way.
QJsonValue noteValue(const QString& note) {
  const QString trimmed = note.trimmed();
  return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

}  // namespace action_dialogs

using namespace action_dialogs;

// ---- shared ----

OrderActionDialog::OrderActionDialog(AppServices& services, OrderModel order, QObject* parent)
    : QObject(parent), services_(&services), order_(std::move(order)) {}

QString OrderActionDialog::money(qint64 amount) const {
  return orders::moneyText(amount, services_->settings().currency(), multiplier());
}

void OrderActionDialog::setError(const QString& e) {
  errorText_ = e;
  emit stateChanged();
}

// Empty text stands for no open shift and also for services that are gone. The submit methods
// refuse to send in both cases.
QString OrderActionDialog::currentShiftId() const {
  if (!services_) return {};
  return services_->api<ShiftService>().currentShiftId().trimmed();
}

// Sends one request and reports whether it succeeded. It does not look at busy_ itself, so callers
// must return early while a request is under way.
Task<bool> OrderActionDialog::run(std::function<Task<OrderModel>(QString key)> request, QJsonObject input) {
  busy_ = true;
  errorText_.clear();
  emit stateChanged();
  // Callers pass here the same object that their request sends, so the key always belongs to the
  // body it goes out with.
  const QString key = key_.forInput(input);
  // The dialog can be destroyed while the request is under way. After the wait, self must be
  // checked before any member is touched.
  QPointer<OrderActionDialog> self(this);
  QString failure;
  try {
    Task<OrderModel> sent = request(key);
    OrderModel updated = co_await sent;
    // The server has accepted the request even though the dialog is gone, so the result is still
    // true; there is just nobody left to store it for.
    if (!self) co_return true;
    // The result must be in place before finished() is emitted, because listeners may read it at
    // once.
    result_ = std::move(updated);
    // Busy stays set: the dialog is closing with the updated order.
    emit finished();
    co_return true;
  } catch (const TaskAbandoned&) {
    // An abandoned task is not a refusal by the server: it is passed on without an error text and
    // without touching the dialog.
    throw;
  } catch (...) {
    // Only the text is worked out here; the members wait until self has been checked below.
    failure = orders::refusalText(std::current_exception());
  }
  if (!self) co_return false;
  // Cleared before setError(), whose single stateChanged() then announces both the end of the
  // request and the error.
  busy_ = false;
  setError(failure);
  co_return false;
}

// ---- collect payment ----

CollectPaymentController::CollectPaymentController(AppServices& services, OrderModel order, QObject* parent)
    : OrderActionDialog(services, std::move(order), parent) {
  // The field starts with the full balance, so confirming without typing settles the order
  // exactly.
  receivedText_ = toDisplay(balanceDue());
}

QString CollectPaymentController::toDisplay(qint64 amount) const { return amountFieldText(amount, multiplier()); }

void CollectPaymentController::setMethod(int m) {
  // The number may match no method at all, so only the listed ones pass. PaymentMethod::other is
  // not among them, and credit needs a customer on the order.
  const auto method = PaymentMethod(m);
  const bool offered = method == PaymentMethod::cash || method == PaymentMethod::card ||
                       method == PaymentMethod::online || (method == PaymentMethod::credit && walletOffered());
  if (!offered || method == method_) return;
  method_ = method;
  errorText_.clear();
  emit stateChanged();
  emit inputChanged();
}

void CollectPaymentController::setReceived(const QString& t) {
  if (t == receivedText_) return;
  receivedText_ = t;
  emit inputChanged();
}

void CollectPaymentController::setReceivedText(const QString& t) {
  // The keypad is told that the text came from typing before the text changes, so its next key
  // press can take that into account; exact() does the same for a preset amount.
  keypad_.typed();
  setReceived(t);
}

void CollectPaymentController::exact() {
  keypad_.amountSet();
  setReceived(toDisplay(balanceDue()));
}

void CollectPaymentController::keypad(const QString& key) {
  setReceived(keypad_.press(receivedText_, key, currencyDecimals(multiplier())));
}

// A wallet belongs to a customer, so an order with no customer id, or a blank one, cannot be
// charged to one.
bool CollectPaymentController::walletOffered() const {
  return order_.customerId && !order_.customerId->trimmed().isEmpty();
}

qint64 CollectPaymentController::received() const { return typedAmount(receivedText_, multiplier()); }

// The amount booked never exceeds the balance. With 800 due, cash of 1000 books 800 and cash of
// 500 books 500, leaving 300. The other methods always settle the full balance, whatever the field
// holds.
qint64 CollectPaymentController::payAmount() const {
  if (!isCash()) return balanceDue();
  return std::min(received(), balanceDue());
}

QString CollectPaymentController::confirmLabel() const {
  const qint64 pay = payAmount();
  // Only cash can fall short. With 800 due and 500 received, the label names 500 to take and 300
  // left.
  if (isCash() && pay < balanceDue()) {
    return QStringLiteral("Take ") + money(pay) + QStringLiteral(" cash \u00B7 ") + money(balanceDue() - pay) +
           QStringLiteral(" left");
  }
  return QStringLiteral("Confirm ") + paymentMethodLabel(method_).toLower() + QStringLiteral(" \u00B7 ") + money(pay);
}

QString CollectPaymentController::methodNote() const {
  switch (method_) {
    case PaymentMethod::card: return QStringLiteral("Take the card payment on the terminal, then confirm.");
    case PaymentMethod::online: return QStringLiteral("Confirm once the online or bank transfer has arrived.");
    case PaymentMethod::credit: {
      QString name = order_.customerName.value_or(QString()).trimmed();
      if (name.isEmpty()) name = QStringLiteral("the customer");
      return QStringLiteral("The full amount is charged to ") + name + QStringLiteral("\u2019s wallet.");
    }
    case PaymentMethod::other: return QStringLiteral("Confirm once the payment is received.");
    case PaymentMethod::cash: break;
  }
  return {};
}

// With nothing received yet this reads as zero change, not as the whole balance remaining. With
// 800 due, 500 gives 300 remaining and 1000 gives 200 change.
QString CollectPaymentController::changeText() const {
  const qint64 r = received();
  if (r > 0 && r < balanceDue()) return QStringLiteral("Remaining ") + money(balanceDue() - r);
  return QStringLiteral("Change due ") + money(std::max<qint64>(0, r - balanceDue()));
}

QJsonObject CollectPaymentController::body() const {
  QJsonObject b;
  b[QStringLiteral("amount")] = payAmount();
  b[QStringLiteral("paymentMethod")] = paymentMethodWireText(method_);
  b[QStringLiteral("shiftId")] = currentShiftId();
  if (const auto staff = services_->currentStaff()) b[QStringLiteral("takenByUserId")] = staff->id;
  // The tender is what the customer handed over, the amount what is booked: 1000 and 800 for a
  // balance of 800. The gap between them is the change.
  if (isCash() && received() > 0) b[QStringLiteral("tenderAmount")] = received();
  return b;
}

// Returns false without a message while a request runs or confirming is disabled; a missing shift
// is explained to the user.
Task<bool> CollectPaymentController::submitTask() {
  if (busy_ || !confirmEnabled()) co_return false;
  if (currentShiftId().isEmpty()) {
    setError(QStringLiteral("Open a shift before taking a payment."));
    co_return false;
  }
  // Body and id are copied into the request, so it does not depend on the dialog's members once it
  // has been started.
  const QJsonObject input = body();
  const QString id = order_.id;
  PosOrders& api = services_->api<PosOrders>();
  Task<bool> sent = run([&api, id, input](QString key) { return api.addPayment(id, input, key); }, input);
  co_return co_await sent;
}

// ---- void order / void payment ----

VoidDialogController::VoidDialogController(AppServices& services, OrderModel order,
                                           std::optional<OrderPaymentInfo> payment, QObject* parent)
    : OrderActionDialog(services, std::move(order), parent), payment_(std::move(payment)) {
  // Voiding a single payment starts with a reason filled in, so the reason check in submitTask()
  // passes unless the user clears the text.
  if (payment_) reason_ = QStringLiteral("mistaken entry, no money actually moved");
}

QString VoidDialogController::explanation() const {
  return voidsPayment() ? QStringLiteral("Use this only for a mistaken entry where no money actually moved.")
                        : QStringLiteral(
                              "This will mark the order as voided and create immutable reversal records for any "
                              "captured payments.");
}

void VoidDialogController::setReasonText(const QString& t) {
  if (t == reason_) return;
  reason_ = t;
  emit inputChanged();
}

void VoidDialogController::setNoteText(const QString& t) {
  if (t == note_) return;
  note_ = t;
  emit inputChanged();
}

// Reason and user id are trimmed here just as submitTask() trims them for its checks, so what was
// checked is what is sent.
QJsonObject VoidDialogController::body() const {
  QJsonObject b;
  b[QStringLiteral("shiftId")] = currentShiftId();
  b[QStringLiteral("voidedByUserId")] = services_->settings().currentUserId().value_or(QString()).trimmed();
  b[QStringLiteral("reason")] = reason_.trimmed();
  b[QStringLiteral("note")] = noteValue(note_);
  return b;
}

// The checks run in a fixed order and stop at the first failure, so the user sees one message at a
// time: shift, user, then reason.
Task<bool> VoidDialogController::submitTask() {
  if (busy_) co_return false;
  if (currentShiftId().isEmpty()) {
    setError(QStringLiteral("No open shift found."));
    co_return false;
  }
  if (services_->settings().currentUserId().value_or(QString()).trimmed().isEmpty()) {
    setError(QStringLiteral("Current user not found."));
    co_return false;
  }
  if (reason_.trimmed().isEmpty()) {
    setError(QStringLiteral("Reason is required."));
    co_return false;
  }
  const QJsonObject input = body();
  const QString id = order_.id;
  PosOrders& api = services_->api<PosOrders>();
  // The presence of a payment alone decides whether that payment or the whole order is voided;
  // both requests carry the same body.
  if (payment_) {
    const QString paymentId = payment_->id;
    Task<bool> sent = run(
        [&api, id, paymentId, input](QString key) { return api.voidPayment(id, paymentId, input, key); }, input);
    co_return co_await sent;
  }
  Task<bool> sent = run([&api, id, input](QString key) { return api.voidOrder(id, input, key); }, input);
  co_return co_await sent;
}

// ---- refund ----

RefundDialogController::RefundDialogController(AppServices& services, OrderModel order, QObject* parent)
    : OrderActionDialog(services, std::move(order), parent) {
  // The refundable balance is the server's too: asked at once, with nothing selected.
  askPreview();
}

// Shared by every change that alters refundInput(). Reason and note do not go through here: they
// are no part of the priced input, so changing them leaves the preview valid.
void RefundDialogController::edited() {
  if (!errorText_.isEmpty()) {
    errorText_.clear();
    emit stateChanged();
  }
  emit inputChanged();
  askPreview();
  emit previewChanged();  // the figures of the earlier input no longer apply
}

void RefundDialogController::setTab(int t) {
  if ((t != returnedItems && t != amountOnly) || t == tab_) return;
  tab_ = t;
  edited();
}

void RefundDialogController::setReasonText(const QString& t) {
  if (t == reason_) return;
  reason_ = t;
  emit inputChanged();
}

void RefundDialogController::setNoteText(const QString& t) {
  if (t == note_) return;
  note_ = t;
  emit inputChanged();
}

// Counts the zeros of the multiplier: 1000 gives 3, 100 gives 2 and 1 gives 0. One that is not a
// power of ten falls back to 2, as 60 does when it stops at 6; zero or less is treated as 100.
int RefundDialogController::amountDecimals() const {
  qint64 m = multiplier() > 0 ? multiplier() : 100;
  int zeros = 0;
  while (m > 1 && m % 10 == 0) {
    m /= 10;
    ++zeros;
  }
  return m == 1 ? zeros : 2;
}

void RefundDialogController::setAmountText(const QString& t) {
  if (t == amount_) return;
  if (!acceptsDecimalInput(t, amountDecimals())) {
    emit inputChanged();  // the field shows the held text again
    return;
  }
  amount_ = t;
  edited();
}

// The balance is known only from a server answer, so the hint stays empty until the first one
// arrives.
QString RefundDialogController::amountHint() const {
  const std::optional<qint64> refundable = refundableNow();
  return refundable ? QStringLiteral("Up to ") + moneyWithCurrency(*refundable, services_->settings().currency(), multiplier())
                    : QString();
}

// The two flags use the same limits as decrease() and increase(), so a button is enabled exactly
// when pressing it would change something. A line with a blank name shows its product id.
QVariantList RefundDialogController::items() const {
  QVariantList out;
  for (const OrderItemModel& line : order_.items) {
    const qint64 remaining = orders::remainingRefundableQuantity(order_, line);
    const qint64 selected = selectedQuantity(line.id);
    const QString name = line.name.trimmed().isEmpty() ? line.productId : line.name;
    out.append(QVariantMap{{QStringLiteral("id"), line.id},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("sizeText"), sizeUnderLineName(name, line.variantName)},
                           {QStringLiteral("remaining"), remaining},
                           {QStringLiteral("selected"), selected},
                           {QStringLiteral("canDecrease"), selected > 0},
                           {QStringLiteral("canIncrease"), selected < remaining}});
  }
  return out;
}

// The quantity stops at what is still refundable on that line, and an id that matches no line
// changes nothing.
void RefundDialogController::increase(const QString& itemId) {
  for (const OrderItemModel& line : order_.items) {
    if (line.id != itemId) continue;
    if (selectedQuantity(itemId) >= orders::remainingRefundableQuantity(order_, line)) return;
    quantities_[itemId] = selectedQuantity(itemId) + 1;
    edited();
    return;
  }
}

// Going back to 0 leaves an entry of 0 behind. refundInput() skips it, so the input equals one
// where the line was never selected.
void RefundDialogController::decrease(const QString& itemId) {
  if (selectedQuantity(itemId) <= 0) return;
  quantities_[itemId] = selectedQuantity(itemId) - 1;
  edited();
}

// Describes the selection for the server and also identifies a preview, since previewTask()
// compares whole objects. Lines therefore follow the order of the items, not of the clicks, and
// only fields that affect the price belong here.
QJsonObject RefundDialogController::refundInput() const {
  QJsonObject b;
  if (tab_ == amountOnly) {
    b[QStringLiteral("mode")] = QStringLiteral("amount_only");
    b[QStringLiteral("amount")] = typedAmount(amount_, multiplier());
    return b;
  }
  b[QStringLiteral("mode")] = QStringLiteral("item_return");
  QJsonArray lines;
  for (const OrderItemModel& line : order_.items) {
    const qint64 q = selectedQuantity(line.id);
    if (q > 0) lines.append(QJsonObject{{QStringLiteral("orderItemId"), line.id}, {QStringLiteral("quantity"), q}});
  }
  b[QStringLiteral("items")] = lines;
  return b;
}

void RefundDialogController::askPreview() {
  if (services_) previewTask(refundInput()).detach();
}

// The input is a copy taken when the question was asked. It is compared with the current selection
// once the answer arrives: pressing increase twice asks for 1 and then 2, and a late answer for 1
// no longer matches.
Task<void> RefundDialogController::previewTask(QJsonObject input) {
  PosOrders& api = services_->api<PosOrders>();
  std::optional<RefundPreview> answer;
  QString refusal;
  // While nothing is selected there is no refund to price (the server refuses a return of no
  // items or an amount of 0, as the refund would): the balance alone is asked for.
  const bool nothingSelected = input.value(u"mode").toString() == u"amount_only"
                                   ? input.value(u"amount").toInteger() == 0
                                   : input.value(u"items").toArray().isEmpty();
  try {
    Task<RefundPreview> asked = api.previewRefund(order_.id, nothingSelected ? QJsonObject() : input);
    answer = co_await asked;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    refusal = orders::refusalText(std::current_exception());
  }
  // Each change asks at once; an answer for a selection already left behind is dropped.
  if (input != refundInput()) co_return;
  // Recorded for refusals as well as answers, so a refusal is also tied to the selection it
  // concerns.
  previewFor_ = input;
  preview_ = answer;
  // A refusal empties preview_ but leaves the last known balance, so the amount hint and the limit
  // check in submitTask() keep working.
  if (answer) refundable_ = answer->refundableAmount;
  previewRefusal_ = refusal;
  emit previewChanged();
}

std::optional<qint64> RefundDialogController::refundableNow() const { return refundable_; }

// No value means the figure is not known, either because no current answer is there or because the
// server refused to price the selection. It never means a refund of 0.
std::optional<qint64> RefundDialogController::refundAmount() const {
  if (!previewReady() || !preview_) return std::nullopt;
  return preview_->totalAmount;
}

// The dash marks an unknown amount, which a formatted zero would hide.
QString RefundDialogController::moneyOrDash(std::optional<qint64> amount) const {
  return amount ? moneyWithCurrency(*amount, services_->settings().currency(), multiplier()) : QStringLiteral("\u2014");
}

// A net total of 5000 with a refund of 1200 gives 3800. The result is held at 0 or above, and an
// unknown refund passes through as a dash.
QString RefundDialogController::resultingNetText() const {
  const std::optional<qint64> amount = refundAmount();
  return moneyOrDash(amount ? std::optional<qint64>(std::max<qint64>(0, order_.netTotal() - *amount)) : std::nullopt);
}

QString RefundDialogController::resultingPaidText() const {
  const std::optional<qint64> amount = refundAmount();
  return moneyOrDash(amount ? std::optional<qint64>(std::max<qint64>(0, order_.paidAmount - *amount)) : std::nullopt);
}

// The list stays empty until the preview is ready and holds an answer, so the split is not shown
// next to an amount that is still a dash.
QVariantList RefundDialogController::allocations() const {
  QVariantList out;
  if (!previewReady() || !preview_) return out;
  for (const RefundPreviewAllocation& a : preview_->allocations)
    out.append(QVariantMap{{QStringLiteral("label"), paymentMethodLabel(a.method)},
                           {QStringLiteral("amountText"), moneyOrDash(a.amount)}});
  return out;
}

// Shift, user, reason and note are added here and not in refundInput(), where they would make
// every preview answer look outdated.
QJsonObject RefundDialogController::body() const {
  QJsonObject b = refundInput();
  b[QStringLiteral("shiftId")] = currentShiftId();
  b[QStringLiteral("createdByUserId")] = services_->settings().currentUserId().value_or(QString()).trimmed();
  b[QStringLiteral("reason")] = reason_.trimmed();
  b[QStringLiteral("note")] = noteValue(note_);
  return b;
}

Task<bool> RefundDialogController::submitTask() {
  if (busy_) co_return false;
  const QJsonObject input = refundInput();
  const bool nothing = tab_ == amountOnly ? input.value(u"amount").toInteger() <= 0 : input.value(u"items").toArray().isEmpty();
  // The amount the refund gives back, where it is known before sending: the typed amount,
  // or the server's answer for the selected lines.
  const std::optional<qint64> amount = tab_ == amountOnly ? std::optional<qint64>(input.value(u"amount").toInteger()) : refundAmount();
  // The first failing check supplies the message. The balance check needs both figures: with 3000
  // refundable, a typed 3500 is refused here, but if either figure is unknown the request goes out
  // and the server decides.
  QString refusal;
  if (currentShiftId().isEmpty()) refusal = QStringLiteral("No open shift found.");
  else if (services_->settings().currentUserId().value_or(QString()).trimmed().isEmpty())
    refusal = QStringLiteral("Current user not found.");
  else if (reason_.trimmed().isEmpty()) refusal = QStringLiteral("Reason is required.");
  else if (nothing)
    refusal = tab_ == amountOnly ? QStringLiteral("Enter a refund amount greater than zero.")
                                 : QStringLiteral("Select at least one item to refund.");
  else if (amount && refundableNow() && *amount > *refundableNow())
    refusal = QStringLiteral("Refund amount exceeds the remaining refundable balance.");
  if (!refusal.isEmpty()) {
    setError(refusal);
    co_return false;
  }
  // Nothing is awaited between reading the input above and building the body, so the selection
  // that was checked is the one sent.
  const QJsonObject sent = body();
  const QString id = order_.id;
  PosOrders& api = services_->api<PosOrders>();
  Task<bool> done = run([&api, id, sent](QString key) { return api.refundOrder(id, sent, key); }, sent);
  co_return co_await done;
}

}  // namespace rv
