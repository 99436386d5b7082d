#pragma once
// The purchase editor: a new stock purchase, or changes to one already
// recorded, in the right-hand sidebar. It holds the vendor, the lines, the
// default tax rate for lines added from now on, the notes and a summary
// derived from the lines; it saves the whole purchase (POST for a new one,
// PUT for a change) and the server recomputes and books what it receives.
//
// The lines' products come from one load of the shop's products per opening,
// keeping those that track stock; the product picker searches them in memory.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

#include "models/product.h"
#include "models/purchasing.h"
#include "services/app_services.h"
#include "ui/record_list_model.h"
#include "utils/task.h"

namespace rv {

struct PurchaseLineRow {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString key MEMBER id)  // the id, for views (QML keeps "id" for itself)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString quantityText MEMBER quantityText)
  Q_PROPERTY(QString costText MEMBER costText)
  Q_PROPERTY(QString taxText MEMBER taxText)
  Q_PROPERTY(qint64 total MEMBER total)
 public:
  QString id, name, quantityText, costText, taxText;
  qint64 total = 0;
  bool operator==(const PurchaseLineRow&) const = default;
};

struct PickerRow {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString key MEMBER id)  // the id, for views (QML keeps "id" for itself)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString barcode MEMBER barcode)
  Q_PROPERTY(QString costText MEMBER costText)
  Q_PROPERTY(QString stockText MEMBER stockText)
  // "danger" (none left), "warning" (low) or "good".
  Q_PROPERTY(QString stockTone MEMBER stockTone)
  Q_PROPERTY(QString imageUrl MEMBER imageUrl)
 public:
  QString id, name, barcode, costText, stockText, stockTone, imageUrl;
  bool operator==(const PickerRow&) const = default;
};

// The product picker over the stock products: closes with a product id.
// "Add product" (offered when `createProduct` is given) opens the add-product
// form; a product saved there closes the picker with its id.
class StockProductPickerController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the purchase editor")
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
  Q_PROPERTY(QAbstractListModel* rows READ rows CONSTANT)
  Q_PROPERTY(bool canAddProduct READ canAddProduct CONSTANT)
  Q_PROPERTY(bool addingProduct READ addingProduct NOTIFY addingChanged)
 public:
  // Opens the add-product form; completes with the product saved there, if any.
  using ProductMaker = std::function<Task<std::optional<POSProduct>>()>;
  StockProductPickerController(QList<POSProduct> products, qint64 multiplier, ProductMaker createProduct = {},
                               QObject* parent = nullptr);
  bool canAddProduct() const { return bool(createProduct_); }
  bool addingProduct() const { return adding_; }
  // The product made through "Add product", once saved.
  const std::optional<POSProduct>& madeProduct() const { return made_; }
  Q_INVOKABLE void addProduct() { addProductTask().detach(); }
  Task<void> addProductTask();
  const QString& search() const { return search_; }
  void setSearch(const QString& s);
  QAbstractListModel* rows() { return &rows_; }
  const QList<PickerRow>& shown() const { return rows_.records(); }
  // Enter in the search field: the id to close with, or empty to stay open.
  Q_INVOKABLE QString submitId() const;

 signals:
  void searchChanged();
  void addingChanged();
  // A product was saved through "Add product": the view closes with this id.
  void productMade(const QString& id);

 private:
  QList<POSProduct> products_;
  qint64 multiplier_;
  ProductMaker createProduct_;
  bool adding_ = false;
  std::optional<POSProduct> made_;
  QString search_;
  RecordRows<PickerRow> rows_{this};
};

class PurchaseEditorController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the purchases page")
  Q_PROPERTY(bool isNew READ isNew CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString vendorName READ vendorName NOTIFY vendorChanged)
  Q_PROPERTY(bool hasVendor READ hasVendor NOTIFY vendorChanged)
  Q_PROPERTY(QAbstractListModel* lines READ lines CONSTANT)
  Q_PROPERTY(QString defaultRateText READ defaultRateText WRITE setDefaultRateText NOTIFY linesChanged)
  Q_PROPERTY(QString defaultRateError READ defaultRateError NOTIFY linesChanged)
  Q_PROPERTY(QString notes MEMBER notes_ NOTIFY notesChanged)
  Q_PROPERTY(qint64 subtotal READ subtotal NOTIFY linesChanged)
  Q_PROPERTY(qint64 taxAmount READ taxAmount NOTIFY linesChanged)
  Q_PROPERTY(qint64 totalAmount READ totalAmount NOTIFY linesChanged)
  Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
  Q_PROPERTY(bool productsLoading READ productsLoading NOTIFY productsChanged)
  Q_PROPERTY(bool productsFailed READ productsFailed NOTIFY productsChanged)
  Q_PROPERTY(bool noStockProducts READ noStockProducts NOTIFY productsChanged)
 public:
  PurchaseEditorController(AppServices& services, std::optional<Purchase> purchase, QObject* parent = nullptr);

  bool isNew() const { return !opened_.has_value(); }
  QString title() const { return isNew() ? QStringLiteral("New Stock Purchase") : QStringLiteral("Edit Stock Purchase"); }
  QString vendorName() const { return vendor_ ? vendor_->name : QStringLiteral("Select Vendor"); }
  bool hasVendor() const { return vendor_.has_value(); }
  const std::optional<Vendor>& vendor() const { return vendor_; }
  QAbstractListModel* lines() { return &lineRows_; }
  const QList<PurchaseItem>& items() const { return items_; }
  double defaultRate() const { return defaultRate_; }
  const QString& defaultRateText() const { return defaultRateText_; }
  // The default rate for lines added from now on; the lines already added keep
  // theirs. A rate outside 0..100 is refused: the default stays, and the reason shows.
  void setDefaultRateText(const QString& text);
  const QString& defaultRateError() const { return defaultRateError_; }
  qint64 subtotal() const { return summary().subtotal; }
  qint64 taxAmount() const { return summary().taxAmount; }
  qint64 totalAmount() const { return summary().totalAmount; }
  bool saving() const { return saving_; }
  bool productsLoading() const { return productsLoading_; }
  bool productsFailed() const { return productsFailed_; }
  bool noStockProducts() const { return !productsLoading_ && !productsFailed_ && stockProducts_.isEmpty(); }
  const QList<POSProduct>& stockProducts() const { return stockProducts_; }

  // The sidebar is shown: the vendor cache and the products load once.
  Q_INVOKABLE void start();
  Q_INVOKABLE void retryProducts() { loadProducts().detach(); }
  Q_INVOKABLE void chooseVendor() { chooseVendorTask().detach(); }
  Q_INVOKABLE void openPicker() { openPickerTask().detach(); }
  Q_INVOKABLE void save(bool markReceived) { saveTask(markReceived).detach(); }
  // The line cells: text that is not accepted changes nothing.
  Q_INVOKABLE void setQuantityText(int row, const QString& text);
  Q_INVOKABLE void setCostText(int row, const QString& text);
  Q_INVOKABLE void setTaxText(int row, const QString& text);
  Q_INVOKABLE void removeLine(int row);
  Q_INVOKABLE QString filterInput(const QString& text, bool wholeNumber) const;

  Task<void> loadProducts();
  Task<void> chooseVendorTask();
  Task<void> openPickerTask();
  // "Add product" of the picker: the categories, then the add-product form
  // for a product that tracks stock; empty when this member may not create products.
  StockProductPickerController::ProductMaker productMaker();
  Task<void> saveTask(bool markReceived);
  // A product chosen in the picker (or made from it).
  void pickProduct(const POSProduct& product);
  void setItems(QList<PurchaseItem> items);

 signals:
  void vendorChanged();
  void linesChanged();
  void notesChanged();
  void savingChanged();
  void productsChanged();
  // Saved on the server: the page reloads; the view closes the sidebar.
  void saved();
  void finished();

 private:
  Purchase summary() const;
  Task<void> refreshVendors();
  void setSaving(bool s);
  QPointer<AppServices> services_;
  std::optional<Purchase> opened_;
  std::optional<Vendor> vendor_;
  QList<PurchaseItem> items_;
  double defaultRate_ = 0;
  QString defaultRateText_;
  QString defaultRateError_;
  QString notes_;
  bool saving_ = false;
  bool started_ = false;
  QList<POSProduct> stockProducts_;
  bool productsLoading_ = true;
  bool productsFailed_ = false;
  RecordRows<PurchaseLineRow> lineRows_{this};
};

}  // namespace rv
