/*
 * Drives the shift pill and its sheet: it words the current shift for the view and runs the open,
 * refresh, cash movement and close actions as tasks. The shift is read from ShiftService on each
 * call, and the service's change signal is passed on as changed(). Whether the sheet is open is
 * worked out from the dialog stack. Recording a movement and closing the shift share saving_, so
 * one cannot start while the other runs. A close made with the sheet open goes on to the summary
 * dialog, and the end of that dialog asks the sheet to close.
 */
#include "shell/shift_banner_controller.h"

#include <QRegularExpression>

#include "posapi/app_user_db.h"
#include "db/main_db.h"
#include <QLocale>
#include "services/auth_repository.h"
#include "services/shift_service.h"
#include "services/ui_service.h"
#include "models/business_terms.h"
#include "models/expense.h"
#include "utils/errors.h"
#include "utils/money.h"

namespace rv {

// saveCashMovementTask() checks against these keys and records a category outside them as "other".
const QStringList ShiftBannerController::kExpenseCategories = {
    QStringLiteral("inventory"), QStringLiteral("utilities"),  QStringLiteral("rent"), QStringLiteral("salary"),
    QStringLiteral("maintenance"), QStringLiteral("marketing"), QStringLiteral("other")};

namespace {

// current() returns a reference, so its "no shift" answer needs an object that outlives the call.
const std::optional<ShiftModel> kNoShift;

}  // namespace

ShiftBannerController::ShiftBannerController(QObject* parent) : QObject(parent) {}

void ShiftBannerController::setServices(AppServices* s) {
  if (services_ == s) return;
  // The old connections go before services_ changes, because shifts() looks the service up through
  // services_ and would otherwise name the new one.
  if (services_) {
    disconnect(shifts(), nullptr, this, nullptr);
    disconnect(&services_->ui(), nullptr, this, nullptr);
    disconnect(&services_->auth(), nullptr, this, nullptr);
  }
  // Set before connecting, since shifts() below must already give the new service.
  services_ = s;
  if (s) {
    connect(shifts(), &ShiftService::currentShiftChanged, this, &ShiftBannerController::changed);
    connect(&s->ui(), &UiService::dialogsChanged, this, &ShiftBannerController::followDialogStack);
    connect(&s->auth(), &AuthRepository::sessionChanged, this, &ShiftBannerController::changed);
  }
  // Run once by hand: the new stack may already hold this pill's sheet, and with no services the
  // sheet counts as closed.
  followDialogStack();
  emit changed();
}

void ShiftBannerController::followDialogStack() {
  // The sheet is open exactly while a sheet of this pill is on the dialog
  // stack. A flag the view sets on its way in and out missed the sheet's own
  // closes (a shift opened from it, the close and its summary), and the pill
  // then stopped opening the sheet until the next sign-in.
  bool open = false;
  if (services_) {
    auto* model = services_->ui().dialogModel();
    for (int row = 0; row < model->rowCount() && !open; ++row) {
      const QModelIndex index = model->index(row);
      if (model->data(index, DialogStackModel::ComponentRole).toString() != u"ShiftSheetDialog") continue;
      const QVariant controller =
          model->data(index, DialogStackModel::PropertiesRole).toMap().value(QStringLiteral("controller"));
      // The sheet must carry this very controller; one opened by another pill does not count.
      open = qvariant_cast<QObject*>(controller) == this;
    }
  }
  setSheetOpen(open);
}

ShiftService* ShiftBannerController::shifts() const { return services_ ? &services_->api<ShiftService>() : nullptr; }

// The reference shows whatever the service holds at the time, and that can change during a
// co_await. Copy what must stay fixed.
const std::optional<ShiftModel>& ShiftBannerController::current() const {
  return services_ ? shifts()->currentShift() : kNoShift;
}

// A shift that is held but no longer open gives false here, while figures() and staffLine() still
// describe it.
bool ShiftBannerController::shiftOpen() const { return current() && current()->isOpen(); }

// The name on the shift wins, then the stored name of the current user, then "Cashier". The
// database is asked only while it is open.
QString ShiftBannerController::staffName() const {
  if (current() && current()->staffName && !current()->staffName->isEmpty()) return *current()->staffName;
  if (DB::isOpen()) {
    if (const std::optional<QString> name = AppUserDB::currentUserName(); name && !name->isEmpty()) return *name;
  }
  return QStringLiteral("Cashier");
}

// An open shift with a known opening time gives, for example, "Cashier • 09:05 AM"; without the
// time the name stands alone.
QString ShiftBannerController::pillTip() const {
  if (!shiftOpen()) return QStringLiteral("Tap to open shift");
  if (current()->openedAt) return staffName() + QStringLiteral(" \u2022 ") + QLocale::c().toString(*current()->openedAt, QStringLiteral("hh:mm AP"));
  return staffName();
}

QString ShiftBannerController::staffLine() const {
  if (!current()) return {};
  const QString opened = current()->openedAt
                             ? QLocale::c().toString(*current()->openedAt, QStringLiteral("dd MMM, hh:mm AP"))
                             : QStringLiteral("--");
  return staffName() + QStringLiteral(" \u2022 Opened ") + opened;
}

// Plain amounts without currency or formatting. With no shift the map is empty, so the view finds
// no keys rather than zeros.
QVariantMap ShiftBannerController::figures() const {
  if (!current()) return {};
  const ShiftModel& s = *current();
  return {{QStringLiteral("opening"), s.openingCash},        {QStringLiteral("totalReceived"), s.totalSales},
          {QStringLiteral("expected"), s.expectedCash},      {QStringLiteral("cashIn"), s.displayCashIn()},
          {QStringLiteral("cashOut"), s.displayCashOut()},   {QStringLiteral("card"), s.totalCardPayments},
          {QStringLiteral("refunds"), s.totalRefunds},       {QStringLiteral("expenses"), s.totalExpenses}};
}

QString ShiftBannerController::openingNotes() const { return current() ? current()->openingNotes.trimmed() : QString(); }

QString ShiftBannerController::expectedCashText() const {
  if (!current() || !services_) return {};
  return amountFieldText(current()->expectedCash, services_->settings().currencyMultiplier());
}

// Signals real changes only, as followDialogStack() calls this on every change of the dialog
// stack.
void ShiftBannerController::setSheetOpen(bool open) {
  if (sheetOpen_ == open) return;
  sheetOpen_ = open;
  emit sheetOpenChanged();
}

bool ShiftBannerController::canRecordExpense() const {
  if (!services_) return false;
  const std::optional<AppUser> staff = services_->currentStaff();
  return staff && staff->hasPermission(QStringLiteral("expenses.manage"));
}

QVariantList ShiftBannerController::expenseCategories() const {
  QVariantList out;
  for (const QString& key : kExpenseCategories)
    out.append(QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("label"), expenseCategoryLabel(key)}});
  return out;
}

// Stricter than the opening cash form: "12", "12.", ".5" and "+3" pass, while empty text, "-5",
// "1,234" and "1e3" give nullopt before the conversion. With multiplier 100, "12.5" becomes 1250.
std::optional<qint64> ShiftBannerController::parseAmount(const QString& text, qint64 multiplier) {
  static const QRegularExpression plain(QStringLiteral("^\\+?(\\d+(\\.\\d*)?|\\.\\d+)$"));
  const QString t = text.trimmed();
  if (!plain.match(t).hasMatch()) return std::nullopt;
  return tryParseDisplayAmountToMinorUnits(t, multiplier);
}

Task<void> ShiftBannerController::tapPillTask() {
  if (!services_) co_return;
  try {
    // Refreshed first so that the sheet opens on the latest shift; a failure does not keep it from
    // opening.
    co_await shifts()->refreshActiveShiftForCurrentUser();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    // No active shift found: the sheet offers to open one.
  }
  // Tested after the await, because an earlier tap may have opened the sheet in the meantime.
  if (sheetOpen_) co_return;
  // followDialogStack() recognises the sheet by this component name and the "controller" property;
  // keep them the same in both places.
  services_->ui().openDialog(QStringLiteral("ShiftSheetDialog"),
                             {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(this)}});
}

Task<void> ShiftBannerController::openShiftTask() {
  if (!services_) co_return;
  const QString userId = services_->settings().currentUserId().value_or(QString());
  if (userId.isEmpty()) co_return;
  // A minimal staff record made from the stored user id and name; role and status are fixed here,
  // not looked up.
  AppUser staff;
  staff.id = userId;
  const std::optional<QString> name = DB::isOpen() ? AppUserDB::currentUserName() : std::nullopt;
  staff.name = name && !name->isEmpty() ? *name : QStringLiteral("Cashier");
  staff.role = QStringLiteral("cashier");
  staff.status = QStringLiteral("active");
  // Taken before the await, so that a sign-out or new sign-in during the prompt shows as a
  // different number afterwards.
  const quint64 session = services_->auth().sessionSerial();
  const bool opened = co_await shifts()->ensureShiftStartedForUser(QPointer<QObject>(this), staff);
  if (opened) emit closeSheetRequested();
  // A session that ended under the prompt has its own notice; this one would hide it.
  else if (services_->auth().sessionSerial() == session)
    services_->ui().notify(NoticeKind::Error, QStringLiteral("Shift was not opened"));
}

Task<void> ShiftBannerController::refreshTask() {
  if (!current() || !services_) co_return;
  try {
    // Asks for the shift on show by its id, where a tap on the pill looks up the user's active
    // shift.
    co_await shifts()->refreshShiftById(current()->id);
    services_->ui().notify(NoticeKind::Success, QStringLiteral("Shift refreshed"));
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    // The figures stay as they were.
  }
}

Task<void> ShiftBannerController::saveCashMovementTask(Movement movement, QString amountText, QString note,
                                                       bool recordAsExpense, QString category) {
  if (!services_) co_return;
  const std::optional<qint64> amount = parseAmount(amountText, services_->settings().currencyMultiplier());
  // parseAmount() already refuses a minus sign, so this is a second guard. Zero is accepted.
  if (!amount || *amount < 0) {
    services_->ui().notify(NoticeKind::Error, QStringLiteral("Please enter a valid non-negative amount."));
    co_return;
  }
  // Comes after the amount check, so a bad amount is reported even during a save, while a second
  // valid one is dropped silently.
  if (saving_) co_return;
  const QString title = movement == CashIn ? QStringLiteral("Cash In") : QStringLiteral("Cash Out");
  const QString trimmed = note.trimmed();
  // Choices are worked out before the awaits (the compiler rule in utils/task.h).
  // Only a staff member who may record expenses records one; the server would refuse it.
  const bool expense = movement == CashOut && recordAsExpense && canRecordExpense();
  // Purpose and type serve the plain movement; an expense is sent with a category and description
  // instead.
  const CashMovementPurpose purpose = movement == CashIn ? CashMovementPurpose::general : CashMovementPurpose::drawerWithdrawal;
  const CashMovementType type = movement == CashIn ? CashMovementType::cashIn : CashMovementType::cashOut;
  QString expenseCategory = QStringLiteral("other");
  if (kExpenseCategories.contains(category)) expenseCategory = category;
  QString description = trimmed;
  if (description.isEmpty()) description = QStringLiteral("Shift expense");
  const qint64 minor = *amount;
  ShiftService* service = shifts();
  saving_ = true;
  emit changed();
  bool saved = false;
  try {
    ShiftService::Recorded outcome;
    if (expense) outcome = co_await service->recordExpense(minor, expenseCategory, description);
    else outcome = co_await service->recordCashMovement(minor, trimmed, purpose, type);
    QString message = title + QStringLiteral(" recorded successfully.");
    // The movement is recorded even though the figures were not read again. The notice stays a
    // success, since an error would invite recording it twice.
    if (!outcome.reread) message += QStringLiteral(" The shift figures could not be refreshed; tap Refresh to update them.");
    services_->ui().notify(NoticeKind::Success, message);
    saved = true;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    services_->ui().notify(NoticeKind::Error, failureText(std::current_exception()));
  }
  // Cleared after success and failure alike, and before cashMovementSaved, so whoever handles that
  // signal finds the controller free.
  saving_ = false;
  emit changed();
  if (saved) emit cashMovementSaved();
}

// Takes the shift by value: the caller detaches this task and its own copy is gone while the
// dialog is still up.
Task<void> ShiftBannerController::showSummaryTask(ShiftModel closed) {
  const QVariantMap properties{{QStringLiteral("shift"), QVariant::fromValue(closed)},
                                {QStringLiteral("controller"), QVariant::fromValue<QObject*>(this)}};
  co_await services_->ui().showDialog(QStringLiteral("ShiftSummaryDialog"), properties);
  // Done ends the close made from the sheet. The sheet under the summary, left
  // on "No Open Shift", would take the next tap anywhere to close itself: a
  // person who pressed Done is back at work and taps the page, not the sheet.
  // Done puts it away at once (`putSheetAway`); this covers any other way out.
  emit closeSheetRequested();
}

Task<void> ShiftBannerController::closeShiftTask(QString countedText, QString notes) {
  if (!services_ || !current()) co_return;
  // The id is handed to the service with the amount, so the close names the shift that was current
  // when the task began.
  const QString shiftId = current()->id;
  const std::optional<qint64> counted = parseAmount(countedText, services_->settings().currencyMultiplier());
  // The count is checked before saving_ is set, so a refused entry leaves nothing to undo.
  // "150.50" with multiplier 100 is sent as 15050.
  if (!counted || *counted < 0) {
    services_->ui().notify(NoticeKind::Error, QStringLiteral("Please enter a valid counted cash amount."));
    co_return;
  }
  if (saving_) co_return;
  saving_ = true;
  emit changed();
  try {
    const ShiftModel closed = co_await shifts()->closeCurrentShift(*counted, notes.trimmed(), shiftId);
    // Cleared before the notice and shiftClosed, so their handlers do not meet a controller that
    // still looks busy.
    saving_ = false;
    emit changed();
    services_->ui().notify(NoticeKind::Success, QStringLiteral("Shift closed successfully."));
    emit shiftClosed();
    // Skipped if the sheet was put away during the await. Detached, so the close itself ends
    // without waiting for the summary to be dismissed.
    if (sheetOpen_) showSummaryTask(closed).detach();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    // On failure shiftClosed is not emitted and no summary opens; the user gets the reason and can
    // try again.
    saving_ = false;
    emit changed();
    services_->ui().notify(NoticeKind::Error, failureText(std::current_exception()));
  }
}

}  // namespace rv
