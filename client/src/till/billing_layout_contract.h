#pragma once
// What the billing screen hands its layouts, and the only way a layout
// changes the cart.
//
// The billing screen (`Billing`) owns the cart and every piece of order
// context. A layout draws one immutable snapshot of it (`BillingLayoutData`)
// and reports the cashier's intentions through the fourteen callbacks of
// `BillingLayoutActions`; the screen changes its state and hands every layout
// a new snapshot. `BillingLayoutScope` is the pair of both that a layout view
// is built from.
//
// In QML a layout is a component of the Ravelto module (beside this file in `till/`)
// named by its `BillingLayoutDefinition` ("DefaultLayout", "CafeteriaLayout"
// with the drawer "CafeteriaCartDrawer", "RetailLayout"), built with one
// property `scope` (a BillingLayoutScope object):
//
//   Item {
//       required property var scope
//       ListView { model: scope.data.items ... }                  // cart lines as maps
//       ProductGrid { model: scope.products ... }                 // the catalogue as a list model
//       onTapped: scope.actions.onAddProduct(productId)
//       OrderQuote { id: quote; services: Services; data: scope.data }  // this layout's own quote
//   }
//
// Cart lines reach QML as maps with the keys of `cartLineToVariant`; money is
// always integer minor units (format it with `Helpers.displayPrice`).
#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "models/customer.h"
#include "models/dining.h"
#include "models/order.h"
#include "models/order_type.h"
#include "models/product.h"
#include "utils/task.h"

namespace rv {

namespace BillingLayouts {
Q_NAMESPACE
QML_ELEMENT
// The layouts, in this order: classic (`DefaultLayout`), cafeteria with its cart
// drawer (`CafeteriaLayout` + `CafeteriaCartDrawer`), retail (`RetailLayout`).
enum class BillingLayoutId { classic, cafeteriaDrawer, retail };
Q_ENUM_NS(BillingLayoutId)
}  // namespace BillingLayouts
using BillingLayouts::BillingLayoutId;

// "BillingLayoutId." followed by the value's name.
QString billingLayoutIdText(BillingLayoutId id);

// The address when it is an https address, else "": pictures of products and
// categories load only over https, never from a plain or local address.
QString httpsImageUrl(const QString& url);

// One cart line as QML reads it: id, name, productId, variantId, variantName,
// barcode, unit, quantity, price, manualPriceOverride (absent when none),
// subtotal, unitTax, lineTotal, addons (list of {id, name, price, quantity}),
// serverTaxAmount and serverTotalAmount (present on quoted lines only).
QVariantMap cartLineToVariant(const OrderItemModel& line);
// The reverse for lines a layout builds (add-on split); unknown keys are ignored.
OrderItemModel cartLineFromVariant(const QVariantMap& map);

// The snapshot of the cart, taken at every change of the billing screen.
struct BillingLayoutData {
  Q_GADGET
  Q_PROPERTY(QVariantList items READ itemsVariant)
  Q_PROPERTY(int itemCount READ itemCount)
  Q_PROPERTY(int productCount READ productCount)
  Q_PROPERTY(bool hasTable READ hasTable)
  Q_PROPERTY(QVariantMap table READ tableVariant)
  Q_PROPERTY(QString tableName READ tableName)
  Q_PROPERTY(bool hasCustomer READ hasCustomer)
  Q_PROPERTY(QVariantMap customer READ customerVariant)
  Q_PROPERTY(QString customerName READ customerName)
  Q_PROPERTY(bool isOnlineOrder MEMBER isOnlineOrder)
  Q_PROPERTY(QString notes MEMBER notes)
  Q_PROPERTY(int orderType READ orderTypeValue)
  Q_PROPERTY(QString tableOrderId READ tableOrderIdText)
  Q_PROPERTY(QString editingOrderId READ editingOrderIdText)
  Q_PROPERTY(QString deliveryPersonId READ deliveryPersonIdText)
  Q_PROPERTY(qint64 discountAmount MEMBER discountAmount)
  Q_PROPERTY(QVariant discountPercent READ discountPercentVariant)
  Q_PROPERTY(QVariant applyRounding READ applyRoundingVariant)
  Q_PROPERTY(bool continuesOrder READ continuesOrder)
 public:
  QList<OrderItemModel> items;
  QList<POSProduct> products;
  std::optional<RestaurantTable> table;
  std::optional<POSCustomer> customer;
  bool isOnlineOrder = false;
  QString notes;
  OrderType orderType = OrderType::dineIn;
  std::optional<QString> tableOrderId;
  std::optional<QString> editingOrderId;
  std::optional<QString> deliveryPersonId;
  qint64 discountAmount = 0;  // minor units; used when discountPercent is none
  std::optional<double> discountPercent;
  std::optional<bool> applyRounding;  // none leaves cash rounding to the server

  // The cart continues a saved order or a local open order.
  bool continuesOrder() const { return editingOrderId.has_value() || tableOrderId.has_value(); }

  QVariantList itemsVariant() const;
  int itemCount() const { return int(items.size()); }
  int productCount() const { return int(products.size()); }
  bool hasTable() const { return table.has_value(); }
  QVariantMap tableVariant() const;
  QString tableName() const;
  bool hasCustomer() const { return customer.has_value(); }
  QVariantMap customerVariant() const;
  QString customerName() const { return customer ? customer->fullName : QString(); }
  int orderTypeValue() const { return int(orderType); }
  QString tableOrderIdText() const { return tableOrderId.value_or(QString()); }
  QString editingOrderIdText() const { return editingOrderId.value_or(QString()); }
  QString deliveryPersonIdText() const { return deliveryPersonId.value_or(QString()); }
  QVariant discountPercentVariant() const { return discountPercent ? QVariant(*discountPercent) : QVariant(); }
  QVariant applyRoundingVariant() const { return applyRounding ? QVariant(*applyRounding) : QVariant(); }
};

// The fourteen things a layout may ask of the billing screen, in slot order.
// The QML forms take what a view has at hand (a product id, a line map) and
// call the same callbacks.
class BillingLayoutActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by billing")
 public:
  struct Callbacks {
    std::function<Task<void>(POSProduct)> onAddProduct;
    std::function<void(QString, double)> onSetQuantity;
    std::function<void(QString, qint64)> onSetPrice;
    std::function<void(QString, OrderItemModel)> onReplaceItem;
    std::function<void(OrderItemModel)> onAppendItem;
    std::function<void(QString)> onRemoveItem;
    std::function<void()> onClearOrder;
    std::function<void()> onPickCustomer;
    std::function<POSCustomer(POSCustomer)> onSetCustomer;
    std::function<void(qint64, std::optional<double>)> onSetDiscount;
    std::function<Task<void>()> onEditNotes;
    std::function<void()> onPickTable;
    std::function<void(OrderType)> onSetOrderType;
    std::function<void()> onCheckout;
    // Not an action: finds a catalogue product for the QML form of onAddProduct.
    std::function<std::optional<POSProduct>(QString)> productById;
  };
  explicit BillingLayoutActions(Callbacks callbacks, QObject* parent = nullptr)
      : QObject(parent), callbacks_(std::move(callbacks)) {}
  const Callbacks& callbacks() const { return callbacks_; }

  // A product of the catalogue by its id; an unknown id does nothing.
  Q_INVOKABLE void onAddProduct(const QString& productId);
  Q_INVOKABLE void onSetQuantity(const QString& lineId, double quantity) { callbacks_.onSetQuantity(lineId, quantity); }
  // The unit price in minor units.
  Q_INVOKABLE void onSetPrice(const QString& lineId, double price);
  Q_INVOKABLE void onReplaceItem(const QString& lineId, const QVariantMap& line) {
    callbacks_.onReplaceItem(lineId, cartLineFromVariant(line));
  }
  Q_INVOKABLE void onAppendItem(const QVariantMap& line) { callbacks_.onAppendItem(cartLineFromVariant(line)); }
  Q_INVOKABLE void onRemoveItem(const QString& lineId) { callbacks_.onRemoveItem(lineId); }
  Q_INVOKABLE void onClearOrder() { callbacks_.onClearOrder(); }
  Q_INVOKABLE void onPickCustomer() { callbacks_.onPickCustomer(); }
  // A customer as its JSON map (the pickers' answer).
  Q_INVOKABLE void onSetCustomer(const QVariantMap& customer);
  // amount in minor units; percent undefined for an amount discount.
  Q_INVOKABLE void onSetDiscount(double amount, const QVariant& percent);
  Q_INVOKABLE void onEditNotes() { callbacks_.onEditNotes().detach(); }
  Q_INVOKABLE void onPickTable() { callbacks_.onPickTable(); }
  // 0 dine-in, 1 takeaway, 2 delivery.
  Q_INVOKABLE void onSetOrderType(int orderType);
  Q_INVOKABLE void onCheckout() { callbacks_.onCheckout(); }

 private:
  Callbacks callbacks_;
};

// The cart lines of `data` for a cart panel's list: one row per line with one
// role, `modelData`, the line's map (`cartLineToVariant`), so a delegate reads
// a row as it would read an entry of `data.items`. A new snapshot inserts,
// removes and changes only the rows whose lines differ (lines are told apart
// by their id), so the panel keeps the delegates of the lines that stayed.
class CartLineListModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
 public:
  enum Role { LineRole = Qt::UserRole + 1 };
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(maps_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override { return {{LineRole, "modelData"}}; }
  void setLines(const QList<OrderItemModel>& lines);

 signals:
  void countChanged();

 private:
  void reset(QStringList ids, QList<QVariantMap> maps);
  QStringList ids_;
  QList<QVariantMap> maps_;
};

// The pair a layout view is built from. `data` is replaced at every change.
class BillingLayoutScope : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by billing")
  Q_PROPERTY(rv::BillingLayoutData data READ data NOTIFY dataChanged)
  Q_PROPERTY(rv::BillingLayoutActions* actions READ actions CONSTANT)
  Q_PROPERTY(QAbstractListModel* products READ products CONSTANT)
  Q_PROPERTY(QAbstractListModel* lines READ lines CONSTANT)
 public:
  BillingLayoutScope(BillingLayoutActions* actions, QAbstractListModel* products, QObject* parent = nullptr)
      : QObject(parent), actions_(actions), products_(products), lines_(new CartLineListModel(this)) {}
  const BillingLayoutData& data() const { return data_; }
  BillingLayoutActions* actions() const { return actions_; }
  // The catalogue of `data` as a list model for product grids (see ProductListModel).
  QAbstractListModel* products() const { return products_; }
  // The cart lines of `data` as a list model for cart panels (see CartLineListModel).
  QAbstractListModel* lines() const { return lines_; }
  void setData(BillingLayoutData data) {
    data_ = std::move(data);
    lines_->setLines(data_.items);
    emit dataChanged();
  }

 signals:
  void dataChanged();

 private:
  BillingLayoutData data_;
  BillingLayoutActions* actions_;
  QAbstractListModel* products_;
  CartLineListModel* lines_;
};

// One layout as the resolver hands it out. The builders of a layout are the
// QML components named here; `drawerComponent` is empty without a drawer.
struct BillingLayoutDefinition {
  Q_GADGET
  Q_PROPERTY(rv::BillingLayouts::BillingLayoutId id MEMBER id)
  Q_PROPERTY(QString idText READ idText)
  Q_PROPERTY(bool hasDrawer MEMBER hasDrawer)
  Q_PROPERTY(QString layoutComponent MEMBER layoutComponent)
  Q_PROPERTY(QString drawerComponent MEMBER drawerComponent)
 public:
  BillingLayoutId id = BillingLayoutId::classic;
  // Drawn edge to edge, with a cart drawer above it (the cafeteria layout only).
  bool hasDrawer = false;
  QString layoutComponent;
  QString drawerComponent;
  QString idText() const { return billingLayoutIdText(id); }
  bool operator==(const BillingLayoutDefinition&) const = default;
};

// The catalogue for product grids: one row per product with the roles id,
// name, categoryId, barcode, imageUrl (https only, else ""), price (the
// default size's selling price, minor units), sizeCount, addonCount, stock (empty
// for a product whose stock is not counted).
//
// The rows are positions in a source list. A search narrows or widens them
// over the same source with `filterRows`, which removes and inserts only the
// rows that differ: a grid keeps the cards it already built and makes new
// ones only for the products that appear.
class ProductListModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
 public:
  enum Role { IdRole = Qt::UserRole + 1, NameRole, CategoryIdRole, BarcodeRole, ImageUrlRole, PriceRole, SizeCountRole,
              AddonCountRole, StockRole };
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  // Replaces the rows with the whole list (the list is shared, not copied).
  void setProducts(const QList<POSProduct>& products);
  // Replaces the rows with the entries of `source` at `rows` (ascending positions).
  void setRows(const QList<POSProduct>& source, QList<qsizetype> rows);
  // The entries of the same source at `rows` (ascending positions): rows
  // that leave are removed and rows that come are inserted, run by run.
  void filterRows(const QList<qsizetype>& rows);
  const QList<POSProduct>& source() const { return source_; }
  const QList<qsizetype>& rows() const { return rows_; }

 signals:
  void countChanged();

 private:
  QList<POSProduct> source_;
  QList<qsizetype> rows_;
};

}  // namespace rv

Q_DECLARE_METATYPE(rv::BillingLayoutData)
Q_DECLARE_METATYPE(rv::BillingLayoutDefinition)
