/*
 * Drives the expense report page and the add-expense dialog. On the page, a change of dates,
 * payment or category stores the filter, emits changed() and starts loadReport(); its answer lands
 * in `report_`, from which the totals, breakdown and ledger rows are worked out each time they are
 * read. Loads may overlap, and a sequence number lets just the newest one write its result. The
 * dialog checks the input, sends the expense by one of two routes depending on the payment source,
 * and emits saved() on success. Loading and submitting do nothing until setServices() has supplied
 * the services.
 */
#include "backoffice/expenses_page_controller.h"

#include <QJsonArray>
#include <QLocale>

#include "posapi/pos_expenses.h"
#include "services/auth_repository.h"
#include "services/shift_service.h"
#include "services/ui_service.h"
#include "ui/date_pickers.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/money.h"

namespace rv {

namespace {

// These keys are more than menu entries: the chosen one is sent as the category of a filter or a
// new credit expense, so renaming a key changes the requests. The visible text comes from
// expenseCategoryLabel().
const QStringList kExpenseCategories = {"inventory", "utilities", "rent", "salary", "maintenance", "marketing", "other"};

// The locale is fixed to English, so month names and AM/PM do not change with the system language.
QString expenseEnglish(const QDateTime& t, const QString& pattern) { return QLocale(QLocale::English).toString(t, pattern); }
QString expenseEnglish(const QDate& d, const QString& pattern) { return QLocale(QLocale::English).toString(d, pattern); }

QVariantList expenseOptions(const QStringList& keys) {
  QVariantList out;
  for (const QString& k : keys) out.append(QVariantMap{{"key", k}, {"label", expenseCategoryLabel(k)}});
  return out;
}

// (Built outside the coroutines: GCC 12 mishandles braced lists of literals inside them.)
QJsonObject creditExpenseBody(const QString& category, qint64 amount, const QString& description, const QString& ref,
                              const QDateTime& now, const QString& staffId) {
  // `amount` is in minor units: with a multiplier of 100, 12.50 travels as 1250. An empty
  // reference is sent as JSON null rather than as an empty string, and the time is sent in UTC.
  return {{"category", category},
          {"amount", amount},
          {"description", description},
          {"invoiceRef", ref.isEmpty() ? QJsonValue() : QJsonValue(ref)},
          {"expenseDate", now.toUTC().toString(Qt::ISODateWithMs)},
          {"paidBy", staffId},
          {"paymentSource", "credit"},
          {"attachments", QJsonArray()}};
}

}  // namespace

QDateTime endOfDay(const QDateTime& t) {
  // The conversion comes before the date is taken, because the two can differ: 22:30 UTC at UTC+2
  // is already 00:30 of the next local day, and it is that day's end which is answered.
  const QDateTime local = t.toLocalTime();
  return QDateTime(local.date(), QTime(23, 59, 59, 999));
}

// Ranges run in local time from midnight to the last millisecond of the final day. Custom has no
// dates of its own here and answers today; customTask() builds the real range from the dialog.
ExpenseRange expenseRangeFor(ExpenseRangePreset preset, const QDateTime& now) {
  const QDate today = now.toLocalTime().date();
  switch (preset) {
    case ExpenseRangePreset::Week: {
      // dayOfWeek() counts Monday as 1 and Sunday as 7. On a Wednesday (3) this goes back two
      // days, and on a Sunday six, so Sunday closes the week instead of opening one.
      const QDate monday = today.addDays(-(today.dayOfWeek() - 1));
      return {QDateTime(monday, QTime(0, 0)), QDateTime(monday.addDays(6), QTime(23, 59, 59, 999))};
    }
    case ExpenseRangePreset::Month: {
      const QDate first(today.year(), today.month(), 1);
      // One month on and one day back finds the last day whatever the month's length: 1 February
      // goes to 1 March, then to 28 or 29 February.
      return {QDateTime(first, QTime(0, 0)), QDateTime(first.addMonths(1).addDays(-1), QTime(23, 59, 59, 999))};
    }
    case ExpenseRangePreset::Today:
    case ExpenseRangePreset::Custom:
      break;
  }
  return {QDateTime(today, QTime(0, 0)), QDateTime(today, QTime(23, 59, 59, 999))};
}

QString expenseRangeLabel(const QDate& start, const QDate& end) {
  if (start == end) return expenseEnglish(start, "dd MMM yyyy");
  // The start drops its year when the end has the same one: "03 Mar – 09 Mar 2026", but "29 Dec
  // 2025 – 04 Jan 2026".
  const QString from = expenseEnglish(start, start.year() == end.year() ? "dd MMM" : "dd MMM yyyy");
  return from + QStringLiteral(" \u2013 ") + expenseEnglish(end, "dd MMM yyyy");
}

QVariantMap expenseLedgerRow(const ExpenseModel& e) {
  const QDateTime when = e.expenseDate.toLocalTime();
  // The staff column falls back step by step: the staff member's name, then the bare id in
  // `paidBy`, then a fixed text, so it is not left blank.
  QString staff = e.paidByStaff && !e.paidByStaff->name.isEmpty() ? e.paidByStaff->name : QString();
  if (staff.isEmpty() && e.paidBy && !e.paidBy->isEmpty()) staff = *e.paidBy;
  if (staff.isEmpty()) staff = QStringLiteral("Unknown staff");

  // The expense's own shift id takes precedence over that of the attached shift. The column
  // prefers the name of the shift's staff member, while the tooltip keeps the id, so shifts of the
  // same person can be told apart.
  const QString shiftId = e.shiftId.value_or(e.shift ? e.shift->id : QString());
  QString shift;
  if (e.shift && e.shift->staff && !e.shift->staff->name.isEmpty()) shift = e.shift->staff->name;
  else if (!shiftId.isEmpty()) shift = shiftId;
  else shift = QStringLiteral("No shift");
  QString opened, tooltip = shiftId.isEmpty() ? QStringLiteral("No shift") : shiftId;
  if (e.shift && e.shift->openedAt) {
    const QDateTime at = e.shift->openedAt->toLocalTime();
    opened = expenseEnglish(at, "dd MMM, h:mm AP");
    tooltip += QStringLiteral(" \u00B7 ") + expenseEnglish(at, "dd MMM yyyy, h:mm AP");
  }
  // A drawer withdrawal shows this label in place of its category. The amount below is passed on
  // unformatted.
  const bool withdrawal = e.entryType == u"drawer_withdrawal";
  return {{"id", e.id},
          {"description", e.description},
          {"invoiceRef", e.invoiceRef.value_or(QString())},
          {"category", withdrawal ? QStringLiteral("Drawer Withdrawal") : expenseCategoryLabel(e.category)},
          {"payment", expenseCategoryLabel(e.paymentSource)},
          {"credit", e.paymentSource == u"credit"},
          {"date", expenseEnglish(when, "dd MMM yyyy")},
          {"time", QLocale(QLocale::English).toString(when.time(), QLocale::ShortFormat)},
          {"staff", staff},
          {"shift", shift},
          {"shiftOpened", opened},
          {"shiftTooltip", tooltip},
          {"amount", e.amount}};
}

QVariantList expenseBucketRows(const QList<ExpenseSummaryBucket>& buckets, bool categoryLabels) {
  QVariantList out;
  // Keeps the first five buckets in the order they came, without sorting; a shorter list is taken
  // whole. Flow and category buckets carry keys that need a label, while staff and shift labels
  // are shown as they are.
  for (const ExpenseSummaryBucket& b : buckets.mid(0, 5))
    out.append(QVariantMap{{"label", categoryLabels ? expenseCategoryLabel(b.label) : b.label}, {"amount", b.amount}});
  return out;
}

// ---- the page ----

void ExpensesPageController::setServices(AppServices* s) {
  // Setting the same object again must not reset the range or load twice.
  if (services_ == s) return;
  // Without this, the previous services' sign-ins would go on reloading the page.
  if (sessionWatch_) disconnect(sessionWatch_);
  services_ = s;
  if (s) {
    // Another staff member may hold other permissions, so the view is told to read its properties
    // again, and loadReport() checks the right to read afresh.
    sessionWatch_ = connect(&s->auth(), &AuthRepository::sessionChanged, this, [this] {
      emit changed();
      loadReport().detach();
    });
    // Has to precede the load, which takes its dates from `range_`.
    range_ = expenseRangeFor(ExpenseRangePreset::Today, s->clock().now());
    loadReport().detach();
  }
  emit changed();
}

bool ExpensesPageController::holds(const QString& key) const {
  // Nobody signed in: no test of the page's own, the server's answer decides.
  const std::optional<AppUser> staff = services_ ? services_->currentStaff() : std::nullopt;
  return !staff || staff->hasPermission(key);
}

QString ExpensesPageController::presetName() const {
  switch (preset_) {
    case ExpenseRangePreset::Week: return QStringLiteral("week");
    case ExpenseRangePreset::Month: return QStringLiteral("month");
    case ExpenseRangePreset::Custom: return QStringLiteral("custom");
    case ExpenseRangePreset::Today: break;
  }
  return QStringLiteral("today");
}

QString ExpensesPageController::customTooltip() const {
  return QStringLiteral("Choose dates \u00B7 ") + expenseRangeLabel(range_.start.date(), range_.end.date());
}

QVariantList ExpensesPageController::paymentOptions() const {
  // loadReport() turns the key "all" into no filter, so the two must stay the same; the category
  // list below uses it too.
  QVariantList out{QVariantMap{{"key", "all"}, {"label", "All payments"}}};
  return out + expenseOptions({"cash", "credit"});
}

QVariantList ExpensesPageController::categoryOptions() const {
  QVariantList out{QVariantMap{{"key", "all"}, {"label", "All categories"}}};
  return out + expenseOptions(kExpenseCategories);
}

QVariantMap ExpensesPageController::summary() const {
  const ExpenseReportSummary& s = report_.summary;
  return {{"totalAmount", s.totalAmount},
          {"expenseAmount", s.expenseAmount},
          {"withdrawalAmount", s.withdrawalAmount},
          {"creditAmount", s.creditAmount}};
}

QVariantList ExpensesPageController::breakdown() const {
  const ExpenseReportSummary& s = report_.summary;
  return {QVariantMap{{"title", "By Flow"}, {"buckets", expenseBucketRows(s.byEntryType, true)}},
          QVariantMap{{"title", "By Category"}, {"buckets", expenseBucketRows(s.byCategory, true)}},
          QVariantMap{{"title", "By Staff"}, {"buckets", expenseBucketRows(s.byStaff, false)}},
          QVariantMap{{"title", "By Shift"}, {"buckets", expenseBucketRows(s.byShift, false)}}};
}

QVariantList ExpensesPageController::entries() const {
  QVariantList out;
  for (const ExpenseModel& e : report_.items) out.append(expenseLedgerRow(e));
  return out;
}

QString ExpensesPageController::countText() const {
  const qsizetype n = report_.items.size();
  return QString::number(n) + (n == 1 ? QStringLiteral(" entry") : QStringLiteral(" entries"));
}

void ExpensesPageController::setRange(ExpenseRangePreset preset, const ExpenseRange& range) {
  preset_ = preset;
  // Compared before `range_` is overwritten. Picking custom dates equal to the current ones still
  // switches the preset shown, but does not ask the server again.
  const bool moved = !(range == range_);
  range_ = range;
  emit changed();
  if (moved) loadReport().detach();
}

void ExpensesPageController::applyPreset(const QString& name) {
  if (!services_) return;
  // The preset is left alone until dates are chosen, so cancelling the dialog keeps the current
  // selection. Names not recognised below count as today.
  if (name == u"custom") {
    selectCustomDateRange();
    return;
  }
  const ExpenseRangePreset preset = name == u"week"    ? ExpenseRangePreset::Week
                                    : name == u"month" ? ExpenseRangePreset::Month
                                                       : ExpenseRangePreset::Today;
  // The range is worked out from the clock on each call, so choosing "today" again after midnight
  // moves the range and reloads.
  setRange(preset, expenseRangeFor(preset, services_->clock().now()));
}

void ExpensesPageController::setPaymentFilter(const QString& value) {
  // An empty value is ignored rather than read as no filter; "all" is the value for that.
  if (value.isEmpty() || value == payment_) return;
  payment_ = value;
  emit changed();
  loadReport().detach();
}

void ExpensesPageController::setCategoryFilter(const QString& value) {
  if (value.isEmpty() || value == category_) return;
  category_ = value;
  emit changed();
  loadReport().detach();
}

Task<void> ExpensesPageController::loadReport() {
  if (!services_) co_return;
  // Taken before the permission check, so that a refused load also outdates one still under way;
  // otherwise the older answer could fill the page again.
  const quint64 sequence = ++loadSequence_;
  if (!canRead()) {
    // Nothing to ask the server for: the page shows what the role may do instead.
    loading_ = false;
    error_.clear();
    report_ = {};
    emit changed();
    co_return;
  }
  loading_ = true;
  // The previous report is kept while loading and after a failure; a refused load above is what
  // empties it.
  error_.clear();
  emit changed();
  const std::optional<QString> category = category_ == u"all" ? std::nullopt : std::optional<QString>(category_);
  const std::optional<QString> payment = payment_ == u"all" ? std::nullopt : std::optional<QString>(payment_);
  // Fixed before the wait, since the members may change during it. Local midnight at UTC+2 is sent
  // as 22:00 UTC of the day before.
  const QDateTime start = range_.start.toUTC();
  const QDateTime end = range_.end.toUTC();
  try {
    ExpenseReport report = co_await services_->api<PosExpenses>().getExpenseReport(category, payment, start, end);
    // If load 4 is waiting when a filter starts load 5, the answer to 4 finds the counter at 5 and
    // is dropped. It leaves `loading_` alone too, because that now belongs to load 5.
    if (sequence != loadSequence_) co_return;
    report_ = std::move(report);
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    if (sequence != loadSequence_) co_return;
    error_ = failureText(std::current_exception());
    // An empty `error_` stands for no failure, so a failure without a text of its own gets one.
    if (error_.isEmpty()) error_ = QStringLiteral("Loading expense report failed");
  }
  loading_ = false;
  emit changed();
}

Task<void> ExpensesPageController::customTask() {
  if (!services_) co_return;
  const QDate today = services_->clock().now().toLocalTime().date();
  const DateRange initial{range_.start.date(), range_.end.date()};
  const std::optional<DateRange> chosen =
      co_await showDateRangeDialog(services_->ui(), QDate(2020, 1, 1), initial, today.addDays(365));
  if (!chosen) co_return;
  // The chosen end day counts in full, up to its last millisecond.
  setRange(ExpenseRangePreset::Custom,
           {QDateTime(chosen->start, QTime(0, 0)), QDateTime(chosen->end, QTime(23, 59, 59, 999))});
}

Task<void> ExpensesPageController::addTask() {
  if (!services_) co_return;
  const QVariant result = co_await services_->ui().showDialog(QStringLiteral("AddExpenseDialog"));
  // A dialog closed without a true result leaves the report as it is; otherwise it is loaded again
  // under the current filters.
  if (result.toBool()) co_await loadReport();
}

// ---- the add-expense dialog ----

void AddExpenseController::setServices(AppServices* s) {
  if (services_ == s) return;
  if (shiftConnection_) disconnect(shiftConnection_);
  services_ = s;
  if (s)
    shiftConnection_ = connect(&s->api<ShiftService>(), &ShiftService::currentShiftChanged, this,
                               &AddExpenseController::changed);
  emit changed();
}

bool AddExpenseController::hasOpenShift() const {
  if (!services_) return false;
  const std::optional<ShiftModel>& shift = services_->api<ShiftService>().currentShift();
  // A current shift may be present and already closed, so both are tested.
  return shift && shift->isOpen();
}

QVariantList AddExpenseController::categoryOptions() const { return expenseOptions(kExpenseCategories); }

// The texts are taken by value because the coroutine still uses them after its caller has gone on.
Task<void> AddExpenseController::submitTask(QString description, QString amount, QString invoiceRef, QString category,
                                            QString paymentSource) {
  // A second press while a request runs is ignored. There is no wait between this test and setting
  // `saving_`, so two calls on the same thread cannot both get through.
  if (!services_ || saving_) co_return;
  description = description.trimmed();
  // The shop's money parser: exact, and at least one minor unit once rounded.
  const std::optional<qint64> minor =
      tryParseDisplayAmountToMinorUnits(amount.trimmed(), services_->settings().currencyMultiplier());
  // Blank descriptions, unreadable amounts, zero and negative amounts stop here, before `saving_`
  // is set, so the form stays usable.
  if (description.isEmpty() || !minor || *minor < 1) {
    services_->ui().notify(NoticeKind::Error, QStringLiteral("Enter a valid description and amount"));
    co_return;
  }
  const std::optional<AppUser> staff = services_->currentStaff();
  if (!staff) {
    services_->ui().notify(NoticeKind::Error, QStringLiteral("Current staff not found"));
    co_return;
  }
  const QString ref = invoiceRef.trimmed();
  saving_ = true;
  emit changed();
  bool ok = false;
  try {
    // Credit goes straight to the expenses API with the time and staff id in its body; any other
    // source is recorded through the shift service.
    if (paymentSource == u"credit") {
      const QJsonObject body =
          creditExpenseBody(category, *minor, description, ref, services_->clock().now(), staff->id);
      co_await services_->api<PosExpenses>().createExpense(body);
    } else {
      const std::optional<QString> reference = ref.isEmpty() ? std::nullopt : std::optional<QString>(ref);
      co_await services_->api<ShiftService>().recordExpense(*minor, category, description, reference);
    }
    ok = true;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    // `ok` stays false, so saved() is not emitted, and the reset below lets the user try again.
    services_->ui().notify(NoticeKind::Error, failureText(std::current_exception()));
  }
  // Cleared before saved() goes out, so whoever reacts to that signal finds the controller idle.
  saving_ = false;
  emit changed();
  if (ok) emit saved();
}

}  // namespace rv
