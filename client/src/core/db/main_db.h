#pragma once
// The three boxes of the terminal and the typed settings read from them.
//
// bMain    the terminal's own state and preferences
// bConfigs the copy of the server's configuration snapshot (texts)
// bReports opened and held; no key is stored in it yet
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

#include "db/box_store.h"
#include "db/kot_print_mode.h"

namespace rv {

class DB {
 public:
  // Opens the store in `folder` and the boxes bMain, bConfigs, bReports in that order. Throws.
  static void open(const QString& folder);
  // Closes the store (tests; the product keeps it open for the life of the process).
  static void close();
  static bool isOpen();
  static Box& main();
  static Box& configs();
  static Box& reports();
  static BoxStore& store();
};

class MainDB {
 public:
  static std::optional<QString> currentUserId();
  static void setCurrentUserId(const std::optional<QString>& id);

  static std::optional<QString> currentShiftId();
  static void setCurrentShiftId(const std::optional<QString>& id);
  static void setCurrentShiftData(const std::optional<QVariantMap>& shift);

  static QString startScreen();
  static void setStartScreen(const QString& s);

  static KotPrintMode kotPrintMode();
  static void setKotPrintMode(KotPrintMode m);

  static QString currency();     // held after the first read
  static qint64 priceMultiplier();  // held after the first read
  static QString shopType();
  static QString layout();
  static std::optional<QString> storeName();
  static std::optional<QString> storeAddress();
  static std::optional<QString> address2();
  static std::optional<QString> storePhone();
  static std::optional<QString> storeEmail();
  static std::optional<QString> storeLogo();
  static QString storeOpeningTime();
  static QString storeClosingTime();
  static QString systemSecondaryLanguage();
  static bool showSecondaryLangInReceipt();
  static bool printBarcode();
  static bool allowCreditSales();
  static bool inventoryEnabledByDefault();
  static bool backupEnabled();
  static std::optional<qint64> licenseNumber();

  // Stores a configuration snapshot into bConfigs: keys it carries replace the
  // stored values, others stay; secrets are never stored.
  static void setLicenseData(const QVariantMap& configs);

  // The text form of a bConfigs value; none when the key is absent.
  static std::optional<QString> configText(const QString& key);
  // Forgets the held currency and multiplier (done by setLicenseData).
  static void resetHeldValues();
};

}  // namespace rv
