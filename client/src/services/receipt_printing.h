#pragma once
// Printing the customer receipt of a saved order. Receipt printing (ESC/POS to
// the default printer) is not built yet: the product's implementation says so
// plainly instead of pretending to print, and the checkout reports it as a
// printing failure after the sale is saved. A test puts its own in the slot
// (`services.setApi<ReceiptPrinting>(...)`).
#include <QString>

#include <optional>

#include "models/order.h"
#include "utils/task.h"

namespace rv {

class AppServices;

class ReceiptPrinting {
 public:
  explicit ReceiptPrinting(AppServices&) {}
  ReceiptPrinting() = default;
  virtual ~ReceiptPrinting() = default;
  // None when printed; else the text of the failure.
  virtual Task<std::optional<QString>> printOrderReceipt(OrderModel order) {
    co_return QStringLiteral("Receipt printing is not available yet.");
  }
};

}  // namespace rv
