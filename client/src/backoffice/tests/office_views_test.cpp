// The back-office modules as staff use them: expenses recorded through the
// add-expense dialog and read back from a real server's report, the VAT page
// against the same server (and a month that cannot load at all), and the
// data-export page's spreadsheets and cloud backup list. Screenshots go to
// build/client/screenshots.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QQuickItem>
#include <QTemporaryDir>

#include "backoffice/data_export.h"
#include "db/main_db.h"
#include "models/vat_report.h"
#include "posapi/pos_expenses.h"
#include "posapi/pos_reports.h"
#include "services/auth_repository.h"
#include "services/file_picker.h"
#include "services/local_backup_service.h"
#include "services/shift_service.h"
#include "utils/money.h"
#include "fake_transport.h"
#include "layout_faults.h"
#include "qml_scene.h"
#include "save_picker.h"
#include "seen.h"
#include "shared_shop.h"
#include "test_support.h"
#include "util/xlsx.h"

using namespace rv;
using namespace rv::test;

namespace office_views {

// Exercises the back-office pages in a rendered QML scene, pressing and typing by object name and
// checking both what the window shows and what was stored or sent. The OfficeViews tests run
// against a demo server process and compare the page with figures asked of that server directly;
// counts there are relative to what it already holds. The OfficeFakeViews tests script the
// replies, which lets them reach failures, fixed dates and exact amounts. Dialogs and replies
// arrive asynchronously, so a step waits for its item, or for the last dialog to be gone, before
// the next press.
constexpr int kWidth = 1366;
constexpr int kHeight = 768;

// Climbs until there is no parent, so a check that walks down the children covers the whole scene
// and not only the page.
QQuickItem* rootOf(QQuickWindow* w) {
  QQuickItem* root = w->contentItem();
  while (root->parentItem()) root = root->parentItem();
  return root;
}

// Saves the picture and checks what a person would see wrong on it.
void lookAt(QmlScene& scene, const QString& file, QQuickItem* what = nullptr) {
  // Parks the pointer in the bottom right corner, so that no hover effect from the last press is
  // in the picture or in the layout check.
  QTest::mouseMove(scene.window, QPoint(scene.window->width() - 2, scene.window->height() - 2));
  scene.screenshot(file);
  const QStringList faults = layout::layoutFaults(what ? what : rootOf(scene.window));
  EXPECT_TRUE(faults.isEmpty()) << file.toStdString() << ":\n  " << faults.join("\n  ").toStdString();
}

// Opens a drop-down and picks the entry named `option`.
void choose(QmlScene& scene, const QString& combo, const QString& option) {
  scene.click(combo);
  // The entry is waited for because the list has to open first. A failed assert here ends only
  // this helper; the calling test carries on.
  ASSERT_TRUE(scene.waitItem(option)) << option.toStdString();
  scene.click(option);
}

// ---- against a real server ----

struct OfficeShop {
  // The order matters: members are destroyed in reverse, so the services go before the server
  // process they talk to, and the temporary app data outlives both.
  TempAppData data;
  ServerProcess shop{demoAccount()};
  std::unique_ptr<AppServices> services;
  AuthSession session;

  // The server must be running and its port set before the production services are made, because
  // the login goes through them. The id of the staff member who logged in is then stored as the
  // current user.
  OfficeShop() {
    useServerPort(shop.port());
    services = AppServices::forProduction();
    session = await(services->auth().login("staff-owner", "1111"));
    MainDB::setCurrentUserId(session.staff.id);
  }
  // The server's own expense report for today.
  ExpenseReport today() {
    // Local midnight to 23:59:59.999 with no filters, the same bounds as the page's Today preset,
    // so its counts can be compared with the page's.
    const QDate d = QDate::currentDate();
    return await(services->api<PosExpenses>().getExpenseReport(std::nullopt, std::nullopt, QDateTime(d, QTime(0, 0)),
                                                               QDateTime(d, QTime(23, 59, 59, 999))));
  }
};

class OfficeViews : public SharedShopTest<OfficeShop> {};

// Follows expenses from the dialog to the server and back to the page. A shift is opened only
// halfway through, so the dialog is seen both refusing and accepting cash.
TEST_F(OfficeViews, ExpensesAreRecordedThroughTheDialogAndListedFromTheServer) {
  AppServices& services = *shop_->services;
  QmlScene scene(services, "ExpensesPage { anchors.fill: parent }", nullptr, {kWidth, kHeight});
  ASSERT_TRUE(scene.window);
  // The lookup may give null until the page is built, so it is tested before the visibility is
  // read.
  ASSERT_TRUE(spinUntil([&] { return scene.item("expensesCount") && scene.item("expensesCount")->isVisible(); }));
  // What the server already lists is counted first, so the later checks ask for one more than this
  // and not for a fixed number.
  const qsizetype before = shop_->today().items.size();
  EXPECT_EQ(scene.text("expensesCount"), QString::number(before) + (before == 1 ? " entry" : " entries"));

  // No shift yet: a cash expense cannot be saved; a credit one can.
  scene.click("expensesAdd");
  ASSERT_TRUE(scene.waitItem("expenseDescription"));
  EXPECT_EQ(scene.text("expenseShiftLine"), "No active shift found. Open a shift before recording a cash expense.");
  // The dialog starts on cash, so Save is disabled before anything is typed. Picking credit hides
  // the shift line.
  EXPECT_FALSE(scene.item("expenseSave")->isEnabled());
  choose(scene, "expensePaymentSource", "expenseSourceOption-credit");
  EXPECT_FALSE(scene.item("expenseShiftLine")->isVisible());
  scene.typeInto("expenseDescription", "Electricity bill");
  scene.typeInto("expenseAmount", "0");
  choose(scene, "expenseCategoryChoice", "expenseCategoryOption-utilities");
  scene.click("expenseSave");
  // A zero amount does not disable Save; it is refused on pressing, with a toast, and the dialog
  // stays open.
  EXPECT_EQ(services.ui().toastMessage(), "Enter a valid description and amount");
  EXPECT_TRUE(scene.item("expenseDescription")->isVisible()) << "the dialog stays with what was typed";
  scene.typeInto("expenseAmount", "412.75");
  scene.typeInto("expenseInvoiceRef", "DEWA-0325");
  lookAt(scene, "expenses_add_dialog.png");
  scene.click("expenseSave");
  // The closed dialog shows that the save was accepted. The page's new count comes with a load of
  // its own and is waited for separately.
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));
  ASSERT_TRUE(spinUntil([&] {
    return scene.text("expensesCount") == QString::number(before + 1) + (before + 1 == 1 ? " entry" : " entries");
  }));

  // The server holds it in minor units, on credit, with no shift.
  ExpenseReport report = shop_->today();
  // Found by its description, since the test does not know the id the server gave it.
  const auto credit = std::find_if(report.items.begin(), report.items.end(),
                                   [](const ExpenseModel& e) { return e.description == "Electricity bill"; });
  ASSERT_NE(credit, report.items.end());
  // 412.75 x 100 = 41275 minor units.
  EXPECT_EQ(credit->amount, 41275);
  EXPECT_EQ(credit->paymentSource, "credit");
  EXPECT_EQ(credit->invoiceRef, std::optional<QString>("DEWA-0325"));
  EXPECT_FALSE(credit->shiftId.has_value());

  // With a shift open, a cash expense is booked against it.
  const QString shiftId = await(services.api<ShiftService>().openShift(0, "", shop_->session.staff.id)).id;
  scene.click("expensesAdd");
  ASSERT_TRUE(scene.waitItem("expenseDescription"));
  EXPECT_EQ(scene.text("expenseShiftLine"), "This will be linked to the active shift and recorded as a cash expense.");
  // The payment source is left alone here: the dialog's starting choice, cash, is what ties this
  // expense to the open shift.
  scene.typeInto("expenseDescription", "Cleaning supplies");
  scene.typeInto("expenseAmount", "18.5");
  scene.click("expenseSave");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));
  report = shop_->today();
  const auto cash = std::find_if(report.items.begin(), report.items.end(),
                                 [](const ExpenseModel& e) { return e.description == "Cleaning supplies"; });
  ASSERT_NE(cash, report.items.end());
  // 18.5 x 100 = 1850: a single typed decimal counts as tenths, not hundredths.
  EXPECT_EQ(cash->amount, 1850);
  EXPECT_EQ(cash->paymentSource, "cash");
  EXPECT_EQ(cash->shiftId, std::optional<QString>(shiftId));

  // The page shows the server's figures: the ledger's lines and the cards.
  ASSERT_TRUE(spinUntil([&] { return scene.text("expensesCount") == QString::number(report.items.size()) + " entries"; }));
  // The cards expose the raw minor units, so they are compared with the report as numbers and no
  // formatting comes into it.
  EXPECT_EQ(scene.item("expensesTotalAmount")->property("amount").toLongLong(), report.summary.totalAmount);
  EXPECT_EQ(scene.item("expensesCreditAmount")->property("amount").toLongLong(), report.summary.creditAmount);
  // Row 0 must be the first item of the server's report, so the page has to keep the order it was
  // given.
  EXPECT_EQ(scene.text("expenseDescription-0"), report.items.first().description);
  lookAt(scene, "expenses_page.png");
  // A manager reads the cards, the headings and the newest line whole.
  for (const char* name : {"expensesTotal", "expensesOperational", "expensesWithdrawals", "expensesCredit",
                           "expensesTotalAmount", "expensesLedger", "expenseRow-0", "expenseDate-0", "expenseStaff-0",
                           "expenseAmount-0"})
    EXPECT_TRUE(seen::isSeen(scene.item(name))) << name;
  for (int column = 0; column < 7; ++column)
    EXPECT_TRUE(seen::isSeen(scene.item(QString("expenseHeader-%1").arg(column)))) << "heading " << column;
  EXPECT_EQ(scene.item("expenseAmount-0")->property("amount").toLongLong(), report.items.first().amount);
  EXPECT_FALSE(scene.item("expensesLoading")->isVisible());
  // Every row's columns stand under their headings, whatever each row holds.
  for (int row = 0; row < report.items.size(); ++row)
    for (int column = 0; column < 7; ++column) {
      QQuickItem* heading = scene.item(QString("expenseHeader-%1").arg(column));
      QQuickItem* cell = scene.item(QString("expenseCell-%1-%2").arg(row).arg(column));
      ASSERT_TRUE(heading && cell) << "row " << row << ", column " << column;
      // Both edges are compared, so a cell of the wrong width is caught as well as a shifted one.
      // Half a pixel is allowed for fractional positions.
      EXPECT_NEAR(seen::sceneRect(cell).left(), seen::sceneRect(heading).left(), 0.5) << "row " << row << ", column " << column;
      EXPECT_NEAR(seen::sceneRect(cell).right(), seen::sceneRect(heading).right(), 0.5) << "row " << row << ", column " << column;
    }

  // Credit only: the electricity bill is the newest of them.
  auto countOf = [](qsizetype n) { return QString::number(n) + (n == 1 ? " entry" : " entries"); };
  // The numbers expected under each filter are worked out from the unfiltered report, so entries
  // that were there before this test are included.
  const qsizetype credits = std::count_if(report.items.begin(), report.items.end(),
                                          [](const ExpenseModel& e) { return e.paymentSource == "credit"; });
  const qsizetype utilities = std::count_if(report.items.begin(), report.items.end(),
                                            [](const ExpenseModel& e) { return e.category == "utilities"; });
  choose(scene, "expensesPaymentFilter", "paymentFilterOption-credit");
  ASSERT_TRUE(spinUntil([&] { return scene.text("expensesCount") == countOf(credits); }));
  EXPECT_EQ(scene.text("expenseDescription-0"), "Electricity bill");
  EXPECT_EQ(scene.text("expensePayment-0"), "Credit");
  EXPECT_EQ(scene.text("expenseCategory-0"), "Utilities");
  EXPECT_EQ(scene.text("expenseShift-0"), "No shift");
  // The payment filter goes back to all first because the filters combine; otherwise only
  // utilities bought on credit would be counted.
  choose(scene, "expensesPaymentFilter", "paymentFilterOption-all");
  choose(scene, "expensesCategoryFilter", "categoryFilterOption-utilities");
  ASSERT_TRUE(spinUntil([&] { return scene.text("expensesCount") == countOf(utilities); }));
  choose(scene, "expensesCategoryFilter", "categoryFilterOption-all");

  // The breakdown of the same report.
  scene.click("expensesBreakdown");
  ASSERT_TRUE(scene.waitItem("closeExpenseBreakdown"));
  EXPECT_TRUE(scene.waitItem("breakdownLabel-1-0"));
  lookAt(scene, "expenses_breakdown.png");
  scene.click("closeExpenseBreakdown");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));

  // Ranges: this week and this month hold today's entries too; refresh asks again.
  for (const char* preset : {"expensesPreset-week", "expensesPreset-month", "expensesPreset-today"}) {
    // Each preset is expected to show today's number of entries. That holds as long as the shop
    // has no expenses from other days of this week or month.
    scene.click(preset);
    ASSERT_TRUE(spinUntil([&] { return scene.text("expensesCount") == QString::number(report.items.size()) + " entries"; }))
        << preset;
  }
  scene.click("expensesRefresh");
  ASSERT_TRUE(spinUntil([&] { return scene.text("expensesCount") == QString::number(report.items.size()) + " entries"; }));
  // Custom: the range dialog opens on the range shown; closing it changes nothing.
  scene.click("expensesPreset-custom");
  ASSERT_TRUE(scene.waitItem("dateRangeText"));
  services.ui().closeTopDialog();
  spinFor(200);
  // The shop belongs to the fixture and not to this test, so the shift is closed again; an open
  // one would change what the add-expense dialog says.
  await(services.api<ShiftService>().closeCurrentShift(0, "", shiftId));
}

// The expected amounts are asked of the server for the same month, so the test does not depend on
// what the demo shop has sold.
TEST_F(OfficeViews, TheVatPageShowsTheServersMonthAndChangesMonth) {
  AppServices& services = *shop_->services;
  DB::configs().put("tax_number", "100234567800003");
  QmlScene scene(services, "VatReportPage { anchors.fill: parent }", nullptr, {kWidth, kHeight});
  ASSERT_TRUE(scene.window);
  // The figures appear only after the server has answered, so this wait gets a limit of its own,
  // 60 seconds.
  ASSERT_TRUE(scene.waitItem("vatSalesVat", 60000));
  const QDate today = QDate::currentDate();
  EXPECT_EQ(scene.text("vatMonthText"), QLocale(QLocale::English).toString(today, "MMMM yyyy"));
  EXPECT_EQ(scene.text("vatPeriod"),
            "VAT PAYABLE REPORT FOR THE MONTH OF " + QLocale(QLocale::English).toString(today, "MMMM yyyy").toUpper());
  const VATReportSnapshot server = await(services.api<PosReports>().getMonthlyVATReport(today.year(), today.month()));
  // The multiplier is read from the settings, so the expected texts are scaled by the shop's own
  // currency setting and not by a fixed 100.
  const qint64 m = services.settings().currencyMultiplier();
  EXPECT_EQ(scene.text("vatSalesAmount"), moneyWithCurrency(server.salesAmount, "AED", m));
  EXPECT_EQ(scene.text("vatSalesVat"), moneyWithCurrency(server.salesVAT, "AED", m));
  EXPECT_EQ(scene.text("vatPurchasesTotal"), moneyWithCurrency(server.purchasesTotal, "AED", m));
  EXPECT_EQ(scene.text("vatNetVat"), moneyWithCurrency(server.netVAT, "AED", m));
  EXPECT_FALSE(scene.item("vatBreakdownLabel-0")) << "the server's report has no breakdown";
  // Together with the missing breakdown this shows that the figures are the server's and not the
  // page's own calculation from the orders.
  EXPECT_FALSE(scene.item("vatComputedLocally")->isVisible());
  lookAt(scene, "vat_report_page.png");

  // January of this year through the month pill.
  scene.click("vatMonthPill");
  ASSERT_TRUE(scene.waitItem("monthCell-1"));
  // January of the current year is never later than today, so this month can be asked for whatever
  // day the test runs.
  scene.click("monthCell-1");
  ASSERT_TRUE(spinUntil([&] { return scene.text("vatMonthText") == QString("January %1").arg(today.year()); }));
  ASSERT_TRUE(scene.waitItem("vatSalesVat", 60000));
}

// A home folder of the test's own: the program's file chooser starts in its Documents.
struct OwnHome {
  QTemporaryDir home;
  // These initialisers run before the constructor body, so they still see the real values that the
  // destructor puts back.
  QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  OwnHome() {
    qputenv("HOME", home.path().toUtf8());
    // HOME alone would not be enough: on Linux, Qt looks in the configuration folder for a
    // user-dirs file, which could place Documents somewhere else.
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(".config").toUtf8());
    QDir(home.path()).mkpath("Documents");
  }
  ~OwnHome() {
    qputenv("HOME", oldHome);
    // An empty saved value is treated as a variable that was not set, so it is removed and not
    // left behind as an empty string.
    if (oldConfig.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", oldConfig);
  }
  QString documents(const QString& name) const {
    // The canonical path resolves links in the temporary folder's name, so the test looks in the
    // real folder.
    return QDir(QDir(home.path()).canonicalPath()).filePath("Documents/" + name);
  }
};

// A file that is missing or cannot be opened reads as empty, so an empty result does not tell the
// two apart.
QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Saves twice through the program's own file chooser, as a person does who
// exports the same report twice in a day: the second time the chooser
// proposes a name that is free, so the first file stays; typing the first
// file's name asks before replacing it, and Cancel there keeps it. Returns
// the two files' names.
void exportTwice(QmlScene& scene, UiService& ui, const OwnHome& home, const QString& button, QStringList& names) {
  // The bytes of the first export, kept across the rounds; the file is compared with them after
  // the Cancel and once more at the end.
  QByteArray first;
  for (int round = 0; round < 2; ++round) {
    scene.click(button);
    ASSERT_TRUE(scene.waitItem("fileChooserAccept", 60000));
    // The button can exist while the dialog is still opening, so the opening is waited for before
    // the name is read or typed over.
    QmlScene::waitDialogOpened(scene.item("fileChooserAccept"));
    const QString proposed = scene.text("fileChooserName");
    ASSERT_FALSE(proposed.isEmpty());
    // In the second round the first file is already in the folder, so this shows that the proposal
    // steps around it.
    EXPECT_FALSE(QFile::exists(home.documents(proposed))) << proposed.toStdString() << " is taken";
    if (round == 1) {
      // The first file's name typed: a question, and Cancel leaves the first file as it was.
      scene.typeInto("fileChooserName", names.first());
      scene.click("fileChooserAccept");
      ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("confirmYes"); }));
      EXPECT_EQ(scene.text("confirmTitle"), QString::fromUtf8("Replace \u201C%1\u201D?").arg(names.first()));
      scene.click("confirmNo");
      // Cancel closes only the question: the chooser must be the top dialog again, ready for
      // another name.
      ASSERT_TRUE(spinUntil([&] { return ui.dialogComponents().endsWith("FileChooserDialog"); }));
      EXPECT_EQ(contentOf(home.documents(names.first())), first);
      // The field still holds the first file's name, so the free name is typed back before
      // accepting.
      scene.typeInto("fileChooserName", proposed);
    }
    names << proposed;
    scene.click("fileChooserAccept");
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(home.documents(proposed)) && ui.dialogCount() == 0; }));
    if (round == 0) {
      // A file exists before its bytes are in it, so the copy to compare against is taken only
      // once there is content.
      ASSERT_TRUE(spinUntil([&] { return !contentOf(home.documents(proposed)).isEmpty(); }));
      first = contentOf(home.documents(proposed));
    }
    QTest::qWait(500);  // a closing dialog's overlay still takes a press
  }
  EXPECT_EQ(contentOf(home.documents(names.first())), first) << "the first export was replaced";
}

TEST_F(OfficeViews, ASecondVatPdfOrProductExportOfTheDayKeepsTheFirstFile) {
  // Made before a chooser can open, so the exports do not land in the real Documents folder.
  // Declared first, it also outlives both scenes.
  OwnHome home;
  AppServices& services = *shop_->services;
  {
    QmlScene scene(services, "VatReportPage { anchors.fill: parent }", nullptr, {1200, 700});
    ASSERT_TRUE(scene.window);
    ASSERT_TRUE(scene.waitItem("vatSalesVat", 60000));
    QQuickItem* pdf = scene.item("download-PDF");
    // In a window 700 pixels high the button may lie below the visible part, and a press needs it
    // in view.
    ASSERT_TRUE(seen::scrollIntoViewByWheel(pdf));
    QStringList names;
    // The asserts inside exportTwice end only that function; this wrapper ends the test as well,
    // before the names are indexed.
    ASSERT_NO_FATAL_FAILURE(exportTwice(scene, services.ui(), home, "download-PDF", names));
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names[0].endsWith(".pdf"));
    // The counter goes before the extension, so x.pdf is followed by "x (2).pdf". completeBaseName
    // drops only the last suffix and keeps other dots in the name.
    EXPECT_EQ(names[1], QFileInfo(names[0]).completeBaseName() + " (2).pdf");
    EXPECT_TRUE(contentOf(home.documents(names[1])).startsWith("%PDF"));
  }
  {
    QmlScene scene(services, "DataExportPage { anchors.fill: parent }", nullptr, {1200, 700});
    ASSERT_TRUE(scene.window);
    ASSERT_TRUE(scene.waitItem("tileExportProducts"));
    QStringList names;
    ASSERT_NO_FATAL_FAILURE(exportTwice(scene, services.ui(), home, "tileExportProducts", names));
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names[0].startsWith("products_")) << names[0].toStdString();
    // Only a difference is asked for: the proposed name carries the time to the minute, so the
    // second may differ by a new minute and not by a counter.
    EXPECT_NE(names[1], names[0]);
    const pos::xlsx::Workbook book = pos::xlsx::Workbook::Open(contentOf(home.documents(names[1])).toStdString());
    EXPECT_EQ(book.SheetNames(), std::vector<std::string>{"Products"});
  }
}

// ---- against the fake transport ----

TEST(OfficeFakeViews, AVatMonthThatCannotLoadShowsItsErrorAndAnotherMonthCanBePicked) {
  TempAppData data;
  FakeAppServices app;
  signIn(app, staffWith({"reports.vat.read"}));
  // The page opens on the clock's month, so this fixes it to March 2026.
  app.clock.set(QDateTime(QDate(2026, 3, 14), QTime(10, 0)));
  // Neither the server's report nor the orders for the local figures.
  app.transport.on("GET", "reports/vat", FakeReply::error(500, "Internal server error"));
  // When the server's report fails, the page works the figures out from the orders. Both must fail
  // for an error to show, and the text shown is that of the second failure.
  app.transport.on("GET", "orders", FakeReply::error(503, "Database is busy"));
  QmlScene scene(app.services, "VatReportPage { anchors.fill: parent }", nullptr, {kWidth, kHeight});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("vatError"));
  EXPECT_EQ(scene.item("vatError")->property("text").toString(), "Database is busy");
  EXPECT_EQ(scene.text("vatMonthText"), "March 2026");
  lookAt(scene, "vat_report_error.png");

  // The local figures once the orders answer: the breakdown rows show, with the rate written as the exports write it.
  const QJsonObject order{
      {"id", "o1"},
      {"orderNumber", 1},
      {"status", "completed"},
      {"paymentStatus", "paid"},
      {"createdAt", QDateTime(QDate(2026, 2, 10), QTime(12, 0)).toUTC().toString(Qt::ISODate)},
      {"items", QJsonArray{QJsonObject{{"productId", "p1"}, {"name", "Tea"}, {"quantity", 1}, {"price", 1000},
                                       {"totalAmount", 1075}, {"taxAmount", 75},
                                       {"taxLines", QJsonArray{QJsonObject{{"taxName", "VAT"}, {"rate", 7.5}, {"amount", 75}}}}}}}};
  // The report still answers 500, so February's figures have to come from this order: 1000 plus 75
  // tax at 7.5%, 1075 in all.
  app.transport.only("GET", "orders", FakeReply::ok(QJsonArray{order}));
  app.transport.on("GET", "purchases", FakeReply::ok(QJsonArray{}));
  scene.click("vatMonthPill");
  ASSERT_TRUE(scene.waitItem("monthCell-1"));
  scene.click("monthCell-2");
  ASSERT_TRUE(scene.waitItem("vatSalesVat"));
  EXPECT_EQ(scene.text("vatMonthText"), "February 2026");
  EXPECT_TRUE(scene.item("vatComputedLocally")->isVisible());
  // The order's tax of 75 minor units, divided by 100.
  EXPECT_EQ(scene.text("vatSalesVat"), "AED 0.75");
  EXPECT_EQ(scene.text("vatBreakdownLabel-0"), "VAT (7.50%)");

  // "Try again" asks once more for the month shown.
  app.transport.only("GET", "orders", FakeReply::error(503, "Database is busy"));
  scene.click("vatMonthPill");
  ASSERT_TRUE(scene.waitItem("monthCell-1"));
  // Goes back to March with the orders failing again, so the button has a failed month to retry.
  scene.click("monthCell-3");
  ASSERT_TRUE(scene.waitItem("vatTryAgain"));
  app.transport.only("GET", "orders", FakeReply::ok(QJsonArray{}));
  scene.click("vatTryAgain");
  ASSERT_TRUE(scene.waitItem("vatSalesVat"));
  // A month without orders is a report of zeros, not an error.
  EXPECT_EQ(scene.text("vatSalesVat"), "AED 0.00");
}

TEST(OfficeFakeViews, AnExpenseReportThatFailsOffersTryAgainAndCancelSendsNothing) {
  TempAppData data;
  FakeAppServices app;
  signIn(app, staffWith({"expenses.read", "expenses.manage"}));
  app.transport.on("GET", "expenses/report", FakeReply::error(403, "Permission denied: expenses.read"));
  QmlScene scene(app.services, "ExpensesPage { anchors.fill: parent }", nullptr, {1024, 700});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("expensesTryAgain"));
  EXPECT_FALSE(scene.item("expensesCount")->isVisible()) << "no count under a failed load";
  lookAt(scene, "expenses_error.png");
  // The summary is an empty object here: the page must show its count and its empty message
  // without being given totals.
  app.transport.only("GET", "expenses/report", FakeReply::ok(QJsonObject{{"items", QJsonArray{}}, {"summary", QJsonObject{}}}));
  scene.click("expensesTryAgain");
  ASSERT_TRUE(spinUntil([&] { return scene.text("expensesCount") == "0 entries"; }));
  EXPECT_TRUE(scene.waitItem("expensesEmptyMessage"));

  scene.click("expensesAdd");
  ASSERT_TRUE(scene.waitItem("expenseDescription"));
  scene.typeInto("expenseDescription", "Printer paper");
  scene.click("expenseCancel");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }));
  // Counted over the whole test: what was typed before Cancel must not reach the server.
  EXPECT_EQ(app.transport.count("POST", "expenses"), 0);
}

// The range chips and the Payment and Category drop-downs share one row from a page of 900 px:
// at 1180 px (a 1280 window less the side menu) and at 900 px the drop-downs stand beside the
// chips, on the right; narrower they go under the chips. Each drop-down is seen whole.
TEST(OfficeFakeViews, TheExpenseFiltersShareTheChipsRowFrom900Pixels) {
  TempAppData data;
  FakeAppServices app;
  signIn(app, staffWith({"expenses.read", "expenses.manage"}));
  app.transport.on("GET", "expenses/report", FakeReply::ok(QJsonObject{{"items", QJsonArray{}}, {"summary", QJsonObject{}}}));
  // 900 is the limit itself and still belongs to the one-row layout; 760 lies clearly below it.
  for (const auto& [width, oneRow] : {std::pair{1180, true}, std::pair{900, true}, std::pair{760, false}}) {
    SCOPED_TRACE(width);
    // The page's own width: the window holds the page alone.
    QmlScene scene(app.services, "ExpensesPage { anchors.fill: parent }", nullptr, {width, 700});
    ASSERT_TRUE(scene.waitItem("expensesCategoryFilter"));
    QQuickItem* chip = scene.item("expensesPreset-today");
    ASSERT_TRUE(chip);
    const QRectF chipAt = seen::sceneRect(chip);
    for (const char* name : {"expensesPaymentFilter", "expensesCategoryFilter"}) {
      SCOPED_TRACE(name);
      QQuickItem* filter = scene.item(name);
      EXPECT_TRUE(seen::isSeen(filter));
      const QRectF at = seen::sceneRect(filter);
      if (oneRow) {
        // Centres are compared because chips and drop-downs may differ in height; two pixels are
        // allowed for rounding.
        EXPECT_NEAR(at.center().y(), chipAt.center().y(), 2) << "on a row of its own at " << at.y() << ", the chips at " << chipAt.y();
      } else {
        // Under the chips means starting at or below their bottom edge, with no overlap in height.
        EXPECT_GE(at.top(), chipAt.bottom()) << "beside the chips in a page too narrow for one row";
      }
    }
    if (width == 1180) scene.screenshot("expenses_filters_1180.png");
  }
}

TEST(OfficeFakeViews, ARestoreIsConfirmedInADialogNamingTheFile) {
  TempAppData data;
  FakeAppServices app;
  // No page is loaded; the scene is there to show the dialog that the prompt opens through app.ui.
  QmlScene scene(app.services, "", nullptr, {1024, 700});
  ASSERT_TRUE(scene.window);
  DialogBackupPrompts prompts(app.ui);
  for (const bool confirm : {false, true}) {
    // The task is started but not awaited yet: it finishes with the press of a button, so waiting
    // here would keep the test from reaching that press.
    Task<bool> asked = prompts.confirmRestore("ravelto_pos_backup_1772719620000.json");
    ASSERT_TRUE(scene.waitItem("actionDialogText"));
    const QString text = scene.text("actionDialogText");
    EXPECT_TRUE(text.contains("\"ravelto_pos_backup_1772719620000.json\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("current data on this device will be replaced")) << text.toStdString();
    if (confirm) lookAt(scene, "restore_confirm.png");
    scene.click(confirm ? "actionDialogConfirm" : "actionDialogCancel");
    EXPECT_EQ(await(std::move(asked)), confirm);
  }
}

// One window runs through the exports and the cloud backup list in turn. Replies are replaced
// between the steps, and files.asked grows from step to step, so the order of the steps matters.
TEST(OfficeFakeViews, TheExportPageWritesSpreadsheetsInCurrencyUnitsAndListsCloudBackups) {
  TempAppData data;
  FakeAppServices app;
  signIn(app, staffWith({"settings.device.read"}));
  app.clock.set(QDateTime(QDate(2026, 3, 7), QTime(9, 5)));
  auto picker = std::make_unique<SavePicker>();
  // The reference is taken before ownership moves to the services; through it the test sets the
  // path to pick and reads what was asked for.
  SavePicker& files = *picker;
  app.services.setApi<FilePicker>(std::move(picker));
  QTemporaryDir out;

  // The first product has a variant, a known category and a name that looks like a formula. The
  // second has no variant, a category that is not in the list and its stock as a number.
  app.transport.on("GET", "products", FakeReply::ok(QJsonArray{
      QJsonObject{{"id", "p1"}, {"name", "=SUM(A1)"}, {"categoryId", "c1"}, {"metadata", QJsonObject{{"barcode", "6291041500213"}, {"stock", "12"}}},
                  {"productVariants", QJsonArray{QJsonObject{{"id", "v1"}, {"name", "Regular"}, {"sellingPrice", 1250}, {"costPrice", 800}, {"isDefault", true}, {"unit", "pc"}}}}},
      QJsonObject{{"id", "p2"}, {"name", "Loose tea"}, {"categoryId", "gone"}, {"metadata", QJsonObject{{"stock", 12.5}}}}}));
  app.transport.on("GET", "categories", FakeReply::ok(QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Drinks"}, {"displayOrder", 2}}}));
  // The two backup requests differ on purpose: the latest one succeeds with a null item while the
  // list fails.
  app.transport.on("GET", "backups/latest", FakeReply::ok(QJsonObject{{"item", QJsonValue()}}));
  app.transport.on("GET", "backups", FakeReply::error(502, "Backup server unreachable"));

  QmlScene scene(app.services, "DataExportPage { anchors.fill: parent }", nullptr, {kWidth, kHeight});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("tileExportSales"));
  lookAt(scene, "data_export_tiles.png");

  // Products: the money in currency units, texts kept as texts; "Unknown" for a category that is gone.
  files.path = out.filePath("stock.XLSX");
  scene.click("tileExportProducts");
  ASSERT_TRUE(spinUntil([&] { return app.ui.toastMessage() == "Export successful!"; }));
  ASSERT_EQ(files.asked.size(), 1);
  // The name carries the fixed clock: 7 March 2026, 09:05.
  EXPECT_EQ(files.asked[0].suggestedName, "products_20260307_0905.xlsx");
  EXPECT_EQ(files.asked[0].title, "Save Excel File");
  // The picked path ends in capitals, "stock.XLSX", and still gets ".xlsx" added, while
  // "sales.xlsx" further down is used as it is.
  QFile written(out.filePath("stock.XLSX.xlsx"));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const pos::xlsx::Workbook book = pos::xlsx::Workbook::Open(written.readAll().toStdString());
  EXPECT_EQ(book.SheetNames(), std::vector<std::string>{"Products"});
  const pos::xlsx::Rows rows = book.ReadRows("Products");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Name", "Barcode", "Price", "Cost Price", "Category ID", "Category Name", "Stock", "Unit", "Image URL"}));
  // Prices are divided by 100 and lose trailing zeros: 1250 becomes "12.5" and 800 becomes "8".
  // The row has eight values under nine headings because the image URL at its end is empty.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"=SUM(A1)", "6291041500213", "12.5", "8", "c1", "Drinks", "12", "pc"}));
  // With no variant, price and cost are "0" and the unit is empty too, so this row ends at the
  // stock after seven values.
  EXPECT_EQ(rows[2], (std::vector<std::string>{"Loose tea", "", "0", "0", "gone", "Unknown", "0"}));

  // (Each press waits for the progress dialog to have gone: its closing overlay still takes a press.)
  auto settled = [&] {
    ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }));
    QTest::qWait(500);
  };
  settled();

  // Sales: read a page of 500 at a time, each from the last order of the page before, and
  // written to the sheet page by page, newest first.
  auto sale = [](int i) {
    // Orders lie a minute apart going back from 23:00, so a higher i is older and the list is
    // newest first. Order 499, the last of the first page, is the voided one; odd numbers have a
    // customer, even ones none.
    QJsonObject o{{"id", QString("o%1").arg(i)}, {"billNo", QString("B-%1").arg(i)},
                  {"createdAt", QDateTime(QDate(2026, 3, 6), QTime(23, 0)).addSecs(-60 * i).toUTC().toString(Qt::ISODate)},
                  {"status", i == 499 ? "voided" : "completed"}, {"grandTotal", 1250 + i}, {"discountAmount", 100},
                  {"orderType", "delivery"},
                  {"payments", QJsonArray{QJsonObject{{"paymentMethod", "card"}, {"amount", 1250 + i}}}}};
    if (i % 2) o["customer"] = QJsonObject{{"id", "c1"}, {"name", "Dana"}};
    return o;
  };
  QJsonArray firstPage, lastPage;
  // The first page is full with 500 orders, o0 to o499, so the export has to ask for what comes
  // before o499. The second page holds the remaining three.
  for (int i = 0; i < ExportLogic::kSalesPage; ++i) firstPage.append(sale(i));
  for (int i = ExportLogic::kSalesPage; i < ExportLogic::kSalesPage + 3; ++i) lastPage.append(sale(i));
  app.transport.on("GET", "orders?limit=500", FakeReply::ok(firstPage));
  app.transport.on("GET", "orders?limit=500&before=o499", FakeReply::ok(lastPage));
  files.path = out.filePath("sales.xlsx");
  scene.click("tileExportSales");
  ASSERT_TRUE(spinUntil([&] { return files.asked.size() == 2 && app.ui.dialogCount() == 0; }));
  EXPECT_EQ(app.ui.toastMessage(), "Export successful!");
  EXPECT_EQ(files.asked[1].suggestedName, "sales_20260307_0905.xlsx");
  EXPECT_EQ(app.transport.count("GET", "orders?limit=500"), 1);
  EXPECT_EQ(app.transport.count("GET", "orders?limit=500&before=o499"), 1);
  // These counts take the path together with its query, so the two paged requests do not count as
  // "orders".
  EXPECT_EQ(app.transport.count("GET", "orders"), 0) << "never the whole list at once";
  QFile salesFile(out.filePath("sales.xlsx"));
  ASSERT_TRUE(salesFile.open(QIODevice::ReadOnly));
  const pos::xlsx::Workbook salesBook = pos::xlsx::Workbook::Open(salesFile.readAll().toStdString());
  EXPECT_EQ(salesBook.SheetNames(), std::vector<std::string>{"Sales"});
  const pos::xlsx::Rows sales = salesBook.ReadRows("Sales");
  // The heading row and 500 + 3 orders.
  ASSERT_EQ(sales.size(), 504u);
  EXPECT_EQ(sales[0], (std::vector<std::string>{"Bill No", "Date", "Customer", "Total", "Discount", "Payment Method",
                                                "Delivery Type", "Finalized"}));
  auto localTime = [](const QJsonObject& o) {
    // The order carries its time in UTC and the sheet shows local time, so the expected text is
    // converted the same way and holds in whatever zone the tests run.
    return QDateTime::fromString(o["createdAt"].toString(), Qt::ISODate).toLocalTime().toString("yyyy-MM-dd HH:mm").toStdString();
  };
  // An order without a customer is written as "Walk-in"; the discount of 100 becomes "1".
  EXPECT_EQ(sales[1], (std::vector<std::string>{"B-0", localTime(sale(0)), "Walk-in", "12.5", "1", "card", "delivery", "No"}));
  // Row 500 is order 499, on the seam between the pages: 1250 + 499 = 1749 gives "17.49", and a
  // voided order has "Yes" under Finalized.
  EXPECT_EQ(sales[500], (std::vector<std::string>{"B-499", localTime(sale(499)), "Dana", "17.49", "1", "card", "delivery", "Yes"}));
  // The last row is order 502, at 1250 + 502 = 1752, so the second page was written to its end.
  EXPECT_EQ(sales[503], (std::vector<std::string>{"B-502", localTime(sale(502)), "Walk-in", "17.52", "1", "card", "delivery", "No"}));
  settled();

  // An empty list asks nothing; a cancelled dialog says nothing.
  app.transport.only("GET", "categories", FakeReply::ok(QJsonArray{}));
  scene.click("tileExportCategories");
  ASSERT_TRUE(spinUntil([&] { return app.ui.toastMessage() == "No categories to export"; }));
  EXPECT_TRUE(app.ui.toastIsError());
  settled();
  app.transport.only("GET", "orders?limit=500", FakeReply::ok(QJsonArray{}));
  scene.click("tileExportSales");
  ASSERT_TRUE(spinUntil([&] { return app.ui.toastMessage() == "No sales to export"; }));
  settled();
  app.transport.only("GET", "orders?limit=500", FakeReply::error(403, "Permission denied"));
  scene.click("tileExportSales");
  ASSERT_TRUE(spinUntil([&] { return app.ui.toastMessage() == "Error exporting sales: Permission denied"; }));
  // Still the two questions from the product and sales exports: neither an empty list nor a failed
  // load gets as far as asking where to save.
  EXPECT_EQ(files.asked.size(), 2);
  settled();

  // The cloud backups: the latest answer has no backup, the list failed.
  scene.click("tileViewCloudBackups");
  ASSERT_TRUE(scene.waitItem("closeCloudBackups"));
  // A null item does not hide the card; its fields are filled with placeholders.
  EXPECT_EQ(scene.text("latestBackupCard-id"), "Unknown backup");
  EXPECT_EQ(scene.text("latestBackupCard-created"), "Created: -");
  EXPECT_EQ(scene.text("latestBackupCard-size"), "Size: - bytes");
  EXPECT_EQ(scene.text("latestBackupCard-object"), "Object: -");
  // The failed list does not keep the sheet from opening, since the other request succeeded; the
  // notice stands where the cards would be.
  EXPECT_TRUE(scene.item("noCloudBackups")->isVisible());
  lookAt(scene, "cloud_backups_sheet.png");
  scene.click("closeCloudBackups");
  settled();

  // With backups in the cloud, each is a card below the latest.
  app.transport.only("GET", "backups",
                     FakeReply::ok(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "b2"}}, QJsonObject{{"id", "b1"}}}}}));
  scene.click("tileViewCloudBackups");
  // Cards are numbered from 0, so waiting for card 1 waits for the second of the two.
  ASSERT_TRUE(scene.waitItem("recentBackupCard-1"));
  EXPECT_TRUE(scene.item("recentBackupCard-0")->isVisible());
  // The notice may be missing or merely hidden; both count as not shown.
  EXPECT_FALSE(scene.item("noCloudBackups") && scene.item("noCloudBackups")->isVisible());
  lookAt(scene, "cloud_backups_sheet_list.png");
  scene.click("closeCloudBackups");
  settled();

  app.transport.only("GET", "backups", FakeReply::error(502, "Backup server unreachable"));
  app.transport.only("GET", "backups/latest", FakeReply::error(502, "Backup server unreachable"));
  scene.click("tileViewCloudBackups");
  // With both requests failing there is nothing to put in the sheet, so the error comes as a toast
  // and no dialog is left open.
  ASSERT_TRUE(spinUntil([&] { return app.ui.toastMessage() == "Backup server unreachable"; }));
  EXPECT_EQ(app.ui.dialogCount(), 0);
}

}  // namespace office_views
