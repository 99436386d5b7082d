// The settings page's logic over the terminal's boxes: the tab marks, the
// printer card's reading of the stored default printer, the paper fallback,
// the printer picker (network form, saving over a saved printer, the
// make-default mode, removal, scanning and Bluetooth refusals) and the
// receipt preview's shop lines.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "configs/print_configs.h"
#include "db/box_store.h"
#include "db/main_db.h"
#include "printing/escpos.h"
#include "printing/receipt_layout.h"
#include "settings/print_settings.h"
#include "settings/terminal_settings.h"
#include "fake_transport.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace print_settings_cases {

// A local time, unlike the UTC instant in the caller-ID tests: these labels and ages are worked
// out in the terminal's own time.
const QDateTime kNow(QDate(2026, 3, 5), QTime(14, 7));

// Exactly 24 hours is already overdue, 23 hours 59 minutes is not. A backup that never happened is
// not called overdue, because it has a message of its own, and a time ahead, as after a clock
// change, is not overdue either.
TEST(SettingsTabMarks, BackupOverdueAtExactlyOneDay) {
  EXPECT_FALSE(isBackupOverdue(std::nullopt, kNow));
  EXPECT_TRUE(isBackupOverdue(kNow.addSecs(-24 * 3600), kNow));
  EXPECT_FALSE(isBackupOverdue(kNow.addSecs(-(23 * 3600 + 59 * 60)), kNow));
  EXPECT_FALSE(isBackupOverdue(kNow.addSecs(3600), kNow));
}

// Several conditions can hold at once, and the order decides which one is shown. Running comes
// before everything, then backup being off, then an error, then age.
TEST(SettingsTabMarks, BackupMarkTakesTheFirstMatchingCondition) {
  struct Case {
    const char* name;
    // The inputs are filled by position: running, enabled, last backup, error text.
    // BackupPanelInputs, used further down, takes enabled first and running second.
    BackupMarkInputs in;
    const char* message;
    bool warning, muted;
  };
  // One hour and thirty hours old, one on each side of the 24-hour limit.
  const QDateTime recent = kNow.addSecs(-3600), old = kNow.addSecs(-30 * 3600);
  // Each row overlaps with a later condition where it can. "Off" has an old backup and an error
  // text and still shows only the muted message; "error and overdue" shows the error. An error
  // made of spaces counts as none, so the recent backup decides.
  const Case cases[] = {
      {"running with backup off", {true, false, std::nullopt, ""}, "Backup in progress", false, false},
      {"error and overdue", {false, true, old, "Upload failed"}, "Backup needs attention", true, false},
      {"blank error is no error", {false, true, recent, "  "}, "Backup up to date", false, false},
      {"overdue", {false, true, old, ""}, "Backup overdue", true, false},
      {"never", {false, true, std::nullopt, ""}, "No backup yet", true, false},
      {"off", {false, false, old, "x"}, "Cloud backup disabled", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mark = backupTabStatus(c.in, kNow);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->message, c.message);
    EXPECT_EQ(mark->warning, c.warning);
    EXPECT_EQ(mark->muted, c.muted);
  }
}

// Only a stored map counts as a printer. A plain string gives no mark, just like nothing stored,
// and a record without isConnected reads as selected, not connected.
TEST(SettingsTabMarks, PrinterMarkOnlyForAStoredRecord) {
  EXPECT_FALSE(printerTabStatus(std::nullopt));
  EXPECT_FALSE(printerTabStatus(QVariant(QStringLiteral("Old name only"))));
  EXPECT_EQ(printerTabStatus(QVariant(QVariantMap{{"name", "A"}}))->message, "Printer selected");
  EXPECT_EQ(printerTabStatus(QVariant(QVariantMap{{"name", "A"}, {"isConnected", true}}))->message, "Printer connected");
}

// ---- printer card ----

TEST(PrintSettings, PrinterCardReadsTheStoredRecord) {
  TempAppData data;
  struct Case {
    const char* name;
    // Empty means that the key is removed from the box, which is a different case from a stored
    // value that cannot be used.
    std::optional<QVariant> stored;
    const char* title;
    bool chosen;
    const char* badge;
  };
  // The title needs only a name, but a printer counts as chosen only when there is also an address
  // to print to; without one there is no badge. The kind is read in either letter case, a missing
  // kind reads as USB, and isConnected changes "Selected" to "Connected".
  const Case cases[] = {
      {"nothing stored", std::nullopt, "No printer selected", false, ""},
      {"a bare name from older data", QVariant("Counter"), "No printer selected", false, ""},
      {"name without address", QVariant(QVariantMap{{"name", "Counter"}}), "Counter", false, ""},
      {"bluetooth", QVariant(QVariantMap{{"name", "Bt"}, {"address", "AA:BB"}, {"connectionType", "BLE"}}), "Bt", true,
       "Selected \u00B7 Bluetooth"},
      {"no kind reads as usb", QVariant(QVariantMap{{"name", "U"}, {"address", "q1"}}), "U", true, "Selected \u00B7 USB"},
      {"network, connected", QVariant(QVariantMap{{"name", "N"}, {"address", "10.0.0.9"}, {"connectionType", "network"}, {"isConnected", true}}),
       "N", true, "Connected \u00B7 NETWORK"},
  };
  // One controller serves all the cases, so it has to read the box again on every call; a value
  // kept from the previous case would fail the next one.
  PrintSettingsController ctl;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stored) DB::main().put("defaultPrinter", *c.stored);
    else DB::main().remove("defaultPrinter");
    EXPECT_EQ(ctl.printerTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(ctl.printerChosen(), c.chosen);
    EXPECT_EQ(ctl.badgeText(), QString::fromUtf8(c.badge));
  }
}

// Reading and writing are guarded separately. An unusable stored size is read as 72mm, and the
// setter ignores a size it does not offer, so the last good choice stays.
TEST(PrintSettings, PaperOutsideTheThreeReadsAs72AndOnlyTheThreeAreStored) {
  TempAppData data;
  PrintSettingsController ctl;
  EXPECT_EQ(ctl.paperSize(), "72mm");
  // Written straight to the box, past the setter, as older or foreign data could be.
  DB::main().put("paperSize", "60mm");
  EXPECT_EQ(ctl.paperSize(), "72mm");
  ctl.setPaperSize("80mm");
  EXPECT_EQ(PrintDB::getPaperSize(), "80mm");
  // Not one of the three sizes, so the stored 80mm must still be there afterwards.
  ctl.setPaperSize("110mm");
  EXPECT_EQ(PrintDB::getPaperSize(), "80mm");
  ctl.setOpenDrawerAfterPrint(true);
  EXPECT_TRUE(PrintDB::getOpenDrawerAfterPrint());
}

TEST(PrintSettings, TestReceiptIsTheFixedTextWithACut) {
  TempAppData data;
  // The bytes are built by a static function that takes the paper from the box, so the size has to
  // be stored first.
  DB::main().put("paperSize", "58mm");
  const QByteArray bytes = PrintSettingsController::testReceiptBytes();
  EXPECT_TRUE(bytes.contains("Ravelto test receipt"));
  EXPECT_TRUE(bytes.contains("Your printer is ready."));
  EXPECT_TRUE(bytes.contains(QByteArray(32, '-')));  // the rule is as wide as 58 mm paper
  // Together with the check above this pins the rule to exactly 32 characters; a longer one would
  // also contain 32 dashes.
  EXPECT_FALSE(bytes.contains(QByteArray(33, '-')));
  // The cut has to come last, or the paper would be cut before the text is out.
  EXPECT_TRUE(bytes.endsWith(EscPosBuilder(PaperSize::mm58).cut()));
}

// With no default printer both kinds of test must return by themselves: no toast appears and the
// page is not left showing that it prints.
TEST(PrintSettings, WithoutAPrinterTheTestsDoNothing) {
  TempAppData data;
  FakeAppServices app;
  PrintSettingsController ctl;
  ctl.setServices(&app.services);
  await(ctl.test(false));
  await(ctl.test(true));
  EXPECT_FALSE(ctl.printing());
  EXPECT_TRUE(app.ui.toastMessage().isEmpty());
}

// ---- printer picker ----

TEST(PrinterPicker, NetworkAddressChecks) {
  // addressProblem() returns an empty text for an accepted address. Spaces at the ends are refused
  // here, not trimmed, whereas saveNetwork() does trim the name.
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {{"192.168.1.77", true}, {"printer.local", true}, {"http://10.0.0.5", false}, {"10.0.0.5/", false},
               {" 10.0.0.5", false},   {"10.0.0.5 ", false},    {"", false},                {"   ", false},
               // A port is refused (the print goes to 9100); a bare IPv6 address has colons and no port.
               {"10.0.0.5:9101", false}, {"printer.local:9100", false}, {"[fe80::1]:9101", false},
               {"fe80::1", true},        {"::1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PrinterPickerController::addressProblem(c.text).isEmpty(), c.accepted);
  }
  EXPECT_EQ(PrinterPickerController::nameProblem("  "), "Enter a printer name");
}

// Both fields are checked before anything is stored, so the two messages appear together, and
// neither the list nor the default changes, even though this picker was opened to set the default.
TEST(PrinterPicker, InvalidFormSavesNothing) {
  TempAppData data;
  PrinterPickerController picker(true);
  QStringList chosen;
  // Without a receiver object the lambda runs directly inside the emit, so the list is already
  // filled when the picker's call returns.
  QObject::connect(&picker, &PrinterPickerController::chosen, [&](const QString& n) { chosen << n; });
  picker.saveNetwork(" ", "http://10.0.0.5");
  EXPECT_EQ(picker.nameError(), "Enter a printer name");
  EXPECT_EQ(picker.addressError(), "Enter an IP address or hostname without http://");
  EXPECT_TRUE(chosen.isEmpty());
  EXPECT_TRUE(PrintConfigs::printerList().isEmpty());
  EXPECT_FALSE(PrintDB::getDefaultPrinter());
}

// Saving under a name that is already in the list changes that record instead of adding a second
// one. " Counter " is trimmed first, which is why it meets the USB printer "Counter".
TEST(PrinterPicker, NetworkPrinterOverASavedUsbPrinterBecomesTheDefault) {
  TempAppData data;
  PrintConfigs::saveDiscoveredPrinter("usb-queue-1", "usb", "Counter", std::nullopt, std::nullopt);
  PrinterPickerController picker(true);
  QStringList chosen;
  QObject::connect(&picker, &PrinterPickerController::chosen, [&](const QString& n) { chosen << n; });
  picker.saveNetwork(" Counter ", "192.168.1.77");
  EXPECT_EQ(chosen, QStringList{"Counter"});
  const QList<QVariantMap> list = PrintConfigs::printerList();
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].value("connectionType").toString(), "network");
  EXPECT_EQ(list[0].value("address").toString(), "192.168.1.77");
  EXPECT_EQ(list[0].value("ipAddress").toString(), "192.168.1.77");
  // The old USB id stays in the merged record. Code that picks the way to print must therefore go
  // by connectionType and not by which ids are present; the device check at the end confirms that
  // the default is read as a network printer.
  EXPECT_EQ(list[0].value("deviceId").toString(), "usb-queue-1");
  const QVariantMap def = PrintDB::getDefaultPrinter()->toMap();
  EXPECT_EQ(def.value("name").toString(), "Counter");
  // The default record keeps the kind in capitals and the list keeps it in small letters, so
  // comparisons between the two must allow for that.
  EXPECT_EQ(def.value("connectionType").toString(), "NETWORK");
  EXPECT_EQ(def.value("address").toString(), "192.168.1.77");
  // What receipts, slips and the drawer pulse print on.
  const auto device = ReceiptConfigs::getDefaultPrinterDevice();
  ASSERT_TRUE(device);
  EXPECT_EQ(device->connection, PrinterConnection::network);
}

// The same save with make-default off: the printer joins the list and no default is written.
TEST(PrinterPicker, WithoutMakeDefaultOnlyTheListChanges) {
  TempAppData data;
  PrinterPickerController picker(false);
  picker.saveNetwork("Kitchen", "10.0.0.8");
  EXPECT_EQ(PrintConfigs::printerList().size(), 1);
  EXPECT_FALSE(PrintDB::getDefaultPrinter());
}

TEST(PrinterPicker, SavedRowsSelectUnlessDisabledAndRemovalClearsTheDefault) {
  TempAppData data;
  // Three rows with different gaps: one disabled, one without a name, and one without an address,
  // whose subtitle falls back to its device id. Rows are addressed by position, so the indexes
  // below follow this order.
  PrintConfigs::setPrinterList({QVariantMap{{"name", "Off"}, {"address", "1.1.1.1"}, {"connectionType", "network"}, {"isEnabled", false}},
                                QVariantMap{{"address", "2.2.2.2"}},
                                QVariantMap{{"name", "Front"}, {"deviceId", "queue-front"}, {"connectionType", "usb"}}});
  PrinterPickerController picker(true);
  const QVariantList rows = picker.saved();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_FALSE(rows[0].toMap().value("enabled").toBool());
  EXPECT_EQ(rows[1].toMap().value("name").toString(), "Unnamed printer");
  EXPECT_EQ(rows[2].toMap().value("subtitle").toString(), "queue-front");
  QStringList chosen;
  QObject::connect(&picker, &PrinterPickerController::chosen, [&](const QString& n) { chosen << n; });
  // Both refusals are silent: no signal and no change. The nameless row is listed under a
  // substitute name, but that name must not be stored as if it were the printer's.
  picker.selectSaved(0);  // disabled
  picker.selectSaved(1);  // no name
  EXPECT_TRUE(chosen.isEmpty());
  picker.selectSaved(2);
  EXPECT_EQ(chosen, QStringList{"Front"});
  EXPECT_EQ(PrintDB::getDefaultPrinter()->toMap().value("connectionType").toString(), "USB");

  // This row is the current default, so removing it has to clear the default as well; otherwise
  // receipts would still go to a printer that is no longer listed.
  picker.removeSaved(2);
  EXPECT_FALSE(PrintDB::getDefaultPrinter());
  PrintSettingsController card;
  EXPECT_EQ(card.printerTitle(), "No printer selected");
}

// Runs the scan by hand through a substitute scanner. The same call starts a scan and, while one
// is running, stops it.
TEST(PrinterPicker, ScanningReplacesTheFoundListAndStoppingKeepsIt) {
  TempAppData data;
  PrinterPickerController picker(true);
  std::function<void(QString)> onError;
  std::function<void(QList<PrinterDevice>)> onDevices;
  QList<PrinterConnection> asked;
  int stops = 0;
  // The callbacks are kept outside so that the test decides when devices or an error arrive, even
  // after the scan was stopped.
  picker.setScanner(
      [&](auto e, auto d, QList<PrinterConnection> kinds) {
        onError = e;
        onDevices = d;
        asked = kinds;
      },
      [&] { ++stops; });
  picker.setKind("network");
  picker.scan();  // the network kind is never scanned
  EXPECT_FALSE(picker.scanning());
  picker.setKind("usb");
  picker.scan();
  EXPECT_TRUE(picker.scanning());
  EXPECT_EQ(asked, QList<PrinterConnection>{PrinterConnection::usb});
  picker.setKind("ble");
  EXPECT_EQ(picker.kind(), "usb") << "the kinds are locked while scanning";
  // Each delivery is the whole current list, not an addition: two printers and then one leaves
  // one, not three.
  onDevices({PrinterDevice{"q1", "One"}, PrinterDevice{"q2", "Two"}});
  onDevices({PrinterDevice{"q2", "Two"}});
  ASSERT_EQ(picker.found().size(), 1);
  picker.scan();  // "Stop scanning"
  EXPECT_FALSE(picker.scanning());
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(picker.found().size(), 1);
  onDevices({});  // a late delivery of the stopped scan
  EXPECT_EQ(picker.found().size(), 1);

  // A new scan passes new callbacks, so the error below belongs to a running scan and is not
  // ignored like the late delivery above.
  picker.scan();
  onError("bus gone");
  EXPECT_FALSE(picker.scanning());
  // The operator sees the set sentence, not the technical text "bus gone".
  EXPECT_EQ(picker.errorMessage(), PrinterPickerController::kScanFailed);
}

// Bluetooth is checked before the scanner is started, so a refusal leaves the start count at 0 and
// the picker not scanning. When the check gives no reason, a general message is used.
TEST(PrinterPicker, BluetoothRefusalsAreExplainedAndNothingIsScanned) {
  TempAppData data;
  const struct {
    std::optional<BluetoothIssueType> issue;
    const char* message;
  } cases[] = {
      {std::nullopt, "Bluetooth is unavailable. Turn it on and try again."},
      {BluetoothIssueType::disabled, "Please enable Bluetooth in Windows Settings > Bluetooth & devices."},
      {BluetoothIssueType::unknown, "An unknown error occurred. Please try restarting the app or your device."},
  };
  for (const auto& c : cases) {
    PrinterPickerController picker(true);
    int starts = 0;
    picker.setScanner([&](auto, auto, auto) { ++starts; }, [] {});
    picker.setBluetoothCheck([&] { return BluetoothCheckResult{false, c.issue}; });
    picker.setKind("ble");
    picker.scan();
    EXPECT_EQ(picker.errorMessage(), c.message);
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(picker.scanning());
  }
}

TEST(PrinterPicker, AFoundBluetoothPrinterIsSavedUnderItsMacAddress) {
  TempAppData data;
  PrinterPickerController picker(true);
  std::function<void(QList<PrinterDevice>)> onDevices;
  picker.setScanner([&](auto, auto d, auto) { onDevices = d; }, [] {});
  // The check has to succeed, or the scan would be refused and onDevices would stay empty.
  picker.setBluetoothCheck([] { return BluetoothCheckResult{true, std::nullopt}; });
  picker.setKind("ble");
  picker.scan();
  PrinterDevice d{"AA:BB:CC:00:11:22", "MPT-II", PrinterConnection::ble};
  d.vendorId = "v1";
  onDevices({d});
  picker.selectFound(0);
  // value(0) gives an empty map when nothing was saved, so a failed save shows up as failed
  // comparisons and not as a crash.
  const QVariantMap saved = PrintConfigs::printerList().value(0);
  EXPECT_EQ(saved.value("connectionType").toString(), "ble");
  EXPECT_EQ(saved.value("macAddress").toString(), "AA:BB:CC:00:11:22");
  EXPECT_EQ(saved.value("vendorId").toString(), "v1");
  // As with network printers, the list holds "ble" and the default record "BLE".
  EXPECT_EQ(PrintDB::getDefaultPrinter()->toMap().value("connectionType").toString(), "BLE");
  EXPECT_FALSE(picker.scanning()) << "choosing ends the scan";
}

// ---- receipt preview ----

TEST(ReceiptPreview, TerminalIdFromTheAccount) {
  // The number is padded to three digits and never cut: 42 becomes 042 and 1234 stays as it is.
  // Zero is a valid id, while a negative, non-numeric or missing one gives an empty text, which
  // leaves the id out of the receipt.
  const struct {
    std::optional<QString> id;
    const char* expected;
  } cases[] = {{"42", "RVL-042"}, {"0", "RVL-000"}, {"7", "RVL-007"}, {"1234", "RVL-1234"},
               {"-3", ""},        {"abc", ""},      {std::nullopt, ""}};
  for (const auto& c : cases) EXPECT_EQ(ReceiptPreviewModel::terminalId(c.id), c.expected);
}

// Reads the preview before and after the licence data is stored, using the same model, so the
// lines must follow the stored copy without being set again.
TEST(ReceiptPreview, ShopLinesFollowTheConfigurationCopy) {
  TempAppData data;
  FakeAppServices app;
  app.clock.set(QDateTime(QDate(2026, 3, 5), QTime(14, 7)));
  ReceiptPreviewModel preview;
  preview.setServices(&app.services);
  EXPECT_EQ(preview.shopName(), "YOUR SHOP");
  EXPECT_EQ(preview.phone(), "");
  EXPECT_EQ(preview.dateLine(), "05/03/2026 \u00B7 14:07");
  EXPECT_EQ(preview.totalLabel(), "TOTAL AED");
  // The name is stored in small letters to show that the preview turns it into capitals. The id
  // adds a third part to the date line, which had only date and time before.
  MainDB::setLicenseData({{"branch_name", "corner cafe"}, {"branch_phone1", "+971 4 555 0101"},
                          {"license_id", "42"}, {"branch_currency", "SAR"}});
  EXPECT_EQ(preview.shopName(), "CORNER CAFE");
  EXPECT_EQ(preview.phone(), "+971 4 555 0101");
  EXPECT_EQ(preview.dateLine(), "05/03/2026 \u00B7 14:07 \u00B7 RVL-042");
  EXPECT_EQ(preview.totalLabel(), "TOTAL SAR");
  // The last size is not one of the three and gets the width of 72mm paper. The accessible name
  // checked below still says 110mm, so only the width falls back.
  for (const auto& [paper, width] : {std::pair{"58mm", 340}, {"72mm", 420}, {"80mm", 460}, {"110mm", 420}}) {
    preview.setPaperSize(paper);
    EXPECT_EQ(preview.sheetWidth(), width);
  }
  EXPECT_EQ(preview.accessibleName(), "Sample receipt preview for 110mm paper");
}

// ---- first screen ----

TEST(StartScreenSettings, StoresOnlyTheThreeChoices) {
  TempAppData data;
  StartScreenSettingsController ctl;
  // Nothing is stored yet, so this is the default.
  EXPECT_EQ(ctl.startScreen(), "billing");
  ctl.choose("tables");
  EXPECT_EQ(MainDB::startScreen(), "tables");
  // Not among the choices offered, so the call is ignored and "tables" stays stored.
  ctl.choose("reports");
  EXPECT_EQ(MainDB::startScreen(), "tables");
}

// The words go by calendar day and not by hours passed: 23:30 on the day before is only eight and
// a half hours back, yet it reads "Yesterday". Older days show the date without a leading zero.
TEST(BackupSyncSettings, DateLabels) {
  const QDateTime now(QDate(2026, 3, 5), QTime(8, 0));
  EXPECT_EQ(BackupSyncController::dateLabel(QDateTime(QDate(2026, 3, 5), QTime(7, 15)), now), "Today, 07:15 AM");
  EXPECT_EQ(BackupSyncController::dateLabel(QDateTime(QDate(2026, 3, 4), QTime(23, 30)), now), "Yesterday, 11:30 PM");
  EXPECT_EQ(BackupSyncController::dateLabel(QDateTime(QDate(2026, 3, 3), QTime(8, 5)), now), "3 Mar 2026, 08:05 AM");
}

}  // namespace print_settings_cases

namespace print_settings_cases {

TEST(BackupSyncSettings, PanelWordsAndTone) {
  const QDateTime now(QDate(2026, 3, 5), QTime(8, 0));
  // The inputs go enabled, running, last backup, error text, so the first two are the other way
  // round from BackupMarkInputs. Past 24 hours the age is given in whole days: 30 hours make 1 day
  // and 49 make 2. Below that the wording goes by calendar day. A running backup hides the warning
  // even after 72 hours, and a failure asks for attention although the last backup is only an hour
  // old.
  const struct {
    const char* name;
    BackupPanelInputs in;
    const char* headline;
    const char* detail;
    bool attention;
  } cases[] = {
      {"never backed up", {true, false, std::nullopt, ""}, "No backup yet", "Back up now to avoid losing sales if this device fails.", true},
      {"30 hours ago", {true, false, now.addSecs(-30 * 3600), ""}, "Last backup was 1 day ago",
       "Back up now to avoid losing sales if this device fails.", true},
      {"49 hours ago", {true, false, now.addSecs(-49 * 3600), ""}, "Last backup was 2 days ago",
       "Back up now to avoid losing sales if this device fails.", true},
      {"earlier today", {true, false, QDateTime(QDate(2026, 3, 5), QTime(5, 0)), ""}, "Last backup was today, 05:00 am",
       "Your shop data has a recent backup.", false},
      {"late yesterday", {true, false, QDateTime(QDate(2026, 3, 4), QTime(23, 30)), ""}, "Last backup was yesterday, 11:30 pm",
       "Your shop data has a recent backup.", false},
      {"failed", {true, false, now.addSecs(-3600), "The backup server is not reachable."}, "Your last backup failed",
       "The backup server is not reachable.", true},
      {"running while overdue", {true, true, now.addSecs(-72 * 3600), ""}, "Backing up your shop data\u2026",
       "You can continue using Ravelto while the backup finishes.", false},
      {"off", {false, false, std::nullopt, ""}, "Cloud backup is disabled", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BackupPanelText t = describeBackupPanel(c.in, now);
    EXPECT_EQ(t.headline, QString::fromUtf8(c.headline));
    EXPECT_EQ(t.detail, QString::fromUtf8(c.detail));
    EXPECT_EQ(t.needsAttention, c.attention);
  }
}

}  // namespace print_settings_cases
