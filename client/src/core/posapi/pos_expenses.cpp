/*
 * Posts new expenses and fetches the expense report of a period. Both calls wait for the
 * transport, wrap the answer in an ApiReply and pass it through payloadMap, so the model parsers
 * get an object and an answer without one ends in PosExpensesException. The report's address is
 * built first by reportPath.
 */
#include "posapi/pos_expenses.h"

#include "models/record_json.h"

namespace rv {

namespace {

// The expense object of an answer: `data` when the envelope has it, the whole
// answer otherwise; nothing for a refusal.
std::optional<QJsonObject> payloadMap(const ApiReply& reply) {
  if (!reply.answered || reply.failed) return std::nullopt;
  const QJsonValue p = reply.payload();
  // A list, a text or null in an answer that did not fail also gives nothing, so the callers raise
  // instead of parsing an empty object.
  if (!p.isObject()) return std::nullopt;
  return p.toObject();
}

}  // namespace

QString PosExpenses::reportPath(const std::optional<QString>& category, const std::optional<QString>& paymentSource,
                                const QDateTime& startDate, const QDateTime& endDate) {
  QList<QPair<QString, QString>> query;
  // An unset filter and an empty one are treated alike: neither is sent. The two dates below are
  // sent in every case.
  if (category && !category->isEmpty()) query.append({QStringLiteral("category"), *category});
  if (paymentSource && !paymentSource->isEmpty()) query.append({QStringLiteral("paymentSource"), *paymentSource});
  query.append({QStringLiteral("startDate"), rec::isoText(startDate)});
  query.append({QStringLiteral("endDate"), rec::isoText(endDate)});
  return withQuery(QStringLiteral("expenses/report"), query);
}

Task<ExpenseModel> PosExpenses::createExpense(QJsonObject body) {
  const ApiReply reply = ApiReply::from(co_await transport_.post(QStringLiteral("expenses"), body));
  const auto map = payloadMap(reply);
  // The exception carries the reply along with the message.
  if (!map) throw PosExpensesException(reply.messageOr(QStringLiteral("Creating expense failed")), reply);
  co_return ExpenseModel::fromMap(*map);
}

Task<ExpenseReport> PosExpenses::getExpenseReport(std::optional<QString> category, std::optional<QString> paymentSource,
                                                  QDateTime startDate, QDateTime endDate) {
  const QString path = reportPath(category, paymentSource, startDate, endDate);
  const ApiReply reply = ApiReply::from(co_await transport_.get(path));
  const auto map = payloadMap(reply);
  if (!map) throw PosExpensesException(reply.messageOr(QStringLiteral("Loading expense report failed")), reply);
  co_return ExpenseReport::fromMap(*map);
}

}  // namespace rv
