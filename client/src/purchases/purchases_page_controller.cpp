/*
 * Loads one month of purchases, shows them as filtered rows, and runs the editing and receiving of
 * them. load() refreshes the purchase cache and copies the month's records and statistics out of
 * it. showRows() then builds the rows from those copies, the status filter, the error text and the
 * set of ids being received, so a new filter needs no request. Attaching services, choosing
 * another month, a session change, a saved edit and a completed receipt all lead back to load().
 */
#include "purchases/purchases_page_controller.h"

#include <QLocale>

#include "purchases/purchase_editor.h"
#include "purchases/purchasing_stores.h"
#include "services/auth_repository.h"
#include "ui/date_pickers.h"
#include "utils/errors.h"

namespace rv {

namespace {

QString statusLabel(PurchaseStatus s) {
  switch (s) {
    case PurchaseStatus::pending: return QStringLiteral("Pending");
    case PurchaseStatus::received: return QStringLiteral("Received");
    case PurchaseStatus::cancelled: return QStringLiteral("Cancelled");
  }
  return {};
}

}  // namespace

PurchasesPageController::PurchasesPageController(QObject* parent) : QObject(parent) {}

void PurchasesPageController::setServices(AppServices* s) {
  if (services_ == s) return;
  // The old session must be cut off before services_ changes, or its signals would go on reloading
  // this page.
  if (sessionWatch_) disconnect(sessionWatch_);
  services_ = s;
  emit servicesChanged();
  emit permissionsChanged();
  if (!services_) return;
  // A new session may carry another role, so the permissions are announced and the page loaded
  // again. load() clears the page when the new role may not read.
  sessionWatch_ = connect(&services_->auth(), &AuthRepository::sessionChanged, this, [this] {
    emit permissionsChanged();
    load().detach();
  });
  // Each opening starts on the current month.
  month_ = QDate();
  // The null month_ set above can't equal a real month, so setMonth always goes on to load, even
  // when the month is the one shown before.
  setMonth(services_->clock().now().date());
}

bool PurchasesPageController::holds(const QString& key) const {
  // Nobody signed in: no test of the page's own, the server's answer decides.
  const std::optional<AppUser> staff = services_ ? services_->currentStaff() : std::nullopt;
  return !staff || staff->hasPermission(key);
}

PurchaseDB& PurchasesPageController::purchases() const { return services_->api<PurchasingStores>().purchases(); }

QString PurchasesPageController::monthLabel() const {
  return QLocale(QLocale::English).toString(month_, QStringLiteral("MMMM yyyy"));
}

void PurchasesPageController::setMonth(const QDate& anyDay) {
  // Reducing any day to the first of its month makes 3 March and 17 March compare equal, so
  // picking within the shown month doesn't load again.
  const QDate first(anyDay.year(), anyDay.month(), 1);
  if (first == month_) return;
  month_ = first;
  emit monthChanged();
  load().detach();
}

void PurchasesPageController::setStatusFilter(int f) {
  // Values outside -1 to 2 are ignored. The change itself is announced by the rowsChanged that
  // showRows emits.
  if (f < -1 || f > 2 || f == statusFilter_) return;
  statusFilter_ = f;
  showRows();
}

QString PurchasesPageController::footerText() const {
  const qsizetype n = rows_.records().size();
  return QString::number(n) + (n == 1 ? QStringLiteral(" stock purchase") : QStringLiteral(" stock purchases"));
}

void PurchasesPageController::showRows() {
  QList<PurchaseRow> rows;
  // After a failed load monthPurchases_ still holds the earlier records, so the rows are held back
  // here and the list is empty while an error stands.
  if (errorText_.isEmpty()) {
    const QLocale english(QLocale::English);
    for (const auto& p : monthPurchases_) {
      // The filter is compared with the enum's numeric value, so reordering PurchaseStatus would
      // change what each filter shows.
      if (statusFilter_ >= 0 && int(p.status) != statusFilter_) continue;
      rows.append({p.id, p.purchaseNo, p.vendorName, english.toString(p.createdAt.date(), QStringLiteral("dd MMM yyyy")),
                   int(p.items.size()), purchaseStatusName(p.status), statusLabel(p.status), p.totalAmount,
                   receiving_.contains(p.id)});
    }
  }
  rows_.setRecords(rows);
  emit rowsChanged();
}

Task<void> PurchasesPageController::load() {
  if (!services_) co_return;
  // The number is taken before the permission test, so a load that ends there still makes an older
  // one in flight stale.
  const int generation = ++generation_;
  if (!canRead()) {
    // Nothing to ask the server for: the page shows what the role may do instead.
    loading_ = false;
    errorText_.clear();
    monthPurchases_.clear();
    statistics_ = {};
    emit stateChanged();
    showRows();
    co_return;
  }
  const QDate month = month_;
  loading_ = true;
  errorText_.clear();
  emit stateChanged();
  showRows();
  QString failure;
  try {
    co_await purchases().refresh();
  } catch (const TaskAbandoned&) {
    // An abandoned task is not a failed request, so it passes on without becoming an error text.
    throw;
  } catch (...) {
    // Held in a local until the generation test has run, so a stale load's failure can't replace
    // what a newer load shows.
    failure = failureText(std::current_exception());
  }
  if (generation != generation_) co_return;  // a newer load owns the page
  if (failure.isEmpty()) {
    monthPurchases_ = purchases().getPurchasesByMonth(month);
    statistics_ = purchases().getStatisticsByMonth(month);
  } else {
    errorText_ = failure;  // the cards keep the last figures
  }
  loading_ = false;
  emit stateChanged();
  showRows();
}

Task<void> PurchasesPageController::pickMonthTask() {
  const QDate today = services_->clock().now().date();
  const auto chosen = co_await showMonthPicker(services_->ui(), QDate(2020, 1, 1), month_, today);
  if (chosen) setMonth(*chosen);
}

void PurchasesPageController::editPurchase(const QString& id) {
  // A purchase being received can't be opened, which keeps it from being edited while its receipt
  // is under way.
  if (receiving_.contains(id) || !canManage()) return;
  openEditor(id).detach();
}

Task<void> PurchasesPageController::openEditor(QString id) {
  std::optional<Purchase> purchase;
  if (!id.isEmpty()) {
    // An empty id means a new purchase. An id that getPurchase doesn't find opens nothing.
    purchase = purchases().getPurchase(id);
    if (!purchase) co_return;
  }
  const bool isNew = !purchase;
  auto* editor = new PurchaseEditorController(*services_, purchase, this);
  connect(editor, &PurchaseEditorController::saved, this, [this, isNew] {
    load().detach();
    if (isNew) services_->ui().notify(NoticeKind::Success, QStringLiteral("Stock purchase saved"));
  });
  const QVariantMap properties{{QStringLiteral("controller"), QVariant::fromValue<QObject*>(editor)}};
  co_await services_->ui().showDialog(QStringLiteral("PurchaseEditorSidebar"), properties);
  // The dialog uses the editor as its controller, so the editor is released only once showDialog
  // has finished.
  editor->deleteLater();
}

Task<void> PurchasesPageController::receiveTask(QString id) {
  if (receiving_.contains(id)) co_return;
  // The id goes in before the first await, so a second call for the same purchase returns at once.
  // Declining, failing and finishing each take it out again.
  receiving_.insert(id);
  showRows();
  try {
    const auto purchase = purchases().getPurchase(id);
    if (!purchase) throw ClientError(QStringLiteral("Stock purchase not found"));
    if (purchase->status == PurchaseStatus::cancelled)
      throw ClientError(QStringLiteral("Only pending stock purchases can be received"));
    // A purchase already held as received skips the question and the request, and goes straight to
    // the reload and the notice.
    if (purchase->status == PurchaseStatus::pending) {
      const int lines = int(purchase->items.size());
      const QVariantMap question{
          {QStringLiteral("title"), QStringLiteral("Receive Stock Purchase")},
          {QStringLiteral("text"), QStringLiteral("Receive %1 from %2? Its %3 %4 will be added to stock.")
                                       .arg(purchase->purchaseNo, purchase->vendorName, QString::number(lines),
                                            lines == 1 ? QStringLiteral("product") : QStringLiteral("products"))},
          {QStringLiteral("yesLabel"), QStringLiteral("Receive")}};
      const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("ConfirmDialog"), question);
      // A dialog that closes without an answer gives an invalid QVariant, which reads as false and
      // counts as declining.
      if (answer.toBool() != true) {
        receiving_.remove(id);
        showRows();
        co_return;
      }
      // Only the status and the time go: the server books the lines it holds.
      co_await services_->api<PurchasingStores>().receipts().receive(id, services_->clock().now());
    }
    // load() turns a failed refresh into errorText_ instead of throwing, so the receipt is still
    // reported as done.
    co_await load();
    services_->ui().notify(NoticeKind::Success, QStringLiteral("Stock purchase received. Stock updated."));
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    services_->ui().notify(NoticeKind::Error, failureText(std::current_exception()));
  }
  receiving_.remove(id);
  showRows();
}

}  // namespace rv
