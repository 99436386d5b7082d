#pragma once
// Expenses and manual drawer withdrawals as the server reports them, with the
// period summary. Amounts are integer minor units.
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace rv {

struct ExpenseStaffInfo {
  QString id;
  QString name;
  QString role;
  static ExpenseStaffInfo fromMap(const QJsonObject& o);
};

struct ExpenseShiftInfo {
  QString id;
  std::optional<QDateTime> openedAt;
  std::optional<QDateTime> closedAt;
  QString status;
  std::optional<ExpenseStaffInfo> staff;
  static ExpenseShiftInfo fromMap(const QJsonObject& o);
};

struct ExpenseModel {
  QString id;
  QString entryType = QStringLiteral("expense");  // or "drawer_withdrawal"
  std::optional<QString> shiftId;
  QString category;
  QString description;
  qint64 amount = 0;
  QString paymentSource = QStringLiteral("cash");  // or "credit"
  QString paymentStatus = QStringLiteral("paid");
  std::optional<QString> supplierId;
  std::optional<QString> invoiceRef;
  QDateTime expenseDate;
  std::optional<QDateTime> paidAt;
  std::optional<QString> paidBy;
  std::optional<ExpenseStaffInfo> paidByStaff;
  std::optional<ExpenseShiftInfo> shift;
  QStringList attachments;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;
  // Raises RecordFormatError without a readable expenseDate, on an unreadable
  // paidAt/createdAt/updatedAt, a non-number amount or non-list attachments.
  static ExpenseModel fromMap(const QJsonObject& o);
};

struct ExpenseSummaryBucket {
  QString key;
  QString label;
  qint64 amount = 0;
  qint64 count = 0;
  static ExpenseSummaryBucket fromMap(const QJsonObject& o);
};

struct ExpenseReportSummary {
  qint64 totalCount = 0;
  qint64 totalAmount = 0;
  qint64 cashAmount = 0;
  qint64 creditAmount = 0;
  qint64 expenseAmount = 0;
  qint64 withdrawalAmount = 0;
  QList<ExpenseSummaryBucket> byCategory, byEntryType, byStaff, byShift, byDay;
  static ExpenseReportSummary fromMap(const QJsonObject& o);
};

struct ExpenseReport {
  QList<ExpenseModel> items;
  ExpenseReportSummary summary;
  static ExpenseReport fromMap(const QJsonObject& o);
};

// "inventory" reads "Raw Materials"; other keys are split at underscores,
// blanks and hyphens and capitalised ("office_supplies" -> "Office Supplies").
QString expenseCategoryLabel(const QString& key);

}  // namespace rv
