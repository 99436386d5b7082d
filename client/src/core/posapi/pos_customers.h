#pragma once
// The server's customers and their wallets, and one customer's order history.
// Against a server without the paged routes the page is made locally from the
// full list (same filters as the server's, balance filters included).
#include <QDateTime>
#include <QJsonObject>
#include <QSet>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "models/customer.h"
#include "models/order.h"
#include "posapi/api_reply.h"
#include "posapi/cache_invalidation.h"
#include "utils/task.h"

namespace rv {

struct CustomerPageResult {
  QList<POSCustomer> items;
  qint64 total = 0;
  // The page of the customers that pass the filters, in their given order.
  static CustomerPageResult fromCustomers(const QList<POSCustomer>& customers, const std::optional<QString>& balance,
                                          const std::optional<QString>& customerType, int page, int pageSize,
                                          const QString& search);
};

struct CustomerCreditSummary {
  qint64 addedToday = 0;
  qint64 collectedToday = 0;
};

struct CustomerBalanceEntry {
  QString id;
  QString customerName;
  qint64 amount = 0;
  QString kind;  // opening, credit, payment
  qint64 balanceAfter = 0;
  QDateTime createdAt;
  static CustomerBalanceEntry fromJson(const QJsonObject& o);  // raises RecordFormatError
};

struct CustomerBalanceEntriesPage {
  QList<CustomerBalanceEntry> items;
  qint64 total = 0;
};

struct CustomerImportRowError {
  qint64 row = 0;
  QString message;  // the server's words
  QString code;     // the refusal's code, when it has one
};

// A refusal of the customer service that this client knows by its code (the answer's
// error.code, an import row's code), never by its words: the field it concerns and a
// sentence that says it to a person, in the form under that field and in the import's list.
struct CustomerRefusal {
  enum class Field { phone, email };
  Field field;
  QString sentence;
};
// None for a code this client does not know (the server's own words are shown then).
std::optional<CustomerRefusal> knownCustomerRefusal(const QString& code);

struct CustomerImportResult {
  qint64 success = 0;
  qint64 failed = 0;
  QList<CustomerImportRowError> errors;
};

struct CustomerOrderSummary {
  QString id;
  std::optional<QString> customerId;
  qint64 orderNumber = 0;
  QDateTime createdAt;
  QString status;
  QString paymentStatus;
  qint64 grandTotal = 0;
  static CustomerOrderSummary fromMap(const QJsonObject& o);  // raises without a readable createdAt
  OrderModel asOrder(const QString& customerId) const;
};

struct CustomerOrdersPage {
  QList<CustomerOrderSummary> items;
  qint64 total = 0;
};

enum class CustomerOrderPeriod { all, today, thisWeek, thisMonth, lastMonth };

class PosCustomers {
 public:
  // `fullList` gives the whole customer list for the local page (the app cache's).
  using FullList = std::function<Task<QList<POSCustomer>>()>;
  PosCustomers(ApiTransport& transport, CacheInvalidation* caches = nullptr, FullList fullList = {})
      : transport_(transport), caches_(caches), fullList_(std::move(fullList)) {}

  Task<QList<POSCustomer>> getAllCustomers();
  Task<CustomerPageResult> getCustomerPage(int page, int pageSize, QString search = {},
                                           std::optional<QString> customerType = std::nullopt,
                                           std::optional<QString> balance = std::nullopt);
  // The ids of every customer the server's search finds for the text, through all of its
  // pages (at most kMaxSearchPages of 100): the search of the Customers page, which also reads a
  // phone as staff type it ("050", "055 123 4567") against the stored international form.
  Task<QSet<QString>> searchCustomerIds(QString search);
  static constexpr int kMaxSearchPages = 20;
  Task<std::optional<POSCustomer>> getCustomer(QString id);
  Task<POSCustomer> addCustomer(QJsonObject body);
  Task<POSCustomer> updateCustomer(QString id, QJsonObject body);
  Task<bool> deleteCustomer(QString id);
  // `payment`: the customer pays from the wallet; else funds are added. The
  // key is the intent's idempotency key (see IdempotencyKey).
  Task<POSCustomer> adjustBalance(QString id, qint64 amount, bool payment, QString idempotencyKey);
  Task<CustomerCreditSummary> getCreditSummary(QDateTime now = QDateTime::currentDateTime());
  Task<CustomerBalanceEntriesPage> getBalanceEntries(std::optional<QString> customerId, std::optional<QString> kind,
                                                     int page);
  Task<CustomerImportResult> importCustomers(QString filePath);

  static POSCustomer parseSavedCustomer(const ApiReply& reply, const QString& fallback);
  static QString errorMessage(const ApiReply& reply, const QString& fallback);

 private:
  void invalidate();
  ApiTransport& transport_;
  CacheInvalidation* caches_;
  FullList fullList_;
};

// One customer's order history for the customer details screen; against a
// server without the paged route it pages the full order list once loaded.
class CustomerOrdersApi {
 public:
  explicit CustomerOrdersApi(ApiTransport& transport) : transport_(transport) {}
  Task<CustomerOrdersPage> loadPage(QString customerId, int page, int pageSize, std::optional<QDateTime> from = {},
                                    std::optional<QDateTime> to = {});

 private:
  Task<void> loadLegacyOrders();
  CustomerOrdersPage localPage(const QString& customerId, int page, int pageSize, const std::optional<QDateTime>& from,
                               const std::optional<QDateTime>& to) const;
  ApiTransport& transport_;
  std::optional<QList<CustomerOrderSummary>> legacy_;
};

}  // namespace rv
