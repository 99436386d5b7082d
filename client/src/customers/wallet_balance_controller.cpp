/*
 * Validates a typed amount, asks the customers API to add it to or take it from one wallet, then
 * closes the dialog, awaits the page's refresh and reports the result. The submitting flag spans
 * that whole run and blocks a second one; it also decides whether a closed dialog deletes the
 * controller at once or leaves that to the running task. The stored customer is not updated here,
 * so labels and the balance check keep using the balance given at construction.
 */
#include "customers/wallet_balance_controller.h"

#include "customers/customer_presentation.h"
#include "db/main_db.h"
#include "services/billing_stores.h"
#include "utils/money.h"

namespace rv {

WalletBalanceController::WalletBalanceController(AppServices& services, POSCustomer customer, QObject* parent)
    : QObject(parent), services_(services), customer_(std::move(customer)) {}

WalletBalanceController::~WalletBalanceController() { open_ = false; }

// A change on its way still finishes (its refresh and notice); the object goes after it.
void WalletBalanceController::dialogClosed() {
  open_ = false;
  closed_ = true;
  if (!submitting_) deleteLater();
}

QString WalletBalanceController::balanceLabel() const {
  return customer_.creditBalance < 0 ? QStringLiteral("Credit owed") : QStringLiteral("Wallet balance");
}

QString WalletBalanceController::addLabel() const {
  return customer_.creditBalance < 0 ? QStringLiteral("Receive payment") : QStringLiteral("Add funds");
}

void WalletBalanceController::setAddMode(bool on) {
  if (addMode_ == on) return;
  addMode_ = on;
  emit changed();
}

void WalletBalanceController::setAmountText(const QString& t) {
  if (amountText_ == t) return;
  amountText_ = t;
  emit changed();
}

QString WalletBalanceController::drawerNote() const {
  return QStringLiteral("This changes the customer's wallet only. It does not move money in or out of the cash drawer.");
}

bool WalletBalanceController::creditSalesAllowed() const {
  // A value set by the caller wins; otherwise credit is refused while the database is closed.
  if (creditSalesAllowed_) return *creditSalesAllowed_;
  return DB::isOpen() && MainDB::allowCreditSales();
}

void WalletBalanceController::closeDialog() {
  // An id of 0 means no dialog was attached, so only the flag changes.
  if (open_ && dialogId_ > 0) services_.ui().dismissDialog(dialogId_);
  open_ = false;
}

void WalletBalanceController::viewHistory() {
  const std::function<void()> then = onViewHistory_;
  closeDialog();
  if (then) then();
}

Task<void> WalletBalanceController::submitTask() {
  if (submitting_ || !open_) co_return;
  UiService& ui = services_.ui();
  const std::optional<qint64> amount =
      tryParseDisplayAmountToMinorUnits(amountText_, services_.settings().currencyMultiplier());
  // Zero and negative amounts stop here because direction travels separately, in the payment flag.
  if (!amount || *amount <= 0) {
    ui.notify(NoticeKind::Error, QStringLiteral("Enter a positive amount"));
    co_return;
  }
  const bool payment = !addMode_;
  // With a balance of 500 minor units, taking 800 needs credit sales, while taking 500 passes and
  // leaves zero.
  if (payment && customer_.creditBalance < *amount && !creditSalesAllowed()) {
    ui.notify(NoticeKind::Error,
              QStringLiteral("Insufficient wallet balance. Enable Allow Credit Sales to use credit."));
    co_return;
  }
  submitting_ = true;
  emit changed();
  // The controller can be destroyed during an await, so members may be touched afterwards only
  // once this pointer is checked.
  QPointer<WalletBalanceController> self(this);
  const QString id = customer_.id.value_or(QString());
  const QString key = intent_.forInput(QJsonObject{{QStringLiteral("customer"), id},
                                                   {QStringLiteral("amount"), *amount},
                                                   {QStringLiteral("payment"), payment}});
  bool done = false;
  QString failure;
  try {
    Task<POSCustomer> change = services_.api<BillingStores>().customers().adjustBalance(id, *amount, payment, key);
    (void)co_await change;
    done = true;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = customers::failureMessage(std::current_exception(), QStringLiteral("Unable to update balance. Try again."));
  }
  if (!self) co_return;
  if (!done) {
    ui.notify(NoticeKind::Error, failure);
    // The dialog stays open after a failure, so clearing the flag lets the user submit again.
    submitting_ = false;
    emit changed();
    if (closed_) deleteLater();
    co_return;
  }
  const std::function<Task<void>()> refresh = onUpdated_;
  closeDialog();
  if (refresh) {
    // The balance has already changed by now, so a failed refresh is swallowed and success is
    // still reported.
    try {
      Task<void> run = refresh();
      co_await run;
    } catch (const TaskAbandoned&) {
      throw;
    } catch (...) {
    }
  }
  // Uses only the local reference, so the notice appears even if the controller went during the
  // refresh.
  ui.notify(NoticeKind::Success, QStringLiteral("Balance updated"));
  if (!self) co_return;
  submitting_ = false;
  emit changed();
  if (closed_) deleteLater();
}

}  // namespace rv
