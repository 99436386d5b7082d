// The shell's screens and the shared dialogs as a person sees them on a
// 1366x768 till: long names, an Arabic name and five-figure amounts. Each
// screen is saved (build/client/screenshots/shell_*.png) for a look under
// Xvfb, and what can be judged mechanically is checked on every one:
//   - every visible control a finger presses is at least 44x44 px,
//   - every dialog lies inside the 1366x768 window,
//   - no amount or name that must show whole is cut short with an ellipsis,
//   - no two texts are drawn over each other, and none runs past its dialog's edge.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "services/main_controller.h"
#include "ui/record_list_model.h"
#include "services/session_controller.h"
#include "posapi/app_user_db.h"
#include "app_window.h"
#include "fake_transport.h"
#include "models/shift.h"
#include "services/app_services.h"
#include "services/pos_server_manager.h"
#include "services/shift_service.h"
#include "test_support.h"
#include "app/qml_types.h"

using namespace rv;
using namespace rv::test;

namespace {

constexpr int kTillWidth = 1366;
constexpr int kTillHeight = 768;
constexpr int kTouch = 44;

const QString kArabicName = QString::fromUtf8("\u0639\u0628\u062F \u0627\u0644\u0631\u062D\u0645\u0646 \u0628\u0646 "
                                              "\u062E\u0627\u0644\u062F \u0627\u0644\u0634\u0645\u0631\u064A");
const QString kLongName = QStringLiteral("Alexandria Konstantinopoulou-Fitzgerald");

// Collects what Qt logs while it lives, and passes it on as before.
class LogSeen {
 public:
  LogSeen() {
    current_ = this;
    previous_ = qInstallMessageHandler(&LogSeen::handle);
  }
  ~LogSeen() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  QStringList lines;

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!current_) return;
    current_->lines << text;
    if (current_->previous_) current_->previous_(type, context, text);
  }
  static inline LogSeen* current_ = nullptr;
  QtMessageHandler previous_ = nullptr;
};

// ---- what is checked on every screen ----

QQuickItem* topItem(QQuickWindow* window) {
  QQuickItem* root = window->contentItem();
  while (root->parentItem()) root = root->parentItem();  // popups live in the overlay
  return root;
}

QQuickItem* findItem(QQuickItem* item, const QString& name) {
  if (item->objectName() == name) return item;
  for (QQuickItem* c : item->childItems())
    if (QQuickItem* hit = findItem(c, name)) return hit;
  return nullptr;
}

void collect(QQuickItem* item, QList<QQuickItem*>& out) {
  out.append(item);
  for (QQuickItem* c : item->childItems()) collect(c, out);
}

// Shown to a person: visible, not transparent, and not scrolled out of a clipping view.
bool onScreen(QQuickItem* item, QQuickWindow* window) {
  if (!item->isVisible()) return false;
  QRectF seen(0, 0, window->width(), window->height());
  for (QQuickItem* i = item; i; i = i->parentItem()) {
    if (i->opacity() <= 0.01) return false;
    if (i != item && i->clip()) seen &= i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
  }
  const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  return seen.contains(r.center());
}

// The item with its text and size, and the nearest named item around it.
QString describe(QQuickItem* item) {
  QString text = item->property("text").toString();
  if (text.isEmpty()) text = item->property("label").toString();
  QString within;
  for (QQuickItem* p = item->parentItem(); p && within.isEmpty(); p = p->parentItem()) within = p->objectName();
  return QStringLiteral("%1 \"%2\" [%3] %4x%5 in \"%6\"")
      .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName(), text)
      .arg(item->width())
      .arg(item->height())
      .arg(within);
}

bool pressable(QQuickItem* item) {
  if (item->inherits("QQuickMouseArea")) return item->isEnabled();
  return item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextField") || item->inherits("QQuickComboBox");
}

bool within(QQuickItem* item, const QStringList& names) {
  for (QQuickItem* p = item; p; p = p->parentItem())
    if (!p->objectName().isEmpty() && names.contains(p->objectName())) return true;
  return false;
}

// The controls on screen that a finger can hardly hit, but for those inside
// the named items in `elsewhere` (screens with view tests of their own).
QStringList smallTargets(QQuickWindow* window, const QStringList& elsewhere) {
  QList<QQuickItem*> all;
  collect(topItem(window), all);
  QStringList out;
  for (QQuickItem* i : all)
    if (pressable(i) && onScreen(i, window) && !within(i, elsewhere) && (i->width() < kTouch || i->height() < kTouch))
      out << describe(i);
  return out;
}

// The popups (dialogs, menus) that reach outside a 1366x768 window.
QStringList popupsOutside(QQuickWindow* window) {
  QList<QQuickItem*> all;
  collect(topItem(window), all);
  QStringList out;
  const QRectF till(0, 0, kTillWidth, kTillHeight);
  for (QQuickItem* i : all) {
    if (!i->inherits("QQuickPopupItem") || !i->isVisible()) continue;
    const QRectF r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
    if (!till.contains(r)) out << QStringLiteral("%1 at %2,%3 %4x%5").arg(describe(i)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  }
  return out;
}

// Texts on screen that are cut short, but for those whose text is in `mayShorten`.
QStringList elidedTexts(QQuickWindow* window, const QStringList& mayShorten = {}) {
  QList<QQuickItem*> all;
  collect(topItem(window), all);
  QStringList out;
  for (QQuickItem* i : all) {
    if (!i->inherits("QQuickText") || !onScreen(i, window) || !i->property("truncated").toBool()) continue;
    const QString text = i->property("text").toString();
    if (!mayShorten.contains(text)) out << text;
  }
  return out;
}

QQuickItem* popupOf(QQuickItem* item) {
  for (QQuickItem* p = item; p; p = p->parentItem())
    if (p->inherits("QQuickPopupItem")) return p;
  return nullptr;
}

QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// Pairs of texts of one layer (the window, or one dialog or menu) drawn over
// each other by more than a few pixels both ways.
QStringList overlappingTexts(QQuickWindow* window) {
  QList<QQuickItem*> all, texts;
  collect(topItem(window), all);
  for (QQuickItem* i : all)
    if (i->inherits("QQuickText") && onScreen(i, window) && !i->property("text").toString().trimmed().isEmpty()) texts << i;
  QStringList out;
  for (int a = 0; a < texts.size(); ++a)
    for (int b = a + 1; b < texts.size(); ++b) {
      if (popupOf(texts[a]) != popupOf(texts[b])) continue;
      const QRectF both = sceneRect(texts[a]) & sceneRect(texts[b]);
      if (both.width() > 4 && both.height() > 4)
        out << texts[a]->property("text").toString() + " / " + texts[b]->property("text").toString();
    }
  return out;
}

// Texts of a dialog or menu that reach past its edge, where it cuts them off.
QStringList textsPastTheirPopup(QQuickWindow* window) {
  QList<QQuickItem*> all;
  collect(topItem(window), all);
  QStringList out;
  for (QQuickItem* i : all) {
    QQuickItem* popup = popupOf(i);
    if (!popup || !i->inherits("QQuickText") || !onScreen(i, window)) continue;
    const QRectF text = sceneRect(i), box = sceneRect(popup).adjusted(-1, -1, 1, 1);
    if (!box.contains(text)) out << i->property("text").toString();
  }
  return out;
}

QString shotDir() {
  const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath("../screenshots");
  QDir().mkpath(dir);
  return dir;
}

// Saves the window and checks what a person would see wrong on it.
void lookAt(QQuickWindow* window, const QString& file, const QStringList& mayShorten = {},
            const QStringList& elsewhere = {}) {
  spinFor(450);  // the dialogs' open transitions end
  // On a loaded machine a grid may still be placing its cards: the look is taken once
  // nothing is drawn over anything else (a real overlap still fails below, a minute on).
  (void)spinUntil([&] { return overlappingTexts(window).isEmpty(); });
  window->grabWindow().save(QDir(shotDir()).filePath(file));
  EXPECT_LE(window->width(), kTillWidth) << file.toStdString();
  EXPECT_LE(window->height(), kTillHeight) << file.toStdString();
  const QStringList small = smallTargets(window, elsewhere), outside = popupsOutside(window), elided = elidedTexts(window, mayShorten);
  EXPECT_TRUE(small.isEmpty()) << file.toStdString() << ": under 44 px:\n  " << small.join("\n  ").toStdString();
  EXPECT_TRUE(outside.isEmpty()) << file.toStdString() << ": outside the window:\n  " << outside.join("\n  ").toStdString();
  EXPECT_TRUE(elided.isEmpty()) << file.toStdString() << ": cut short:\n  " << elided.join("\n  ").toStdString();
  const QStringList past = textsPastTheirPopup(window);
  EXPECT_TRUE(past.isEmpty()) << file.toStdString() << ": past a dialog's edge:\n  " << past.join("\n  ").toStdString();
  const QStringList overlapping = overlappingTexts(window);
  EXPECT_TRUE(overlapping.isEmpty()) << file.toStdString() << ": drawn over each other:\n  " << overlapping.join("\n  ").toStdString();
}

// The close button sits at the right end of its dialog's title row.
void expectCloseAtRightEdge(QQuickItem* close, const char* where) {
  ASSERT_TRUE(close) << where;
  QQuickItem* popup = close;
  while (popup && !popup->inherits("QQuickPopupItem")) popup = popup->parentItem();
  ASSERT_TRUE(popup) << where;
  const QRectF box = popup->mapRectToScene(QRectF(0, 0, popup->width(), popup->height()));
  const QRectF button = close->mapRectToScene(QRectF(0, 0, close->width(), close->height()));
  EXPECT_LE(box.right() - button.right(), 32) << where;  // within the dialog's padding of its edge
  EXPECT_LT(button.top() - box.top(), 40) << where;      // in the title row
}

// ---- component scenes: fake services, the dialog host and what `body` adds ----

class Scene {
 public:
  Scene(AppServices& services, const QByteArray& body = {}, QObject* sceneModel = nullptr) {
    configureEngine(engine, services);
    if (sceneModel) engine.rootContext()->setContextProperty("sceneModel", sceneModel);
    // The program's window type: its colours and its font.
    engine.loadData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\nimport Ravelto\nimport Ravelto.Core\n"
                    "ShopWindow { width: 1366; height: 768; visible: true\n" +
                        body + "\nDialogHost { anchors.fill: parent } }",
                    QUrl("qrc:/test/ShellScene.qml"));
    window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (window) (void)QTest::qWaitForWindowExposed(window, kLeastWaitMs);
  }
  QQuickItem* item(const QString& name) const { return findItem(topItem(window), name); }
  bool waitItem(const QString& name, int ms = 10000) const {
    return spinUntil([&] { return item(name) && item(name)->isVisible(); }, ms);
  }
  QString text(const QString& name) const { return item(name) ? item(name)->property("text").toString() : QString(); }
  QQmlApplicationEngine engine;
  QQuickWindow* window = nullptr;
};

QJsonObject bigShift(const QString& status) {
  return {{"id", "sh1"},
          {"staffId", "u1"},
          {"staff", QJsonObject{{"id", "u1"}, {"name", kArabicName}}},
          {"status", status},
          {"openedAt", "2026-12-15T07:30:00Z"},
          {"openingCash", 1234550},
          {"totalSales", 9876543},
          {"totalCashIn", 250075},
          {"totalCashOut", 120000},
          {"totalCardPayments", 4567825},
          {"totalRefunds", 35050},
          {"totalExpenses", 89900},
          {"expectedCash", 6543210},
          {"closingCash", 6540000},
          {"difference", -3210},
          {"openingNotes", "Float counted twice with the morning manager; two rolls of 1-dirham coins in the side tray."},
          {"closingNotes", "Short by 32.10: a cash refund at 18:40 was keyed as card. Checked with the supervisor."}};
}

// A shop's shift at the end of a long day, read through the shift service.
void useBigShift(FakeAppServices& app, const QString& status = "open") {
  app.settings.userId = "u1";
  app.transport.on("GET", "shifts/sh1", FakeReply::ok(bigShift(status)));
  await(app.services.api<ShiftService>().refreshShiftById("sh1"));
}

QObject* bannerController(const Scene& scene) {
  QQuickItem* pill = scene.item("shiftPill");
  return pill ? pill->property("controller").value<QObject*>() : nullptr;
}

TEST(ShellGallery, TheShiftSheetAndItsDialogsWithLargeAmountsAndLongNames) {
  TempAppData appData;
  FakeAppServices app;
  signIn(app, staffWith({"expenses.manage"}));  // Cash Out then offers "Record as Expense"
  useBigShift(app);
  Scene scene(app.services, "ShiftStatusBanner { x: 24; y: 14 }");
  ASSERT_TRUE(scene.window);
  QObject* controller = bannerController(scene);
  ASSERT_TRUE(controller);

  app.ui.openDialog("ShiftSheetDialog", {{"controller", QVariant::fromValue(controller)}});
  ASSERT_TRUE(scene.waitItem("openShiftView"));
  lookAt(scene.window, "shell_shift_sheet.png");
  expectCloseAtRightEdge(scene.item("shiftSheetClose"), "open shift sheet");
  EXPECT_TRUE(scene.text("shiftStaffLine").contains(kArabicName + " \u2022 Opened"));

  const int cashOut = app.ui.openDialog("CashMovementDialog", {{"controller", QVariant::fromValue(controller)}, {"movement", 1}});
  ASSERT_TRUE(scene.waitItem("expenseCategory"));
  lookAt(scene.window, "shell_cash_out.png");
  app.ui.dismissDialog(cashOut, QVariant());
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 1; }, 5000));

  const int cashIn = app.ui.openDialog("CashMovementDialog", {{"controller", QVariant::fromValue(controller)}, {"movement", 0}});
  ASSERT_TRUE(scene.waitItem("movementAmount"));
  lookAt(scene.window, "shell_cash_in.png");
  app.ui.dismissDialog(cashIn, QVariant());
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 1; }, 5000));

  const int closing = app.ui.openDialog("CloseShiftDialog", {{"controller", QVariant::fromValue(controller)}});
  ASSERT_TRUE(scene.waitItem("countedCash"));
  EXPECT_EQ(scene.text("countedCash"), "65432.10");  // the expected cash, ready to be corrected
  lookAt(scene.window, "shell_close_shift.png");
  app.ui.dismissDialog(closing, QVariant());
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 1; }, 5000));
}

TEST(ShellGallery, TheShiftSheetWithoutAShift) {
  TempAppData appData;
  FakeAppServices app;
  Scene scene(app.services, "ShiftStatusBanner { x: 24; y: 14 }");
  ASSERT_TRUE(scene.window);
  QObject* controller = bannerController(scene);
  ASSERT_TRUE(controller);
  app.ui.openDialog("ShiftSheetDialog", {{"controller", QVariant::fromValue(controller)}});
  ASSERT_TRUE(scene.waitItem("noShiftView"));
  lookAt(scene.window, "shell_no_shift_sheet.png");
  expectCloseAtRightEdge(scene.item("shiftSheetClose"), "no-shift sheet");
}

TEST(ShellGallery, TheShiftSummaryShowsEveryFigureWhole) {
  TempAppData appData;
  FakeAppServices app;
  Scene scene(app.services);
  ASSERT_TRUE(scene.window);
  const ShiftModel closed = ShiftModel::fromMap(bigShift("closed"));
  app.ui.openDialog("ShiftSummaryDialog", {{"shift", QVariant::fromValue(closed)}});
  ASSERT_TRUE(scene.waitItem("summaryDone"));
  lookAt(scene.window, "shell_shift_summary.png");
  QQuickItem* difference = scene.item("summary-Difference");
  ASSERT_TRUE(difference);
  EXPECT_TRUE(difference->property("row").toMap()["value"].toString().contains("Short"));
}

TEST(ShellGallery, TheShiftStartDialogsWithALongAndAnArabicName) {
  TempAppData appData;
  FakeAppServices app;
  Scene scene(app.services);
  ASSERT_TRUE(scene.window);

  const int opening = app.ui.openDialog("OpenShiftDialog", {{"staffName", kLongName}});
  ASSERT_TRUE(scene.waitItem("openingCashField"));
  lookAt(scene.window, "shell_open_shift.png");
  app.ui.dismissDialog(opening, QVariant());
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 5000));

  // A layout that keeps re-measuring the size it sets logs a polish loop and may stop short.
  LogSeen log;
  const int resuming = app.ui.openDialog("ResumeShiftDialog", {{"staffName", kArabicName},
                                                               {"openedText", "15 Dec, 07:30 AM"},
                                                               {"openingCashText", "12,345.50"},
                                                               {"expectedCashText", "65,432.10"}});
  ASSERT_TRUE(scene.waitItem("resumeShiftButton"));
  lookAt(scene.window, "shell_resume_shift.png");
  app.ui.dismissDialog(resuming, QVariant());
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 5000));

  const int resumingLong = app.ui.openDialog("ResumeShiftDialog", {{"staffName", kLongName + " " + kLongName},
                                                                   {"openedText", "15 Dec, 07:30 AM"},
                                                                   {"openingCashText", "1,234,567.50"},
                                                                   {"expectedCashText", "12,345,678.90"}});
  ASSERT_TRUE(scene.waitItem("resumeShiftButton"));
  lookAt(scene.window, "shell_resume_shift_long.png");
  QQuickItem* resume = scene.item("resumeShiftButton");
  ASSERT_TRUE(resume);
  EXPECT_GE(resume->width(), resume->implicitWidth()) << "the button shows its whole label";
  app.ui.dismissDialog(resumingLong, QVariant());
  EXPECT_TRUE(log.lines.filter(QStringLiteral("Polish loop")).isEmpty()) << log.lines.join('\n').toStdString();
}

TEST(ShellGallery, TheQuestionAndPassphraseDialogs) {
  TempAppData appData;
  FakeAppServices app;
  Scene scene(app.services);
  ASSERT_TRUE(scene.window);

  const int confirm = app.ui.openDialog(
      "ConfirmDialog", {{"title", "Void the order for " + kLongName + "?"},
                        {"text", "The order of 12,345.50 with 14 items goes to Voided Orders and its kitchen tickets are cancelled."},
                        {"yesLabel", "Void Order"},
                        {"noLabel", "Keep Order"}});
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  lookAt(scene.window, "shell_confirm.png");
  app.ui.dismissDialog(confirm, QVariant());
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 5000));

  for (const bool choosing : {true, false}) {
    const int passphrase = app.ui.openDialog("BackupPassphraseDialog", {{"choosing", choosing}});
    ASSERT_TRUE(scene.waitItem("passphrase"));
    lookAt(scene.window, choosing ? "shell_backup_passphrase_choose.png" : "shell_backup_passphrase_restore.png");
    app.ui.dismissDialog(passphrase, QVariant());
    ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 5000));
  }
}

TEST(ShellGallery, TheFileChooserFitsTheTill) {
  TempAppData appData;
  FakeAppServices app;
  Scene scene(app.services);
  ASSERT_TRUE(scene.window);
  QDir(appData.path()).mkpath("exports");
  Task<QVariant> chosen = app.ui.showDialog("FileChooserDialog", {{"title", "Save the sales report"},
                                                                   {"saving", true},
                                                                   {"suggestedName", "sales-report-2026-12-15.xlsx"},
                                                                   {"defaultSuffix", "xlsx"},
                                                                   {"nameFilters", QStringList{"Excel workbooks (*.xlsx)"}},
                                                                   {"folder", QUrl::fromLocalFile(appData.file("exports"))}});
  spinFor(1200);
  scene.window->grabWindow().save(QDir(shotDir()).filePath("shell_file_chooser.png"));
  const QStringList outside = popupsOutside(scene.window);
  EXPECT_TRUE(outside.isEmpty()) << outside.join("\n").toStdString();
  app.ui.closeTopDialog(QVariant());
  EXPECT_FALSE(await(chosen, 10000).isValid());
}

TEST(ShellGallery, TheDataTableAndTheKeypad) {
  TempAppData appData;
  FakeAppServices app;
  PagedListModel<ShiftModel> rows([&](PagedListModel<ShiftModel>::Query q) -> Task<PageResult<ShiftModel>> {
    co_await delay(std::chrono::milliseconds(10));
    PageResult<ShiftModel> page;
    const QStringList names = {kArabicName, kLongName, "Chloe Cashier"};
    for (int i = 0; i < q.pageSize; ++i) {
      ShiftModel s;
      s.id = QStringLiteral("shift-2026-12-%1").arg(i + 1, 2, 10, QChar('0'));
      s.staffId = names[i % names.size()];
      s.openingCash = 1234550 * (i + 1);
      page.items << s;
    }
    page.total = 3 * q.pageSize;
    page.page = q.page;
    page.pageSize = q.pageSize;
    co_return page;
  });
  rows.setPageSize(9);
  Scene scene(app.services,
              "Row { anchors.fill: parent; anchors.margins: 24; spacing: 24\n"
              "  DataTable { width: 860; height: parent.height; model: sceneModel\n"
              "    columns: [ { role: 'id', title: 'Shift', width: 200, sortable: true },\n"
              "               { role: 'staffId', title: 'Staff', fill: true },\n"
              "               { role: 'openingCash', title: 'Opening cash', width: 160, align: Text.AlignRight } ] }\n"
              "  Column { spacing: 12\n"
              "    AppTextField { id: keyed; objectName: 'keyedAmount'; width: 370; text: '12345.5' }\n"
              "    NumericKeypad { target: keyed } } }",
              &rows);
  ASSERT_TRUE(scene.window);
  rows.load(1);
  ASSERT_TRUE(spinUntil([&] { return rows.loaded(); }, 5000));
  // The opening cash column is an amount column: a long staff name may shorten, an amount never.
  lookAt(scene.window, "shell_data_table_keypad.png", {kLongName, kArabicName});
  EXPECT_EQ(scene.item("tableRows")->property("count").toInt(), 9);
}

// ---- the whole app: the shell around a shop with long names ----

// The demo shop renamed the way real shops are: a long branch name, a long
// owner's name, an Arabic cashier's name and a five-figure price.
QJsonObject longNamedShop() {
  QJsonObject account = demoAccount();
  QJsonObject license = account["license"].toObject();
  QJsonObject branch = license["branch"].toObject();
  branch["name"] = "Al Noor Family Restaurant & Grill - Jumeirah Beach Road";
  license["branch"] = branch;
  account["license"] = license;
  QJsonArray staffs = account["staffs"].toArray();
  for (int i = 0; i < staffs.size(); ++i) {
    QJsonObject s = staffs[i].toObject();
    if (s["id"] == "staff-owner") s["username"] = kLongName;
    if (s["id"] == "staff-cashier") s["username"] = kArabicName;
    staffs[i] = s;
  }
  account["staffs"] = staffs;
  QJsonObject catalog = account["catalog"].toObject();
  QJsonArray products = catalog["products"].toArray();
  QJsonObject first = products[0].toObject();
  first["name"] = "Signature Slow-Roasted Whole Lamb Ouzi Platter for Twelve";
  first["sizes"] = QJsonArray{QJsonObject{{"name", "Family"}, {"price", 1234550}}};
  products[0] = first;
  catalog["products"] = products;
  account["catalog"] = catalog;
  return account;
}

// The billing page inside the main window is another screen, with view tests of its own.
const QStringList kBillingPage = {"billingPage"};

// The test's shop server is adopted: there are no assets to put in place.
class ShellApp : public AppWindow {
 public:
  explicit ShellApp(int port, const QString& appData) : AppWindow(testSupervisorConfig(port, appData)) {}
  QQuickItem* item(const QString& name) const { return findItem(topItem(window), name); }
  bool visible(const QString& name) const {
    QQuickItem* i = item(name);
    return i && i->isVisible();
  }
  bool waitVisible(const QString& name, int ms = 60000) const {
    return spinUntil([&] { return visible(name); }, ms);
  }
  void click(const QString& name) const {
    QQuickItem* i = item(name);
    ASSERT_TRUE(i) << name.toStdString();
    const QPointF c = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, c.toPoint());
    spinFor(450);
  }
  // At a person's pace: keys a few milliseconds apart are a barcode scanner's to the till.
  void type(const QString& text) const {
    QObject* field = QGuiApplication::focusObject();
    for (QChar ch : text) {
      QTest::keyClick(window, ch.toLatin1());
      spinFor(90);
    }
    ASSERT_TRUE(field && spinUntil([&] { return field->property("text").toString().endsWith(text); }));
  }
};

TEST(ShellGallery, SignInAndTheMainWindowOfAShopWithLongNames) {
  TempAppData data;
  ServerProcess shop(longNamedShop());
  useServerPort(shop.port());
  AppUserDB::clear();
  ShellApp app(shop.port(), data.path());
  ASSERT_TRUE(app.window);
  app.window->resize(kTillWidth, kTillHeight);

  ASSERT_TRUE(app.waitVisible("loginPage"));
  ASSERT_TRUE(spinUntil([&] { return app.item("login-staff-staff-cashier") != nullptr; }));
  app.click("login-staff-staff-cashier");
  EXPECT_EQ(app.item("pinTitle")->property("text").toString(), kArabicName);
  lookAt(app.window, "shell_login.png");

  app.click("login-staff-staff-owner");
  for (const char* k : {"pinKey-1", "pinKey-1", "pinKey-1", "pinKey-1"}) app.click(k);
  app.click("signInButton");
  ASSERT_TRUE(app.waitVisible("indexPage"));
  ASSERT_TRUE(app.waitVisible("openingCashField"));
  lookAt(app.window, "shell_open_shift_prompt.png", {}, kBillingPage);
  app.click("openingCashField");
  app.type("12345.50");
  app.click("openShiftButton");
  ASSERT_TRUE(spinUntil([&] { return app.item("shiftPillText")->property("text").toString() == "Shift open"; }, 20000));
  ASSERT_TRUE(app.waitVisible("billingPage", 20000));
  lookAt(app.window, "shell_main_window.png", {}, kBillingPage);

  app.click("avatarButton");
  ASSERT_TRUE(app.waitVisible("logoutItem", 5000));
  EXPECT_EQ(app.item("menuStaffName")->property("text").toString(), kLongName);
  lookAt(app.window, "shell_staff_menu.png", {}, kBillingPage);
  QTest::keyClick(app.window, Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([&] { return !app.visible("logoutItem"); }, 5000));

  app.click("shiftPill");
  ASSERT_TRUE(app.waitVisible("openShiftView", 20000));
  lookAt(app.window, "shell_main_shift_sheet.png", {}, kBillingPage);
  expectCloseAtRightEdge(app.item("shiftSheetClose"), "shift sheet over the main window");
}

}  // namespace
