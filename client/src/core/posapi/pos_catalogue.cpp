/*
 * Turns calls for products, categories and tax groups into requests on the transport and reads the
 * replies into model objects. A reply is mostly judged through ApiReply: its success, answered and
 * failed flags and its data decide whether a method returns a value, returns none or throws.
 * Writes that may have changed the server's data clear the product or category cache on their way
 * out, through a caches_ pointer that may be null. Product lists are read in two ways, first with
 * the configured license filled in and, if that throws, as they were sent. Tax groups fall back to
 * a locally stored copy.
 */
#include "posapi/pos_catalogue.h"

#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

#include "configs/tax_configs.h"
#include "models/record_json.h"
#include "utils/background_parse.h"
#include "utils/debug_log.h"
#include "utils/json.h"

namespace rv {

namespace {

QString dumpAnswer(const Answer& a) { return a ? QString::fromUtf8(json::dump(*a)) : QStringLiteral("null"); }

// Settles the account of one record in a fixed order: a present licenseId stays, else license_id
// is copied into it, else the fallback is used. A record with license_id 7 and a fallback of 9
// therefore gets licenseId 7. With none of the three it throws, which getAllProducts and
// getFirstProducts answer by reading the products as sent.
QJsonObject withLicense(QJsonObject o, std::optional<qint64> fallback) {
  if (!rec::present(o.value(u"licenseId"))) {
    const QJsonValue snake = o.value(u"license_id");
    if (rec::present(snake)) o[QStringLiteral("licenseId")] = snake;
    else if (fallback) o[QStringLiteral("licenseId")] = *fallback;
    else throw RecordFormatError(QStringLiteral("License number unavailable off the main isolate"));
  }
  return o;
}

QJsonObject idsBody(const QStringList& ids) {
  return {{QStringLiteral("productIds"), QJsonArray::fromStringList(ids)}};
}

RequestOptions timeout(int ms) {
  RequestOptions o;
  o.timeoutMs = ms;
  return o;
}

// Goes through the text form of the value. Text that is not a 64-bit whole number, such as an
// empty one or 12.5, gives 0 and not an error.
qint64 integerText(const QJsonValue& v) {
  bool ok = false;
  const qint64 n = rec::text(v).toLongLong(&ok);
  return ok ? n : 0;
}

// A product of a list as the server sends it, its sizes given the account too.
POSProduct productOfList(const QJsonObject& entry, std::optional<qint64> fallbackLicenseId) {
  QJsonObject copy = withLicense(entry, fallbackLicenseId);
  // Either spelling of the size list is rewritten under its own key; a key that holds no array is
  // left as it is.
  for (const char* key : {"productVariants", "product_variants"}) {
    const QJsonValue list = copy.value(QLatin1String(key));
    if (!list.isArray()) continue;
    QJsonArray kept;
    // The sizes get the fallback, not the licenseId of their product: a product with licenseId 7
    // still throws when a size has no account and no fallback was given. Elements that are not
    // objects are dropped.
    for (const auto& v : list.toArray())
      if (v.isObject()) kept.append(withLicense(v.toObject(), fallbackLicenseId));
    copy[QLatin1String(key)] = kept;
  }
  return POSProduct::fromJson(copy);
}

}  // namespace

// Works only from its arguments, so getAllProducts can hand it to the background with the license
// as a plain number. Entries that are not objects are skipped, but one product that cannot be read
// fails the whole list.
QList<POSProduct> parseProductListBody(const QString& body, std::optional<qint64> fallbackLicenseId) {
  const auto decoded = json::parse(body.toUtf8());
  if (!decoded || !decoded->isObject() || !decoded->toObject().value(u"data").isArray())
    throw RecordFormatError(QStringLiteral("Product list missing from response"));
  QList<POSProduct> out;
  for (const auto& e : decoded->toObject().value(u"data").toArray())
    if (e.isObject()) out.append(productOfList(e.toObject(), fallbackLicenseId));
  return out;
}

// caches_ is optional: without it the writes still go through and there is nothing to clear.
void PosProducts::productsChanged() {
  if (caches_) caches_->invalidateProducts();
}

// Asks for the raw body instead of a decoded Answer, so that the costly decoding can happen in the
// background. The same body is kept for a second reading if the first one throws.
Task<QList<POSProduct>> PosProducts::getAllProducts(std::optional<QString> categoryId) {
  const QString path = categoryId ? apiPath({QStringLiteral("products"), QStringLiteral("category"), *categoryId})
                                  : QStringLiteral("products");
  const std::optional<QString> body = co_await transport_.getBody(path);
  if (!body) {
    DebugLog::write(QStringLiteral("Product get failed: ") + path);
    // Not an empty catalogue: the caller must not cache this as one.
    throw CatalogueApiException(QStringLiteral("Unable to load products. Check the POS server and try again."),
                                ApiReply{});
  }
  // Read before the parse starts; the lambda copies the number and does not touch the
  // configuration itself.
  const std::optional<qint64> license = configuredLicenseId();
  try {
    auto parse = [license](const QString& text) { return parseProductListBody(text, license); };
    co_return co_await parseInBackground(parse, *body);
  } catch (const std::exception& e) {
    DebugLog::write(QStringLiteral("Background product parse failed: ") + QString::fromUtf8(e.what()));
  }
  // Reached only when the first reading threw, for instance because a product had no account and
  // none is configured. This reading adds no license to the records. It is also stricter about
  // entries: one that is not an object was skipped before and throws here.
  const auto decoded = json::parse(body->toUtf8());
  if (!decoded) throw RecordFormatError(QStringLiteral("The product list is not JSON"));
  const QJsonValue data = decoded->toObject().value(u"data");
  if (!decoded->isObject() || !data.isArray()) {
    DebugLog::write(QStringLiteral("Product get failed: ") + QString::fromUtf8(json::dump(*decoded)));
    co_return QList<POSProduct>();
  }
  QList<POSProduct> out;
  for (const auto& e : data.toArray()) {
    if (!e.isObject()) throw RecordFormatError(QStringLiteral("a product must be an object"));
    out.append(POSProduct::fromJson(e.toObject()));
  }
  co_return out;
}

Task<std::optional<ProductPage>> PosProducts::getFirstProducts(std::optional<QString> categoryId, int pageSize) {
  // The page is fixed at 1 and the size is forced into 1 to 100, so 250 asks for 100 and 0 asks
  // for 1.
  QList<QPair<QString, QString>> query{{QStringLiteral("page"), QStringLiteral("1")},
                                       {QStringLiteral("pageSize"), QString::number(std::clamp(pageSize, 1, 100))}};
  if (categoryId) query.append({QStringLiteral("categoryId"), *categoryId});
  RequestOptions options;
  options.silentStatusCodes = {404};  // a server without paged products reads "page" as a product id
  // A screen waits for this small answer before it asks for the whole list: not for long.
  options.timeoutMs = kFirstProductsTimeoutMs;
  const QString path = withQuery(QStringLiteral("products/page"), query);
  const Answer answer = co_await transport_.get(path, options);
  const ApiReply reply = ApiReply::from(answer);
  const QJsonObject data = reply.payload().toObject();
  if (!reply.success || !data.value(u"items").isArray()) co_return std::nullopt;
  // The total is as necessary as the items, because the caller shows it as the size of the whole
  // list. It is compared with the products read at the end: 5 products with a total of 3 give no
  // page.
  const std::optional<qint64> total = rec::jsonInteger(data.value(u"total"));
  if (!total || *total < 0) co_return std::nullopt;
  const std::optional<qint64> license = configuredLicenseId();
  ProductPage page;
  page.total = *total;
  const QJsonArray items = data.value(u"items").toArray();
  // The products of a page are read either all with an account or all as sent. When one of them
  // throws, those already read are thrown away and the loop starts again, so the two readings are
  // not mixed.
  try {
    for (const auto& e : items)
      if (e.isObject()) page.products.append(productOfList(e.toObject(), license));
  } catch (const RecordFormatError&) {
    // Read as the whole list is when the account is not known: the products as sent.
    page.products.clear();
    // There is no third way to read the page, so a failure here is logged and gives none, which
    // leaves the caller with the whole list.
    try {
      for (const auto& e : items)
        if (e.isObject()) page.products.append(POSProduct::fromJson(e.toObject()));
    } catch (const RecordFormatError& e) {
      DebugLog::write(QStringLiteral("Product page unreadable: ") + e.message());
      co_return std::nullopt;
    }
  }
  // A page longer than the whole is no page of it.
  if (page.products.size() > page.total) co_return std::nullopt;
  co_return page;
}

// No answer, or an answer with nothing in data, gives none, while data of another kind throws. The
// product is read as sent: no license is filled in here, unlike in getProductNow.
Task<std::optional<POSProduct>> PosProducts::getProduct(QString id) {
  const QString path = apiPath({QStringLiteral("products"), id});
  const ApiReply reply = ApiReply::from(co_await transport_.get(path));
  if (!reply.answered || !rec::present(reply.data)) co_return std::nullopt;
  if (!reply.data.isObject()) throw RecordFormatError(QStringLiteral("a product must be an object"));
  co_return POSProduct::fromJson(reply.data.toObject());
}

Task<ProductNow> PosProducts::getProductNow(QString id, int timeoutMs) {
  RequestOptions options = timeout(timeoutMs);
  // A 404 is one of the expected outcomes of this question, so it is listed as silent and handled
  // below.
  options.silentStatusCodes = {404};
  const QString path = apiPath({QStringLiteral("products"), id});
  const ApiReply reply = ApiReply::from(co_await transport_.get(path, options));
  ProductNow now;
  if (reply.success && reply.data.isObject()) {
    try {
      // The product is read before answered is set. If reading throws, both fields keep their
      // defaults and the result counts as no answer, not as a deleted product.
      now.product = productOfList(reply.data.toObject(), configuredLicenseId());
      now.answered = true;
    } catch (const RecordFormatError& e) {
      DebugLog::write(QStringLiteral("Product unreadable: ") + e.message());
    }
  } else if (reply.failed && (reply.status == 404 || reply.serverMessage == u"Product not found")) {
    // Either the status or the exact message is enough. Other refusals leave answered false, so a
    // fault on the server is not mistaken for a missing product.
    now.answered = true;  // deleted since
  }
  co_return now;
}

Task<Answer> PosProducts::addProduct(QJsonObject body) {
  const Answer answer = co_await transport_.post(QStringLiteral("products"), body);
  const ApiReply reply = ApiReply::from(answer);
  // Data in the answer is taken as the sign that a product was stored, and only then is the cache
  // cleared. The judgement serves the cache and the log; the caller gets the answer unchanged in
  // both cases.
  if (reply.answered && rec::present(reply.data)) {
    productsChanged();
    DebugLog::write(QStringLiteral("Product added successfully: ") + QString::fromUtf8(json::dump(reply.data)));
  } else {
    DebugLog::write(QStringLiteral("Product add failed: ") + dumpAnswer(answer));
  }
  co_return answer;
}

// Carries out the update for updateProduct too, including the cache and the log. The whole reply
// is returned even on a refusal, so nothing is thrown here for one.
Task<ApiReply> PosProducts::updateProductReply(QString id, QJsonObject body) {
  const QString path = apiPath({QStringLiteral("products"), id});
  const Answer answer = co_await transport_.put(path, body);
  const ApiReply reply = ApiReply::from(answer);
  if (reply.answered && rec::present(reply.data)) productsChanged();
  else DebugLog::write(QStringLiteral("Product update failed: ") + dumpAnswer(answer));
  co_return reply;
}

Task<std::optional<QJsonValue>> PosProducts::updateProduct(QString id, QJsonObject body) {
  const ApiReply reply = co_await updateProductReply(std::move(id), std::move(body));
  // The same test as in updateProductReply, so a value is returned in just the cases in which the
  // cache was cleared. The two conditions have to change together.
  if (reply.answered && rec::present(reply.data)) co_return reply.data;
  co_return std::nullopt;
}

// Clears the cache on both ways out. A request that throws may still have reached the server, for
// instance when the connection broke before the reply, and a cached list could then show a product
// that is gone.
Task<Answer> PosProducts::deleteProduct(QString id) {
  const QString path = apiPath({QStringLiteral("products"), id});
  Answer answer;
  try {
    answer = co_await transport_.del(path);
  } catch (...) {
    productsChanged();
    throw;
  }
  productsChanged();
  DebugLog::write(QStringLiteral("Product Deleted: ") + dumpAnswer(answer));
  co_return answer;
}

// Common path of deleteProducts and setInventoryMode, with a longer wait of 60 seconds because one
// request covers many products. The fallback is the text shown when the server gives no message of
// its own.
Task<QJsonObject> PosProducts::bulk(QString path, QJsonObject body, QString fallback) {
  const ApiReply reply = ApiReply::from(co_await transport_.post(path, body, timeout(60000)));
  // Throws before the cache is cleared, so a refused bulk call leaves the cached products in
  // place.
  if (!reply.success || !reply.data.isObject()) throw CatalogueApiException(reply.messageOr(fallback), reply);
  productsChanged();
  co_return reply.data.toObject();
}

Task<qint64> PosProducts::deleteProducts(QStringList productIds) {
  const QJsonObject data = co_await bulk(QStringLiteral("products/bulk/delete"), idsBody(productIds),
                                         QStringLiteral("Could not delete products"));
  // The number is what the server reports, not the length of productIds. A count that cannot be
  // read comes back as 0 although bulk has accepted the reply and cleared the cache.
  co_return integerText(data.value(u"deleted"));
}

Task<qint64> PosProducts::setInventoryMode(QStringList productIds, QString mode) {
  QJsonObject body = idsBody(productIds);
  body[QStringLiteral("inventoryMode")] = mode;
  const QJsonObject data = co_await bulk(QStringLiteral("products/bulk/inventory-mode"), body,
                                         QStringLiteral("Could not update stock tracking"));
  co_return integerText(data.value(u"updated"));
}

Task<QMap<QString, QString>> PosProducts::generateMissingBarcodes(QStringList productIds) {
  // Does not use bulk, since the data here must be a list and bulk insists on an object. It also
  // waits longer, up to 180 seconds.
  const ApiReply reply = ApiReply::from(
      co_await transport_.post(QStringLiteral("products/barcodes/generate"), idsBody(productIds), timeout(180000)));
  if (!reply.success || !reply.data.isArray())
    throw CatalogueApiException(reply.messageOr(QStringLiteral("Could not generate product barcodes")), reply);
  QMap<QString, QString> barcodes;
  for (const auto& e : reply.data.toArray()) {
    // An element that is not an object becomes an empty one, fails both string tests and is left
    // out. The size test below then notices the gap.
    const QJsonObject o = e.toObject();
    if (o.value(u"productId").isString() && o.value(u"barcode").isString())
      barcodes.insert(o.value(u"productId").toString(), o.value(u"barcode").toString());
  }
  // The map holds one entry per product id. Asking for 3 ids and getting 2 usable pairs throws,
  // and a repeated id is counted twice in productIds but fills one key, so the ids passed in
  // should be distinct.
  if (barcodes.size() != productIds.size())
    throw CatalogueApiException(QStringLiteral("The server returned an incomplete barcode list"), reply);
  productsChanged();
  co_return barcodes;
}

// limit and offset are sent as given, without a range check. Entries that are not objects are
// skipped, so the result can be shorter than what the server sent and its length is no sure sign
// of the last page.
Task<QList<StockMovement>> PosProducts::getStockMovements(QString productId, int limit, int offset) {
  const QString path = withQuery(
      apiPath({QStringLiteral("products"), productId, QStringLiteral("stock-movements")}),
      {{QStringLiteral("limit"), QString::number(limit)}, {QStringLiteral("offset"), QString::number(offset)}});
  const ApiReply reply = ApiReply::from(co_await transport_.get(path));
  if (!reply.success || !reply.data.isArray())
    throw CatalogueApiException(reply.messageOr(QStringLiteral("Could not load stock history")), reply);
  QList<StockMovement> out;
  for (const auto& e : reply.data.toArray())
    if (e.isObject()) out.append(StockMovement::fromJson(e.toObject()));
  co_return out;
}

namespace {
// Size and add-on writes clear the product cache whatever the answer.
Task<Answer> changeAndInvalidate(Task<Answer> call, std::function<void()> invalidate) {
  // call and invalidate are parameters by value, so the coroutine frame keeps them while the
  // request is pending, even after addVariant and its siblings have returned. The exception path
  // clears the cache as well, since a failed request may have been carried out, and then passes
  // the exception on.
  try {
    const Answer answer = co_await call;
    invalidate();
    co_return answer;
  } catch (...) {
    invalidate();
    throw;
  }
}
}  // namespace

// Not a coroutine itself: it returns the task made by changeAndInvalidate. The lambda holds a bare
// this, so the PosProducts must live until the task ends. The same holds for the five methods that
// follow.
Task<Answer> PosProducts::addVariant(QString productId, QJsonObject body) {
  const QString path = apiPath({QStringLiteral("products"), productId, QStringLiteral("variants")});
  return changeAndInvalidate(transport_.post(path, body), [this] { productsChanged(); });
}

// A size is addressed by its own id alone, whereas adding one needs the id of its product in the
// path.
Task<Answer> PosProducts::updateVariant(QString variantId, QJsonObject body) {
  const QString path = apiPath({QStringLiteral("products"), QStringLiteral("variants"), variantId});
  return changeAndInvalidate(transport_.put(path, body), [this] { productsChanged(); });
}

Task<Answer> PosProducts::deleteVariant(QString variantId) {
  const QString path = apiPath({QStringLiteral("products"), QStringLiteral("variants"), variantId});
  return changeAndInvalidate(transport_.del(path), [this] { productsChanged(); });
}

Task<Answer> PosProducts::addAddon(QString productId, QJsonObject body) {
  const QString path = apiPath({QStringLiteral("products"), productId, QStringLiteral("addons")});
  return changeAndInvalidate(transport_.post(path, body), [this] { productsChanged(); });
}

Task<Answer> PosProducts::updateAddon(QString addonId, QJsonObject body) {
  const QString path = apiPath({QStringLiteral("products"), QStringLiteral("addons"), addonId});
  return changeAndInvalidate(transport_.put(path, body), [this] { productsChanged(); });
}

Task<Answer> PosProducts::deleteAddon(QString addonId) {
  const QString path = apiPath({QStringLiteral("products"), QStringLiteral("addons"), addonId});
  return changeAndInvalidate(transport_.del(path), [this] { productsChanged(); });
}

Task<Answer> PosProducts::importProducts(QString filePath, std::function<void(qint64, qint64)> progress) {
  const Answer answer = co_await transport_.multipartPost(QStringLiteral("products/import"), filePath, progress);
  // An import that succeeds clears two caches, products and categories. caches_ is tested here
  // because it is used directly and not through productsChanged.
  if (ApiReply::from(answer).success && caches_) {
    caches_->invalidateProducts();
    caches_->invalidateCategories();
  }
  DebugLog::write(QStringLiteral("Product Import Response: ") + dumpAnswer(answer));
  co_return answer;
}

// ---- categories ----

void PosCategories::categoriesChanged() {
  if (caches_) caches_->invalidateCategories();
}

Task<QList<POSCategory>> PosCategories::getAllCategories() {
  const Answer answer = co_await transport_.get(QStringLiteral("categories"));
  const ApiReply reply = ApiReply::from(answer);
  // Three cases count as not loaded: no answer, a refusal, and an answer with nothing in data. A
  // shop without categories has to send an empty list, which passes this test and gives an empty
  // result.
  if (!reply.answered || reply.failed || !rec::present(reply.data)) {
    DebugLog::write(QStringLiteral("Category get failed: ") + dumpAnswer(answer));
    // No answer or a refusal is not "no categories": never cached as an empty list.
    throw CatalogueApiException(reply.messageOr(QStringLiteral("Unable to load categories. Try again.")), reply);
  }
  if (!reply.data.isArray()) throw RecordFormatError(QStringLiteral("the category list must be a list"));
  QList<POSCategory> out;
  for (const auto& e : reply.data.toArray()) {
    // One bad entry fails the whole list, unlike the product lists, which skip it on their first
    // reading.
    if (!e.isObject()) throw RecordFormatError(QStringLiteral("a category must be an object"));
    out.append(POSCategory::fromJson(e.toObject()));
  }
  co_return out;
}

Task<std::optional<POSCategory>> PosCategories::addCategory(POSCategory category) {
  const Answer answer = co_await transport_.post(QStringLiteral("categories"), category.toJson());
  const ApiReply reply = ApiReply::from(answer);
  if (!reply.answered || !rec::present(reply.data)) {
    DebugLog::write(QStringLiteral("Category add failed: ") + dumpAnswer(answer));
    // Throws only when the server refused with a message that is more than blanks; the message is
    // passed on untrimmed. The other failures are just logged and give none.
    if (reply.answered && !reply.success && reply.serverMessage && !reply.serverMessage->trimmed().isEmpty())
      throw CatalogueApiException(*reply.serverMessage, reply);
    co_return std::nullopt;
  }
  // Comes before the record is read. Data in the reply means the category list may have changed,
  // even if the lines below throw because the record is unreadable.
  categoriesChanged();
  if (!reply.data.isObject()) throw RecordFormatError(QStringLiteral("a category must be an object"));
  co_return POSCategory::fromJson(reply.data.toObject());
}

Task<Answer> PosCategories::updateCategory(POSCategory category) {
  const QString path = apiPath({QStringLiteral("categories"), category.id.value_or(QString())});
  const std::function<void()> invalidate = [this] { categoriesChanged(); };
  // The cache is cleared inside the awaited call, also when the request throws. The log line after
  // it is reached only when an answer was returned.
  const Answer answer = co_await changeAndInvalidate(transport_.put(path, category.toJson()), invalidate);
  DebugLog::write(QStringLiteral("Category Updated: ") + dumpAnswer(answer));
  co_return answer;
}

Task<Answer> PosCategories::deleteCategory(QString id) {
  const QString path = apiPath({QStringLiteral("categories"), id});
  const std::function<void()> invalidate = [this] { categoriesChanged(); };
  const Answer answer = co_await changeAndInvalidate(transport_.del(path), invalidate);
  DebugLog::write(QStringLiteral("Category Deleted: ") + dumpAnswer(answer));
  co_return answer;
}

// ---- taxes ----

Task<QList<TaxGroup>> PosTaxes::listTaxGroups() {
  const Answer answer = co_await transport_.get(QStringLiteral("tax-groups"));
  const ApiReply reply = ApiReply::from(answer);
  // A refusal or a reply without a list is not raised: the stored groups are returned and stay as
  // they are.
  if (!reply.success || !reply.data.isArray()) {
    DebugLog::write(QStringLiteral("PosTaxes.listTaxGroups failed, using cache: ") + dumpAnswer(answer));
    co_return TaxConfigs::cachedTaxGroups();
  }
  QList<TaxGroup> groups;
  for (const auto& e : reply.data.toArray())
    if (e.isObject()) groups.append(TaxGroup::fromJson(e.toObject()));
  // Stored only after the whole list has been read, so a group that throws leaves the former copy
  // intact. An empty list from the server is stored too and replaces the former groups.
  TaxConfigs::setCachedTaxGroups(groups);
  DebugLog::write(QStringLiteral("PosTaxes.listTaxGroups: %1 groups").arg(groups.size()));
  co_return groups;
}

}  // namespace rv
