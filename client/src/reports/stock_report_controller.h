#pragma once
// The Stock tab: the server's reorder report for a sales window of 7, 30 or
// 90 days and a cover of 14 days, its five summary figures, and the table of
// variants under a filter and a search that work on the loaded report alone.
// A new load (another window, Retry, Refresh) keeps the previous report or
// failure on screen until it ends; only the newest load may change the tab.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <optional>

#include "models/reports.h"
#include "reports/report_figures.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

class StockReportController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(int days READ days NOTIFY changed)
  Q_PROPERTY(QVariantList windows READ windows CONSTANT)
  Q_PROPERTY(int filter READ filter WRITE setFilter NOTIFY changed)
  // [{ value, caption, name }]
  Q_PROPERTY(QVariantList filters READ filters CONSTANT)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
  // "loading" (nothing shown yet), "error" or "ready".
  Q_PROPERTY(QString state READ state NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  // [{ label, value (number or amount), valueText (a count grouped by thousands), money, colour }]
  Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
  Q_PROPERTY(QString soldHeader READ soldHeader NOTIFY changed)
  // The visible items (filter and search applied), read one row at a time with
  // `rowAt`: the table makes rows only for the part of it on screen. Told
  // apart from `changed`, so that a load starting or the window chosen does not
  // make the table read its rows again.
  Q_PROPERTY(int rowCount READ rowCount NOTIFY rowsChanged)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
  Q_PROPERTY(int loadSerial READ loadSerial NOTIFY changed)
 public:
  static constexpr int kCoverDays = 14;
  explicit StockReportController(QObject* parent = nullptr) : QObject(parent) {}
  AppServices* services() const { return services_; }
  void setServices(AppServices* s);

  int days() const { return days_; }
  QVariantList windows() const { return {7, 30, 90}; }
  int filter() const { return int(filter_); }
  void setFilter(int f);
  QVariantList filters() const;
  QString search() const { return search_; }
  void setSearch(const QString& s);
  QString state() const;
  QString errorText() const { return error_.value_or(QString()); }
  QVariantList tiles() const;
  QString soldHeader() const;
  int rowCount() const { return int(visible_.size()); }
  // { variantId, name, category, stock, stockText, status, alert, sold, soldText, perDay, daysLeft,
  //   daysLeftShort, reorder, reorderText, onOrder, hasPurchase, purchaseCost, purchaseNote } (the
  //   texts are the counts grouped by thousands); a blank item's (no id) for a row that does not exist.
  Q_INVOKABLE QVariantMap rowAt(int row) const;
  QVariantList rows() const;
  QString emptyText() const;
  int loadSerial() const { return serial_; }
  const std::optional<StockReport>& report() const { return report_; }

  // Loads once; later calls change nothing (the view calls it when shown).
  Q_INVOKABLE void start();
  Q_INVOKABLE void chooseWindow(int days);
  Q_INVOKABLE void reload() { loadTask().detach(); }
  Task<void> loadTask();

 signals:
  void changed();
  void rowsChanged();

 private:
  // Applies the filter and the search to the loaded report.
  void refilter();
  QPointer<AppServices> services_;
  bool started_ = false;
  int days_ = 30;
  reports::StockFilter filter_ = reports::StockFilter::reorder;
  QString search_;
  std::optional<StockReport> report_;
  QList<StockReportItem> visible_;
  std::optional<QString> error_;
  int generation_ = 0;
  int serial_ = 0;
};

}  // namespace rv
