// The settings page and the caller-ID sources as a person uses them, at the
// till's size: the printer chosen in the picker becomes the printer a fake
// network printer on loopback receives the test receipt and the drawer pulse
// on; paper width, drawer switch, the other tabs; and a caller-ID source
// created, paired by QR code (read back from the screen with zbarimg) and
// tested. Screenshots go to build/client/screenshots.
#include <gtest/gtest.h>

#include <iostream>

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "configs/print_configs.h"
#include "db/box_store.h"
#include "db/main_db.h"
#include "settings/caller_id_settings.h"
#include "settings/print_settings.h"
#include "shell/top_header_controller.h"
#include "services/pos_server_manager.h"
#include "services/session_controller.h"
#include "fake_printer.h"
#include "fake_transport.h"
#include "layout_faults.h"
#include "qml_scene.h"
#include "seen.h"
#include "test_support.h"
#include "theme/theme.h"

using namespace rv;
using namespace rv::test;

namespace settings_views_cases {

// Opens the page at the till's window size and adds the short questions the tests below ask again
// and again. The questions read the live item tree at the moment of the call and wait for nothing,
// so a change that arrives later has to be awaited with `waitItem` or `spinUntil` first.
class SettingsScene : public QmlScene {
 public:
  // `sceneModel` is the object the QML text in `body` reaches under that name, as in `session:
  // sceneModel`. A page that needs no such object leaves it null.
  SettingsScene(AppServices& services, const QByteArray& body, QObject* sceneModel = nullptr)
      : QmlScene(services, body, sceneModel, QSize(layout::kWindowWidth, layout::kWindowHeight)) {}
  // False for an item that does not exist as well as for a hidden one, so
  // `EXPECT_FALSE(shown(...))` also passes on a misspelt name. Qt counts an item as visible only
  // when its parents are too, but not whether something covers it; the tests use `seen::isSeen`
  // where that matters.
  bool shown(const QString& name) const { return item(name) && item(name)->isVisible(); }
  // An item inside a disabled parent counts as disabled too, and a missing item gives false.
  // Waiting on this before a click covers both the item's creation and its becoming usable.
  bool enabledItem(const QString& name) const { return item(name) && item(name)->isEnabled(); }
  // The top dialog's controller, as the dialog host was handed it.
  template <class T>
  T* dialogController(UiService& ui) const {
    // The top dialog is the model's last row: with one dialog open `rowCount()` is 1 and row 0 is
    // read. Call it with a dialog open, since an empty stack gives row -1.
    auto* model = ui.dialogModel();
    const int last = model->rowCount() - 1;
    // Null when the dialog has no `controller` property or its controller is of another type than
    // `T`, which is why callers assert the result before using it.
    return qobject_cast<T*>(qvariant_cast<QObject*>(
        model->data(model->index(last), DialogStackModel::PropertiesRole).toMap().value("controller")));
  }
  // Takes the picture with the pointer parked two pixels inside the bottom right corner, at (1198,
  // 698) in a window of 1200 by 700, so that the item clicked last is not drawn as hovered.
  void look(const QString& file) const {
    QTest::mouseMove(window, QPoint(window->width() - 2, window->height() - 2));
    screenshot(file);
  }
};

// One long walk through the page in which each step starts from what the last one left: nothing
// chosen, a network printer chosen, both tests printed, then that printer removed and another
// chosen. The picker's form has no port field in use here; the fake printer's port sits in the
// saved record "Front" and reaches the print job because the form saves under that same name.
TEST(SettingsViews, ThePrinterChosenOnTheSettingsPageReceivesTheTests) {
  TempAppData data;
  FakeAppServices app;
  FakePrinter printer;
  // The printer the shop already saved, with its own port.
  PrintConfigs::setPrinterList({QVariantMap{{"name", "Front"}, {"port", printer.port()}, {"connectionType", "usb"}, {"deviceId", "q-front"}}});
  // Set before the page is built. The values come back in the receipt preview further down: the
  // phone as it is, the name in capitals and licence 42 as RVL-042.
  MainDB::setLicenseData({{"branch_name", "Corner Cafe"}, {"branch_phone1", "04 555 0101"}, {"license_id", "42"}});
  SettingsScene scene(app.services, "SettingsPage { anchors.fill: parent }");
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("printSettings"));
  // A saved printer is not yet a chosen one: "Front" is in the list, but no default is stored, so
  // the title, the hint and the two disabled test buttons all say that nothing is selected.
  EXPECT_EQ(scene.text("printerTitle"), "No printer selected");
  EXPECT_TRUE(scene.shown("printerHint"));
  EXPECT_EQ(scene.text("previewPhone"), "04 555 0101");
  EXPECT_FALSE(scene.enabledItem("testPrint"));
  EXPECT_FALSE(scene.enabledItem("testDrawer"));
  EXPECT_FALSE(scene.shown("settingsTabStatus-0"));
  scene.look("settings_print_empty.png");

  // Choose: the picker, the network kind, the form.
  scene.click("choosePrinter");
  ASSERT_TRUE(scene.waitItem("closePrinterPicker"));
  EXPECT_TRUE(scene.shown("savedPrinter-0"));
  scene.click("printerKind-network");
  scene.click("saveNetworkPrinter");
  EXPECT_EQ(scene.text("networkPrinterNameError"), "Enter a printer name");
  // The name has to equal the saved record's name. Under another name the record's port would not
  // be carried over and the test receipt would not reach the fake printer.
  scene.typeInto("networkPrinterName", "Front");
  // Addresses the printer could not be reached at are refused with the reason;
  // one with a port was saved and then printed to "host:port" on port 9100.
  const struct {
    const char* address;
    const char* refusal;
  } refused[] = {{"http://127.0.0.1", "Enter an IP address or hostname without http://"},
                 {"127.0.0.1:21427", "Enter the address without a port. Receipts print on port 9100."},
                 {"[fe80::1]:9101", "Enter the address without a port. Receipts print on port 9100."}};
  // Each address is typed over the one before, with the name already valid, so only the address
  // can be what stops the save. No default exists before the loop, so the last check in it proves
  // that a refused save stores none.
  for (const auto& r : refused) {
    SCOPED_TRACE(r.address);
    scene.typeInto("networkPrinterAddress", r.address);
    scene.click("saveNetworkPrinter");
    EXPECT_EQ(scene.text("networkPrinterAddressError"), r.refusal);
    EXPECT_TRUE(seen::isSeen(scene.item("networkPrinterAddressError")));
    EXPECT_FALSE(PrintDB::getDefaultPrinter());
  }
  scene.typeInto("networkPrinterAddress", "127.0.0.1");
  scene.look("settings_printer_picker.png");
  scene.click("saveNetworkPrinter");
  // A successful save closes the picker by itself; nothing here clicks a close button. The title
  // and badge are read only after that.
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 60000));
  EXPECT_EQ(scene.text("printerTitle"), "Front");
  // The record was saved as "usb" at the start, so the word NETWORK shows that saving the form
  // also replaced the connection type.
  EXPECT_EQ(scene.item("printerBadge")->property("label").toString(), QString::fromUtf8("Selected \u00B7 NETWORK"));
  EXPECT_TRUE(scene.shown("settingsTabStatus-0"));
  EXPECT_EQ(scene.item("settingsTabStatus-0")->property("message").toString(), "Printer selected");
  EXPECT_EQ(scene.text("printerAddress"), "127.0.0.1");
  EXPECT_FALSE(scene.shown("printerHint"));

  // The test receipt and the drawer pulse reach the chosen printer.
  scene.click("testPrint");
  ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == 1; }, 60000));
  EXPECT_TRUE(readEscPos(printer.jobs()[0]).texts().contains("Ravelto test receipt"));
  // The bytes can reach the printer before the page has finished with its first print. A click on
  // a button that is still disabled would be lost, and the wait for a second job would then run
  // out.
  ASSERT_TRUE(spinUntil([&] { return scene.enabledItem("testDrawer"); }, 60000));
  scene.click("testDrawer");
  // `jobs()` keeps the earlier jobs, so the pulse is the second entry, index 1, and the wait is
  // for a size of 2.
  ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == 2; }, 60000));
  EXPECT_EQ(readEscPos(printer.jobs()[1]).drawerPulses, 1);

  // Paper, printer type and the drawer switch are stored at once.
  scene.click("paper-58mm");
  // Read straight after the click with no wait in between, so the choice has to be in the database
  // by the time the click returns.
  EXPECT_EQ(PrintDB::getPaperSize(), "58mm");
  EXPECT_EQ(scene.item("receiptSheet")->width(), 340);
  scene.click("printerTypeThermal");
  scene.click("printerTypeInkjet");
  EXPECT_FALSE(scene.enabledItem("printerTypeInkjet"));
  scene.click("openDrawerSwitch");
  EXPECT_TRUE(PrintDB::getOpenDrawerAfterPrint());
  scene.click("copyPrinterAddress");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "127.0.0.1");
  EXPECT_EQ(scene.text("previewShopName"), "CORNER CAFE");
  // Only the end of the line is compared, because what comes before it depends on the day the test
  // runs. The number 42 is padded to three digits: 042.
  EXPECT_TRUE(scene.text("previewDateLine").endsWith(QString::fromUtf8(" \u00B7 RVL-042")));
  // The drawer pulse may still be in progress. Waiting for the button gives a picture of the page
  // at rest.
  ASSERT_TRUE(spinUntil([&] { return scene.enabledItem("testPrint"); }, 60000));
  scene.look("settings_print.png");

  // The picker again: a found printer, a removal.
  scene.click("choosePrinter");
  ASSERT_TRUE(scene.waitItem("closePrinterPicker"));
  // The picker was closed and opened again, so its controller is fetched from the dialog that is
  // on top now.
  auto* picker = scene.dialogController<PrinterPickerController>(app.ui);
  ASSERT_TRUE(picker);
  // Keeps the callback through which a scan reports its devices, so that the test decides when a
  // printer is found. It is declared outside the scanner because it must live on after the scan
  // function has returned.
  std::function<void(QList<PrinterDevice>)> deliver;
  picker->setScanner([&](auto, auto devices, auto) { deliver = devices; }, [] {});
  picker->setBluetoothCheck([] { return BluetoothCheckResult{false, BluetoothIssueType::disabled}; });
  scene.click("printerKind-ble");
  scene.click("scanPrinters");
  EXPECT_EQ(scene.text("printerPickerError"), "Please enable Bluetooth in Windows Settings > Bluetooth & devices.");
  scene.click("printerKind-usb");
  scene.click("scanPrinters");
  // Calling an empty `std::function` throws, so a scan that never started fails here with a plain
  // message instead.
  ASSERT_TRUE(deliver);
  deliver({PrinterDevice{"q-back", "Back office"}});
  ASSERT_TRUE(scene.waitItem("foundPrinter-0"));
  scene.look("settings_printer_scan.png");
  // Removing the default printer has to clear the default as well, or the till would go on
  // printing to a printer that is no longer listed. The picker stays open after a removal, and the
  // found printer is picked from the same dialog.
  scene.click("removeSavedPrinter-0");  // "Front", the default
  EXPECT_FALSE(PrintDB::getDefaultPrinter());
  scene.click("foundPrinter-0");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 60000));
  EXPECT_EQ(scene.text("printerTitle"), "Back office");
  scene.click("choosePrinter");
  // "Front", the only saved printer, was removed above, so a row 0 can only be "Back office":
  // choosing a found printer also saves it.
  ASSERT_TRUE(scene.waitItem("savedPrinter-0"));
  scene.click("savedPrinter-0");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 60000));
  scene.click("choosePrinter");
  ASSERT_TRUE(scene.waitItem("closePrinterPicker"));
  scene.click("closePrinterPicker");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 60000));

  // The other tabs.
  scene.click("settingsTab-1");
  // The start screen is read from the database right after each click. Going through "orders" to
  // "billing" shows that a later choice replaces "tables", the one stored first.
  ASSERT_TRUE(scene.waitItem("posConfigSettings"));
  scene.click("startScreen-tables");
  EXPECT_EQ(MainDB::startScreen(), "tables");
  scene.click("startScreen-orders");
  scene.click("startScreen-billing");
  EXPECT_EQ(MainDB::startScreen(), "billing");
  scene.look("settings_pos_configs.png");
  scene.click("settingsTab-2");
  // This test signs no staff member in, so the backup tab offers the sign-in instead of the backup
  // panel that the two tests below wait for.
  ASSERT_TRUE(scene.waitItem("backupSignIn"));
  scene.look("settings_backup_signed_out.png");
  scene.click("settingsTab-3");
  ASSERT_TRUE(scene.waitItem("desktopUpdateSettings"));
  scene.look("settings_updates.png");
  scene.click("settingsTab-0");
  ASSERT_TRUE(scene.waitItem("printSettings"));
}

// Joins a real `SessionController` to the page, with the fake transport answering in place of the
// server. The first press on "Back up now" fails and the second succeeds, so the headline is seen
// in all four of its states: none yet, running, failed and made today.
TEST(SettingsViews, TheBackupTabRunsABackupAndRefreshesTheSettings) {
  TempAppData data;
  FakeAppServices app;
  app.clock.set(QDateTime::currentDateTime());  // the session stamps a backup with the system time
  MainDB::setLicenseData({{"backup_enabled", "true"}});
  signIn(app, staffWith({"settings.device.manage"}));
  SupervisorConfig supervisorConfig;
  supervisorConfig.port = freePort();  // nothing is started on it
  PosServerManager supervisor(supervisorConfig);
  // Declared after `app` and `supervisor`, and before the scene. C++ destroys locals in reverse
  // order, so the page goes first, then the session it is bound to, then what the session was
  // built from.
  SessionController session(supervisor, app.services, "v1", SessionController::Timing{1, 1, 1, 0});
  session.start();  // the start-up fails at once without a server; the staff session stays
  // The start's own settings refresh fails unanswered; the tab's first words are read once
  // it has, or a loaded machine reads "Syncing settings…" instead.
  ASSERT_TRUE(spinUntil([&] { return session.isLoggedIn() && !session.configRefreshInProgress(); }, 60000));
  // The two replies to the same request are used in the order they were added: the first press
  // gets the 502, the second the success. The delay on the first keeps the backup running long
  // enough for the headline and the disabled button to be checked.
  app.transport.on("POST", "backups/run", FakeReply::error(502, "Backup upload failed").after(4000));
  app.transport.on("POST", "backups/run", FakeReply::ok(QJsonObject{{"id", "b1"}}));
  SettingsScene scene(app.services, "BackupSyncSettings { x: 24; y: 24; width: 900; session: sceneModel }", &session);
  ASSERT_TRUE(scene.waitItem("backupSyncSettings"));
  ASSERT_TRUE(scene.waitItem("backupPanel"));
  EXPECT_EQ(scene.text("backupHeadline"), "No backup yet");
  // The window's activation may refresh the settings once more: the refresh is answered only
  // once the test presses for it, so that one gives up and the label settles.
  EXPECT_TRUE(spinUntil([&] { return scene.text("syncLabel") == "Settings have not synced yet"; }, 60000))
      << scene.text("syncLabel").toStdString();

  scene.click("backUpNow");
  // Read with no wait after the press: the headline and the button have to change at once, before
  // any answer has come.
  EXPECT_EQ(scene.text("backupHeadline"), QString::fromUtf8("Backing up your shop data\u2026"));
  EXPECT_FALSE(scene.enabledItem("backUpNow"));
  ASSERT_TRUE(spinUntil([&] { return !session.backupRunning(); }, 60000));
  // The session's flag has dropped, but the page's words may follow it a moment later, so the
  // event loop gets a short turn before they are read.
  spinFor(50);
  EXPECT_EQ(scene.text("backupHeadline"), "Your last backup failed");
  EXPECT_FALSE(scene.text("backupDetail").isEmpty());
  scene.look("settings_backup_failed.png");
  ASSERT_TRUE(spinUntil([&] { return scene.enabledItem("backUpNow"); }, 60000));
  scene.click("backUpNow");
  ASSERT_TRUE(spinUntil([&] { return scene.text("backupHeadline").startsWith("Last backup was today, "); }, 60000));
  EXPECT_EQ(scene.text("backupDetail"), "Your shop data has a recent backup.");
  // Two presses made two requests. A failed backup is not tried again on its own.
  EXPECT_EQ(app.transport.count("POST", "backups/run"), 2);

  app.transport.on("POST", "configs/refresh",
                   FakeReply::ok(QJsonObject{{"configs", QJsonObject{{"backup_enabled", "true"}}},
                                             {"sync", QJsonObject{{"lastSuccessAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}}}}));
  // The label and the date below come from the `sync` part of this reply. Only the start of the
  // date line is compared, since the time after it is that of the test run.
  scene.click("refreshSettings");
  ASSERT_TRUE(spinUntil([&] { return scene.text("syncLabel") == "Settings synced"; }, 60000));
  EXPECT_TRUE(scene.text("syncDate").startsWith("Today, "));
  EXPECT_FALSE(scene.shown("syncError"));
  scene.look("settings_backup.png");
}

// A backup made yesterday is said to be yesterday's, on the tab and in the
// header's tooltip ("Last backup 02:13 PM" read as today's); a server with no
// cloud account is said so in a plain sentence beside a neutral icon, not in
// its own words ("cloud sync is disabled: cloud API key is not configured")
// beside a green one.
TEST(SettingsViews, TheBackupTabNamesTheDayOfTheLastBackupAndSaysPlainlyThatCloudSyncIsNotSetUp) {
  TempAppData data;
  FakeAppServices app;
  // Yesterday's backup at 14:13 is only 19 hours and 47 minutes before this 10:00. A rule that
  // counted 24 hours would call it today's; the calendar day has to decide.
  const QDateTime now(QDate(2026, 12, 17), QTime(10, 0));
  app.clock.set(now);
  MainDB::setLicenseData({{"backup_enabled", "true"}});
  signIn(app, staffWith({"settings.device.manage"}));
  SupervisorConfig supervisorConfig;
  supervisorConfig.port = freePort();  // nothing is started on it
  PosServerManager supervisor(supervisorConfig);
  SessionController session(supervisor, app.services, "v1", SessionController::Timing{1, 1, 1, 0});
  session.start();
  ASSERT_TRUE(spinUntil([&] { return session.isLoggedIn() && !session.configRefreshInProgress(); }, 60000));
  const QDateTime yesterday(QDate(2026, 12, 16), QTime(14, 13));
  // The time is sent in UTC and expected back as local time, so 14:13 reads as 02:13 pm whatever
  // time zone the machine is in.
  app.transport.only("GET", "backups/latest",
                     FakeReply::ok(QJsonObject{{"createdAt", yesterday.toUTC().toString(Qt::ISODate)}}));
  // Awaited before the scene is built, so the headline can be checked as soon as the panel exists,
  // with no further wait.
  await(session.loadLatestBackup());
  app.transport.on("POST", "configs/refresh",
                   FakeReply::ok(QJsonObject{{"configs", QJsonObject{{"backup_enabled", "true"}}},
                                             {"sync", QJsonObject{{"cloudConfigured", false},
                                                                  {"lastError", "cloud sync is disabled: cloud API key "
                                                                                "is not configured"}}}}));
  SettingsScene scene(app.services, "BackupSyncSettings { x: 24; y: 24; width: 900; session: sceneModel }", &session);
  ASSERT_TRUE(scene.waitItem("backupPanel"));
  // The tab writes "pm" and the header's tooltip "PM". Both are built from the same session, and
  // each is checked in its own spelling.
  EXPECT_EQ(scene.text("backupHeadline"), "Last backup was yesterday, 02:13 pm");
  TopHeaderController header;
  header.setServices(&app.services);
  header.setSession(&session);
  EXPECT_TRUE(header.backupTooltip().startsWith("Last backup yesterday, 02:13 PM\n")) << header.backupTooltip().toStdString();

  scene.click("refreshSettings");
  // `syncStatus()` may hold nothing until the refresh is answered, so it is tested before it is
  // read. The reply carries `lastError` too, and the checks below show that a missing cloud
  // account takes precedence: the label says so and no error is shown.
  ASSERT_TRUE(spinUntil([&] { return session.syncStatus() && !session.syncStatus()->cloudConfigured; }, 60000));
  spinFor(50);
  EXPECT_EQ(scene.text("syncLabel"), "Cloud sync is not set up for this till");
  EXPECT_TRUE(seen::isSeen(scene.item("syncLabel")));
  EXPECT_FALSE(scene.shown("syncError"));
  ASSERT_TRUE(scene.item("syncIcon"));
  EXPECT_EQ(scene.item("syncIcon")->property("color").value<QColor>(), Theme::textSecondary());
  scene.look("settings_backup_no_cloud.png");
}

// ---- caller ID ----

const QString kToken = QStringLiteral("cid_view_token_5d1e");

// One phone as the server lists it. `seen` sets `lastSeenAt`, the field that varies with the
// test's clock; the creation time is fixed.
QJsonObject phoneSource(const QString& id, const QString& name, const QDateTime& seen) {
  return {{"id", id}, {"name", name}, {"deviceType", "android"}, {"whatsappEnabled", true},
          {"lastSeenAt", seen.toUTC().toString(Qt::ISODate)}, {"createdAt", "2026-01-01T08:00:00Z"}};
}

// Reads every QR code in the picture with zbarimg; empty when none or when zbarimg is missing.
QString decodeQr(const QImage& picture) {
  // An empty result is also what a picture without a code gives, so the caller looks for zbarimg
  // itself before it compares anything.
  const QString zbar = QStandardPaths::findExecutable("zbarimg");
  if (zbar.isEmpty()) return {};
  // Holds the picture for as long as zbarimg needs it; the folder and the file are deleted when
  // the function returns.
  QTemporaryDir dir;
  const QString file = dir.filePath("qr.png");
  picture.save(file);
  QProcess p;
  // `--raw` leaves out the name of the code type, so the output is the payload alone, and only QR
  // codes are looked for. Each code ends with a line break, which `trimmed` removes; two codes in
  // the picture would still give two lines and match no single link.
  p.start(zbar, {"--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", file});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Follows one phone from the empty page through the wizard to a test call, then uses the listed
// sources for the remaining controls. The fake server's answers steer it: the list stays empty
// until the phone is paired, the first code stays pending, and only the code that replaces it is
// ever answered with "paired".
TEST(SettingsViews, ACallerIdPhoneIsCreatedPairedByQrAndTested) {
  TempAppData data;
  FakeAppServices app;
  // The last-seen time, the code's expiry and the test call's time are all counted from this one
  // reading of the app's clock, so the texts they produce can be compared exactly.
  const QDateTime now = app.clock.now();
  FakeTransport& t = app.transport;
  t.only("GET", "caller-id/sources", FakeReply::ok(QJsonArray{}));
  // Prepared here but not served yet: the page must first find no sources, or it would not show
  // its introduction.
  const QJsonArray listed{phoneSource("s1", "Front counter phone", now.addSecs(-5)),
                          QJsonObject{{"id", "s2"}, {"name", "Delivery line"}, {"deviceType", "adapter"}, {"whatsappEnabled", false}}};
  t.on("GET", "mobile-helper/messages?limit=25",
       FakeReply::ok(QJsonArray{QJsonObject{{"sender", "Sam"}, {"conversation", "Sam"}, {"text", "Is the kitchen open?"}}}));
  // Two addresses, so that the wizard has something to choose between. The first is the one in the
  // QR link; the second is chosen further down.
  const QJsonObject pairing{{"id", "p1"},
                            {"code", "ABCD-EFGH-JKMN-PQRS-TVWX"},
                            {"expiresAt", now.addSecs(240).toUTC().toString(Qt::ISODateWithMs)},
                            {"addresses", QJsonArray{QJsonObject{{"label", "192.168.1.20"}, {"origin", "https://192.168.1.20:3172"}},
                                                     QJsonObject{{"label", "10.0.0.4"}, {"origin", "https://10.0.0.4:3172"}}}}};
  t.on("POST", "caller-id/sources",
       FakeReply::ok(QJsonObject{{"source", QJsonObject{{"id", "s1"}, {"whatsappEnabled", true}}},
                                 {"token", kToken},
                                 {"mobilePairing", pairing},
                                 {"mobileConnection", QJsonObject{{"endpoint", "https://192.168.1.20:3172/v1/caller-id/events"}, {"adapterId", "s1"}}}}));
  t.on("GET", "caller-id/sources/s1/pairing/p1", FakeReply::ok(QJsonObject{{"status", "pending"}}));
  // A copy, so changing the id and the code leaves `pairing` as it was. The status request carries
  // the pairing's id, and that is how p1 can stay pending while p2 is paired.
  QJsonObject renewed = pairing;
  renewed.insert("id", "p2");
  renewed.insert("code", "WXYZ-ABCD-EFGH-JKMN-PQRS");
  t.on("POST", "caller-id/sources/s1/rotate",
       FakeReply::ok(QJsonObject{{"source", QJsonObject{{"id", "s1"}, {"whatsappEnabled", true}}},
                                 {"token", kToken},
                                 {"mobilePairing", renewed},
                                 {"mobileConnection", QJsonObject{{"endpoint", "https://192.168.1.20:3172/v1/caller-id/events"}, {"adapterId", "s1"}}}}));
  t.on("GET", "caller-id/sources/s1/pairing/p2", FakeReply::ok(QJsonObject{{"status", "paired"}}));
  SettingsScene scene(app.services, "CallerIdSources { anchors.fill: parent }");
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("callerIdSources"));
  ASSERT_TRUE(scene.waitItem("callerIdIntro"));
  scene.look("caller_id_intro.png");

  // An adapter's card opens the wizard at the name too; cancelled here.
  ASSERT_TRUE(spinUntil([&] { return scene.enabledItem("setUp-adapter"); }, 60000));
  scene.click("setUp-adapter");
  ASSERT_TRUE(scene.waitItem("wizardName"));
  EXPECT_EQ(scene.item("wizardName")->property("placeholderText").toString(), "e.g. Delivery line");
  scene.click("wizardCancel");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 60000));

  // Set up a phone from its method card: straight to the name.
  ASSERT_TRUE(spinUntil([&] { return scene.enabledItem("setUp-android"); }, 60000));
  scene.click("setUp-android");
  ASSERT_TRUE(scene.waitItem("wizardTitle"))
      << app.ui.dialogComponents().join(",").toStdString() << " requests " << t.requests().size();
  // The method card has already settled the type, so the wizard skips step 1. The "Add" button
  // further down starts at step 1 instead.
  EXPECT_EQ(scene.text("wizardStep"), "Step 2 of 3");
  EXPECT_FALSE(scene.enabledItem("wizardPrimary"));
  scene.click("wizardSuggestion-0");
  scene.click("wizardWhatsapp");
  scene.click("wizardPrimary");
  ASSERT_TRUE(spinUntil([&] { return scene.text("wizardStep") == "Step 3 of 3"; }, 60000));
  // The whole body is compared, so an extra or missing field fails too. The name is the text of
  // the suggestion that was clicked.
  EXPECT_EQ(t.lastBody("POST", "caller-id/sources"),
            QJsonValue(QJsonObject{{"name", "Front counter phone"}, {"whatsappEnabled", true}, {"deviceType", "android"}}));
  ASSERT_TRUE(scene.waitItem("wizardQr"));
  // The pairing expires 240 seconds after `now`, which reads as 4 minutes and 0 seconds.
  EXPECT_EQ(scene.text("wizardExpiry"), QString::fromUtf8("\u23F2 Expires in 4:00"));
  EXPECT_FALSE(scene.shown("wizardNoPairing"));
  EXPECT_FALSE(scene.shown("wizardPairingError"));
  EXPECT_FALSE(scene.shown("wizardStepError"));
  scene.look("caller_id_wizard_qr.png");

  // The QR code on screen reads back as the pairing link.
  auto* wizard = scene.dialogController<CallerIdConnectionController>(app.ui);
  ASSERT_TRUE(wizard);
  QQuickItem* qr = scene.item("wizardQr");
  const QRectF r = qr->mapRectToScene(QRectF(0, 0, qr->width(), qr->height()));
  // `toAlignedRect` rounds outwards, so no edge of the code is cut off. The rectangle is in scene
  // units and the picture in pixels, which are the same at a device pixel ratio of 1.
  const QImage shot = scene.window->grabWindow().copy(r.toAlignedRect());
  // zbarimg comes with the test packages (scripts/deps.sh --tests); without it the rest still runs.
  if (!QStandardPaths::findExecutable("zbarimg").isEmpty()) EXPECT_EQ(decodeQr(shot), wizard->pairingLink());
  else std::cerr << "zbarimg is missing: the pairing QR code is not read back\n";
  // The origin is percent-encoded within the link: each ":" becomes %3A and each "/" becomes %2F.
  EXPECT_TRUE(wizard->pairingLink().contains("address=https%3A%2F%2F192.168.1.20%3A3172"));

  // Code entry, copying, the other address.
  scene.click("wizardEnterCode");
  ASSERT_TRUE(scene.waitItem("wizardCode"));
  scene.click("wizardCopyCode");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "ABCD-EFGH-JKMN-PQRS-TVWX");
  scene.click("wizardNotConnecting");
  ASSERT_TRUE(scene.waitItem("wizardAddress"));
  // Indexes count from 0, so 1 is the second address in the pairing.
  wizard->chooseAddress(1);
  EXPECT_EQ(scene.text("wizardOrigin"), "https://10.0.0.4:3172");
  scene.look("caller_id_wizard_code.png");
  scene.click("wizardScanQr");
  EXPECT_EQ(scene.text("wizardPairStatus"), QString::fromUtf8("Waiting for the phone\u2026"));
  scene.click("wizardNewCode");  // a new code replaces the first one
  ASSERT_TRUE(spinUntil([&] { return wizard->code() == "WXYZ-ABCD-EFGH-JKMN-PQRS"; }, 60000));
  // The ticks are called by hand so that the test need not wait for a timer. They come after the
  // new code has arrived, so the status asked for is that of p2.
  wizard->tick();
  wizard->tick();
  ASSERT_TRUE(spinUntil([&] { return scene.text("wizardPairStatus") == "Phone connected"; }, 60000));
  t.only("GET", "caller-id/sources", FakeReply::ok(listed));  // the server now lists the new phone
  scene.click("wizardPrimary");  // Done
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 60000));
  // Row 1 exists only once the new list of two has loaded, which makes the checks on both rows
  // below valid.
  ASSERT_TRUE(spinUntil([&] { return scene.shown("callerIdSource-1"); }, 60000));
  EXPECT_EQ(t.count("DELETE", "caller-id/sources/s1/pairing/p2"), 0) << "a paired phone's code is not cancelled";
  EXPECT_EQ(scene.text("callerIdSummary"), "2 sources");
  EXPECT_EQ(scene.text("callerIdSourceStatus-0"), QString::fromUtf8("Android phone \u00B7 Online"));
  EXPECT_TRUE(scene.item("callerIdOnlineDot-0")->property("online").toBool());
  EXPECT_FALSE(scene.shown("callerIdOnlineDot-1")) << "an adapter has no online dot";
  EXPECT_EQ(scene.text("callerIdSourceName-1"), "Delivery line");
  EXPECT_TRUE(scene.shown("callerIdAlerts"));
  scene.look("caller_id_sources.png");

  // Preferences are stored at once.
  scene.click("ringSound");
  scene.click("autoStartOnAnswer");
  const QVariantMap prefs = DB::main().get("caller-id-preferences-0").toMap();
  // Compared as a `QVariant` and not through `toBool()`, which would give false for a key that was
  // never stored.
  EXPECT_EQ(prefs.value("ringSound"), QVariant(false));
  EXPECT_EQ(prefs.value("autoStartOnAnswer"), QVariant(true));

  // A test call from the card's menu.
  t.on("GET", "caller-id/calls?limit=50",
       FakeReply::ok(QJsonObject{{"calls", QJsonArray{QJsonObject{{"id", 9}, {"adapterId", "s1"}, {"phone", "+971501234567"},
                                                                  {"occurredAt", now.addSecs(3).toUTC().toString(Qt::ISODate)},
                                                                  {"status", "ringing"}, {"matchStatus", "matched"},
                                                                  {"customerId", "c1"}, {"customerName", "Nadia Saleh"}}}}}));
  scene.click("callerIdSourceMenu-0");
  ASSERT_TRUE(scene.waitItem("callerIdTest-0"));
  scene.click("callerIdTest-0");
  ASSERT_TRUE(scene.waitItem("testCallMain"));
  // The call in the reply belongs to s1, the source in row 0, and names a customer, so the
  // customer's name is the main line and the number stands below it.
  ASSERT_TRUE(spinUntil([&] { return scene.text("testCallMain") == "Nadia Saleh"; }, 60000));
  EXPECT_EQ(scene.text("testCallNumber"), "+971501234567");
  EXPECT_EQ(scene.text("testCallStatus"), "Caller ID received successfully.");
  scene.look("caller_id_test_call.png");
  scene.click("testCallDone");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 60000));

  // The remaining controls: retry, alerts, add, cancel, the adapter path, delete and replace.
  t.only("GET", "caller-id/calls?limit=50", FakeReply::ok(QJsonObject{{"calls", QJsonArray{}}}));
  // The call list is empty again, so this test finds no call and its dialog stays open, to be left
  // once with the close button and once with "Cancel".
  scene.click("callerIdSourceMenu-1");
  ASSERT_TRUE(scene.waitItem("callerIdTest-1"));
  scene.click("callerIdTest-1");
  ASSERT_TRUE(scene.waitItem("testCallCancel"));
  EXPECT_FALSE(scene.shown("testCallTip")) << "no helper-app tip for an adapter";
  scene.click("testCallClose");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 60000));
  scene.click("callerIdSourceMenu-1");
  ASSERT_TRUE(scene.waitItem("callerIdTest-1"));
  scene.click("callerIdTest-1");
  ASSERT_TRUE(scene.waitItem("testCallCancel"));
  scene.click("testCallCancel");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 60000));

  scene.click("refreshAlerts");
  // This reply has no `mobilePairing`. An adapter is set up from its token and id, which the last
  // step shows as text instead of a QR code.
  t.only("POST", "caller-id/sources",
         FakeReply::ok(QJsonObject{{"source", QJsonObject{{"id", "s3"}}}, {"token", kToken}}));
  ASSERT_TRUE(spinUntil([&] { return scene.enabledItem("addCallerIdSource"); }, 60000));
  scene.click("addCallerIdSource");
  ASSERT_TRUE(scene.waitItem("wizardType-adapter"));
  EXPECT_EQ(scene.text("wizardStep"), "Step 1 of 3");
  scene.click("wizardType-android");
  scene.click("wizardType-adapter");
  scene.click("wizardPrimary");
  ASSERT_TRUE(scene.waitItem("wizardName"));
  scene.click("wizardBack");
  ASSERT_TRUE(scene.waitItem("wizardType-adapter"));
  // Pressed without choosing a type again: going back has to keep "adapter" selected, and the
  // adapter details at the end show that it did.
  scene.click("wizardPrimary");
  scene.typeInto("wizardName", "Back line");
  scene.click("wizardPrimary");
  ASSERT_TRUE(scene.waitItem("wizardAdapterDetails"));
  EXPECT_TRUE(scene.text("wizardAdapterDetails").contains(kToken));
  scene.click("wizardCopyDetails");
  EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("\"adapterId\": \"s3\""));
  scene.look("caller_id_wizard_adapter.png");
  scene.click("wizardClose");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 60000));
  ASSERT_TRUE(spinUntil([&] { return scene.enabledItem("addCallerIdSource"); }, 60000));
  scene.click("addCallerIdSource");
  ASSERT_TRUE(scene.waitItem("wizardCancel"));
  scene.click("wizardCancel");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 60000));

  // A refused replacement shows the server's words; "Try again" loads again.
  t.on("POST", "caller-id/sources/s2/rotate", FakeReply::error(403, "Missing permission settings.device.manage"));
  ASSERT_TRUE(spinUntil([&] { return scene.enabledItem("callerIdSourceMenu-1"); }, 60000));
  scene.click("callerIdSourceMenu-1");
  ASSERT_TRUE(scene.waitItem("callerIdReplace-1"));
  scene.click("callerIdReplace-1");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  scene.click("confirmYes");
  ASSERT_TRUE(spinUntil([&] { return scene.text("callerIdError") == "Missing permission settings.device.manage"; }, 60000));
  const int loads = t.count("GET", "caller-id/sources");
  // Pressed once the confirmation has closed: while it closes its shade still takes the press.
  ASSERT_TRUE(spinUntil([&] {
    // The button may already be destroyed or merely hidden once its dialog has closed, so a null
    // item counts as gone.
    QQuickItem* yes = scene.item("confirmYes");
    return app.ui.dialogCount() == 0 && (!yes || !yes->isVisible()) && scene.enabledItem("callerIdRetry");
  }, 60000));
  scene.click("callerIdRetry");
  // The count was taken after the refusal, so exactly one more request means that one press loads
  // the list once.
  ASSERT_TRUE(spinUntil([&] { return t.count("GET", "caller-id/sources") == loads + 1; }, 60000));
  t.on("DELETE", "caller-id/sources/s2", FakeReply::ok(QJsonObject{{"revoked", true}}));
  ASSERT_TRUE(spinUntil([&] { return scene.enabledItem("callerIdSourceMenu-1"); }, 60000));
  scene.click("callerIdSourceMenu-1");
  ASSERT_TRUE(scene.waitItem("callerIdDelete-1"));
  scene.click("callerIdDelete-1");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  scene.click("confirmYes");
  // The request goes out only after the confirmation. The test waits for it because `confirmYes`
  // returns before it has been sent.
  ASSERT_TRUE(spinUntil([&] { return t.count("DELETE", "caller-id/sources/s2") == 1; }, 60000));
}

}  // namespace settings_views_cases
