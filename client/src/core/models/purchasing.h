#pragma once
// Stock purchases from vendors. The client makes these records itself (ids are
// ULIDs) and sends them whole; amounts are integer minor units, quantities and
// tax rates reals. Line and purchase taxes are computed exactly on the
// decimal value of the quantity and the rate, rounded half away from zero.
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace rv {

enum class PurchaseStatus { pending, received, cancelled };
QString purchaseStatusName(PurchaseStatus s);

struct Vendor {
  QString id;
  QString name;
  QString contactPerson;
  QString phone;
  QString email;
  QString address;
  QString taxNumber;
  QString notes;
  QDateTime createdAt;
  bool isActive = true;

  static Vendor create(const QString& address, const QString& contactPerson, const QString& email, const QString& name,
                       const QString& notes, const QString& phone, const QString& taxNumber);
  static Vendor fromMap(const QJsonObject& o);  // id, name and phone must be texts
  QJsonObject toMap() const;
};

struct PurchaseItem {
  QString productId;
  QString productName;
  double quantity = 0;
  qint64 unitPrice = 0;
  double taxRate = 0;  // percent
  qint64 taxAmount = 0;
  qint64 total = 0;

  static PurchaseItem create(const QString& productId, const QString& productName, qint64 unitPrice, double quantity,
                             double taxRate);
  qint64 subtotal() const;
  static PurchaseItem fromMap(const QJsonObject& o);
  QJsonObject toMap() const;
};

// The line taxes plus the purchase-wide rate applied to the subtotal.
qint64 purchaseTaxAmount(const QList<PurchaseItem>& items, qint64 subtotal, double taxRate);

struct Purchase {
  QString id;
  QString purchaseNo;
  QString vendorId;
  QString vendorName;
  QList<PurchaseItem> items;
  qint64 subtotal = 0;
  double taxRate = 0;
  qint64 taxAmount = 0;
  qint64 totalAmount = 0;
  QString notes;
  PurchaseStatus status = PurchaseStatus::pending;
  QDateTime createdAt;
  std::optional<QDateTime> receivedAt;
  std::optional<QString> createdBy;

  static Purchase create(const QList<PurchaseItem>& items, const QString& notes, const QString& purchaseNo,
                         const QString& vendorId, const QString& vendorName);
  Purchase recalculate() const;
  static Purchase fromMap(const QJsonObject& o);
  QJsonObject toMap() const;
};

}  // namespace rv
