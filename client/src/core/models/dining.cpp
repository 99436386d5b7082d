/*
 * Reads and writes the sections and tables of the dining room, names an open order for display and
 * decides who may edit tables. Reading accepts alternative keys for a table's position and current
 * order, while writing uses one key for each, so a record comes out in a single form. Status texts
 * come from one function in both directions, which keeps reading and writing in step.
 */
#include "models/dining.h"
#include "theme/theme.h"


namespace rv {

QString tableStatusName(TableStatus s) {
  switch (s) {
    case TableStatus::available: return QStringLiteral("available");
    case TableStatus::occupied: return QStringLiteral("occupied");
    case TableStatus::reserved: return QStringLiteral("reserved");
    case TableStatus::cleaning: return QStringLiteral("cleaning");
  }
  return {};
}

// The two enums name the same choices differently: pickup corresponds to takeaway, and inShop to
// dineIn.
OrderType orderTypeOf(DeliveryType t) {
  switch (t) {
    case DeliveryType::delivery: return OrderType::delivery;
    case DeliveryType::pickup: return OrderType::takeaway;
    case DeliveryType::inShop: return OrderType::dineIn;
  }
  return OrderType::dineIn;
}

Section Section::fromMap(const QJsonObject& o) {
  Section s;
  s.id = rec::text(o.value(u"id"));
  s.name = rec::text(o.value(u"name"));
  // The fallback repeats the default of the color member, so both have to change together.
  s.color = rec::text(o.value(u"color"), Theme::sectionDefault().name().toUpper());
  s.description = rec::optText(o.value(u"description"));
  s.displayOrder = rec::strictIntCut(o.value(u"displayOrder"), "displayOrder").value_or(0);
  s.isActive = rec::strictBool(o.value(u"isActive"), "isActive").value_or(true);
  return s;
}

QJsonObject Section::toMap() const {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("name"), name},
          {QStringLiteral("color"), color},
          {QStringLiteral("description"), rec::orNull(description)},
          {QStringLiteral("displayOrder"), displayOrder},
          {QStringLiteral("isActive"), isActive}};
}

RestaurantTable RestaurantTable::fromMap(const QJsonObject& o) {
  RestaurantTable t;
  t.id = rec::text(o.value(u"id"));
  t.tableNumber = rec::text(o.value(u"tableNumber"));
  t.sectionId = rec::text(o.value(u"sectionId"));
  t.name = rec::optText(o.value(u"name"));
  t.capacity = rec::strictIntCut(o.value(u"capacity"), "capacity").value_or(0);
  t.posX = rec::strictReal(rec::first(o, {u"x", u"posX"}), "x").value_or(0);
  t.posY = rec::strictReal(rec::first(o, {u"y", u"posY"}), "y").value_or(0);
  t.shape = rec::text(o.value(u"shape"), QStringLiteral("rect"));
  const QString status = rec::text(o.value(u"status"));
  // An unknown status matches nothing and leaves the table available. A new status has to be added
  // to this list as well, or its written text would not be recognised on reading.
  for (TableStatus s : {TableStatus::available, TableStatus::occupied, TableStatus::reserved, TableStatus::cleaning})
    if (tableStatusName(s) == status) t.status = s;
  t.currentOrderId = rec::optText(rec::first(o, {u"currentOrderId", u"activeOrderId"}));
  t.isActive = rec::strictBool(o.value(u"isActive"), "isActive").value_or(true);
  t.occupiedAt = rec::optText(o.value(u"occupiedAt"));
  t.occupiedBy = rec::optText(o.value(u"occupiedBy"));
  return t;
}

QJsonObject RestaurantTable::toMap() const {
  QJsonObject o;
  o[QStringLiteral("id")] = id;
  // A table without a name is written with its number as the name, so table "12" comes back with
  // the name "12" set.
  o[QStringLiteral("name")] = name.value_or(tableNumber).trimmed();
  o[QStringLiteral("tableNumber")] = tableNumber;
  o[QStringLiteral("sectionId")] = sectionId;
  o[QStringLiteral("capacity")] = capacity;
  o[QStringLiteral("x")] = posX;
  o[QStringLiteral("y")] = posY;
  o[QStringLiteral("shape")] = shape;
  o[QStringLiteral("status")] = tableStatusName(status);
  o[QStringLiteral("currentOrderId")] = rec::orNull(currentOrderId);
  o[QStringLiteral("isActive")] = isActive;
  o[QStringLiteral("occupiedAt")] = rec::orNull(occupiedAt);
  o[QStringLiteral("occupiedBy")] = rec::orNull(occupiedBy);
  return o;
}

QString TableOrder::displayNumber() const {
  // A token of 0 counts as none: with the bill number " B-7 " the order shows as "B-7".
  if (tokenNumber && *tokenNumber > 0) return QString::number(*tokenNumber);
  if (!billNo.trimmed().isEmpty()) return billNo.trimmed();
  return QStringLiteral("Draft");
}

bool canManageTables(const std::optional<AppUser>& staff) {
  static const QStringList kKeys = {QStringLiteral("tables.manage"), QStringLiteral("tables.write"),
                                    QStringLiteral("tables.create"), QStringLiteral("tables.update"),
                                    QStringLiteral("tables.delete"), QStringLiteral("tables.*")};
  // Without a staff member or with an empty list the answer is yes, unlike AppUser::hasPermission,
  // which refuses when the list is empty.
  if (!staff || staff->permissions.isEmpty()) return true;
  bool matched = false;
  for (const auto& p : staff->permissions) {
    // Keys are compared literally, so "tables.*" is just one more key here and no pattern is
    // expanded.
    if (!kKeys.contains(p.permissionKey)) continue;
    matched = true;
    // One listed key that is not denied is enough, whatever its position: "tables.write" with
    // "deny" followed by "tables.update" with "inherit" gives yes.
    if (p.effect != u"deny") return true;
  }
  // A match at this point means that each table key found was a deny; a list with no table key at
  // all still permits.
  return !matched;
}

}  // namespace rv
