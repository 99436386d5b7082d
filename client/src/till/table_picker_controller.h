#pragma once
// The table picker: the shop's floors as tabs with their free tables, status
// filters with counts, and the tables of the selected floor with their status,
// seats and, for tables with open orders, the open amount and how long the
// oldest order has been open. It reads the tables and open-order lists, asks
// them to refresh when opened, and changes nothing itself: a tap answers a
// table, "Remove table" answers "clear".
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <memory>
#include <optional>

#include "models/dining.h"
#include "models/table_state.h"
#include "services/app_services.h"

namespace rv {

class TableDB;
class TableOrderDB;
class PosTables;

// The picker reads a table as the tables page does (tableShownState); its
// statuses are TableShownState's numbers and read "Available", "Open order",
// "Reserved", "Cleaning".
// "now", "5 min", "1h 30m": minutes from `sinceMs` to `nowMs`, cut towards zero.
QString elapsedLabel(qint64 sinceMs, qint64 nowMs);
// The order's stored grand total when above 0, else the sum of its lines' totals.
qint64 tableOrderTotal(const TableOrder& order);

class TablePickerController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(QString currentTableId READ currentTableId WRITE setCurrentTableId NOTIFY changed)
  Q_PROPERTY(QVariantList floors READ floors NOTIFY changed)
  Q_PROPERTY(QString selectedFloorId READ selectedFloorId NOTIFY changed)
  Q_PROPERTY(QVariantList filters READ filters NOTIFY changed)
  Q_PROPERTY(int filter READ filter NOTIFY changed)
  Q_PROPERTY(QVariantList tables READ tables NOTIFY changed)
 public:
  explicit TablePickerController(QObject* parent = nullptr);
  ~TablePickerController() override;

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  const QString& currentTableId() const { return currentTableId_; }
  void setCurrentTableId(const QString& id);
  // For tests and callers holding their own lists.
  void setLists(QList<Section> sections, QList<RestaurantTable> tables, QList<TableOrder> orders);

  QVariantList floors() const;
  QString selectedFloorId() const;
  // The chips: All, Available, Open order, Reserved, and Cleaning when any; each {status (-1 all), label, count, selected}.
  QVariantList filters() const;
  int filter() const { return filter_ ? int(*filter_) : -1; }
  QVariantList tables() const;
  // The table with this id on any floor (what a tap answers).
  Q_INVOKABLE QVariantMap tableMap(const QString& id) const;

  Q_INVOKABLE void selectFloor(const QString& id);
  Q_INVOKABLE void setFilter(int status);

  std::function<qint64()> nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };

 signals:
  void changed();

 private:
  QList<Section> activeSections() const;
  QList<RestaurantTable> floorTables(const QString& sectionId) const;
  // Repairs the selected floor and filter after the lists changed.
  void repair();

  QPointer<AppServices> services_;
  std::unique_ptr<TableOrderDB> orderStore_;
  std::unique_ptr<TableDB> tableStore_;
  QList<Section> sections_;
  QList<RestaurantTable> tables_;
  QList<TableOrder> orders_;
  QString currentTableId_;
  std::optional<QString> floor_;
  std::optional<TableShownState> filter_;
};

}  // namespace rv
