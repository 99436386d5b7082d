/*
 * Loads products and customers from the server and narrows them to the rows that match a search
 * text. Each controller keeps the loaded list beside the shown one and looks a picked id up in the
 * loaded list, so a lookup does not depend on the current filter. For customers, the ids found by
 * the server's search are kept in found_ and merged with the local matches. Setting the services
 * starts the first load, and counters in the customer controller discard answers that a newer
 * request has overtaken.
 */
#include "till/picker_controllers.h"

#include <QJsonObject>

#include "posapi/pos_catalogue.h"
#include "posapi/pos_customers.h"
#include "utils/debug_log.h"
#include "utils/errors.h"

namespace rv {

QList<POSProduct> filterProducts(const QList<POSProduct>& products, const QString& query) {
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return products;
  QList<POSProduct> out;
  for (const POSProduct& p : products)
    if (p.name.toLower().contains(q) || p.resolvedBarcode().toLower().contains(q)) out.append(p);
  return out;
}

QList<POSCustomer> filterCustomers(const QList<POSCustomer>& customers, const QString& query) {
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return customers;
  QList<POSCustomer> out;
  for (const POSCustomer& c : customers) {
    if (c.fullName.toLower().contains(q) || c.customerId.toLower().contains(q) || c.phone.toLower().contains(q) ||
        c.email.toLower().contains(q))
      out.append(c);
  }
  return out;
}

qint64 defaultSizePrice(const POSProduct& product) {
  // The first size marked default decides even when it has no selling price: the result is then 0,
  // and no other size is tried.
  for (const POSProductVariant& v : product.productVariants)
    if (v.isDefault) return v.sellingPrice.value_or(0);
  return product.productVariants.isEmpty() ? 0 : product.productVariants.first().sellingPrice.value_or(0);
}

// ---- products ----

void ProductPickerController::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  emit changed();
  if (s) loadProducts().detach();
}

void ProductPickerController::setQuery(const QString& q) {
  query_ = q;
  // Filtering starts from the loaded list, not from the rows shown before, so deleting a letter
  // brings rows back.
  shown_ = filterProducts(loaded_, query_);
  emit changed();
}

void ProductPickerController::setProducts(QList<POSProduct> products) {
  loaded_ = std::move(products);
  shown_ = filterProducts(loaded_, query_);
  emit changed();
}

QVariantList ProductPickerController::shownRows() const {
  QVariantList rows;
  rows.reserve(shown_.size());
  for (const POSProduct& p : shown_) {
    rows.append(QVariantMap{{QStringLiteral("id"), p.id.value_or(QString())},
                            {QStringLiteral("name"), p.name},
                            {QStringLiteral("barcode"), p.resolvedBarcode()},
                            {QStringLiteral("price"), defaultSizePrice(p)}});
  }
  return rows;
}

std::optional<POSProduct> ProductPickerController::product(const QString& id) const {
  for (const POSProduct& p : loaded_)
    if (p.id.value_or(QString()) == id) return p;
  return std::nullopt;
}

Task<void> ProductPickerController::loadProducts() {
  try {
    QList<POSProduct> products = co_await services_->api<PosProducts>().getAllProducts();
    // A list loaded from the search field's first query stays filtered by the current text.
    setProducts(std::move(products));
  } catch (const TaskAbandoned&) {
    throw;
  } catch (const std::exception& e) {
    // The list stays empty; the picker shows no message.
    DebugLog::write(QStringLiteral("Product get failed: ") + QString::fromUtf8(e.what()));
  }
}

// ---- customers ----

void CustomerPickerController::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  emit changed();
  if (s) fetchCustomers();
}

void CustomerPickerController::setQuery(const QString& q) {
  query_ = q;
  // Ids found for the former text no longer apply. Local matches show at once, and the server's
  // join them when searchTask() gets its answer.
  found_.clear();
  shown_ = matching();
  emit changed();
  if (services_ && !q.trimmed().isEmpty()) searchTask(q.trimmed()).detach();
}

QList<POSCustomer> CustomerPickerController::matching() const {
  if (found_.isEmpty()) return filterCustomers(loaded_, query_);
  QSet<QString> ids = found_;
  for (const POSCustomer& c : filterCustomers(loaded_, query_))
    if (c.id) ids.insert(*c.id);
  // Walking loaded_ keeps the list order and lists no customer twice. With customers 1, 2, 3
  // loaded, a local match on 3 and a server match on 1, the result is 1, 3. An id the server found
  // that is not loaded adds no row.
  QList<POSCustomer> out;
  for (const POSCustomer& c : loaded_)
    if (c.id && ids.contains(*c.id)) out.append(c);
  return out;
}

Task<void> CustomerPickerController::searchTask(QString text) {
  if (!services_) co_return;
  const quint64 run = ++searchGeneration_;
  // The controller can be destroyed while the search is awaited, so this pointer is tested before
  // any member is touched again.
  QPointer<CustomerPickerController> self(this);
  QSet<QString> ids;
  try {
    ids = co_await services_->api<PosCustomers>().searchCustomerIds(text);
  } catch (const TaskAbandoned&) {
    throw;
  } catch (const std::exception& e) {
    // The list keeps what matched here; the picker shows no message.
    DebugLog::write(QStringLiteral("Customer search failed: ") + QString::fromUtf8(e.what()));
    co_return;
  }
  // An answer is too late when the controller is gone, when a newer search has started, or when
  // the text changed without starting one. Clearing the field is such a case: setQuery() starts no
  // search for blank text, so the counter alone would not notice it.
  if (!self || run != searchGeneration_ || query_.trimmed() != text) co_return;
  found_ = std::move(ids);
  shown_ = matching();
  emit changed();
}

QVariantList CustomerPickerController::shownRows() const {
  QVariantList rows;
  rows.reserve(shown_.size());
  for (const POSCustomer& c : shown_) {
    const QString id = c.id.value_or(QString());
    // With no selected id no row is marked, not even one whose own missing id became an empty
    // string.
    rows.append(QVariantMap{{QStringLiteral("id"), id},
                            {QStringLiteral("name"), c.fullName},
                            {QStringLiteral("phone"), c.phone},
                            {QStringLiteral("selected"), !selectedId_.isEmpty() && id == selectedId_}});
  }
  return rows;
}

std::optional<POSCustomer> CustomerPickerController::customer(const QString& id) const {
  for (const POSCustomer& c : loaded_)
    if (c.id.value_or(QString()) == id) return c;
  return std::nullopt;
}

QVariantMap CustomerPickerController::customerMap(const QString& id) const {
  const std::optional<POSCustomer> c = customer(id);
  return c ? c->toJson().toVariantMap() : QVariantMap();
}

Task<void> CustomerPickerController::addCustomerTask() {
  if (!services_) co_return;
  Task<QVariant> form = services_->ui().showDialog(QStringLiteral("CustomerFormDialog"), {});
  const QVariant saved = co_await form;
  // A form that closes with anything but a map ends here, and `added` is not emitted.
  if (saved.typeId() != QMetaType::QVariantMap) co_return;
  try {
    // The picker's answer is the customer's JSON form, as for a row of the list.
    const POSCustomer customer = POSCustomer::fromJson(QJsonObject::fromVariantMap(saved.toMap()));
    // The new customer is only reported. It does not enter loaded_, so customer() finds it only
    // after another fetch brings it.
    emit added(customer.toJson().toVariantMap());
  } catch (const std::exception&) {
  }
}

Task<void> CustomerPickerController::fetchCustomersTask() {
  if (!services_) co_return;
  // Loads can overlap, for instance the first one and a retry. Only the latest may write the
  // lists, the error or the loading flag.
  const quint64 generation = ++generation_;
  loading_ = true;
  error_.reset();
  emit changed();
  try {
    QList<POSCustomer> customers = co_await services_->api<PosCustomers>().getAllCustomers();
    if (generation != generation_) co_return;
    // After a reload the whole list shows until the search text changes again.
    loaded_ = customers;
    // The copy into loaded_ has to come first, because this move takes the contents away.
    shown_ = std::move(customers);
  } catch (const TaskAbandoned&) {
    throw;
  } catch (const ClientError& e) {
    if (generation != generation_) co_return;
    // The lists are left as they were, so after a failed reload the customers loaded earlier
    // remain beside the error.
    error_ = e.message();
  } catch (...) {
    if (generation != generation_) co_return;
    error_ = QStringLiteral("Unable to load customers. Try again.");
  }
  // An overtaken load has returned before this point and leaves the flag to its successor.
  loading_ = false;
  emit changed();
}

}  // namespace rv
