/*
 * Works out which back-office modules a staff member gets as tabs and which tab is selected. A
 * session change runs refresh, which has visibleModules filter and order the catalogue, stores the
 * result in modules_, then lets resolveSelection bring selected_ and visited_ into line. Taps and
 * the initial module go through resolveSelection too. modules_ has to be replaced before that
 * call, since indexOf looks ids up there.
 */
#include "backoffice/more_page_controller.h"

#include "db/main_db.h"
#include "services/auth_repository.h"

namespace rv {

// Built on the first call and shared from then on. visibleModules matches some of these ids as
// literals, so such an id changed here alone loses its rule or its place at the front.
const QList<ModuleEntry>& moduleCatalogue() {
  // id, on the More page, name, description, icon, eatery, retail, page view
  static const QList<ModuleEntry> catalogue = {
      {"addon-caller-id", true, "Caller ID", "Recognize callers when taking orders and view call history",
       QStringLiteral("\u260E"), true, true, QStringLiteral("CallerIdSources")},
      {"addon-purchase", true, "Stock Purchase", "Purchase existing products and receive stock",
       QStringLiteral("\u2295"), true, true, QStringLiteral("PurchasesPage")},
      {"addon-vat-report", true, "VAT Report", "Generate VAT Report for Sales & Purchase", QStringLiteral("%"), true,
       true, QStringLiteral("VatReportPage")},
      {"addon-tables", false, "Tables", "Manage table, seating & orders", QStringLiteral("\u2637"), true, false, {}},
      {"addon-credits", true, "Wallet", "Manage customer wallet balances and credit sales", QStringLiteral("\u25A4"),
       true, true, QStringLiteral("WalletPage")},
      {"addon-delivery", false, "Delivery", "Manage active delivery orders and drivers", QStringLiteral("\u27A4"),
       true, true, QStringLiteral("DeliveryPage")},
      {"addon-digital-menu", false, "Digital Menu", "Create and Share Digital Menu", QStringLiteral("\u2630"), false,
       false, {}},
      {"addon-export", true, "Export", "Export Ravelto data to Excel File", QStringLiteral("\u21E7"), true, true,
       QStringLiteral("DataExportPage")},
      {"addon-barcode-generator", true, "Bar Code Generator", "Generate product barcodes and download PNG files",
       QStringLiteral("\u2016\u2502\u2016"), false, true, QStringLiteral("BarcodeGeneratorPage")},
      {"addon-kot", true, "Kitchen tickets (KOT)", "Print kitchen tickets with global, category and product routing",
       QStringLiteral("\u2637"), true, false, QStringLiteral("KitchenTicketsPage")},
      {"addon-kds", true, "Kitchen Display", "Manage kitchen orders on a browser display", QStringLiteral("\u2615"),
       true, false, QStringLiteral("KitchenDisplayPage")},
  };
  return catalogue;
}

// Kept apart because visibleModules appends it under its own rule; a copy in the catalogue could
// appear as a second tab.
const ModuleEntry& expensesModule() {
  static const ModuleEntry expenses = {"expenses", true, "Expenses", "Track cash and credit expenses",
                                       QStringLiteral("\u2637"), false, false, QStringLiteral("ExpensesPage")};
  return expenses;
}

// Ignores permissions and showInMore: "addon-delivery" gives "DeliveryPage" though it is never a
// tab. "addon-tables" and an unknown id both give an empty string.
QString moduleComponent(const QString& id) {
  for (const ModuleEntry& m : moduleCatalogue())
    if (m.id == id) return m.component;
  return id == expensesModule().id ? expensesModule().component : QString();
}

// A grocery with nobody signed in gets addon-purchase, expenses, addon-credits, addon-export and
// addon-barcode-generator, in that order. A shop type named in neither list below loses the
// kitchen modules and the barcode generator.
QList<ModuleEntry> visibleModules(const QString& shopType, const std::optional<AppUser>& staff) {
  const bool eatery = shopType == u"cafe" || shopType == u"restaurant";
  const bool retail = shopType == u"retail" || shopType == u"grocery" || shopType == u"supermarket";
  // False with nobody signed in, so a bare !holds hides the module then; the purchase and expenses
  // rules test staff first and stay visible.
  const auto holds = [&](const char* key) { return staff && staff->hasPermission(QLatin1String(key)); };
  QList<ModuleEntry> shown;
  for (const ModuleEntry& m : moduleCatalogue()) {
    if (!m.showInMore) continue;
    if (m.id == u"addon-caller-id" && !holds("settings.device.manage")) continue;
    if (m.id == u"addon-kot" && !(eatery && holds("kot.read"))) continue;
    if (m.id == u"addon-kds" && !(eatery && holds("kds.read"))) continue;
    if (m.id == u"addon-barcode-generator" && !retail) continue;
    if (m.id == u"addon-vat-report" && !holds("reports.vat.read")) continue;
    // A role that may neither see nor record stock purchases is not offered a page the server refuses.
    if (m.id == u"addon-purchase" && staff && !holds("purchases.read") && !holds("purchases.manage")) continue;
    shown.append(m);
  }
  // Expenses likewise: a role that may neither see nor record them is not offered the module.
  if (!staff || holds("expenses.read") || holds("expenses.manage")) shown.append(expensesModule());
  // Stock Purchase first, then Expenses, then the rest in catalogue order.
  const auto rank = [](const ModuleEntry& m) { return m.id == u"addon-purchase" ? 0 : m.id == u"expenses" ? 1 : 2; };
  // The sort must be stable: modules of rank 2 tie, and stability is what keeps them in catalogue
  // order. Expenses, appended last, lands second, or first when Stock Purchase is hidden.
  std::stable_sort(shown.begin(), shown.end(),
                   [&](const ModuleEntry& a, const ModuleEntry& b) { return rank(a) < rank(b); });
  return shown;
}

MorePageController::MorePageController(QObject* parent) : QObject(parent) {}

// The old connection goes first, so a session change in the former services no longer refreshes
// this page. A null pointer still refreshes, giving the tabs for nobody signed in.
void MorePageController::setServices(AppServices* s) {
  if (services_ == s) return;
  if (sessionConnection_) disconnect(sessionConnection_);
  services_ = s;
  if (s) sessionConnection_ = connect(&s->auth(), &AuthRepository::sessionChanged, this, &MorePageController::refresh);
  refresh();
}

void MorePageController::setInitialModule(const QString& id) {
  if (initialModule_ == id) return;
  initialModule_ = id;
  // Only the page's first selection comes from it: a tab tapped since stays.
  if (!tapped_) {
    // An empty id leaves nothing selected, so resolveSelection takes the first tab. An id set
    // while modules_ is still empty is kept until refresh can check it.
    selected_ = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    visited_.clear();  // no page was shown yet: the first one shown is the initial module's
    resolveSelection();
  }
  emit selectionChanged();
}

void MorePageController::refresh() {
  const std::optional<AppUser> staff = services_ ? services_->currentStaff() : std::nullopt;
  const QString shopType = DB::isOpen() ? MainDB::shopType() : QStringLiteral("grocery");
  QList<ModuleEntry> shown = visibleModules(shopType, staff);
  QStringList before, after;
  for (const ModuleEntry& m : modules_) before << m.id;
  for (const ModuleEntry& m : shown) after << m.id;
  modules_ = std::move(shown);
  // Ids and their order are compared, so a session change that leaves the same tabs does not
  // rebuild the tab bar. Listeners read the new list here, but the selection is not settled yet.
  if (before != after) emit modulesChanged();
  resolveSelection();
  emit selectionChanged();
}

void MorePageController::resolveSelection() {
  // A selected module that is not (or no longer) shown gives way to the first tab.
  if (!selected_ || indexOf(*selected_) < 0) {
    // With no modules there is no first tab to take, so the wanted id stays and is looked up again
    // on the next refresh.
    if (!modules_.isEmpty()) selected_ = modules_.first().id;
  }
  // Pages are kept for shown modules only; the selected one is built.
  QStringList kept;
  for (const QString& id : visited_)
    if (indexOf(id) >= 0) kept << id;
  // Appended at the end, so the pages already kept hold their order.
  if (selected_ && !kept.contains(*selected_)) kept << *selected_;
  visited_ = kept;
}

void MorePageController::select(const QString& id) {
  // A tap on the tab already selected returns before tapped_ is set, so a later initial module can
  // still take over.
  if (indexOf(id) < 0 || (selected_ && *selected_ == id)) return;
  selected_ = id;
  tapped_ = true;
  resolveSelection();
  emit selectionChanged();
}

QVariantList MorePageController::modules() const {
  QVariantList out;
  for (const ModuleEntry& m : modules_) {
    out.append(QVariantMap{{QStringLiteral("id"), m.id},
                           {QStringLiteral("name"), m.name},
                           {QStringLiteral("description"), m.description},
                           {QStringLiteral("icon"), m.icon},
                           {QStringLiteral("component"), m.component}});
  }
  return out;
}

QString MorePageController::modulesKey() const {
  QStringList ids;
  for (const ModuleEntry& m : modules_) ids << m.id;
  return ids.join(QLatin1Char('|'));
}

QString MorePageController::selectedId() const { return selected_.value_or(QString()); }

// Clamped because modulesChanged goes out while selected_ may name a module just removed: indexOf
// gives -1 then, and 0 is reported until resolveSelection has run.
int MorePageController::selectedIndex() const { return selected_ ? std::max(0, indexOf(*selected_)) : 0; }

int MorePageController::indexOf(const QString& id) const {
  for (int i = 0; i < modules_.size(); ++i)
    if (modules_[i].id == id) return i;
  return -1;
}

}  // namespace rv
