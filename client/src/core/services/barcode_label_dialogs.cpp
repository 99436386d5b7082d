/*
 * Opens the barcode dialogs and translates between their untyped values and typed options. The
 * generate dialog's answer goes through fromVariant, which yields none when there is nothing
 * usable, while the product dialog has its code checked before it opens and hands no result back.
 */
#include "services/barcode_label_dialogs.h"

#include <QVariantMap>

#include "models/business_terms.h"
#include "printing/barcode_symbols.h"
#include "services/app_services.h"
#include "services/ui_service.h"

namespace rv {

std::optional<BarcodeGenerateOptions> BarcodeGenerateOptions::fromVariant(const QVariant& answer) {
  const QVariantMap map = answer.toMap();
  // An answer that is not a map converts to an empty one, so it ends here as well.
  if (map.isEmpty()) return std::nullopt;
  const QString key = map.value(QStringLiteral("paper")).toString();
  for (BarcodePaperSize paper : barcodePaperSizes()) {
    // Paper is matched by its storage key among the known sizes; an unknown key runs out of the
    // loop and yields none.
    if (barcodePaperStorageKey(paper) != key) continue;
    const BarcodeSheetLayout layout{paper, map.value(QStringLiteral("page")).toDouble(),
                                    map.value(QStringLiteral("width")).toDouble(),
                                    map.value(QStringLiteral("height")).toDouble(), map.value(QStringLiteral("gap")).toDouble()};
    return BarcodeGenerateOptions{map.value(QStringLiteral("generateMissing")).toBool(), layout};
  }
  return std::nullopt;
}

Task<std::optional<BarcodeGenerateOptions>> showBarcodeGenerateDialog(UiService& ui, int total, int withBarcode) {
  QVariantMap properties;
  properties.insert(QString::fromLatin1("total"), total);
  properties.insert(QString::fromLatin1("withBarcode"), withBarcode);
  const QVariant answer = co_await ui.showDialog(QString::fromLatin1("BarcodeGenerateDialog"), properties);
  co_return BarcodeGenerateOptions::fromVariant(answer);
}

Task<void> showProductBarcodeDialog(AppServices& services, QString barcode, QString productName) {
  if (!isRetail()) co_return;
  // Trimmed once up front, so the code that is checked is exactly the one shown: " 123 " becomes
  // "123".
  const QString code = barcode.trimmed();
  if (code.isEmpty()) {
    services.ui().notify(NoticeKind::Warning, QStringLiteral("Enter a product barcode first"));
    co_return;
  }
  // An empty text from symbolError means the code can be encoded.
  if (!symbolError(Symbology::Code128, code).isEmpty()) {
    services.ui().notify(NoticeKind::Error, QStringLiteral("This barcode cannot be encoded as Code 128"));
    co_return;
  }
  QVariantMap properties;
  properties.insert(QString::fromLatin1("barcode"), code);
  properties.insert(QString::fromLatin1("productName"), productName.trimmed());
  co_await services.ui().showDialog(QString::fromLatin1("ProductBarcodeDialog"), properties);
}

}  // namespace rv
