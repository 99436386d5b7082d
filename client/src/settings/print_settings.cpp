/*
 * Decides what the settings tabs show about printer, backup and updates, edits the receipt printer
 * settings, and runs the printer picker. The status functions at the top turn plain inputs into an
 * icon and text, and the page controller gathers those inputs afresh on each read of its tabs. The
 * print tab reads its values straight from the database, so a write comes back to the screen
 * through the box's change signal. The picker finds printers by scan, saved list or typed address,
 * and all three routes end in one method that stores the choice and then reports it. Scan
 * callbacks carry a generation number, so results of a stopped scan are dropped.
 */
#include "settings/print_settings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSet>

#include "db/box_store.h"
#include "db/main_db.h"
#include "printing/escpos.h"
#include "printing/receipt_layout.h"
#include "services/desktop_update_service.h"
#include "services/session_controller.h"
#include "services/ui_service.h"
#include "utils/debug_log.h"

namespace rv {

namespace {

// Box keys that the change handlers below compare against. backup_enabled is watched in
// DB::configs(), the others in DB::main(). If a key here differs from the one the setting is
// written under, the write still works but the screen is not told to refresh.
const QString kDefaultPrinter = QStringLiteral("defaultPrinter");
const QString kPaperSize = QStringLiteral("paperSize");
const QString kOpenDrawer = QStringLiteral("openDrawerAfterPrint");
const QString kPrinterList = QStringLiteral("printerList");
const QString kBackupEnabled = QStringLiteral("backup_enabled");

// A stored field's text; empty when the field is absent or null (boxText reads those as "null").
QString fieldText(const QVariantMap& m, const QString& key) {
  const QVariant v = m.value(key);
  return v.isValid() && !v.isNull() ? boxText(v) : QString();
}

constexpr const char* kNotSaved = "The setting could not be saved on this device. Try again.";

// Lowercase form kept in the saved printer list; select() uppercases it for the default printer
// record. USB leaves the switch and shares the final return, so a value outside the enum also
// reads as "usb".
QString kindName(PrinterConnection c) {
  switch (c) {
    case PrinterConnection::ble: return QStringLiteral("ble");
    case PrinterConnection::network: return QStringLiteral("network");
    case PrinterConnection::usb: break;
  }
  return QStringLiteral("usb");
}

}  // namespace

QVariantMap TabStatus::toMap() const {
  return {{QStringLiteral("icon"), icon},
          {QStringLiteral("message"), message},
          {QStringLiteral("warning"), warning},
          {QStringLiteral("muted"), muted}};
}

// The limit is 24 * 60 * 60 * 1000 = 86,400,000 ms, and exactly 24 hours already counts as
// overdue. A missing backup is not overdue, which lets backupTabStatus() give it a message of its
// own. A last backup dated after `now` gives a negative span and so is not overdue either.
bool isBackupOverdue(const std::optional<QDateTime>& lastBackup, const QDateTime& now) {
  if (!lastBackup) return false;
  return lastBackup->msecsTo(now) >= qint64(24) * 60 * 60 * 1000;
}

// No status at all when no printer is stored or the stored value is not a map. Only a real boolean
// true counts as connected: a text "true" or a missing field gives "Printer selected".
std::optional<TabStatus> printerTabStatus(const std::optional<QVariant>& defaultPrinter) {
  if (!defaultPrinter || defaultPrinter->typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariant connected = defaultPrinter->toMap().value(QStringLiteral("isConnected"));
  const bool isConnected = connected.typeId() == QMetaType::Bool && connected.toBool();
  return TabStatus{QStringLiteral("check"), isConnected ? QStringLiteral("Printer connected") : QStringLiteral("Printer selected")};
}

// The first matching state wins, so the order is the priority. With a backup 30 hours old and an
// error text left over, the tab says "Backup needs attention", not "Backup overdue"; with cloud
// backup switched off neither is shown, because the muted line comes first. A running backup hides
// all the others.
std::optional<TabStatus> backupTabStatus(const BackupMarkInputs& in, const QDateTime& now) {
  if (in.running) return TabStatus{QStringLiteral("sync"), QStringLiteral("Backup in progress")};
  if (!in.enabled) return TabStatus{QStringLiteral("cloudOff"), QStringLiteral("Cloud backup disabled"), false, true};
  if (!in.lastError.trimmed().isEmpty())
    return TabStatus{QStringLiteral("warning"), QStringLiteral("Backup needs attention"), true};
  if (isBackupOverdue(in.lastBackupAt, now)) return TabStatus{QStringLiteral("warning"), QStringLiteral("Backup overdue"), true};
  if (!in.lastBackupAt) return TabStatus{QStringLiteral("warning"), QStringLiteral("No backup yet"), true};
  return TabStatus{QStringLiteral("check"), QStringLiteral("Backup up to date")};
}

std::optional<TabStatus> updatesTabStatus(const DesktopUpdateService* service) {
  if (!service) return std::nullopt;
  // Must be tested before checking() alone, since both flags are set during a download and the tab
  // would otherwise say "Checking for updates".
  if (service->checking() && service->downloading())
    return TabStatus{QStringLiteral("downloading"), QStringLiteral("Downloading update")};
  if (service->checking()) return TabStatus{QStringLiteral("sync"), QStringLiteral("Checking for updates")};
  if (service->ready()) return TabStatus{QStringLiteral("downloadDone"), QStringLiteral("Update ready to install")};
  if (!service->checkError().isEmpty())
    return TabStatus{QStringLiteral("warning"), QStringLiteral("Unable to check for updates"), true};
  if (service->hasChecked()) return TabStatus{QStringLiteral("check"), QStringLiteral("App is up to date")};
  // Nothing checked yet and nothing to report: the tab gets no status rather than a claim that the
  // app is current.
  return std::nullopt;
}

// ---- page ----

SettingsPageController::SettingsPageController(QObject* parent) : QObject(parent) {}

void SettingsPageController::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  watch();
}

void SettingsPageController::setSession(SessionController* s) {
  if (session_ == s) return;
  session_ = s;
  watch();
}

// Drops the old connections and builds them again from the current services and session, so
// calling it from both setters never doubles a signal. The boxes are watched only if the database
// is open at this moment. The closing emit makes the view read the tabs again with the new
// sources.
void SettingsPageController::watch() {
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  if (DB::isOpen()) {
    connections_ << connect(&DB::main(), &Box::changed, this, [this](const QString& key) {
      if (key == kDefaultPrinter) emit changed();
    });
    connections_ << connect(&DB::configs(), &Box::changed, this, [this](const QString& key) {
      if (key == kBackupEnabled) emit changed();
    });
  }
  if (session_) connections_ << connect(session_, &SessionController::backupChanged, this, &SettingsPageController::changed);
  if (services_)
    if (auto* updates = services_->find<DesktopUpdateService>())
      connections_ << connect(updates, &DesktopUpdateService::changed, this, &SettingsPageController::changed);
  emit changed();
}

// Nothing is cached: each read works out the statuses again, and the signals wired in watch() tell
// the view when to read. A tab without a status carries an empty map, so the field is present in
// every row.
QVariantList SettingsPageController::tabs() const {
  const auto tab = [](const char* title, const char* icon, const std::optional<TabStatus>& status) {
    return QVariantMap{{QStringLiteral("title"), QString::fromUtf8(title)},
                       {QStringLiteral("icon"), QString::fromUtf8(icon)},
                       {QStringLiteral("status"), status ? status->toMap() : QVariantMap()}};
  };
  std::optional<TabStatus> printer, backup, updates;
  if (DB::isOpen()) printer = printerTabStatus(PrintDB::getDefaultPrinter());
  // Needs both: the running state, last time and error come from the session, the on/off switch
  // from the database. Without either one the tab stays without a status.
  if (session_ && DB::isOpen()) {
    BackupMarkInputs in;
    in.running = session_->backupRunning();
    in.enabled = MainDB::backupEnabled();
    in.lastBackupAt = session_->lastBackupAt();
    in.lastError = session_->backupError().value_or(QString());
    // The app's own clock is preferred so that the overdue test follows it; the system time is
    // used only while no services are set.
    const QDateTime now = services_ ? services_->clock().now() : QDateTime::currentDateTime();
    backup = backupTabStatus(in, now);
  }
  if (services_) updates = updatesTabStatus(services_->find<DesktopUpdateService>());
  return {tab("Printer & Drawer", "\u25A4", printer), tab("POS Configs", "\u2630", std::nullopt),
          tab("Backup & Sync", "\u2601", backup), tab("Updates", "\u21E9", updates)};
}

// ---- print tab ----

PrintSettingsController::PrintSettingsController(QObject* parent) : QObject(parent) {
  if (DB::isOpen())
    boxConnection_ = connect(&DB::main(), &Box::changed, this, [this](const QString& key) {
      if (key == kDefaultPrinter || key == kPaperSize || key == kOpenDrawer) emit changed();
    });
}

void PrintSettingsController::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  emit changed();
}

// Empty when the database is closed, no default printer is stored, or the stored value is not a
// map. Callers treat these cases alike, as no printer.
std::optional<QVariantMap> PrintSettingsController::record() const {
  if (!DB::isOpen()) return std::nullopt;
  const auto stored = PrintDB::getDefaultPrinter();
  if (!stored || stored->typeId() != QMetaType::QVariantMap) return std::nullopt;
  return stored->toMap();
}

QString PrintSettingsController::printerTitle() const {
  const auto r = record();
  const QString name = r ? fieldText(*r, QStringLiteral("name")) : QString();
  return name.isEmpty() ? QString::fromLatin1(kNoPrinter) : name;
}

bool PrintSettingsController::printerChosen() const {
  return DB::isOpen() && ReceiptConfigs::getDefaultPrinterDevice().has_value();
}

// Joins state and connection kind, for example a stored "ble" with isConnected true becomes "BLE"
// and then "Connected · Bluetooth". A record without a kind reads as USB, and "network" is shown
// as "NETWORK".
QString PrintSettingsController::badgeText() const {
  if (!printerChosen()) return {};
  const QVariantMap r = *record();
  const QVariant connected = r.value(QStringLiteral("isConnected"));
  const QString state = connected.typeId() == QMetaType::Bool && connected.toBool() ? QStringLiteral("Connected")
                                                                                     : QStringLiteral("Selected");
  QString kind = fieldText(r, QStringLiteral("connectionType")).toUpper();
  if (kind.isEmpty()) kind = QStringLiteral("USB");
  if (kind == u"BLE") kind = QStringLiteral("Bluetooth");
  return state + QStringLiteral(" \u00B7 ") + kind;
}

QString PrintSettingsController::address() const {
  const auto r = record();
  return r ? fieldText(*r, QStringLiteral("address")) : QString();
}

// Any stored text other than the three known widths, including none at all, reads as 72mm, so the
// control always has a valid choice to show.
QString PrintSettingsController::paperSize() const {
  const QString stored = DB::isOpen() ? PrintDB::getPaperSize() : QString();
  if (stored == u"58mm" || stored == u"72mm" || stored == u"80mm") return stored;
  return QStringLiteral("72mm");
}

bool PrintSettingsController::openDrawerAfterPrint() const {
  if (!DB::isOpen()) return false;
  const QVariant v = DB::main().get(kOpenDrawer, false);
  return v.typeId() == QMetaType::Bool && v.toBool();
}

// Runs one write and turns an exception into a log line, a notice and a false result. Success
// emits nothing here: the refresh is left to the Box::changed connection made in the constructor.
bool PrintSettingsController::store(const std::function<void()>& write) {
  try {
    write();
    return true;
  } catch (const std::exception& e) {
    DebugLog::write(QStringLiteral("settings: a printer setting was not stored: ") + QString::fromUtf8(e.what()));
    if (services_) services_->ui().notify(NoticeKind::Error, QString::fromLatin1(kNotSaved));
    emit changed();  // the controls show the stored value again
    return false;
  }
}

void PrintSettingsController::setPaperSize(const QString& size) {
  if (size != u"58mm" && size != u"72mm" && size != u"80mm") return;
  store([&] { PrintDB::savePaperSize(size); });
}

void PrintSettingsController::setOpenDrawerAfterPrint(bool on) {
  store([&] { PrintDB::saveOpenDrawerAfterPrint(on); });
}

void PrintSettingsController::copyAddress() {
  const QString text = address();
  if (text.isEmpty()) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  if (services_) services_->ui().notify(NoticeKind::Success, QStringLiteral("Printer address copied"));
}

Task<void> PrintSettingsController::choosePrinterTask() {
  if (!services_) co_return;
  // The tab can be destroyed while the dialog is open, and the picker, as its child, goes with it.
  // Both are therefore held through QPointer and tested after the wait, before either is touched.
  QPointer<PrintSettingsController> self(this);
  // Owned by this tab: a tab that goes away takes the picker, and with it the dialog, along.
  auto* picker = new PrinterPickerController(true, this);
  QPointer<PrinterPickerController> guard(picker);
  Task<QVariant> shown = services_->ui().showDialog(QStringLiteral("PrinterPickerDialog"),
                                                    {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(picker)}});
  (void)co_await shown;
  if (guard) guard->deleteLater();
  if (self) emit changed();
}

QByteArray PrintSettingsController::testReceiptBytes() {
  EscPosBuilder builder = ReceiptConfigs::getGenerator();
  QByteArray bytes;
  bytes += builder.text(QStringLiteral("Ravelto test receipt"));
  bytes += builder.rule();
  bytes += builder.text(QStringLiteral("Your printer is ready."));
  bytes += builder.feed(2);
  bytes += builder.cut();
  return bytes;
}

// Sends either the test receipt or the drawer pulse to the default printer. The two share one
// guard: while one is under way a second call of either kind returns at once. The matching flag is
// set and announced before the wait, so the view can show which one is running.
Task<void> PrintSettingsController::test(bool drawer) {
  if (!DB::isOpen() || printing_ || pulsing_) co_return;
  const std::optional<PrinterDevice> printer = ReceiptConfigs::getDefaultPrinterDevice();
  if (!printer) co_return;
  (drawer ? pulsing_ : printing_) = true;
  emit changed();
  bool ok = true;
  try {
    const QByteArray bytes = drawer ? ReceiptConfigs::getGenerator().drawerPulse() : testReceiptBytes();
    PrinterService transport;
    co_await transport.printUSB(bytes, *printer);
  } catch (const TaskAbandoned&) {
    // An abandoned task leaves here at once, so it is not reported as a failed print and does not
    // run on into the lines below that use this object's members.
    throw;
  } catch (const std::exception& e) {
    DebugLog::write(QStringLiteral("settings: test print failed: ") + QString::fromUtf8(e.what()));
    ok = false;
  }
  if (services_) {
    if (ok)
      services_->ui().notify(NoticeKind::Success, drawer ? QStringLiteral("Test pulse sent to the cash drawer")
                                                         : QStringLiteral("Test receipt sent to printer"));
    else
      services_->ui().notify(NoticeKind::Error,
                             QStringLiteral("Unable to ") +
                                 (drawer ? QStringLiteral("open the drawer") : QStringLiteral("print")) +
                                 QStringLiteral(". Check the printer connection and try again."));
  }
  // The guard at the top lets only one of the two be set at a time, so clearing both ends
  // whichever one ran.
  printing_ = pulsing_ = false;
  emit changed();
}

// ---- printer picker ----

PrinterPickerController::PrinterPickerController(bool makeDefault, QObject* parent)
    : QObject(parent), makeDefault_(makeDefault) {
  // The scan and Bluetooth calls go through replaceable functions. The default ones create the
  // printer service at the first scan and reuse it afterwards; stopping before any scan finds no
  // service and does nothing.
  startScan_ = [this](std::function<void(QString)> onError, std::function<void(QList<PrinterDevice>)> onDevices,
                      QList<PrinterConnection> kinds) {
    if (!transport_) transport_ = std::make_unique<PrinterService>();
    transport_->startScan(std::move(onError), std::move(onDevices), std::move(kinds));
  };
  stopScan_ = [this] {
    if (transport_) transport_->stopScan();
  };
  bluetoothCheck_ = [] { return BluetoothService::checkBluetoothAvailability(); };
  if (DB::isOpen())
    boxConnection_ = connect(&DB::main(), &Box::changed, this, [this](const QString& key) {
      if (key == kPrinterList || key == kDefaultPrinter || key == PrintConfigs::kitchenBindingsKey()) emit changed();
    });
}

PrinterPickerController::~PrinterPickerController() {
  // Comes before the stop: QPointers to this object are cleared only later, in QObject's
  // destructor, so a callback fired while the scan is stopping would still find the object. The
  // changed generation makes it return.
  ++generation_;
  if (scanStarted_ && stopScan_) stopScan_();
}

// The saved printers this picker may show. Rows from saved() keep this order, so an index passed
// to selectSaved() or removeSaved() refers to this filtered list, not to the stored one.
QList<QVariantMap> PrinterPickerController::offered() const {
  if (!DB::isOpen()) return {};
  QList<QVariantMap> list;
  try {
    list = PrintConfigs::printerList();
  } catch (const std::exception&) {
    return {};  // a malformed list shows as none saved
  }
  if (!makeDefault_) return list;
  // When choosing the receipt printer, printers bound to a kitchen are hidden, except the current
  // default. With bindings to "Grill" and "Bar" and the default "Bar", only "Grill" is left out.
  QSet<QString> kitchen;
  for (const QVariant& name : PrintConfigs::kitchenBindings()) kitchen.insert(name.toString());
  kitchen.remove(PrintConfigs::defaultPrinter());
  list.removeIf([&](const QVariantMap& m) { return kitchen.contains(fieldText(m, QStringLiteral("name"))); });
  return list;
}

QVariantList PrinterPickerController::saved() const {
  QVariantList out;
  for (const QVariantMap& m : offered()) {
    const QString name = fieldText(m, QStringLiteral("name"));
    QString subtitle = fieldText(m, QStringLiteral("address"));
    if (subtitle.isEmpty()) subtitle = fieldText(m, QStringLiteral("deviceId"));
    const QVariant enabled = m.value(QStringLiteral("isEnabled"));
    // Only a stored boolean false disables a row; a record without the field counts as enabled.
    // selectSaved() applies the same test.
    out.append(QVariantMap{{QStringLiteral("name"), name.isEmpty() ? QStringLiteral("Unnamed printer") : name},
                           {QStringLiteral("subtitle"), subtitle},
                           {QStringLiteral("enabled"), !(enabled.typeId() == QMetaType::Bool && !enabled.toBool())}});
  }
  return out;
}

void PrinterPickerController::setKind(const QString& k) {
  // The kind cannot change during a scan, because the devices arriving belong to the kind the scan
  // was started with.
  if (scanning_ || kind_ == k) return;
  if (k != u"usb" && k != u"ble" && k != u"network") return;
  kind_ = k;
  emit changed();
}

QVariantList PrinterPickerController::found() const {
  QVariantList out;
  for (const PrinterDevice& d : found_)
    out.append(QVariantMap{{QStringLiteral("name"), d.name}, {QStringLiteral("address"), d.address}});
  return out;
}

QString PrinterPickerController::bluetoothMessage(const std::optional<BluetoothIssueType>& issue) {
  if (!issue) return QStringLiteral("Bluetooth is unavailable. Turn it on and try again.");
  if (*issue == BluetoothIssueType::disabled)
    return QStringLiteral("Please enable Bluetooth in Windows Settings > Bluetooth & devices.");
  return QStringLiteral("An unknown error occurred. Please try restarting the app or your device.");
}

// Raising the generation makes callbacks still on their way drop their results. The devices
// already found stay listed and can still be selected.
void PrinterPickerController::stop() {
  if (stopScan_) stopScan_();
  scanStarted_ = false;
  scanning_ = false;
  ++generation_;
  emit changed();
}

// Works as a toggle: a call during a scan stops it. Network printers are typed in, so there is
// nothing to scan for. The Bluetooth check comes before any state is changed, so a refusal sets
// the error but keeps the earlier results.
void PrinterPickerController::scan() {
  if (kind_ == u"network") return;
  if (scanning_) {
    stop();
    return;
  }
  if (kind_ == u"ble") {
    const BluetoothCheckResult check = bluetoothCheck_();
    if (!check.available) {
      error_ = bluetoothMessage(check.issue);
      emit changed();
      return;
    }
  }
  // State is reset before startScan_ is called, so an error or device list delivered from within
  // that call is not wiped again.
  scanStarted_ = scanning_ = true;
  error_.clear();
  found_.clear();
  emit changed();
  // Tags this scan's callbacks. If it runs as generation 5, stop() makes the count 6 and the next
  // scan 7, so a late list tagged 5 no longer matches and is ignored.
  const int generation = ++generation_;
  QPointer<PrinterPickerController> self(this);
  const PrinterConnection kind = kind_ == u"ble" ? PrinterConnection::ble : PrinterConnection::usb;
  startScan_(
      [self, generation](const QString& message) {
        if (!self || self->generation_ != generation) return;
        DebugLog::write(QStringLiteral("settings: printer scan failed: ") + message);
        // scanStarted_ stays true after a failure, so select() and the destructor still tell the
        // transport to stop.
        self->scanning_ = false;
        self->error_ = QString::fromLatin1(kScanFailed);
        emit self->changed();
      },
      [self, generation](QList<PrinterDevice> devices) {
        if (!self || self->generation_ != generation) return;
        // Each report replaces the whole list instead of adding to it, so indexes refer to the
        // latest report.
        self->found_ = std::move(devices);
        emit self->changed();
      },
      {kind});
}

QString PrinterPickerController::nameProblem(const QString& name) {
  return name.trimmed().isEmpty() ? QStringLiteral("Enter a printer name") : QString();
}

QString PrinterPickerController::addressProblem(const QString& address) {
  if (address.trimmed().isEmpty() || address.contains(u'/') || address.contains(u' '))
    return QStringLiteral("Enter an IP address or hostname without http://");
  // The receipt printer has no port of its own: the print goes to port 9100.
  if (networkAddressHasPort(address))
    return QStringLiteral("Enter the address without a port. Receipts print on port 9100.");
  return {};
}

void PrinterPickerController::saveNetwork(const QString& name, const QString& address) {
  // Both fields are checked before anything is announced, so two mistakes show together and
  // messages from an earlier attempt are cleared.
  nameError_ = nameProblem(name);
  addressError_ = addressProblem(address);
  emit changed();
  if (!nameError_.isEmpty() || !addressError_.isEmpty()) return;
  select({{QStringLiteral("name"), name.trimmed()},
          {QStringLiteral("address"), address.trimmed()},
          {QStringLiteral("connectionType"), QStringLiteral("network")}});
}

void PrinterPickerController::selectSaved(int index) {
  const QList<QVariantMap> list = offered();
  if (index < 0 || index >= list.size()) return;
  const QVariant enabled = list[index].value(QStringLiteral("isEnabled"));
  if (enabled.typeId() == QMetaType::Bool && !enabled.toBool()) return;
  select(list[index]);
}

void PrinterPickerController::selectFound(int index) {
  if (index < 0 || index >= found_.size()) return;
  const PrinterDevice& d = found_[index];
  QVariantMap m{{QStringLiteral("name"), d.name},
                {QStringLiteral("address"), d.address},
                {QStringLiteral("connectionType"), printerConnectionName(d.connection)}};
  // The USB ids are added only when the scan supplied them, so an unknown id is an absent key and
  // not a zero.
  if (d.vendorId) m.insert(QStringLiteral("vendorId"), *d.vendorId);
  if (d.productId) m.insert(QStringLiteral("productId"), *d.productId);
  select(m);
}

void PrinterPickerController::removeSaved(int index) {
  const QList<QVariantMap> list = offered();
  if (index < 0 || index >= list.size()) return;
  try {
    // Removal goes by name because the index counts rows of the filtered list. On success the view
    // refreshes through the watched printerList key.
    PrintConfigs::removePrinter(fieldText(list[index], QStringLiteral("name")));
  } catch (const std::exception& e) {
    DebugLog::write(QStringLiteral("settings: a saved printer was not removed: ") + QString::fromUtf8(e.what()));
    emit failed(QString::fromLatin1(kNotSaved));
  }
}

// The common end of all three ways to choose a printer. A record that does not convert to a device
// is ignored without a message. The printer is stored in the saved list first and then, if this
// picker sets the default, as the receipt printer.
void PrinterPickerController::select(const QVariantMap& record) {
  const std::optional<PrinterDevice> device = PrintConfigs::printerDeviceFromMap(record);
  if (!device) return;
  try {
    const QString kind = kindName(device->connection);
    PrintConfigs::saveDiscoveredPrinter(device->address, kind, device->name, device->productId, device->vendorId);
    if (makeDefault_)
      PrintDB::saveDefaultPrinter(device->name, kind.toUpper(), device->address, device->productId, device->vendorId);
  } catch (const std::exception& e) {
    // The dialog stays open: nothing is reported as chosen that was not stored.
    DebugLog::write(QStringLiteral("settings: the chosen printer was not stored: ") + QString::fromUtf8(e.what()));
    emit failed(QString::fromLatin1(kNotSaved));
    return;
  }
  // Reached only after the writes succeeded, so a failed save leaves a running scan going.
  // Stopping before `chosen` is emitted means listeners find the picker already idle.
  if (scanStarted_) stop();
  emit chosen(device->name);
}

}  // namespace rv
