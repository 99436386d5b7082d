#pragma once
// The two label dialogs other screens open (their views and forms live with
// the label screens): the label layout dialog the products page's bulk
// actions start a label sheet from, and the product barcode dialog the
// product editor's barcode button opens. Opened on the dialog stack, so a
// caller needs nothing of the label screens but these calls.
#include <QString>
#include <QVariant>

#include <optional>

#include "models/barcode_label.h"
#include "utils/task.h"

namespace rv {

class AppServices;
class UiService;

// The layout dialog's answer; the layout is stored by the time it is given.
struct BarcodeGenerateOptions {
  bool generateMissing = false;
  BarcodeSheetLayout layout;
  // From the dialog's result {generateMissing, paper (storage key), page,
  // width, height, gap}; none for anything else (a cancel).
  static std::optional<BarcodeGenerateOptions> fromVariant(const QVariant& answer);
};

// "Generate barcodes" for `total` selected products of which `withBarcode`
// have a barcode; none when the person cancels.
Task<std::optional<BarcodeGenerateOptions>> showBarcodeGenerateDialog(UiService& ui, int total, int withBarcode);

// Opens the product barcode dialog when the shop is a retail shop and the
// barcode can be printed; completes when the dialog closes. A blank barcode
// gives the notice "Enter a product barcode first", one Code 128 cannot carry
// the error notice "This barcode cannot be encoded as Code 128".
Task<void> showProductBarcodeDialog(AppServices& services, QString barcode, QString productName);

}  // namespace rv
