/*
 * Reads the shop's name and licence name from stored settings, giving empty text when either is
 * missing.
 */
#include "configs/store_configs.h"

#include "db/main_db.h"

namespace rv {

QString StoreConfigs::storeName() { return MainDB::storeName().value_or(QString()); }
QString StoreConfigs::licenseName() {
  const auto v = DB::configs().read(QStringLiteral("license_name"));
  return v && v->isValid() ? boxText(*v) : QString();
}

}  // namespace rv
