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

// Earlier versions stored the rolls under "roll58" and "roll80". Their
// layouts move to the present keys unless a layout is already stored there,
// and a remembered roll keeps being the last paper. True when anything moved.
bool moveEarlierKeys(QVariantMap& document) {
  static const std::pair<const char*, BarcodePaperSize> kEarlier[] = {{"roll58", BarcodePaperSize::roll58},
                                                                      {"roll80", BarcodePaperSize::roll80}};
  bool moved = false;
  const QString layoutsKey = QStringLiteral("layouts");
  std::optional<QVariantMap> layouts = mapOf(document.value(layoutsKey));
  for (const auto& [earlier, paper] : kEarlier) {
    const QString old = QString::fromLatin1(earlier);
    const QString present = barcodePaperStorageKey(paper);
    if (layouts && layouts->contains(old)) {
      const QVariant entry = layouts->take(old);
      if (!layouts->contains(present)) layouts->insert(present, entry);
      moved = true;
    }
    const QVariant paperKey = document.value(QStringLiteral("paper"));
    if (paperKey.metaType().id() == QMetaType::QString && paperKey.toString() == old) {
      document.insert(QStringLiteral("paper"), present);
      moved = true;
    }
  }
  if (moved && layouts) document.insert(layoutsKey, *layouts);
  return moved;
}

}  // namespace barcode_layout_db

QVariantMap BarcodeLayoutDB::read() const {
  const std::optional<QVariant> stored = main_.read(QString::fromLatin1(kKey));
  if (!stored) return {};
  QVariantMap document = barcode_layout_db::mapOf(*stored).value_or(QVariantMap());
  if (barcode_layout_db::moveEarlierKeys(document)) {
    // Written back once, so the earlier keys are gone from then on; a failed
    // write leaves them to be moved on the next read.
    try {
      main_.put(QString::fromLatin1(kKey), document);
    } catch (const std::exception& e) {
      qWarning("label layout: the earlier layout keys could not be moved: %s", e.what());
    }
  }
  return document;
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
