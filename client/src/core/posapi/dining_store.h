#pragma once
// The dining room: the sections and tables client, the in-memory lists of
// tables and sections, and the summaries of open orders (the server's active
// orders plus drafts that exist only on this client until billing saves them).
// Lists are replaced whole; a load without an answer raises and leaves the
// lists as they were. Loads carry a generation: an answer older than the one
// applied last is dropped, so overlapping loads end with the newest answer.
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include "models/dining.h"
#include "posapi/api_reply.h"
#include "posapi/pos_orders.h"
#include "utils/task.h"

namespace rv {

class PosTablesException : public ApiException {
 public:
  using ApiException::ApiException;
};

class PosTables {
 public:
  explicit PosTables(ApiTransport& transport) : transport_(transport) {}
  Task<QList<Section>> getAllSections();
  Task<QList<RestaurantTable>> getAllTables();
  Task<std::optional<RestaurantTable>> getTable(QString id);
  Task<Section> addSection(QJsonObject body);
  Task<Section> updateSection(QString id, QJsonObject body);
  Task<void> deleteSection(QString id);
  Task<RestaurantTable> addTable(QJsonObject body);
  Task<RestaurantTable> updateTable(QString id, QJsonObject body);
  Task<void> deleteTable(QString id);

 private:
  ApiTransport& transport_;
};

class TableDB : public QObject {
  Q_OBJECT
 public:
  TableDB(PosTables& api, class TableOrderDB& orders, QObject* parent = nullptr)
      : QObject(parent), api_(api), orders_(orders) {}
  Task<void> refresh();
  // The last load failed: the lists may be behind the server's.
  bool needsReload() const { return needsReload_; }
  QList<RestaurantTable> getAllTables() const;  // active, by table number as text
  QList<RestaurantTable> getTablesBySection(const QString& sectionId) const;
  QList<Section> getAllSections() const;  // active, by display order
  std::optional<RestaurantTable> getTable(const QString& id) const;
  Task<void> saveSection(Section section);
  Task<void> saveTable(RestaurantTable table);
  Task<void> deleteSection(QString id);
  Task<void> deleteTable(QString id);
  Task<void> updateTableStatus(QString id, TableStatus status);
  // Shown at once. When the server refuses or does not answer, the table is
  // put back at the place it had and the tables are reloaded (a failed reload
  // leaves `needsReload`); the move's failure is raised.
  Task<void> updateTablePosition(QString id, double x, double y);
  void addOrderToTable(const QString& tableId, const QString& orderId);
  void removeOrderFromTable(const QString& tableId, const QString& orderId);
  void setLists(QList<RestaurantTable> tables, QList<Section> sections);

 signals:
  void tablesChanged();
  void sectionsChanged();

 private:
  void replaceTable(const RestaurantTable& table);
  PosTables& api_;
  TableOrderDB& orders_;
  QList<RestaurantTable> tables_;
  QList<Section> sections_;
  quint64 requestedGeneration_ = 0;
  quint64 appliedGeneration_ = 0;
  bool needsReload_ = false;
};

class TableOrderDB : public QObject {
  Q_OBJECT
 public:
  explicit TableOrderDB(PosOrders& orders, QObject* parent = nullptr) : QObject(parent), orders_(orders) {}
  // A draft's id is its creation time: 13 or more ASCII digits.
  static bool isLocalDraftId(const QString& id);
  static TableOrder fromOrderModel(const OrderModel& order);
  Task<void> refresh();
  QList<TableOrder> getAllOrders() const { return list_; }
  std::optional<TableOrder> getOrder(const QString& id) const;
  void saveOrder(const TableOrder& order);
  void deleteOrder(const QString& id);
  void markCompletedLocally(const QString& id);
  // Cancels the order on the server (an unknown draft is fine) and marks it completed.
  Task<void> closeOrder(QString id);

 signals:
  void changed();

 private:
  void install(QList<TableOrder> list);
  PosOrders& orders_;
  QList<TableOrder> list_;
  quint64 requestedGeneration_ = 0;
  quint64 appliedGeneration_ = 0;
};

}  // namespace rv
