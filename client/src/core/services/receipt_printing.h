#pragma once
// Printing the customer receipt of a saved order on the terminal's default
// receipt printer, with the drawer pulse when the print settings ask for it.
// The checkout reports a failure here as a warning after the sale is saved,
// never as a failed save. A test puts its own in the slot
// (`services.setApi<ReceiptPrinting>(...)`).
#include <QString>

#include <optional>

#include "models/order.h"
#include "printing/receipt_controller.h"
#include "utils/task.h"

namespace rv {

class AppServices;

class ReceiptPrinting {
 public:
  static constexpr const char* kNoPrinter = "No receipt printer is set up.";
  explicit ReceiptPrinting(AppServices&) {}
  ReceiptPrinting() = default;
  virtual ~ReceiptPrinting() = default;
  // None when printed; else the text of the failure. Never raises. `wallet`: what
  // the sale took from the customer's wallet and left owing, when the till knows.
  virtual Task<std::optional<QString>> printOrderReceipt(OrderModel order,
                                                         std::optional<ReceiptWalletSplit> wallet = std::nullopt);
};

}  // namespace rv
