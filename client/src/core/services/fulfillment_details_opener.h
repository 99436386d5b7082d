#pragma once
// Opens the details sheet of one open takeaway or delivery order for a screen
// outside the order screens (the Delivery module's board). The order screens
// provide it; the program puts it among the application services
// (`services.find<FulfillmentDetailsOpener>()`), so a screen needs no include
// of the order screens' folder.
#include <QList>
#include <QString>

#include <optional>

#include "models/dining.h"
#include "utils/task.h"

namespace rv {

// One footer button of the sheet; pressing it closes the sheet with `action`.
struct FulfillmentSheetAction {
  QString action;
  QString label;
  QString icon;  // a glyph shown before the label, or empty
  bool outlined = false;
};

class FulfillmentDetailsOpener {
 public:
  virtual ~FulfillmentDetailsOpener() = default;
  // Shows the order (with its driver's name, when it has one) and the opener's
  // actions; completes when the sheet has closed, with the action chosen there
  // (empty when it was closed without one).
  virtual Task<QString> show(TableOrder order, std::optional<QString> driverName,
                             QList<FulfillmentSheetAction> actions) = 0;
};

}  // namespace rv
