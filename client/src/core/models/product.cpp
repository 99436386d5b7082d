/*
 * Turns catalogue JSON into product, size, category, tax and stock movement records and writes
 * most of them back, with display, stock and permission rules beside them. Parsing a product
 * builds its sizes first, then copies the default size's barcode and stock figures into the
 * product's metadata, and the resolved getters, the low stock test and the product's own JSON all
 * read those copies. Products and categories raise RecordFormatError on a malformed add-on, size
 * or missing category name, while tax groups and stock movements fall back to plain defaults.
 * Permission checks share one matcher that compares a staff member's entries with a list of
 * accepted keys.
 */
#include "models/product.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QThread>
#include <QJsonDocument>

#include "db/main_db.h"
#include "utils/json.h"
#include "utils/money.h"

namespace rv {

std::optional<qint64> configuredLicenseId() {
  // The boxes belong to the UI thread: a record built on a parsing worker gets
  // its account from the parser (see parseProductListBody), never from a box.
  const QCoreApplication* app = QCoreApplication::instance();
  // The tests run left to right: the application pointer is checked before its thread is asked
  // for, and the database is consulted only once the caller is known to be on the UI thread. When
  // one of them fails the caller gets none rather than a guessed account.
  if (!app || QThread::currentThread() != app->thread() || !DB::isOpen()) return std::nullopt;
  return MainDB::licenseNumber();
}

namespace {

using rec::first;

// None when the field holds no text. Most callers assign only a value that is there, so a record
// without a date keeps the one it was created with; a category's deletedAt takes the none as it
// is.
std::optional<QDateTime> strictDate(const QJsonValue& v, const char* what) {
  const auto t = rec::strictText(v, what);
  if (!t) return std::nullopt;
  return json::parseIsoDate(*t);
}

// An object, or the JSON text of one; anything else none.
std::optional<QJsonObject> parseMetadata(const QJsonValue& v) {
  // Serves both a product's metadata and a size's inventory. Blank text, text that does not parse
  // and JSON text of an array all give none, so bad metadata does not stop the product from
  // loading.
  if (v.isObject()) return v.toObject();
  if (v.isString() && !v.toString().trimmed().isEmpty()) {
    const auto parsed = json::parse(v.toString().toUtf8());
    if (parsed && parsed->isObject()) return parsed->toObject();
  }
  return std::nullopt;
}

// The first marked size wins when several are marked. The pointer leads into the caller's list, so
// it must not outlive that list or a change to it.
const POSProductVariant* markedDefault(const QList<POSProductVariant>& variants) {
  for (const auto& v : variants)
    if (v.isDefault) return &v;
  return nullptr;
}

// The default size's barcode and stock figures copied into the metadata, so
// lists read them from the product alone. A non-blank metadata barcode wins.
QJsonObject withInventoryMetadata(const std::optional<QJsonObject>& metadata,
                                  const QList<POSProductVariant>& variants) {
  QJsonObject m = metadata.value_or(QJsonObject());
  const POSProductVariant* v = markedDefault(variants);
  // The same order as defaultVariant: the marked size, else the first. With no sizes at all the
  // JSON below stays empty and the metadata comes back as it was.
  if (!v && !variants.isEmpty()) v = &variants.first();
  const QJsonObject j = v ? v->toJson() : QJsonObject();
  const QString b = rec::text(j.value(u"barcode")).trimmed();
  // Here the metadata wins and the size only fills a gap; for the stock figures below it is the
  // other way round.
  if (rec::text(m.value(u"barcode")).trimmed().isEmpty() && !b.isEmpty()) m[QStringLiteral("barcode")] = b;
  const QJsonValue inv = j.value(u"inventory");
  // Without an inventory object no zeros are written either; the getters still answer 0, because
  // metadataInt reads a missing key as 0.
  if (!inv.isObject()) return m;
  const QJsonObject io = inv.toObject();
  // The size's figure overrides the metadata, an absent one leaves the metadata's, and 0 fills in
  // when neither has it. With inventory {stock: 5} and metadata {stock: 9, minStockAlert: 2} the
  // result is stock 5 and minStockAlert 2.
  for (const char* key : {"stock", "minStockAlert"}) {
    const QString k = QLatin1String(key);
    if (rec::present(io.value(k))) m[k] = io.value(k);
    else if (!rec::present(m.value(k))) m[k] = 0;
  }
  return m;
}

// The whole text must be an integer: "12" gives 12, while "12.5", "abc" or a missing key gives 0.
// Callers therefore cannot tell an unreadable figure from a real zero.
qint64 metadataInt(const QJsonObject& m, const char* key) {
  bool ok = false;
  const qint64 n = rec::text(m.value(QLatin1String(key))).toLongLong(&ok);
  return ok ? n : 0;
}

}  // namespace

// Keys are looked up in camelCase, then snake_case, so both spellings of the server's JSON load.
// Prices stay optional: a price that was not sent remains none and is written back as null, not as
// 0.
POSProductVariant POSProductVariant::fromJson(const QJsonObject& o) {
  POSProductVariant v;
  v.id = rec::strictText(o.value(u"id"), "variant id");
  // Assigned only when the JSON carries an account, so that a missing key does not wipe the value
  // the new record started with.
  if (const auto lic = rec::strictIntCut(first(o, {u"licenseId", u"license_id"}), "licenseId")) v.licenseId = lic;
  v.productId = rec::strictText(first(o, {u"productId", u"product_id"}), "productId");
  v.name = rec::strictText(o.value(u"name"), "variant name").value_or(QString());
  v.barcode = rec::optText(o.value(u"barcode"));
  v.sellingPrice = rec::strictIntNearest(first(o, {u"sellingPrice", u"selling_price"}), "sellingPrice");
  v.costPrice = rec::strictIntNearest(first(o, {u"costPrice", u"cost_price"}), "costPrice");
  v.wholesalePrice = rec::strictIntNearest(first(o, {u"wholesalePrice", u"wholesale_price"}), "wholesalePrice");
  v.discountPrice = rec::strictIntNearest(first(o, {u"discountPrice", u"discount_price"}), "discountPrice");
  // A size without flags counts as active but not as the default.
  v.isActive = rec::strictBool(first(o, {u"isActive", u"is_active"}), "isActive").value_or(true);
  v.isDefault = rec::strictBool(first(o, {u"isDefault", u"is_default"}), "isDefault").value_or(false);
  v.unit = rec::strictText(o.value(u"unit"), "unit");
  v.inventory = parseMetadata(o.value(u"inventory"));
  if (const auto t = strictDate(first(o, {u"createdAt", u"created_at"}), "createdAt")) v.createdAt = *t;
  if (const auto t = strictDate(first(o, {u"updatedAt", u"updated_at"}), "updatedAt")) v.updatedAt = *t;
  return v;
}

// Writes the camelCase names that fromJson tries first, so the output can be read back.
// withInventoryMetadata also takes "barcode" and "inventory" from this object; renaming either key
// here would silently stop the copy into the product's metadata.
QJsonObject POSProductVariant::toJson() const {
  QJsonObject o;
  o[QStringLiteral("id")] = rec::orNull(id);
  o[QStringLiteral("licenseId")] = rec::orNull(licenseId);
  o[QStringLiteral("productId")] = rec::orNull(productId);
  o[QStringLiteral("name")] = name;
  o[QStringLiteral("barcode")] = rec::orNull(barcode);
  o[QStringLiteral("sellingPrice")] = rec::orNull(sellingPrice);
  o[QStringLiteral("costPrice")] = rec::orNull(costPrice);
  o[QStringLiteral("wholesalePrice")] = rec::orNull(wholesalePrice);
  o[QStringLiteral("discountPrice")] = rec::orNull(discountPrice);
  o[QStringLiteral("isActive")] = isActive;
  o[QStringLiteral("isDefault")] = isDefault;
  o[QStringLiteral("unit")] = rec::orNull(unit);
  o[QStringLiteral("inventory")] = inventory ? QJsonValue(*inventory) : QJsonValue();
  o[QStringLiteral("createdAt")] = rec::isoText(createdAt);
  o[QStringLiteral("updatedAt")] = rec::isoText(updatedAt);
  return o;
}

POSProduct POSProduct::fromJson(const QJsonObject& o) {
  POSProduct p;
  const QJsonValue variants = first(o, {u"productVariants", u"product_variants"});
  // An array settles the matter even when it is empty: the flat price is then not looked at and
  // the product has no sizes.
  if (variants.isArray()) {
    for (const auto& e : variants.toArray()) {
      if (!e.isObject()) throw RecordFormatError(QStringLiteral("a product size must be an object"));
      p.productVariants.append(POSProductVariant::fromJson(e.toObject()));
    }
  } else if (rec::present(o.value(u"price")) || rec::present(o.value(u"selling_price"))) {
    // The older flat shape: one price for the whole product.
    std::optional<qint64> price;
    // "price" is tried first; "selling_price" counts only while no amount has been found. If
    // neither gives one, the size is priced 0.
    for (const char* key : {"price", "selling_price"}) {
      const QJsonValue v = o.value(QLatin1String(key));
      if (!price && rec::present(v)) price = exactMinorUnits(json::textOf(v).trimmed());
    }
    // The flat price becomes a single size marked as default, so the rest of the code meets one
    // shape only. Its stored name is the one isDefaultSizeName recognises, which is why it shows
    // as "Regular" and stays off order lines.
    POSProductVariant v;
    v.name = QStringLiteral("Default");
    v.sellingPrice = price.value_or(0);
    v.isDefault = true;
    p.productVariants.append(v);
  }
  // Must follow the sizes: the barcode and stock figures are copied from them at this point. Later
  // changes to productVariants do not reach the metadata by themselves.
  p.metadata = withInventoryMetadata(parseMetadata(o.value(u"metadata")), p.productVariants);
  p.id = rec::strictText(o.value(u"id"), "product id");
  if (const auto lic = rec::strictIntCut(first(o, {u"licenseId", u"license_id"}), "licenseId")) p.licenseId = lic;
  p.categoryId = rec::strictText(first(o, {u"categoryId", u"category_id"}), "categoryId");
  p.name = rec::strictText(o.value(u"name"), "product name").value_or(QString());
  p.imageUrl = rec::strictText(first(o, {u"imageUrl", u"image_url"}), "imageUrl");
  // A product without a mode gets "inherit", which tracksStock resolves with the shop's setting.
  p.inventoryMode = rec::text(o.value(u"inventoryMode"), QStringLiteral("inherit"));
  p.isActive = rec::strictBool(first(o, {u"isActive", u"is_active"}), "isActive").value_or(true);
  p.isFavorite = rec::strictBool(first(o, {u"isFavorite", u"is_favorite"}), "isFavorite").value_or(false);
  p.usageCount = rec::strictIntCut(first(o, {u"usageCount", u"usage_count"}), "usageCount").value_or(0);
  p.isVeg = rec::strictBool(first(o, {u"isVeg", u"is_veg"}), "isVeg").value_or(false);
  p.taxGroupId = rec::optText(first(o, {u"taxGroupId", u"tax_group_id"}));
  if (const auto t = strictDate(first(o, {u"createdAt", u"created_at"}), "createdAt")) p.createdAt = *t;
  if (const auto t = strictDate(first(o, {u"updatedAt", u"updated_at"}), "updatedAt")) p.updatedAt = *t;
  const QJsonValue addons = first(o, {u"productAddons", u"product_addons"});
  // Add-ons that are not an array are passed over and leave the list empty, but an entry that is
  // not an object rejects the whole product, as it does for sizes.
  if (addons.isArray()) {
    for (const auto& e : addons.toArray()) {
      if (!e.isObject()) throw RecordFormatError(QStringLiteral("a product add-on must be an object"));
      p.productAddons.append(POSProductAddon::fromJson(e.toObject()));
    }
  }
  return p;
}

QJsonObject POSProduct::toJson() const {
  // Only a size marked as default supplies price, costPrice and unit; without a mark they go out
  // as null. There is no fallback to the first size here, unlike in defaultVariant.
  const POSProductVariant* d = markedDefault(productVariants);
  QJsonObject o;
  o[QStringLiteral("id")] = rec::orNull(id);
  o[QStringLiteral("licenseId")] = rec::orNull(licenseId);
  o[QStringLiteral("categoryId")] = rec::orNull(categoryId);
  o[QStringLiteral("name")] = name;
  o[QStringLiteral("imageUrl")] = rec::orNull(imageUrl);
  o[QStringLiteral("inventoryMode")] = inventoryMode;
  o[QStringLiteral("isActive")] = isActive;
  o[QStringLiteral("isFavorite")] = isFavorite;
  o[QStringLiteral("usageCount")] = usageCount;
  o[QStringLiteral("isVeg")] = isVeg;
  o[QStringLiteral("taxGroupId")] = rec::orNull(taxGroupId);
  o[QStringLiteral("metadata")] = metadata;
  o[QStringLiteral("price")] = d ? rec::orNull(d->sellingPrice) : QJsonValue();
  // The top-level stock, alert and barcode are conveniences derived from the metadata. fromJson
  // does not read them back; it works from "metadata" and "productVariants".
  o[QStringLiteral("stock")] = resolvedStockQuantity();
  o[QStringLiteral("minStockAlert")] = resolvedMinStockAlert();
  o[QStringLiteral("barcode")] = resolvedBarcode();
  o[QStringLiteral("costPrice")] = d ? rec::orNull(d->costPrice) : QJsonValue();
  o[QStringLiteral("unit")] = d ? rec::orNull(d->unit) : QJsonValue();
  o[QStringLiteral("createdAt")] = rec::isoText(createdAt);
  o[QStringLiteral("updatedAt")] = rec::isoText(updatedAt);
  QJsonArray vs, as;
  for (const auto& v : productVariants) vs.append(v.toJson());
  // Add-ons go out as the JSON they hold in raw, not rebuilt field by field.
  for (const auto& a : productAddons) as.append(a.raw);
  o[QStringLiteral("productVariants")] = vs;
  o[QStringLiteral("productAddons")] = as;
  return o;
}

// Surrounding spaces and letter case do not matter: " DEFAULT " matches, "Default size" does not.
bool isDefaultSizeName(const QString& storedName) {
  return storedName.trimmed().compare(QLatin1String("default"), Qt::CaseInsensitive) == 0;
}

// For places that must name every size. Only the default's name is replaced; other names come back
// exactly as stored, spaces included.
QString shownSizeName(const QString& storedName) {
  return isDefaultSizeName(storedName) ? QStringLiteral("Regular") : storedName;
}

// For order lines, where the default size needs no mention: empty for no size, a blank name or the
// default, else the trimmed name.
QString lineSizeName(const std::optional<QString>& storedName) {
  const QString name = storedName.value_or(QString()).trimmed();
  return isDefaultSizeName(name) ? QString() : name;
}

// Avoids saying the size twice: "Pizza Large" with size "Large" gives nothing, "Pizza" gives
// "Large". The match is case-sensitive, so "Pizza large" still gets "Large". An empty size is
// contained in any name and also ends up empty.
QString sizeUnderLineName(const QString& lineName, const std::optional<QString>& storedName) {
  const QString size = lineSizeName(storedName);
  return lineName.contains(size) ? QString() : size;
}

QString POSProduct::resolvedBarcode() const { return rec::text(metadata.value(u"barcode")).trimmed(); }
qint64 POSProduct::resolvedStockQuantity() const { return metadataInt(metadata, "stock"); }
qint64 POSProduct::resolvedMinStockAlert() const { return metadataInt(metadata, "minStockAlert"); }

// The product's own address comes first, then the metadata's under either spelling. Blank values
// are skipped at each step, and an empty string means there is no picture.
QString POSProduct::resolvedImageUrl() const {
  if (imageUrl && !imageUrl->trimmed().isEmpty()) return imageUrl->trimmed();
  for (const char* key : {"image_url", "imageUrl"}) {
    const QString t = rec::text(metadata.value(QLatin1String(key))).trimmed();
    if (!t.isEmpty()) return t;
  }
  return {};
}

// Returns a copy, so changing it does not change the product. None only when the product has no
// sizes.
std::optional<POSProductVariant> POSProduct::defaultVariant() const {
  if (const auto* d = markedDefault(productVariants)) return *d;
  if (!productVariants.isEmpty()) return productVariants.first();
  return std::nullopt;
}

// An alert level of 0 or less switches the warning off. Reaching the level already counts: with an
// alert of 5, stock 5 is low and 6 is not. The shop's tracking setting plays no part here;
// tracksStock answers that.
bool POSProduct::isLowStock() const {
  return inventoryMode != u"ignore" && resolvedMinStockAlert() > 0 &&
         resolvedStockQuantity() <= resolvedMinStockAlert();
}

// "track" and "ignore" override the shop; "inherit", and any other text, follows the shop's
// setting.
bool POSProduct::tracksStock(bool shopTracksByDefault) const {
  if (inventoryMode == u"track") return true;
  if (inventoryMode == u"ignore") return false;
  return shopTracksByDefault;
}

// Reads snake_case before camelCase, the reverse of products, which matters only if both are
// present. The name is the one field whose absence raises an error here.
POSCategory POSCategory::fromJson(const QJsonObject& o) {
  POSCategory c;
  c.id = rec::strictText(o.value(u"id"), "category id");
  if (const auto lic = rec::strictIntCut(first(o, {u"license_id", u"licenseId"}), "licenseId")) c.licenseId = lic;
  c.parentId = rec::strictText(first(o, {u"parent_id", u"parentId"}), "parentId");
  const auto name = rec::strictText(o.value(u"name"), "category name");
  if (!name) throw RecordFormatError(QStringLiteral("a category needs a name"));
  c.name = *name;
  c.imageUrl = rec::strictText(first(o, {u"image_url", u"imageUrl"}), "imageUrl");
  c.description = rec::strictText(o.value(u"description"), "description");
  // Unlike products and sizes, a category without the flag counts as inactive.
  c.isActive = rec::strictBool(first(o, {u"is_active", u"isActive"}), "isActive").value_or(false);
  c.displayOrder = rec::strictIntCut(first(o, {u"display_order", u"displayOrder"}), "displayOrder").value_or(0);
  c.usageCount = rec::strictIntCut(first(o, {u"usage_count", u"usageCount"}), "usageCount").value_or(0);
  c.productsCount = rec::strictIntCut(first(o, {u"products_count", u"productsCount"}), "productsCount").value_or(0);
  c.printer = rec::strictText(o.value(u"printer"), "printer");
  // Only a real object is taken; JSON text, which a product's metadata accepts, becomes an empty
  // object here.
  c.metadata = o.value(u"metadata").toObject();
  if (const auto t = strictDate(first(o, {u"created_at", u"createdAt"}), "createdAt")) c.createdAt = *t;
  if (const auto t = strictDate(first(o, {u"updated_at", u"updatedAt"}), "updatedAt")) c.updatedAt = *t;
  c.deletedAt = strictDate(first(o, {u"deleted_at", u"deletedAt"}), "deletedAt");
  return c;
}

QJsonObject POSCategory::toJson() const {
  QJsonObject o;
  o[QStringLiteral("id")] = rec::orNull(id);
  o[QStringLiteral("licenseId")] = rec::orNull(licenseId);
  o[QStringLiteral("parentId")] = rec::orNull(parentId);
  o[QStringLiteral("name")] = name;
  o[QStringLiteral("imageUrl")] = rec::orNull(imageUrl);
  o[QStringLiteral("description")] = rec::orNull(description);
  o[QStringLiteral("isActive")] = isActive;
  o[QStringLiteral("displayOrder")] = displayOrder;
  o[QStringLiteral("usageCount")] = usageCount;
  o[QStringLiteral("productsCount")] = productsCount;
  o[QStringLiteral("printer")] = rec::orNull(printer);
  // Sent only when set, so ordinary saves do not carry the key. fromJson does not read it: it is
  // an instruction for one save and not part of the stored category.
  if (clearPrinter) o[QStringLiteral("clearPrinter")] = true;
  o[QStringLiteral("metadata")] = metadata;
  o[QStringLiteral("createdAt")] = rec::isoText(createdAt);
  o[QStringLiteral("updatedAt")] = rec::isoText(updatedAt);
  o[QStringLiteral("deletedAt")] = rec::isoOrNull(deletedAt);
  return o;
}

POSCategory POSCategory::copyWith(const QString& newName, const std::optional<QString>& newImageUrl) const {
  POSCategory c = *this;
  c.name = newName;
  // The picture is replaced outright: passing none removes it instead of keeping the old one.
  c.imageUrl = newImageUrl;
  // Reset so that a printer removal requested on this record is not repeated when the copy is
  // saved. The printer itself is kept.
  c.clearPrinter = false;
  return c;
}

Tax Tax::fromJson(const QJsonObject& o) {
  Tax t;
  t.id = rec::text(o.value(u"id"));
  t.branchId = rec::text(first(o, {u"branchId", u"branch_id"}));
  t.name = rec::text(o.value(u"name"));
  t.rate = rec::real(o.value(u"rate"), 0);
  t.isActive = rec::strictBool(first(o, {u"isActive", u"is_active"}), "isActive").value_or(true);
  return t;
}

QJsonObject Tax::toJson() const {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("branchId"), branchId},
          {QStringLiteral("name"), name},
          {QStringLiteral("rate"), rate},
          {QStringLiteral("isActive"), isActive}};
}

// An unreadable sort order becomes 0. The nested tax is filled only when the server sent it as an
// object; otherwise the member knows just the tax's id.
TaxGroupMember TaxGroupMember::fromJson(const QJsonObject& o) {
  TaxGroupMember m;
  m.taxId = rec::text(first(o, {u"taxId", u"tax_id"}));
  bool ok = false;
  const int order = rec::text(first(o, {u"sortOrder", u"sort_order"})).toInt(&ok);
  m.sortOrder = ok ? order : 0;
  const QJsonValue tax = o.value(u"tax");
  if (tax.isObject()) m.tax = Tax::fromJson(tax.toObject());
  return m;
}

// The nested tax is left out, only its id and position travel. A group read back from this JSON
// therefore has a totalRate of 0 until its members carry their taxes again.
QJsonObject TaxGroupMember::toJson() const {
  return {{QStringLiteral("taxId"), taxId}, {QStringLiteral("sortOrder"), sortOrder}};
}

TaxGroup TaxGroup::fromJson(const QJsonObject& o) {
  TaxGroup g;
  g.id = rec::text(o.value(u"id"));
  g.branchId = rec::text(first(o, {u"branchId", u"branch_id"}));
  g.name = rec::text(o.value(u"name"));
  g.isActive = rec::strictBool(first(o, {u"isActive", u"is_active"}), "isActive").value_or(true);
  const QJsonValue taxes = o.value(u"taxes");
  // Entries that are not objects are skipped, where a product would be rejected for a bad size.
  if (taxes.isArray())
    for (const auto& e : taxes.toArray())
      if (e.isObject()) g.taxes.append(TaxGroupMember::fromJson(e.toObject()));
  return g;
}

QJsonObject TaxGroup::toJson() const {
  QJsonArray members;
  for (const auto& m : taxes) members.append(m.toJson());
  return {{QStringLiteral("id"), id},
          {QStringLiteral("branchId"), branchId},
          {QStringLiteral("name"), name},
          {QStringLiteral("isActive"), isActive},
          {QStringLiteral("taxes"), members}};
}

// A plain sum of percentages, without compounding. Members with no tax record or an inactive tax
// add nothing: 5 active, 8 inactive and 2.5 active give 7.5.
double TaxGroup::totalRate() const {
  double sum = 0;
  for (const auto& m : taxes)
    if (m.tax && m.tax->isActive) sum += m.tax->rate;
  return sum;
}

StockMovement StockMovement::fromJson(const QJsonObject& o) {
  StockMovement m;
  m.id = rec::text(o.value(u"id"));
  m.type = rec::text(o.value(u"type"));
  bool ok = false;
  m.quantity = rec::text(o.value(u"quantity")).toLongLong(&ok);
  if (!ok) m.quantity = 0;
  m.stockAfter = rec::text(o.value(u"stockAfter")).toLongLong(&ok);
  if (!ok) m.stockAfter = 0;
  // A movement without a date gets the epoch, so it still has a valid time and falls before all
  // recent ones.
  m.createdAt = rec::date(o.value(u"createdAt")).value_or(QDateTime::fromMSecsSinceEpoch(0).toLocalTime());
  // Blank text becomes none, because label() decides by whether a reason or reference is there at
  // all.
  auto trimmed = [&](const char* key) -> std::optional<QString> {
    const QString t = rec::text(o.value(QLatin1String(key))).trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
  };
  m.reason = trimmed("reason");
  m.note = trimmed("note");
  m.reference = trimmed("reference");
  m.staffName = trimmed("staffName");
  m.variantName = trimmed("variantName");
  return m;
}

// An exact, case-sensitive lookup of the reasons a stock adjustment can carry. An unknown value
// gives none, which lets label() go on to the movement's type.
std::optional<QString> stockAdjustReasonLabel(const QString& wireValue) {
  static const QList<QPair<QString, QString>> kReasons = {{QStringLiteral("recount"), QStringLiteral("Recount")},
                                                          {QStringLiteral("damaged"), QStringLiteral("Damaged")},
                                                          {QStringLiteral("lost"), QStringLiteral("Lost / theft")},
                                                          {QStringLiteral("received"), QStringLiteral("Received")},
                                                          {QStringLiteral("correction"), QStringLiteral("Correction")}};
  for (const auto& [wire, label] : kReasons)
    if (wire == wireValue) return label;
  return std::nullopt;
}

QString StockMovement::label() const {
  // A known reason wins over the type: type "SALE" with reason "damaged" reads "Damaged". An
  // unknown reason is not shown and the type decides.
  if (reason)
    if (const auto l = stockAdjustReasonLabel(*reason)) return *l;
  if (type == u"SALE") return QStringLiteral("Sale");
  if (type == u"RETURN") return QStringLiteral("Return");
  if (type == u"PURCHASE") return QStringLiteral("Purchase");
  if (type == u"TRANSFER_IN") return QStringLiteral("Transfer in");
  if (type == u"TRANSFER_OUT") return QStringLiteral("Transfer out");
  // Reached only by types not named above, so a sale or purchase keeps its own label whatever its
  // reference says.
  if (reference && reference->startsWith(u"product-create:")) return QStringLiteral("Opening stock");
  return QStringLiteral("Adjustment");
}

// With no staff member or an empty permission list the answer is yes. Otherwise one matching entry
// that is not "deny" is enough, wherever it stands in the list; matches that are all "deny"
// refuse, and allowWhenMissing decides when nothing matches. Keys are compared as whole strings,
// so "products.*" matches only an entry spelled that way and is not a pattern.
bool ProductPermissions::isAllowed(const std::optional<AppUser>& staff, const QStringList& keys, bool allowWhenMissing) {
  if (!staff || staff->permissions.isEmpty()) return true;
  bool matched = false;
  for (const auto& p : staff->permissions) {
    if (!keys.contains(p.permissionKey)) continue;
    matched = true;
    if (p.effect != u"deny") return true;
  }
  return matched ? false : allowWhenMissing;
}

bool ProductPermissions::canCreateProduct(const std::optional<AppUser>& staff) {
  return isAllowed(staff, {"products.create", "products.write", "products.manage", "catalog.create", "catalog.write",
                    "catalog.manage", "products.*", "catalog.*"});
}

// Passes false for a missing key: a staff member who has permissions, but none of these, may not
// update. Deleting works the same way, while creating leaves that case to the parameter's default.
bool ProductPermissions::canUpdateProduct(const std::optional<AppUser>& staff) {
  return isAllowed(staff, {"products.update", "products.write", "products.manage", "catalog.update", "catalog.write",
                    "catalog.manage", "products.*", "catalog.*"},
                   false);
}

bool ProductPermissions::canDeleteProduct(const std::optional<AppUser>& staff) {
  return isAllowed(
      staff, {"products.delete", "products.manage", "catalog.delete", "catalog.manage", "products.*", "catalog.*"}, false);
}

// Both checks must pass, so someone whose create permissions are all denied cannot import, even
// with "products.import" granted.
bool ProductPermissions::canImportProducts(const std::optional<AppUser>& staff) {
  return canCreateProduct(staff) && isAllowed(staff, {"products.import", "products.create", "products.write", "products.manage",
                                          "catalog.create", "catalog.write", "catalog.manage", "products.*",
                                          "catalog.*"});
}

// No broader key stands in for this one: "catalog.manage" or "products.*" does not open category
// editing.
bool ProductPermissions::canWriteCategories(const std::optional<AppUser>& staff) {
  return isAllowed(staff, {"categories.write"}, false);
}

bool ProductPermissions::canUpdateVariant(const std::optional<AppUser>& staff) {
  return isAllowed(staff, {"products.variants.update", "variants.update", "products.update", "products.write",
                    "products.manage", "variants.*", "products.*"});
}

// Prefers error.message, then the top-level message, then the fallback. An "error" that is plain
// text instead of an object is passed over.
QString ProductPermissions::extractErrorMessage(const std::optional<QJsonValue>& reply, const QString& fallback) {
  if (!reply || !reply->isObject()) return fallback;
  const QJsonObject o = reply->toObject();
  const QJsonValue error = o.value(u"error");
  if (error.isObject() && rec::present(error.toObject().value(u"message")))
    return json::textOf(error.toObject().value(u"message"));
  if (rec::present(o.value(u"message"))) return json::textOf(o.value(u"message"));
  return fallback;
}

// Only a JSON true counts; the text "true", the number 1, a missing key and no reply at all are
// failures.
bool ProductPermissions::isSuccessResponse(const std::optional<QJsonValue>& reply) {
  return reply && reply->isObject() && reply->toObject().value(u"success") == QJsonValue(true);
}

// Built on the first call and kept, so the returned reference stays usable and callers share one
// list in this order. "pc" is also the unit a new order line starts with.
const QList<MeasureUnit>& measureUnits() {
  static const QList<MeasureUnit> kUnits = {
      {QStringLiteral("Gram"), QStringLiteral("g")},        {QStringLiteral("Kilogram"), QStringLiteral("kg")},
      {QStringLiteral("Milliliter"), QStringLiteral("ml")}, {QStringLiteral("Liter"), QStringLiteral("l")},
      {QStringLiteral("Piece"), QStringLiteral("pc")},      {QStringLiteral("Pack"), QStringLiteral("pack")},
      {QStringLiteral("Bottle"), QStringLiteral("bottle")}};
  return kUnits;
}

}  // namespace rv
