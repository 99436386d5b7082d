#pragma once
#include <QString>

namespace rv {

// Shop identity as the sign-in page shows it.
class StoreConfigs {
 public:
  // bConfigs `branch_name`, or the empty text.
  static QString storeName();
  // bConfigs `license_name` (the account's display name), or the empty text.
  static QString licenseName();
};

}  // namespace rv
