#pragma once
// The add-product form: one new product with one size ("Default") carrying
// its price, cost and unit; in shops that are not eateries also its stock
// tracking, opening stock, low-stock alert and barcode. One create request;
// the form stays open with everything typed when the server refuses.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>

#include <optional>

#include "models/product.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

class AddProductController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the products page")
  Q_PROPERTY(QString name MEMBER name_ NOTIFY changed)
  Q_PROPERTY(QString imageUrl MEMBER imageUrl_ NOTIFY changed)
  Q_PROPERTY(QString sellingPrice MEMBER price_ NOTIFY changed)
  Q_PROPERTY(QString cost MEMBER cost_ NOTIFY changed)
  Q_PROPERTY(QString stockText MEMBER stock_ NOTIFY changed)
  Q_PROPERTY(QString minStockText MEMBER minStock_ NOTIFY changed)
  Q_PROPERTY(QString barcode MEMBER barcode_ NOTIFY changed)
  Q_PROPERTY(QString categoryId READ categoryId WRITE setCategoryId NOTIFY changed)
  Q_PROPERTY(QString categoryName READ categoryName NOTIFY changed)
  Q_PROPERTY(QString unit MEMBER unit_ NOTIFY changed)
  Q_PROPERTY(QString stockMode MEMBER stockMode_ NOTIFY changed)
  Q_PROPERTY(QString taxGroupId MEMBER taxGroupId_ NOTIFY changed)
  Q_PROPERTY(bool active MEMBER active_ NOTIFY changed)
  Q_PROPERTY(bool uploading MEMBER uploading_ NOTIFY changed)
  Q_PROPERTY(bool eatery READ eatery CONSTANT)
  Q_PROPERTY(bool canCreate READ canCreate CONSTANT)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QVariantList taxChoices READ taxChoices CONSTANT)
  Q_PROPERTY(QVariantList unitChoices READ unitChoices CONSTANT)
  Q_PROPERTY(QString marginText READ marginText NOTIFY changed)
  Q_PROPERTY(bool marginLoss READ marginLoss NOTIFY changed)
  Q_PROPERTY(QString nameHint READ nameHint CONSTANT)
  Q_PROPERTY(QString nameError READ nameError NOTIFY changed)
  Q_PROPERTY(QString priceError READ priceError NOTIFY changed)
  Q_PROPERTY(QString costError READ costError NOTIFY changed)
  Q_PROPERTY(QString minStockError READ minStockError NOTIFY changed)
  Q_PROPERTY(QString imageError READ imageError NOTIFY changed)
 public:
  AddProductController(AppServices& services, QList<POSCategory> categories, std::optional<QString> initialCategoryId,
                       QString initialInventoryMode, QObject* parent = nullptr);

  QString categoryId() const { return categoryId_.value_or(QString()); }
  void setCategoryId(const QString& v);
  QString categoryName() const;
  bool eatery() const { return eatery_; }
  bool canCreate() const { return canCreate_; }
  bool busy() const { return busy_; }
  QVariantList taxChoices() const;
  QVariantList unitChoices() const;
  QString marginText() const;
  bool marginLoss() const;
  QString nameHint() const;
  const QString& nameError() const { return nameError_; }
  const QString& priceError() const { return priceError_; }
  const QString& costError() const { return costError_; }
  const QString& minStockError() const { return minStockError_; }
  // Live: the link field says why it refuses a link as it is typed.
  QString imageError() const;
  bool created() const { return created_.has_value(); }
  const std::optional<POSProduct>& createdProduct() const { return created_; }

  Q_INVOKABLE QVariantList categoryMatches(const QString& search) const;
  Q_INVOKABLE void submit() { submitTask().detach(); }
  // The barcode image button: the barcode dialog for the barcode and the name as typed.
  Q_INVOKABLE void openBarcodeImage();
  // The body the form would send now (after its checks pass).
  QJsonObject body() const;
  Task<bool> submitTask();

 signals:
  void changed();
  void finished();

 private:
  bool validate();
  AppServices& services_;
  QList<POSCategory> categories_;
  QString name_, imageUrl_, price_, cost_, stock_, minStock_, barcode_;
  std::optional<QString> categoryId_;
  QString unit_ = QStringLiteral("pc");
  QString stockMode_;
  QString taxGroupId_;
  bool active_ = true;
  bool uploading_ = false;
  bool eatery_ = false;
  bool canCreate_ = false;
  bool busy_ = false;
  QString nameError_, priceError_, costError_, minStockError_;
  std::optional<POSProduct> created_;
};

}  // namespace rv
