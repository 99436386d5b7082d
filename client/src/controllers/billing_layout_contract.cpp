/*
 * Translates between the billing page's typed data and the plain maps, numbers and texts its
 * layout views use. Cart lines, table and customer go out as variant maps, and cart lines can come
 * back through the reverse conversion. Actions from a view are checked or rounded here and then
 * handed to callbacks, which do the real work. The product list model offers products by role to
 * item views and is replaced whole when set. Amounts are whole minor units, so real numbers from
 * script are rounded before use.
 */
#include "controllers/billing_layout_contract.h"

#include <QJsonObject>
#include <QMetaEnum>
#include <QUrl>

#include <cmath>

namespace rv {

// Gives the parsed address, or the empty text unless it is https with a host. Strict parsing turns
// down malformed text instead of repairing it.
QString httpsImageUrl(const QString& url) {
  const QUrl parsed(url.trimmed(), QUrl::StrictMode);
  if (!parsed.isValid() || parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
      parsed.host().isEmpty())
    return QString();
  return parsed.toString();
}

QString billingLayoutIdText(BillingLayoutId id) {
  // A value without a key in the enum yields just the prefix, as valueToKey returns null for it.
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
      // The bound stays below 2^63 (about 9.22e18), past which llround has no defined result. 12.5
      // becomes 13, and NaN or infinity becomes 0.
      return std::isfinite(d) && std::fabs(d) < 9.0e18 ? std::llround(d) : 0;
    }
  }
}

}  // namespace

// Optional amounts get a key only when set, so a view can tell no override from an override of 0.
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
  // An add-on without its own quantity takes the line's: on a line of 2 it is sent as 2.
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

// Rebuilds a line from the map cartLineToVariant makes, tolerating missing keys. Subtotal, tax,
// line total and server amounts are not read back, so the new line keeps its defaults for them.
OrderItemModel cartLineFromVariant(const QVariantMap& map) {
  OrderItemModel line;
  line.id = map.value(QStringLiteral("id")).toString();
  line.name = map.value(QStringLiteral("name")).toString();
  line.productId = map.value(QStringLiteral("productId")).toString();
  const QVariant variantId = map.value(QStringLiteral("variantId"));
  // An absent or null variant must stay unset, since toString would turn it into an empty id.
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
  // A blank name counts as none and falls back to the table number; a real name is returned
  // untrimmed.
  if (table->name && !table->name->trimmed().isEmpty()) return *table->name;
  return table->tableNumber;
}

QVariantMap BillingLayoutData::customerVariant() const {
  return customer ? customer->toJson().toVariantMap() : QVariantMap();
}

void BillingLayoutActions::onAddProduct(const QString& productId) {
  // An unknown id is dropped silently, and so is every call while no lookup is set.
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
  // An absent percent stays unset and so differs from 0 percent. An amount that is not finite is
  // passed as 0, and the percent still goes through.
  if (percent.isValid() && !percent.isNull()) p = percent.toDouble();
  callbacks_.onSetDiscount(std::isfinite(amount) ? std::llround(amount) : 0, p);
}

void BillingLayoutActions::onSetOrderType(int orderType) {
  // The cast itself checks nothing, so the range is tested first; delivery is taken as the highest
  // value.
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
      // Stock is sent as text whatever its type in the metadata; missing or empty reads as 0.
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

void ProductListModel::setProducts(const QList<POSProduct>& products) {
  // Compared before the list is replaced, and signalled after the reset so listeners find the new
  // rows.
  const bool countChanges = products.size() != products_.size();
  beginResetModel();
  products_ = products;
  endResetModel();
  if (countChanges) emit countChanged();
}

}  // namespace rv
