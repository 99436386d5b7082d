#pragma once
// The product editor: a stored product's name, photo, category, price, cost,
// unit, barcode, tax group, stock tracking and count, whether it shows on
// billing, its sizes and its add-ons. Every change stays here until Save,
// which sends one product update and then, one call after another, the size
// and add-on changes, reloads the product and reports the failures.
//
// A save never puts back a stock count it did not mean to change: the editor
// reloads the product as it opens and sends the count and the low-stock alert
// only when the person changed them, and a changed count always goes with the
// reason asked for in the stock adjustment dialog. A sale booked between the
// opening and the save therefore stands.
#include <QtQml/qqmlregistration.h>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <optional>

#include "models/product.h"
#include "services/app_services.h"
#include "ui/record_list_model.h"
#include "utils/task.h"

namespace rv {

struct SizeDraftRow {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)  // the row's own key
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString price MEMBER price)
  Q_PROPERTY(QString cost MEMBER cost)
  Q_PROPERTY(QString unit MEMBER unit)
  Q_PROPERTY(bool isDefault MEMBER isDefault)
  Q_PROPERTY(QString nameError MEMBER nameError)
  Q_PROPERTY(QString priceError MEMBER priceError)
 public:
  QString id;
  QString name, price, cost, unit;
  bool isDefault = false;
  QString nameError, priceError;
};

struct AddonDraftRow {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)  // the row's own key
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString price MEMBER price)
 public:
  QString id;
  QString name, price;
};

class ProductEditorController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the products page")
  Q_PROPERTY(bool ready READ ready NOTIFY changed)
  Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
  Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY changed)
  Q_PROPERTY(QString openAt READ openAt CONSTANT)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
  Q_PROPERTY(QString imageUrl READ imageUrl WRITE setImageUrl NOTIFY changed)
  Q_PROPERTY(QString sellingPrice READ sellingPrice WRITE setSellingPrice NOTIFY changed)
  Q_PROPERTY(QString cost READ cost WRITE setCost NOTIFY changed)
  Q_PROPERTY(QString barcode READ barcode WRITE setBarcode NOTIFY changed)
  Q_PROPERTY(QString stockText READ stockText WRITE setStockText NOTIFY changed)
  Q_PROPERTY(QString minStockText READ minStockText WRITE setMinStockText NOTIFY changed)
  Q_PROPERTY(QString categoryId READ categoryId WRITE setCategoryId NOTIFY changed)
  Q_PROPERTY(QString categoryName READ categoryName NOTIFY changed)
  Q_PROPERTY(QString unit READ unit WRITE setUnit NOTIFY changed)
  Q_PROPERTY(QString taxGroupId READ taxGroupId WRITE setTaxGroupId NOTIFY changed)
  Q_PROPERTY(bool trackStock READ trackStock WRITE setTrackStock NOTIFY changed)
  Q_PROPERTY(bool showOnBilling READ showOnBilling WRITE setShowOnBilling NOTIFY changed)
  Q_PROPERTY(bool sizesMode READ sizesMode NOTIFY changed)
  Q_PROPERTY(QAbstractListModel* sizes READ sizes CONSTANT)
  Q_PROPERTY(QAbstractListModel* addons READ addons CONSTANT)
  Q_PROPERTY(int addonCount READ addonCount NOTIFY changed)
  Q_PROPERTY(QVariantList suggestions READ suggestions NOTIFY changed)
  Q_PROPERTY(QVariantList unitChoices READ unitChoices NOTIFY changed)
  Q_PROPERTY(QVariantList taxChips READ taxChips NOTIFY changed)
  Q_PROPERTY(QString taxLabel READ taxLabel CONSTANT)
  Q_PROPERTY(QString marginText READ marginText NOTIFY changed)
  Q_PROPERTY(int marginTone READ marginTone NOTIFY changed)
  Q_PROPERTY(QString profitText READ profitText NOTIFY changed)
  Q_PROPERTY(int profitTone READ profitTone NOTIFY changed)
  Q_PROPERTY(QString onePriceTitle READ onePriceTitle NOTIFY changed)
  Q_PROPERTY(QString currency READ currency CONSTANT)
  Q_PROPERTY(bool eatery READ eatery CONSTANT)
  Q_PROPERTY(bool showBarcode READ showBarcode NOTIFY changed)
  Q_PROPERTY(bool canEdit READ canEdit CONSTANT)
  Q_PROPERTY(bool canDelete READ canDelete CONSTANT)
  Q_PROPERTY(bool dirty READ dirty NOTIFY changed)
  Q_PROPERTY(bool saving READ saving NOTIFY changed)
  Q_PROPERTY(bool uploading READ uploading WRITE setUploading NOTIFY changed)
  Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
  Q_PROPERTY(QString nameError READ nameError NOTIFY changed)
  Q_PROPERTY(QString priceError READ priceError NOTIFY changed)
  Q_PROPERTY(QString imageError READ imageError NOTIFY changed)
  Q_PROPERTY(QString stockError READ stockError NOTIFY changed)
 public:
  ProductEditorController(AppServices& services, QList<POSCategory> categories, POSProduct product,
                          QObject* parent = nullptr);
  ~ProductEditorController() override;

  // Reloads the product from the server, then fills the fields from it.
  void start() { startTask().detach(); }
  Task<void> startTask();

  bool ready() const { return ready_; }
  const QString& loadError() const { return loadError_; }
  int tab() const { return tab_; }
  void setTab(int t);
  // Where the editor opens, when it is opened for one thing: "stock" (the stock count,
  // from "Update stock") or "barcode"; that field takes the keyboard focus and comes
  // into sight. Empty: the top of the tab.
  const QString& openAt() const { return openAt_; }
  void setOpenAt(const QString& field) { openAt_ = field; }
  const QString& name() const { return name_; }
  void setName(const QString& v) { setText(name_, v); }
  const QString& imageUrl() const { return imageUrl_; }
  void setImageUrl(const QString& v) { setText(imageUrl_, v); }
  const QString& sellingPrice() const { return price_; }
  void setSellingPrice(const QString& v) { setText(price_, v); }
  const QString& cost() const { return cost_; }
  void setCost(const QString& v) { setText(cost_, v); }
  const QString& barcode() const { return barcode_; }
  void setBarcode(const QString& v) { setText(barcode_, v); }
  const QString& stockText() const { return stock_; }
  void setStockText(const QString& v) { setText(stock_, v); }
  const QString& minStockText() const { return minStock_; }
  void setMinStockText(const QString& v) { setText(minStock_, v); }
  QString categoryId() const { return categoryId_.value_or(QString()); }
  void setCategoryId(const QString& v);
  QString categoryName() const;
  const QString& unit() const { return unit_; }
  void setUnit(const QString& v) { setText(unit_, v); }
  QString taxGroupId() const { return taxGroupId_.value_or(QString()); }
  void setTaxGroupId(const QString& v);
  bool trackStock() const { return trackStock_; }
  void setTrackStock(bool v);
  bool showOnBilling() const { return showOnBilling_; }
  void setShowOnBilling(bool v);
  bool sizesMode() const { return sizesMode_; }
  QAbstractListModel* sizes() { return &sizeRows_; }
  QAbstractListModel* addons() { return &addonRows_; }
  int addonCount() const;
  QVariantList suggestions() const;
  QVariantList unitChoices() const;
  QVariantList taxChips() const;
  QString taxLabel() const;
  QString marginText() const;
  int marginTone() const;  // 0 muted, 1 positive, 2 warning
  QString profitText() const;
  int profitTone() const;
  QString onePriceTitle() const;
  QString currency() const;
  bool eatery() const { return eatery_; }
  bool showBarcode() const;
  bool canEdit() const { return canEdit_; }
  bool canDelete() const { return canDelete_; }
  bool dirty() const;
  bool saving() const { return saving_; }
  bool uploading() const { return uploading_; }
  void setUploading(bool v);
  bool canSave() const { return ready_ && canEdit_ && dirty() && !saving_ && !uploading_; }
  const QString& nameError() const { return nameError_; }
  const QString& priceError() const { return priceError_; }
  // Live: the link field says why it refuses a link as it is typed.
  QString imageError() const;
  const QString& stockError() const { return stockError_; }

  // The product as the server last answered it.
  const POSProduct& product() const { return product_; }
  // A save or a delete reached the server: the list must reload.
  bool changedOnServer() const { return changedOnServer_; }
  bool deletedProduct() const { return deleted_; }
  QString snapshot() const;

  Q_INVOKABLE void setSizeField(const QString& key, const QString& field, const QString& value);
  Q_INVOKABLE void setAddonField(const QString& key, const QString& field, const QString& value);
  Q_INVOKABLE void useOnePrice() { useOnePriceTask().detach(); }
  Q_INVOKABLE void switchToSizes();
  Q_INVOKABLE void applyPreset(const QStringList& names);
  Q_INVOKABLE void addOwnSizes();
  Q_INVOKABLE void addSize();
  Q_INVOKABLE void removeSize(const QString& key);
  Q_INVOKABLE void setDefaultSize(const QString& key);
  Q_INVOKABLE void addAddon(const QString& name = QString(), qint64 price = 0);
  Q_INVOKABLE void removeAddon(const QString& key);
  // "Copy from…": the other products that have add-ons, whose name holds the search
  // (each {key, name, addons}), and the copy of one of them by its key.
  Q_INVOKABLE QVariantList copySources(const QString& search) const;
  Q_INVOKABLE void copyAddonsFrom(const QString& key);
  Q_INVOKABLE QVariantList categoryMatches(const QString& search) const;
  Q_INVOKABLE void save() { saveTask().detach(); }
  Q_INVOKABLE void close() { closeTask().detach(); }
  Q_INVOKABLE void deleteProduct() { deleteTask().detach(); }
  // The price card's barcode image button: the barcode dialog for the barcode and the name as typed.
  Q_INVOKABLE void openBarcodeImage();

  Task<void> useOnePriceTask();
  Task<bool> saveTask();
  Task<void> closeTask();
  Task<bool> confirmDiscard();
  Task<void> deleteTask();

 signals:
  void changed();
  // The dialog closes itself on this.
  void closeRequested();

 private:
  struct SizeDraft {
    QString key;
    std::optional<QString> id;
    QString name, price, cost, unit;
    bool isDefault = false;
    std::optional<POSProductVariant> original;
  };
  struct AddonDraft {
    QString key;
    std::optional<QString> id;
    QString name, price;
    std::optional<QJsonObject> original;
  };
  void setText(QString& field, const QString& v);
  void fill(const POSProduct& p);
  void publishRows();
  SizeDraft sizeFrom(const POSProductVariant& v);
  AddonDraft addonFrom(const QJsonObject& o);
  SizeDraft newSize(const QString& name, const QString& unit, bool isDefault);
  int defaultRowIndex() const;
  bool fromStoredDefault(const SizeDraft& s) const;
  qint64 minor(const QString& text) const;
  // An amount as a price field starts (no grouping), and as the editor shows it beside the fields.
  QString display(qint64 amount) const;
  QString money(qint64 amount) const;
  bool validate();
  Task<void> loadTaxGroups();
  Task<void> loadSuggestions();
  std::optional<qint64> storedDefaultStock() const;

  AppServices& services_;
  QList<POSCategory> categories_;
  POSProduct product_;
  bool ready_ = false;
  QString loadError_;
  int tab_ = 0;
  QString openAt_;
  QString name_, imageUrl_, price_, cost_, barcode_, stock_, minStock_, unit_;
  std::optional<QString> categoryId_, taxGroupId_;
  bool trackStock_ = false, showOnBilling_ = true, sizesMode_ = false;
  QList<SizeDraft> sizes_;
  QList<AddonDraft> addons_;
  RecordListModel<SizeDraftRow> sizeRows_;
  RecordListModel<AddonDraftRow> addonRows_;
  QList<TaxGroup> taxGroups_;
  QList<POSProduct> catalogue_;
  QString baseline_;
  QString baselineMinStock_;
  bool saving_ = false, uploading_ = false;
  bool canEdit_ = false, canDelete_ = false, eatery_ = false;
  bool changedOnServer_ = false, deleted_ = false;
  QString nameError_, priceError_, stockError_;
  QHash<QString, QPair<QString, QString>> sizeErrors_;
  int nextKey_ = 0;
};

}  // namespace rv

Q_DECLARE_METATYPE(rv::SizeDraftRow)
Q_DECLARE_METATYPE(rv::AddonDraftRow)
