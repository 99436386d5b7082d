#pragma once
// Wording by kind of shop, name-derived avatar colours and initials, the
// message for a failed cloud backup, and small formatting helpers.
#include <QColor>
#include <QString>

#include <optional>
#include <utility>

#include "models/order_type.h"

namespace rv {

// Shop-type tests; each reads `shop_type` from the configuration box afresh.
bool isCafe();
bool isRestaurant();
bool isGrocery();
bool isEatery();
bool isRetail();

class BusinessTerms {
 public:
  static QString currentShopType();
  static bool isEateryType(const std::optional<QString>& shopType = std::nullopt);
  static QString pickupFor();
  static QString customerFor();
  static QString tableFor();
  static QString inShopFor();
  static QString orderTypeLabel(OrderType type);
};

// A stable pale background and dark foreground of one hue for a name.
std::pair<QColor, QColor> nameTint(const QString& name);
// Up to two initials for a placeholder picture.
QString nameInitials(const QString& name);
// A short message for the shop owner from the error text of a failed backup.
QString backupFailureMessage(const QString& errorText);
// The number's decimal text left-padded with "0" to at least three characters.
QString padNumber(qint64 n);
// True when the window is wider than 1420 logical pixels.
bool isRectangularPos(double windowWidth);

}  // namespace rv
