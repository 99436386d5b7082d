/*
 * Holds the process-wide box store and turns raw box values into typed settings with defaults.
 * DB::open must run first, since the accessors throw std::logic_error while the boxes are closed.
 * Getters read the box on each call, except currency and priceMultiplier, which keep their first
 * result in file-level variables. Those held results are dropped by DB::open, DB::close and
 * setLicenseData, the route by which a server snapshot enters bConfigs.
 */
#include "db/main_db.h"

#include <stdexcept>


namespace rv {
namespace {

// Closed explicitly (DB::close); never left to static destruction, which runs after QtSql is gone.
BoxStore* gStore = nullptr;
// Borrowed pointers: the boxes belong to gStore and die with it.
Box* gMain = nullptr;
Box* gConfigs = nullptr;
Box* gReports = nullptr;
// Empty means not read yet. A value put straight into bConfigs does not refresh these two;
// resetHeldValues has to be called for that.
std::optional<QString> gCurrency;
std::optional<qint64> gMultiplier;

Box& need(Box* b) {
  if (!b) throw std::logic_error("the boxes are not open");
  return *b;
}

// An absent key and a stored null both give none. configText differs: it gives none only for an
// absent key and the text "null" for a stored null.
std::optional<QString> textOrNone(Box& box, const QString& key) {
  const auto v = box.read(key);
  if (!v || !v->isValid()) return std::nullopt;
  return boxText(*v);
}

// The server's reading of a settings flag: "true", "yes" or "1", trimmed, in any letter case.
bool flagOn(const QString& key) {
  // An absent key becomes an empty text and so reads as off. " True " is trimmed and lowered to
  // "true" and reads as on, while "on" matches none of the three words.
  const QString t = MainDB::configText(key).value_or(QString()).trimmed().toLower();
  return t == u"true" || t == u"yes" || t == u"1";
}

// The server's wallet rule for credit sales, which it applies to every charge: on only for
// "true", trimmed, in any letter case. The till offers credit exactly when the server takes it.
bool creditFlagOn(const QString& key) {
  return MainDB::configText(key).value_or(QString()).trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

}  // namespace

void DB::open(const QString& folder) {
  // The old store is closed before the new one is made, so calling open again switches folders.
  close();
  auto store = std::make_unique<BoxStore>(folder);
  gMain = &store->open(QStringLiteral("bMain"));
  gConfigs = &store->open(QStringLiteral("bConfigs"));
  gReports = &store->open(QStringLiteral("bReports"));
  gStore = store.release();
  MainDB::resetHeldValues();
}

void DB::close() {
  // The box pointers are cleared before their owner is deleted, so later access ends in need()
  // throwing. Deleting a null store does nothing, so close can be called repeatedly.
  gMain = gConfigs = gReports = nullptr;
  delete gStore;
  gStore = nullptr;
  MainDB::resetHeldValues();
}

bool DB::isOpen() { return gStore != nullptr; }
Box& DB::main() { return need(gMain); }
Box& DB::configs() { return need(gConfigs); }
Box& DB::reports() { return need(gReports); }
BoxStore& DB::store() {
  if (!gStore) throw std::logic_error("the boxes are not open");
  return *gStore;
}

std::optional<QString> MainDB::currentUserId() { return textOrNone(DB::main(), QStringLiteral("currentUserId")); }
void MainDB::setCurrentUserId(const std::optional<QString>& id) {
  // No user is stored as a null and the key stays in the box; textOrNone turns that null back into
  // none.
  DB::main().put(QStringLiteral("currentUserId"), id ? QVariant(*id) : QVariant());
}

std::optional<QString> MainDB::currentShiftId() { return textOrNone(DB::main(), QStringLiteral("currentShiftId")); }
void MainDB::setCurrentShiftId(const std::optional<QString>& id) {
  DB::main().put(QStringLiteral("currentShiftId"), id ? QVariant(*id) : QVariant());
}
// Unlike the two ids, missing shift data removes the key itself, so has() then answers false.
void MainDB::setCurrentShiftData(const std::optional<QVariantMap>& shift) {
  if (shift) DB::main().put(QStringLiteral("currentShiftData"), *shift);
  else DB::main().remove(QStringLiteral("currentShiftData"));
}

QString MainDB::startScreen() { return DB::main().get(QStringLiteral("startScreen"), QStringLiteral("billing")).toString(); }
void MainDB::setStartScreen(const QString& s) { DB::main().put(QStringLiteral("startScreen"), s); }

// Decides in three steps: a known mode name in kotPrintMode wins, then kotOnSave set to false
// gives checkoutOnly, and everything else gives saveOrCheckout. A name in the wrong case, such as
// "SaveOnly", counts as unknown and falls through to kotOnSave.
KotPrintMode MainDB::kotPrintMode() {
  const auto stored = DB::main().read(QStringLiteral("kotPrintMode"));
  if (stored && stored->metaType().id() == QMetaType::QString)
    if (auto m = kotPrintModeFromName(stored->toString())) return *m;
  const auto onSave = DB::main().read(QStringLiteral("kotOnSave"));
  // The type check matters: a text "false" or a stored null in kotOnSave does not select
  // checkoutOnly.
  if (onSave && onSave->metaType().id() == QMetaType::Bool && !onSave->toBool()) return KotPrintMode::checkoutOnly;
  return KotPrintMode::saveOrCheckout;
}
void MainDB::setKotPrintMode(KotPrintMode m) { DB::main().put(QStringLiteral("kotPrintMode"), kotPrintModeName(m)); }

QString MainDB::currency() {
  // "AED" stands in only for an absent key; a stored empty text is returned and held as it is.
  if (!gCurrency) gCurrency = configText(QStringLiteral("branch_currency")).value_or(QStringLiteral("AED"));
  return *gCurrency;
}

qint64 MainDB::priceMultiplier() {
  if (!gMultiplier) {
    const QString text = configText(QStringLiteral("currency_multiplier")).value_or(QStringLiteral("100"));
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    // Text that is not a whole number, or is too large for 64 bits, gives 100. Any number that
    // parses is kept, so "1000" gives 1000 and "0" gives 0.
    gMultiplier = ok ? v : 100;
  }
  return *gMultiplier;
}

QString MainDB::shopType() { return configText(QStringLiteral("shop_type")).value_or(QStringLiteral("grocery")); }
QString MainDB::layout() { return configText(QStringLiteral("layout_type")).value_or(QStringLiteral("default")); }
std::optional<QString> MainDB::storeName() { return textOrNone(DB::configs(), QStringLiteral("branch_name")); }
std::optional<QString> MainDB::storeAddress() { return textOrNone(DB::configs(), QStringLiteral("branch_address1")); }
std::optional<QString> MainDB::address2() { return textOrNone(DB::configs(), QStringLiteral("branch_address2")); }
std::optional<QString> MainDB::storePhone() { return textOrNone(DB::configs(), QStringLiteral("branch_phone1")); }
std::optional<QString> MainDB::storeEmail() { return textOrNone(DB::configs(), QStringLiteral("branch_email")); }
std::optional<QString> MainDB::storeLogo() { return textOrNone(DB::configs(), QStringLiteral("branch_logo")); }
QString MainDB::storeOpeningTime() {
  return configText(QStringLiteral("branch_opening_time")).value_or(QStringLiteral("09:00"));
}
QString MainDB::storeClosingTime() {
  return configText(QStringLiteral("branch_closing_time")).value_or(QStringLiteral("21:00"));
}
QString MainDB::systemSecondaryLanguage() {
  // Going through textOrNone makes a stored null fall back to "ar" as well, while a stored empty
  // text stays empty.
  return textOrNone(DB::configs(), QStringLiteral("secondary_language")).value_or(QStringLiteral("ar"));
}
bool MainDB::showSecondaryLangInReceipt() { return flagOn(QStringLiteral("show_sec_lang_in_receipt")); }
bool MainDB::printBarcode() { return flagOn(QStringLiteral("show_barcode")); }
bool MainDB::allowCreditSales() { return creditFlagOn(QStringLiteral("allow_credit_sales")); }
bool MainDB::inventoryEnabledByDefault() { return flagOn(QStringLiteral("inventory_enabled_by_default")); }
bool MainDB::backupEnabled() { return flagOn(QStringLiteral("backup_enabled")); }

std::optional<qint64> MainDB::licenseNumber() {
  // An absent key becomes an empty text, which fails the conversion below and so gives none
  // without a separate check.
  const QString text = configText(QStringLiteral("license_id")).value_or(QString());
  bool ok = false;
  const qint64 v = text.toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return v;
}

void MainDB::setLicenseData(const QVariantMap& configs) {
  // The reset comes before the write because putAll emits changed inside the call, and a slot that
  // asks for currency() there must read the new value and not the held one.
  resetHeldValues();
  // The box is a plain file: no secret, token or password is ever stored in it.
  QVariantMap copy;
  for (auto it = configs.cbegin(); it != configs.cend(); ++it) {
    // Lowering is for the comparison only; the entry keeps its own spelling. The words match
    // anywhere in the key, so "cloudApiToken" and "SMTP_PASSWORD" are both left out.
    const QString key = it.key().toLower();
    if (key.contains(u"secret") || key.contains(u"token") || key.contains(u"password")) continue;
    copy.insert(it.key(), it.value());
  }
  DB::configs().putAll(copy);
}

std::optional<QString> MainDB::configText(const QString& key) {
  const auto v = DB::configs().read(key);
  if (!v) return std::nullopt;
  return boxText(*v);
}

void MainDB::resetHeldValues() {
  gCurrency.reset();
  gMultiplier.reset();
}

}  // namespace rv
