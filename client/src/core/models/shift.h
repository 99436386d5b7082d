#pragma once
// A cash-drawer shift and its cash movements as the client reads them from the
// server's shift answers. Amounts are integer minor units. The reader is
// tolerant (numbers given as text, `shiftId` for `id`, the staff member as a
// nested map) and fills in the figures an open shift's answer leaves out
// (difference, cash in and out) from its totals and movements. The expected
// cash is the server's own figure; the server omits it when it is 0.
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace rv {

enum class ShiftStatus { open, closed };
enum class CashMovementType { cashIn, cashOut, sale, refund, expense };
enum class CashMovementPurpose { general, drawerWithdrawal, expense, orderChange, sale, refund };

// "open" (after lower-casing, blanks not removed) is open; everything else closed.
ShiftStatus shiftStatusFromServer(const std::optional<QString>& text);
// Exact wire texts; anything else is general.
CashMovementPurpose cashMovementPurposeFromServer(const std::optional<QString>& text);
QString toServerText(CashMovementType t);
QString toServerText(CashMovementPurpose p);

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

  static ShiftCashMovement fromMap(const QJsonObject& m);
  QJsonObject toMap() const;
};

struct ShiftModel {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString staffId MEMBER staffId)
  Q_PROPERTY(bool isOpen READ isOpen)
  Q_PROPERTY(qint64 openingCash MEMBER openingCash)
  Q_PROPERTY(qint64 expectedCash MEMBER expectedCash)
 public:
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

  bool isOpen() const { return status == ShiftStatus::open; }
  // Cash-in movements only / sale movements only.
  qint64 manualCashIn() const;
  qint64 cashSalesIn() const;
  // The figures the shift banner shows: the movements when there are any, else the server's totals.
  qint64 displayCashIn() const;
  qint64 displayCashOut() const;

  static ShiftModel fromMap(const QJsonObject& m);
  QJsonObject toMap() const;
};

}  // namespace rv

Q_DECLARE_METATYPE(rv::ShiftModel)
