/*
 * Feeds a wallet screen with two tabs: customer balances, loaded whole and then searched, sorted
 * and paged in memory, and ledger entries, fetched from the server one page at a time. The getters
 * work out rows, totals and pager texts from the stored state when asked, so a change reaches the
 * screen by writing the state and then emitting changed(). Each load takes a generation number
 * before it waits; once resumed, it checks that the page still exists and that its number is still
 * the newest before it writes. The loads do nothing until services are set, and start() runs the
 * first one once.
 */
#include "customers/wallet_page_controller.h"

#include <QLocale>

#include <algorithm>

#include "customers/customer_presentation.h"
#include "customers/wallet_balance_controller.h"
#include "services/billing_stores.h"

namespace rv {

namespace {

// The position in this list is the filter's index on screen. Position 0 means no filter:
// setKindFilter() stores an empty optional for it, so that entry is never sent as a kind.
const QStringList kKinds = {QString(), QStringLiteral("credit"), QStringLiteral("payment"), QStringLiteral("opening")};

// All three numbers go into one arg() call, so text already inserted is not searched again for
// placeholders. Figures of 16 and 30 with a total of 42 give "Showing 16–30 of 42".
QString rangeOf(const customers::PagerFigures& f, qint64 total) {
  const QLocale locale;
  return QStringLiteral("Showing %1\u2013%2 of %3").arg(locale.toString(f.first), locale.toString(f.last), locale.toString(total));
}

// The page's refresh, awaited by the balance dialog; a coroutine of its own so
// that it holds its own copy of the page's pointer.
Task<void> refreshPage(QPointer<WalletPageController> page) {
  if (!page) co_return;
  Task<void> run = page->refreshTask();
  co_await run;
}

}  // namespace

WalletPageController::WalletPageController(QObject* parent) : QObject(parent) {}

// Nothing of a pending answer lands once the page is gone.
WalletPageController::~WalletPageController() {
  ++dataGeneration_;
  ++entriesGeneration_;
}

void WalletPageController::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  emit servicesChanged();
}

void WalletPageController::start() {
  // A call made before the services are set leaves started_ false, so a later call can still run
  // the first load.
  if (started_ || !services_) return;
  started_ = true;
  loadData().detach();
}

qint64 WalletPageController::walletTotal() const {
  qint64 sum = 0;
  for (const auto& c : customers_)
    if (c.creditBalance > 0) sum += c.creditBalance;
  return sum;
}

// A negative balance is money the customer owes, and subtracting it makes the sum positive.
// Balances of 500, -200 and -50 give 250 here and 500 in walletTotal().
qint64 WalletPageController::creditOwed() const {
  qint64 sum = 0;
  for (const auto& c : customers_)
    if (c.creditBalance < 0) sum -= c.creditBalance;
  return sum;
}

void WalletPageController::setSearch(const QString& text) {
  if (search_ == text) return;
  search_ = text;
  // These ids answered the previous text. Left in place, they would let customers through who
  // match only the old search until the new answer arrives.
  found_.clear();
  balancesPage_ = 1;
  emit changed();
  if (services_ && !text.trimmed().isEmpty()) searchTask(text.trimmed()).detach();
}

Task<void> WalletPageController::searchTask(QString text) {
  if (!services_) co_return;
  const quint64 run = ++searchGeneration_;
  QPointer<WalletPageController> self(this);
  QSet<QString> ids;
  try {
    Task<QSet<QString>> search = services_->api<BillingStores>().customers().searchCustomerIds(text);
    ids = co_await search;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    co_return;  // the rows keep what matched here
  }
  // Emptying the search starts no new run, so the generation alone would still accept a late
  // answer. Comparing the text drops it: an answer for "ali" finds an empty search and is ignored.
  if (!self || run != searchGeneration_ || search_.trimmed() != text) co_return;
  found_ = std::move(ids);
  emit changed();
}

QList<POSCustomer> WalletPageController::keptBalances() const {
  QList<POSCustomer> kept;
  const QString q = search_.trimmed().toLower();
  for (const auto& c : customers_) {
    if (c.creditBalance == 0) continue;
    if (!q.isEmpty() && !c.fullName.toLower().contains(q) && !c.phone.toLower().contains(q) &&
        !(c.id && found_.contains(*c.id)))
      continue;
    kept.append(c);
  }
  // The sort is stable, so customers with equal balances keep their loaded order and do not move
  // between pages from one call to the next. Debts come last: 500, 20, -50, -200.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const POSCustomer& a, const POSCustomer& b) { return a.creditBalance > b.creditBalance; });
  return kept;
}

// A reload or a search can shorten the list below the stored page. With page 3 stored and 20
// customers kept, which fill 2 pages of 15, this returns 2 and leaves the stored number alone.
int WalletPageController::balancesPage() const {
  const int pages = customers::pagerFigures(keptBalances().size(), 1, kBalancesPageSize).pageCount;
  return std::min(balancesPage_, pages);
}

QList<POSCustomer> WalletPageController::balancesShown() const {
  // Page 2 starts at index 15, and mid() returns fewer rows when the last page is not full.
  return keptBalances().mid(qsizetype(balancesPage() - 1) * kBalancesPageSize, kBalancesPageSize);
}

QVariantList WalletPageController::balanceRows() const {
  QVariantList out;
  for (const auto& c : balancesShown()) out.append(customers::customerMap(c));
  return out;
}

QString WalletPageController::balancesEmptyText() const {
  return search_.isEmpty() ? QStringLiteral("No wallet balances or credit owed")
                           : QStringLiteral("No customers match your search");
}

// kind_ is only ever set from kKinds, so indexOf() finds it.
int WalletPageController::kindFilter() const { return kind_ ? int(kKinds.indexOf(*kind_)) : 0; }

void WalletPageController::setKindFilter(int index) {
  if (index < 0 || index >= kKinds.size()) return;
  kind_ = index == 0 ? std::nullopt : std::optional<QString>(kKinds[index]);
  // Another filter means another list, in which the old page number may not exist.
  entriesPage_ = 1;
  emit changed();
  loadTransactions().detach();
}

QString WalletPageController::historyCustomerName() const {
  return historyCustomerName_.isEmpty() ? QStringLiteral("Customer") : historyCustomerName_;
}

QVariantList WalletPageController::entryRows() const {
  QVariantList out;
  if (!entries_) return out;
  // Entry times are written in English whatever the default locale is, while rangeOf() follows the
  // default locale.
  const QLocale english(QLocale::English);
  for (const auto& e : entries_->items) {
    // The sign travels apart from the amount, so the view gets a magnitude that is not negative.
    // An amount of -250 becomes "−" and 250; zero counts as positive and gets "+".
    out.append(QVariantMap{
        {QStringLiteral("id"), e.id},
        {QStringLiteral("when"), english.toString(e.createdAt.toLocalTime(), QStringLiteral("dd MMM yyyy, h:mm AP"))},
        {QStringLiteral("customerName"), e.customerName},
        {QStringLiteral("typeLabel"), customers::ledgerTypeLabel(e)},
        {QStringLiteral("positive"), e.amount >= 0},
        {QStringLiteral("sign"), e.amount < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")},
        {QStringLiteral("magnitude"), e.amount < 0 ? -e.amount : e.amount},
        {QStringLiteral("balanceAfter"), e.balanceAfter}});
  }
  return out;
}

QString WalletPageController::rangeText() const {
  if (showTransactions_) {
    const qint64 total = entries_ ? entries_->total : 0;
    return rangeOf(customers::pagerFigures(total, entriesPage_, kEntriesPageSize), total);
  }
  const qint64 n = keptBalances().size();
  return rangeOf(customers::pagerFigures(n, balancesPage(), kBalancesPageSize), n);
}

QString WalletPageController::pageText() const {
  if (showTransactions_) {
    const qint64 total = entries_ ? entries_->total : 0;
    return QStringLiteral("Page %1 of %2")
        .arg(entriesPage_)
        .arg(customers::pagerFigures(total, entriesPage_, kEntriesPageSize).pageCount);
  }
  return QStringLiteral("Page %1 of %2")
      .arg(balancesPage())
      .arg(customers::pagerFigures(keptBalances().size(), 1, kBalancesPageSize).pageCount);
}

bool WalletPageController::canPrevious() const {
  // Paging is held back while a page loads, so quick presses cannot move the number past an answer
  // that has not come yet.
  if (showTransactions_) return !entriesLoading_ && entriesPage_ > 1;
  return !loading_ && balancesPage() > 1;
}

bool WalletPageController::canNext() const {
  if (showTransactions_) {
    const qint64 total = entries_ ? entries_->total : 0;
    return !entriesLoading_ && entriesPage_ < customers::pagerFigures(total, 1, kEntriesPageSize).pageCount;
  }
  return !loading_ && balancesPage() < customers::pagerFigures(keptBalances().size(), 1, kBalancesPageSize).pageCount;
}

void WalletPageController::previousPage() {
  if (!canPrevious()) return;
  if (showTransactions_) {
    --entriesPage_;
    loadTransactions().detach();
  } else {
    // Steps from the page on screen, not from the stored one. With 5 stored but only 2 pages left
    // this gives 1; counting down from 5 would give 4, which is shown as page 2 again, and the
    // press would seem to do nothing.
    balancesPage_ = balancesPage() - 1;
    emit changed();
  }
}

void WalletPageController::nextPage() {
  if (!canNext()) return;
  if (showTransactions_) {
    ++entriesPage_;
    loadTransactions().detach();
  } else {
    balancesPage_ = balancesPage() + 1;
    emit changed();
  }
}

Task<void> WalletPageController::loadData() {
  if (!services_) co_return;
  const quint64 run = ++dataGeneration_;
  loading_ = true;
  loadError_.clear();
  emit changed();
  // The pointer has to be taken before the first wait, because afterwards the page may be gone and
  // no member may be touched until this has been checked.
  QPointer<WalletPageController> self(this);
  PosCustomers& api = services_->api<BillingStores>().customers();
  std::optional<QList<POSCustomer>> customers;
  std::optional<CustomerCreditSummary> summary;
  QString failure;
  try {
    // Both requests go out together.
    Task<QList<POSCustomer>> list = api.getAllCustomers();
    Task<CustomerCreditSummary> today = api.getCreditSummary(services_->clock().now());
    customers = co_await list;
    summary = co_await today;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = customers::failureMessage(std::current_exception(), QStringLiteral("Unable to load wallet balances."));
  }
  // A run that has been overtaken leaves loading_ alone too, since the newer run is still going
  // and will clear it.
  if (!self || run != dataGeneration_) co_return;
  // List and summary are applied only as a pair, so a failure of either request keeps both earlier
  // values and shows the error instead.
  if (customers && summary) {
    customers_ = *customers;
    summary_ = *summary;
  } else {
    loadError_ = failure;  // the figures keep their earlier values
  }
  loading_ = false;
  emit changed();
}

Task<void> WalletPageController::loadTransactions() {
  if (!services_) co_return;
  const quint64 run = ++entriesGeneration_;
  entriesLoading_ = true;
  entriesError_.clear();
  emit changed();
  QPointer<WalletPageController> self(this);
  std::optional<CustomerBalanceEntriesPage> answer;
  QString failure;
  try {
    Task<CustomerBalanceEntriesPage> request =
        services_->api<BillingStores>().customers().getBalanceEntries(historyCustomerId_, kind_, entriesPage_);
    answer = co_await request;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = customers::failureMessage(std::current_exception(), QStringLiteral("Unable to load wallet transactions."));
  }
  if (!self || run != entriesGeneration_) co_return;
  // After a failure the earlier entries stay, so the old rows remain available beside the error
  // text.
  if (answer) entries_ = *answer;
  else entriesError_ = failure;
  entriesLoading_ = false;
  emit changed();
}

// Loads the balances first and then the ledger, the latter only if its tab is showing. The page
// may be destroyed during the first wait, hence the check before members are read again.
Task<void> WalletPageController::refreshTask() {
  QPointer<WalletPageController> self(this);
  Task<void> data = loadData();
  co_await data;
  if (self && showTransactions_) {
    Task<void> ledger = loadTransactions();
    co_await ledger;
  }
}

void WalletPageController::selectTab(bool transactions) {
  if (showTransactions_ == transactions) return;
  showTransactions_ = transactions;
  emit changed();
  // The ledger is fetched anew each time its tab is opened, with the customer, kind and page last
  // set.
  if (transactions) loadTransactions().detach();
}

void WalletPageController::showHistory(int row) {
  // The row counts within the page on screen, so it is looked up in the same slice the view was
  // given: row 2 on page 2 is customer 17 of the kept list, counting from 0.
  const QList<POSCustomer> shown = balancesShown();
  if (row < 0 || row >= shown.size()) return;
  showHistoryFor(shown[row]);
}

void WalletPageController::showHistoryFor(const POSCustomer& customer) {
  // The customer and page must be set before loadTransactions() runs, because the request is built
  // from these members.
  showTransactions_ = true;
  historyCustomerId_ = customer.id;
  historyCustomerName_ = customer.fullName;
  entriesPage_ = 1;
  emit changed();
  loadTransactions().detach();
}

void WalletPageController::clearHistoryCustomer() {
  historyCustomerId_.reset();
  historyCustomerName_.clear();
  entriesPage_ = 1;
  emit changed();
  loadTransactions().detach();
}

void WalletPageController::updateWallet(int row) {
  const QList<POSCustomer> shown = balancesShown();
  if (row < 0 || row >= shown.size()) return;
  showUpdateDialog(shown[row]).detach();
}

// The customer is taken by value because this coroutine outlives the caller's list of rows.
Task<void> WalletPageController::showUpdateDialog(POSCustomer customer) {
  if (!services_) co_return;
  QPointer<WalletPageController> self(this);
  // The dialog's controller is a child of the page and is destroyed with it, so the code after the
  // wait reaches it only through the guard.
  auto* dialog = new WalletBalanceController(*services_, customer, this);
  QPointer<WalletBalanceController> guard(dialog);
  dialog->setOnUpdated([self] { return refreshPage(self); });
  dialog->setOnViewHistory([self, customer] {
    if (self) self->showHistoryFor(customer);
  });
  const QVariantMap props{{QStringLiteral("controller"), QVariant::fromValue<QObject*>(dialog)}};
  Task<QVariant> closed = services_->ui().showDialog(QStringLiteral("WalletBalanceDialog"), props);
  // The dialog just pushed is the top of the stack; the controller closes it by its id after a change.
  QAbstractListModel* stack = services_->ui().dialogModel();
  // This has to happen before the wait below, since by the time that ends the dialog is no longer
  // the top entry.
  dialog->setDialogId(stack->data(stack->index(stack->rowCount() - 1), DialogStackModel::DialogIdRole).toInt());
  (void)co_await closed;
  if (guard) guard->dialogClosed();
}

Task<void> WalletPageController::openAddCreditTask() {
  if (!services_) co_return;
  QPointer<WalletPageController> self(this);
  Task<QVariant> picked =
      services_->ui().showDialog(QStringLiteral("SelectCustomerDialog"), {{QStringLiteral("allowAdd"), true}});
  const QVariant answer = co_await picked;
  // A picker closed without a choice does not answer with a map, and the task then ends without
  // opening the balance dialog.
  if (!self || answer.typeId() != QMetaType::QVariantMap) co_return;
  const std::optional<POSCustomer> customer = customers::customerFromMap(answer.toMap());
  if (!customer) co_return;
  Task<void> update = showUpdateDialog(*customer);
  co_await update;
}

}  // namespace rv
