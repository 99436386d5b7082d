// One "today" on every report screen: at 00:40 in a shop that closes at 02:00
// the day in progress is the business day that began the morning before, as
// the server's daily report counts it (its own calendar, compiled in here,
// says which day that is). The owner's dashboard, its Printable tab and a
// cashier's overview all show that day and ask the server for it; the
// dashboard showed the calendar's new, empty day. Over the fake transport,
// with the services' clock set by the test.
#include <gtest/gtest.h>

#include <chrono>

#include "db/main_db.h"
#include "fake_transport.h"
#include "qml_scene.h"
#include "seen.h"
#include "service/reports/report_calendar.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace report_today_views {

// The business day the server's reports give a moment, for the shop's hours.
QDate serversDay(const QDateTime& moment, const char* opening, const char* closing) {
  const pos::Time at{std::chrono::milliseconds(moment.toMSecsSinceEpoch())};
  const pos::service::CivilDate d = pos::service::BusinessCalendar::FromOpeningHours(opening, closing).DateOf(at);
  return QDate(d.year, d.month, d.day);
}

QString longDay(const QDate& d) { return QLocale(QLocale::English).toString(d, "dddd, d MMMM yyyy"); }

TEST(ReportTodayViews, AfterMidnightBeforeClosingEveryReportScreenShowsTheNightInProgress) {
  struct Case {
    const char* opening;
    const char* closing;
    QDateTime now;
  };
  const Case cases[] = {
      {"09:00", "02:00", QDateTime(QDate(2026, 3, 6), QTime(0, 40))},   // the night of the 5th
      {"09:00", "02:00", QDateTime(QDate(2026, 3, 6), QTime(2, 10))},   // closed: the 6th has begun
      {"09:00", "21:00", QDateTime(QDate(2026, 3, 6), QTime(0, 40))},   // a shop that closes before midnight
      {"18:00", "01:30", QDateTime(QDate(2026, 4, 1), QTime(1, 15))},   // the last night of March
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1-%2 at %3").arg(c.opening, c.closing, c.now.toString(Qt::ISODate)).toStdString());
    TempAppData data;
    DB::configs().put("branch_opening_time", c.opening);
    DB::configs().put("branch_closing_time", c.closing);
    const QDate day = serversDay(c.now, c.opening, c.closing);
    const QString iso = day.toString(Qt::ISODate);

    // The owner: the dashboard's Today, then its Printable tab.
    {
      FakeAppServices app;
      app.clock.set(c.now);
      signIn(app, staffWith({"reports.dashboard.read", "reports.daily.read", "reports.monthly.read"}));
      QmlScene scene(app.services, "ReportsPage { anchors.fill: parent }", nullptr, {1200, 700});
      ASSERT_TRUE(scene.window);
      ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("reportRangeText"); }));
      EXPECT_EQ(scene.text("reportRangeText"), longDay(day));
      EXPECT_TRUE(spinUntil([&] { return app.transport.count("GET", "reports/dashboard?from=" + iso + "&to=" + iso) > 0; }));
      // "Today" pressed again stays on that day.
      scene.click("report-range-today");
      EXPECT_EQ(scene.text("reportRangeText"), longDay(day));
      scene.click("report-range-yesterday");
      EXPECT_EQ(scene.text("reportRangeText"), longDay(day.addDays(-1)));
      scene.click("reportsTab-printable");
      ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("printableDateText"); }));
      EXPECT_TRUE(scene.text("printableDateText").contains("<b>" + longDay(day) + "</b>"))
          << scene.text("printableDateText").toStdString();
    }
    // A cashier's overview of the day.
    {
      FakeAppServices app;
      app.clock.set(c.now);
      AppUser cashier = staffWith({"reports.daily.read"});
      cashier.role = "cashier";
      signIn(app, cashier);
      QmlScene scene(app.services, "ReportsPage { anchors.fill: parent }", nullptr, {1200, 700});
      ASSERT_TRUE(scene.window);
      ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("overviewRangeText"); }));
      EXPECT_TRUE(scene.text("overviewRangeText").startsWith(longDay(day) + " \u2022"))
          << scene.text("overviewRangeText").toStdString();
    }
  }
}

}  // namespace report_today_views
