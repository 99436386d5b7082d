#pragma once
// Duplicate customer receipts of saved orders, from the order screens: the
// receipt is built by the receipt controller and sent to the default receipt
// printer through the printer service. A test puts its own in the slot
// (`services.setApi<ReceiptReprint>(...)`).
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "models/order.h"
#include "utils/task.h"

namespace rv {

class AppServices;
class PrinterService;

struct ReprintOptions {
  std::optional<QString> deliveryPerson;
  std::optional<QString> cashierName;
  std::optional<QString> customerPhone;
};

class ReceiptReprint {
 public:
  explicit ReceiptReprint(AppServices& services);
  ReceiptReprint();
  virtual ~ReceiptReprint();
  // Raises ClientError with a sentence for the person: no default printer
  // ("No receipt printer is set up."), an order the receipt writer
  // refuses, a printer that cannot be reached.
  virtual Task<void> printDuplicate(OrderModel order, ReprintOptions options);

 private:
  std::unique_ptr<PrinterService> printers_;
};

// One duplicate print run from a screen: `printing` is the screen's flag, set
// while the run lasts so a second press does nothing, and `changed` redraws the
// screen when it moves; `print` fetches what it needs and prints; a failure's
// sentence goes to `report`. The run belongs to `screen`: when the screen is
// gone before the print ends, nothing more is touched.
Task<void> runReprint(QObject& screen, bool& printing, std::function<void()> changed,
                      std::function<Task<void>()> print, std::function<void(const QString&)> report);

}  // namespace rv
