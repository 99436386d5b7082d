/*
 * Builds vendor and purchase records, reads them from JSON, writes them back and works out their
 * money. A new line gets its tax and total in PurchaseItem::create, and Purchase::create hands the
 * finished lines to recalculate, which sums them into the purchase's own figures. The fromMap
 * readers keep the figures they are given instead of computing them again, and throw
 * RecordFormatError when a required value is missing or of the wrong kind. After a change to the
 * lines or the rate, recalculate must be called and its returned copy kept.
 */
#include "models/purchasing.h"

#include <QJsonArray>

#include "models/record_json.h"
#include "utils/json.h"
#include "utils/money.h"
#include "utils/ulid.h"

namespace rv {

namespace {

// strictText already throws for another JSON kind, so the check here adds only the absent and null
// cases. An empty text passes.
QString requiredText(const QJsonObject& o, const char* key) {
  const auto t = rec::strictText(o.value(QLatin1String(key)), key);
  if (!t) throw RecordFormatError(QStringLiteral("%1 is required").arg(QLatin1String(key)));
  return *t;
}

QDateTime requiredDate(const QJsonObject& o, const char* key) {
  const auto d = json::parseIsoDate(requiredText(o, key));
  if (!d) throw RecordFormatError(QStringLiteral("%1 is not a date").arg(QLatin1String(key)));
  return *d;
}

// Computes amount * factor / divisor. With divisor 100 the factor is a percentage: 1000 at 5 gives
// 50. When scaleExactly has no result, the amount counts as 0.
qint64 scaled(qint64 amount, double factor, qint64 divisor) {
  return scaleExactly(amount, factor, divisor).value_or(0);
}

}  // namespace

// These words are what toMap writes and Purchase::fromMap compares against, so a new or renamed
// status has to change in both places.
QString purchaseStatusName(PurchaseStatus s) {
  switch (s) {
    case PurchaseStatus::pending: return QStringLiteral("pending");
    case PurchaseStatus::received: return QStringLiteral("received");
    case PurchaseStatus::cancelled: return QStringLiteral("cancelled");
  }
  // Reached only by a value outside the enumerators.
  return {};
}

// The parameters run alphabetically while the braces below follow the field order of Vendor.
// Nearly all are texts, so a swapped pair still compiles and must be checked by eye.
Vendor Vendor::create(const QString& address, const QString& contactPerson, const QString& email, const QString& name,
                      const QString& notes, const QString& phone, const QString& taxNumber) {
  return {uuid(), name, contactPerson, phone, email, address, taxNumber, notes, QDateTime::currentDateTime(), true};
}

Vendor Vendor::fromMap(const QJsonObject& o) {
  Vendor v;
  v.id = requiredText(o, "id");
  v.name = requiredText(o, "name");
  v.phone = requiredText(o, "phone");
  v.contactPerson = rec::strictText(o.value(u"contactPerson"), "contactPerson").value_or(QString());
  v.email = rec::strictText(o.value(u"email"), "email").value_or(QString());
  v.address = rec::strictText(o.value(u"address"), "address").value_or(QString());
  v.taxNumber = rec::strictText(o.value(u"taxNumber"), "taxNumber").value_or(QString());
  v.notes = rec::strictText(o.value(u"notes"), "notes").value_or(QString());
  // A vendor without a readable creation time does not read at all, while the optional texts above
  // fall back to empty and a missing isActive to true.
  v.createdAt = requiredDate(o, "createdAt");
  v.isActive = rec::strictBool(o.value(u"isActive"), "isActive").value_or(true);
  return v;
}

QJsonObject Vendor::toMap() const {
  QJsonObject o;
  o[QStringLiteral("id")] = id;
  o[QStringLiteral("name")] = name;
  o[QStringLiteral("contactPerson")] = contactPerson;
  o[QStringLiteral("phone")] = phone;
  o[QStringLiteral("email")] = email;
  o[QStringLiteral("address")] = address;
  o[QStringLiteral("taxNumber")] = taxNumber;
  o[QStringLiteral("notes")] = notes;
  o[QStringLiteral("createdAt")] = rec::isoText(createdAt);
  o[QStringLiteral("isActive")] = isActive;
  return o;
}

// Unit price 250, quantity 3 and rate 10 give a subtotal of 750, tax of 75 and a total of 825.
PurchaseItem PurchaseItem::create(const QString& productId, const QString& productName, qint64 unitPrice,
                                  double quantity, double taxRate) {
  // Tax and total start at 0 because subtotal() needs the price and quantity already in place.
  PurchaseItem i{productId, productName, quantity, unitPrice, taxRate, 0, 0};
  const qint64 sub = i.subtotal();
  i.taxAmount = scaled(sub, taxRate, 100);
  i.total = sub + i.taxAmount;
  return i;
}

// Before tax, and worked out on each call, so it follows a changed price or quantity while the
// stored taxAmount and total do not.
qint64 PurchaseItem::subtotal() const { return multiplyByQuantity(unitPrice, quantity); }

PurchaseItem PurchaseItem::fromMap(const QJsonObject& o) {
  PurchaseItem i;
  i.productId = requiredText(o, "productId");
  i.productName = requiredText(o, "productName");
  const auto q = rec::strictReal(o.value(u"quantity"), "quantity");
  // Quantity has no default, unlike the price, rate and amounts below, which read as 0 when
  // absent.
  if (!q) throw RecordFormatError(QStringLiteral("quantity is required"));
  i.quantity = *q;
  i.unitPrice = rec::strictIntNearest(o.value(u"unitPrice"), "unitPrice").value_or(0);
  i.taxRate = rec::strictReal(o.value(u"taxRate"), "taxRate").value_or(0);
  i.taxAmount = rec::strictIntNearest(o.value(u"taxAmount"), "taxAmount").value_or(0);
  i.total = rec::strictIntNearest(o.value(u"total"), "total").value_or(0);
  return i;
}

QJsonObject PurchaseItem::toMap() const {
  QJsonObject o;
  o[QStringLiteral("productId")] = productId;
  o[QStringLiteral("productName")] = productName;
  o[QStringLiteral("quantity")] = quantity;
  o[QStringLiteral("unitPrice")] = unitPrice;
  o[QStringLiteral("taxRate")] = taxRate;
  o[QStringLiteral("taxAmount")] = taxAmount;
  o[QStringLiteral("total")] = total;
  return o;
}

// The purchase-wide rate works on the subtotal before line taxes, so it adds to them and does not
// tax them again. Line taxes of 75 and 20 with a subtotal of 1000 and a rate of 5 give 95 + 50 =
// 145.
qint64 purchaseTaxAmount(const QList<PurchaseItem>& items, qint64 subtotal, double taxRate) {
  qint64 sum = 0;
  for (const auto& i : items) sum += i.taxAmount;
  return sum + scaled(subtotal, taxRate, 100);
}

Purchase Purchase::create(const QList<PurchaseItem>& items, const QString& notes, const QString& purchaseNo,
                          const QString& vendorId, const QString& vendorName) {
  Purchase p;
  p.id = uuid();
  p.purchaseNo = purchaseNo;
  p.vendorId = vendorId;
  p.vendorName = vendorName;
  p.items = items;
  p.notes = notes;
  p.createdAt = QDateTime::currentDateTime();
  // The purchase-wide rate is still 0 here, so the first totals hold only the lines' own taxes.
  return p.recalculate();
}

// Leaves this purchase untouched and returns the updated copy. Line subtotals are computed afresh,
// but line taxes are taken as stored, so a line whose price, quantity or rate changed needs a new
// PurchaseItem::create first.
Purchase Purchase::recalculate() const {
  Purchase p = *this;
  p.subtotal = 0;
  for (const auto& i : items) p.subtotal += i.subtotal();
  // Needs the finished subtotal, and the total below needs this tax, so the order of the three
  // steps matters.
  p.taxAmount = purchaseTaxAmount(items, p.subtotal, taxRate);
  p.totalAmount = p.subtotal + p.taxAmount;
  return p;
}

Purchase Purchase::fromMap(const QJsonObject& o) {
  Purchase p;
  p.id = requiredText(o, "id");
  p.purchaseNo = requiredText(o, "purchaseNo");
  p.vendorId = requiredText(o, "vendorId");
  p.vendorName = requiredText(o, "vendorName");
  for (const auto& e : rec::strictList(o.value(u"items"), "items")) {
    // One bad line fails the whole purchase; an absent or null list gives a purchase without
    // lines.
    if (!e.isObject()) throw RecordFormatError(QStringLiteral("a purchase line must be an object"));
    p.items.append(PurchaseItem::fromMap(e.toObject()));
  }
  p.subtotal = rec::strictIntNearest(o.value(u"subtotal"), "subtotal").value_or(0);
  p.taxRate = rec::strictReal(o.value(u"taxRate"), "taxRate").value_or(0);
  p.taxAmount = rec::strictIntNearest(o.value(u"taxAmount"), "taxAmount").value_or(0);
  p.totalAmount = rec::strictIntNearest(o.value(u"totalAmount"), "totalAmount").value_or(0);
  p.notes = rec::strictText(o.value(u"notes"), "notes").value_or(QString());
  // Read tolerantly, unlike the other fields: an absent or unknown status becomes pending instead
  // of failing the read.
  const QString status = rec::text(o.value(u"status"));
  p.status = status == u"received"    ? PurchaseStatus::received
             : status == u"cancelled" ? PurchaseStatus::cancelled
                                      : PurchaseStatus::pending;
  p.createdAt = requiredDate(o, "createdAt");
  // The guard lets an absent or null time stay empty, since requiredDate would throw for it. A
  // time that is present but unreadable still throws.
  if (rec::present(o.value(u"receivedAt"))) p.receivedAt = requiredDate(o, "receivedAt");
  p.createdBy = rec::strictText(o.value(u"createdBy"), "createdBy");
  return p;
}

QJsonObject Purchase::toMap() const {
  QJsonObject o;
  QJsonArray lines;
  for (const auto& i : items) lines.append(i.toMap());
  o[QStringLiteral("id")] = id;
  o[QStringLiteral("purchaseNo")] = purchaseNo;
  o[QStringLiteral("vendorId")] = vendorId;
  o[QStringLiteral("vendorName")] = vendorName;
  o[QStringLiteral("items")] = lines;
  o[QStringLiteral("subtotal")] = subtotal;
  o[QStringLiteral("taxRate")] = taxRate;
  o[QStringLiteral("taxAmount")] = taxAmount;
  o[QStringLiteral("totalAmount")] = totalAmount;
  o[QStringLiteral("notes")] = notes;
  o[QStringLiteral("status")] = purchaseStatusName(status);
  o[QStringLiteral("createdAt")] = rec::isoText(createdAt);
  // An unset time or creator is written as an explicit null, which fromMap reads back as none.
  o[QStringLiteral("receivedAt")] = rec::isoOrNull(receivedAt);
  o[QStringLiteral("createdBy")] = rec::orNull(createdBy);
  return o;
}

}  // namespace rv
