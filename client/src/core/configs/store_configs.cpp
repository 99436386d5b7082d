/*
 * Reads the shop's identity and hours from the stored configuration and derives trading days from
 * them. Missing texts come back empty.
 */
#include "configs/store_configs.h"

#include "db/main_db.h"
#include "utils/errors.h"

namespace rv {

QString StoreConfigs::storeName() { return MainDB::storeName().value_or(QString()); }
QString StoreConfigs::licenseName() {
  const auto v = DB::configs().read(QStringLiteral("license_name"));
  return v && v->isValid() ? boxText(*v) : QString();
}

QString StoreConfigs::storeAddress() { return MainDB::storeAddress().value_or(QString()); }
QString StoreConfigs::address2() { return MainDB::address2().value_or(QString()); }
QString StoreConfigs::storeCurrency() { return MainDB::currency(); }

BusinessHours StoreConfigs::businessHours() {
  return BusinessHours::parse(MainDB::storeOpeningTime(), MainDB::storeClosingTime());
}

// Lets the error from unreadable hours through, unlike businessDateOf, which falls back to the
// calendar date.
QDateTime StoreConfigs::getWorkingTime(const QDateTime& moment) { return startOfBusinessDay(moment, businessHours()); }

QDate StoreConfigs::businessDateOf(const QDateTime& moment) {
  // The hours are read from the boxes, so before these are open only the local calendar date can
  // be given.
  if (!DB::isOpen()) return moment.toLocalTime().date();
  try {
    return businessDate(moment, businessHours());
  } catch (const GeneralError&) {
    return moment.toLocalTime().date();
  }
}

}  // namespace rv
