/*
 * Builds duplicate receipts and sends them to the default printer, and runs such a print for a
 * screen. The caller's flag is set before the first wait, so a second press returns at once. On
 * failure the text is reported first, then the flag is cleared and the screen redrawn.
 */
#include "orders/receipt_reprint.h"

#include "orders/order_presentation.h"
#include "printing/printer_service.h"
#include "printing/receipt_controller.h"
#include "printing/receipt_layout.h"
#include "utils/errors.h"

namespace rv {

ReceiptReprint::ReceiptReprint(AppServices&) : ReceiptReprint() {}
ReceiptReprint::ReceiptReprint() = default;
ReceiptReprint::~ReceiptReprint() = default;

Task<void> ReceiptReprint::printDuplicate(OrderModel order, ReprintOptions options) {
  const std::optional<PrinterDevice> printer = ReceiptConfigs::getDefaultPrinterDevice();
  if (!printer) throw ClientError(QStringLiteral("No receipt printer is set up."));
  ReceiptOptions receipt;
  receipt.cashierName = options.cashierName;
  receipt.customerPhone = options.customerPhone;
  receipt.duplicate = true;
  receipt.openDrawer = false;
  const QByteArray bytes = ReceiptController().generateOrderReceiptBytes(options.deliveryPerson, order, receipt);
  // Made at the first print and kept in the member, so it outlives the wait below.
  if (!printers_) printers_ = std::make_unique<PrinterService>();
  Task<void> sent = printers_->printUSB(bytes, *printer);
  co_await sent;
}

Task<void> runReprint(QObject& screen, bool& printing, std::function<void()> changed,
                      std::function<Task<void>()> print, std::function<void(const QString&)> report) {
  (void)screen;  // the owner of this run: its frame is dropped when the screen is gone
  if (printing) co_return;
  printing = true;
  changed();
  QString failure;
  try {
    Task<void> printed = print();
    co_await printed;
  } catch (const TaskAbandoned&) {
    // The screen may be gone, so printing, report and changed must not be touched here.
    throw;
  } catch (...) {
    failure = orders::refusalText(std::current_exception());
  }
  if (!failure.isEmpty()) report(failure);
  printing = false;
  changed();
}

}  // namespace rv
