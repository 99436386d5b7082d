/*
 * Keeps the filters, the page number and the rows on show in step with the server. Changes to
 * search, filter or size go back to page 1 and call fetchPage(), the one place that loads and
 * stores rows; typed text first waits for a timer. Setting the services loads nothing: start()
 * makes the first request, once. The dialog tasks wait for their dialog to close and, after an
 * add, edit or delete, load again. An import reloads through a callback while its dialog is still
 * open.
 */
#include "customers/customers_page_controller.h"

#include <QLocale>

#include "customers/customer_details_controller.h"
#include "customers/customer_import_controller.h"
#include "services/billing_stores.h"

namespace rv {

CustomersPageController::CustomersPageController(QObject* parent) : QObject(parent) {
  searchTimer_.setSingleShot(true);
  searchTimer_.setInterval(kSearchDelayMs);
  connect(&searchTimer_, &QTimer::timeout, this, &CustomersPageController::commitSearch);
}

// Late answers are dropped once the page is gone.
CustomersPageController::~CustomersPageController() {
  alive_ = false;
  ++generation_;
  searchTimer_.stop();
}

void CustomersPageController::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  emit servicesChanged();
}

void CustomersPageController::start() {
  // started_ is set only once services exist, so a call made too early does not use up the single
  // start.
  if (started_ || !services_) return;
  started_ = true;
  fetchPage().detach();
}

void CustomersPageController::setSearchText(const QString& text) {
  // The cut comes before the comparison, so typing beyond 200 characters changes nothing and does
  // not restart the timer.
  const QString cut = text.left(kMaxSearchLength);
  if (cut == searchText_) return;
  searchText_ = cut;
  emit filtersChanged();
  searchTimer_.start();  // one pending commit at most, restarted by every keystroke
}

// Edits that only add or remove surrounding blanks ask nothing new.
void CustomersPageController::commitSearch() {
  const QString trimmed = searchText_.trimmed();
  if (trimmed == committedSearch_) return;
  committedSearch_ = trimmed;
  page_ = 1;
  emit filtersChanged();
  fetchPage().detach();
}

void CustomersPageController::clearSearch() {
  // A commit still pending from earlier typing is dropped, as the load below already asks with an
  // empty search.
  searchTimer_.stop();
  searchText_.clear();
  committedSearch_.clear();
  page_ = 1;
  emit filtersChanged();
  fetchPage().detach();
}

void CustomersPageController::setTypeFilter(int v) {
  if (v < 0 || v > 2) return;
  typeFilter_ = v;
  // The current page number belongs to the old selection and may not exist in the new one.
  page_ = 1;
  emit filtersChanged();
  fetchPage().detach();
}

void CustomersPageController::setBalanceFilter(int v) {
  if (v < 0 || v > 3) return;
  balanceFilter_ = v;
  page_ = 1;
  emit filtersChanged();
  fetchPage().detach();
}

void CustomersPageController::setPageSize(int size) {
  if (size != 10 && size != 25 && size != 50) return;
  pageSize_ = size;
  page_ = 1;
  emit filtersChanged();
  fetchPage().detach();
}

std::optional<QString> CustomersPageController::typeValue() const {
  if (typeFilter_ == 1) return QStringLiteral("individual");
  if (typeFilter_ == 2) return QStringLiteral("business");
  return std::nullopt;
}

// The server's words: "credit" keeps customers holding money (above 0),
// "outstanding" those who owe (below 0), "clear" those at exactly 0.
std::optional<QString> CustomersPageController::balanceValue() const {
  switch (balanceFilter_) {
    case 1: return QStringLiteral("credit");
    case 2: return QStringLiteral("clear");
    case 3: return QStringLiteral("outstanding");
    default: return std::nullopt;
  }
}

// Changes the filters with a single signal and leaves the load to the caller, so that
// addCustomerTask() and reloadAfterImport() can await it.
void CustomersPageController::resetFilters() {
  if (!alive_) return;
  searchTimer_.stop();
  searchText_.clear();
  committedSearch_.clear();
  typeFilter_ = 0;
  balanceFilter_ = 0;
  page_ = 1;
  emit filtersChanged();
}

void CustomersPageController::clearFilters() {
  resetFilters();
  fetchPage().detach();
}

void CustomersPageController::previousPage() {
  // canPrevious() is false during a load, so page_ does not run ahead of the rows being fetched;
  // nextPage() is held back the same way.
  if (!canPrevious()) return;
  --page_;
  fetchPage().detach();
}

void CustomersPageController::nextPage() {
  if (!canNext()) return;
  ++page_;
  fetchPage().detach();
}

int CustomersPageController::pageCount() const { return customers::pagerFigures(total_, page_, pageSize_).pageCount; }

QString CustomersPageController::rangeText() const {
  const auto f = customers::pagerFigures(total_, page_, pageSize_);
  const QLocale locale;
  return QStringLiteral("Showing %1\u2013%2 of %3 customers")
      .arg(locale.toString(f.first), locale.toString(f.last), locale.toString(total_));
}

QString CustomersPageController::pageText() const {
  return QStringLiteral("Page %1 of %2").arg(page_).arg(pageCount());
}

Task<void> CustomersPageController::fetchPage() {
  if (!services_ || !alive_) co_return;
  QPointer<CustomersPageController> self(this);
  PosCustomers& api = services_->api<BillingStores>().customers();
  for (;;) {
    // Each request takes a new number. If load 5 is still out when a filter change starts load 6,
    // the answer to 5 finds generation_ at 6 and is dropped.
    const quint64 run = ++generation_;
    loading_ = true;
    errorText_.clear();
    emit stateChanged();
    std::optional<CustomerPageResult> answer;
    QString failure;
    try {
      Task<CustomerPageResult> request =
          api.getCustomerPage(page_, pageSize_, committedSearch_, typeValue(), balanceValue());
      answer = co_await request;
    } catch (const TaskAbandoned&) {
      throw;
    } catch (...) {
      failure = customers::failureMessage(std::current_exception(), QStringLiteral("Unable to load customers. Try again."));
    }
    // self is tested first because generation_ is a member. A superseded load also leaves loading_
    // alone, since it now belongs to the newer request.
    if (!self || run != generation_) co_return;
    if (answer && answer->items.isEmpty() && answer->total > 0 && page_ > 1) {
      // The page lies past the end of the list (customers were deleted): one page back.
      --page_;
      // loading_ stays true and the next pass takes a new generation. The test for page_ > 1 ends
      // the stepping at page 1 at the latest.
      continue;
    }
    if (answer) {
      customers_ = answer->items;
      total_ = answer->total;
    } else {
      // A failure empties the list, so old rows do not stand beside the error. page_ is kept, and
      // retry() asks for the same page.
      customers_.clear();
      total_ = 0;
      errorText_ = failure;
    }
    rows_.clear();
    // rows_ is rebuilt in the order of customers_, so a row number from the view is also the index
    // into customers_ that the edit and details tasks use.
    for (const POSCustomer& c : customers_) rows_.append(customers::customerMap(c));
    loading_ = false;
    emit stateChanged();
    co_return;
  }
}

Task<void> CustomersPageController::addCustomerTask() {
  if (!services_) co_return;
  QPointer<CustomersPageController> self(this);
  Task<QVariant> shown = services_->ui().showDialog(QStringLiteral("CustomerFormDialog"), {});
  const QVariant saved = co_await shown;
  // The form answers with a map when a customer was saved; any other type of answer ends here
  // without a load.
  if (!self || saved.typeId() != QMetaType::QVariantMap) co_return;
  // The new customer is on page 1 of the whole list.
  resetFilters();
  Task<void> load = fetchPage();
  co_await load;
}

Task<void> CustomersPageController::editCustomerTask(int row) {
  if (!services_ || row < 0 || row >= customers_.size()) co_return;
  QPointer<CustomersPageController> self(this);
  Task<QVariant> shown = services_->ui().showDialog(
      QStringLiteral("CustomerFormDialog"), {{QStringLiteral("customer"), customers::customerMap(customers_[row])}});
  // An answer that is not a map becomes an empty one, holds neither key and so leads to no reload.
  const QVariantMap outcome = (co_await shown).toMap();
  if (!self) co_return;
  if (outcome.value(QStringLiteral("deleted")).toBool()) {
    // Deleting the only row of page 4 asks for page 3 directly, which spares the empty answer that
    // fetchPage() would have to step back from.
    if (customers_.size() == 1 && page_ > 1) --page_;
  } else if (!outcome.contains(QStringLiteral("updated"))) {
    co_return;
  }
  Task<void> load = fetchPage();
  co_await load;
}

Task<void> CustomersPageController::showDetailsTask(int row) {
  if (!services_ || row < 0 || row >= customers_.size()) co_return;
  auto* details = new CustomerDetailsController(*services_, customers_[row], this);
  // The controller is a child of this page and may be destroyed with it while the dialog is open,
  // so it is reached through a guarded pointer afterwards.
  QPointer<CustomerDetailsController> guard(details);
  Task<QVariant> shown = services_->ui().showDialog(QStringLiteral("CustomerDetailsDialog"),
                                                    {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(details)}});
  (void)co_await shown;
  if (guard) guard->close();
}

namespace {

// After an import: page 1 of the whole list. A coroutine of its own (not a
// lambda's body), so that it holds its own copy of the page's pointer.
Task<void> reloadAfterImport(QPointer<CustomersPageController> page) {
  if (!page) co_return;
  page->resetFilters();
  Task<void> load = page->fetchPage();
  co_await load;
  // fetchPage() records a failed load in errorText instead of throwing. Throwing here lets the
  // import controller notice it and tell the user to refresh.
  if (page && !page->errorText().isEmpty()) throw CustomerApiException(page->errorText());
}

}  // namespace

Task<void> CustomersPageController::importCustomersTask() {
  if (!services_) co_return;
  QPointer<CustomersPageController> self(this);
  auto* dialog = new CustomerImportController(*services_, this);
  QPointer<CustomerImportController> guard(dialog);
  // The lambda holds a guarded pointer and hands it over by value, so the reload can tell when the
  // page has gone, before its load and after it.
  dialog->setAfterImport([self] { return reloadAfterImport(self); });
  Task<QVariant> shown = services_->ui().showDialog(QStringLiteral("CustomerImportDialog"),
                                                    {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(dialog)}});
  (void)co_await shown;
  // Closing also drops the after-import action, so an upload that finishes after the dialog has
  // gone does not trigger a reload.
  if (guard) guard->close();
}

}  // namespace rv
