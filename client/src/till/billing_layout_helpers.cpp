/*
 * Turns cart lines, quote lines and plain numbers into the small values the billing views show,
 * and narrows a product model by category and search text. The helper functions keep no members,
 * so they can be called in any order. The filter model does keep state: setSource() looks up the
 * role numbers, the two setters store what to filter by and invalidate the filter, and
 * filterAcceptsRow() reads both for a row. One signal, changed(), notifies all its properties,
 * count included.
 */
#include "till/billing_layout_helpers.h"

#include <cmath>

#include "till/order_quote.h"

namespace rv {

QVariantMap BillingLayoutHelpers::cartQuantities(const QVariantList& items) const {
  QVariantMap out;
  for (const QVariant& v : items) {
    const QVariantMap line = v.toMap();
    const QString product = line.value(QStringLiteral("productId")).toString();
    out[product] = out.value(product).toDouble() + line.value(QStringLiteral("quantity")).toDouble();
  }
  return out;
}

QVariantMap BillingLayoutHelpers::decrementStep(const QVariantList& items, const QString& productId) const {
  // Walks from the end because the newest line is the last one. The index is signed, so an empty
  // list starts at -1 and the loop does not run.
  for (qsizetype i = items.size() - 1; i >= 0; --i) {
    const QVariantMap line = items[i].toMap();
    if (line.value(QStringLiteral("productId")).toString() != productId) continue;
    QVariantMap step = stepDown(line.value(QStringLiteral("quantity")).toDouble());
    step[QStringLiteral("lineId")] = line.value(QStringLiteral("id"));
    return step;
  }
  return {};
}

QVariantMap BillingLayoutHelpers::stepDown(double quantity) const {
  // Fractions step by a whole unit too: 1.5 becomes 0.5, and the next step removes the line.
  if (quantity > 1) return {{QStringLiteral("remove"), false}, {QStringLiteral("quantity"), quantity - 1}};
  return {{QStringLiteral("remove"), true}};
}

QVariantList BillingLayoutHelpers::pairQuoteLines(const QVariantList& items, const QVariantList& quoteLines) const {
  // Only the counts are compared, so both lists must already be in the same order.
  return items.size() == quoteLines.size() ? quoteLines : QVariantList();
}

int BillingLayoutHelpers::gridColumns(double width, double cell, int minimum, int maximum) const {
  // A cell of zero or less would make the division meaningless, so it yields the minimum. A width
  // of 500 with cells of 180 gives floor(2.77) = 2.
  const int columns = cell > 0 ? int(std::floor(width / cell)) : minimum;
  // std::clamp requires minimum <= maximum; callers must keep that order.
  return std::clamp(columns, minimum, maximum);
}

QString BillingLayoutHelpers::quantityText(double quantity, bool keepPoint) const {
  if (quantity == std::floor(quantity)) {
    const QString whole = QString::number(qint64(quantity));
    return keepPoint ? whole + QStringLiteral(".0") : whole;
  }
  // Twelve significant digits hide binary rounding: 0.1 + 0.2 reads "0.3".
  return QString::number(quantity, 'g', 12);
}

QString BillingLayoutHelpers::cutName(const QString& name, int length) const {
  // The dots come on top of the length: "abcdef" cut at 4 is "abcd...", seven characters.
  return name.size() > length ? name.left(length) + QStringLiteral("...") : name;
}

QString BillingLayoutHelpers::termedName(const QString& term, const QString& name) const {
  const QString trimmed = name.trimmed();
  // The space after the term keeps longer words apart: with "Table", "table 5" stays as it is, but
  // "Tablet" becomes "Table Tablet".
  if (trimmed.compare(term, Qt::CaseInsensitive) == 0 || trimmed.startsWith(term + u' ', Qt::CaseInsensitive))
    return trimmed;
  return term + u' ' + trimmed;
}

QString BillingLayoutHelpers::taxLabel(const QString& name, double rate) const { return taxLineLabel(name, rate); }

double BillingLayoutHelpers::cartPanelWidth(double windowWidth, double width) const {
  const double factor = windowWidth > 1420 ? 0.34 : 0.42;
  // A width of 1200 in a window of 1500 gives 1200 * 0.34 = 408.
  return std::clamp(width * factor, 360.0, 500.0);
}

void ProductFilterModel::setSource(QAbstractItemModel* m) {
  setSourceModel(m);
  // Role numbers belong to one source model, so they are looked up again after setSourceModel();
  // role() reads the model set there.
  categoryRole_ = role("categoryId");
  nameRole_ = role("name");
  barcodeRole_ = role("barcode");
  if (m) {
    // count is read from rowCount(), so a change of the source's rows has to be announced as well.
    connect(m, &QAbstractItemModel::modelReset, this, &ProductFilterModel::changed);
    connect(m, &QAbstractItemModel::rowsInserted, this, &ProductFilterModel::changed);
    connect(m, &QAbstractItemModel::rowsRemoved, this, &ProductFilterModel::changed);
  }
  emit changed();
}

void ProductFilterModel::setCategoryId(const QString& id) {
  if (id == categoryId_) return;
  categoryId_ = id;
  invalidateFilter();
  emit changed();
}

void ProductFilterModel::setQuery(const QString& q) {
  if (q == query_) return;
  query_ = q;
  // Blanks alone give an empty needle, which filters nothing, while query_ keeps the text exactly
  // as typed.
  needle_ = q.trimmed().toLower();
  invalidateFilter();
  emit changed();
}

int ProductFilterModel::role(const QByteArray& name) const {
  if (!sourceModel()) return -1;
  // roleNames() maps number to name, so this is a reverse lookup; -1 stands for a name the source
  // does not have.
  return sourceModel()->roleNames().key(name, -1);
}

bool ProductFilterModel::filterAcceptsRow(int row, const QModelIndex& parent) const {
  const QModelIndex index = sourceModel()->index(row, 0, parent);
  if (!categoryId_.isEmpty() && categoryId_ != QLatin1String("all_products") &&
      categoryId_ != QLatin1String("most_ordered")) {
    if (index.data(categoryRole_).toString() != categoryId_) return false;
  }
  if (needle_.isEmpty()) return true;
  return index.data(nameRole_).toString().toLower().contains(needle_) ||
         index.data(barcodeRole_).toString().toLower().contains(needle_);
}

}  // namespace rv
