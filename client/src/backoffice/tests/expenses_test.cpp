// The Expenses module's logic against the fake transport: the range presets
// and their labels, the ledger lines, the report loads (only the newest one
// lands; a failure keeps the figures), and the add-expense checks and bodies.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QUrlQuery>

#include "backoffice/expenses_page_controller.h"
#include "fake_transport.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace expenses_test {

// Checks the expense helpers directly, then drives the page and add-expense controllers over a
// scripted transport, with no server or window involved. Report loads are judged by the query
// strings the transport recorded, submitted expenses by their JSON body. The small builders here
// make the JSON that feeds both the helpers and the scripted replies. Replies are scripted before
// the call that sends the request. The controllers answer asynchronously, so the tests wait for
// loading to end, for no pending reply or for the submit task before asserting.
QDateTime local(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}

// A fixed now is passed in, so the expected bounds do not move with the day the tests run. The end
// is inclusive: the last millisecond of the last day, not the midnight after it.
TEST(Expenses, RangePresetsAndTheirLabels) {
  struct Case {
    const char* name;
    ExpenseRangePreset preset;
    QDateTime now;
    QDateTime start, end;
  };
  // Weeks run Monday to Sunday. 8 March 2026 is a Sunday, so its week starts on 2 March; seen from
  // that Monday at 00:00 the same range must come out, which pins both edges.
  const QList<Case> cases = {
      {"today", ExpenseRangePreset::Today, local(2026, 3, 5, 14, 7), local(2026, 3, 5), local(2026, 3, 5, 23, 59, 59, 999)},
      {"a week seen on its Sunday starts six days earlier", ExpenseRangePreset::Week, local(2026, 3, 8, 22, 0),
       local(2026, 3, 2), local(2026, 3, 8, 23, 59, 59, 999)},
      {"a week seen on its Monday", ExpenseRangePreset::Week, local(2026, 3, 2, 0, 0), local(2026, 3, 2),
       local(2026, 3, 8, 23, 59, 59, 999)},
      {"February of a leap year ends on the 29th", ExpenseRangePreset::Month, local(2028, 2, 10, 9, 0), local(2028, 2, 1),
       local(2028, 2, 29, 23, 59, 59, 999)},
      {"December ends on the 31st", ExpenseRangePreset::Month, local(2026, 12, 31, 23, 59), local(2026, 12, 1),
       local(2026, 12, 31, 23, 59, 59, 999)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExpenseRange r = expenseRangeFor(c.preset, c.now);
    EXPECT_EQ(r.start, c.start);
    EXPECT_EQ(r.end, c.end);
  }
  // The label drops what the two dates share: one day is written once, a range within one year
  // names the year only at the end, and a range across New Year names both.
  EXPECT_EQ(expenseRangeLabel(QDate(2026, 3, 5), QDate(2026, 3, 5)), "05 Mar 2026");
  EXPECT_EQ(expenseRangeLabel(QDate(2026, 2, 28), QDate(2026, 3, 5)), "28 Feb \u2013 05 Mar 2026");
  EXPECT_EQ(expenseRangeLabel(QDate(2025, 12, 28), QDate(2026, 1, 3)), "28 Dec 2025 \u2013 03 Jan 2026");
}

QJsonObject expense(const QString& id, const QJsonObject& extra = {}) {
  QJsonObject o{{"id", id},
                {"category", "rent"},
                {"description", "Shop rent"},
                {"amount", 125050},
                {"expenseDate", "2026-03-05T10:30:00Z"}};
  // Inserting an existing key replaces its value, so a case can override a default such as the
  // category. Optional fields a case leaves out stay absent, which the fallback cases rely on.
  for (auto it = extra.begin(); it != extra.end(); ++it) o.insert(it.key(), it.value());
  return o;
}

// The first row has every optional field filled, so each column shows its preferred source; the
// table after it leaves fields out to pin the fallbacks.
TEST(Expenses, LedgerLinesNameTheFlowTheStaffAndTheShift) {
  const QVariantMap full = expenseLedgerRow(ExpenseModel::fromMap(expense(
      "e1", {{"invoiceRef", "INV-7"},
             {"paymentSource", "credit"},
             {"paidBy", "s1"},
             {"paidByStaff", QJsonObject{{"name", "Olivia Owner"}}},
             {"shiftId", "sh1"},
             {"shift", QJsonObject{{"id", "sh1"}, {"openedAt", "2026-03-05T06:00:00Z"},
                                   {"staff", QJsonObject{{"name", "Cara Cashier"}}}}}})));
  EXPECT_EQ(full["category"].toString(), "Rent");
  EXPECT_EQ(full["payment"].toString(), "Credit");
  EXPECT_TRUE(full["credit"].toBool());
  EXPECT_EQ(full["invoiceRef"].toString(), "INV-7");
  EXPECT_EQ(full["staff"].toString(), "Olivia Owner");
  EXPECT_EQ(full["shift"].toString(), "Cara Cashier");
  // The row shows the opening in local time, so the expectation converts the same UTC instant and
  // holds in whatever zone the tests run.
  const QDateTime opened = QDateTime::fromString("2026-03-05T06:00:00Z", Qt::ISODate).toLocalTime();
  EXPECT_EQ(full["shiftOpened"].toString(), QLocale(QLocale::English).toString(opened, "dd MMM, h:mm AP"));
  EXPECT_EQ(full["shiftTooltip"].toString(),
            "sh1 \u00B7 " + QLocale(QLocale::English).toString(opened, "dd MMM yyyy, h:mm AP"));
  EXPECT_EQ(full["amount"].toLongLong(), 125050);

  struct Case {
    const char* name;
    QJsonObject extra;
    QString category, staff, shift, tooltip;
  };
  // Staff falls back from the name to the paidBy id to "Unknown staff", the shift from its staff's
  // name to its id to "No shift". With no openedAt the tooltip is the shift text alone. In the
  // first case entryType wins over the category "rent".
  const QList<Case> cases = {
      {"a withdrawal reads as one whatever its category", {{"entryType", "drawer_withdrawal"}, {"category", "rent"}},
       "Drawer Withdrawal", "Unknown staff", "No shift", "No shift"},
      {"raw materials, staff by id", {{"category", "inventory"}, {"paidBy", "s9"}}, "Raw Materials", "s9", "No shift",
       "No shift"},
      {"a shift without a name shows its id", {{"shiftId", "sh4"}, {"shift", QJsonObject{{"id", "sh4"}}}}, "Rent",
       "Unknown staff", "sh4", "sh4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QVariantMap row = expenseLedgerRow(ExpenseModel::fromMap(expense("e", c.extra)));
    EXPECT_EQ(row["category"].toString(), c.category);
    EXPECT_EQ(row["staff"].toString(), c.staff);
    EXPECT_EQ(row["shift"].toString(), c.shift);
    EXPECT_EQ(row["shiftTooltip"].toString(), c.tooltip);
    EXPECT_EQ(row["shiftOpened"].toString(), "");
  }

  QList<ExpenseSummaryBucket> eight;
  // Eight buckets are more than the five rows expected back, so the cap is really exercised.
  for (int i = 0; i < 8; ++i) eight.append({QString::number(i), i == 0 ? "inventory" : "drawer_withdrawal", 100 - i, 1});
  // True turns the raw keys into category names; false, used at the end, passes them through as
  // they are.
  const QVariantList rows = expenseBucketRows(eight, true);
  ASSERT_EQ(rows.size(), 5);
  EXPECT_EQ(rows[0].toMap()["label"].toString(), "Raw Materials");
  EXPECT_EQ(rows[1].toMap()["label"].toString(), "Drawer Withdrawal");
  EXPECT_EQ(expenseBucketRows(eight, false)[1].toMap()["label"].toString(), "drawer_withdrawal");
}

QJsonObject report(const QJsonArray& items, qint64 total) {
  return {{"items", items},
          {"summary", QJsonObject{{"totalAmount", total}, {"expenseAmount", total}, {"withdrawalAmount", 0},
                                  {"creditAmount", 0}, {"totalCount", items.size()}}}};
}

// Takes everything after the first question mark; a path without one gives an empty query.
QUrlQuery queryOf(const QString& path) { return QUrlQuery(path.section('?', 1)); }

// Members are destroyed in reverse, so the page goes before the services it uses. The constructor
// does not hand those services to the page, which lets a test set the clock and script replies
// before the first load.
struct PageRig {
  TempAppData data;
  FakeAppServices app;
  ExpensesPageController page;
  PageRig() { signIn(app, staffWith({"expenses.read", "expenses.manage"})); }
  QList<RecordedRequest> reportRequests() const {
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : app.transport.requests())
      if (r.path.startsWith("expenses/report")) out << r;
    return out;
  }
};

// One page goes through all the stages, so the filters and figures left by one stage are the
// starting point of the next.
TEST(Expenses, TheReportLoadsForTheRangeAndFiltersAndOnlyTheNewestLands) {
  PageRig rig;
  rig.app.clock.set(local(2026, 3, 8, 22, 0));  // a Sunday
  rig.app.transport.on("GET", "expenses/report", FakeReply::ok(report({expense("e1")}, 125050)));
  // Handing over the services starts the first load, with the Today preset and no filters.
  rig.page.setServices(&rig.app.services);
  ASSERT_TRUE(spinUntil([&] { return !rig.page.loading(); }));
  ASSERT_EQ(rig.reportRequests().size(), 1);
  QUrlQuery q = queryOf(rig.reportRequests().last().path);
  EXPECT_FALSE(q.hasQueryItem("category"));
  EXPECT_FALSE(q.hasQueryItem("paymentSource"));
  // Today's local bounds, sent as instants the server can place.
  EXPECT_EQ(QDateTime::fromString(q.queryItemValue("startDate", QUrl::FullyDecoded), Qt::ISODateWithMs),
            local(2026, 3, 8));
  // The comparison is between instants, so it holds whatever offset the value was sent with.
  // FullyDecoded undoes the percent escapes that would break the ISO parsing.
  EXPECT_EQ(QDateTime::fromString(q.queryItemValue("endDate", QUrl::FullyDecoded), Qt::ISODateWithMs),
            local(2026, 3, 8, 23, 59, 59, 999));
  EXPECT_EQ(rig.page.countText(), "1 entry");
  EXPECT_EQ(rig.page.summary()["totalAmount"].toLongLong(), 125050);

  // The week preset: Monday to Sunday; a second tap on it computes the same range and sends nothing.
  rig.page.applyPreset("week");
  ASSERT_TRUE(spinUntil([&] { return !rig.page.loading(); }));
  EXPECT_EQ(rig.page.presetName(), "week");
  q = queryOf(rig.reportRequests().last().path);
  EXPECT_EQ(QDateTime::fromString(q.queryItemValue("startDate", QUrl::FullyDecoded), Qt::ISODateWithMs),
            local(2026, 3, 2));
  const int sent = int(rig.reportRequests().size());
  rig.page.applyPreset("week");
  // A request that must not be sent cannot be waited for, so a fixed time is allowed for one to
  // show up.
  spinFor(50);
  EXPECT_EQ(rig.reportRequests().size(), sent);

  // A slow answer for the category overtaken by the payment choice is dropped.
  rig.app.transport.only("GET", "expenses/report", FakeReply::ok(report({expense("slow"), expense("slow2")}, 9)).after(400));
  // This request gets the 400 ms reply and the payment change the 10 ms one. The empty report
  // therefore lands first, and the older one with two entries must not replace it.
  rig.page.setCategoryFilter("rent");
  rig.app.transport.only("GET", "expenses/report", FakeReply::ok(report({}, 0)).after(10));
  rig.page.setPaymentFilter("credit");
  // Waits for pending replies rather than for loading to end, since the newest answer can end
  // loading while the overtaken one is still on its way.
  ASSERT_TRUE(spinUntil([&] { return rig.app.transport.pending() == 0; }));
  spinFor(50);
  EXPECT_FALSE(rig.page.loading());
  EXPECT_EQ(rig.page.countText(), "0 entries");
  q = queryOf(rig.reportRequests().last().path);
  EXPECT_EQ(q.queryItemValue("category"), "rent");
  EXPECT_EQ(q.queryItemValue("paymentSource"), "credit");

  // A failure shows its text and keeps the figures of the last report.
  rig.app.transport.only("GET", "expenses/report", FakeReply::ok(report({expense("e1")}, 125050)));
  // The last report was empty, so a good one is loaded first; the 125050 still shown after the 403
  // comes from this load.
  rig.page.reload();
  ASSERT_TRUE(spinUntil([&] { return !rig.page.loading(); }));
  rig.app.transport.only("GET", "expenses/report", FakeReply::error(403, "Permission denied"));
  rig.page.reload();
  ASSERT_TRUE(spinUntil([&] { return !rig.page.loading(); }));
  EXPECT_EQ(rig.page.errorText(), "Permission denied");
  EXPECT_EQ(rig.page.summary()["totalAmount"].toLongLong(), 125050);
  rig.app.transport.only("GET", "expenses/report", FakeReply::noAnswer());
  rig.page.reload();
  ASSERT_TRUE(spinUntil([&] { return !rig.page.loading(); }));
  EXPECT_FALSE(rig.page.errorText().isEmpty());
}

// The stages run on one form, and the saved counter is never reset: it reaches 1 with the accepted
// credit expense and must stay there.
TEST(Expenses, AddingChecksTheInputAndSendsACreditExpenseInMinorUnits) {
  TempAppData data;
  FakeAppServices app;
  app.settings.multiplier = 1000;  // three decimals
  AddExpenseController form;
  form.setServices(&app.services);
  int saved = 0;
  QObject::connect(&form, &AddExpenseController::saved, [&] { ++saved; });

  // Nobody signed in: nothing is sent.
  await(form.submitTask("Bulbs", "12.5", "", "utilities", "credit"));
  // The input was valid, so the missing staff member is the reason for the refusal.
  EXPECT_EQ(app.ui.toastMessage(), "Current staff not found");
  signIn(app, staffWith({"expenses.manage"}));

  struct Refused {
    const char* description;
    const char* amount;
  };
  // "0.0004" is positive as typed, but 0.0004 x 1000 = 0.4 rounds to 0 minor units, so it is
  // refused like zero. "1e3" is refused although it can be read as a number, and a description of
  // spaces counts as empty.
  for (const Refused& r : QList<Refused>{{"Bulbs", "0"}, {"Bulbs", "-3"}, {"Bulbs", "abc"}, {"Bulbs", "1e3"},
                                         {"Bulbs", "0.0004"}, {"   ", "5"}, {"Bulbs", ""}}) {
    SCOPED_TRACE(std::string(r.description) + " / " + r.amount);
    // Clears the toast, so each case has to raise the message itself and cannot pass on the one
    // before.
    app.ui.notify(NoticeKind::Info, "");
    await(form.submitTask(r.description, r.amount, "", "utilities", "credit"));
    EXPECT_EQ(app.ui.toastMessage(), "Enter a valid description and amount");
  }
  EXPECT_EQ(app.transport.count("POST", "expenses"), 0);

  // Credit: no shift, the amount exactly in minor units (more decimals than the currency has are rounded).
  app.transport.on("POST", "expenses", FakeReply::ok(expense("e9", {{"paymentSource", "credit"}})));
  // The thousands comma is ignored: 1012.3456 x 1000 = 1012345.6, which rounds to 1012346. The
  // description and reference are padded to show that both are trimmed.
  await(form.submitTask("  Light bulbs ", "1,012.3456", "  INV-1 ", "utilities", "credit"));
  EXPECT_EQ(saved, 1);
  const QJsonObject body = app.transport.lastBody("POST", "expenses")->toObject();
  EXPECT_EQ(body["amount"].toInteger(), 1012346);
  EXPECT_EQ(body["description"].toString(), "Light bulbs");
  EXPECT_EQ(body["invoiceRef"].toString(), "INV-1");
  EXPECT_EQ(body["paymentSource"].toString(), "credit");
  // The id is not passed to the form; it is that of the signed-in staff member.
  EXPECT_EQ(body["paidBy"].toString(), "s1");
  EXPECT_EQ(body["category"].toString(), "utilities");
  // The key is left out altogether, not sent empty.
  EXPECT_FALSE(body.contains("shiftId"));
  EXPECT_TRUE(QDateTime::fromString(body["expenseDate"].toString(), Qt::ISODateWithMs).isValid());

  // A refusal is shown and the dialog is not told to close.
  app.transport.only("POST", "expenses", FakeReply::error(400, "amount must be positive"));
  await(form.submitTask("Bulbs", "2", "", "utilities", "credit"));
  EXPECT_EQ(app.ui.toastMessage(), "amount must be positive");
  EXPECT_TRUE(app.ui.toastIsError());
  EXPECT_EQ(saved, 1);
  EXPECT_FALSE(form.saving());

  // Cash needs the open shift: without one the shift service refuses and nothing is sent.
  app.transport.clearRequests();
  await(form.submitTask("Bulbs", "2", "", "utilities", "cash"));
  EXPECT_EQ(app.ui.toastMessage(), "No active shift found");
  // Without the clear above, the credit expenses posted earlier would be counted here.
  EXPECT_EQ(app.transport.count("POST", "expenses"), 0);
  EXPECT_FALSE(form.hasOpenShift());
}

}  // namespace expenses_test
