#pragma once
// A cash-drawer shift as the client sees it, with the cash movements of the
// drawer. The reader fills in figures the server left out (an open shift has
// no expected cash yet) from the movements. Amounts are minor units.
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace rv {

enum class ShiftStatus { open, closed };
enum class CashMovementType { cashIn, cashOut, sale, refund, expense };
enum class CashMovementPurpose { general, drawerWithdrawal, expense, orderChange, sale, refund };

// "open" after lower-casing (no trimming); anything else closed.
ShiftStatus shiftStatusFromServer(const std::optional<QString>& text);
CashMovementPurpose cashMovementPurposeFromServer(const std::optional<QString>& text);
QString cashMovementTypeWireText(CashMovementType t);
QString cashMovementPurposeWireText(CashMovementPurpose p);

struct ShiftCashMovement {
  QString id;
  QString shiftId;
  qint64 amount = 0;
  CashMovementType type = CashMovementType::cashIn;
  CashMovementPurpose purpose = CashMovementPurpose::general;
  QString note;
  std::optional<QString> referenceId;
  std::optional<QString> createdById;
  std::optional<QDateTime> createdAt;

  static ShiftCashMovement fromMap(const QJsonObject& o);
  QJsonObject toMap() const;
};

struct ShiftModel {
  QString id;
  QString staffId;
  std::optional<QString> staffName;
  ShiftStatus status = ShiftStatus::closed;
  std::optional<QString> deviceId;
  std::optional<QDateTime> openedAt;
  std::optional<QDateTime> closedAt;
  qint64 openingCash = 0;
  qint64 expectedCash = 0;
  qint64 closingCash = 0;
  qint64 difference = 0;
  qint64 totalSales = 0;
  qint64 totalCashIn = 0;
  qint64 totalCashOut = 0;
  qint64 totalCardPayments = 0;
  qint64 totalRefunds = 0;
  qint64 totalExpenses = 0;
  QString openingNotes;
  QString closingNotes;
  QList<ShiftCashMovement> cashMovements;

  // Raises RecordFormatError when `cashMovements` is present and not a list.
  static ShiftModel fromMap(const QJsonObject& o);
  QJsonObject toMap() const;

  qint64 manualCashIn() const;
  qint64 cashSalesIn() const;
  qint64 displayCashIn() const;
  qint64 displayCashOut() const;
};

}  // namespace rv
