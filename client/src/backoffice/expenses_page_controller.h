#pragma once
// The Expenses module: the server's expense report for a range of days,
// filtered by payment source and category (summary cards, breakdown, ledger),
// and the add-expense dialog that records an expense in cash against the open
// shift or on credit.
//
// Nothing is computed here beyond the entry count: every figure is the
// server's. Loads may overlap; only the newest one changes the page.
#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include "models/expense.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

enum class ExpenseRangePreset { Today, Week, Month, Custom };

struct ExpenseRange {
  QDateTime start;  // 00:00:00.000 local time
  QDateTime end;    // 23:59:59.999 local time of the last day
  bool operator==(const ExpenseRange&) const = default;
};

// The same calendar day at 23:59:59.999 local time.
QDateTime endOfDay(const QDateTime& t);
// The range a preset gives at `now` (local time); Custom gives today.
ExpenseRange expenseRangeFor(ExpenseRangePreset preset, const QDateTime& now);
// "05 Mar 2026"; "28 Feb – 05 Mar 2026"; "28 Dec 2025 – 03 Jan 2026".
QString expenseRangeLabel(const QDate& start, const QDate& end);
// One ledger line as the view shows it.
QVariantMap expenseLedgerRow(const ExpenseModel& e);
// A breakdown section: at most the first five buckets, labels through
// `expenseCategoryLabel` when `categoryLabels` is set.
QVariantList expenseBucketRows(const QList<ExpenseSummaryBucket>& buckets, bool categoryLabels);

class ExpensesPageController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(QString preset READ presetName NOTIFY changed)
  Q_PROPERTY(QString customTooltip READ customTooltip NOTIFY changed)
  Q_PROPERTY(QString paymentFilter READ paymentFilter NOTIFY changed)
  Q_PROPERTY(QString categoryFilter READ categoryFilter NOTIFY changed)
  // Each: key, label.
  Q_PROPERTY(QVariantList paymentOptions READ paymentOptions CONSTANT)
  Q_PROPERTY(QVariantList categoryOptions READ categoryOptions CONSTANT)
  // totalAmount, expenseAmount, withdrawalAmount, creditAmount (minor units).
  Q_PROPERTY(QVariantMap summary READ summary NOTIFY changed)
  // Each: title, buckets [{label, amount}].
  Q_PROPERTY(QVariantList breakdown READ breakdown NOTIFY changed)
  Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
  Q_PROPERTY(QString countText READ countText NOTIFY changed)
  // What the signed-in staff member's role may do here: see the expenses
  // (expenses.read), and record them (expenses.manage). The page offers only
  // that, rather than a refusal from the server.
  Q_PROPERTY(bool canRead READ canRead NOTIFY changed)
  Q_PROPERTY(bool canManage READ canManage NOTIFY changed)
 public:
  explicit ExpensesPageController(QObject* parent = nullptr) : QObject(parent) {}

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  bool loading() const { return loading_; }
  QString errorText() const { return error_; }
  QString presetName() const;
  QString customTooltip() const;
  QString paymentFilter() const { return payment_; }
  QString categoryFilter() const { return category_; }
  QVariantList paymentOptions() const;
  QVariantList categoryOptions() const;
  QVariantMap summary() const;
  QVariantList breakdown() const;
  QVariantList entries() const;
  QString countText() const;
  bool canRead() const { return holds(QStringLiteral("expenses.read")); }
  bool canManage() const { return holds(QStringLiteral("expenses.manage")); }
  const ExpenseRange& range() const { return range_; }
  const ExpenseReport& report() const { return report_; }

  // A tap on "Today", "This Week" or "This Month" ("custom" asks for dates).
  Q_INVOKABLE void applyPreset(const QString& name);
  Q_INVOKABLE void selectCustomDateRange() { customTask().detach(); }
  Q_INVOKABLE void setPaymentFilter(const QString& value);
  Q_INVOKABLE void setCategoryFilter(const QString& value);
  Q_INVOKABLE void reload() { loadReport().detach(); }
  Q_INVOKABLE void addExpense() {
    if (canManage()) addTask().detach();
  }

  Task<void> loadReport();
  Task<void> customTask();
  Task<void> addTask();

 signals:
  void changed();

 private:
  void setRange(ExpenseRangePreset preset, const ExpenseRange& range);
  bool holds(const QString& key) const;

  QPointer<AppServices> services_;
  QMetaObject::Connection sessionWatch_;
  bool loading_ = true;
  QString error_;
  ExpenseRangePreset preset_ = ExpenseRangePreset::Today;
  ExpenseRange range_;
  QString payment_ = QStringLiteral("all");
  QString category_ = QStringLiteral("all");
  ExpenseReport report_;
  quint64 loadSequence_ = 0;
};

// The add-expense dialog: the shift line under the drop-downs and the save.
class AddExpenseController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(bool saving READ saving NOTIFY changed)
  Q_PROPERTY(bool hasOpenShift READ hasOpenShift NOTIFY changed)
  Q_PROPERTY(QVariantList categoryOptions READ categoryOptions CONSTANT)
 public:
  explicit AddExpenseController(QObject* parent = nullptr) : QObject(parent) {}
  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  bool saving() const { return saving_; }
  bool hasOpenShift() const;
  QVariantList categoryOptions() const;

  // "Save": checks the input, records the expense and says `saved` on success.
  Q_INVOKABLE void submit(const QString& description, const QString& amount, const QString& invoiceRef,
                          const QString& category, const QString& paymentSource) {
    submitTask(description, amount, invoiceRef, category, paymentSource).detach();
  }
  Task<void> submitTask(QString description, QString amount, QString invoiceRef, QString category,
                        QString paymentSource);

 signals:
  void changed();
  void saved();

 private:
  QPointer<AppServices> services_;
  QMetaObject::Connection shiftConnection_;
  bool saving_ = false;
};

}  // namespace rv
