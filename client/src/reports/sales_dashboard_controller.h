#pragma once
// The range the three dashboard tabs of the Reports page share (a preset or a
// custom pick), and the loads of the sales dashboard and of profit and loss
// per range: one request per range and kind until a refresh, so switching
// tabs or going back to a range already seen shows its answer at once.
//
// A tab asks for its kind once it has been opened (`watchDashboard`,
// `watchProfitLoss`); from then on every change of range loads that kind for
// the new range. What a tab shows (`ReportLoadView`) keeps the previous
// answer or failure on screen until the load of the new range ends; the
// spinner shows only while nothing has been shown yet. A failure stays in the
// cache until Retry or Refresh, so a range that failed shows its failure again.
#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <optional>

#include "models/reports.h"
#include "reports/report_figures.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

class SalesDashboardController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Minor units in one major unit, for the charts' axes.
  Q_PROPERTY(qint64 multiplier READ currencyMultiplier NOTIFY changed)
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(int preset READ preset NOTIFY changed)
  // [{ value, label, name }] in the range bar's order.
  Q_PROPERTY(QVariantList presets READ presets CONSTANT)
  Q_PROPERTY(QString rangeText READ rangeText NOTIFY changed)
  Q_PROPERTY(QString firstDay READ firstDay NOTIFY changed)
  Q_PROPERTY(QString lastDay READ lastDay NOTIFY changed)

  // ---- the dashboard as the Overview and Sales tabs show it ----
  // "loading" (nothing shown yet), "error" or "ready"; "idle" before any tab asked.
  Q_PROPERTY(QString dashboardState READ dashboardState NOTIFY dashboardChanged)
  Q_PROPERTY(QString dashboardError READ dashboardError NOTIFY dashboardChanged)
  // [{ title, icon, accent, money, value, countText (the value grouped, for a count), change, tone }]
  // — tone: neutral, good, bad.
  Q_PROPERTY(QVariantList kpiCards READ kpiCards NOTIFY dashboardChanged)
  Q_PROPERTY(QString chartTitle READ chartTitle NOTIFY dashboardChanged)
  Q_PROPERTY(QString chartSummary READ chartSummary NOTIFY dashboardChanged)
  Q_PROPERTY(QVariantList chartValues READ chartValues NOTIFY dashboardChanged)
  Q_PROPERTY(QStringList chartLabels READ chartLabels NOTIFY dashboardChanged)
  Q_PROPERTY(QStringList chartTooltips READ chartTooltips NOTIFY dashboardChanged)
  Q_PROPERTY(int chartLabelStep READ chartLabelStep NOTIFY dashboardChanged)
  // Top products: bar values, "label\nN sold" labels.
  Q_PROPERTY(QVariantList topProductValues READ topProductValues NOTIFY dashboardChanged)
  Q_PROPERTY(QStringList topProductLabels READ topProductLabels NOTIFY dashboardChanged)
  // [{ label, amount, share, colourIndex }], payment methods above 0 only.
  Q_PROPERTY(QVariantList payments READ payments NOTIFY dashboardChanged)
  // [{ label, amount, fraction, note }]
  Q_PROPERTY(QVariantList categories READ categories NOTIFY dashboardChanged)
  // [{ initial, name, detail, netSales }]; the detail's figures hold no breaking space.
  Q_PROPERTY(QVariantList staffRows READ staffRows NOTIFY dashboardChanged)

  // ---- profit and loss ----
  Q_PROPERTY(QString profitState READ profitState NOTIFY profitChanged)
  Q_PROPERTY(QString profitError READ profitError NOTIFY profitChanged)
  // [{ kind: row|divider|gap, label, amount, caption, note, emphasised, muted, indent, tone }]
  Q_PROPERTY(QVariantList statementRows READ statementRows NOTIFY profitChanged)
  Q_PROPERTY(QString costNotice READ costNotice NOTIFY profitChanged)
 public:
  using DashboardLoader = std::function<Task<SalesDashboard>(QDate, QDate)>;
  using ProfitLossLoader = std::function<Task<ProfitLoss>(QDate, QDate)>;

  explicit SalesDashboardController(QObject* parent = nullptr);
  AppServices* services() const { return services_; }
  qint64 currencyMultiplier() const { return services_ ? services_->settings().currencyMultiplier() : 100; }
  void setServices(AppServices* s);
  // Test doubles for the two loaders; the default ones ask the server.
  void setLoaders(DashboardLoader dashboard, ProfitLossLoader profitLoss);

  int preset() const { return int(preset_); }
  reports::RangePreset presetValue() const { return preset_; }
  const DateRange& range() const { return range_; }
  QVariantList presets() const;
  QString rangeText() const { return reports::rangeText(range_); }
  QString firstDay() const { return range_.start.toString(Qt::ISODate); }
  QString lastDay() const { return range_.end.toString(Qt::ISODate); }

  Q_INVOKABLE void selectPreset(int preset);
  // The Custom chip: the date-range dialog from 1 January 2020 to today.
  Q_INVOKABLE void pickCustom() { pickCustomTask().detach(); }
  Task<void> pickCustomTask();
  void selectCustom(const DateRange& range);
  // Forgets both kinds' loads of the current range, so the tabs ask again.
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void watchDashboard();
  Q_INVOKABLE void watchProfitLoss();

  // The load of the current range, started when there is none.
  Task<SalesDashboard> dashboard();
  Task<ProfitLoss> profitLoss();

  QString dashboardState() const;
  QString dashboardError() const { return dashboardError_.value_or(QString()); }
  const std::optional<SalesDashboard>& shownDashboard() const { return shownDashboard_; }
  QVariantList kpiCards() const;
  QString chartTitle() const;
  QString chartSummary() const;
  QVariantList chartValues() const;
  QStringList chartLabels() const;
  QStringList chartTooltips() const;
  int chartLabelStep() const;
  QVariantList topProductValues() const;
  QStringList topProductLabels() const;
  QVariantList payments() const;
  QVariantList categories() const;
  QVariantList staffRows() const;

  QString profitState() const;
  QString profitError() const { return profitError_.value_or(QString()); }
  const std::optional<ProfitLoss>& shownProfitLoss() const { return shownProfit_; }
  QVariantList statementRows() const;
  QString costNotice() const;

  // The failure's sentence: the reports client's message, else the text
  // without a leading "Exception: ".
  static QString failureMessage(const std::exception_ptr& e);

 signals:
  void servicesChanged();
  void changed();
  void dashboardChanged();
  void profitChanged();

 private:
  void rangeChanged();
  // The business day of the clock's now, as the server's daily report counts it:
  // after midnight in a shop still open, the day in progress.
  QDate today() const;
  void follow();
  qint64 multiplier() const;
  QString currency() const;

  QPointer<AppServices> services_;
  reports::RangePreset preset_ = reports::RangePreset::today;
  DateRange range_;
  DashboardLoader dashboardLoader_;
  ProfitLossLoader profitLossLoader_;
  QHash<QString, Task<SalesDashboard>> dashboards_;
  QHash<QString, Task<ProfitLoss>> profits_;
  bool watchDashboard_ = false;
  bool watchProfit_ = false;
  // What the tabs show: the latest ended load they followed.
  std::optional<SalesDashboard> shownDashboard_;
  std::optional<QString> dashboardError_;
  std::shared_ptr<void> followedDashboard_;
  std::optional<ProfitLoss> shownProfit_;
  std::optional<QString> profitError_;
  std::shared_ptr<void> followedProfit_;
};

}  // namespace rv
