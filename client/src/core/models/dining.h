#pragma once
// The dining room: sections, tables and the summaries of open orders that the
// tables, billing and delivery screens keep in memory.
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "models/app_user.h"
#include "models/order.h"
#include "models/order_type.h"
#include "theme/theme.h"

namespace rv {

enum class TableStatus { available, occupied, reserved, cleaning };
enum class TableOrderStatus { active, completed };

QString tableStatusName(TableStatus s);
OrderType orderTypeOf(DeliveryType t);

struct Section {
  QString id;
  QString name;
  QString color = Theme::sectionDefault().name().toUpper();
  std::optional<QString> description;
  qint64 displayOrder = 0;
  bool isActive = true;
  static Section fromMap(const QJsonObject& o);  // raises RecordFormatError on a wrong kind
  QJsonObject toMap() const;
};

struct RestaurantTable {
  QString id;
  std::optional<QString> name;
  QString tableNumber;
  QString sectionId;
  qint64 capacity = 0;
  double posX = 0;
  double posY = 0;
  QString shape = QStringLiteral("rect");
  TableStatus status = TableStatus::available;
  std::optional<QString> currentOrderId;
  bool isActive = true;
  std::optional<QString> occupiedAt;
  std::optional<QString> occupiedBy;
  static RestaurantTable fromMap(const QJsonObject& o);  // raises RecordFormatError on a wrong kind
  QJsonObject toMap() const;
  bool isRound() const { return shape == u"round"; }
};

struct TableOrder {
  QString id;
  std::optional<QString> orderId;
  std::optional<QString> tableId;
  qint64 createdAt = 0;  // ms since the epoch
  TableOrderStatus status = TableOrderStatus::active;
  QList<OrderItemModel> items;
  std::optional<QString> customerId;
  std::optional<QString> customerName;
  std::optional<QString> customerPhone;
  OrderType orderType = OrderType::dineIn;
  std::optional<QString> deliveryPersonId;
  qint64 grandTotal = 0;
  qint64 discount = 0;
  std::optional<double> discountPercent;
  std::optional<bool> roundingApplied;
  QString notes;
  bool isSettled = false;
  QString billNo;
  std::optional<qint64> tokenNumber;
  QString paymentStatus;
  // The token when above 0, else the trimmed bill number, else "Draft".
  QString displayNumber() const;
};

// Whether the signed-in staff member may change tables and sections: refused
// only when every table key in the member's list is an explicit deny.
bool canManageTables(const std::optional<AppUser>& staff);

}  // namespace rv
