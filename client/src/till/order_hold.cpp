/*
 * Saves the billing cart as an order without taking payment, and opens the pickup and delivery
 * board. A save starts in saveTask, which sends a delivery order through a dialog to pick a driver
 * and passes other order types straight on. Both paths meet in processSave, which submits the
 * quoted cart, optionally prints a receipt, clears the cart and reports the outcome. The saving
 * flag feeds ready(), so a second save cannot start while one runs. The save key outlives a failed
 * attempt and is dropped once the order is stored.
 */
#include "till/order_hold.h"

#include <QColor>
#include <QJsonDocument>

#include "db/main_db.h"
#include "services/billing_stores.h"
#include "services/order_submission_service.h"
#include "services/receipt_printing.h"
#include "services/ui_service.h"
#include "theme/theme.h"
#include "utils/errors.h"
#include "utils/ulid.h"

namespace rv {

namespace {

// A held order sends its kitchen tickets only in the modes that print on save.
bool skipKitchenTickets() {
  if (!DB::isOpen()) return true;
  // True means skip, so tickets go out only for saveOnly and saveOrCheckout; with no database open
  // the mode cannot be read and they are skipped.
  const KotPrintMode mode = MainDB::kotPrintMode();
  return mode != KotPrintMode::saveOnly && mode != KotPrintMode::saveOrCheckout;
}

}  // namespace

// ---- delivery person ----

DeliveryPersonPicker::DeliveryPersonPicker(AppServices& services, QObject* parent)
    : QObject(parent), services_(services) {
  load().detach();
}

QVariantList DeliveryPersonPicker::drivers() const {
  QVariantList out;
  for (const AppUser& d : drivers_)
    out.append(QVariantMap{{QStringLiteral("id"), d.id},
                           {QStringLiteral("name"), d.name},
                           {QStringLiteral("initials"), d.initials()},
                           {QStringLiteral("chosen"), !chosenId_.isEmpty() && d.id == chosenId_}});
  return out;
}

std::optional<AppUser> DeliveryPersonPicker::chosen() const {
  for (const AppUser& d : drivers_)
    if (!chosenId_.isEmpty() && d.id == chosenId_) return d;
  return std::nullopt;
}

// An id that is not in the loaded list leaves the earlier choice in place and emits nothing.
void DeliveryPersonPicker::choose(const QString& id) {
  for (const AppUser& d : drivers_) {
    if (d.id != id) continue;
    chosenId_ = id;
    emit changed();
    return;
  }
}

Task<void> DeliveryPersonPicker::load() {
  // Each load takes a new number, and an answer with an older one is dropped. If load 2 starts
  // while load 1 waits, load 1 sees 1 against 2 and returns without touching the list, the error
  // or the loading flag.
  const int generation = ++generation_;
  loading_ = true;
  error_.clear();
  emit changed();
  try {
    QList<AppUser> drivers = co_await services_.api<BillingStores>().cache().getDeliveryStaff();
    if (generation != generation_) co_return;
    drivers_ = std::move(drivers);
    // A driver chosen earlier may be absent from the new list; the stale id must not stay behind.
    if (!chosen()) chosenId_.clear();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    if (generation != generation_) co_return;
    error_ = QStringLiteral("Couldn't load delivery staff: ") + failureText(std::current_exception());
  }
  loading_ = false;
  emit changed();
}

// ---- saving without payment ----

OrderHold::OrderHold(QObject* parent) : QObject(parent) {}

void OrderHold::setServices(AppServices* services) {
  services_ = services;
  emit inputsChanged();
}

void OrderHold::setScope(BillingLayoutScope* scope) {
  // Without this, changes in the previous scope would still emit stateChanged here.
  if (scope_) disconnect(scope_, nullptr, this, nullptr);
  scope_ = scope;
  if (scope_) connect(scope_, &BillingLayoutScope::dataChanged, this, &OrderHold::stateChanged);
  emit inputsChanged();
  emit stateChanged();
}

void OrderHold::setQuote(OrderQuote* quote) {
  if (quote_) disconnect(quote_, nullptr, this, nullptr);
  quote_ = quote;
  if (quote_) connect(quote_, &OrderQuote::stateChanged, this, &OrderHold::stateChanged);
  emit inputsChanged();
  emit stateChanged();
}

bool OrderHold::ready() const {
  return scope_ && quote_ && !scope_->data().items.isEmpty() && quote_->quote().has_value() && !quote_->isLoading() &&
         !quote_->error() && !saving_;
}

void OrderHold::setSaving(bool saving) {
  if (saving_ == saving) return;
  saving_ = saving;
  emit stateChanged();
}

// Gives the idempotency key for this payload. An unchanged body gets the same key again, so a
// retry is recognisable as the same save; a changed quantity, for instance, alters the JSON text
// and brings a new key.
QString OrderHold::saveKeyFor(const QJsonObject& body) {
  const QByteArray text = QJsonDocument(body).toJson(QJsonDocument::Compact);
  if (saveKey_.isEmpty() || text != saveKeyBody_) {
    saveKey_ = uuid();
    saveKeyBody_ = text;
  }
  return saveKey_;
}

Task<void> OrderHold::saveTask() {
  if (!services_ || !scope_ || scope_->data().items.isEmpty()) co_return;
  if (scope_->data().orderType != OrderType::delivery) {
    co_await processSave(std::nullopt, Receipt::skip);
    co_return;
  }
  if (!ready()) co_return;
  auto* picker = new DeliveryPersonPicker(*services_);
  // The picker can be destroyed while the dialog is awaited, so later uses go through this guard.
  const QPointer<DeliveryPersonPicker> guard(picker);
  const QVariantMap props{{QStringLiteral("picker"), QVariant::fromValue<QObject*>(picker)}};
  QVariant answer;
  try {
    answer = co_await services_->ui().showDialog(QStringLiteral("DeliveryCheckoutDialog"), props);
  } catch (...) {
    if (guard) guard->deleteLater();
    throw;
  }
  // Copied out before the picker is scheduled for deletion.
  std::optional<AppUser> driver = guard ? guard->chosen() : std::nullopt;
  if (guard) guard->deleteLater();
  const QVariantMap choice = answer.toMap();
  const QString action = choice.value(QStringLiteral("action")).toString();
  // A dialog closed without an action gives an empty string here, and nothing is saved.
  if (!driver || (action != u"save" && action != u"print")) co_return;
  const Receipt receipt = action == u"print" ? Receipt::print : Receipt::skip;
  co_await processSave(driver, receipt);
}

Task<void> OrderHold::processSave(std::optional<AppUser> driver, Receipt receipt) {
  // Checked again because the cart or quote may have changed while the driver dialog was open.
  if (!ready() || !services_) co_return;
  setSaving(true);
  // A copy, so the steps after each wait, and the final message once the cart is cleared, still
  // describe the order that was submitted.
  const BillingLayoutData data = scope_->data();
  QuoteInputs cart = quoteInputsOf(data);
  if (driver) cart.deliveryPersonId = driver->id;

  SubmitOrderRequest request;
  request.cart = cart;
  // ready() has ensured that a quote is present.
  request.expectedGrandTotal = quote_->quote()->grandTotal();
  request.skipKot = skipKitchenTickets();

  OrderModel order;
  std::optional<QString> warning;
  try {
    OrderSubmissionService submission(*services_);
    // The payload is built before the key is set on the request, so the comparison covers the
    // order's content.
    request.idempotencyKey = saveKeyFor(submission.buildOrderPayload(request));
    order = co_await submission.submitOrder(request);
    warning = co_await submission.syncActiveShadow(cart.deliveryPersonId, data.notes, order, data.orderType,
                                                   data.tableOrderId, data.customer, data.table);
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    // Nothing was stored: the cart stays for another try.
    const QString text = failureText(std::current_exception());
    if (quote_) quote_->retry();
    services_->ui().notify(NoticeKind::Error, QStringLiteral("Failed to save order: ") + text);
    setSaving(false);
    co_return;
  }

  // From here on the order is stored: nothing below may read as a failed save.
  // The next save is another intent, even of an identical cart.
  saveKey_.clear();
  saveKeyBody_.clear();
  std::optional<QString> printFailure;
  if (receipt == Receipt::print) {
    try {
      printFailure = co_await services_->api<ReceiptPrinting>().printOrderReceipt(order);
    } catch (const TaskAbandoned&) {
      throw;
    } catch (...) {
      // Kept as text rather than thrown on, so the cart is still cleared and the cashier gets a
      // warning.
      printFailure = failureText(std::current_exception());
    }
  }
  if (scope_ && scope_->actions()) scope_->actions()->onClearOrder();
  if (printFailure) {
    services_->ui().notify(NoticeKind::Warning,
                           QStringLiteral("Order saved. Receipt printing failed: ") + *printFailure);
  } else {
    QString message = QStringLiteral("Order saved successfully");
    if (namesTable_ && data.table) message = QStringLiteral("Order saved to ") + data.table->tableNumber;
    if (warning)
      services_->ui().notify(NoticeKind::Warning,
                             message + QStringLiteral(". Open orders could not be refreshed: ") + *warning);
    else services_->ui().notify(NoticeKind::Success, message);
  }
  // Lowered before saved() is emitted, so a listener does not find the hold still saving.
  setSaving(false);
  emit saved();
}

// ---- the pickup and delivery board ----

void PickupDeliveryLauncher::open() {
  if (!services_) return;
  // The open check comes first, so the setting is read only from an open database; otherwise
  // showOnline is false.
  const bool online = DB::isOpen() && MainDB::backupEnabled();
  services_->ui().openDialog(QLatin1String(kBoardDialog),
                             {{QStringLiteral("mainWindow"), QVariant::fromValue<QObject*>(mainWindow_.data())},
                              {QStringLiteral("showOnline"), online}});
}

}  // namespace rv
