/*
 * Keeps vendors and purchases in two layers. PosVendors and PosPurchases send the requests and
 * turn replies into records through two shared templates; VendorDB and PurchaseDB hold the last
 * fetched list and answer queries from it without a request. Each write goes to the server first
 * and then fetches the whole list again, and replacing the list emits changed(). If the write
 * raises, the held list stays as it was; if only the refresh raises, the server has the change and
 * the held list is still the old one.
 */
#include "posapi/purchasing_store.h"

#include <QJsonArray>

#include <algorithm>

#include "models/record_json.h"
#include "utils/debug_log.h"
#include "utils/errors.h"
#include "utils/json.h"

namespace rv {

namespace {

QString dumpReply(const ApiReply& r) {
  return r.answered ? QString::fromUtf8(json::dump(r.raw)) : QStringLiteral("null");
}

// Separates an empty result from a failure: a failed or missing reply raises PosApiException, null
// data is logged and gives an empty list, and data of another shape raises RecordFormatError. One
// element that is no object fails the whole list.
template <class T>
QList<T> purchasingList(const ApiReply& reply, const QString& fallback, const QString& logPrefix) {
  if (reply.failed) throw PosApiException(reply.messageOr(fallback), reply);
  if (!reply.answered) {
    DebugLog::write(logPrefix + dumpReply(reply));
    throw PosApiException(fallback, reply);
  }
  QList<T> out;
  if (reply.data.isNull() || reply.data.isUndefined()) {
    DebugLog::write(logPrefix + dumpReply(reply));
    return out;
  }
  if (!reply.data.isArray()) throw RecordFormatError(QStringLiteral("the list must be a list"));
  for (const auto& e : reply.data.toArray()) {
    if (!e.isObject()) throw RecordFormatError(QStringLiteral("a list element must be an object"));
    out.append(T::fromMap(e.toObject()));
  }
  return out;
}

// Unlike the list reader, this treats null data as a failure, since a write must bring back its
// record. Callers pass `caches` only for writes that may change products; the vendor calls leave
// it null.
template <class T>
T purchasingRecord(const ApiReply& reply, const QString& fallback, const QString& logPrefix,
          CacheInvalidation* caches = nullptr) {
  if (reply.failed) throw PosApiException(reply.messageOr(fallback), reply);
  if (!reply.answered || reply.data.isNull() || reply.data.isUndefined()) {
    DebugLog::write(logPrefix + dumpReply(reply));
    throw PosApiException(fallback, reply);
  }
  if (!reply.data.isObject()) throw RecordFormatError(QStringLiteral("the record must be an object"));
  // Done before the record is read, so the product caches are dropped even if fromMap raises: the
  // server has already accepted the write.
  if (caches) caches->invalidateProducts();
  return T::fromMap(reply.data.toObject());
}

}  // namespace

Task<QList<Vendor>> PosVendors::getAllVendors() {
  co_return purchasingList<Vendor>(ApiReply::from(co_await transport_.get(QStringLiteral("vendors"))),
                             QStringLiteral("Fetching vendors failed"), QStringLiteral("Vendors get failed: "));
}

Task<Vendor> PosVendors::addVendor(QJsonObject body) {
  co_return purchasingRecord<Vendor>(ApiReply::from(co_await transport_.post(QStringLiteral("vendors"), body)),
                            QStringLiteral("Creating vendor failed"), QStringLiteral("Vendor add failed: "));
}

Task<Vendor> PosVendors::updateVendor(QString id, QJsonObject body) {
  const QString path = apiPath({QStringLiteral("vendors"), id});
  co_return purchasingRecord<Vendor>(ApiReply::from(co_await transport_.put(path, body)),
                            QStringLiteral("Updating vendor failed"), QStringLiteral("Vendor update failed: "));
}

Task<QList<Purchase>> PosPurchases::getAllPurchases() {
  co_return purchasingList<Purchase>(ApiReply::from(co_await transport_.get(QStringLiteral("purchases"))),
                               QStringLiteral("Fetching purchases failed"), QStringLiteral("Purchases get failed: "));
}

Task<Purchase> PosPurchases::addPurchase(QJsonObject body) {
  co_return purchasingRecord<Purchase>(ApiReply::from(co_await transport_.post(QStringLiteral("purchases"), body)),
                              QStringLiteral("Creating purchase failed"), QStringLiteral("Purchase add failed: "),
                              caches_);
}

Task<Purchase> PosPurchases::updatePurchase(QString id, QJsonObject body) {
  const QString path = apiPath({QStringLiteral("purchases"), id});
  co_return purchasingRecord<Purchase>(ApiReply::from(co_await transport_.put(path, body)),
                              QStringLiteral("Updating purchase failed"), QStringLiteral("Purchase update failed: "),
                              caches_);
}

// ---- vendors ----

void VendorDB::setVendors(QList<Vendor> vendors) {
  vendors_ = std::move(vendors);
  emit changed();
}

Task<void> VendorDB::refresh() { setVendors(co_await api_.getAllVendors()); }

// Hides deactivated vendors. The sorted list, the search and the name check build on this one,
// while getVendor looks through the full list and still finds them.
QList<Vendor> VendorDB::getAllVendors() const {
  QList<Vendor> out;
  for (const auto& v : vendors_)
    if (v.isActive) out.append(v);
  return out;
}

QList<Vendor> VendorDB::getVendorsSorted() const {
  QList<Vendor> out = getAllVendors();
  // QString's < compares character codes, so capitals come before small letters: "Zeta" sorts
  // ahead of "alpha". Equal names keep the server's order.
  std::stable_sort(out.begin(), out.end(), [](const Vendor& a, const Vendor& b) { return a.name < b.name; });
  return out;
}

std::optional<Vendor> VendorDB::getVendor(const QString& id) const {
  for (const auto& v : vendors_)
    if (v.id == id) return v;
  return std::nullopt;
}

// Matches any part of the four fields regardless of case. An empty query is contained in every
// text and so returns all active vendors.
QList<Vendor> VendorDB::searchVendors(const QString& query) const {
  const QString q = query.toLower();
  QList<Vendor> out;
  for (const auto& v : getAllVendors())
    if (v.name.toLower().contains(q) || v.phone.toLower().contains(q) || v.email.toLower().contains(q) ||
        v.contactPerson.toLower().contains(q))
      out.append(v);
  return out;
}

// Compares without regard to case. Pass the id of the vendor being edited, or its own unchanged
// name counts as taken. A deactivated vendor does not block its name.
bool VendorDB::vendorNameExists(const QString& name, const std::optional<QString>& vendorId) const {
  for (const auto& v : getAllVendors())
    if (v.name.toLower() == name.toLower() && (!vendorId || v.id != *vendorId)) return true;
  return false;
}

Task<void> VendorDB::addVendor(Vendor vendor) {
  co_await api_.addVendor(vendor.toMap());
  co_await refresh();
}

Task<void> VendorDB::updateVendor(Vendor vendor) {
  co_await api_.updateVendor(vendor.id, vendor.toMap());
  co_await refresh();
}

// Nothing is removed: the vendor is sent back with isActive off. The flag is set on a copy, so the
// held list changes only through the refresh in updateVendor. An unknown id does nothing.
Task<void> VendorDB::deleteVendor(QString id) {
  auto vendor = getVendor(id);
  if (!vendor) co_return;
  vendor->isActive = false;
  co_await updateVendor(*vendor);
}

// ---- purchases ----

void PurchaseDB::setPurchases(QList<Purchase> purchases) {
  purchases_ = std::move(purchases);
  emit changed();
}

Task<void> PurchaseDB::refresh() { setPurchases(co_await api_.getAllPurchases()); }

// Sorts a copy newest first; purchases created at the same moment keep the server's order, and
// purchases_ itself is untouched.
QList<Purchase> PurchaseDB::getAllPurchases() const {
  QList<Purchase> out = purchases_;
  std::stable_sort(out.begin(), out.end(),
                   [](const Purchase& a, const Purchase& b) { return a.createdAt > b.createdAt; });
  return out;
}

std::optional<Purchase> PurchaseDB::getPurchase(const QString& id) const {
  for (const auto& p : purchases_)
    if (p.id == id) return p;
  return std::nullopt;
}

// Counts the held purchases with the day's prefix and adds one: with two of them on 5 March 2025
// the result is PO-20250305-003. The count sees only what the last refresh brought. Three digits
// is a minimum width, so the thousandth ends in 1000.
QString PurchaseDB::generatePurchaseNo(const QDate& today) const {
  const QString prefix = QStringLiteral("PO-") + today.toString(QStringLiteral("yyyyMMdd")) + u'-';
  qsizetype n = 0;
  for (const auto& p : purchases_)
    if (p.purchaseNo.startsWith(prefix)) ++n;
  return prefix + QStringLiteral("%1").arg(n + 1, 3, 10, QLatin1Char('0'));
}

Task<void> PurchaseDB::addPurchase(Purchase purchase) {
  co_await api_.addPurchase(purchase.toMap());
  co_await refresh();
}

Task<void> PurchaseDB::updatePurchase(Purchase purchase) {
  co_await api_.updatePurchase(purchase.id, purchase.toMap());
  co_await refresh();
}

Task<void> PurchaseDB::markAsReceived(QString id) {
  auto purchase = getPurchase(id);
  if (!purchase) throw GeneralError(QStringLiteral("Stock purchase not found"));
  // Receiving twice is no error and sends no request. Of the other states only pending may go on,
  // so a cancelled purchase raises.
  if (purchase->status == PurchaseStatus::received) co_return;
  if (purchase->status != PurchaseStatus::pending)
    throw GeneralError(QStringLiteral("Only pending stock purchases can be received"));
  // These edits are made on the copy from getPurchase; the held list shows them only after
  // updatePurchase has refreshed it.
  purchase->status = PurchaseStatus::received;
  purchase->receivedAt = QDateTime::currentDateTime();
  co_await updatePurchase(*purchase);
}

// Both days are included in full, in local time. The result is newest first, as getAllPurchases
// orders it, and an end before the start gives an empty list.
QList<Purchase> PurchaseDB::getPurchasesByDateRange(const QDate& start, const QDate& end) const {
  const QDateTime from = start.startOfDay();
  const QDateTime to = end.endOfDay();
  QList<Purchase> out;
  for (const auto& p : getAllPurchases())
    if (p.createdAt >= from && p.createdAt <= to) out.append(p);
  return out;
}

QList<Purchase> PurchaseDB::getPurchasesByMonth(const QDate& date) const {
  const QDate first(date.year(), date.month(), 1);
  // One month on and one day back gives the last day whatever the month's length: for 15 February
  // 2024 the range is 1 to 29 February.
  return getPurchasesByDateRange(first, first.addMonths(1).addDays(-1));
}

PurchaseMonthStatistics PurchaseDB::getStatisticsByMonth(const QDate& date) const {
  PurchaseMonthStatistics s;
  for (const auto& p : getPurchasesByMonth(date)) {
    ++s.totalPurchases;
    // Added before the status is looked at, so cancelled purchases count in the total. With 100
    // pending, 250 received and 50 cancelled, totalAmount is 400, pendingAmount 100 and
    // receivedAmount 250.
    s.totalAmount += p.totalAmount;
    switch (p.status) {
      case PurchaseStatus::pending:
        ++s.pendingCount;
        s.pendingAmount += p.totalAmount;
        break;
      case PurchaseStatus::received:
        ++s.receivedCount;
        s.receivedAmount += p.totalAmount;
        break;
      case PurchaseStatus::cancelled: ++s.cancelledCount; break;
    }
  }
  return s;
}

}  // namespace rv
