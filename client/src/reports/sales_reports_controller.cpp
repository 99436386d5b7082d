#include "reports/sales_reports_controller.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>

#include "configs/store_configs.h"
#include "models/record_json.h"
#include "models/report_aggregation.h"
#include "posapi/api_reply.h"
#include "posapi/transport.h"
#include "posapi/pos_orders.h"
#include "posapi/pos_reports.h"
#include "reports/report_builders.h"
#include "reports/sales_dashboard_controller.h"
#include "services/auth_repository.h"
#include "services/till_printing.h"
#include "utils/business_day.h"
#include "utils/errors.h"
#include "utils/money.h"

namespace rv {

bool countsInLocalFigures(const OrderModel& order) { return order.status == QLatin1String("completed"); }

namespace {

struct ReportTileInfo {
  const char* id;
  const char* title;
  const char* description;
  const char* icon;
};
constexpr ReportTileInfo kReportTiles[] = {
    {"shift-report", "Shift Report", "Selected day sales with cash movement and expense summary.", "\u2338"},
    {"shift-expense-report", "Shift Expense Report", "Detailed expenses recorded for the selected shift day.",
     "\u2261"},
    {"weekly-report", "Weekly Report", "Current user week summary with daily sales breakdown.", "\u25A6"},
    {"monthly-report", "Monthly Report", "Selected month totals with weekly performance buckets.", "\u25A4"},
    {"product-report", "Product Report", "Opening and closing stock, sorted by units sold.", "\u25A3"},
};

// A block of the completed orders created in a window, newest first, as their summaries
// (the list shows no more than an order's own figures), of the staff member when given:
// the rows the list shows, a block at a time as it scrolls to them. Unlike the orders
// client's lists, no answer at all is a failure here: an empty block would read as orders
// that are not there.
// The window goes in UTC: the server reads only a time with its offset and ignores one
// without, answering with every order the shop ever took.
Task<QList<OrderModel>> reportOrdersBlock(Transport& transport, QDateTime start, QDateTime end,
                                          std::optional<QString> staffFilter, int offset, int count) {
  QList<QPair<QString, QString>> query{{QStringLiteral("startDate"), rec::isoText(start.toUTC())},
                                       {QStringLiteral("endDate"), rec::isoText(end.toUTC())},
                                       {QStringLiteral("status"), QStringLiteral("completed")},
                                       {QStringLiteral("summary"), QStringLiteral("true")}};
  if (staffFilter && !staffFilter->isEmpty()) query.append({QStringLiteral("staffId"), *staffFilter});
  query.append({QStringLiteral("limit"), QString::number(count)});
  query.append({QStringLiteral("offset"), QString::number(offset)});
  const ApiReply reply = ApiReply::from(co_await transport.get(withQuery(QStringLiteral("orders"), query)));
  if (!reply.answered)
    throw PosApiException(QStringLiteral("The POS server did not answer. Check that it is running and try again."),
                          reply);
  co_return PosOrders::parseOrderList(reply);
}

// Every completed order created in a window, as their summaries: the weekly comparison of a
// server from before its weekly sums route.
Task<QList<OrderModel>> reportOrdersBetween(Transport& transport, QDateTime start, QDateTime end) {
  const QString path = withQuery(QStringLiteral("orders"), {{QStringLiteral("startDate"), rec::isoText(start.toUTC())},
                                                            {QStringLiteral("endDate"), rec::isoText(end.toUTC())},
                                                            {QStringLiteral("status"), QStringLiteral("completed")},
                                                            {QStringLiteral("summary"), QStringLiteral("true")}});
  const ApiReply reply = ApiReply::from(co_await transport.get(path));
  if (!reply.answered)
    throw PosApiException(QStringLiteral("The POS server did not answer. Check that it is running and try again."),
                          reply);
  co_return PosOrders::parseOrderList(reply);
}

// The server's lean aggregate of the business days from `first` to `last`: the completed
// orders of each day and their net after refunds, scoped to the staff member as the rows
// are. Spans longer than the server's year are asked a year at a time.
struct CompletedDays {
  QMap<QString, qint64> sums;  // day key -> net, every day of the span
  qint64 orders = 0;
};

Task<CompletedDays> serverCompletedDays(Transport& transport, QDate first, QDate last,
                                        std::optional<QString> staffFilter) {
  const QString failed = QStringLiteral("Loading the daily sales failed");
  CompletedDays out;
  for (QDate from = first; from <= last;) {
    const QDate to = std::min(last, from.addDays(365));
    QList<QPair<QString, QString>> query{{QStringLiteral("from"), from.toString(Qt::ISODate)},
                                         {QStringLiteral("to"), to.toString(Qt::ISODate)}};
    if (staffFilter && !staffFilter->isEmpty()) query.append({QStringLiteral("staffId"), *staffFilter});
    const ApiReply reply = ApiReply::from(co_await transport.get(withQuery(QStringLiteral("reports/days"), query)));
    if (!reply.answered)
      throw PosReportsException(QStringLiteral("The POS server did not answer. Check that it is running and try again."),
                                reply);
    if (reply.failed) throw PosReportsException(reply.messageOr(failed), reply);
    const QJsonArray days = reply.payload().toObject().value(u"days").toArray();
    if (days.size() != from.daysTo(to) + 1) throw PosReportsException(failed, reply);
    for (const QJsonValue& v : days) {
      const QJsonObject day = v.toObject();
      const QString key = day.value(u"date").toString();
      const std::optional<qint64> count = rec::jsonInteger(day.value(u"orderCount"));
      const std::optional<qint64> total = rec::jsonInteger(day.value(u"salesTotal"));
      if (!count || !total || !QDate::fromString(key, Qt::ISODate).isValid()) throw PosReportsException(failed, reply);
      out.sums.insert(key, *total);
      out.orders += *count;
    }
    from = to.addDays(1);
  }
  co_return out;
}

// The four weekly sums of the month of `month` from the server's lean aggregate: the
// month's completed orders by business day of creation, each at its stored net, in days
// 1-7, 8-14, 15-21 and 22 to the end, scoped to the staff member as the orders are here.
// None when the server does not know the route (one from before it), so the caller sums
// the orders instead; any other failure is thrown.
Task<std::optional<std::array<qint64, 4>>> serverMonthWeeks(Transport& transport, QDate month,
                                                            std::optional<QString> staffFilter) {
  QList<QPair<QString, QString>> query{{QStringLiteral("month"), month.toString(QStringLiteral("yyyy-MM"))}};
  if (staffFilter && !staffFilter->isEmpty()) query.append({QStringLiteral("staffId"), *staffFilter});
  const ApiReply reply = ApiReply::from(co_await transport.get(withQuery(QStringLiteral("reports/monthly/weeks"), query)));
  if (!reply.answered)
    throw PosReportsException(QStringLiteral("The POS server did not answer. Check that it is running and try again."),
                              reply);
  const QString failed = QStringLiteral("Loading the weekly sales failed");
  if (reply.failed) {
    if (reply.status == 404 || reply.serverMessage.value_or(QString()).startsWith(u"Cannot GET")) co_return std::nullopt;
    throw PosReportsException(reply.messageOr(failed), reply);
  }
  const QJsonArray weeks = reply.payload().toObject().value(u"weeks").toArray();
  if (weeks.size() != 4) throw PosReportsException(failed, reply);
  std::array<qint64, 4> sums{};
  for (int i = 0; i < 4; ++i) {
    const std::optional<qint64> total = rec::jsonInteger(weeks[i].toObject().value(u"salesTotal"));
    if (!total) throw PosReportsException(failed, reply);
    sums[i] = *total;
  }
  co_return sums;
}

}  // namespace

void SalesReportsController::setServices(AppServices* s) {
  if (services_ == s) return;
  if (sessionWatch_) disconnect(sessionWatch_);
  if (previewWatch_) disconnect(previewWatch_);
  services_ = s;
  if (services_) {
    sessionWatch_ = connect(&services_->auth(), &AuthRepository::sessionChanged, this, [this] { staffChanged(); });
    // The preview's state ends the moment its dialog leaves the stack, so a
    // press on another tile right after is taken, never dropped as "busy".
    previewWatch_ = connect(&services_->ui(), &UiService::dialogClosed, this, [this](int id) {
      if (id == 0 || id != previewDialog_) return;
      previewDialog_ = 0;
      previewReport_.reset();
      loadingReportId_.clear();
      emit changed();
    });
    // The dates start on today's trading day: a shop open past midnight is
    // still on yesterday's until its closing time.
    rangeStart_ = selectedDate_ = StoreConfigs::businessDateOf(services_->clock().now());
  }
  staffChanged();
}

void SalesReportsController::setSection(int s) {
  if (s == section_ || s < All || s > Printable) return;
  section_ = s;
  staffChanged();
}

void SalesReportsController::staffChanged() {
  staff_ = services_ ? services_->currentStaff() : std::nullopt;
  access_ = reports::printableAccess(staff_);
  emit changed();
  // The view sets its properties one by one: the figures load once they are all in.
  if (figuresQueued_) return;
  figuresQueued_ = true;
  QMetaObject::invokeMethod(this, [this] { figuresInputsChanged(); }, Qt::QueuedConnection);
}

void SalesReportsController::figuresInputsChanged() {
  figuresQueued_ = false;
  const QString figuresFor = QStringList{rangeStart_.toString(Qt::ISODate), selectedDate_.toString(Qt::ISODate),
                                         overall() ? QStringLiteral("all") : staffFilter().value_or(QString()),
                                         staff_ ? staff_->id : QString(), chartsShown() ? QStringLiteral("charts") : QString()}
                                 .join(QLatin1Char('|'));
  if (figuresFor == figuresFor_) return;
  figuresFor_ = figuresFor;
  reloadFigures();
}

void SalesReportsController::setRange(const QDate& start, const QDate& end) {
  if (!start.isValid() || !end.isValid()) return;
  rangeStart_ = std::min(start, end);
  selectedDate_ = std::max(start, end);
  staffChanged();
}

QString SalesReportsController::shortRangeLabel() const {
  const QLocale& l = reports::dateLocale();
  if (singleDay()) return l.toString(selectedDate_, QStringLiteral("MMM d"));
  return l.toString(rangeStart_, QStringLiteral("MMM d")) + QStringLiteral(" \u2013 ") +
         l.toString(selectedDate_, QStringLiteral("MMM d"));
}

QString SalesReportsController::longRangeLabel() const { return reports::rangeText({rangeStart_, selectedDate_}); }

QString SalesReportsController::selectedDateText() const {
  return reports::dateLocale().toString(selectedDate_, QStringLiteral("dddd, d MMMM yyyy"));
}

QVariantList SalesReportsController::tiles() const {
  QVariantList out;
  const bool hasId = staff_ && !staff_->id.isEmpty();
  const bool offered[] = {access_.daily, access_.expenses, access_.daily && hasId, access_.monthly, access_.product};
  for (int i = 0; i < 5; ++i) {
    if (!offered[i]) continue;
    out.append(QVariantMap{{"id", QString::fromLatin1(kReportTiles[i].id)},
                           {"title", QString::fromUtf8(kReportTiles[i].title)},
                           {"description", QString::fromUtf8(kReportTiles[i].description)},
                           {"icon", QString::fromUtf8(kReportTiles[i].icon)}});
  }
  return out;
}

QString SalesReportsController::tileTitle(const QString& reportId) const {
  for (const ReportTileInfo& t : kReportTiles)
    if (reportId == QLatin1String(t.id)) return QString::fromUtf8(t.title);
  return reportId;
}

// ---- local figures ----

Task<void> SalesReportsController::loadFiguresTask() {
  if (!services_) co_return;
  const int generation = ++figuresGeneration_;
  const std::optional<QString> filter = staffFilter();
  const bool scoped = overall() || (filter && !filter->isEmpty());
  if (!chartsShown() || !scoped) {
    clearFigures();
    figuresError_.clear();
    ++figuresSerial_;
    emit figuresChanged();
    co_return;
  }
  const QDate first = rangeStart_, last = selectedDate_;
  try {
    const BusinessHours hours = StoreConfigs::businessHours();
    Transport& transport = services_->transport();
    // The range's figures per business day from the server, summed there: a year of a busy
    // shop is a million orders, which neither end should hold to draw 365 points.
    const CompletedDays days = co_await serverCompletedDays(transport, first, last, filter);
    // The list's rows: the range's business days, from the first day's boundary to the
    // boundary of the day after the last, so sales after midnight count with their day. The
    // first block comes with the figures; the others as the list scrolls to them.
    const QDateTime windowStart = businessDayBoundary(first, hours), windowEnd = businessDayBoundary(last.addDays(1), hours);
    QList<OrderModel> firstBlock;
    if (days.orders > 0) firstBlock = co_await reportOrdersBlock(transport, windowStart, windowEnd, filter, 0, kRowBlock);

    // The weekly comparison: only where it is shown. The server sums each month's weeks
    // (two small answers); a server from before that route gets the two months' orders
    // asked and summed here, as before (at a busy shop that is some 170,000 whole orders).
    const QDate monthStart(last.year(), last.month(), 1);
    std::array<qint64, 4> thisMonth{}, lastMonth{};
    if (monthly()) {
      std::optional<std::array<qint64, 4>> serverThis = co_await serverMonthWeeks(transport, monthStart, filter);
      std::optional<std::array<qint64, 4>> serverLast;
      if (serverThis) serverLast = co_await serverMonthWeeks(transport, monthStart.addMonths(-1), filter);
      if (serverThis && serverLast) {
        thisMonth = *serverThis;
        lastMonth = *serverLast;
      } else {
        auto keep = [&](const OrderModel& o) {
          return countsInLocalFigures(o) && (!filter || filter->isEmpty() || orderMatchesStaff(o, *filter));
        };
        const QList<OrderModel> months = co_await reportOrdersBetween(transport, businessDayBoundary(monthStart.addMonths(-1), hours),
                                                               businessDayBoundary(monthStart.addMonths(1), hours));
        for (const OrderModel& o : months) {
          if (!keep(o)) continue;
          const QDate day = businessDate(o.createdAt, hours);
          if (day >= monthStart && day < monthStart.addMonths(1)) thisMonth[weekOfMonth(day)] += o.netTotal();
          else if (day >= monthStart.addMonths(-1) && day < monthStart) lastMonth[weekOfMonth(day)] += o.netTotal();
        }
      }
    }
    if (generation != figuresGeneration_) co_return;
    daily_ = days.sums;
    dayTotal_ = 0;
    for (qint64 v : days.sums) dayTotal_ += v;
    orderCount_ = int(std::min<qint64>(days.orders, std::numeric_limits<int>::max()));
    rowBlocks_.clear();
    loadingBlocks_.clear();
    rowsFrom_ = windowStart;
    rowsTo_ = windowEnd;
    rowsStaff_ = filter;
    if (!firstBlock.isEmpty() || orderCount_ == 0) rowBlocks_.insert(0, firstBlock);
    thisMonth_ = thisMonth;
    lastMonth_ = lastMonth;
    figuresError_.clear();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    if (generation != figuresGeneration_) co_return;
    failFigures(std::current_exception());
  }
  ++figuresSerial_;
  emit figuresChanged();
}

void SalesReportsController::clearFigures() {
  dayTotal_ = 0;
  daily_.clear();
  thisMonth_ = {};
  lastMonth_ = {};
  orderCount_ = 0;
  rowBlocks_.clear();
  loadingBlocks_.clear();
}

// No figures rather than zeros: a day that could not be read is not a day without sales.
void SalesReportsController::failFigures(const std::exception_ptr& failure) {
  clearFigures();
  figuresError_ =
      QStringLiteral("Unable to load the orders for these figures: ") + SalesDashboardController::failureMessage(failure);
}

Task<void> SalesReportsController::loadRowBlock(int block) {
  if (!services_) co_return;
  const int generation = figuresGeneration_;
  loadingBlocks_.insert(block);
  try {
    QList<OrderModel> rows = co_await reportOrdersBlock(services_->transport(), rowsFrom_, rowsTo_, rowsStaff_,
                                                        block * kRowBlock, kRowBlock);
    if (generation != figuresGeneration_) co_return;
    loadingBlocks_.remove(block);
    rowBlocks_.insert(block, rows);
    ++rowsSerial_;
    emit rowsChanged();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    if (generation != figuresGeneration_) co_return;
    // The list says so with a retry rather than keeping rows that never fill in.
    failFigures(std::current_exception());
    ++figuresSerial_;
    emit figuresChanged();
  }
}

qint64 SalesReportsController::dailyAverage() const {
  if (daily_.isEmpty()) return 0;
  const qint64 n = daily_.size();
  // Rounded half away from zero to the minor unit.
  return dayTotal_ >= 0 ? (dayTotal_ + n / 2) / n : -((-dayTotal_ + n / 2) / n);
}

QVariantList SalesReportsController::dailyValues() const {
  QVariantList out;
  for (qint64 v : daily_) out.append(double(v));
  return out;
}

QStringList SalesReportsController::dailyLabels() const {
  QStringList out;
  for (const QString& key : daily_.keys()) {
    const QDate d = QDate::fromString(key, Qt::ISODate);
    out.append(d.isValid() ? reports::dateLocale().toString(d, QStringLiteral("d MMM")) : key);
  }
  return out;
}

QStringList SalesReportsController::dailyTooltips() const {
  QStringList out;
  const qint64 m = services_ ? services_->settings().currencyMultiplier() : 100;
  const QString code = services_ ? services_->settings().currency() : QStringLiteral("AED");
  for (qint64 v : daily_) out.append(moneyWithCurrency(v, code, m));
  return out;
}

QVariantList SalesReportsController::thisMonthValues() const {
  QVariantList out;
  for (qint64 v : thisMonth_) out.append(double(v));
  return out;
}

QVariantList SalesReportsController::lastMonthValues() const {
  QVariantList out;
  for (qint64 v : lastMonth_) out.append(double(v));
  return out;
}

QStringList SalesReportsController::monthlyTooltips() const {
  QStringList out;
  const qint64 m = services_ ? services_->settings().currencyMultiplier() : 100;
  const QString code = services_ ? services_->settings().currency() : QStringLiteral("AED");
  for (int i = 0; i < 4; ++i)
    out.append(QStringLiteral("Week %1\nThis month %2 \u00B7 last month %3")
                   .arg(i + 1)
                   .arg(moneyWithCurrency(thisMonth_[i], code, m), moneyWithCurrency(lastMonth_[i], code, m)));
  return out;
}

QVariantList SalesReportsController::orderRowsBetween(int first, int count) {
  QVariantList out;
  first = std::max(first, 0);
  // A view shows a few screens of rows; more asked at once is a fault of the asking, and
  // rows made for a year's orders would take the terminal's memory.
  count = std::min(count, kMostRowsAsked);
  const int end = int(std::min<qint64>(qint64(first) + std::max(count, 0), orderCount_));
  for (int i = first; i < end; ++i) {
    const int block = i / kRowBlock;
    const auto loaded = rowBlocks_.constFind(block);
    if (loaded == rowBlocks_.constEnd() || i % kRowBlock >= loaded->size()) {
      // Not read yet: an empty row in its place (the list keeps its length and positions),
      // and its block asked for once.
      if (loaded == rowBlocks_.constEnd() && !loadingBlocks_.contains(block)) loadRowBlock(block).detach();
      out.append(QVariantMap{{"id", QString()}, {"loading", true}, {"label", QString()}, {"time", QString()},
                             {"total", 0}, {"paymentStatus", QString()}, {"paymentTone", QString()}});
      continue;
    }
    const OrderModel& o = (*loaded)[i % kRowBlock];
    // A partly refunded order stays "paid" on the server; what it kept is what it counts for.
    QString key = o.paymentStatus.trimmed();
    if (key == QLatin1String("paid") && o.refundedAmount > 0) key = QStringLiteral("partially_refunded");
    const QString payment = key.isEmpty() ? QStringLiteral("Unknown") : reports::humanizeKey(key);
    out.append(QVariantMap{
        {"id", o.id},
        {"loading", false},
        {"label", QStringLiteral("Order #") + o.orderLabel()},
        {"time", reports::dateLocale().toString(o.createdAt.toLocalTime(), QStringLiteral("MMM d, h:mm AP"))},
        {"total", o.netTotal()},
        {"paymentStatus", payment},
        {"paymentTone", key == QLatin1String("paid") ? QStringLiteral("good") : QStringLiteral("warning")}});
  }
  return out;
}

// ---- dates ----

Task<void> SalesReportsController::selectRangeTask() {
  if (!services_) co_return;
  const QDate today = StoreConfigs::businessDateOf(services_->clock().now());
  const DateRange initial{rangeStart_, selectedDate_};
  const std::optional<DateRange> picked = co_await showDateRangeDialog(services_->ui(), QDate(2020, 1, 1), initial, today);
  if (picked) setRange(picked->start, picked->end);
}

Task<void> SalesReportsController::selectDateTask() {
  if (!services_) co_return;
  const QDate today = StoreConfigs::businessDateOf(services_->clock().now());
  const std::optional<QDate> picked = co_await showDayPicker(services_->ui(), QDate(2020, 1, 1), selectedDate_, today,
                                                            QStringLiteral("Pick the day to report on"));
  if (!picked) co_return;
  const QDate day = *picked;
  if (day == selectedDate_ && rangeStart_ == selectedDate_) co_return;
  setRange(day, day);
}

// ---- printable reports ----

ReportFormat SalesReportsController::reportFormat() const {
  ReportFormat f;
  f.currency = services_->settings().currency();
  f.multiplier = services_->settings().currencyMultiplier();
  f.generatedAt = services_->clock().now();
  f.locale = reports::dateLocale();
  return f;
}

Task<std::optional<PrintableReportData>> SalesReportsController::buildReport(QString reportId) {
  PosReports& api = services_->api<PosReports>();
  const QDate date = selectedDate_;
  const std::optional<QString> filter = staffFilter();
  const QString scope = scopeLabel();
  if (reportId == QLatin1String("shift-report")) {
    const ShiftSalesReportSnapshot r = co_await api.getShiftReport(date, filter);
    co_return reports::buildShiftSalesReport(r, scope, reportFormat());
  }
  if (reportId == QLatin1String("shift-expense-report")) {
    const ShiftExpenseReportSnapshot r = co_await api.getShiftExpenseReport(date, filter);
    co_return reports::buildShiftExpenseReport(r, scope, reportFormat());
  }
  if (reportId == QLatin1String("weekly-report")) {
    const WeeklyCurrentUserReportSnapshot r = co_await api.getWeeklyCurrentUserReport(date);
    co_return reports::buildWeeklyReport(r, reportFormat());
  }
  if (reportId == QLatin1String("monthly-report")) {
    const MonthlySalesReportSnapshot r = co_await api.getMonthlySalesReport(date, filter);
    co_return reports::buildMonthlyReport(r, scope, reportFormat());
  }
  if (reportId == QLatin1String("product-report")) {
    const ProductSalesReportSnapshot r = co_await api.getProductSalesReport(date);
    co_return reports::buildProductReport(r, reportFormat());
  }
  co_return std::nullopt;
}

Task<void> SalesReportsController::openPreviewTask(QString reportId) {
  if (!services_ || !loadingReportId_.isEmpty()) co_return;
  bool offered = false;
  for (const QVariant& t : tiles()) offered = offered || t.toMap().value("id").toString() == reportId;
  if (!offered) co_return;
  const QString title = tileTitle(reportId);
  loadingReportId_ = reportId;
  emit changed();
  std::optional<PrintableReportData> report;
  QString failure;
  try {
    report = co_await buildReport(reportId);
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = SalesDashboardController::failureMessage(std::current_exception());
  }
  if (!failure.isEmpty()) {
    services_->ui().notify(NoticeKind::Error,
                           QStringLiteral("Unable to load ") + title.toLower() + QStringLiteral(": ") + failure);
  } else if (!report) {
    services_->ui().notify(NoticeKind::Error, QStringLiteral("No data found for ") + title.toLower());
  } else {
    previewReport_ = *report;
    previewTitle_ = title;
    // The tile stays busy while its preview is open; closing it ends that (setServices).
    previewDialog_ = services_->ui().openDialog(
        QStringLiteral("SalesReportPreviewDialog"),
        {{"report", QVariant::fromValue(*report)}, {"controller", QVariant::fromValue(static_cast<QObject*>(this))}});
    co_return;
  }
  loadingReportId_.clear();
  emit changed();
}

Task<void> SalesReportsController::printTask() {
  if (!services_ || printing_ || !previewReport_) co_return;
  ReportPrinting& printer = services_->api<ReportPrinting>();
  if (!printer.printerConfigured()) {
    services_->ui().notify(NoticeKind::Error, QStringLiteral("No printer found"));
    co_return;
  }
  printing_ = true;
  emit changed();
  const QString title = previewTitle_;
  try {
    co_await printer.printReport(*previewReport_);
    if (previewDialog_) services_->ui().dismissDialog(previewDialog_);
    services_->ui().notify(NoticeKind::Success, title + QStringLiteral(" sent to printer"));
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    services_->ui().notify(NoticeKind::Error,
                           QStringLiteral("Printing failed: ") + failureText(std::current_exception()));
  }
  printing_ = false;
  emit changed();
}

}  // namespace rv
