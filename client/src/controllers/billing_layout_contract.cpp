#include "controllers/billing_layout_contract.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QMetaEnum>
#include <QUrl>

#include <cmath>

namespace rv {

QString httpsImageUrl(const QString& url) {
  const QUrl parsed(url.trimmed(), QUrl::StrictMode);
  if (!parsed.isValid() || parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
      parsed.host().isEmpty())
    return QString();
  return parsed.toString();
}

QString billingLayoutIdText(BillingLayoutId id) {
  return QStringLiteral("BillingLayoutId.") +
         QString::fromLatin1(QMetaEnum::fromType<BillingLayoutId>().valueToKey(int(id)));
}

namespace {

// An amount handed back from a view: whole numbers as they are (a qint64 past
// 2^53 would not survive a trip through double), a real number from script
// rounded, anything else 0.
qint64 minorUnitsOf(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
      return value.toLongLong();
    default: {
      const double d = value.toDouble();
      return std::isfinite(d) && std::fabs(d) < 9.0e18 ? std::llround(d) : 0;
    }
  }
}

}  // namespace

QVariantMap cartLineToVariant(const OrderItemModel& line) {
  QVariantMap m;
  m[QStringLiteral("id")] = line.id;
  m[QStringLiteral("name")] = line.name;
  m[QStringLiteral("productId")] = line.productId;
  m[QStringLiteral("variantId")] = line.variantId ? QVariant(*line.variantId) : QVariant();
  m[QStringLiteral("variantName")] = line.variantName.value_or(QString());
  m[QStringLiteral("barcode")] = line.barcode;
  m[QStringLiteral("unit")] = line.unit;
  m[QStringLiteral("quantity")] = line.quantity;
  m[QStringLiteral("price")] = line.price;
  if (line.manualPriceOverride) m[QStringLiteral("manualPriceOverride")] = *line.manualPriceOverride;
  m[QStringLiteral("subtotal")] = line.subtotal();
  m[QStringLiteral("unitTax")] = line.unitTax;
  m[QStringLiteral("lineTotal")] = line.lineTotal;
  QVariantList addons;
  for (auto it = line.kotOptions.cbegin(); it != line.kotOptions.cend(); ++it) {
    addons.append(QVariantMap{{QStringLiteral("id"), it.key()},
                              {QStringLiteral("name"), line.kotOptionNames.value(it.key())},
                              {QStringLiteral("price"), it.value()},
                              {QStringLiteral("quantity"), line.addonQuantities.value(it.key(), line.quantity)}});
  }
  m[QStringLiteral("addons")] = addons;
  if (line.serverTaxAmount) m[QStringLiteral("serverTaxAmount")] = *line.serverTaxAmount;
  if (line.serverTotalAmount) m[QStringLiteral("serverTotalAmount")] = *line.serverTotalAmount;
  return m;
}

OrderItemModel cartLineFromVariant(const QVariantMap& map) {
  OrderItemModel line;
  line.id = map.value(QStringLiteral("id")).toString();
  line.name = map.value(QStringLiteral("name")).toString();
  line.productId = map.value(QStringLiteral("productId")).toString();
  const QVariant variantId = map.value(QStringLiteral("variantId"));
  if (variantId.isValid() && !variantId.isNull()) line.variantId = variantId.toString();
  const QString variantName = map.value(QStringLiteral("variantName")).toString();
  if (!variantName.isEmpty()) line.variantName = variantName;
  line.barcode = map.value(QStringLiteral("barcode")).toString();
  if (map.contains(QStringLiteral("unit"))) line.unit = map.value(QStringLiteral("unit")).toString();
  line.quantity = map.value(QStringLiteral("quantity"), 1.0).toDouble();
  line.price = minorUnitsOf(map.value(QStringLiteral("price")));
  if (map.contains(QStringLiteral("manualPriceOverride")))
    line.manualPriceOverride = minorUnitsOf(map.value(QStringLiteral("manualPriceOverride")));
  for (const QVariant& a : map.value(QStringLiteral("addons")).toList()) {
    const QVariantMap addon = a.toMap();
    const QString id = addon.value(QStringLiteral("id")).toString();
    line.kotOptions[id] = minorUnitsOf(addon.value(QStringLiteral("price")));
    line.kotOptionNames[id] = addon.value(QStringLiteral("name")).toString();
    if (addon.contains(QStringLiteral("quantity")))
      line.addonQuantities[id] = addon.value(QStringLiteral("quantity")).toDouble();
  }
  return line;
}

QVariantList BillingLayoutData::itemsVariant() const {
  QVariantList list;
  list.reserve(items.size());
  for (const auto& line : items) list.append(cartLineToVariant(line));
  return list;
}

QVariantMap BillingLayoutData::tableVariant() const {
  return table ? table->toMap().toVariantMap() : QVariantMap();
}

QString BillingLayoutData::tableName() const {
  if (!table) return {};
  if (table->name && !table->name->trimmed().isEmpty()) return *table->name;
  return table->tableNumber;
}

QVariantMap BillingLayoutData::customerVariant() const {
  return customer ? customer->toJson().toVariantMap() : QVariantMap();
}

void BillingLayoutActions::onAddProduct(const QString& productId) {
  if (!callbacks_.productById) return;
  if (auto product = callbacks_.productById(productId)) callbacks_.onAddProduct(*product).detach();
}

void BillingLayoutActions::onSetPrice(const QString& lineId, double price) {
  if (!std::isfinite(price)) return;
  callbacks_.onSetPrice(lineId, std::llround(price));
}

void BillingLayoutActions::onSetCustomer(const QVariantMap& customer) {
  callbacks_.onSetCustomer(POSCustomer::fromJson(QJsonObject::fromVariantMap(customer)));
}

void BillingLayoutActions::onSetDiscount(double amount, const QVariant& percent) {
  std::optional<double> p;
  if (percent.isValid() && !percent.isNull()) p = percent.toDouble();
  callbacks_.onSetDiscount(std::isfinite(amount) ? std::llround(amount) : 0, p);
}

void BillingLayoutActions::onSetOrderType(int orderType) {
  if (orderType < 0 || orderType > int(OrderType::delivery)) return;
  callbacks_.onSetOrderType(OrderType(orderType));
}

QVariant ProductListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= products_.size()) return {};
  const POSProduct& p = products_.at(index.row());
  switch (role) {
    case IdRole:
      return p.id.value_or(QString());
    case NameRole:
    case Qt::DisplayRole:
      return p.name;
    case CategoryIdRole:
      return p.categoryId.value_or(QString());
    case BarcodeRole:
      return p.resolvedBarcode();
    case ImageUrlRole:
      return httpsImageUrl(p.resolvedImageUrl());
    case PriceRole:
      return resolveProductVariant(p, std::nullopt).sellingPrice.value_or(0);
    case SizeCountRole:
      return int(p.productVariants.size());
    case AddonCountRole:
      return int(p.productAddons.size());
    case StockRole:
      return p.metadata.value(QStringLiteral("stock")).toVariant().toString().isEmpty()
                 ? QStringLiteral("0")
                 : p.metadata.value(QStringLiteral("stock")).toVariant().toString();
  }
  return {};
}

QHash<int, QByteArray> ProductListModel::roleNames() const {
  return {{IdRole, "id"},       {NameRole, "name"},   {CategoryIdRole, "categoryId"}, {BarcodeRole, "barcode"},
          {ImageUrlRole, "imageUrl"}, {PriceRole, "price"}, {SizeCountRole, "sizeCount"},  {AddonCountRole, "addonCount"},
          {StockRole, "stock"}};
}

void ProductListModel::setProducts(const QList<POSProduct>& products, Records records) {
  const qsizetype before = products_.size();
  if (updateInPlace(products)) {
    if (records == Records::mayDiffer && !products_.isEmpty())
      emit dataChanged(index(0), index(int(products_.size()) - 1));
  } else {
    beginResetModel();
    products_ = products;
    endResetModel();
  }
  if (products_.size() != before) emit countChanged();
}

bool ProductListModel::updateInPlace(const QList<POSProduct>& next) {
  if (products_.isEmpty() || next.isEmpty()) return false;
  auto idOf = [](const POSProduct& p) { return p.id.value_or(QString()); };
  QHash<QString, qsizetype> nextRow;
  nextRow.reserve(next.size());
  for (qsizetype i = 0; i < next.size(); ++i) {
    const QString id = idOf(next[i]);
    if (id.isEmpty() || nextRow.contains(id)) return false;
    nextRow.insert(id, i);
  }
  // The rows both lists hold must stand in the same order in each.
  QSet<QString> shown;
  shown.reserve(products_.size());
  qsizetype lastRow = -1;
  qsizetype kept = 0;
  for (const POSProduct& p : std::as_const(products_)) {
    const QString id = idOf(p);
    if (id.isEmpty() || shown.contains(id)) return false;
    shown.insert(id);
    const auto it = nextRow.constFind(id);
    if (it == nextRow.cend()) continue;
    if (*it <= lastRow) return false;
    lastRow = *it;
    ++kept;
  }
  if (kept == 0) return false;  // nothing in common: a reset costs no more

  // The rows that leave, bottom up, a run at a time.
  for (qsizetype i = products_.size() - 1; i >= 0;) {
    if (nextRow.contains(idOf(products_[i]))) {
      --i;
      continue;
    }
    qsizetype first = i;
    while (first > 0 && !nextRow.contains(idOf(products_[first - 1]))) --first;
    beginRemoveRows({}, int(first), int(i));
    products_.remove(first, i - first + 1);
    endRemoveRows();
    i = first - 1;
  }
  // What is left is the new list less the rows that come: insert those, a run at a time.
  for (qsizetype j = 0; j < next.size();) {
    if (j < products_.size() && idOf(products_[j]) == idOf(next[j])) {
      products_[j] = next[j];
      ++j;
      continue;
    }
    qsizetype end = j + 1;
    while (end < next.size() && (j >= products_.size() || idOf(next[end]) != idOf(products_[j]))) ++end;
    beginInsertRows({}, int(j), int(end - 1));
    for (qsizetype k = j; k < end; ++k) products_.insert(k, next[k]);
    endInsertRows();
    j = end;
  }
  return true;
}

}  // namespace rv
