#include "configs/barcode_layout_db.h"

#include <QDebug>

#include <exception>

namespace rv {

namespace barcode_layout_db {

// Maps come back from the box as QVariantMap; a hash or a JSON object put by
// other code is read the same way. Anything else is no map.
std::optional<QVariantMap> mapOf(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QJsonObject:
      return value.toMap();
    default:
      return std::nullopt;
  }
}

}  // namespace barcode_layout_db

QVariantMap BarcodeLayoutDB::read() const {
  const std::optional<QVariant> stored = main_.read(QString::fromLatin1(kKey));
  if (!stored) return {};
  return barcode_layout_db::mapOf(*stored).value_or(QVariantMap());
}

BarcodeSheetLayout BarcodeLayoutDB::layoutFor(BarcodePaperSize paper) const {
  const QVariantMap layouts = barcode_layout_db::mapOf(read().value(QStringLiteral("layouts"))).value_or(QVariantMap());
  const std::optional<QVariantMap> entry = barcode_layout_db::mapOf(layouts.value(barcodePaperStorageKey(paper)));
  return entry ? BarcodeSheetLayout::fromJson(paper, *entry) : BarcodeSheetLayout::defaultsFor(paper);
}

void BarcodeLayoutDB::save(const BarcodeSheetLayout& layout) {
  try {
    QVariantMap layouts = barcode_layout_db::mapOf(read().value(QStringLiteral("layouts"))).value_or(QVariantMap());
    const QString key = barcodePaperStorageKey(layout.paper);
    layouts.insert(key, layout.toJson());
    main_.put(QString::fromLatin1(kKey), QVariantMap{{QStringLiteral("paper"), key}, {QStringLiteral("layouts"), layouts}});
  } catch (const std::exception& e) {
    // The label generator goes on with the layout on screen; the stored ones stay.
    qWarning("label layout: the layout could not be stored: %s", e.what());
  }
}

BarcodePaperSize BarcodeLayoutDB::lastPaper() const {
  const QVariant paper = read().value(QStringLiteral("paper"));
  if (paper.metaType().id() == QMetaType::QString) {
    for (BarcodePaperSize size : barcodePaperSizes())
      if (barcodePaperStorageKey(size) == paper.toString()) return size;
  }
  return BarcodePaperSize::a4;
}

}  // namespace rv
