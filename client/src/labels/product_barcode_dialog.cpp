/*
 * Saves the shown barcode as a PNG or sends it to the default printer. Both jobs start from the
 * same image item, but the PNG repaints that item enlarged, while printing takes only its text and
 * symbology and draws a new label. The public calls refuse to start while saving_ or printing_ is
 * set, then detach a task that reports its outcome as a notice.
 */
#include "labels/product_barcode_dialog.h"

#include <QBuffer>
#include <QtMath>
#include <QFile>
#include <QGuiApplication>
#include <QStyleHints>
#include <QImage>
#include <QPainter>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QRegularExpression>

#include "configs/print_configs.h"
#include "labels/thermal_label.h"
#include "models/business_terms.h"
#include "printing/barcode_symbols.h"
#include "ui/barcode_image.h"
#include "printing/printer_service.h"
#include "printing/receipt_layout.h"
#include "services/ui_service.h"
#include "theme/theme.h"
#include "utils/errors.h"

namespace rv {

QString barcodePngFileName(const QString& productName) {
  static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9_-]+"));
  QString base = productName;
  // Each run of other characters becomes one underscore, and underscores at the ends are dropped:
  // "Café Latte (L)" turns into "Caf_Latte_L_" and then "Caf_Latte_L".
  base.replace(others, QStringLiteral("_"));
  while (base.startsWith(u'_')) base.remove(0, 1);
  while (base.endsWith(u'_')) base.chop(1);
  base = base.left(80);
  // A name without a single allowed character, such as one wholly in another script, ends up empty
  // here.
  if (base.isEmpty()) base = QStringLiteral("barcode");
  return base + QStringLiteral(".png");
}

QString withPngExtension(const QString& path) {
  // "label.PNG" stays as it is; "label" becomes "label.png".
  return path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".png");
}

QByteArray captureBarcodePng(QQuickItem* image) {
  auto* painted = qobject_cast<QQuickPaintedItem*>(image);
  // The cast gives null for a null item or one of another type, so those are refused here as well.
  if (!painted || !painted->window() || !painted->isVisible() || painted->width() < 1 || painted->height() < 1)
    throw ClientError(QStringLiteral("Barcode preview is not ready"));
  // Drawn afresh at four times its size: the bars stay sharp, where a grab of
  // the shown texture would be scaled up and blurred.
  constexpr int kScale = 4;
  QByteArray bytes;
  {
    // Sizes are rounded up before scaling so that no edge is cut: 200 by 80.5 gives 800 by 324
    // pixels.
    QImage picture(qCeil(painted->width()) * kScale, qCeil(painted->height()) * kScale, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.scale(kScale, kScale);
    painted->paint(&painter);
    // Painting has to end before the picture is encoded.
    painter.end();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
  }  // the picture is released here, whatever the encoding gave
  if (bytes.isEmpty()) throw ClientError(QStringLiteral("Unable to create barcode PNG"));
  return bytes;
}

void ProductBarcodeOpener::open(const QString& barcode, const QString& productName) {
  if (services_) openTask(barcode, productName).detach();
}

// The strings are taken by value because the detached task can outlive the references passed to
// open().
Task<void> ProductBarcodeOpener::openTask(QString barcode, QString productName) {
  co_await showProductBarcodeDialog(*services_, barcode, productName);
}

FilePicker& ProductBarcodeDialogController::files() {
  return picker_.in(*services_);
}

void ProductBarcodeDialogController::downloadPng() {
  if (!services_ || saving_ || printing_) return;
  saveTask().detach();
}

void ProductBarcodeDialogController::print() {
  if (!services_ || saving_ || printing_ || !isRetail()) return;
  const QDateTime now = services_->clock().now();
  if (printPressedAt_.isValid()) {
    // Stops a double click from printing twice when the first job is already over. With an
    // interval of 500 ms, a press 300 ms after the accepted one is ignored and one after 600 ms
    // prints. A negative difference means the clock was set back, and the press counts.
    const qint64 since = printPressedAt_.msecsTo(now);
    if (since >= 0 && since < QGuiApplication::styleHints()->mouseDoubleClickInterval()) return;
  }
  printPressedAt_ = now;
  printTask().detach();
}

Task<void> ProductBarcodeDialogController::saveTask() {
  saving_ = true;
  emit changed();
  UiService& ui = services_->ui();
  try {
    // Captured before the picker opens, so the file holds the code shown when saving began.
    const QByteArray png = captureBarcodePng(image_);
    SaveFileRequest request;
    request.title = QStringLiteral("Save barcode PNG");
    request.suggestedName = barcodePngFileName(productName_);
    request.extension = QStringLiteral("png");
    const std::optional<QString> chosen = co_await files().saveFile(request);
    // Without a chosen path nothing is written and no notice appears.
    if (chosen) {
      QFile file(withPngExtension(*chosen));
      if (!file.open(QIODevice::WriteOnly)) throw ClientError(file.errorString());
      // A short write counts as failure, and flush brings out errors still hidden in the buffer,
      // such as a full disk, before success is announced.
      if (file.write(png) != png.size() || !file.flush()) throw ClientError(file.errorString());
      file.close();
      ui.notify(NoticeKind::Success, QStringLiteral("Barcode PNG saved"));
    }
  } catch (const TaskAbandoned&) {
    // Leaves without a notice and without touching the members below.
    throw;
  } catch (...) {
    ui.notify(NoticeKind::Error,
              QStringLiteral("Unable to save barcode PNG: ") + failureText(std::current_exception()));
  }
  saving_ = false;
  emit changed();
}

Task<void> ProductBarcodeDialogController::printTask() {
  UiService& ui = services_->ui();
  // Checked before printing_ is set, so the early return has nothing to reset.
  const std::optional<PrinterDevice> stored = ReceiptConfigs::getDefaultPrinterDevice();
  if (!stored) {
    ui.notify(NoticeKind::Warning, QStringLiteral("Set a default printer in Print Settings first"));
    co_return;
  }
  printing_ = true;
  emit changed();
  try {
    PrinterService service;
    // A copy, so that stored still shows which ids were known before the lookup.
    PrinterDevice printer = *stored;
    if (printer.connection == PrinterConnection::usb) {
      printer = co_await service.resolveUsbPrinter(printer);
      // The resolved device is saved only if the stored one lacked either id.
      if (!stored->vendorId || !stored->productId)
        PrintDB::saveDefaultPrinter(printer.name, printerConnectionName(printer.connection), printer.address,
                                    printer.productId, printer.vendorId);
    }
    // The label is drawn afresh at the printer's dots from the code the dialog shows.
    auto* shown = qobject_cast<BarcodeImage*>(image_.data());
    if (!shown || shown->text().isEmpty()) throw ClientError(QStringLiteral("Barcode preview is not ready"));
    EscPosBuilder builder = ReceiptConfigs::getGenerator();
    // Takes the symbology from the shown image, so the print carries the same kind of code, sized
    // for the configured paper.
    const QImage label =
        barcodeLabelPicture(shown->text(), ReceiptConfigs::getPaperSize(), Symbology(int(shown->symbology())));
    const QByteArray bytes = buildBarcodePrintBytes(label, builder);
    if (printer.connection == PrinterConnection::network) {
      const NetworkPrinterAddress address = parseNetworkPrinterAddress(printer.address, printer.port.value_or(PrinterService::kDefaultNetworkPort));
      co_await service.printNetwork(bytes, address.host, address.port);
    } else {
      co_await service.printUSB(bytes, printer);
    }
    ui.notify(NoticeKind::Success, QStringLiteral("Barcode sent to printer"));
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    ui.notify(NoticeKind::Error, QStringLiteral("Unable to print barcode: ") + failureText(std::current_exception()));
  }
  // Reached after success and after a reported failure alike, so another print can start.
  printing_ = false;
  emit changed();
}

}  // namespace rv
