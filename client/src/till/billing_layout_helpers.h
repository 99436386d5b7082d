#pragma once
// The small rules the three billing layouts share, kept out of the views:
// how many units of a product the cart holds, which line a card's minus acts
// on, how the cart lines pair with the server's quote, grid columns, and the
// texts of quantities, names and tax lines. Cart lines arrive as the maps the
// layout contract hands to QML (keys id, productId, quantity, ...).
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QSortFilterProxyModel>
#include <QVariantList>
#include <QVariantMap>

namespace rv {

class BillingLayoutHelpers : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(LayoutHelpers)
  QML_SINGLETON
 public:
  using QObject::QObject;
  // Product id -> the units of all its lines (sizes and add-on lines together).
  Q_INVOKABLE QVariantMap cartQuantities(const QVariantList& items) const;
  // What a product card's minus does: {lineId, remove} for the product's newest
  // line (remove when it holds 1 unit or less, else one unit less: {quantity}); empty without a line.
  Q_INVOKABLE QVariantMap decrementStep(const QVariantList& items, const QString& productId) const;
  // A line's own minus: {remove} at 1 or less, else {quantity: quantity - 1}.
  Q_INVOKABLE QVariantMap stepDown(double quantity) const;
  // The quote's lines paired with the cart's, position by position, only when both hold as many; else empty.
  Q_INVOKABLE QVariantList pairQuoteLines(const QVariantList& items, const QVariantList& quoteLines) const;
  // floor(width / cell) kept within [min, max].
  Q_INVOKABLE int gridColumns(double width, double cell, int minimum, int maximum) const;
  // "3" or "1.5" (whole numbers without decimals); with `keepPoint` "1.0" for a whole number.
  Q_INVOKABLE QString quantityText(double quantity, bool keepPoint = false) const;
  // The first `length` characters and "..." when longer.
  Q_INVOKABLE QString cutName(const QString& name, int length) const;
  // A table's chip label: the term and the name ("Table 5"), or the name alone
  // when it already starts with the term (a table the shop named "Table 5").
  Q_INVOKABLE QString termedName(const QString& term, const QString& name) const;
  // "VAT (5%)", "VAT (12.50%)".
  Q_INVOKABLE QString taxLabel(const QString& name, double rate) const;
  // The cafeteria cart panel's width: 34% of the width on a wide window, else 42%, within 360..500.
  Q_INVOKABLE double cartPanelWidth(double windowWidth, double width) const;
};

// The catalogue of a layout, filtered by category ("most_ordered" and
// "all_products" show everything) and by a search of name or barcode.
class ProductFilterModel : public QSortFilterProxyModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QAbstractItemModel* source READ sourceModel WRITE setSource NOTIFY changed)
  Q_PROPERTY(QString categoryId READ categoryId WRITE setCategoryId NOTIFY changed)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void setSource(QAbstractItemModel* m);
  const QString& categoryId() const { return categoryId_; }
  void setCategoryId(const QString& id);
  const QString& query() const { return query_; }
  void setQuery(const QString& q);
  int count() const { return rowCount(); }

 signals:
  void changed();

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

 private:
  int role(const QByteArray& name) const;
  QString categoryId_;
  QString query_;
  // Worked out once per source and per query, not for every row.
  QString needle_;
  int categoryRole_ = -1;
  int nameRole_ = -1;
  int barcodeRole_ = -1;
};

}  // namespace rv
