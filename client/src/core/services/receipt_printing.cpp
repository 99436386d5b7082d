/*
 * Turns a saved order into receipt bytes and sends them to the default receipt printer, reporting
 * the outcome as a value. The coroutine stops early with a text when no printer is set up;
 * otherwise an empty result means the whole sequence ran through.
 */
#include "services/receipt_printing.h"

#include "configs/print_configs.h"
#include "posapi/app_user_db.h"
#include "printing/printer_service.h"
#include "printing/receipt_controller.h"
#include "printing/receipt_layout.h"
#include "utils/errors.h"

namespace rv {

Task<std::optional<QString>> ReceiptPrinting::printOrderReceipt(OrderModel order,
                                                                std::optional<ReceiptWalletSplit> wallet) {
  const std::optional<PrinterDevice> printer = ReceiptConfigs::getDefaultPrinterDevice();
  if (!printer) co_return QString::fromUtf8(kNoPrinter);
  std::optional<QString> failure;
  try {
    ReceiptOptions options;
    options.openDrawer = PrintDB::getOpenDrawerAfterPrint();
    options.wallet = wallet;
    const std::optional<AppUser> cashier = AppUserDB::get(order.cashierId);
    options.cashierName = cashier ? cashier->name : QStringLiteral("N/A");
    const QByteArray bytes = ReceiptController().generateOrderReceiptBytes(std::nullopt, order, options);
    PrinterService service;
    co_await service.printUSB(bytes, *printer);
  } catch (const TaskAbandoned&) {
    // An abandoned task is not a print failure, so it must pass through before the catch-all below
    // turns it into a text.
    throw;
  } catch (...) {
    failure = failureText(std::current_exception());
  }
  co_return failure;
}

}  // namespace rv
