#pragma once
// The catalogue as the client reads it: products with sizes and add-ons,
// categories, taxes and tax groups, stock movements and measure units.
// Readers are strict about kinds: a value of the wrong JSON kind fails the
// whole read with RecordFormatError. Prices are integer minor units.
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/app_user.h"
#include "models/record_json.h"

namespace rv {

// The configured account identifier (configuration `license_id` as an integer);
// none off the UI thread, where the boxes must not be read.
std::optional<qint64> configuredLicenseId();

struct POSProductVariant {
  std::optional<QString> id;
  std::optional<qint64> licenseId = configuredLicenseId();
  std::optional<QString> productId;
  QString name;
  std::optional<QString> barcode;
  // Built in code: 0; read from JSON: none when absent.
  std::optional<qint64> sellingPrice = 0;
  std::optional<qint64> costPrice = 0;
  std::optional<qint64> wholesalePrice = 0;
  std::optional<qint64> discountPrice;
  bool isActive = true;
  bool isDefault = false;
  std::optional<QString> unit;
  std::optional<QJsonObject> inventory;
  QDateTime createdAt = QDateTime::currentDateTime();
  QDateTime updatedAt = QDateTime::currentDateTime();

  static POSProductVariant fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
};

// The name a size is shown by. The size a product is made with is stored as "Default"
// (the server, the add-product form, imports, recorded sales and kitchen tickets write
// that word, and peers rely on it); a person never reads that word. Where sizes are
// named one by one (the size picker, the editor, product details, reports) it shows as
// "Regular", the word the editor offers for it. Any other name shows as stored.
QString shownSizeName(const QString& storedName);
// The size named after a line's product (cart, checkout, receipt, kitchen ticket, order
// details): the trimmed stored name, or nothing for the default size, so a product sold
// in its one size reads as the product alone.
QString lineSizeName(const std::optional<QString>& storedName);
// The size a row shows in small text under a line's name: `lineSizeName`, or nothing
// when the name already holds it ("Latte Large"), so the size is never read twice.
QString sizeUnderLineName(const QString& lineName, const std::optional<QString>& storedName);
// Whether a stored size name is the default size's ("default" in any case, blanks around).
bool isDefaultSizeName(const QString& storedName);

struct POSProductAddon {
  QJsonObject raw;
  static POSProductAddon fromJson(const QJsonObject& o) { return {o}; }
  QJsonObject toJson() const { return raw; }
};

struct POSProduct {
  std::optional<QString> id;
  std::optional<qint64> licenseId = configuredLicenseId();
  std::optional<QString> categoryId;
  QString name;
  std::optional<QString> imageUrl;
  QString inventoryMode = QStringLiteral("inherit");
  bool isActive = true;
  bool isFavorite = false;
  qint64 usageCount = 0;
  bool isVeg = false;
  std::optional<QString> taxGroupId;
  QJsonObject metadata;
  QDateTime createdAt = QDateTime::currentDateTime();
  QDateTime updatedAt = QDateTime::currentDateTime();
  QList<POSProductVariant> productVariants;
  QList<POSProductAddon> productAddons;

  static POSProduct fromJson(const QJsonObject& o);
  QJsonObject toJson() const;

  QString resolvedBarcode() const;
  qint64 resolvedStockQuantity() const;
  qint64 resolvedMinStockAlert() const;
  QString resolvedImageUrl() const;
  std::optional<POSProductVariant> defaultVariant() const;
  bool isLowStock() const;
  // Whether the product's stock is counted: its own mode ("track", "ignore"),
  // else the shop's default (`inventory_enabled_by_default`).
  bool tracksStock(bool shopTracksByDefault) const;
};

struct POSCategory {
  std::optional<QString> id;
  std::optional<qint64> licenseId = configuredLicenseId();
  std::optional<QString> parentId;
  QString name;
  std::optional<QString> imageUrl;
  std::optional<QString> description;
  bool isActive = true;
  qint64 displayOrder = 0;
  qint64 usageCount = 0;
  qint64 productsCount = 0;
  std::optional<QString> printer;
  bool clearPrinter = false;  // asks the server to remove the category's printer
  QJsonObject metadata;
  QDateTime createdAt = QDateTime::currentDateTime();
  QDateTime updatedAt = QDateTime::currentDateTime();
  std::optional<QDateTime> deletedAt;

  // The snake-case key wins over the camel-case one; a category without a text
  // name does not read.
  static POSCategory fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  POSCategory copyWith(const QString& newName, const std::optional<QString>& newImageUrl) const;
};

struct Tax {
  QString id;
  QString branchId;
  QString name;
  double rate = 0;  // percent
  bool isActive = true;
  static Tax fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
};

struct TaxGroupMember {
  QString taxId;
  int sortOrder = 0;
  std::optional<Tax> tax;
  static TaxGroupMember fromJson(const QJsonObject& o);
  QJsonObject toJson() const;  // the embedded tax is not written
};

struct TaxGroup {
  QString id;
  QString branchId;
  QString name;
  bool isActive = true;
  QList<TaxGroupMember> taxes;
  static TaxGroup fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  // Sum of the rates of the members whose tax is present and active.
  double totalRate() const;
};

struct StockMovement {
  QString id;
  QString type;  // SALE, RETURN, PURCHASE, ADJUSTMENT, TRANSFER_IN, TRANSFER_OUT
  qint64 quantity = 0;
  qint64 stockAfter = 0;
  QDateTime createdAt;
  std::optional<QString> reason;
  std::optional<QString> note;
  std::optional<QString> reference;
  std::optional<QString> staffName;
  std::optional<QString> variantName;
  static StockMovement fromJson(const QJsonObject& o);
  QString label() const;
};

// The stock adjustment reasons and their labels; none for another text.
std::optional<QString> stockAdjustReasonLabel(const QString& wireValue);

// What the product screens offer the signed-in staff member; the server checks
// every request on its own. Without a session, or with no permission list,
// everything is allowed; an allowing entry outweighs a denying one.
// What a staff member (the signed-in one, `AppServices::currentStaff()`) may do
// with products; nobody signed in, or a member without a permission list, may
// do everything (the server still decides every change).
class ProductPermissions {
 public:
  static bool canCreateProduct(const std::optional<AppUser>& staff);
  static bool canUpdateProduct(const std::optional<AppUser>& staff);
  static bool canDeleteProduct(const std::optional<AppUser>& staff);
  static bool canImportProducts(const std::optional<AppUser>& staff);
  static bool canUpdateVariant(const std::optional<AppUser>& staff);
  // Adding, editing and deleting categories: the server's "categories.write".
  static bool canWriteCategories(const std::optional<AppUser>& staff);
  // error.message, else message, else the fallback.
  static QString extractErrorMessage(const std::optional<QJsonValue>& reply, const QString& fallback);
  static bool isSuccessResponse(const std::optional<QJsonValue>& reply);
  static bool isAllowed(const std::optional<AppUser>& staff, const QStringList& keys, bool allowWhenMissing = true);
};

struct MeasureUnit {
  QString unitName;
  QString symbol;
};
const QList<MeasureUnit>& measureUnits();

}  // namespace rv
