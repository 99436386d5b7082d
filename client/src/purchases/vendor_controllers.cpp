/*
 * Runs the vendor list, its form and the vendor picker behind the purchase screens. A load
 * refreshes the vendor cache and turns its records into rows; saving and removing write through
 * the same cache, then load again. The form's fields are a working copy, filled when the form
 * opens and put into a vendor only on save. The picker instead filters its own list in memory, and
 * takes a new one from the cache once the sidebar closes.
 */
#include "purchases/vendor_controllers.h"

#include "purchases/purchasing_stores.h"
#include "theme/theme.h"
#include "utils/errors.h"

namespace rv {

// Filled by position, so the order must match the field declaration; all five are strings, and a
// swap would still compile. A vendor "fresh farms" gets the initial "F", an empty name an empty
// one.
VendorRow VendorRow::of(const Vendor& v) {
  return {v.id, v.name, v.name.left(1).toUpper(), v.phone, v.phone.isEmpty() ? v.email : v.phone};
}

namespace {

QList<VendorRow> rowsOf(const QList<Vendor>& vendors) {
  QList<VendorRow> rows;
  for (const auto& v : vendors) rows.append(VendorRow::of(v));
  return rows;
}

}  // namespace

// ---- the sidebar ----

VendorsSidebarController::VendorsSidebarController(AppServices& services, QObject* parent)
    : QObject(parent), services_(&services) {}

VendorDB& VendorsSidebarController::vendors() const { return services_->api<PurchasingStores>().vendors(); }

void VendorsSidebarController::setQuery(const QString& q) {
  if (q == query_) return;
  query_ = q;
  emit queryChanged();
  load().detach();
}

QString VendorsSidebarController::emptyText() const {
  return query_.isEmpty() ? QStringLiteral("No vendors yet") : QStringLiteral("No vendors found");
}

Task<void> VendorsSidebarController::load() {
  // Typing "f" then "fr" starts loads 1 and 2. If 2 finishes first, 1 later finds the counter at 2
  // and leaves the rows alone.
  const int generation = ++loadGeneration_;
  try {
    co_await vendors().refresh();
  } catch (const TaskAbandoned&) {
    // Must stand before the catch-all, which would otherwise report an abandoned task as a failed
    // load.
    throw;
  } catch (...) {
    // The list stays as it was; the failure is told once, by the newest load.
    if (generation == loadGeneration_) services_->ui().notify(NoticeKind::Error, failureText(std::current_exception()));
    co_return;
  }
  if (generation != loadGeneration_) co_return;  // a newer search owns the list
  rows_.setRecords(rowsOf(query_.isEmpty() ? vendors().getVendorsSorted() : vendors().searchVendors(query_)));
  emit listChanged();
}

// No vendor means a new one: editingVendor_ stays empty, which is what isNew() reports and what
// makes saveTask() add rather than update.
void VendorsSidebarController::showForm(std::optional<Vendor> vendor) {
  editingVendor_ = std::move(vendor);
  const Vendor v = editingVendor_.value_or(Vendor{});
  name_ = v.name;
  contactPerson_ = v.contactPerson;
  phone_ = v.phone;
  email_ = v.email;
  address_ = v.address;
  taxNumber_ = v.taxNumber;
  nameError_.clear();
  phoneError_.clear();
  editing_ = true;
  emit formChanged();
}

void VendorsSidebarController::add() { showForm(std::nullopt); }

void VendorsSidebarController::edit(const QString& id) {
  if (auto v = vendors().getVendor(id)) showForm(*v);
}

void VendorsSidebarController::back() {
  editing_ = false;
  editingVendor_.reset();
  emit formChanged();
}

Task<void> VendorsSidebarController::saveTask() {
  // A second save while one is running does nothing. Nothing suspends between here and setting
  // busy_, so a double click adds one vendor.
  if (busy_) co_return;
  nameError_.clear();
  phoneError_.clear();
  const QString name = name_.trimmed();
  // Empty for a new vendor; on an edit it tells the name check which record is being changed.
  const std::optional<QString> ownId =
      editingVendor_ ? std::optional<QString>(editingVendor_->id) : std::optional<QString>();
  if (name.isEmpty()) nameError_ = QStringLiteral("Please enter vendor name");
  else if (vendors().vendorNameExists(name, ownId)) nameError_ = QStringLiteral("Vendor name already exists");
  const QString phone = phone_.trimmed();
  // The phone is optional. Length counts characters after trimming: "123456" is refused, "+123456"
  // passes.
  if (!phone.isEmpty() && phone.size() < 7) phoneError_ = QStringLiteral("Please enter a valid phone number");
  // Sent even when both checks pass, so messages from an earlier try disappear.
  emit formChanged();
  if (!nameError_.isEmpty() || !phoneError_.isEmpty()) co_return;

  busy_ = true;
  emit formChanged();
  try {
    if (!editingVendor_) {
      // Texts are kept as typed; only the checks above trim.
      co_await vendors().addVendor(Vendor::create(address_, contactPerson_, email_, name_, {}, phone_, taxNumber_));
      services_->ui().notify(NoticeKind::Success, QStringLiteral("Vendor added"));
    } else {
      // Starts from the stored vendor, so its id and whatever the form doesn't show are kept.
      Vendor v = *editingVendor_;
      v.name = name_;
      v.contactPerson = contactPerson_;
      v.phone = phone_;
      v.email = email_;
      v.address = address_;
      v.taxNumber = taxNumber_;
      co_await vendors().updateVendor(v);
      services_->ui().notify(NoticeKind::Success, QStringLiteral("Vendor updated"));
    }
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    // The form stays open with its text, ready for another try.
    busy_ = false;
    emit formChanged();
    const QString message = failureText(std::current_exception());
    services_->ui().notify(NoticeKind::Error,
                           message.isEmpty() ? QStringLiteral("Failed to save vendor. Please try again.") : message);
    co_return;
  }
  // Cleared before back(), whose signal announces this change too.
  busy_ = false;
  back();
  co_await load();
}

// The id is taken by value because it is used again after the dialog's wait, when a caller's
// reference could be gone.
Task<void> VendorsSidebarController::removeTask(QString id) {
  const auto vendor = vendors().getVendor(id);
  if (!vendor) co_return;
  const QVariantMap question{{QStringLiteral("title"), QStringLiteral("Delete Vendor")},
                             {QStringLiteral("text"), QStringLiteral("Are you sure you want to delete %1?").arg(vendor->name)},
                             {QStringLiteral("yesLabel"), QStringLiteral("Delete")},
                             {QStringLiteral("yesColor"), Theme::danger()}};
  const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("ConfirmDialog"), question);
  // A dialog closed without a value gives an invalid variant, which reads as false and keeps the
  // vendor.
  if (answer.toBool() != true) co_return;
  try {
    co_await vendors().deleteVendor(id);
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    services_->ui().notify(NoticeKind::Error, failureText(std::current_exception()));
    co_return;
  }
  co_await load();
  services_->ui().notify(NoticeKind::Success, QStringLiteral("Vendor deleted"));
}

// ---- the selection dialog ----

VendorSelectionController::VendorSelectionController(AppServices& services, QList<Vendor> vendors, QString chosenId,
                                                     QObject* parent)
    : QObject(parent), services_(&services), vendors_(std::move(vendors)), chosenId_(std::move(chosenId)) {
  filter();
}

void VendorSelectionController::setQuery(const QString& q) {
  if (q == query_) return;
  query_ = q;
  filter();
}

void VendorSelectionController::filter() {
  const QString q = query_.toLower();
  QList<Vendor> shown;
  for (const auto& v : vendors_)
    if (q.isEmpty() || v.name.toLower().contains(q) || v.phone.toLower().contains(q)) shown.append(v);
  rows_.setRecords(rowsOf(shown));
  emit listChanged();
}

// Looks through the whole list, not the filtered rows, so a vendor hidden by the search is still
// found.
std::optional<Vendor> VendorSelectionController::vendor(const QString& id) const {
  for (const auto& v : vendors_)
    if (v.id == id) return v;
  return std::nullopt;
}

Task<void> VendorSelectionController::openVendorsTask() {
  auto* sidebar = new VendorsSidebarController(*services_, this);
  const QVariantMap properties{{QStringLiteral("controller"), QVariant::fromValue<QObject*>(sidebar)}};
  co_await services_->ui().showDialog(QStringLiteral("VendorsSidebar"), properties);
  // The dialog uses the controller until it closes, so it is released only after the wait; as a
  // child of this object it goes with it at the latest.
  sidebar->deleteLater();
  VendorDB& cache = services_->api<PurchasingStores>().vendors();
  try {
    co_await cache.refresh();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    services_->ui().notify(NoticeKind::Error, failureText(std::current_exception()));
    co_return;
  }
  vendors_ = cache.getVendorsSorted();
  filter();
}

}  // namespace rv
