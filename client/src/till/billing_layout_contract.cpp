/*
 * Carries cart and catalogue data between the billing code and its QML views. Outward, cart lines,
 * table and customer become variant maps, and two list models offer lines and products as rows.
 * Inward, values from script are checked, rounded or rebuilt into typed ones before the callbacks
 * receive them. Both models can update row by row: CartLineListModel follows lines by id and
 * resets when it cannot, while ProductListModel follows ascending positions in a source list,
 * which setRows() or setProducts() must have supplied before filterRows() is used.
 */
#include "till/billing_layout_contract.h"

#include <QJsonObject>
#include <QMetaEnum>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "db/main_db.h"

namespace rv {

QString httpsImageUrl(const QString& url) {
  const QUrl parsed(url.trimmed(), QUrl::StrictMode);
  // A host is required as well as the scheme, so an address that is only a scheme and a path gives
  // the empty text.
  if (!parsed.isValid() || parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
      parsed.host().isEmpty())
    return QString();
  return parsed.toString();
}

QString billingLayoutIdText(BillingLayoutId id) {
  // For example, classic gives "BillingLayoutId.classic"; the key comes from the enum's
  // meta-object, so renaming a value changes this text.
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
      // The bound lies below the largest qint64 (about 9.22e18), so llround cannot overflow; NaN,
      // infinities and larger values become 0. 1249.6 becomes 1250.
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
  // The key is present even without a variant, holding an invalid value, which
  // cartLineFromVariant() reads back as none.
  m[QStringLiteral("variantId")] = line.variantId ? QVariant(*line.variantId) : QVariant();
  m[QStringLiteral("variantName")] = line.variantName.value_or(QString());
  // The size as a person reads it under the product's name (nothing for the default
  // size, nor for a name that already says it).
  m[QStringLiteral("sizeText")] = sizeUnderLineName(line.name, line.variantName);
  m[QStringLiteral("barcode")] = line.barcode;
  m[QStringLiteral("unit")] = line.unit;
  m[QStringLiteral("quantity")] = line.quantity;
  m[QStringLiteral("price")] = line.price;
  // Left out when there is no override, so that cartLineFromVariant() can tell "none" from an
  // override of 0.
  if (line.manualPriceOverride) m[QStringLiteral("manualPriceOverride")] = *line.manualPriceOverride;
  m[QStringLiteral("subtotal")] = line.subtotal();
  m[QStringLiteral("unitTax")] = line.unitTax;
  m[QStringLiteral("lineTotal")] = line.lineTotal;
  QVariantList addons;
  // Prices, names and quantities of add-ons live in separate maps joined by the add-on's id. An
  // add-on without a quantity of its own takes the line's: on a line of 3 it is reported as 3.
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

// Reads back what defines a line. Derived figures such as subtotal, unitTax, lineTotal and the
// server amounts are not taken from the map, so a changed quantity does not bring old totals
// along.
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
  // A missing unit keeps the default of OrderItemModel instead of overwriting it with an empty
  // text.
  if (map.contains(QStringLiteral("unit"))) line.unit = map.value(QStringLiteral("unit")).toString();
  // The 1 applies only when the key is missing; a value that is no number converts to 0.
  line.quantity = map.value(QStringLiteral("quantity"), 1.0).toDouble();
  line.price = minorUnitsOf(map.value(QStringLiteral("price")));
  if (map.contains(QStringLiteral("manualPriceOverride")))
    line.manualPriceOverride = minorUnitsOf(map.value(QStringLiteral("manualPriceOverride")));
  for (const QVariant& a : map.value(QStringLiteral("addons")).toList()) {
    const QVariantMap addon = a.toMap();
    const QString id = addon.value(QStringLiteral("id")).toString();
    // Add-ons are keyed by id, so when two entries share one, the later price and name replace the
    // earlier.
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
  // A name of blanks alone counts as none and the table number is used; any other name is returned
  // untrimmed.
  if (table->name && !table->name->trimmed().isEmpty()) return *table->name;
  return table->tableNumber;
}

QVariantMap BillingLayoutData::customerVariant() const {
  return customer ? customer->toJson().toVariantMap() : QVariantMap();
}

void BillingLayoutActions::onAddProduct(const QString& productId) {
  if (!callbacks_.productById) return;
  // The callback returns a task, which is detached so that the QML call returns without waiting
  // for the product to be added.
  if (auto product = callbacks_.productById(productId)) callbacks_.onAddProduct(*product).detach();
}

void BillingLayoutActions::onSetPrice(const QString& lineId, double price) {
  // Script's undefined arrives as NaN. The call is dropped rather than turned into 0, which would
  // make the line free.
  if (!std::isfinite(price)) return;
  callbacks_.onSetPrice(lineId, std::llround(price));
}

void BillingLayoutActions::onSetCustomer(const QVariantMap& customer) {
  callbacks_.onSetCustomer(POSCustomer::fromJson(QJsonObject::fromVariantMap(customer)));
}

void BillingLayoutActions::onSetDiscount(double amount, const QVariant& percent) {
  std::optional<double> p;
  // An invalid or null percent stays "none", meaning an amount discount; a percent of 0 is passed
  // on as a real value.
  if (percent.isValid() && !percent.isNull()) p = percent.toDouble();
  // Unlike in onSetPrice(), an unusable amount becomes 0 and the call goes on, because the percent
  // may still carry the discount.
  callbacks_.onSetDiscount(std::isfinite(amount) ? std::llround(amount) : 0, p);
}

void BillingLayoutActions::onSetOrderType(int orderType) {
  // The range is checked before the cast and relies on delivery being the last value; an order
  // type added after it would be ignored here until the bound moves.
  if (orderType < 0 || orderType > int(OrderType::delivery)) return;
  callbacks_.onSetOrderType(OrderType(orderType));
}

QVariant CartLineListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= maps_.size() || role != LineRole) return {};
  return maps_.at(index.row());
}

void CartLineListModel::reset(QStringList ids, QList<QVariantMap> maps) {
  const bool countChanges = maps.size() != maps_.size();
  beginResetModel();
  ids_ = std::move(ids);
  maps_ = std::move(maps);
  endResetModel();
  if (countChanges) emit countChanged();
}

// Walks the old rows (i) and the new lines (j) together, turning the difference into runs of
// removals, insertions and single-row changes. This works only when ids are unique and the
// surviving lines keep their order.
void CartLineListModel::setLines(const QList<OrderItemModel>& lines) {
  QStringList ids;
  QList<QVariantMap> maps;
  ids.reserve(lines.size());
  maps.reserve(lines.size());
  for (const auto& line : lines) {
    ids.append(line.id);
    maps.append(cartLineToVariant(line));
  }
  // The sets answer "does this line stay?" and "is it new?" by lookup, and their sizes expose
  // duplicates: ids a, a, b give a set of 2 against a list of 3.
  const QSet<QString> next(ids.cbegin(), ids.cend());
  const QSet<QString> before(ids_.cbegin(), ids_.cend());
  // Lines without an id or sharing one cannot be followed: the list starts over.
  if (next.size() != ids.size() || next.contains(QString()) || before.size() != ids_.size()) {
    reset(std::move(ids), std::move(maps));
    return;
  }
  const qsizetype count = maps_.size();
  qsizetype i = 0, j = 0;
  while (i < ids_.size() || j < ids.size()) {
    if (i < ids_.size() && !next.contains(ids_[i])) {
      qsizetype end = i;
      while (end < ids_.size() && !next.contains(ids_[end])) ++end;
      // The removed run closes up, so i stays put and already points at the row that followed it.
      // Both lists change between begin and end because they share row numbers.
      beginRemoveRows({}, int(i), int(end - 1));
      ids_.remove(i, end - i);
      maps_.remove(i, end - i);
      endRemoveRows();
    } else if (j < ids.size() && !before.contains(ids[j])) {
      qsizetype end = j;
      while (end < ids.size() && !before.contains(ids[end])) ++end;
      // The last row is inclusive: two new lines at i = 1 are announced as rows 1 to 2. The loop
      // then moves i past them, so they are not compared again.
      beginInsertRows({}, int(i), int(i + (end - j) - 1));
      for (qsizetype k = j; k < end; ++k, ++i) {
        ids_.insert(i, ids[k]);
        maps_.insert(i, maps[k]);
      }
      endInsertRows();
      j = end;
    } else if (i < ids_.size() && j < ids.size() && ids_[i] == ids[j]) {
      // Whole maps are compared, so a change in any field, a total or an add-on included,
      // refreshes the row, while an equal line causes no signal.
      if (maps_[i] != maps[j]) {
        maps_[i] = maps[j];
        emit dataChanged(index(int(i)), index(int(i)), {LineRole});
      }
      ++i;
      ++j;
    } else {
      // The lines changed places: the list starts over.
      reset(std::move(ids), std::move(maps));
      return;
    }
  }
  if (maps_.size() != count) emit countChanged();
}

QVariant ProductListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  // A row is a position in source_, not a product itself, hence the double lookup.
  const POSProduct& p = source_.at(rows_.at(index.row()));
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
      // No size is named, so the resolver picks one; without a selling price the card gets 0.
      return resolveProductVariant(p, std::nullopt).sellingPrice.value_or(0);
    case SizeCountRole:
      return int(p.productVariants.size());
    case AddonCountRole:
      return int(p.productAddons.size());
    case StockRole: {
      // Only a product whose stock is counted has a figure to show: the others
      // (most of an eatery's menu) read "Stock: 0" in red on every row.
      const bool tracksByDefault = DB::isOpen() && MainDB::inventoryEnabledByDefault();
      if (!p.tracksStock(tracksByDefault)) return QString();
      const QString stock = p.metadata.value(QStringLiteral("stock")).toVariant().toString();
      // "0" means stock is counted but no figure is recorded, which differs from the empty text
      // for products not counted.
      return stock.isEmpty() ? QStringLiteral("0") : stock;
    }
  }
  return {};
}

QHash<int, QByteArray> ProductListModel::roleNames() const {
  return {{IdRole, "id"},       {NameRole, "name"},   {CategoryIdRole, "categoryId"}, {BarcodeRole, "barcode"},
          {ImageUrlRole, "imageUrl"}, {PriceRole, "price"}, {SizeCountRole, "sizeCount"},  {AddonCountRole, "addonCount"},
          {StockRole, "stock"}};
}

void ProductListModel::setProducts(const QList<POSProduct>& products) {
  QList<qsizetype> rows(products.size());
  // Row i shows product i, which keeps the positions ascending as filterRows() needs.
  for (qsizetype i = 0; i < rows.size(); ++i) rows[i] = i;
  setRows(products, std::move(rows));
}

void ProductListModel::setRows(const QList<POSProduct>& source, QList<qsizetype> rows) {
  const bool countChanges = rows.size() != rows_.size();
  beginResetModel();
  // QList shares its data until one side writes, so this is cheap, and a caller that later clears
  // its own list does not alter the rows shown. Source and rows are replaced within one reset
  // because old positions may lie outside the new source.
  source_ = source;
  rows_ = std::move(rows);
  endResetModel();
  if (countChanges) emit countChanged();
}

// Both lists must ascend without duplicates and stay within source_. From 0, 2, 5 to 2, 3, 5: 0 is
// below 2 and is removed, 2 matches, 3 is below 5 and is inserted before it, 5 matches; the cards
// of 2 and 5 survive.
void ProductListModel::filterRows(const QList<qsizetype>& next) {
  const qsizetype before = rows_.size();
  // Both lists ascend, so one walk finds the runs: a row of ours below the
  // next wanted position is not wanted; a wanted position below our row is new.
  qsizetype i = 0, j = 0;
  while (i < rows_.size() || j < next.size()) {
    // The end of `next` is tested first, which keeps next[j] in range; once it is reached, the
    // remaining rows leave as one run.
    if (j == next.size() || (i < rows_.size() && rows_[i] < next[j])) {
      qsizetype end = i;
      while (end < rows_.size() && (j == next.size() || rows_[end] < next[j])) ++end;
      beginRemoveRows({}, int(i), int(end - 1));
      rows_.remove(i, end - i);
      endRemoveRows();
    } else if (i == rows_.size() || next[j] < rows_[i]) {
      qsizetype end = j;
      while (end < next.size() && (i == rows_.size() || next[end] < rows_[i])) ++end;
      beginInsertRows({}, int(i), int(i + (end - j) - 1));
      // Makes room with zeros and copies the positions over them. Both happen before
      // endInsertRows(), so a view told of the new rows does not read the placeholders.
      rows_.insert(i, end - j, 0);
      std::copy(next.cbegin() + j, next.cbegin() + end, rows_.begin() + i);
      endInsertRows();
      i += end - j;
      j = end;
    } else {
      ++i;
      ++j;
    }
  }
  // Compared with the size at the start, so a search that swaps one product for another changes
  // rows without announcing a new count.
  if (rows_.size() != before) emit countChanged();
}

}  // namespace rv
