#pragma once
#include <QDateTime>
#include <QString>

#include "utils/business_day.h"

namespace rv {

// Shop identity as the sign-in page shows it.
class StoreConfigs {
 public:
  // bConfigs `branch_name`, or the empty text.
  static QString storeName();
  // bConfigs `license_name` (the account's display name), or the empty text.
  static QString licenseName();
  static QString storeAddress();   // bConfigs `branch_address1`, or the empty text
  static QString address2();       // bConfigs `branch_address2`, or the empty text
  static QString storeCurrency();  // "AED" by default
  // The shop's opening and closing times; raises GeneralError when they do not read.
  static BusinessHours businessHours();
  // Local midnight of the trading day the moment belongs to.
  static QDateTime getWorkingTime(const QDateTime& moment);
  // The business date of a moment as the server's reports count it: the
  // trading day, which for a shop closing after midnight runs to its closing
  // time; the calendar date when the hours do not read (the server then counts
  // calendar days too). Every report screen's "today" is this of the clock's now.
  static QDate businessDateOf(const QDateTime& moment);
};

}  // namespace rv
