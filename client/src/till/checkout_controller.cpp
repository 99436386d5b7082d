/*
 * Runs the payment step of one sale, from the first quote to the closing message. Changes to
 * customer, rounding or discount go through inputsChanged(), which hands the cart to the quote
 * again; the amounts, labels and the permission to complete are worked out from that quote and the
 * typed amount on each read. completeCheckout() submits the order, waits out a silent server,
 * updates the local records, prints and closes the dialog. busy_ blocks edits while that runs, and
 * busy_ and open_ together decide when the controller deletes itself.
 */
#include "till/checkout_controller.h"

#include <QColor>
#include <QElapsedTimer>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

#include "configs/print_configs.h"
#include "db/main_db.h"
#include "posapi/api_reply.h"
#include "services/receipt_printing.h"
#include "services/shift_service.h"
#include "models/business_terms.h"
#include "theme/theme.h"
#include "utils/errors.h"
#include "utils/money.h"
#include "utils/ulid.h"

namespace rv {

namespace checkout_detail {

// The label of the key as shown; onKey() turns it into the word "backspace" for the keypad.
const QString kBackspace = QStringLiteral("⌫");

// A real number as decimal text that keeps a point: 10 -> "10.0", 2.5 -> "2.5".
QString decimalText(double v) {
  QString t = realText(v);
  // A text with an exponent is left alone: adding ".0" after it would no longer be a number.
  if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e'))) t += QStringLiteral(".0");
  return t;
}

// Each of these settings has an answer for a closed database: saveOrCheckout, no credit sales, and
// receipt printing on.
KotPrintMode configuredKotMode() { return DB::isOpen() ? MainDB::kotPrintMode() : KotPrintMode::saveOrCheckout; }
bool creditSalesAllowed() { return DB::isOpen() && MainDB::allowCreditSales(); }
bool storedPrintReceipt() { return DB::isOpen() ? PrintDB::getPrintReceiptOnCheckout() : true; }

}  // namespace checkout_detail

// Amounts are whole currency units, not minor units. The code is upper-cased first, so "omr" and
// "OMR" give the same list, and an unlisted currency gets the last one.
QList<qint64> quickCashAmountsFor(const QString& currencyCode) {
  const QString code = currencyCode.toUpper();
  if (code == u"OMR") return {1, 2, 5, 10};
  if (code == u"BHD" || code == u"KWD") return {1, 5, 10, 20};
  if (code == u"INR") return {100, 200, 500};
  return {5, 10, 20, 50, 100};
}

// Offers up to four amounts above the total, both in display units. The first two denominations
// are also rounded up to cover it: for 12 with 5, 10, 20, 50, 100 they give 15 and 20, the list
// adds 20, 50 and 100, and the result is 15, 20, 50, 100. The denominations should come smallest
// first, since only the first two are rounded.
QList<qint64> suggestedCashAmounts(const QList<qint64>& denominations, double total) {
  QList<qint64> values;
  for (int i = 0; i < denominations.size() && i < 2; ++i) {
    const qint64 d = denominations.at(i);
    if (d > 0) values.append(d * qint64(std::ceil(total / double(d))));
  }
  values.append(denominations);
  QList<qint64> out;
  // Strictly greater: an amount equal to the total is left out, as exactText() already gives that
  // figure. The contains() test drops the second 20 of the example.
  for (qint64 v : values)
    if (double(v) > total && !out.contains(v)) out.append(v);
  std::sort(out.begin(), out.end());
  return out.mid(0, 4);
}

const QString CheckoutController::kServerSilent =
    QStringLiteral("The till\u2019s server is not answering. The sale is kept here until it answers.");
const QString CheckoutController::kNoShift =
    QStringLiteral("No active shift found. Open a shift before taking a payment.");
const QString CheckoutController::kServerBackSaved = QStringLiteral("The till\u2019s server is back. The sale was saved.");
// The next three texts and kServerBackSaved end a wait for a silent server; which one is told
// depends on whether it came back and what it said of the order.
const QString CheckoutController::kServerBackNotSaved =
    QStringLiteral("The till\u2019s server is back. The sale was not saved: press Complete to save it.");
const QString CheckoutController::kServerBackUnknown = QStringLiteral(
    "The till\u2019s server is back, but it could not tell whether the sale was saved. Press Complete to finish it: "
    "it is never saved twice.");
const QString CheckoutController::kServerStillSilent = QStringLiteral(
    "The till\u2019s server is still not answering. Press Complete to try again once it answers: the sale is never "
    "saved twice.");

// The idempotency key is made once for the controller and goes with each attempt, so pressing
// Complete again repeats the same sale instead of starting another.
CheckoutController::CheckoutController(AppServices& services, CheckoutInputs inputs, std::function<void()> onCompleted,
                                       QObject* parent)
    : QObject(parent),
      services_(services),
      inputs_(std::move(inputs)),
      onCompleted_(std::move(onCompleted)),
      idempotencyKey_(uuid()) {
  customer_ = inputs_.customer;
  applyRounding_ = inputs_.applyRounding;
  discountAmount_ = inputs_.discountAmount;
  discountPercent_ = inputs_.discountPercent;
  printReceipt_ = checkout_detail::storedPrintReceipt();
  quote_ = new OrderQuote(this);
  // Connected before inputsChanged() hands over the first cart, so no state change of the quote
  // goes by unheard.
  connect(quote_, &OrderQuote::stateChanged, this, &CheckoutController::changed);
  quote_->setServices(&services_);
  connect(&services_.api<ShiftService>(), &ShiftService::currentShiftChanged, this, &CheckoutController::changed);
  inputsChanged();
}

// Needs both a refused Complete and no shift at this moment, so opening a shift hides the notice
// without the flag being cleared; the currentShiftChanged connection makes the views read it
// again.
QString CheckoutController::shiftNotice() const {
  return noShiftTold_ && !services_.api<ShiftService>().hasShift() ? kNoShift : QString();
}

// Lays the choices made in the dialog (customer, rounding, discount) over the inputs it was opened
// with. The quote and buildRequest() both use it, so what is submitted is built the same way as
// what was quoted.
QuoteInputs CheckoutController::cart() const {
  QuoteInputs in;
  in.orderId = inputs_.editingOrderId;
  in.applyRounding = applyRounding_;
  in.deliveryPersonId = inputs_.deliveryPersonId;
  in.discountPercent = discountPercent_;
  in.lines = inputs_.items;
  in.notes = inputs_.notes;
  in.discountAmount = discountAmount_;
  in.orderType = inputs_.orderType;
  in.customer = customer_;
  in.table = inputs_.table;
  return in;
}

void CheckoutController::inputsChanged() {
  quote_->setInputs(cart());
  emit changed();
}

// Emits closed() before any deletion, because openCheckoutDialog() waits on it. During a save the
// controller must outlive its dialog: it is left alone here, and setBusy(false) deletes it when
// the save is done.
void CheckoutController::markClosed() {
  if (!open_) return;
  open_ = false;
  emit closed();
  if (!busy_) deleteLater();
}

void CheckoutController::setBusy(bool busy) {
  busy_ = busy;
  emit changed();
  // The other half of markClosed(). deleteLater() is used because the coroutine calling this still
  // runs on the object; callers should make setBusy(false) their last step.
  if (!busy_ && !open_) deleteLater();
}

void CheckoutController::setServerNotice(const QString& text) {
  // The watch sets the same text at each round, so an unchanged one must not signal.
  if (serverNotice_ == text) return;
  serverNotice_ = text;
  emit changed();
}

Task<bool> CheckoutController::serverAnswers() {
  const bool healthy = co_await services_.transport().checkHealth(watch_.probeMs);
  co_return healthy;
}

// Runs beside the save and tells the cashier when the server goes silent. It belongs to one
// attempt number: completeCheckout() raises saveAttempt_ before the save, say to 1, and again
// after it, to 2, which ends this loop.
Task<void> CheckoutController::watchServerWhileSaving(quint64 attempt) {
  // A save answered within the quiet time shows no notice at all.
  co_await delay(std::chrono::milliseconds(watch_.quietMs));
  while (attempt == saveAttempt_) {
    const bool answering = co_await serverAnswers();
    // The save may have ended while the probe was out; without this second test a late probe would
    // overwrite the notice that followed it.
    if (attempt != saveAttempt_) break;
    // A busy server is slow, not silent: only a server that does not answer
    // its health probe is said to be so.
    setServerNotice(answering ? QString() : kServerSilent);
    co_await delay(std::chrono::milliseconds(watch_.pollMs));
  }
}

// Probes at least once, and tests the limit only after a failed probe, so the wait can run past
// returnWaitMs by one pause and one probe.
Task<bool> CheckoutController::waitForServerToAnswer() {
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    const bool answering = co_await serverAnswers();
    if (answering) co_return true;
    setServerNotice(kServerSilent);
    if (waited.elapsed() >= watch_.returnWaitMs) co_return false;
    co_await delay(std::chrono::milliseconds(watch_.pollMs));
  }
}

void CheckoutController::setPaymentMethodValue(int method) {
  // The range is tested before the cast, so no number beyond the enum's accepted values becomes a
  // PaymentMethod.
  if (method < 0 || method > int(PaymentMethod::credit)) return;
  setPaymentMethod(PaymentMethod(method));
}

void CheckoutController::setPaymentMethod(PaymentMethod method) {
  if (busy_ || method == PaymentMethod::other) return;
  method_ = method;
  emit changed();
}

void CheckoutController::setAmountText(const QString& text) {
  if (amountText_ == text) return;
  amountText_ = text;
  emit changed();
}

void CheckoutController::setPrintReceipt(bool on) {
  if (busy_ || printReceipt_ == on) return;
  printReceipt_ = on;
  // The choice is stored at once and is read back by storedPrintReceipt() when the next checkout
  // opens.
  if (DB::isOpen()) PrintDB::savePrintReceiptOnCheckout(on);
  emit changed();
}

// A quote that is loading or in error does not count even when one is held, so nothing can be
// completed on figures that may change.
bool CheckoutController::ready() const { return quote_->hasQuote() && !quote_->isLoading() && !quote_->hasError(); }

qint64 CheckoutController::due() const { return quote_->quote() ? quote_->quote()->balanceDue() : 0; }

qint64 CheckoutController::received() const {
  // Text left in the field must not count as money once nothing is due, since buildRequest() sends
  // this as the tender. Text that cannot be parsed counts as 0.
  if (nothingDue()) return 0;
  return tryParseDisplayAmountToMinorUnits(amountText_, services_.settings().currencyMultiplier()).value_or(0);
}

bool CheckoutController::hasCustomer() const {
  return customer_ && customer_->id && !customer_->id->trimmed().isEmpty();
}

// Sorts the typed amount against the due one, in minor units. With 1000 due, 0 is "unpaid", 600
// "partial", and 1000 or 1500 "settles"; paying by wallet has no case and gives an empty text.
// When nothing is due this reads "unpaid", so canComplete() and buildRequest() test nothingDue()
// first.
QString CheckoutController::paymentCase() const {
  if (wallet()) return {};
  const qint64 r = received();
  if (r <= 0) return QStringLiteral("unpaid");
  if (r < due()) return QStringLiteral("partial");
  return QStringLiteral("settles");
}

WalletCheckout CheckoutController::walletCheckout() const {
  WalletCheckout w;
  w.balance = customer_ ? customer_->creditBalance : 0;
  // A partial payment leaves only the rest to the customer's account: 1000 due and 600 received
  // give 400. Otherwise the whole due amount is used.
  w.amount = paymentCase() == u"partial" ? due() - received() : due();
  w.allowCredit = checkout_detail::creditSalesAllowed();
  return w;
}

bool CheckoutController::canComplete() const {
  if (!ready()) return false;
  if (nothingDue()) return true;
  // An unpaid order may be completed as well; it is saved with its balance open. Only the wallet
  // and a partial payment need a customer, because they charge that customer's account.
  if (!wallet() && paymentCase() != u"partial") return true;
  return hasCustomer() && walletCheckout().canPay();
}

QString CheckoutController::amountLabel() const {
  return method_ == PaymentMethod::cash ? QStringLiteral("Cash received") : QStringLiteral("Amount received");
}

QString CheckoutController::actionLabel() const {
  // Money going back by card is given on the card terminal: the cashier confirms it was,
  // as they confirm a card payment taken there.
  const QList<OrderMethodRefund> refunds = refundsFromEdit();
  // Refunds are tested before nothingDue(): an edit that gives money back can also leave nothing
  // to pay, and the button must then ask for the refund.
  if (refunds.size() == 1)
    return QStringLiteral("Confirm ") + paymentMethodLabel(refunds.first().paymentMethod).toLower() +
           QStringLiteral(" refund \u00B7 ") +
           moneyWithCurrency(refunds.first().amount, currencyCode(), services_.settings().currencyMultiplier());
  if (refunds.size() > 1) return QStringLiteral("Confirm refunds");
  if (nothingDue()) return QStringLiteral("Complete");
  return wallet() ? QStringLiteral("Pay with wallet") : QStringLiteral("Complete");
}

QString CheckoutController::currencyCode() const { return services_.settings().currency(); }

QVariantMap CheckoutController::walletFigures() const {
  const WalletCheckout w = walletCheckout();
  QVariantMap m;
  const QString name = customer_ ? customer_->fullName.trimmed() : QString();
  m[QStringLiteral("hasCustomer")] = hasCustomer();
  m[QStringLiteral("customerName")] = name;
  m[QStringLiteral("initial")] = name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
  m[QStringLiteral("balance")] = w.balance;
  m[QStringLiteral("balanceLabel")] = w.balance < 0 ? QStringLiteral("Credit owed") : QStringLiteral("Wallet balance");
  // Both sides are floored at 0, so a customer in debt pays nothing from the wallet: a balance of
  // 300 against 400 gives 300, a balance of -50 gives 0.
  m[QStringLiteral("fromWallet")] = std::min(std::max<qint64>(w.balance, 0), std::max<qint64>(w.amount, 0));
  m[QStringLiteral("newCredit")] = w.newCredit();
  m[QStringLiteral("canPay")] = w.canPay();
  m[QStringLiteral("balanceAfter")] = w.balanceAfter();
  m[QStringLiteral("afterLabel")] =
      w.balanceAfter() < 0 ? QStringLiteral("Credit owed after checkout") : QStringLiteral("Wallet after checkout");
  return m;
}

QVariantList CheckoutController::items() const {
  QVariantList out;
  const qint64 multiplier = services_.settings().currencyMultiplier();
  for (const auto& line : inputs_.items) {
    QVariantMap m = cartLineToVariant(line);
    m[QStringLiteral("quantityText")] = formatNumberToFixed(line.quantity).toString() + QStringLiteral("×");
    QString name = line.name;
    const QString size = lineSizeName(line.variantName);
    // A size already in the name is not repeated: "Latte" with size "Large" reads "Latte Large",
    // and a line named "Latte Large" stays as it is.
    if (!size.isEmpty() && !name.contains(size)) name += QLatin1Char(' ') + size;
    m[QStringLiteral("displayName")] = name;
    // The line's price as the cart shows it (price times quantity with its add-ons),
    // for a new line and a stored one alike: a stored line's server subtotal is
    // without tax where prices include it, and a cashier read two prices for one thing.
    m[QStringLiteral("amountText")] = moneyFigure(line.copyWith({}).subtotal(), multiplier);
    out.append(m);
  }
  return out;
}

QVariantList CheckoutController::taxRows() const {
  QVariantList rows;
  if (!quote_->quote()) return rows;
  const auto lines = quote_->quote()->aggregatedTaxLines();
  // A quote without named tax lines still shows its tax, as one row labelled "Tax". When there are
  // lines but none is above 0, the list stays empty and this row is not used.
  if (lines.isEmpty()) {
    if (ready() && quote_->quote()->taxAmount > 0)
      rows.append(QVariantMap{{QStringLiteral("label"), QStringLiteral("Tax")},
                              {QStringLiteral("amount"), quote_->quote()->taxAmount}});
    return rows;
  }
  for (const auto& t : lines) {
    if (t.amount <= 0) continue;
    rows.append(QVariantMap{{QStringLiteral("label"), taxLineLabel(t.taxName, t.rate)}, {QStringLiteral("amount"), t.amount}});
  }
  return rows;
}

QString CheckoutController::orderTypeLabel() const { return BusinessTerms::orderTypeLabel(inputs_.orderType); }

bool CheckoutController::isOnlineOrder() const {
  // Either sign is enough: the channel, or notes that parse as online order details.
  // chooseCustomerTask() relies on it to keep the customer of an online order.
  return inputs_.channel == u"online" || OnlineOrderCheckoutDetails::parse(inputs_.notes).has_value();
}

QString CheckoutController::customerName() const {
  // A customer without a name counts as none here, so the name in the online details can still be
  // shown.
  if (customer_ && !customer_->fullName.isEmpty()) return customer_->fullName;
  if (auto d = OnlineOrderCheckoutDetails::parse(inputs_.notes)) return d->customer;
  return {};
}

QString CheckoutController::notesLine() const {
  // The notes of an online order carry its other details too; only the note part is shown.
  if (auto d = OnlineOrderCheckoutDetails::parse(inputs_.notes)) return d->note;
  return inputs_.notes;
}

QString CheckoutController::onlineTitle() const {
  auto d = OnlineOrderCheckoutDetails::parse(inputs_.notes);
  return d ? d->title : QString();
}

QString CheckoutController::deliveryText() const {
  auto d = OnlineOrderCheckoutDetails::parse(inputs_.notes);
  return d ? d->delivery : QString();
}

QString CheckoutController::tableName() const {
  if (!inputs_.table) return {};
  return inputs_.table->name.value_or(inputs_.table->tableNumber);
}

// ---- amount input ----

int CheckoutController::decimals() const {
  // Counts the decimals from the formatted amount: "12.500" has 6 characters with the point at
  // index 2, so 6 - 2 - 1 = 3. A text without a point allows none.
  const QString full = amountFieldText(due(), services_.settings().currencyMultiplier());
  const int point = full.indexOf(QLatin1Char('.'));
  return point < 0 ? 0 : int(full.size()) - point - 1;
}

QString CheckoutController::exactText() const {
  return amountFieldText(due(), services_.settings().currencyMultiplier());
}

QStringList CheckoutController::quickAmounts() const {
  bool ok = false;
  // The due amount goes through its display text because the denominations are whole units while
  // due() is in minor units. If the text is no number, the total is 0 and the first denominations
  // are offered as they are.
  double total = amountFieldText(due(), services_.settings().currencyMultiplier()).toDouble(&ok);
  if (!ok) total = 0;
  QStringList out;
  for (qint64 v : suggestedCashAmounts(quickCashAmountsFor(currencyCode()), total)) out.append(QString::number(v));
  return out;
}

bool CheckoutController::isShort() const {
  // Differs from the "partial" payment case in that it ignores the method, so it can also be true
  // with the wallet chosen.
  const qint64 r = received();
  return r > 0 && r < due();
}

qint64 CheckoutController::changeFromEdit() const {
  // This change comes from the quote itself, not from the cash typed; a negative figure is shown
  // as none.
  return quote_->quote() ? std::max<qint64>(0, quote_->quote()->changeAmount) : 0;
}

// due() is 0 without a quote, so ready() is needed here: a checkout still waiting for its quote
// would otherwise look fully paid.
bool CheckoutController::nothingDue() const { return ready() && due() <= 0; }

QList<OrderMethodRefund> CheckoutController::refundsFromEdit() const {
  QList<OrderMethodRefund> out;
  // Empty until the quote is ready, so no refund is asked for on figures still being worked out.
  if (!ready()) return out;
  for (const OrderMethodRefund& r : quote_->quote()->editRefunds)
    if (r.amount > 0) out.append(r);
  return out;
}

QStringList CheckoutController::refundLines() const {
  QStringList out;
  const qint64 multiplier = services_.settings().currencyMultiplier();
  for (const OrderMethodRefund& r : refundsFromEdit())
    out << QStringLiteral("Refund ") + moneyWithCurrency(r.amount, currencyCode(), multiplier) + u' ' +
               refundDestination(r) + (r.paymentMethod == PaymentMethod::card ? QStringLiteral(" on the terminal") : QString());
  return out;
}

QString CheckoutController::refundNote() const {
  const QList<OrderMethodRefund> refunds = refundsFromEdit();
  if (refunds.isEmpty()) return {};
  return refunds.size() == 1 ? QStringLiteral("Make the refund, then confirm.")
                             : QStringLiteral("Make each refund, then confirm.");
}

qint64 CheckoutController::changeAmount() const {
  // One figure with two meanings, told apart by isShort(): with 1000 due, 600 received gives the
  // 400 still missing, and 1500 gives 500 of change, plus any change from the edit.
  if (isShort()) return due() - received();
  return std::max<qint64>(0, received() - due()) + changeFromEdit();
}

// Key presses go through the keypad, which edits the current text within the currency's decimals.
// setAmount() and typed() report to the keypad as separate events, because press() is given the
// text but not how it came about.
void CheckoutController::onKey(const QString& label) {
  if (busy_ || nothingDue()) return;
  const QString key = label == checkout_detail::kBackspace ? QStringLiteral("backspace") : label;
  setAmountText(amountKeypad_.press(amountText_, key, decimals()));
}

void CheckoutController::setAmount(const QString& text) {
  if (busy_ || nothingDue()) return;
  amountKeypad_.amountSet();
  setAmountText(text);
}

void CheckoutController::typed(const QString& text) {
  if (busy_ || nothingDue()) return;
  amountKeypad_.typed();
  setAmountText(text);
}

// ---- choices ----

void CheckoutController::setRounding(bool on) {
  if (busy_) return;
  applyRounding_ = on;
  inputsChanged();
}

// Percent and amount exclude each other, so setting one clears the other. Text that is no number
// gives a discount of 0, and a percent of 0 still counts as percent mode because the optional
// stays set.
void CheckoutController::applyDiscount(bool percentMode, const QString& text) {
  if (busy_) return;
  if (percentMode) {
    bool ok = false;
    const double p = text.trimmed().toDouble(&ok);
    discountAmount_ = 0;
    discountPercent_ = ok ? p : 0;
  } else {
    discountPercent_.reset();
    discountAmount_ = tryParseDisplayAmountToMinorUnits(text, services_.settings().currencyMultiplier()).value_or(0);
  }
  inputsChanged();
}

QVariantMap CheckoutController::discountDialogStart() const {
  // Tests whether a percent is set, not its value, so the dialog opens again in the mode last
  // used.
  if (discountPercent_)
    return {{QStringLiteral("percentMode"), true}, {QStringLiteral("text"), checkout_detail::decimalText(*discountPercent_)}};
  return {{QStringLiteral("percentMode"), false},
          {QStringLiteral("text"), discountAmount_ != 0
                                       ? amountFieldText(discountAmount_, services_.settings().currencyMultiplier())
                                       : QString()}};
}

void CheckoutController::requestClose() {
  if (busy_ || !open_) return;
  // Only asks for the dismissal; open_ changes in markClosed(), once the dialog reports that it
  // closed.
  services_.ui().dismissDialog(dialogId_);
}

Task<void> CheckoutController::chooseCustomerTask() {
  if (busy_ || isOnlineOrder()) co_return;
  QVariantMap props;
  props.insert(QStringLiteral("allowClear"), false);
  props.insert(QStringLiteral("allowAdd"), true);
  if (customer_ && customer_->id) props[QStringLiteral("selectedId")] = *customer_->id;
  const QVariant answer = co_await services_.ui().showDialog(QStringLiteral("SelectCustomerDialog"), props);
  // Anything but a map means no choice was made. busy_ is tested again because a save may have
  // started while the dialog was open.
  if (answer.typeId() != QMetaType::QVariantMap || busy_) co_return;
  try {
    // The member is assigned only after the conversion succeeds, so an answer that cannot be read
    // leaves the former customer in place.
    customer_ = POSCustomer::fromJson(QJsonObject::fromVariantMap(answer.toMap()));
  } catch (const std::exception&) {
    co_return;
  }
  // The wallet cannot pay without a customer, so the method falls back to cash before the new
  // quote is asked for.
  if (!hasCustomer() && method_ == PaymentMethod::credit) method_ = PaymentMethod::cash;
  inputsChanged();
}

Task<void> CheckoutController::showDiscountDialogTask() {
  if (busy_) co_return;
  QVariantMap props = discountDialogStart();
  props[QStringLiteral("currencyCode")] = currencyCode();
  const QVariant answer = co_await services_.ui().showDialog(QStringLiteral("CheckoutDiscountDialog"), props);
  if (answer.typeId() != QMetaType::QVariantMap) co_return;
  const QVariantMap m = answer.toMap();
  // No second busy_ test is needed after the wait: applyDiscount() makes it.
  applyDiscount(m.value(QStringLiteral("percentMode")).toBool(), m.value(QStringLiteral("text")).toString());
}

// ---- completion ----

SubmitOrderRequest CheckoutController::buildRequest() const {
  // Translates the payment case into what the save is told. With 1000 due, 1500 in cash sets
  // settleBalance with a tender of 1500; 600 sends paidAmount 600 and leaves 400 as credit. An
  // unpaid sale sets neither, and the wallet settles the whole balance by the credit method.
  SubmitOrderRequest r;
  r.cart = cart();
  r.expectedGrandTotal = quote_->quote() ? quote_->quote()->grandTotal() : 0;
  const QString paymentCase = this->paymentCase();
  if (nothingDue()) {
    // Nothing is left to pay: the save takes no payment, whatever the method.
  } else if (wallet()) {
    r.settleBalance = true;
    r.paymentMethod = PaymentMethod::credit;
  } else if (paymentCase == u"settles") {
    r.settleBalance = true;
    r.paymentMethod = method_;
  } else if (paymentCase == u"partial") {
    r.paymentMethod = method_;
    r.paidAmount = received();
    r.creditRemainder = true;
  }
  r.tenderAmount = received();
  const KotPrintMode mode = checkout_detail::configuredKotMode();
  // False for just the two modes that act at checkout; any other mode skips it.
  r.skipKot = mode != KotPrintMode::checkoutOnly && mode != KotPrintMode::saveOrCheckout;
  r.idempotencyKey = idempotencyKey_;
  return r;
}

Task<void> CheckoutController::completeCheckout(bool print) {
  // Tested before the first wait, so a second press during a save does nothing.
  if (busy_ || !ready() || !canComplete()) co_return;
  // A sale is taken only in an open shift; the dialog says so and keeps the sale as it is.
  if (!services_.api<ShiftService>().hasShift()) {
    noShiftTold_ = true;
    emit changed();
    co_return;
  }
  // The request, refunds, wallet figures and change are all taken before the first wait. The quote
  // may change while the save runs, and the receipt and messages must describe the sale that was
  // sent.
  const SubmitOrderRequest request = buildRequest();
  const bool walletOrPartial = !nothingDue() && (wallet() || paymentCase() == u"partial");
  const bool unpaid = nothingDue() || paymentCase() == u"unpaid";
  const QList<OrderMethodRefund> editRefunds = refundsFromEdit();
  const WalletCheckout figures = walletCheckout();
  const qint64 editChange = changeFromEdit();
  std::optional<ReceiptWalletSplit> walletSplit;
  if (walletOrPartial) {
    const qint64 fromWallet = std::min(std::max<qint64>(figures.balance, 0), std::max<qint64>(figures.amount, 0));
    walletSplit = ReceiptWalletSplit{fromWallet, figures.newCredit()};
  }
  setServerNotice({});
  // Set before the first co_await, so no edit can slip in between the request being built and
  // sent.
  setBusy(true);
  // Noted before the request leaves; findSubmittedOrder() gets it if no answer comes.
  const QDateTime sentAt = services_.clock().now();
  const quint64 attempt = ++saveAttempt_;
  watchServerWhileSaving(attempt).detach();

  OrderSubmissionService submission(services_);
  std::optional<OrderModel> saved;
  QString failure;
  bool unanswered = false;
  // Separates a refusal, which has a text to show, from silence, which leaves open whether the
  // order was saved. TaskAbandoned is caught first and passed on, since the last handler would
  // turn it into an error message; the later try blocks do the same.
  try {
    saved = co_await submission.submitOrder(request);
  } catch (const TaskAbandoned&) {
    throw;
  } catch (const ApiException& e) {
    if (e.answered()) failure = e.text();
    else unanswered = true;
  } catch (const TransportError&) {
    unanswered = true;
  } catch (...) {
    failure = failureText(std::current_exception());
  }
  ++saveAttempt_;  // the save is answered (or given up): the watch ends

  bool savedWhileSilent = false;
  if (unanswered) {
    // No answer says nothing of the sale: the cart stays, and the server is
    // asked what it holds once it answers again.
    const bool back = co_await waitForServerToAnswer();
    SubmittedOrder found;
    if (back) {
      try {
        found = co_await submission.findSubmittedOrder(request, sentAt);
      } catch (const TaskAbandoned&) {
        throw;
      } catch (...) {
        // A lookup that fails proves nothing, so the result is "unknown", not "not saved".
        found.state = SubmittedOrder::State::unknown;
      }
    }
    // Both are needed: a saved state without the order itself has nothing to print or finalize,
    // and is told as unknown.
    if (found.state == SubmittedOrder::State::saved && found.order) {
      saved = found.order;
      savedWhileSilent = true;
    } else {
      const QString told = !back ? kServerStillSilent
                           : found.state == SubmittedOrder::State::notSaved ? kServerBackNotSaved
                                                                            : kServerBackUnknown;
      setServerNotice(told);
      // Asks for a fresh quote so that Complete can be pressed again; the next attempt carries the
      // same idempotency key.
      if (open_) quote_->retry();
      setBusy(false);
      co_return;
    }
  }
  std::optional<QString> warning;
  if (saved) {
    setServerNotice({});
    try {
      // Picks the id of the local record: the table's open order if there is one, else the order
      // being edited, else the new order's id. The blank test covers an unset tableOrderId, so it
      // is dereferenced only when it holds a text.
      const QString key = inputs_.tableOrderId.value_or(QString()).trimmed().isEmpty()
                              ? inputs_.editingOrderId.value_or(saved->id)
                              : *inputs_.tableOrderId;
      // A returned text is no failure: it is kept and added to the closing message.
      warning = co_await submission.finalizeLocalShadow(inputs_.tableOrderId, inputs_.table, key);
    } catch (const TaskAbandoned&) {
      throw;
    } catch (...) {
      failure = failureText(std::current_exception());
    }
  }
  if (!saved || !failure.isEmpty()) {
    // Refused: the dialog stays as it was for another try with the same key.
    if (open_) quote_->retry();
    services_.ui().notify(NoticeKind::Error, failure);
    setBusy(false);
    co_return;
  }

  // From here on the sale is recorded: nothing below may read as a failed save.
  std::optional<QString> printFailure;
  if (print) {
    try {
      // A failed print is kept apart from failure, so it changes only the closing message.
      // walletSplit is unset unless the wallet or a partial payment was used.
      printFailure = co_await services_.api<ReceiptPrinting>().printOrderReceipt(*saved, walletSplit);
    } catch (const TaskAbandoned&) {
      throw;
    } catch (...) {
      printFailure = failureText(std::current_exception());
    }
  }
  // The dialog was closed while the save ran, so markClosed() left the controller alive;
  // setBusy(false) now lets it go.
  if (!open_) {
    setBusy(false);
    co_return;
  }
  if (onCompleted_) onCompleted_();
  // Dismissing leads to markClosed(), but busy_ is still true, so the controller survives to build
  // the messages below.
  services_.ui().dismissDialog(dialogId_);

  // An edit below what was paid completes the order without a payment of its own:
  // the server's answer, not the amount typed, says whether it is still open.
  const bool stillOpen = unpaid && saved->paymentStatus.trimmed().toLower() != u"paid";
  // Covers only the change that came from editing a paid order, not the change on cash typed in
  // now.
  const QString handBack =
      editChange > 0 ? QStringLiteral(" Hand back ") +
                           moneyWithCurrency(editChange, currencyCode(), services_.settings().currencyMultiplier()) +
                           QStringLiteral(" in change.")
                     : QString();
  QString refunded;
  for (const OrderMethodRefund& r : editRefunds)
    refunded += QStringLiteral(" Refunded ") +
                moneyWithCurrency(r.amount, currencyCode(), services_.settings().currencyMultiplier()) + u' ' +
                refundDestination(r) + u'.';
  // A failed print decides the kind of message first, since the cashier has to act on it.
  if (printFailure) {
    const QString done =
        (savedWhileSilent ? kServerBackSaved : QStringLiteral("Checkout completed.")) + handBack + refunded;
    services_.ui().notify(NoticeKind::Warning, done + QStringLiteral(" Receipt printing failed: ") + *printFailure);
  } else {
    QString message;
    // The order matters: a sale recovered after silence is told as such whatever its method, then
    // wallet and credit, then an order still open, and last a paid one.
    if (savedWhileSilent) message = kServerBackSaved + handBack + refunded;
    else if (walletOrPartial)
      message = figures.newCredit() > 0 ? QStringLiteral("Checkout completed with credit")
                                        : QStringLiteral("Paid from wallet");
    else if (stillOpen) message = QStringLiteral("Checkout completed. You can find it in Active Orders.");
    else
      message = QStringLiteral("Checkout completed.") + handBack + refunded +
                QStringLiteral(" You can find it in Paid Orders.");
    if (warning)
      services_.ui().notify(NoticeKind::Warning,
                            message + QStringLiteral(" Open orders could not be refreshed: ") + *warning);
    else services_.ui().notify(NoticeKind::Success, message);
  }
  // Comes last because the dialog is closed by now and this call schedules the deletion.
  setBusy(false);
}

Task<void> openCheckoutDialog(AppServices& services, CheckoutInputs inputs, std::function<void()> onCompleted) {
  // Created without a parent: the controller deletes itself through markClosed() and setBusy().
  auto* checkout = new CheckoutController(services, std::move(inputs), std::move(onCompleted));
  QPointer<CheckoutController> guard(checkout);
  QVariantMap props;
  props.insert(QStringLiteral("checkout"), QVariant::fromValue<QObject*>(checkout));
  const int id = services.ui().openDialog(QStringLiteral("CheckoutDialog"), props);
  checkout->setDialogId(id);
  // The id is known only after the dialog is opened, and closings of other dialogs arrive here
  // too, so it is compared. Passing the controller as context drops the connection when it is
  // deleted.
  QObject::connect(&services.ui(), &UiService::dialogClosed, checkout, [checkout, id](int closedId, const QVariant&) {
    if (closedId == id) checkout->markClosed();
  });
  // If the dialog has already closed, its signal has passed and waiting would not end. Otherwise
  // the task ends when the dialog closes, whether or not a sale was saved.
  if (guard && guard->isOpen()) co_await untilSignal(checkout, &CheckoutController::closed);
}

}  // namespace rv
