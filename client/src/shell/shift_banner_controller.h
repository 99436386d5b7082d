#pragma once
// The shift pill in the header and the shift sheet behind it: whether the
// signed-in staff member has an open shift, its running figures, and the
// actions Cash In, Cash Out (a drawer withdrawal or an expense), Refresh,
// Close Shift and Open Shift. It keeps no shift of its own: it shows the
// shift service's current shift and sends every change through that service;
// the server decides what is allowed.
//
// A cash movement or expense that was stored although the shift could not be
// read back afterwards is reported as recorded (with a note), never as a
// failure that would invite entering it twice.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <optional>

#include "models/shift.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

class ShiftService;

class ShiftBannerController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(bool shiftOpen READ shiftOpen NOTIFY changed)
  Q_PROPERTY(QString pillText READ pillText NOTIFY changed)
  Q_PROPERTY(QString pillTip READ pillTip NOTIFY changed)
  Q_PROPERTY(QString staffLine READ staffLine NOTIFY changed)
  Q_PROPERTY(QVariantMap figures READ figures NOTIFY changed)
  Q_PROPERTY(QString openingNotes READ openingNotes NOTIFY changed)
  Q_PROPERTY(QString expectedCashText READ expectedCashText NOTIFY changed)
  // Whether the signed-in staff member may record a cash out as an expense
  // ("expenses.manage"): only then does Cash Out offer "Record as Expense".
  Q_PROPERTY(bool canRecordExpense READ canRecordExpense NOTIFY changed)
  // A cash movement or a close is on its way to the server.
  Q_PROPERTY(bool saving READ saving NOTIFY changed)
  // Whether a sheet of this pill is on the dialog stack (read from the stack).
  Q_PROPERTY(bool sheetOpen READ sheetOpen NOTIFY sheetOpenChanged)
 public:
  enum Movement { CashIn = 0, CashOut = 1 };
  Q_ENUM(Movement)
  static const QStringList kExpenseCategories;

  explicit ShiftBannerController(QObject* parent = nullptr);

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);

  bool shiftOpen() const;
  QString pillText() const { return shiftOpen() ? QStringLiteral("Shift open") : QStringLiteral("No open shift"); }
  QString pillTip() const;
  // The name for the shift: its staff name, else the signed-in member's, else "Cashier".
  QString staffName() const;
  QString staffLine() const;
  QVariantMap figures() const;
  QString openingNotes() const;
  QString expectedCashText() const;
  bool sheetOpen() const { return sheetOpen_; }
  bool canRecordExpense() const;
  bool saving() const { return saving_; }

  // The expense categories with their labels, for the Cash Out dialog.
  Q_INVOKABLE QVariantList expenseCategories() const;

  Q_INVOKABLE void tapPill() { tapPillTask().detach(); }
  Q_INVOKABLE void openShift() { openShiftTask().detach(); }
  Q_INVOKABLE void refresh() { refreshTask().detach(); }
  Q_INVOKABLE void saveCashMovement(int movement, const QString& amountText, const QString& note, bool recordAsExpense,
                                    const QString& category) {
    saveCashMovementTask(Movement(movement), amountText, note, recordAsExpense, category).detach();
  }
  // The summary's Done: the sheet under it goes at the same moment, so that
  // nothing is left to take the next tap.
  Q_INVOKABLE void putSheetAway() { emit closeSheetRequested(); }
  Q_INVOKABLE void closeShift(const QString& countedText, const QString& notes) {
    closeShiftTask(countedText, notes).detach();
  }

  Task<void> tapPillTask();
  Task<void> openShiftTask();
  Task<void> refreshTask();
  Task<void> saveCashMovementTask(Movement movement, QString amountText, QString note, bool recordAsExpense,
                                  QString category);
  Task<void> closeShiftTask(QString countedText, QString notes);
  // The summary of a shift closed from the sheet; once it is done, the sheet
  // goes too.
  Task<void> showSummaryTask(ShiftModel closed);

  // A typed amount in minor units: none for text that is not a plain
  // non-negative decimal number (a thousands comma included).
  static std::optional<qint64> parseAmount(const QString& text, qint64 multiplier);

 signals:
  void changed();
  void sheetOpenChanged();
  // The sheet closes itself (a shift was opened, or the summary of a shift
  // closed from it was done).
  void closeSheetRequested();
  // The server recorded the cash movement / closed the shift: its dialog
  // closes. On a refusal neither comes, and the dialog stays with its input.
  void cashMovementSaved();
  void shiftClosed();

 private:
  ShiftService* shifts() const;
  const std::optional<ShiftModel>& current() const;

  void followDialogStack();
  void setSheetOpen(bool open);

  QPointer<AppServices> services_;
  bool sheetOpen_ = false;
  bool saving_ = false;
};

}  // namespace rv
