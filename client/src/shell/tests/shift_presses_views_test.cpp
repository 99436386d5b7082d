// The shift pill, its sheet and the shift dialogs as a cashier presses them
// (every step a click or keystrokes on the QML item found by its name), over
// scripted server answers: the pill keeps opening the sheet whatever closed
// it last, and the till shows the server's expected cash.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>

#include "db/main_db.h"
#include "fake_printer.h"
#include "fake_transport.h"
#include "layout_faults.h"
#include "qml_scene.h"
#include "services/app_services.h"
#include "services/shift_service.h"
#include "configs/print_configs.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

constexpr QSize kTill{1366, 768};

QJsonObject shiftJson(const QString& status, QJsonObject figures = {}) {
  QJsonObject shift{{"id", "sh1"},          {"staffId", "u1"},    {"status", status},
                    {"openedAt", "2026-12-15T07:30:00Z"}, {"openingCash", 10000}};
  for (auto it = figures.begin(); it != figures.end(); ++it) shift.insert(it.key(), it.value());
  return shift;
}

// The texts under `root` drawn with an empty box for a character.
QStringList textsWithMissingGlyphs(QQuickItem* root) {
  QStringList out;
  if (!root || !root->isVisible()) return out;
  if (root->inherits("QQuickText") &&
      layout::drawsAMissingGlyph(root->property("text").toString(), root->property("font").value<QFont>()))
    out << root->property("text").toString();
  for (QQuickItem* child : root->childItems()) out << textsWithMissingGlyphs(child);
  return out;
}

class ShiftScene {
 public:
  ShiftScene() {
    app.settings.userId = "u1";
    scene = std::make_unique<QmlScene>(app.services, "ShiftStatusBanner { x: 24; y: 14 }", nullptr, kTill);
  }
  // Presses the pill and waits for the sheet's view (`openShiftView` or `noShiftView`).
  bool pressPillFor(const QString& view) {
    scene->click("shiftPill");
    return scene->waitItem(view, 60000);
  }
  bool waitNoDialog() {
    return spinUntil([&] { return app.ui.dialogCount() == 0; }, 60000);
  }

  TempAppData appData;
  FakeAppServices app;
  std::unique_ptr<QmlScene> scene;
};

}  // namespace

// The pill opens the sheet again after the sheet closed itself: once it opened
// a shift, and once a close ended in the summary's Done, which puts the sheet
// away with the summary.
TEST(ShiftPresses, ThePillOpensTheSheetAfterTheSheetOpenedAShiftAndAfterACloseAndDone) {
  ShiftScene s;
  s.app.transport.on("GET", "shifts/active", FakeReply::error(404, "Shift not found"));
  ASSERT_TRUE(s.pressPillFor("noShiftView"));
  EXPECT_EQ(textsWithMissingGlyphs(s.scene->item("noShiftView")), QStringList{});

  // "Open Shift" on the sheet asks for the float; the shift opens and the sheet closes.
  s.scene->click("sheetOpenShiftButton");
  ASSERT_TRUE(s.scene->waitItem("openingCashField", 60000));
  s.scene->typeInto("openingCashField", "100");
  s.app.transport.on("POST", "shifts/open", FakeReply::ok(shiftJson("open")));
  s.app.transport.on("GET", "shifts/sh1", FakeReply::ok(shiftJson("open")));
  s.app.transport.only("GET", "shifts/active", FakeReply::ok(shiftJson("open")));
  s.scene->click("openShiftButton");
  ASSERT_TRUE(s.waitNoDialog()) << s.app.ui.dialogComponents().join(",").toStdString();
  EXPECT_EQ(s.scene->text("shiftPillText"), "Shift open");

  ASSERT_TRUE(s.pressPillFor("openShiftView"));

  // Close the shift, then Done on the summary: the sheet goes with it.
  s.scene->click("closeShiftButton");
  ASSERT_TRUE(s.scene->waitItem("countedCash", 60000));
  s.app.transport.on("POST", "shifts/sh1/close", FakeReply::ok(shiftJson("closed", {{"closingCash", 10000}})));
  s.app.transport.only("GET", "shifts/active", FakeReply::error(404, "Shift not found"));
  s.scene->click("confirmCloseShift");
  ASSERT_TRUE(s.scene->waitItem("summaryDone", 60000));
  s.scene->click("summaryDone");
  ASSERT_TRUE(s.waitNoDialog()) << s.app.ui.dialogComponents().join(",").toStdString();

  ASSERT_TRUE(s.pressPillFor("noShiftView"));
  s.scene->click("laterButton");
  ASSERT_TRUE(s.waitNoDialog());
  ASSERT_TRUE(s.pressPillFor("noShiftView"));
  s.scene->click("shiftSheetClose");
  ASSERT_TRUE(s.waitNoDialog());
  ASSERT_TRUE(s.pressPillFor("noShiftView"));
}

// A manager's shift with a 9.00 cash refund and a 6.00 card void: the server
// keeps an expected cash of 0 and leaves the key out. The sheet, the close
// dialog's counted cash and the close that follows all work with 0.
TEST(ShiftPresses, TheTillShowsTheServersExpectedCashAndAZeroItLeavesOut) {
  ShiftScene s;
  const QJsonObject figures{{"openingCash", 0},  {"totalSales", 1500}, {"totalRefunds", 1500},
                            {"totalCardPayments", 600}, {"totalCashIn", 900}, {"totalCashOut", 0}};
  s.app.transport.on("GET", "shifts/active", FakeReply::ok(shiftJson("open", figures)));
  s.app.transport.on("GET", "shifts/sh1", FakeReply::ok(shiftJson("open", figures)));
  ASSERT_TRUE(s.pressPillFor("openShiftView"));
  ASSERT_TRUE(s.scene->item("shiftExpectedCash"));
  EXPECT_EQ(s.scene->item("shiftExpectedCash")->property("amount").toLongLong(), 0);

  s.scene->click("closeShiftButton");
  ASSERT_TRUE(s.scene->waitItem("countedCash", 60000));
  EXPECT_EQ(s.scene->text("countedCash"), "0.00");
  QJsonObject closed = shiftJson("closed", figures);
  closed.insert("closingCash", 0);
  s.app.transport.on("POST", "shifts/sh1/close", FakeReply::ok(closed));
  s.app.transport.only("GET", "shifts/active", FakeReply::error(404, "Shift not found"));
  s.scene->click("confirmCloseShift");
  ASSERT_TRUE(s.scene->waitItem("summaryDone", 60000)) << s.app.ui.toastMessage().toStdString();
  const auto body = s.app.transport.lastBody("POST", "shifts/sh1/close");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->toObject().value("closingCash").toInteger(-1), 0);
  QQuickItem* expected = s.scene->item("summary-Expected Cash");
  ASSERT_TRUE(expected);
  EXPECT_EQ(expected->property("row").toMap()["value"].toString(), "AED 0.00");
  QQuickItem* difference = s.scene->item("summary-Difference");
  ASSERT_TRUE(difference);
  EXPECT_EQ(difference->property("row").toMap()["value"].toString(), QString::fromUtf8("AED 0.00 \u00B7 Balanced"));
  s.scene->screenshot("shift_summary_zero_expected.png");

  // The slip agrees with the till, and the shop's long name in double size
  // wraps between its words on 58 mm paper.
  FakePrinter printer;
  DB::main().put("defaultPrinter", QVariantMap{{"name", "Counter"}, {"connectionType", "network"},
                                               {"address", "127.0.0.1"}, {"port", printer.port()}});
  PrintDB::savePaperSize("58mm");
  DB::configs().put("branch_name", "Al Noor Family Bakery and Sweets");
  MainDB::resetHeldValues();
  s.scene->click("summaryPrint");
  ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == 1; }, 60000)) << s.app.ui.toastMessage().toStdString();
  const QStringList lines = readEscPos(printer.jobs().first(), 384).texts();
  EXPECT_EQ(lines.mid(0, 3), (QStringList{"Al Noor Family", "Bakery and", "Sweets"})) << lines.join("\n").toStdString();
  const QStringList expectedRow = lines.filter("Expected Cash");
  ASSERT_EQ(expectedRow.size(), 1) << lines.join("\n").toStdString();
  EXPECT_TRUE(expectedRow.first().endsWith(" 0.00")) << expectedRow.first().toStdString();
  // The bare figures' currency is said once, as a sentence, not left as a lone "AED" line.
  EXPECT_FALSE(lines.contains("AED")) << lines.join("\n").toStdString();
  EXPECT_TRUE(lines.contains("Amounts in AED")) << lines.join("\n").toStdString();
}

// Cash Out offers "Record as Expense" only to a staff member who may record
// expenses. A refusal of the server leaves the dialog open with the amount as
// typed; the next Save that the server takes closes it.
TEST(ShiftPresses, CashOutOffersTheExpenseSwitchOnlyToThoseWhoMayAndKeepsTheDialogOnARefusal) {
  struct Case {
    const char* who;
    QStringList allowed;
    bool switchOffered;
  };
  const Case cases[] = {{"cashier", {"cash_movement.manage"}, false},
                        {"manager", {"cash_movement.manage", "expenses.manage"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    ShiftScene s;
    signIn(s.app, staffWith(c.allowed));
    QJsonObject open = shiftJson("open");
    open["staffId"] = "s1";
    s.app.transport.on("GET", "shifts/active", FakeReply::ok(open));
    s.app.transport.on("GET", "shifts/sh1", FakeReply::ok(open));
    ASSERT_TRUE(s.pressPillFor("openShiftView"));
    s.scene->click("cashOutButton");
    ASSERT_TRUE(s.scene->waitItem("movementAmount", 60000));
    QQuickItem* asExpense = s.scene->item("recordAsExpense");
    EXPECT_EQ(asExpense && asExpense->isVisible(), c.switchOffered);
    if (!c.switchOffered) {
      s.app.transport.on("POST", "shifts/sh1/cash-movements", FakeReply::error(403, "Forbidden"));
      s.app.transport.on("POST", "shifts/sh1/cash-movements",
                         FakeReply::ok(QJsonObject{{"id", "m1"}, {"shiftId", "sh1"}, {"amount", 2500}, {"type", "cash_out"}}));
      s.scene->typeInto("movementAmount", "25");
      s.scene->click("saveMovementButton");
      ASSERT_TRUE(spinUntil([&] { return s.app.transport.count("POST", "shifts/sh1/cash-movements") == 1 &&
                                         s.app.ui.toastIsError(); }, 60000));
      const QJsonObject body = s.app.transport.lastBody("POST", "shifts/sh1/cash-movements")->toObject();
      EXPECT_EQ(body.value("type").toString(), "cash_out");
      EXPECT_EQ(body.value("purpose").toString(), "drawer_withdrawal");
      spinFor(500);
      ASSERT_TRUE(s.scene->item("movementAmount") && s.scene->item("movementAmount")->isVisible());
      EXPECT_EQ(s.scene->text("movementAmount"), "25");
      s.scene->click("saveMovementButton");
      ASSERT_TRUE(spinUntil([&] { return s.app.ui.toastMessage() == "Cash Out recorded successfully."; }, 60000))
          << s.app.ui.toastMessage().toStdString();
      EXPECT_TRUE(spinUntil([&] { return s.app.ui.dialogComponents() == QStringList{"ShiftSheetDialog"}; }, 60000));
    } else {
      EXPECT_TRUE(asExpense->property("checked").toBool());
      // The expense reaches the server with an instant it reads: RFC 3339 with its zone.
      s.app.transport.on("POST", "expenses",
                         FakeReply::ok(QJsonObject{{"id", "e1"}, {"shiftId", "sh1"}, {"amount", 2500},
                                                   {"category", "other"}, {"expenseDate", "2026-12-15T10:00:00Z"}}));
      s.scene->typeInto("movementAmount", "25");
      s.scene->click("saveMovementButton");
      ASSERT_TRUE(spinUntil([&] { return s.app.transport.count("POST", "expenses") == 1; }, 60000));
      const QString date = s.app.transport.lastBody("POST", "expenses")->toObject().value("expenseDate").toString();
      EXPECT_TRUE(QDateTime::fromString(date, Qt::ISODate).isValid() && date.endsWith('Z')) << date.toStdString();
    }
  }
}

// The owner presses the pill, or the sheet's "Open Shift", and the server's
// answer is slow; the owner signs out and the manager signs in and opens a
// shift before that answer comes. The owner's late "no shift" leaves the
// manager's shift on the pill, and no prompt of the owner's opens over the
// manager's work.
TEST(ShiftPresses, ALateAnswerForAMemberWhoSignedOutLeavesTheNextMembersShiftAlone) {
  enum class Press { Pill, SheetOpenShift };
  for (const Press press : {Press::Pill, Press::SheetOpenShift}) {
    SCOPED_TRACE(press == Press::Pill ? "pill" : "sheet's Open Shift");
    ShiftScene s;
    const AppUser owner = staffWith({"shifts.open.self"});
    AppUser manager = owner;
    manager.id = "s2";
    manager.name = "Mia Manager";
    signIn(s.app, owner);
    const FakeReply noShift = FakeReply::error(404, "Shift not found");
    if (press == Press::SheetOpenShift) {
      s.app.transport.on("GET", "shifts/active", noShift);
      ASSERT_TRUE(s.pressPillFor("noShiftView"));
    }
    s.app.transport.only("GET", "shifts/active", noShift.heldBack());
    const int asked = s.app.transport.count("GET", "shifts/active?staffId=s1");
    s.scene->click(press == Press::Pill ? "shiftPill" : "sheetOpenShiftButton");
    ASSERT_TRUE(spinUntil([&] { return s.app.transport.count("GET", "shifts/active?staffId=s1") == asked + 1; }, 60000));

    // The owner goes; the manager comes and opens a shift.
    s.app.auth.clearSession();
    s.app.settings.userId.reset();
    signIn(s.app, manager);
    QJsonObject managers = shiftJson("open");
    managers["id"] = "sh2";
    managers["staffId"] = "s2";
    s.app.transport.on("POST", "shifts/open", FakeReply::ok(managers));
    await(s.app.services.api<ShiftService>().openShift(5000, {}, "s2"));
    ASSERT_TRUE(spinUntil([&] { return s.scene->text("shiftPillText") == "Shift open"; }, 60000));

    // The owner's answer comes.
    s.app.transport.release("GET", "shifts/active");
    ASSERT_TRUE(spinUntil([&] { return s.app.transport.pending() == 0; }, 60000));
    spinFor(300);
    EXPECT_EQ(s.scene->text("shiftPillText").toStdString(), "Shift open");
    EXPECT_EQ(s.app.services.api<ShiftService>().currentShiftId().toStdString(), "sh2");
    EXPECT_FALSE(s.app.ui.dialogComponents().contains("OpenShiftDialog")) << s.app.ui.dialogComponents().join(",").toStdString();
    EXPECT_FALSE(s.app.ui.toastVisible() && s.app.ui.toastIsError()) << s.app.ui.toastMessage().toStdString();
  }
}
