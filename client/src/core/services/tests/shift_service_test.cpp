// The shift service and the shift API client against the fake transport:
// every answer the server can give (open shift, none, error envelope, no
// answer), the bodies sent, and the dialogs that make sure a staff member
// works inside an open shift.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "fake_transport.h"
#include "posapi/pos_shifts.h"
#include "services/shift_service.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

// Scripts server replies by method and path, runs shift calls to completion and checks what came
// back, what was sent and what was stored. The first two tests drive the API client alone over a
// bare transport; the later fixture tests drive the service over a full set of fake app services,
// whose settings, dialogs and transport it shares. Where a dialog is expected, the call is started
// first, the dialog is closed, and only then is the task awaited. The last test reads shift
// records straight from JSON, and the other tests build their shift replies from the one sample
// here.
QJsonObject shiftJson(const QString& id, const QString& staffId, const QString& status = "open") {
  return {{"id", id},          {"staffId", staffId},       {"status", status},
          {"openingCash", 5000}, {"openedAt", "2026-03-03T21:05:00"}, {"totalCashIn", 0}};
}

class ShiftServiceTest : public ::testing::Test {
 protected:
  // Must stay declared before the service: members are built in this order and destroyed in
  // reverse, so the service never outlives the services it was given.
  FakeAppServices app;
  ShiftService shifts{app.services};
  QObject screen;  // the screen that asks for a shift

  // The id "s1" has to match the staff id in the scripted shifts and in the active-shift path, or
  // the replies would not belong to this user.
  AppUser olivia() {
    AppUser u;
    u.id = "s1";
    u.name = "Olivia Owner";
    return u;
  }
  // Waits for a dialog to be on top, then closes it with `result`.
  void answerDialog(const QString& component, const QVariant& result) {
    // An empty dialog list yields an empty string here, so the wait goes on until a dialog
    // appears. A failed ASSERT_TRUE leaves only this helper; the calling test carries on.
    ASSERT_TRUE(spinUntil([&] { return app.ui.dialogComponents().value(0) == component; }, 5000))
        << app.ui.dialogComponents().join(",").toStdString();
    app.ui.closeTopDialog(result);
  }
};

TEST_F(ShiftServiceTest, ActiveShiftLookupCoversEveryAnswer) {
  const QString active = PosShifts::activeShiftPath("s 1");
  EXPECT_EQ(active, "shifts/active?staffId=s%201");  // the id travels encoded
  struct Case {
    const char* name;
    FakeReply activeReply;
    FakeReply listReply;
    std::optional<QString> expectedId;
  };
  // After a 404 the client falls back to the list of open shifts and filters it itself by staff
  // and status: "x" is skipped for its owner and "c" for being closed, although the request
  // already asks for open ones. A reply without an id counts as no shift.
  const QList<Case> cases = {
      {"open shift", FakeReply::ok(shiftJson("sh1", "s 1")), FakeReply::ok(QJsonArray{}), "sh1"},
      {"404, list has one of ours", FakeReply::error(404, "Shift not found"),
       FakeReply::ok(QJsonArray{shiftJson("x", "other"), shiftJson("sh2", "s 1")}), "sh2"},
      {"404, list has only closed or others", FakeReply::error(404, "Shift not found"),
       FakeReply::ok(QJsonArray{shiftJson("x", "other"), shiftJson("c", "s 1", "closed")}), std::nullopt},
      {"success without an id", FakeReply::ok(QJsonObject{{"staffId", "s 1"}}), FakeReply::ok(QJsonArray{}), std::nullopt},
      {"no answer at all", FakeReply::noAnswer(), FakeReply::noAnswer(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new transport for each case keeps replies and recorded requests apart, so first() below is
    // this case's own lookup.
    FakeTransport t;
    t.on("GET", active, c.activeReply);
    t.on("GET", "shifts?status=open", c.listReply);
    PosShifts api(t);
    // Even with no answer this must return empty and not throw; an exception would fail the test.
    const auto got = await(api.getActiveShift("s 1"));
    EXPECT_EQ(got ? std::optional<QString>(got->id) : std::nullopt, c.expectedId);
    // The expected 404 is asked to be silent (not reported).
    EXPECT_TRUE(t.requestsTo("GET", active).first().options.silentStatusCodes.contains(404));
  }
}

TEST_F(ShiftServiceTest, FailuresCarryTheServersMessageElseTheFallback) {
  struct Case {
    const char* name;
    FakeReply reply;
    QString message;
  };
  // A message from the server wins wherever it sits, in the error envelope or at the top level.
  // Without one, the fixed fallback text is used, also for a success reply that carries no id,
  // since such a shift could not be used.
  const QList<Case> cases = {
      {"error envelope", FakeReply::error(400, "Staff already has an open shift"), "Staff already has an open shift"},
      {"403", FakeReply::error(403, "Permission denied"), "Permission denied"},
      {"top-level message", FakeReply::raw(500, QJsonObject{{"success", false}, {"message", "Internal server error"}}),
       "Internal server error"},
      {"no answer", FakeReply::noAnswer(), "Opening shift failed"},
      {"time-out", FakeReply::timeOut(), "Opening shift failed"},
      {"success without an id", FakeReply::ok(QJsonObject{{"status", "open"}}), "Opening shift failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTransport t;
    t.on("POST", "shifts/open", c.reply);
    PosShifts api(t);
    try {
      await(api.openShift({}));
      // Reached only when openShift returns normally, so a missing exception cannot pass
      // unnoticed.
      ADD_FAILURE() << "no failure raised";
    } catch (const PosShiftsException& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST_F(ShiftServiceTest, StoredShiftOfAnotherStaffMemberIsReplacedByTheirOwn) {
  // The reply below is registered under the id without these blanks, so the stored value has to be
  // trimmed before it is looked up.
  app.settings.shiftId = " sh-other ";
  app.transport.on("GET", "shifts/sh-other", FakeReply::ok(shiftJson("sh-other", "s2")));
  app.transport.on("GET", PosShifts::activeShiftPath("s1"), FakeReply::ok(shiftJson("sh1", "s1")));
  const auto got = await(shifts.validateCurrentShiftForStaff("s1"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->id, "sh1");
  // The saved id, the saved record and the service's current shift must change together; otherwise
  // part of the app would still point at the shift of "s2".
  EXPECT_EQ(app.settings.shiftId, "sh1");
  EXPECT_EQ(app.settings.shiftData->value("id"), "sh1");
  EXPECT_EQ(shifts.currentShiftId(), "sh1");
}

TEST_F(ShiftServiceTest, OpeningThroughTheDialogSendsTheRequestAndKeepsTheShift) {
  // Both lookups, the direct one and the list, must come up empty, or the service would offer to
  // resume a shift instead of opening one.
  app.transport.on("GET", PosShifts::activeShiftPath("s1"), FakeReply::error(404, "Shift not found"));
  app.transport.on("GET", "shifts?status=open", FakeReply::ok(QJsonArray{}));
  app.transport.on("POST", "shifts/open", FakeReply::ok(shiftJson("sh9", "s1")));
  // Not awaited yet: the task finishes only after the dialog is answered, so awaiting it here
  // would block.
  Task<bool> ensured = shifts.ensureShiftStartedForUser(&screen, olivia());
  answerDialog("OpenShiftDialog", QVariantMap{{"openingCash", 1250}, {"note", "float"}});
  EXPECT_TRUE(await(ensured));
  // The whole body is compared, so an extra or missing field fails too. The dialog's "note"
  // travels as "openingNotes", and the cash amount goes out unchanged.
  EXPECT_EQ(app.transport.lastBody("POST", "shifts/open")->toObject(),
            (QJsonObject{{"staffId", "s1"}, {"deviceId", "device-test"}, {"openingCash", 1250}, {"openingNotes", "float"}}));
  EXPECT_EQ(shifts.currentShiftId(), "sh9");
  EXPECT_EQ(app.settings.shiftId, "sh9");
}

TEST_F(ShiftServiceTest, OpeningRefusedShowsTheMessageUnlessAShiftWasOpenedMeanwhile) {
  for (const bool openedElsewhere : {false, true}) {
    SCOPED_TRACE(openedElsewhere ? "opened meanwhile" : "refused");
    // Each round needs its own services, because a toast, a shift or a scripted reply left from
    // the first would decide the second.
    FakeAppServices fresh;
    ShiftService service(fresh.services);
    const QString active = PosShifts::activeShiftPath("s1");
    fresh.transport.on("GET", active, FakeReply::error(404, "Shift not found"));
    // Second answer for the same path: the first lookup gets the 404 and leads to the opening
    // dialog, and the lookup after the refused POST finds "sh5".
    if (openedElsewhere) fresh.transport.on("GET", active, FakeReply::ok(shiftJson("sh5", "s1")));
    fresh.transport.on("GET", "shifts?status=open", FakeReply::ok(QJsonArray{}));
    fresh.transport.on("POST", "shifts/open", FakeReply::error(400, "Staff already has an open shift"));
    Task<bool> ensured = service.ensureShiftStartedForUser(&screen, olivia());
    // The fixture's answerDialog watches the fixture's own dialogs, so this dialog, which belongs
    // to the fresh services, is awaited directly.
    ASSERT_TRUE(spinUntil([&] { return fresh.ui.dialogCount() == 1; }, 5000));
    fresh.ui.closeTopDialog(QVariantMap{{"openingCash", 0}, {"note", ""}});
    EXPECT_EQ(await(ensured), openedElsewhere);
    EXPECT_EQ(service.hasShift(), openedElsewhere);
    // The refusal is shown only if the user ends up without a shift; when the repeated lookup
    // finds one, the call succeeds silently.
    EXPECT_EQ(fresh.ui.toastVisible(), !openedElsewhere);
    if (!openedElsewhere) {
      EXPECT_EQ(fresh.ui.toastMessage(), "Staff already has an open shift");
      EXPECT_TRUE(fresh.ui.toastIsError());
    }
  }
}

TEST_F(ShiftServiceTest, CancellingEitherDialogLeavesNoCurrentShift) {
  // No open shift: the open-shift dialog, cancelled.
  app.transport.on("GET", PosShifts::activeShiftPath("s1"), FakeReply::error(404, "Shift not found"));
  app.transport.on("GET", "shifts?status=open", FakeReply::ok(QJsonArray{}));
  Task<bool> first = shifts.ensureShiftStartedForUser(&screen, olivia());
  // An invalid QVariant stands for a dialog closed without input, so no opening request may
  // follow.
  answerDialog("OpenShiftDialog", QVariant());
  EXPECT_FALSE(await(first));
  EXPECT_EQ(app.transport.count("POST", "shifts/open"), 0);

  // An open shift: the resume dialog with its figures, cancelled; the server's shift is not closed.
  FakeAppServices other;
  ShiftService service(other.services);
  other.transport.on("GET", PosShifts::activeShiftPath("s1"), FakeReply::ok(shiftJson("sh1", "s1")));
  Task<bool> second = service.ensureShiftStartedForUser(&screen, olivia());
  ASSERT_TRUE(spinUntil([&] { return other.ui.dialogCount() == 1; }, 5000));
  const QVariantMap props = other.ui.dialogModel()->index(0, 0).data(DialogStackModel::PropertiesRole).toMap();
  // The sample's 21:05 is shown on a 12-hour clock as 09:05 PM.
  EXPECT_EQ(props["openedText"], "03 Mar, 09:05 PM");
  // Amounts are whole hundredths of the currency: 5000 / 100 gives 50.00.
  EXPECT_EQ(props["openingCashText"], "AED 50.00");
  other.ui.closeTopDialog(false);
  EXPECT_FALSE(await(second));
  EXPECT_FALSE(service.hasShift());
  // Declining to resume must leave no saved id either, not just no current shift in memory.
  EXPECT_FALSE(other.settings.shiftId.has_value());
  for (const auto& r : other.transport.requests()) EXPECT_EQ(r.method, "GET");
}

TEST_F(ShiftServiceTest, AScreenThatWentAwayGetsNoDialog) {
  // The delay keeps the lookup pending while the screen is deleted below.
  app.transport.on("GET", PosShifts::activeShiftPath("s1"), FakeReply::ok(shiftJson("sh1", "s1")).after(30));
  auto* gone = new QObject();
  Task<bool> ensured = shifts.ensureShiftStartedForUser(gone, olivia());
  // The service holds a pointer to this object across its wait, so it has to notice the deletion
  // before using it as a dialog's owner. The result is false even though an open shift is found.
  delete gone;
  EXPECT_FALSE(await(ensured));
  EXPECT_EQ(app.ui.dialogCount(), 0);
}

TEST_F(ShiftServiceTest, CashOperationsNeedAnOpenShiftAndASignedInStaffMember) {
  // No shift: nothing is sent.
  app.settings.userId = "s1";
  app.transport.on("GET", PosShifts::activeShiftPath("s1"), FakeReply::error(404, "Shift not found"));
  app.transport.on("GET", "shifts?status=open", FakeReply::ok(QJsonArray{}));
  try {
    await(shifts.addCashMovement(500, "float", CashMovementPurpose::general, CashMovementType::cashIn));
    ADD_FAILURE();
  } catch (const PosShiftsException& e) {
    EXPECT_EQ(e.message(), "No active shift found");
  }
  try {
    // A blank shift id counts as none given, so the call needs a current shift and fails the same
    // way.
    await(shifts.closeCurrentShift(0, "", " "));
    ADD_FAILURE();
  } catch (const PosShiftsException& e) {
    EXPECT_EQ(e.message(), "No active shift found");
  }

  // An open shift: a withdrawal goes out with the server's texts, then the shift is re-read.
  FakeAppServices open;
  ShiftService service(open.services);
  open.settings.userId = "s1";
  open.transport.on("GET", PosShifts::activeShiftPath("s1"), FakeReply::ok(shiftJson("sh1", "s1")));
  open.transport.on("POST", "shifts/sh1/cash-movements", FakeReply::ok(QJsonObject{{"id", "m1"}, {"amount", 700}}));
  open.transport.on("GET", "shifts/sh1", FakeReply::ok(shiftJson("sh1", "s1")));
  // This service starts without a current shift, so it must first find "sh1" through the signed-in
  // user's active shift before it can build the movement's path.
  const ShiftCashMovement m =
      await(service.addCashMovement(700, "bank run", CashMovementPurpose::drawerWithdrawal, CashMovementType::cashOut));
  EXPECT_EQ(m.id, "m1");
  // "referenceId" is sent as an explicit JSON null, not left out, and "createdById" comes from the
  // signed-in user in the settings.
  EXPECT_EQ(open.transport.lastBody("POST", "shifts/sh1/cash-movements")->toObject(),
            (QJsonObject{{"amount", 700}, {"type", "cash_out"}, {"purpose", "drawer_withdrawal"}, {"note", "bank run"},
                         {"referenceId", QJsonValue()}, {"createdById", "s1"}}));
  EXPECT_EQ(open.transport.count("GET", "shifts/sh1"), 1);

  // Closing an explicit id works without a current shift; a failed close keeps the local shift.
  open.transport.on("POST", "shifts/sh7/close", FakeReply::error(400, "Closing cash must not be negative"));
  EXPECT_THROW(await(service.closeCurrentShift(-1, "", "sh7")), PosShiftsException);
  // The shift still held is "sh1", found by the withdrawal above; the failed close of "sh7" must
  // not clear it.
  EXPECT_TRUE(service.hasShift());
}

TEST(ShiftRecordTest, ReaderFillsInWhatAnOpenShiftLeavesOut) {
  // Covers the looser forms a record may take: "shiftId" for the id, the staff member as a nested
  // object, an upper-case status and an amount sent as text. An empty staff name is read as
  // absent.
  const QJsonObject open{{"shiftId", "sh1"},
                         {"staff", QJsonObject{{"id", "s1"}, {"name", ""}}},
                         {"status", "OPEN"},
                         {"openingCash", "10000"},
                         {"totalCashIn", 0},
                         {"totalCashOut", 0},
                         {"cashMovements", QJsonArray{QJsonObject{{"type", "cash_in"}, {"amount", 2000}},
                                                      QJsonObject{{"type", "sale"}, {"amount", 5000}},
                                                      QJsonObject{{"type", "cash_out"}, {"amount", 1500}},
                                                      QJsonObject{{"type", "CASH_OUT"}, {"amount", 0}}}}};
  const ShiftModel s = ShiftModel::fromMap(open);
  EXPECT_EQ(s.id, "sh1");
  EXPECT_EQ(s.staffId, "s1");
  EXPECT_FALSE(s.staffName.has_value());
  EXPECT_TRUE(s.isOpen());
  // Totals of 0 are recomputed from the movements. A "sale" counts as cash in, so 2000 + 5000 =
  // 7000, and cash out is 1500.
  EXPECT_EQ(s.totalCashIn, 7000);
  EXPECT_EQ(s.totalCashOut, 1500);
  EXPECT_EQ(s.expectedCash, 0);  // the server omits an expected cash of 0
  EXPECT_EQ(s.difference, 0);
  // Movement types match by exact case, unlike the status: "CASH_OUT" is not recognised and falls
  // back to cash in. Its amount of 0 keeps it from affecting the totals.
  EXPECT_EQ(s.cashMovements[3].type, CashMovementType::cashIn);

  const ShiftModel closed = ShiftModel::fromMap(
      {{"id", "sh2"}, {"status", " open"}, {"expectedCash", 9000}, {"closingCash", 9500}, {"difference", 500}});
  // The status is not trimmed, so " open" with its leading blank does not count as open.
  EXPECT_FALSE(closed.isOpen());
  EXPECT_EQ(closed.expectedCash, 9000);
  EXPECT_EQ(closed.difference, 500);
  // Text that is not wholly a number gives 0; "12a" is not cut down to 12.
  EXPECT_EQ(ShiftModel::fromMap({{"openingCash", "12a"}}).openingCash, 0);
  // Writing a record out and reading it back must keep the expected cash.
  EXPECT_EQ(ShiftModel::fromMap(closed.toMap()).expectedCash, 9000);
}

}  // namespace
