// The screen foundation's pieces as people use them, under the offscreen
// platform: the dialog stack keeps what was typed under a confirmation, the
// open-shift dialog refuses text that is not an amount and opens a shift on
// the real server, and the data table shows its rows and its states. Each
// saves a screenshot (build/client/screenshots) for a look under Xvfb.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "ui/record_list_model.h"
#include "fake_transport.h"
#include "models/shift.h"
#include "posapi/pos_shifts.h"
#include "services/app_services.h"
#include "services/auth_repository.h"
#include "services/shift_service.h"
#include "qml_scene.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

TEST(FoundationViews, AFormDialogKeepsWhatWasTypedUnderAConfirmation) {
  FakeAppServices app;
  QmlScene scene(app);
  ASSERT_TRUE(scene.window);
  Task<QVariant> opening = app.ui.showDialog("OpenShiftDialog", {{"staffName", "Olivia Owner"}});
  ASSERT_TRUE(scene.waitItem("openingCashField"));
  QPointer<QQuickItem> field = scene.item("openingCashField");
  scene.typeInto("openingCashField", "12.5");
  scene.typeInto("openingNotesField", "float from the safe");

  // A confirmation on top, then closed: the form underneath is the same, with its text.
  const int confirm = app.ui.openDialog("ActionDialog", {{"title", "Discard the count?"}, {"text", "Nothing is lost yet."}});
  spinFor(300);
  scene.screenshot("dialog_stack_confirmation.png");
  app.ui.dismissDialog(confirm, true);
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 1; }, 5000));
  spinFor(300);
  ASSERT_TRUE(field);
  EXPECT_EQ(field, scene.item("openingCashField"));
  EXPECT_EQ(scene.text("openingCashField"), "12.5");
  EXPECT_EQ(scene.text("openingNotesField"), "float from the safe");

  // The refusal: text that is not an amount stays with its message, and the dialog stays open.
  scene.typeInto("openingCashField", "12,5o");
  scene.click("openShiftButton");
  ASSERT_TRUE(scene.waitItem("openingCashError"));
  EXPECT_TRUE(scene.text("openingCashError").startsWith("Enter the opening cash as an amount"));
  EXPECT_FALSE(opening.isDone());
  scene.screenshot("open_shift_refused.png");

  scene.typeInto("openingCashField", "1,250.75");
  scene.click("openShiftButton");
  const QVariantMap request = await(opening, 10000).toMap();
  EXPECT_EQ(request["openingCash"].toLongLong(), 125075);
  EXPECT_EQ(request["note"], "float from the safe");
  EXPECT_EQ(app.ui.dialogCount(), 0);
}

TEST(FoundationViews, TheOpenShiftDialogOpensAShiftOnTheServer) {
  TempAppData appData;
  ServerProcess shop(demoAccount());
  useServerPort(shop.port());
  std::unique_ptr<AppServices> services = AppServices::forProduction();
  const AuthSession session = await(services->auth().login("staff-cashier", "3333"));
  QmlScene scene(*services);
  ASSERT_TRUE(scene.window);
  ShiftService shifts(*services);
  QObject screen;

  Task<bool> ensured = shifts.ensureShiftStartedForUser(&screen, session.staff);
  ASSERT_TRUE(scene.waitItem("openingCashField", 30000));
  scene.typeInto("openingCashField", "150.75");
  scene.typeInto("openingNotesField", "  morning float  ");
  scene.screenshot("open_shift_dialog.png");
  scene.click("openShiftButton");
  EXPECT_TRUE(await(ensured, 30000));
  ASSERT_TRUE(shifts.currentShift());

  const HttpAnswer active = httpGet(shop.port(), "/v1/" + PosShifts::activeShiftPath("staff-cashier"), session.accessToken);
  ASSERT_EQ(active.status, 200);
  const QJsonObject shift = active.body["data"].toObject();
  EXPECT_EQ(shift["id"].toString(), shifts.currentShiftId());
  EXPECT_EQ(shift["openingCash"].toInteger(), 15075);
  EXPECT_EQ(shift["openingNotes"].toString(), "morning float");

  // Asked again, the shift exists: the resume dialog, and "Resume Shift" keeps it.
  Task<bool> resumed = shifts.ensureShiftStartedForUser(&screen, session.staff);
  ASSERT_TRUE(scene.waitItem("resumeShiftButton", 30000));
  scene.screenshot("resume_shift_dialog.png");
  scene.click("resumeShiftButton");
  EXPECT_TRUE(await(resumed, 30000));
  EXPECT_EQ(shifts.currentShiftId(), shift["id"].toString());
}

TEST(FoundationViews, TheDataTableShowsRowsPagesAndItsStates) {
  FakeAppServices app;
  bool fail = false;
  PagedListModel<ShiftModel> rows([&](PagedListModel<ShiftModel>::Query q) -> Task<PageResult<ShiftModel>> {
    co_await delay(std::chrono::milliseconds(20));
    if (fail) throw GeneralError("No connection to the POS server.");
    PageResult<ShiftModel> page;
    for (int i = 0; i < (q.page < 3 ? q.pageSize : 1); ++i) {
      ShiftModel s;
      s.id = QStringLiteral("shift-%1").arg((q.page - 1) * q.pageSize + i + 1);
      s.staffId = i % 2 ? "Marcus <b>Manager</b>" : "Olivia Owner";
      s.openingCash = 1000 * (i + 1);
      page.items << s;
    }
    page.total = 2 * q.pageSize + 1;
    page.page = q.page;
    page.pageSize = q.pageSize;
    co_return page;
  });
  rows.setPageSize(8);
  QmlScene scene(app,
                 "DataTable { anchors.fill: parent; anchors.margins: 24; model: sceneModel\n"
                 "  columns: [ { role: 'id', title: 'Shift', width: 200, sortable: true },\n"
                 "             { role: 'staffId', title: 'Staff', fill: true },\n"
                 "             { role: 'openingCash', title: 'Opening cash', width: 160, align: Text.AlignRight } ] }",
                 &rows);
  ASSERT_TRUE(scene.window);
  rows.load(1);
  ASSERT_TRUE(spinUntil([&] { return rows.loaded(); }, 5000));
  spinFor(200);
  auto* list = scene.item("tableRows");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->property("count").toInt(), 8);
  EXPECT_EQ(scene.text("tablePageText"), QString("Page 1 of 3 \u00B7 17 in all"));
  scene.screenshot("data_table.png");

  // The first page has nothing before it; the last nothing after it.
  EXPECT_FALSE(scene.item("tablePrevious")->isEnabled());
  scene.click("tableNext");
  ASSERT_TRUE(spinUntil([&] { return rows.page() == 2 && !rows.loading(); }, 5000));
  EXPECT_TRUE(scene.item("tablePrevious")->isEnabled());
  scene.click("tableNext");
  ASSERT_TRUE(spinUntil([&] { return rows.page() == 3 && !rows.loading(); }, 5000));
  EXPECT_FALSE(scene.item("tableNext")->isEnabled());
  EXPECT_EQ(scene.text("tablePageText"), QString("Page 3 of 3 \u00B7 17 in all"));
  scene.click("tablePrevious");
  ASSERT_TRUE(spinUntil([&] { return rows.page() == 2 && !rows.loading(); }, 5000));
  EXPECT_EQ(scene.text("tablePageText"), QString("Page 2 of 3 \u00B7 17 in all"));
  scene.click("header_id");
  ASSERT_TRUE(spinUntil([&] { return rows.sortKey() == "id" && !rows.loading(); }, 5000));
  EXPECT_EQ(rows.page(), 1);

  // A failed load is shown as a failure with a retry, not as an empty table.
  fail = true;
  rows.reload();
  ASSERT_TRUE(scene.waitItem("tableError"));
  EXPECT_FALSE(scene.item("tableEmpty")->isVisible());
  scene.screenshot("data_table_error.png");
  fail = false;
  scene.click("tableRetry");
  ASSERT_TRUE(spinUntil([&] { return !rows.loading() && rows.errorText().isEmpty(); }, 5000));
  spinFor(100);
  EXPECT_FALSE(scene.item("tableError")->isVisible());
}

}  // namespace
