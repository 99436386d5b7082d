#pragma once
// Vendors and stock purchases: the API clients and the in-memory stores the
// purchase screens read (search, sorting, the next purchase number, receiving
// a purchase, monthly figures). The server holds the data; a store reloads
// after every write. A load without an answer raises and leaves the store as
// it was: "no answer" never empties a list.
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

#include "models/purchasing.h"
#include "posapi/api_reply.h"
#include "posapi/cache_invalidation.h"
#include "utils/task.h"

namespace rv {

class PosVendors {
 public:
  explicit PosVendors(ApiTransport& transport) : transport_(transport) {}
  Task<QList<Vendor>> getAllVendors();
  Task<Vendor> addVendor(QJsonObject body);
  Task<Vendor> updateVendor(QString id, QJsonObject body);

 private:
  ApiTransport& transport_;
};

class PosPurchases {
 public:
  explicit PosPurchases(ApiTransport& transport, CacheInvalidation* caches = nullptr)
      : transport_(transport), caches_(caches) {}
  Task<QList<Purchase>> getAllPurchases();
  Task<Purchase> addPurchase(QJsonObject body);
  Task<Purchase> updatePurchase(QString id, QJsonObject body);

 private:
  ApiTransport& transport_;
  CacheInvalidation* caches_;
};

class VendorDB : public QObject {
  Q_OBJECT
 public:
  explicit VendorDB(PosVendors& api, QObject* parent = nullptr) : QObject(parent), api_(api) {}
  Task<void> refresh();
  QList<Vendor> getAllVendors() const;  // active ones, in the server's order
  QList<Vendor> getVendorsSorted() const;
  std::optional<Vendor> getVendor(const QString& id) const;
  QList<Vendor> searchVendors(const QString& query) const;
  bool vendorNameExists(const QString& name, const std::optional<QString>& vendorId = std::nullopt) const;
  Task<void> addVendor(Vendor vendor);
  Task<void> updateVendor(Vendor vendor);
  Task<void> deleteVendor(QString id);
  void setVendors(QList<Vendor> vendors);

 signals:
  void changed();

 private:
  PosVendors& api_;
  QList<Vendor> vendors_;
};

struct PurchaseMonthStatistics {
  qint64 totalPurchases = 0, pendingCount = 0, receivedCount = 0, cancelledCount = 0;
  qint64 totalAmount = 0, pendingAmount = 0, receivedAmount = 0;
};

class PurchaseDB : public QObject {
  Q_OBJECT
 public:
  explicit PurchaseDB(PosPurchases& api, QObject* parent = nullptr) : QObject(parent), api_(api) {}
  Task<void> refresh();
  QList<Purchase> getAllPurchases() const;  // newest first
  std::optional<Purchase> getPurchase(const QString& id) const;
  // "PO-yyyyMMdd-NNN": one more than today's numbers in the store.
  QString generatePurchaseNo(const QDate& today = QDate::currentDate()) const;
  Task<void> addPurchase(Purchase purchase);
  Task<void> updatePurchase(Purchase purchase);
  // Raises GeneralError for an unknown or cancelled purchase.
  Task<void> markAsReceived(QString id);
  QList<Purchase> getPurchasesByDateRange(const QDate& start, const QDate& end) const;
  QList<Purchase> getPurchasesByMonth(const QDate& date) const;
  PurchaseMonthStatistics getStatisticsByMonth(const QDate& date) const;
  void setPurchases(QList<Purchase> purchases);

 signals:
  void changed();

 private:
  PosPurchases& api_;
  QList<Purchase> purchases_;
};

}  // namespace rv
