/*
 * Declares the controllers and row types that feed the product details tabs to QML. Each
 * controller keeps its own copy of the product and a reference to the application services, which
 * must therefore outlive it. QML reads texts and lists through properties, and a controller's
 * single changed signal tells it to read the non-constant ones again. Loading runs in Task
 * coroutines that end in state members and that signal, so a caller in QML gets no result back.
 * The sales controller also hands out the full report's controller, as a plain QObject pointer.
 */
#pragma once
// The tabs of the product details dialog, one controller each, made afresh by
// the dialog for every product it shows (so a product never shows the loaded
// figures of the one before):
//  - the overview: the product's figures, prices, tax, stock and facts, and
//    its net units of the last 30 days against the 30 days before;
//  - the sales summary: revenue, units per day over 14 days, gross profit;
//  - the full statistics report over a chosen period;
//  - the stock history, page by page.
// A load that finds its tab gone is dropped (the coroutine's owner rule); a
// newer load replaces an older one by its generation, so only the newest
// answer shows.
#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <optional>

#include "models/product.h"
#include "models/reports.h"
#include "products/product_details_rules.h"
#include "services/app_services.h"
#include "ui/record_list_model.h"
#include "utils/task.h"

namespace rv {

// Whether the signed-in staff member may read reports (nobody signed in may).
bool canReadProductReports(AppServices& services);

// One stock movement in the form a list row shows it. As a gadget it is copied by value into the
// model, and QML reads its members by name with no QObject per row.
struct MovementRow {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString quantityText MEMBER quantityText)
  Q_PROPERTY(bool negative MEMBER negative)
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(QString detail MEMBER detail)
  Q_PROPERTY(QString note MEMBER note)
  Q_PROPERTY(qint64 stockAfter MEMBER stockAfter)
 public:
  QString id;
  QString quantityText;
  // Kept beside quantityText so that QML can choose a style without parsing the text for a sign.
  bool negative = false;
  QString label;
  QString detail;  // date and time · staff · option
  QString note;    // only with a reason
  qint64 stockAfter = 0;
  static MovementRow of(const StockMovement& m, int index);
};

// Pages through the stock movements of one product. The received records stay in movements_ and
// their display form in rows_, so the two have to grow together. The properties other than the
// model itself share the changed signal, while row changes travel through the model's own signals.
class StockHistoryController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the product details")
  Q_PROPERTY(QAbstractListModel* rows READ rows CONSTANT)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool moreAvailable READ moreAvailable NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(int loadSerial READ loadSerial NOTIFY changed)
 public:
  static constexpr int kPage = 100;
  StockHistoryController(AppServices& services, POSProduct product, QObject* parent = nullptr);
  QAbstractListModel* rows() { return &rows_; }
  // The same object as rows(), with its record type kept, so C++ callers can read whole
  // MovementRow records instead of going through model roles.
  const RecordListModel<MovementRow>& rowModel() const { return rows_; }
  bool loading() const { return loading_; }
  bool moreAvailable() const { return more_; }
  const QString& errorText() const { return error_; }
  int loadSerial() const { return serial_; }
  // Detached: the call returns before the page is there, and its outcome reaches QML only through
  // loading, moreAvailable, errorText and the rows. C++ code that has to wait for the page awaits
  // loadMoreTask instead.
  Q_INVOKABLE void loadMore() { loadMoreTask().detach(); }
  Task<void> loadMoreTask();

 signals:
  void changed();

 private:
  AppServices& services_;
  POSProduct product_;
  QList<StockMovement> movements_;
  RecordListModel<MovementRow> rows_;
  // more_ starts as true because nothing is known about the end of the history before the first
  // page has answered.
  bool loading_ = false, more_ = true;
  QString error_;
  int serial_ = 0;
};

// Shows one product's figures and facts. The texts and lists are worked out from product_ at each
// read, as no member caches them, whereas the sold figures come from the server and stay in sold_.
// That split is what lets a newer product version replace product_ without a new load.
class ProductOverviewController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the product details")
  Q_PROPERTY(bool active READ active NOTIFY changed)
  Q_PROPERTY(QVariantList todos READ todos NOTIFY changed)
  Q_PROPERTY(QVariantList kpis READ kpis NOTIFY changed)
  Q_PROPERTY(QVariantList priceRows READ priceRows NOTIFY changed)
  Q_PROPERTY(bool barcodeColumn READ barcodeColumn NOTIFY changed)
  Q_PROPERTY(QString sizesAction READ sizesAction NOTIFY changed)
  Q_PROPERTY(QString taxFooter READ taxFooter NOTIFY changed)
  Q_PROPERTY(bool tracks READ tracks NOTIFY changed)
  Q_PROPERTY(QString stockKind READ stockKind NOTIFY changed)  // ok, low, out
  Q_PROPERTY(QString stockTitle READ stockTitle NOTIFY changed)
  Q_PROPERTY(QString stockText READ stockText NOTIFY changed)
  Q_PROPERTY(QVariantList facts READ facts NOTIFY changed)
  Q_PROPERTY(int soldState READ soldState NOTIFY changed)  // 0 no access, 1 loading, 2 failed, 3 loaded
 public:
  // The category name and the eatery flag come in only here: setProduct has no parameter for
  // either, so a caller whose category changed cannot pass the new name through it.
  ProductOverviewController(AppServices& services, POSProduct product, QString categoryName, bool eatery,
                            bool tracks, QObject* parent = nullptr);
  // A newer version of the same product: drawn at once, the loaded figures kept.
  void setProduct(POSProduct product, bool tracks);
  void start();

  bool active() const { return product_.isActive; }
  QVariantList todos() const;
  QVariantList kpis() const;
  QVariantList priceRows() const;
  bool barcodeColumn() const;
  QString sizesAction() const;
  QString taxFooter() const { return tax_.footer(); }
  bool tracks() const { return tracks_; }
  QString stockKind() const;
  QString stockTitle() const;
  QString stockText() const;
  QVariantList facts() const;
  int soldState() const { return soldState_; }
  // No value means that no figures are held, which differs from a pair of zeros: 0 and 0 is a
  // loaded answer for a product that did not sell.
  std::optional<std::pair<qint64, qint64>> sold() const { return sold_; }

 signals:
  void changed();

 private:
  Task<void> loadSold();
  QString money(qint64 amount) const;
  AppServices& services_;
  POSProduct product_;
  QString categoryName_;
  bool eatery_ = false, tracks_ = false;
  product_details::TaxInfo tax_;
  // Starts at 0, so the tab reads as "no access" until a load moves it on.
  int soldState_ = 0;
  std::optional<std::pair<qint64, qint64>> sold_;
};

// Holds two reports, the current one and the previous one to compare it with, and derives its
// texts from them when read. It also switches between the summary and the full report, whose
// controller it exposes through stats.
class ProductSalesController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the product details")
  Q_PROPERTY(int state READ state NOTIFY changed)  // 0 no access, 1 loading, 2 failed, 3 loaded
  Q_PROPERTY(int loadSerial READ loadSerial NOTIFY changed)
  Q_PROPERTY(QString revenueText READ revenueText NOTIFY changed)
  Q_PROPERTY(QVariantMap revenueChange READ revenueChange NOTIFY changed)
  Q_PROPERTY(QString unitsText READ unitsText NOTIFY changed)
  Q_PROPERTY(QString unitsSub READ unitsSub NOTIFY changed)
  Q_PROPERTY(QString profitText READ profitText NOTIFY changed)
  Q_PROPERTY(bool profitKnown READ profitKnown NOTIFY changed)
  Q_PROPERTY(QString profitSub READ profitSub NOTIFY changed)
  Q_PROPERTY(QString peakText READ peakText NOTIFY changed)
  Q_PROPERTY(QVariantList dayUnits READ dayUnits NOTIFY changed)
  Q_PROPERTY(QStringList dayLabels READ dayLabels NOTIFY changed)
  Q_PROPERTY(QStringList dayTooltips READ dayTooltips NOTIFY changed)
  Q_PROPERTY(bool fullReport READ fullReport WRITE setFullReport NOTIFY changed)
  Q_PROPERTY(QObject* stats READ stats NOTIFY changed)
 public:
  ProductSalesController(AppServices& services, POSProduct product, QObject* parent = nullptr);
  // The first load and a retry from QML take the same path, so what load resets is reset for both.
  void start() { load(); }
  Q_INVOKABLE void load() { loadTask().detach(); }
  Task<void> loadTask();

  int state() const { return state_; }
  int loadSerial() const { return serial_; }
  QString revenueText() const;
  QVariantMap revenueChange() const;
  QString unitsText() const;
  QString unitsSub() const;
  QString profitText() const;
  // A loaded report may still lack a gross profit, so both are tested. The check of current_ comes
  // first because its totals cannot be read before a report is there.
  bool profitKnown() const { return current_ && current_->totals.grossProfit.has_value(); }
  QString profitSub() const;
  QString peakText() const;
  QVariantList dayUnits() const;
  QStringList dayLabels() const;
  QStringList dayTooltips() const;
  const QList<std::pair<QDate, qint64>>& days() const { return days_; }
  bool fullReport() const { return fullReport_; }
  // Opening the full report builds its view anew: it starts at its default period.
  void setFullReport(bool on);
  QObject* stats() const;

 signals:
  void changed();

 private:
  AppServices& services_;
  POSProduct product_;
  int state_ = 0;
  int serial_ = 0;
  // Tells overlapping loads apart. If load 1 is still waiting when load 2 starts, the number has
  // moved on to 2, and the late answer of load 1 no longer matches it.
  quint64 generation_ = 0;
  std::optional<ProductStatsReport> current_, previous_;
  // Date and figure sit in one ordered list, so values, labels and tooltips taken from it line up
  // by index.
  QList<std::pair<QDate, qint64>> days_;
  bool fullReport_ = false;
  // A QPointer turns null by itself when the object is destroyed, so no dangling pointer is left
  // here. It does not own the object: deleting that is up to its parent or to explicit code.
  QPointer<QObject> stats_;
};

// One size of the product in the full report. Units stay numbers, while money and margin arrive as
// finished texts, so QML needs no currency rules for them.
struct VariantStatsRow {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(qint64 unitsSold MEMBER unitsSold)
  Q_PROPERTY(qint64 returned MEMBER returned)
  Q_PROPERTY(QString netSales MEMBER netSales)
  Q_PROPERTY(QString grossProfit MEMBER grossProfit)
  Q_PROPERTY(bool estimated MEMBER estimated)
  Q_PROPERTY(QString margin MEMBER margin)
 public:
  QString id;
  QString name;
  qint64 unitsSold = 0, returned = 0;
  QString netSales, grossProfit;
  bool estimated = false;
  QString margin;
};

// Runs the full report for a period the person picks. The choice lives in period_ and custom_, the
// days sent with the last load in asked_, and the answer in report_. Choice and answer are
// separate because they can differ while a load is under way, which is why QML gets both period
// and answeredPeriod.
class ProductStatsController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the product sales tab")
  Q_PROPERTY(int state READ state NOTIFY changed)  // 0 no access, 1 loading, 2 failed, 3 loaded
  Q_PROPERTY(int loadSerial READ loadSerial NOTIFY changed)
  Q_PROPERTY(QStringList periodLabels READ periodLabels CONSTANT)
  Q_PROPERTY(int period READ period NOTIFY changed)
  Q_PROPERTY(QString customRangeText READ customRangeText NOTIFY changed)
  Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY changed)
  Q_PROPERTY(QString answeredPeriod READ answeredPeriod NOTIFY changed)
  Q_PROPERTY(bool noSales READ noSales NOTIFY changed)
  Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
  Q_PROPERTY(QString costNote READ costNote NOTIFY changed)
  Q_PROPERTY(bool detailsOpen READ detailsOpen WRITE setDetailsOpen NOTIFY changed)
  Q_PROPERTY(bool trendShown READ trendShown NOTIFY changed)
  Q_PROPERTY(QVariantList trendValues READ trendValues NOTIFY changed)
  Q_PROPERTY(QStringList trendLabels READ trendLabels NOTIFY changed)
  Q_PROPERTY(QStringList trendTooltips READ trendTooltips NOTIFY changed)
  Q_PROPERTY(int trendLabelStep READ trendLabelStep NOTIFY changed)
  Q_PROPERTY(QString trendAccessible READ trendAccessible NOTIFY changed)
  Q_PROPERTY(QAbstractListModel* variants READ variants CONSTANT)
  Q_PROPERTY(QVariant report READ report NOTIFY changed)
  Q_PROPERTY(qint64 multiplier READ multiplier CONSTANT)
 public:
  ProductStatsController(AppServices& services, POSProduct product, QObject* parent = nullptr);
  void start() { load(); }
  Q_INVOKABLE void load() { loadTask().detach(); }
  Q_INVOKABLE void selectPeriod(int period) { selectPeriodTask(period).detach(); }
  Task<void> loadTask();
  Task<void> selectPeriodTask(int period);

  int state() const { return state_; }
  int loadSerial() const { return serial_; }
  QStringList periodLabels() const { return product_details::periodLabels(); }
  int period() const { return int(period_); }
  QString customRangeText() const;
  bool busy() const { return busy_; }
  void setBusy(bool b);
  QString answeredPeriod() const;
  // False while no report is held, so an unknown result is not shown as "no sales". The test is on
  // orders, not on money: a report with orderCount 1 and net sales of 0 still counts as having
  // sales.
  bool noSales() const { return report_ && report_->totals.orderCount == 0; }
  QVariantList tiles() const;
  QString costNote() const;
  bool detailsOpen() const { return detailsOpen_; }
  void setDetailsOpen(bool open);
  bool trendShown() const;
  QVariantList trendValues() const;
  QStringList trendLabels() const;
  QStringList trendTooltips() const;
  // Without a report the rule is asked about 0 points, so it has to accept an empty trend.
  int trendLabelStep() const { return product_details::trendLabelStep(report_ ? int(report_->trend.size()) : 0); }
  QString trendAccessible() const;
  QAbstractListModel* variants() { return &variantRows_; }
  QVariant report() const;
  // Declared CONSTANT, so QML does not watch it for changes: the value is expected to hold for as
  // long as this controller lives.
  qint64 multiplier() const { return services_.settings().currencyMultiplier(); }
  // The days the last load asked for; none for the whole history.
  std::optional<std::pair<QDate, QDate>> askedDays() const { return asked_; }

 signals:
  void changed();

 private:
  QString money(qint64 amount) const;
  // For report amounts that can be absent, so that callers need not turn "unknown" into a zero
  // before formatting it.
  QString moneyOr(std::optional<qint64> amount) const;
  AppServices& services_;
  POSProduct product_;
  // The period a newly built report starts with.
  product_details::Period period_ = product_details::Period::month;
  std::optional<std::pair<QDate, QDate>> custom_, asked_;
  int state_ = 0;
  int serial_ = 0;
  quint64 generation_ = 0;
  bool busy_ = false, detailsOpen_ = false;
  std::optional<ProductStatsReport> report_;
  RecordListModel<VariantStatsRow> variantRows_;
};

}  // namespace rv

// The macro specialises a Qt template, so it stands at global scope with the full type names,
// after both types are complete. It lets the rows travel inside a QVariant.
Q_DECLARE_METATYPE(rv::MovementRow)
Q_DECLARE_METATYPE(rv::VariantStatsRow)
