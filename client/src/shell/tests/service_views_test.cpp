// The views over the client's background services, offscreen at the till's
// size: the update banner and the updates section against a fake signed feed
// on loopback, the report preview and its download buttons writing real
// files, the image field uploading to a fake store, the caller-ID button with
// its recent-calls popover, and the data-export page. Each saves a screenshot
// to build/client/screenshots and is checked for touch sizes, fit and cut-off
// or overlapping text.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "shell/caller_id_views.h"
#include "shell/main_window_controller.h"
#include "db/box_store.h"
#include "db/main_db.h"
#include "printing/printable_report.h"
#include "fake_http_server.h"
#include "fake_transport.h"
#include "layout_faults.h"
#include "qml_scene.h"
#include "save_picker.h"
#include "secondary_look.h"
#include "seen.h"
#include "services/desktop_update_service.h"
#include "services/image_upload.h"
#include "services/local_backup_service.h"
#include "services/pos_server_manager.h"
#include "test_support.h"
#include "update_feed.h"
#include "utils/client_version.h"

using namespace rv;
using namespace rv::test;

namespace {

// ---- a scene at the till's size ----

class TillScene : public QmlScene {
 public:
  // The scene takes the till's window size from the layout constants, so touch sizes, fit and
  // screenshots are judged at the size the client runs at. An empty body gives a scene with no
  // content of its own, which the tests that only open dialogs use.
  explicit TillScene(AppServices& services, const QByteArray& body = {})
      : QmlScene(services, body, nullptr, QSize(layout::kWindowWidth, layout::kWindowHeight)) {}
  // Climbs from the content item until no parent is left. topPopup() looks for the overlay among
  // this item's children, so starting lower in the tree could miss it.
  QQuickItem* root() const {
    QQuickItem* r = window->contentItem();
    while (r->parentItem()) r = r->parentItem();
    return r;
  }
  // The popup item of the top dialog, or the window's content.
  QQuickItem* topPopup() const {
    QQuickItem* overlay = nullptr;
    // Qt's overlay and popup item types are private, so both are recognised by class name, which
    // avoids Qt's private headers. A scene that has never opened a popup may have no overlay; the
    // function then falls through to the content item.
    for (QQuickItem* c : root()->childItems())
      if (QString(c->metaObject()->className()).contains("Overlay")) overlay = c;
    if (overlay) {
      // One copy of the list: each childItems() call returns a new one.
      const QList<QQuickItem*> popups = overlay->childItems();
      // Later children are stacked above earlier ones, so walking the list backwards meets the top
      // popup first. With a customer search open over the recent calls, the search is the one
      // returned. Hidden popups are passed over.
      for (auto it = popups.rbegin(); it != popups.rend(); ++it)
        if ((*it)->inherits("QQuickPopupItem") && (*it)->isVisible()) return *it;
    }
    return window->contentItem();
  }
  // Takes the picture first and judges the layout second, so a failing check still leaves a
  // screenshot to look at. Without `what`, only the top dialog is checked, not the page behind it.
  // The check is an EXPECT, so the test goes on after a fault.
  void look(const QString& file, QQuickItem* what = nullptr) const {
    QTest::mouseMove(window, QPoint(window->width() - 2, window->height() - 2));  // no hover tooltip in the picture
    screenshot(file);
    const QStringList faults = layout::layoutFaults(what ? what : topPopup());
    EXPECT_TRUE(faults.isEmpty()) << file.toStdString() << ":\n  " << faults.join("\n  ").toStdString();
  }
};

// ---- signed update feed ----

struct Updater {
  // Holds the downloaded installers and deletes them when the test ends, so one test's download
  // cannot be found by another.
  QTemporaryDir dir;
  QStringList launched;
  // Not owned here: `services` holds the object once setApi() has taken it. The pointer is for
  // tests to start checks and read the state, and is valid only while that service stays
  // registered.
  DesktopUpdateService* service = nullptr;
  Updater(AppServices& services, const QString& base, const QByteArray& publicKey) {
    DesktopUpdateService::Config c;
    c.feedBaseUrl = base;
    c.publicKeyBase64 = QString::fromLatin1(publicKey.toBase64());
    c.updatesDir = dir.filePath("updates");
    // Every feed in these tests is measured against this version and build: publishing 1.4.0 with
    // build 7 brings nothing new, while 1.5.0 with build 8 brings an update.
    c.installed = [] { return InstalledDesktopVersion{"1.4.0", 7}; };
    // Records the path instead of running the installer, and answers true as a successful opening
    // would. The lambda keeps `this`, so an Updater must stay at its address for as long as the
    // service may call it.
    c.launch = [this](const QString& f) {
      launched << f;
      return true;
    };
    c.allowPlainLoopback = true;  // the fake feed speaks plain HTTP on loopback
    auto owned = std::make_unique<DesktopUpdateService>(c);
    // The raw pointer is taken before the move, because `owned` is null afterwards.
    service = owned.get();
    services.setApi(std::move(owned));
  }
};

QQuickItem* bannerIn(const TillScene& scene, const QString& name) { return scene.item(name); }

// The steps share one service and build on each other: the install leaves a file on disk, the
// damaged file makes the service drop it, the next check brings the installer back, and \"Later\"
// then hides that one. Moving a step changes what the following ones start from.
TEST(ServiceViews, TheUpdateBannerOffersAVerifiedInstallerAndReportsAFailedOpening) {
  TempAppData data;
  FakeAppServices app;
  const SigningKeys publisher;
  UpdateFeed feed(publisher);
  feed.publish("1.5.0", 8);
  Updater updates(app.services, feed.server.base(), publisher.publicKey);
  // The 64-pixel block on top and the \"below\" block make the banner's height measurable. A
  // Column skips invisible children, so \"below\" sits at y 64 while the banner is hidden and at
  // 64 plus the banner's height once it shows. `failure` keeps the last message the banner
  // reported.
  TillScene scene(app.services,
                  "property string failure: \"\"\n"
                  "Column { width: parent.width\n"
                  "  Rectangle { width: parent.width; height: 64; color: \"white\" }\n"
                  "  DesktopUpdateBanner { objectName: \"mainBanner\"; width: parent.width; allowLater: true;"
                  "    onFailed: (m) => failure = m }\n"
                  "  Rectangle { objectName: \"below\"; width: parent.width; height: 40; color: \"#eeeeee\" } }");
  ASSERT_TRUE(scene.window);

  // Nothing waits yet: the strip takes no room.
  QQuickItem* banner = bannerIn(scene, "mainBanner");
  ASSERT_TRUE(banner);
  EXPECT_FALSE(banner->isVisible());
  EXPECT_EQ(scene.item("below")->y(), 64);

  await(updates.service->checkForUpdates());
  // One await covers both the check and the download: ready() already holds here without further
  // waiting. The service's own error is printed if it does not.
  ASSERT_TRUE(updates.service->ready()) << updates.service->checkError().toStdString();
  ASSERT_TRUE(scene.waitItem("mainBanner"));
  EXPECT_EQ(scene.text("updateBannerText"), "A new version (v1.5.0) of Ravelto is ready to install.");
  // A Column repositions its children in a later polish step, not at the moment the banner becomes
  // visible, so the new position is waited for.
  EXPECT_TRUE(spinUntil([&] { return scene.item("below")->y() == 64 + banner->height(); }, 2000))
      << "the strip pushes what is below it down";
  scene.look("update_banner.png", scene.window->contentItem());
  // "Later" is the one secondary button every dialog shows, not a button of its own.
  EXPECT_TRUE(looksLikeTheSecondaryButton(scene.item("updateLater"), "Later"));

  // Install: the confirmation, then the verified installer goes to the system.
  scene.click("installUpdate");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  EXPECT_EQ(app.ui.dialogComponents(), QStringList{"ConfirmDialog"});
  // The confirmation is open now, so with no item passed the check covers that dialog alone.
  scene.look("update_banner_confirm.png");
  scene.click("confirmYes");
  ASSERT_TRUE(spinUntil([&] { return updates.launched.size() == 1; }, 5000));
  // The file name carries version and build together: 1.5.0 and build 8 give 1.5.0.8.
  EXPECT_TRUE(updates.launched.first().endsWith("Ravelto-Windows-1.5.0.8.exe"));
  EXPECT_EQ(scene.window->property("failure").toString(), "");

  // An installer changed on disk after it was verified is never opened; the window says why.
  QFile tampered(updates.launched.first());
  // Appending keeps the path and the original bytes and adds one more, so only a check of the
  // contents at opening time can notice the change. A check made once after the download would let
  // this file through.
  ASSERT_TRUE(tampered.open(QIODevice::Append));
  tampered.write("x");
  tampered.close();
  scene.click("installUpdate");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  scene.click("confirmYes");
  ASSERT_TRUE(spinUntil([&] { return !scene.window->property("failure").toString().isEmpty(); }, 5000));
  EXPECT_EQ(scene.window->property("failure").toString(), "Unable to open the update. Please try again.");
  // Still the one launch from the first install, which shows that the refusal came before the
  // launch callback and not from it.
  EXPECT_EQ(updates.launched.size(), 1);
  EXPECT_FALSE(banner->isVisible());  // the damaged installer is forgotten

  // "Later" hides one installer; a newer release with another file shows again.
  await(updates.service->checkForUpdates());
  ASSERT_TRUE(scene.waitItem("mainBanner"));
  scene.click("updateLater");
  EXPECT_FALSE(banner->isVisible());
  await(updates.service->checkForUpdates());
  // Proving that something does not appear needs a pause: it gives a banner that wrongly returns
  // the time to do so before it is checked.
  spinFor(100);
  EXPECT_FALSE(banner->isVisible()) << "the same installer stays dismissed";
  // \"Later\" belongs to the installer it was pressed for. Build 9 of 1.5.1 is a different file
  // from build 8 of 1.5.0, so the dismissal no longer applies.
  feed.publish("1.5.1", 9);
  await(updates.service->checkForUpdates());
  ASSERT_TRUE(scene.waitItem("mainBanner"));
  EXPECT_EQ(scene.text("updateBannerText"), "A new version (v1.5.1) of Ravelto is ready to install.");
}

TEST(ServiceViews, TheUpdatesSectionShowsTheCheckAndOffersNoLater) {
  TempAppData data;
  FakeAppServices app;
  const SigningKeys publisher;
  UpdateFeed feed(publisher);
  feed.publish("1.4.0", 7);  // what is installed: nothing newer
  Updater updates(app.services, feed.server.base(), publisher.publicKey);
  TillScene scene(app.services, "DesktopUpdateSettings { x: 24; y: 24; width: 720 }");
  ASSERT_TRUE(scene.window);
  EXPECT_EQ(scene.text("versionTitle"), "Version 1.4.0");
  EXPECT_EQ(scene.text("updateStatus"), "Check for a new version.");

  scene.click("checkNow");
  // Both conditions are needed: before the click nothing is being checked either, so `!checking()`
  // alone would already be true and the status could be read too early.
  ASSERT_TRUE(spinUntil([&] { return updates.service->hasChecked() && !updates.service->checking(); }, 10000));
  spinFor(50);
  // Only the start is compared, because the time of the check follows and differs from run to run.
  EXPECT_TRUE(scene.text("updateStatus").startsWith(QString::fromUtf8("You\u2019re on the latest version \u00B7 checked today ")))
      << scene.text("updateStatus").toStdString();

  // Replaces the Windows entry in the feed with one whose version cannot be read. The page must
  // report a failed check here and not keep saying that the client is up to date.
  feed.windows = QJsonObject{{"version", "nonsense"}};
  scene.click("checkNow");
  ASSERT_TRUE(spinUntil([&] { return !updates.service->checking(); }, 10000));
  spinFor(50);
  EXPECT_EQ(scene.text("updateStatus"), DesktopUpdateService::kCheckFailed);

  feed.publish("1.5.0", 8);
  scene.click("checkNow");
  ASSERT_TRUE(spinUntil([&] { return updates.service->ready(); }, 10000));
  ASSERT_TRUE(scene.waitItem("settingsUpdateBanner"));
  EXPECT_EQ(scene.text("updateStatus"), "An update has downloaded and is ready to install.");
  // The button is part of the banner here too, but hidden, because this section does not set
  // `allowLater`. The item has to exist for this line to work, as its visibility is read directly.
  EXPECT_FALSE(scene.item("updateLater")->isVisible());
  scene.look("update_settings.png", scene.window->contentItem());
}

// The product's own update configuration, as the program makes it, with only the feed's
// address, the publisher's key and the folders set for the test: the Updates tab shows
// the version this client was built as, a signed newer release for this system is
// taken, and the main window's banner offers it until "Later" puts it away.
TEST(ServiceViews, TheBuildsOwnVersionIsShownAndASignedNewerReleaseBringsTheBanner) {
  TempAppData data;
  FakeAppServices app;
  const SigningKeys publisher;
  UpdateFeed feed(publisher);
  const QString built = QString::fromLatin1(clientVersion());
  // The next line takes the first number out of this string, so its three-part form is asserted
  // first. Text that is no number would turn into 0 and give a misleading \"newer\" version.
  ASSERT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(built).hasMatch()) << built.toStdString();
  // Raising the first number makes the release newer whatever this client was built as: a build of
  // 1.4.0 gives 2.0.0, and so does 1.99.3. The test needs no change when the client's version
  // moves on.
  const QString newer = QString("%1.0.0").arg(built.section('.', 0, 0).toLongLong() + 1);
  feed.publishForLinux(newer, 1);

  QTemporaryDir dir;
  // Starts from the product's configuration and leaves its `installed` function alone, since the
  // version it reports is what this test is about. `launch` is replaced so that no installer can
  // be run.
  DesktopUpdateService::Config config = DesktopUpdateService::productConfig();
  config.feedBaseUrl = feed.server.base();
  config.publicKeyBase64 = QString::fromLatin1(publisher.publicKey.toBase64());
  config.updatesDir = dir.filePath("updates");
  config.launch = [](const QString&) { return true; };
  config.allowPlainLoopback = true;  // the fake feed speaks plain HTTP on loopback
  auto owned = std::make_unique<DesktopUpdateService>(config);
  DesktopUpdateService* service = owned.get();
  app.services.setApi(std::move(owned));

  {
    // The braces close this first window before the second one is made. The service lives in
    // `app.services` and outlasts it, so the update found here is offered by the main window's
    // banner without a second check.
    TillScene tab(app.services, "DesktopUpdateSettings { x: 24; y: 24; width: 720 }");
    ASSERT_TRUE(tab.window);
    ASSERT_TRUE(tab.waitItem("versionTitle"));
    EXPECT_EQ(tab.text("versionTitle").toStdString(), "Version " + built.toStdString());
    EXPECT_TRUE(seen::isSeen(tab.item("versionTitle")));
    tab.click("checkNow");
    ASSERT_TRUE(spinUntil([&] { return service->hasChecked() && !service->checking(); }, 20000));
    ASSERT_TRUE(tab.waitItem("settingsUpdateBanner"));
    EXPECT_EQ(tab.text("updateStatus").toStdString(), "An update has downloaded and is ready to install.");
    EXPECT_TRUE(seen::isSeen(tab.item("updateStatus")));
    tab.look("update_settings_own_version.png", tab.window->contentItem());
  }
  ASSERT_TRUE(service->ready()) << service->checkError().toStdString();
  // ready() was asserted just before, so there is a downloaded file to dereference. With a build
  // of 1.4.0 the name would end in Ravelto-Linux-2.0.0.1.AppImage, the last 1 being the build
  // number published above.
  EXPECT_TRUE(service->downloadedFile()->endsWith("Ravelto-Linux-" + newer + ".1.AppImage"));

  TillScene window(app.services,
                   "Column { width: parent.width\n"
                   "  DesktopUpdateBanner { objectName: \"mainBanner\"; width: parent.width; allowLater: true } }");
  ASSERT_TRUE(window.window);
  ASSERT_TRUE(window.waitItem("mainBanner"));
  EXPECT_EQ(window.text("updateBannerText"), "A new version (v" + newer + ") of Ravelto is ready to install.");
  EXPECT_TRUE(seen::isSeen(window.item("updateBannerText")));
  EXPECT_TRUE(seen::isSeen(window.item("updateLater")));
  window.click("updateLater");
  EXPECT_TRUE(spinUntil([&] { return !window.item("mainBanner")->isVisible(); }, 20000));
}

// ---- report preview and downloads ----

PrintableReportData sampleReport() {
  PrintableReportData d;
  d.title = "SHIFT REPORT";
  d.subtitle = "Closed 05 Mar 2026, 09:05 PM";
  d.headerLines = {"Shift: #sh1-abcd", "   ", "Staff: Alexandria Konstantinopoulou-Fitzgerald"};
  PrintableReportSection cash{"Cash", {}, std::nullopt};
  // The amount is given twice, as the text to show and as a whole number of hundredths: 12,345.50
  // is 1234550. Keep the two in step when changing a row.
  cash.rows << PrintableReportRow{"Opening Cash", "12,345.50", false, 1234550};
  cash.rows << PrintableReportRow{"Expected Cash", "65,432.10", true, 6543210};
  PrintableReportSection stock{"Product Inventory", {}, QStringLiteral("Stock balances for the month.")};
  stock.rows << PrintableReportRow{"Latte", "9 sold", false, 11250, 9, std::nullopt, 6, true};
  PrintableReportSection notes{"Closing Notes", {}, QStringLiteral("Counted twice with the manager.")};
  d.sections << cash << stock << notes;
  return d;
}

TEST(ServiceViews, TheReportPreviewShowsTheWholeReportAndSavesItAsAFile) {
  TempAppData data;
  FakeAppServices app;
  auto picker = std::make_unique<SavePicker>();
  // The services own the picker after setApi(), which files it under the FilePicker interface.
  // This pointer lets the test change the answer between clicks: `path` is the file chosen, and an
  // empty `path` is a cancelled dialog.
  SavePicker* files = picker.get();
  app.services.setApi<FilePicker>(std::move(picker));
  QTemporaryDir out;
  TillScene scene(app.services);
  ASSERT_TRUE(scene.window);
  app.ui.openDialog("ReportPreviewDialog", {{"report", QVariant::fromValue(sampleReport())}});
  ASSERT_TRUE(scene.waitItem("previewTitle"));
  EXPECT_EQ(scene.text("previewTitle"), "SHIFT REPORT");
  // A blank header line gets no pill; a section without rows says so under its note.
  QQuickItem* pills = scene.item("previewPills");
  ASSERT_TRUE(pills);
  int pillCount = 0;
  // Only rectangles are counted, as the row may also hold helper items such as a Repeater, which
  // are children too. Of the three header lines the one of spaces is dropped, leaving two.
  for (QQuickItem* c : pills->childItems()) pillCount += c->inherits("QQuickRectangle") ? 1 : 0;
  EXPECT_EQ(pillCount, 2);
  scene.look("report_preview.png");

  // PDF: the file is written and the toast names it.
  files->path = out.filePath("shift.pdf");
  scene.click("download-PDF");
  ASSERT_TRUE(spinUntil([&] { return app.ui.toastMessage().contains("saved"); }, 20000));
  EXPECT_EQ(app.ui.toastMessage(), "PDF report saved to " + out.filePath("shift.pdf"));
  EXPECT_FALSE(app.ui.toastIsError());
  QFile pdf(out.filePath("shift.pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  // The bytes every PDF file starts with, so the file on disk is a PDF by its contents and not
  // only by its name.
  EXPECT_TRUE(pdf.read(5) == "%PDF-");

  // A cancelled save says nothing; a file that cannot be written says so in red.
  const qsizetype asked = files->asked.size();
  files->path.reset();
  // Clears the message left by the PDF save; otherwise the check for an empty toast would read
  // that one. It also leaves the error flag off, which the wait after the failing save depends on.
  app.ui.notify(NoticeKind::Info, "");
  scene.click("download-Excel");
  ASSERT_TRUE(spinUntil([&] { return files->asked.size() == asked + 1; }, 10000));
  spinFor(200);
  EXPECT_EQ(app.ui.toastMessage(), "");
  // The folders do not exist, so writing the file fails although the picker did return a path.
  // This takes the failure branch and not the cancelled one.
  files->path = out.filePath("no/such/folder/report.xlsx");
  scene.click("download-Excel");
  ASSERT_TRUE(spinUntil([&] { return app.ui.toastIsError(); }, 20000));
  EXPECT_EQ(app.ui.toastMessage(), "Unable to save Excel report. Try again.");
}

TEST(ServiceViews, DownloadButtonsShareARowOnlyWhenThereIsRoom) {
  TempAppData data;
  FakeAppServices app;
  struct Case {
    int width;
    qreal downloadWidth;
    bool printOnOwnLine;
  };
  // The gap between buttons is 12. At 640 three buttons share the row with two gaps: (640 - 24) /
  // 3 is about 205.3 each. At 519 the two downloads share it with one gap, (519 - 12) / 2 = 253.5,
  // and Print goes below. At 359 each button takes the full width.
  for (const Case& c : {Case{640, (640 - 24) / 3.0, false}, Case{519, (519 - 12) / 2.0, true}, Case{359, 359, true}}) {
    SCOPED_TRACE(c.width);
    TillScene scene(app.services,
                    "ReportDownloadButtons { objectName: \"buttons\"; width: " + QByteArray::number(c.width) +
                        "; extraButton: Component { GlossyButton { objectName: \"extra\"; label: \"Print\" } } }");
    ASSERT_TRUE(scene.window);
    spinFor(100);
    QQuickItem* pdf = scene.item("download-PDF");
    QQuickItem* excel = scene.item("download-Excel");
    QQuickItem* extra = scene.item("extra");
    ASSERT_TRUE(pdf && excel && extra);
    EXPECT_NEAR(pdf->width(), c.downloadWidth, 0.5);
    EXPECT_NEAR(excel->width(), c.downloadWidth, 0.5);
    // Positions are mapped to the scene because the buttons may have different parents, whose own
    // y values could not be compared. Print is measured against Excel, which at 359 is itself
    // below PDF, so Print has to be under both.
    const qreal extraTop = extra->mapToScene(QPointF(0, 0)).y();
    const qreal lastDownloadTop = excel->mapToScene(QPointF(0, 0)).y();
    EXPECT_EQ(extraTop > lastDownloadTop, c.printOnOwnLine);
    if (c.printOnOwnLine) EXPECT_NEAR(extra->width(), c.width, 0.5);
  }
}

// ---- image field ----

QByteArray pngBytes(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(13, 102, 70));
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  image.save(&b, "PNG");
  return out;
}

TEST(ServiceViews, TheImageFieldUploadsAPictureAndOffersRetryAfterAFailure) {
  TempAppData data;
  FakeAppServices app;
  QTemporaryDir dir;
  QFile picture(dir.filePath("logo.png"));
  ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
  picture.write(pngBytes(64, 48));
  picture.close();
  auto picker = std::make_unique<SavePicker>();
  SavePicker* files = picker.get();
  files->path = dir.filePath("logo.png");
  app.services.setApi<FilePicker>(std::move(picker));

  // The store's handler captures both variables by reference, so the test can turn the store from
  // refusing to accepting without building a new one. `puts` counts each request that reaches the
  // store, whatever its outcome.
  int storeStatus = 500;
  int puts = 0;
  FakeHttpServer store([&](const FakeRequest&) {
    ++puts;
    return FakeResponse::json(storeStatus, "");
  });
  // An upload takes two steps: the API hands out an upload address and a public address, then the
  // picture is sent to the first. The field's `address` becomes the public one only after the
  // store has accepted the picture.
  app.transport.on("POST", "categories/image-upload",
                   FakeReply::ok(QJsonObject{{"uploadUrl", store.base() + "/bucket/logo.png?sig=1"},
                                             {"publicUrl", "https://127.0.0.1:9/logo.png"}}));
  auto uploads = std::make_unique<ImageUploadService>(app.transport);
  uploads->allowPlainLoopback = true;  // the fake store speaks plain HTTP on loopback
  app.services.setApi(std::move(uploads));

  // `busy` gathers each uploading state the field reports, in order, so the test can check the
  // whole sequence at the end and not just the last value.
  TillScene scene(app.services,
                  "property var busy: []\n"
                  "ImageUploadField { objectName: \"field\"; x: 24; y: 24; width: 560; target: 1;"
                  "  onUploadingStateChanged: (u) => busy = busy.concat([u]) }");
  ASSERT_TRUE(scene.window);
  EXPECT_EQ(scene.text("imageStatus"), QString::fromUtf8("JPEG, PNG, WebP, or GIF \u00B7 Up to 10 MB"));
  EXPECT_FALSE(scene.item("retryUpload")->isVisible());

  // The store refuses: the message shows and the same picture can be sent again.
  scene.click("uploadImage");
  ASSERT_TRUE(spinUntil([&] { return scene.item("retryUpload")->isVisible(); }, 10000));
  EXPECT_EQ(scene.text("imageStatus"), "Upload failed. Check your connection and try again.");
  EXPECT_EQ(scene.item("field")->property("address").toString(), "");
  scene.look("image_field_failed.png", scene.window->contentItem());
  const qsizetype asked = files->asked.size();

  storeStatus = 200;
  scene.click("retryUpload");
  ASSERT_TRUE(spinUntil([&] { return scene.item("field")->property("address").toString() != ""; }, 10000));
  EXPECT_EQ(files->asked.size(), asked) << "a retry sends the same picture without asking again";
  // One request was refused and one accepted. The count also shows that the retry went to the
  // store again and did not just repeat the earlier result.
  EXPECT_EQ(puts, 2);
  EXPECT_EQ(scene.item("field")->property("address").toString(), "https://127.0.0.1:9/logo.png");
  EXPECT_EQ(scene.text("imageStatus"), "Image uploaded. Save changes to apply it.");
  EXPECT_FALSE(scene.item("retryUpload")->isVisible());
  // Two uploads, each reported as started and then as ended. The false after the failed one
  // matters: a form that waits for the upload would otherwise stay blocked.
  EXPECT_EQ(scene.window->property("busy").toList(), (QVariantList{true, false, true, false}));
  ASSERT_TRUE(spinUntil([&] { return scene.item("imagePreviewPicture")->isVisible(); }, 5000));
  scene.look("image_field_uploaded.png", scene.window->contentItem());

  // A picture that is no picture: the picker's own sentence, and nothing is sent.
  QFile notPicture(dir.filePath("notes.png"));
  ASSERT_TRUE(notPicture.open(QIODevice::WriteOnly));
  notPicture.write("not a picture at all");
  notPicture.close();
  files->path = dir.filePath("notes.png");
  scene.click("uploadImage");
  ASSERT_TRUE(spinUntil([&] { return scene.text("imageStatus") == "Choose a JPEG, PNG, WebP, or GIF image."; }, 10000));
  EXPECT_EQ(puts, 2);
  EXPECT_EQ(scene.item("field")->property("address").toString(), "https://127.0.0.1:9/logo.png");
}

// ---- caller ID ----

AppUser cashierWith(const QStringList& allowed) {
  AppUser u;
  u.id = "s1";
  u.name = "Chloe Cashier";
  u.role = "cashier";
  u.status = "active";
  for (const QString& k : allowed) u.permissions.append(UserPermission{k, "allow"});
  return u;
}

// Builds a call as the server sends it. The number follows from the id, so each call has its own:
// id 60 gives +971500001060. `answered` follows from the status and `matchStatus` from the
// customer id, which keeps the fields consistent; a name without a customer id is ignored.
QJsonObject callJson(qint64 id, const QString& status, const QDateTime& at, const QString& customerId = {},
                     const QString& name = {}) {
  QJsonObject c{{"id", id},
                {"occurredAt", at.toUTC().toString(Qt::ISODate)},
                {"phone", "+97150000" + QString::number(1000 + id)},
                {"status", status},
                {"answered", status == "answered"},
                {"matchStatus", customerId.isEmpty() ? "unknown" : "matched"}};
  if (!customerId.isEmpty()) {
    c["customerId"] = customerId;
    c["customerName"] = name;
  }
  return c;
}

// The default account equals the `license_id` that CallerIdRig stores, so the customer belongs to
// the account this till is signed in to.
QJsonObject customerJson(const QString& id, const QString& name, qint64 account = 1001) {
  return {{"id", id}, {"fullName", name}, {"phone", "+971500001001"}, {"licenseId", account}};
}

struct CallerIdRig {
  TempAppData data;
  FakeAppServices app;
  MainWindowController window;
  QList<QString> selected;  // customers the billing page was handed
  int preparedOrders = 0;
  CallerIdRig(const QStringList& permissions) {
    // The account is stored first and the values MainDB holds are reset right after, so that a
    // value read by an earlier test is not used in its place. Signing in comes after both.
    DB::configs().put("license_id", "1001");
    MainDB::resetHeldValues();
    signIn(app, cashierWith(permissions));
    window.setServices(&app.services);
    window.selectPage("billing");
    window.billingTarget().isIdle = [] { return true; };
    // Returning true tells the caller that billing took the customer. A customer without an id
    // would be recorded as an empty string, which the comparisons in the tests would catch.
    window.billingTarget().selectIfIdle = [this](const POSCustomer& c) {
      selected << c.id.value_or("");
      return true;
    };
    window.billingTarget().preparePhoneOrder = [this] {
      ++preparedOrders;
      return true;
    };
    // Two quiet answers for the watcher that looks for new calls: it starts at cursor 5 and then
    // asks for calls after 5. The empty answer repeats cursor 5, so the next request is the same
    // one and no incoming call disturbs the test.
    app.transport.on("GET", "caller-id/calls?cursor=latest", FakeReply::ok(QJsonObject{{"cursor", 5}, {"lastCallId", 0}}));
    app.transport.on("GET", "caller-id/calls?after=5&limit=50",
                     FakeReply::ok(QJsonObject{{"cursor", 5}, {"calls", QJsonArray{}}}));
  }
  // Sets the answer for one page of the history. The default query is the first page; an older
  // page is given its own query with `before`.
  void history(const QJsonArray& calls, const QString& query = "caller-id/calls?limit=50") {
    app.transport.only("GET", query, FakeReply::ok(QJsonObject{{"cursor", 5}, {"calls", calls}}));
  }
};

TEST(ServiceViews, TheCallerIdButtonListsRecentCallsAndStartsAPhoneOrder) {
  const QStringList all = {"customers.read", "customers.write", "orders.write", "settings.device.manage"};
  CallerIdRig rig(all);
  const QDateTime now = rig.app.clock.now();
  QJsonArray page;
  page.append(callJson(60, "answered", now.addSecs(-60), "cu1", "Alexandria Konstantinopoulou-Fitzgerald"));
  page.append(callJson(59, "missed", now.addSecs(-600)));
  // Ids 58 down to 11 are 48 calls, which with 60 and 59 make exactly 50, the limit in the query.
  // A full page is what makes the popover offer older calls, and 11, the last id on it, is what
  // `before=11` refers to.
  for (qint64 id = 58; id > 10; --id) page.append(callJson(id, "ended", now.addSecs(-900 - id)));
  ASSERT_EQ(page.size(), 50);
  rig.history(page);
  rig.history(QJsonArray{callJson(9, "ended", now.addSecs(-5000))}, "caller-id/calls?limit=50&before=11");
  rig.app.transport.on("GET", "customers/cu1", FakeReply::ok(customerJson("cu1", "Alexandria Konstantinopoulou-Fitzgerald")));

  TillScene scene(rig.app.services,
                  "Rectangle { width: parent.width; height: 64; color: \"white\"\n"
                  "  CallerIdButton { objectName: \"theButton\"; x: parent.width - 300; y: 10 } }");
  ASSERT_TRUE(scene.window);
  // The button's main window: set from here, as the header does.
  QQuickItem* buttonItem = scene.item("theButton");
  ASSERT_TRUE(buttonItem);
  auto* controller = qobject_cast<CallerIdButtonController*>(buttonItem->property("controller").value<QObject*>());
  ASSERT_TRUE(controller);
  controller->setMainWindow(&rig.window);
  ASSERT_TRUE(controller->watcher());
  EXPECT_EQ(controller->tooltip(), "Call history");

  scene.click("callerIdIcon");
  ASSERT_TRUE(scene.waitItem("newPhoneOrder"));
  ASSERT_TRUE(spinUntil([&] { return scene.item("call-60") != nullptr; }, 5000));
  // The list places its fifty rows over a few frames; it is judged once they have settled.
  spinUntil([&] { return layout::layoutFaults(scene.topPopup()).isEmpty(); }, 60000);
  scene.look("caller_id_recent_calls.png");
  QQuickItem* popover = scene.topPopup();
  // The button starts 300 from the right edge, so a popover of 460 opened from its left edge would
  // run 160 past the window. It has to be moved left until 16 remain free; the 0.5 allows for
  // rounding.
  const QRectF placed = popover->mapRectToScene(QRectF(0, 0, popover->width(), popover->height()));
  EXPECT_NEAR(placed.width(), 460, 0.5);
  EXPECT_LE(placed.right(), layout::kWindowWidth - 16 + 0.5);
  EXPECT_TRUE(scene.item("loadOlderCalls")->isVisible()) << "a full page may have older calls";
  EXPECT_TRUE(scene.item("callerIdSettings")->isVisible());

  // Older calls are asked for before the last one shown and added below.
  QMetaObject::invokeMethod(scene.item("callList"), "positionViewAtEnd");
  spinFor(200);
  scene.click("loadOlderCalls");
  ASSERT_TRUE(spinUntil([&] { return rig.app.transport.count("GET", "caller-id/calls?limit=50&before=11") == 1; }, 5000));
  spinFor(200);

  // A known caller: the popover closes with the customer and billing takes the order.
  QMetaObject::invokeMethod(scene.item("callList"), "positionViewAtBeginning");
  spinFor(200);
  scene.click("startOrder-60");
  ASSERT_TRUE(spinUntil([&] { return rig.selected.size() == 1; }, 5000))
      << rig.app.ui.toastMessage().toStdString() << " / " << rig.app.ui.dialogComponents().join(",").toStdString() << " / "
      << rig.app.transport.count("GET", "customers/cu1");
  EXPECT_EQ(rig.selected.first(), "cu1");
  EXPECT_EQ(rig.app.ui.dialogCount(), 0);

  // A new phone order from the popover goes to billing too.
  scene.click("callerIdIcon");
  ASSERT_TRUE(scene.waitItem("newPhoneOrder"));
  scene.click("newPhoneOrder");
  ASSERT_TRUE(spinUntil([&] { return rig.preparedOrders == 1; }, 5000));

  // A billing page that is busy: the cashier is told, nothing is lost.
  rig.window.billingTarget().preparePhoneOrder = [] { return false; };
  scene.click("callerIdIcon");
  ASSERT_TRUE(scene.waitItem("newPhoneOrder"));
  scene.click("newPhoneOrder");
  ASSERT_TRUE(spinUntil([&] { return rig.app.ui.toastMessage() == "Finish or clear the current order first."; }, 5000));
}

// With `customers.read` alone the list can be read but not acted on. One call is matched and one
// unknown, because the two kinds carry different buttons, and both must be hidden.
TEST(ServiceViews, RecentCallsWithoutTheRightsOfferNoActions) {
  CallerIdRig rig({"customers.read"});
  const QDateTime now = rig.app.clock.now();
  rig.history(QJsonArray{callJson(7, "ringing", now.addSecs(-3), "cu1", "Sam Smith"), callJson(6, "missed", now.addSecs(-90))});
  TillScene scene(rig.app.services);
  ASSERT_TRUE(scene.window);
  CallerIdButtonController button;
  button.setServices(&rig.app.services);
  button.setMainWindow(&rig.window);
  // The popover is opened directly on a controller, without a button in the scene: the numbers
  // describe a 44 by 44 button at (1000, 10) and the size of the window the popover must fit in.
  button.openHistory(1000, 10, 44, 44, layout::kWindowWidth, layout::kWindowHeight);
  ASSERT_TRUE(scene.waitItem("newPhoneOrder"));
  ASSERT_TRUE(spinUntil([&] { return scene.item("call-7") != nullptr; }, 5000));
  spinFor(200);
  EXPECT_FALSE(scene.item("startOrder-7")->isVisible());
  EXPECT_FALSE(scene.item("chooseCustomer-6")->isVisible());
  // Unlike the buttons in the rows this one stays on show and is only disabled.
  EXPECT_FALSE(scene.item("newPhoneOrder")->isEnabled());
  EXPECT_FALSE(scene.item("callerIdSettings")->isVisible());
  // Two calls are far fewer than the 50 asked for, so there is no older page to offer.
  EXPECT_FALSE(scene.item("loadOlderCalls")->isVisible());
  scene.look("caller_id_recent_calls_read_only.png");

  // A failed load keeps what was shown and offers to try again.
  rig.app.transport.only("GET", "caller-id/calls?limit=50", FakeReply::error(500, "Internal server error"));
  scene.click("refreshCalls");
  ASSERT_TRUE(scene.waitItem("callsFailed"));
  EXPECT_TRUE(scene.item("call-7") != nullptr);
  // Closes the popover and waits until it is gone while its controller still exists: `button` is
  // the last local made, so it is the first destroyed at the end of the test.
  rig.app.ui.closeTopDialog();
  ASSERT_TRUE(spinUntil([&] { return rig.app.ui.dialogCount() == 0; }, 5000));
}

TEST(ServiceViews, AnUnknownCallerIsLinkedToTheChosenCustomerBeforeTheOrder) {
  CallerIdRig rig({"customers.read", "customers.write", "orders.write"});
  const QDateTime now = rig.app.clock.now();
  rig.history(QJsonArray{callJson(8, "answered", now.addSecs(-20))});
  // Answers the customer list that the search dialog loads when it opens.
  rig.app.transport.on("GET", "customers", FakeReply::ok(QJsonArray{customerJson("cu2", "Noor Haddad")}));
  QJsonObject linked = callJson(8, "answered", now.addSecs(-20), "cu2", "Noor Haddad");
  TillScene scene(rig.app.services);
  ASSERT_TRUE(scene.window);
  CallerIdButtonController button;
  button.setServices(&rig.app.services);
  button.setMainWindow(&rig.window);

  // The number is linked elsewhere already: the popover says so and stays open.
  rig.app.transport.on("POST", "caller-id/calls/8/customer",
                       FakeReply::error(409, "Phone number is already linked to another customer"));
  button.openHistory(1000, 10, 44, 44, layout::kWindowWidth, layout::kWindowHeight);
  ASSERT_TRUE(scene.waitItem("newPhoneOrder"));
  ASSERT_TRUE(spinUntil([&] { return scene.item("chooseCustomer-8") != nullptr; }, 5000));
  spinFor(200);
  scene.click("chooseCustomer-8");
  ASSERT_TRUE(scene.waitItem("customerSearch"));
  // Closing the dialog with this map as its result stands for the cashier's choice, so the test
  // does not depend on how the search list is laid out. The same value serves both attempts.
  const QVariantMap picked = QJsonObject(customerJson("cu2", "Noor Haddad")).toVariantMap();
  rig.app.ui.closeTopDialog(picked);
  ASSERT_TRUE(spinUntil([&] { return rig.app.ui.toastIsError(); }, 5000));
  EXPECT_EQ(rig.app.ui.toastMessage(), "This number is already linked to another customer.");
  // The search has closed and the recent calls are still there, so the cashier can choose another
  // customer for the same call.
  EXPECT_EQ(rig.app.ui.dialogComponents(), QStringList{"RecentCallsPopover"});
  EXPECT_TRUE(rig.selected.isEmpty());

  // Linked: the order starts for the customer the server answered with.
  rig.app.transport.only("POST", "caller-id/calls/8/customer",
                         FakeReply::ok(QJsonObject{{"call", linked}, {"customer", customerJson("cu2", "Noor Haddad")}}));
  scene.click("chooseCustomer-8");
  ASSERT_TRUE(scene.waitItem("customerSearch"));
  rig.app.ui.closeTopDialog(picked);
  // Billing gets the customer only after the link has succeeded. The refused attempt left
  // `selected` empty, so a size of 1 can only come from this one.
  ASSERT_TRUE(spinUntil([&] { return rig.selected.size() == 1; }, 5000));
  EXPECT_EQ(rig.selected.first(), "cu2");
  EXPECT_EQ(rig.app.transport.lastBody("POST", "caller-id/calls/8/customer")->toObject().value("customerId").toString(),
            "cu2");
  EXPECT_EQ(rig.app.ui.dialogCount(), 0);
}

// ---- data export ----

class NoPrompts : public BackupPrompts {
 public:
  Task<std::optional<QString>> choosePassphrase() override { return Task<std::optional<QString>>::Ready(std::nullopt); }
  Task<std::optional<QString>> enterPassphrase() override { return Task<std::optional<QString>>::Ready(std::nullopt); }
  Task<bool> confirmRestore(QString) override { return Task<bool>::Ready(false); }
};

TEST(ServiceViews, TheDataExportPageRunsTheBackupsAndShowsTheirOutcome) {
  TempAppData data;
  FakeAppServices app;
  signIn(app, cashierWith({"settings.device.manage"}));
  QTemporaryDir shop;
  SupervisorConfig supervisor;
  supervisor.port = freePort();  // nothing answers there: no server of another program holds the files
  supervisor.appSupportDir = shop.path();
  PosServerManager server(supervisor);
  // No path is set yet, so the export below meets a cancelled file dialog. The service works with
  // this same object, which is why setting `path` later changes what the restore is given.
  SavePicker files;
  NoPrompts prompts;
  app.services.setApi(std::make_unique<LocalBackupService>(server, files, prompts, app.clock, LocalBackupService::Config{}));

  TillScene scene(app.services, "DataExportPage { anchors.fill: parent }");
  ASSERT_TRUE(scene.window);
  for (const char* tile : {"tileRunCloudBackup", "tileExportLocalBackup", "tileRestoreLocalBackup"})
    EXPECT_TRUE(scene.item(tile) && scene.item(tile)->isVisible()) << tile;
  scene.look("data_export_page.png", scene.window->contentItem());

  // A cancelled file dialog ends quietly, with the progress dialog gone.
  scene.click("tileExportLocalBackup");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 5000));
  EXPECT_EQ(app.ui.toastMessage(), "");

  // A damaged file is refused before anything is touched; the session stays.
  QFile damaged(shop.filePath("backup.json"));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  // Valid JSON, but a list where a backup is expected, so parsing alone does not reject it; the
  // shape of the contents has to be checked.
  damaged.write("[1, 2, 3]");
  damaged.close();
  files.path = shop.filePath("backup.json");
  scene.click("tileRestoreLocalBackup");
  ASSERT_TRUE(spinUntil([&] { return app.ui.toastIsError(); }, 5000));
  EXPECT_EQ(app.ui.toastMessage(), "Invalid backup file");
  EXPECT_EQ(app.ui.dialogCount(), 0);
  EXPECT_TRUE(app.services.currentStaff().has_value());
}

}  // namespace
