#pragma once
// The server's expenses: record one, and the report of a period.
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "models/expense.h"
#include "posapi/api_reply.h"
#include "utils/task.h"

namespace rv {

class PosExpenses {
 public:
  explicit PosExpenses(ApiTransport& transport) : transport_(transport) {}
  Task<ExpenseModel> createExpense(QJsonObject body);
  Task<ExpenseReport> getExpenseReport(std::optional<QString> category, std::optional<QString> paymentSource,
                                       QDateTime startDate, QDateTime endDate);
  // expenses/report?category=..&paymentSource=..&startDate=..&endDate=.. (empty filters left out).
  static QString reportPath(const std::optional<QString>& category, const std::optional<QString>& paymentSource,
                            const QDateTime& startDate, const QDateTime& endDate);

 private:
  ApiTransport& transport_;
};

}  // namespace rv
