#pragma once
// The printable reports page: the report tiles (shift, shift expense, weekly,
// monthly, product) that load a server report, shape it for print and open
// it in the preview, from which it is printed on the receipt printer or
// downloaded; and the sales cards, the daily and monthly charts and the order
// list that this terminal sums from the orders the server lists.
//
// Who sees what follows the signed-in staff member: managers and owners see
// the whole shop; any other role sees its own figures only. The server scopes
// a cashier's reports by itself; the staff filter sent here only narrows.
//
// The local figures count completed orders only (not open, voided or
// cancelled ones), each at its total after refunds, as the server counts
// it. When the orders cannot be loaded the page says so with a retry
// instead of showing zeros as if nothing was sold.
#include <exception>

#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <array>
#include <optional>

#include "models/order.h"
#include "printing/printable_report.h"
#include "reports/report_figures.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

class SalesReportsController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Minor units in one major unit, for the charts' axes.
  Q_PROPERTY(qint64 multiplier READ currencyMultiplier NOTIFY changed)
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  // 0 all, 1 overview (charts only), 2 printable (tiles only).
  Q_PROPERTY(int section READ section WRITE setSection NOTIFY changed)
  Q_PROPERTY(bool locked READ locked NOTIFY changed)
  Q_PROPERTY(bool daily READ daily NOTIFY changed)
  Q_PROPERTY(bool monthly READ monthly NOTIFY changed)
  Q_PROPERTY(bool overall READ overall NOTIFY changed)
  Q_PROPERTY(bool chartsShown READ chartsShown NOTIFY changed)
  Q_PROPERTY(bool tilesShown READ tilesShown NOTIFY changed)
  Q_PROPERTY(QString scopeLabel READ scopeLabel NOTIFY changed)
  Q_PROPERTY(bool singleDay READ singleDay NOTIFY changed)
  Q_PROPERTY(QString shortRangeLabel READ shortRangeLabel NOTIFY changed)
  Q_PROPERTY(QString longRangeLabel READ longRangeLabel NOTIFY changed)
  Q_PROPERTY(QString selectedDateText READ selectedDateText NOTIFY changed)
  // [{ id, title, description, icon }]
  Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
  Q_PROPERTY(QString loadingReportId READ loadingReportId NOTIFY changed)
  Q_PROPERTY(bool printing READ printing NOTIFY changed)

  // ---- the local figures ----
  Q_PROPERTY(qint64 dayTotal READ dayTotal NOTIFY figuresChanged)
  Q_PROPERTY(qint64 dailyAverage READ dailyAverage NOTIFY figuresChanged)
  Q_PROPERTY(QVariantList dailyValues READ dailyValues NOTIFY figuresChanged)
  Q_PROPERTY(QStringList dailyLabels READ dailyLabels NOTIFY figuresChanged)
  Q_PROPERTY(QStringList dailyTooltips READ dailyTooltips NOTIFY figuresChanged)
  Q_PROPERTY(int dailyLabelStep READ dailyLabelStep NOTIFY figuresChanged)
  Q_PROPERTY(QVariantList thisMonth READ thisMonthValues NOTIFY figuresChanged)
  Q_PROPERTY(QVariantList lastMonth READ lastMonthValues NOTIFY figuresChanged)
  Q_PROPERTY(QStringList monthlyTooltips READ monthlyTooltips NOTIFY figuresChanged)
  Q_PROPERTY(double monthlyMaxY READ monthlyMaxY NOTIFY figuresChanged)
  Q_PROPERTY(double monthlyInterval READ monthlyInterval NOTIFY figuresChanged)
  // The range's completed orders: how many, and rows read a block at a time (orderRowsBetween),
  // each { id, loading, label, time, total (net of refunds, as the figures count it),
  // paymentStatus, paymentTone }.
  Q_PROPERTY(int orderCount READ orderCount NOTIFY figuresChanged)
  // Moves when a block of rows has come in.
  Q_PROPERTY(int rowsSerial READ rowsSerial NOTIFY rowsChanged)
  Q_PROPERTY(QString figuresError READ figuresError NOTIFY figuresChanged)
  Q_PROPERTY(int figuresSerial READ figuresSerial NOTIFY figuresChanged)
 public:
  enum Section { All = 0, Overview = 1, Printable = 2 };
  Q_ENUM(Section)

  explicit SalesReportsController(QObject* parent = nullptr) : QObject(parent) {}
  AppServices* services() const { return services_; }
  qint64 currencyMultiplier() const { return services_ ? services_->settings().currencyMultiplier() : 100; }
  void setServices(AppServices* s);
  int section() const { return section_; }
  void setSection(int s);

  bool locked() const { return !access_.anyReport(); }
  bool daily() const { return access_.daily; }
  bool monthly() const { return access_.monthly; }
  bool overall() const { return access_.overall; }
  bool chartsShown() const { return section_ != Printable && (access_.daily || access_.monthly); }
  bool tilesShown() const { return section_ != Overview && !tiles().isEmpty(); }
  QString scopeLabel() const { return reports::scopeLabel(staff_); }
  std::optional<QString> staffFilter() const { return reports::staffFilter(staff_); }
  bool singleDay() const { return rangeStart_ == selectedDate_; }
  QString shortRangeLabel() const;
  QString longRangeLabel() const;
  QString selectedDateText() const;
  QDate rangeStart() const { return rangeStart_; }
  QDate selectedDate() const { return selectedDate_; }
  QVariantList tiles() const;
  QString loadingReportId() const { return loadingReportId_; }
  bool printing() const { return printing_; }

  qint64 dayTotal() const { return dayTotal_; }
  qint64 dailyAverage() const;
  QVariantList dailyValues() const;
  QStringList dailyLabels() const;
  QStringList dailyTooltips() const;
  int dailyLabelStep() const { return reports::dailyLabelStep(int(daily_.size())); }
  QVariantList thisMonthValues() const;
  QVariantList lastMonthValues() const;
  QStringList monthlyTooltips() const;
  double monthlyMaxY() const { return reports::monthlyMaxY(thisMonth_, lastMonth_); }
  double monthlyInterval() const { return reports::monthlyInterval(thisMonth_, lastMonth_); }
  int orderCount() const { return orderCount_; }
  int rowsSerial() const { return rowsSerial_; }
  // The rows from `first`, at most `count` of them, newest first: [{ id, loading, label, time,
  // total, paymentStatus, paymentTone }]. The view makes rows for what it shows only (a year
  // of a busy shop holds a million orders), and they are read from the server a block at a
  // time as it asks for them: a row not read yet comes empty with `loading` set, and
  // rowsChanged follows once its block is in.
  Q_INVOKABLE QVariantList orderRowsBetween(int first, int count);
  // The rows a block of the list holds, and the most rows one call gives.
  static constexpr int kRowBlock = 100;
  static constexpr int kMostRowsAsked = 10 * kRowBlock;
  QString figuresError() const { return figuresError_; }
  int figuresSerial() const { return figuresSerial_; }
  const QMap<QString, qint64>& dailySums() const { return daily_; }
  const std::array<qint64, 4>& thisMonthSums() const { return thisMonth_; }
  const std::array<qint64, 4>& lastMonthSums() const { return lastMonth_; }

  // The overview header's range button and the printable bar's date button.
  Q_INVOKABLE void selectRange() { selectRangeTask().detach(); }
  Task<void> selectRangeTask();
  Q_INVOKABLE void selectDate() { selectDateTask().detach(); }
  Task<void> selectDateTask();
  void setRange(const QDate& start, const QDate& end);
  Q_INVOKABLE void reloadFigures() { loadFiguresTask().detach(); }
  Task<void> loadFiguresTask();

  Q_INVOKABLE void openPreview(const QString& reportId) { openPreviewTask(reportId).detach(); }
  Task<void> openPreviewTask(QString reportId);
  // The preview's Print button.
  Q_INVOKABLE void printPreview() { printTask().detach(); }
  Task<void> printTask();

  // The report a tile stands for, shaped for print; none for a period without content.
  Task<std::optional<PrintableReportData>> buildReport(QString reportId);

 signals:
  void changed();
  void figuresChanged();
  void rowsChanged();

 private:
  void staffChanged();
  void figuresInputsChanged();
  void clearFigures();
  void failFigures(const std::exception_ptr& failure);
  Task<void> loadRowBlock(int block);
  ReportFormat reportFormat() const;
  QString tileTitle(const QString& reportId) const;

  QPointer<AppServices> services_;
  int section_ = All;
  std::optional<AppUser> staff_;
  reports::PrintableAccess access_;
  QDate rangeStart_, selectedDate_;
  QString loadingReportId_;
  bool printing_ = false;
  int previewDialog_ = 0;
  QMetaObject::Connection previewWatch_;
  std::optional<PrintableReportData> previewReport_;
  QString previewTitle_;
  // What the figures were last loaded for, so a rebuild that changes none of it loads nothing.
  QString figuresFor_;
  bool figuresQueued_ = false;
  int figuresGeneration_ = 0;
  qint64 dayTotal_ = 0;
  QMap<QString, qint64> daily_;
  std::array<qint64, 4> thisMonth_{}, lastMonth_{};
  // The list: its length from the days' counts, its rows by block as they are read.
  int orderCount_ = 0;
  QHash<int, QList<OrderModel>> rowBlocks_;
  QSet<int> loadingBlocks_;
  QDateTime rowsFrom_, rowsTo_;
  std::optional<QString> rowsStaff_;
  int rowsSerial_ = 0;
  QString figuresError_;
  int figuresSerial_ = 0;
  QMetaObject::Connection sessionWatch_;
};

// The orders the local figures count: completed ones.
bool countsInLocalFigures(const OrderModel& order);

}  // namespace rv
