/*
 * Handles customers on the server: their records, wallet balances, credit totals, imports and
 * orders. Replies are judged as ApiReply; refusals and payloads of the wrong shape mostly become
 * CustomerApiException, and the rest is read into result types. Writes that succeed call
 * invalidate, so that cached customers are dropped. Two paged requests can fall back to a full
 * load for servers without those routes: customers are then filtered and cut by fromCustomers,
 * orders by localPage. CustomerOrdersApi keeps the orders of such a load in legacy_ and answers
 * from it as long as it is set.
 */
#include "posapi/pos_customers.h"

#include <QJsonArray>

#include <algorithm>

#include "models/record_json.h"
#include "utils/json.h"

namespace rv {

namespace {

const QString kLoadFailed = QStringLiteral("Unable to load customers. Try again.");
const QString kOrdersFailed = QStringLiteral("Unable to load orders.");

bool isNumber(const QJsonValue& v) { return v.isDouble(); }

QString utcIso(const QDateTime& t) { return rec::isoText(t.toUTC()); }

template <class T>
QList<T> pageOf(const QList<T>& all, int page, int pageSize) {
  // Pages count from 1, so page 3 with a size of 20 skips 40 entries; page 0 and below read as
  // page 1. The product is formed in qsizetype and not in int, which gives large page numbers more
  // room.
  const qsizetype skip = qsizetype(std::max(page - 1, 0)) * std::max(pageSize, 0);
  // A page past the end gives an empty list. The size is kept from going below 0 because mid takes
  // a length of -1 as everything up to the end.
  return all.mid(std::min(skip, all.size()), std::max(pageSize, 0));
}

}  // namespace

// A customer is kept when the search text, the type and the balance filter all agree; a blank
// search and an absent type let everyone through. The total counts the matches before the page is
// cut: 45 matches at page 3 with a size of 20 give 5 items and a total of 45.
CustomerPageResult CustomerPageResult::fromCustomers(const QList<POSCustomer>& customers,
                                                     const std::optional<QString>& balance,
                                                     const std::optional<QString>& customerType, int page, int pageSize,
                                                     const QString& search) {
  // Both sides are put in lower case, so letter case does not matter. A phone number is compared
  // as it is written: 55512 does not find 555-12.
  const QString term = search.trimmed().toLower();
  QList<POSCustomer> matches;
  for (const auto& c : customers) {
    const bool text = term.isEmpty() || c.fullName.toLower().contains(term) || c.customerId.toLower().contains(term) ||
                      c.phone.toLower().contains(term) || c.email.toLower().contains(term);
    const bool type = !customerType || customerTypeName(c.customerType) == *customerType;
    if (text && type && customerMatchesBalanceFilter(c.creditBalance, balance)) matches.append(c);
  }
  return {pageOf(matches, page, pageSize), matches.size()};
}

// Reads strictly: without an id, customerId, amount, balanceAfter or readable createdAt it throws
// instead of filling in a default. A missing customerName or kind becomes empty text.
CustomerBalanceEntry CustomerBalanceEntry::fromJson(const QJsonObject& o) {
  auto required = [&](const char* key) {
    const auto t = rec::strictText(o.value(QLatin1String(key)), key);
    if (!t) throw RecordFormatError(QStringLiteral("%1 is required").arg(QLatin1String(key)));
    return *t;
  };
  auto number = [&](const char* key) {
    const auto n = rec::strictIntCut(o.value(QLatin1String(key)), key);
    if (!n) throw RecordFormatError(QStringLiteral("%1 is required").arg(QLatin1String(key)));
    return *n;
  };
  CustomerBalanceEntry e;
  e.id = required("id");
  // The value is not kept. The call is here for its check, so that an entry without a customerId
  // is refused.
  required("customerId");
  e.customerName = rec::strictText(o.value(u"customerName"), "customerName").value_or(QString());
  // Again only the check matters, but a phone that yields nothing is accepted, as the result is
  // not looked at.
  rec::strictText(o.value(u"phone"), "phone");
  e.amount = number("amount");
  e.kind = rec::strictText(o.value(u"kind"), "kind").value_or(QString());
  e.balanceAfter = number("balanceAfter");
  const auto created = json::parseIsoDate(required("createdAt"));
  if (!created) throw RecordFormatError(QStringLiteral("createdAt is not a date"));
  e.createdAt = *created;
  return e;
}

CustomerOrderSummary CustomerOrderSummary::fromMap(const QJsonObject& o) {
  CustomerOrderSummary s;
  s.id = rec::text(o.value(u"id"));
  s.customerId = rec::optText(o.value(u"customerId"));
  // A missing order number or total reads as 0 and does not stop the order from being listed.
  s.orderNumber = rec::strictIntCut(o.value(u"orderNumber"), "orderNumber").value_or(0);
  s.grandTotal = rec::strictIntNearest(o.value(u"grandTotal"), "grandTotal").value_or(0);
  // The date has no default, because localPage filters and sorts by it. One order without a
  // readable date fails the whole list being read.
  const auto created = rec::date(o.value(u"createdAt"));
  if (!created) throw RecordFormatError(QStringLiteral("an order needs a readable createdAt"));
  s.createdAt = *created;
  s.status = rec::text(o.value(u"status"));
  s.paymentStatus = rec::text(o.value(u"paymentStatus"));
  return s;
}

// Goes through OrderModel::fromMap with only the fields a summary has. The customer id is taken
// from the argument, since the summary's own customerId is optional and may be empty.
OrderModel CustomerOrderSummary::asOrder(const QString& forCustomerId) const {
  return OrderModel::fromMap({{QStringLiteral("id"), id},
                              {QStringLiteral("orderNumber"), orderNumber},
                              {QStringLiteral("createdAt"), rec::isoText(createdAt)},
                              {QStringLiteral("status"), status},
                              {QStringLiteral("paymentStatus"), paymentStatus},
                              {QStringLiteral("grandTotal"), grandTotal},
                              {QStringLiteral("customerId"), forCustomerId}});
}

// Gives the form field a refusal belongs to along with its sentence. Codes are compared exactly,
// letter case included, and an unknown one gives none, which sends errorMessage on to the server's
// own text.
std::optional<CustomerRefusal> knownCustomerRefusal(const QString& code) {
  using Field = CustomerRefusal::Field;
  if (code == u"phone_invalid")
    return CustomerRefusal{Field::phone, QStringLiteral("The phone number must have 7 to 15 digits.")};
  if (code == u"phone_taken")
    return CustomerRefusal{Field::phone, QStringLiteral("This phone number is already used by another customer.")};
  if (code == u"email_taken")
    return CustomerRefusal{Field::email, QStringLiteral("This email is already used by another customer.")};
  return std::nullopt;
}

QString PosCustomers::errorMessage(const ApiReply& reply, const QString& fallback) {
  // The server refuses a phone number or an e-mail address in its own lower-case
  // words with a code; a person reads the refusal the code names as a sentence.
  if (const std::optional<CustomerRefusal> known = knownCustomerRefusal(reply.code)) return known->sentence;
  // Missing steps on this path become empty objects and in the end an undefined value, so a reply
  // of any shape can be searched without checks in between. A message that is absent or blank
  // gives way to the fallback; otherwise it is returned untrimmed.
  const QJsonValue m = reply.object().value(u"error").toObject().value(u"message");
  if (!m.isString() || m.toString().trimmed().isEmpty()) return fallback;
  return m.toString();
}

// The gate shared by adding, updating and adjusting a balance. It returns only if the reply holds
// a record with a non-empty text id and a name that is more than blanks, and those methods call
// invalidate after it, so a throw leaves the cache alone. A refusal carries the server's reason, a
// malformed record just the fallback.
POSCustomer PosCustomers::parseSavedCustomer(const ApiReply& reply, const QString& fallback) {
  if (reply.failed) throw CustomerApiException(errorMessage(reply, fallback), reply);
  const QJsonObject p = reply.payload().toObject();
  if (!reply.answered || !reply.payload().isObject() || !p.value(u"id").isString() ||
      p.value(u"id").toString().isEmpty() || !p.value(u"name").isString() ||
      p.value(u"name").toString().trimmed().isEmpty())
    throw CustomerApiException(fallback, reply);
  return POSCustomer::fromJson(p);
}

void PosCustomers::invalidate() {
  if (caches_) caches_->invalidateCustomers();
}

Task<QList<POSCustomer>> PosCustomers::getAllCustomers() {
  const ApiReply reply = ApiReply::from(co_await transport_.get(QStringLiteral("customers")));
  if (!reply.answered) throw CustomerApiException(kLoadFailed, reply);
  if (reply.failed) throw CustomerApiException(errorMessage(reply, kLoadFailed), reply);
  const QJsonValue payload = reply.payload();
  QList<POSCustomer> out;
  // An answer without a payload counts as a shop with no customers. No answer at all was already
  // raised above, so the two are not confused.
  if (payload.isNull() || payload.isUndefined()) co_return out;
  if (!payload.isArray()) throw CustomerApiException(kLoadFailed, reply);
  for (const auto& e : payload.toArray()) out.append(POSCustomer::fromJson(e.toObject()));
  co_return out;
}

Task<CustomerPageResult> PosCustomers::getCustomerPage(int page, int pageSize, QString search,
                                                       std::optional<QString> customerType,
                                                       std::optional<QString> balance) {
  QList<QPair<QString, QString>> query = {{QStringLiteral("page"), QString::number(page)},
                                          {QStringLiteral("pageSize"), QString::number(pageSize)}};
  if (!search.trimmed().isEmpty()) query.append({QStringLiteral("search"), search.trimmed()});
  if (customerType) query.append({QStringLiteral("type"), *customerType});
  if (balance) query.append({QStringLiteral("balance"), *balance});
  RequestOptions options;
  options.silentStatusCodes = {404};
  const QString path = withQuery(QStringLiteral("customers/page"), query);
  const ApiReply reply = ApiReply::from(co_await transport_.get(path, options));
  // Decided by the exact message and not by the status. A 404 with another text is raised as an
  // ordinary refusal below.
  if (reply.failed && reply.serverMessage == u"Customer not found") {
    // A server without the paged route reads "page" as a customer id.
    QList<POSCustomer> all;
    // When fullList_ is set, it supplies the customers in place of a request for all of them.
    if (fullList_) all = co_await fullList_();
    else all = co_await getAllCustomers();
    // Applies the filters that the paged route would have applied, so the caller gets the same
    // kind of page from either source.
    co_return CustomerPageResult::fromCustomers(all, balance, customerType, page, pageSize, search);
  }
  if (reply.failed) throw CustomerApiException(errorMessage(reply, kLoadFailed), reply);
  const QJsonObject p = reply.payload().toObject();
  // page and pageSize are not used afterwards. They are required so that a reply which is not a
  // page is refused instead of being half read.
  if (!reply.answered || !reply.payload().isObject() || !p.value(u"items").isArray() || !isNumber(p.value(u"total")) ||
      !isNumber(p.value(u"page")) || !isNumber(p.value(u"pageSize")))
    throw CustomerApiException(kLoadFailed, reply);
  CustomerPageResult result;
  for (const auto& e : p.value(u"items").toArray()) result.items.append(POSCustomer::fromJson(e.toObject()));
  result.total = rec::strictIntCut(p.value(u"total"), "total").value_or(0);
  co_return result;
}

// Collects ids in pages of 100 until a page comes back short or the pages read cover the total.
// With a total of 250 it reads 100, 100 and 50 and stops; with 200 it stops after the second page
// without asking for an empty third. Beyond kMaxSearchPages further matches are left out, so the
// set can be incomplete for a very broad search.
Task<QSet<QString>> PosCustomers::searchCustomerIds(QString search) {
  QSet<QString> ids;
  for (int page = 1; page <= kMaxSearchPages; ++page) {
    const CustomerPageResult result = co_await getCustomerPage(page, 100, search);
    for (const POSCustomer& c : result.items)
      if (c.id) ids.insert(*c.id);
    if (result.items.size() < 100 || page * 100 >= result.total) break;
  }
  co_return ids;
}

Task<std::optional<POSCustomer>> PosCustomers::getCustomer(QString id) {
  const QString path = apiPath({QStringLiteral("customers"), id});
  const ApiReply reply = ApiReply::from(co_await transport_.get(path));
  const QJsonValue p = reply.payload();
  // No answer, a refusal and a payload without a text id all give none. A caller cannot tell from
  // it that the customer does not exist.
  if (!reply.answered || reply.failed || !p.isObject() || !p.toObject().value(u"id").isString()) co_return std::nullopt;
  co_return POSCustomer::fromJson(p.toObject());
}

Task<POSCustomer> PosCustomers::addCustomer(QJsonObject body) {
  const ApiReply reply = ApiReply::from(co_await transport_.post(QStringLiteral("customers"), body));
  const POSCustomer saved = parseSavedCustomer(reply, QStringLiteral("Unable to add customer. Try again."));
  invalidate();
  co_return saved;
}

Task<POSCustomer> PosCustomers::updateCustomer(QString id, QJsonObject body) {
  const QString path = apiPath({QStringLiteral("customers"), id});
  const ApiReply reply = ApiReply::from(co_await transport_.put(path, body));
  const POSCustomer saved = parseSavedCustomer(reply, QStringLiteral("Unable to update customer. Try again."));
  invalidate();
  co_return saved;
}

Task<bool> PosCustomers::deleteCustomer(QString id) {
  const QString path = apiPath({QStringLiteral("customers"), id});
  const ApiReply reply = ApiReply::from(co_await transport_.del(path));
  // Anything but success becomes false without the server's reason, and the cached customers stay.
  if (!reply.success) co_return false;
  invalidate();
  co_return true;
}

// The amount carries no sign: payment chooses between the types payment and credit. A negative
// amount is therefore not a way to reverse an entry; it is refused like 0, before any request is
// made.
Task<POSCustomer> PosCustomers::adjustBalance(QString id, qint64 amount, bool payment, QString idempotencyKey) {
  if (id.isEmpty() || amount <= 0) throw CustomerApiException(QStringLiteral("Enter a positive amount."));
  QJsonObject body{{QStringLiteral("type"), payment ? QStringLiteral("payment") : QStringLiteral("credit")},
                   {QStringLiteral("amount"), amount}};
  // An idempotency key names one adjustment, so a repeated try after a lost reply has to carry the
  // key of the first try. An empty key is left out of the body.
  if (!idempotencyKey.isEmpty()) body[QStringLiteral("idempotencyKey")] = idempotencyKey;
  const QString path = apiPath({QStringLiteral("customers"), id, QStringLiteral("balance")});
  const ApiReply reply = ApiReply::from(co_await transport_.post(path, body));
  const POSCustomer saved = parseSavedCustomer(reply, QStringLiteral("Unable to update balance. Try again."));
  invalidate();
  co_return saved;
}

Task<CustomerCreditSummary> PosCustomers::getCreditSummary(QDateTime now) {
  // The day is the local one, sent as its two midnights in UTC: at two hours ahead of UTC, 10 May
  // runs from 22:00 on 9 May to 22:00 on 10 May. The end is the start of the next date and not 24
  // hours later, so days of 23 or 25 hours at a clock change are covered exactly.
  const QDate today = now.toLocalTime().date();
  const QString path = withQuery(QStringLiteral("customers/credit-summary"),
                                 {{QStringLiteral("from"), utcIso(today.startOfDay())},
                                  {QStringLiteral("to"), utcIso(today.addDays(1).startOfDay())}});
  const ApiReply reply = ApiReply::from(co_await transport_.get(path));
  const QString fallback = QStringLiteral("Unable to load wallet totals. Try again.");
  if (reply.failed) throw CustomerApiException(errorMessage(reply, fallback), reply);
  const QJsonObject p = reply.payload().toObject();
  if (!reply.answered || !isNumber(p.value(u"addedToday")) || !isNumber(p.value(u"collectedToday")))
    throw CustomerApiException(fallback, reply);
  co_return CustomerCreditSummary{rec::numberAsMinor(p.value(u"addedToday")).value_or(0),
                                  rec::numberAsMinor(p.value(u"collectedToday")).value_or(0)};
}

Task<CustomerBalanceEntriesPage> PosCustomers::getBalanceEntries(std::optional<QString> customerId,
                                                                 std::optional<QString> kind, int page) {
  // The size is fixed at 30, so a caller has to count pages with that number: a total of 61 makes
  // 3 pages.
  QList<QPair<QString, QString>> query = {{QStringLiteral("page"), QString::number(page)},
                                          {QStringLiteral("pageSize"), QStringLiteral("30")}};
  if (customerId) query.append({QStringLiteral("customerId"), *customerId});
  if (kind) query.append({QStringLiteral("kind"), *kind});
  RequestOptions options;
  // Silent, yet not ignored: a 404 still ends in the exception below, because there is no other
  // route to fall back to here.
  options.silentStatusCodes = {404};
  const QString path = withQuery(QStringLiteral("customers/balance-entries"), query);
  const ApiReply reply = ApiReply::from(co_await transport_.get(path, options));
  const QString fallback = QStringLiteral("Unable to load wallet transactions.");
  if (reply.failed) throw CustomerApiException(errorMessage(reply, fallback), reply);
  const QJsonObject p = reply.payload().toObject();
  if (!reply.answered || !p.value(u"items").isArray() || !isNumber(p.value(u"total")) || !isNumber(p.value(u"page")) ||
      !isNumber(p.value(u"pageSize")))
    throw CustomerApiException(fallback, reply);
  CustomerBalanceEntriesPage out;
  // An entry that fromJson refuses fails the whole page with a RecordFormatError, not with a
  // CustomerApiException.
  for (const auto& e : p.value(u"items").toArray()) out.items.append(CustomerBalanceEntry::fromJson(e.toObject()));
  out.total = rec::strictIntCut(p.value(u"total"), "total").value_or(0);
  co_return out;
}

Task<CustomerImportResult> PosCustomers::importCustomers(QString filePath) {
  const ApiReply reply =
      ApiReply::from(co_await transport_.multipartPost(QStringLiteral("customers/import"), filePath));
  const QString fallback = QStringLiteral("Unable to import customers. Try again.");
  if (reply.failed) throw CustomerApiException(errorMessage(reply, fallback), reply);
  const QJsonObject p = reply.payload().toObject();
  if (!reply.answered || !isNumber(p.value(u"success")) || !isNumber(p.value(u"failed")) ||
      !p.value(u"errors").isArray())
    throw CustomerApiException(fallback, reply);
  CustomerImportResult result;
  result.success = rec::strictIntCut(p.value(u"success"), "success").value_or(0);
  result.failed = rec::strictIntCut(p.value(u"failed"), "failed").value_or(0);
  for (const auto& e : p.value(u"errors").toArray()) {
    const QJsonObject o = e.toObject();
    // An error without a numeric row or a text message is passed over, so errors can be shorter
    // than the failed count says. The code is optional and becomes empty text.
    if (!e.isObject() || !isNumber(o.value(u"row")) || !o.value(u"message").isString()) continue;
    result.errors.append({rec::strictIntCut(o.value(u"row"), "row").value_or(0), o.value(u"message").toString(),
                          o.value(u"code").toString()});
  }
  // An import can succeed in part. With 3 stored and 2 failed the cached customers are out of date
  // all the same, so a single success is enough to clear them.
  if (result.success > 0) invalidate();
  co_return result;
}

// ---- one customer's orders ----

Task<CustomerOrdersPage> CustomerOrdersApi::loadPage(QString customerId, int page, int pageSize,
                                                     std::optional<QDateTime> from, std::optional<QDateTime> to) {
  // Once an earlier call has found the paged route missing, the orders loaded then answer every
  // further page and no request is sent.
  if (legacy_) co_return localPage(customerId, page, pageSize, from, to);
  QList<QPair<QString, QString>> query = {{QStringLiteral("page"), QString::number(page)},
                                          {QStringLiteral("pageSize"), QString::number(pageSize)}};
  if (from) query.append({QStringLiteral("from"), utcIso(*from)});
  if (to) query.append({QStringLiteral("to"), utcIso(*to)});
  RequestOptions options;
  options.silentStatusCodes = {404};
  const QString path = withQuery(
      apiPath({QStringLiteral("orders"), QStringLiteral("customer"), customerId, QStringLiteral("page")}), query);
  const ApiReply reply = ApiReply::from(co_await transport_.get(path, options));
  if (reply.failed) {
    const QJsonObject error = reply.object().value(u"error").toObject();
    // Two signs of a missing route are accepted: a statusCode of 404 inside the error object, or a
    // message that begins with Cannot GET. Other refusals are raised.
    if (json::readInt64(error.value(u"statusCode")) == 404 ||
        reply.serverMessage.value_or(QString()).startsWith(u"Cannot GET")) {
      // Has to finish before localPage, which reads legacy_ without testing it. If the load
      // throws, legacy_ stays unset and the next call tries the paged route again.
      co_await loadLegacyOrders();
      co_return localPage(customerId, page, pageSize, from, to);
    }
    throw CustomerApiException(reply.messageOr(kOrdersFailed), reply);
  }
  const QJsonObject data = reply.data.toObject();
  if (!reply.answered || !reply.data.isObject() || !data.value(u"items").isArray() || !isNumber(data.value(u"total")))
    throw CustomerApiException(kOrdersFailed, reply);
  // These two may be absent here, unlike in getCustomerPage, but if they are sent they must be
  // numbers.
  for (const char* key : {"page", "pageSize"})
    if (data.contains(QLatin1String(key)) && !isNumber(data.value(QLatin1String(key))))
      throw CustomerApiException(kOrdersFailed, reply);
  CustomerOrdersPage out;
  for (const auto& e : data.value(u"items").toArray()) out.items.append(CustomerOrderSummary::fromMap(e.toObject()));
  out.total = rec::strictIntCut(data.value(u"total"), "total").value_or(0);
  co_return out;
}

// Loads the orders of all customers in one request; localPage picks those of one customer later,
// so a single load serves them all.
Task<void> CustomerOrdersApi::loadLegacyOrders() {
  const ApiReply reply = ApiReply::from(co_await transport_.get(QStringLiteral("orders")));
  if (reply.failed || !reply.answered) throw CustomerApiException(reply.messageOr(kOrdersFailed), reply);
  QList<CustomerOrderSummary> orders;
  if (!reply.hasDataKey || reply.data.isNull()) {
    // An empty list is stored, not nothing: legacy_ must be set for localPage and for the test at
    // the start of loadPage.
    legacy_ = orders;
    co_return;
  }
  if (!reply.data.isArray()) throw CustomerApiException(kOrdersFailed, reply);
  for (const auto& e : reply.data.toArray()) orders.append(CustomerOrderSummary::fromMap(e.toObject()));
  // Assigned only after the whole list has been read, so an unreadable order does not leave a
  // partial list behind.
  legacy_ = orders;
}

// Needs legacy_ to be set, which loadPage sees to on both paths that lead here.
CustomerOrdersPage CustomerOrdersApi::localPage(const QString& customerId, int page, int pageSize,
                                                const std::optional<QDateTime>& from,
                                                const std::optional<QDateTime>& to) const {
  QList<CustomerOrderSummary> kept;
  for (const auto& o : *legacy_) {
    // customerId is optional, and one without a value is unequal to any text, so orders without a
    // customer are skipped.
    if (o.customerId != customerId) continue;
    // The start belongs to the range and the end does not, so an order made exactly at midnight
    // falls into one of two adjoining days and not into both.
    if (from && o.createdAt < *from) continue;
    if (to && o.createdAt >= *to) continue;
    kept.append(o);
  }
  // Newest first, with the id deciding between equal times. std::sort does not keep the order of
  // equal elements, so without this second rule an order could move between pages from one call to
  // the next. The ids are compared as text, which puts 9 before 10.
  std::sort(kept.begin(), kept.end(), [](const CustomerOrderSummary& a, const CustomerOrderSummary& b) {
    if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
    return a.id > b.id;
  });
  // The total is the number of orders left after filtering, before the page is cut.
  return {pageOf(kept, page, pageSize), kept.size()};
}

}  // namespace rv
