// The month picker and the date-range picker as staff use them: chevrons and
// cells pressed in the dialog, the bounds greying out what lies outside, and
// the answer the screen that asked gets back.
#include <gtest/gtest.h>

#include <QDate>

#include "fake_transport.h"
#include "layout_faults.h"
#include "qml_scene.h"
#include "test_support.h"
#include "ui/date_pickers.h"

using namespace rv;
using namespace rv::test;

namespace {

// The dialog's frame around one of its items.
QQuickItem* popupOf(QQuickItem* item) {
  while (item && !item->inherits("QQuickPopupItem")) item = item->parentItem();
  return item;
}

bool enabled(const QmlScene& scene, const QString& name) {
  QQuickItem* i = scene.item(name);
  return i && i->isEnabled();
}

TEST(DatePickers, TheMonthPickerKeepsToItsBoundsAndAnswersTheFirstOfTheMonth) {
  FakeAppServices app;
  QmlScene scene(app);
  ASSERT_TRUE(scene.window);
  // First date in March 2020, last in August 2026, opened on May 2026.
  Task<std::optional<QDate>> picking = showMonthPicker(app.ui, QDate(2020, 3, 15), QDate(2026, 5, 10), QDate(2026, 8, 20));
  ASSERT_TRUE(scene.waitItem("monthCell-1"));
  EXPECT_EQ(scene.text("monthPickerYear"), "2026");
  EXPECT_EQ(scene.text("monthCell-5"), "May");
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(enabled(scene, QStringLiteral("monthCell-%1").arg(m)), m <= 8) << m;
  EXPECT_FALSE(enabled(scene, "monthPickerNext"));
  EXPECT_TRUE(enabled(scene, "monthPickerPrevious"));
  scene.screenshot("month_picker.png");
  QQuickItem* dialog = popupOf(scene.item("monthPickerYear"));
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->width(), 320);

  // Back to 2020: the chevron stops there, January and February are greyed.
  for (int i = 0; i < 7; ++i) scene.click("monthPickerPrevious");
  EXPECT_EQ(scene.text("monthPickerYear"), "2020");
  EXPECT_FALSE(enabled(scene, "monthPickerPrevious"));
  EXPECT_FALSE(enabled(scene, "monthCell-1"));
  EXPECT_FALSE(enabled(scene, "monthCell-2"));
  EXPECT_TRUE(enabled(scene, "monthCell-3"));
  EXPECT_TRUE(enabled(scene, "monthCell-12"));
  scene.click("monthCell-4");
  EXPECT_EQ(await(picking, 10000), QDate(2020, 4, 1));
  EXPECT_EQ(app.ui.dialogCount(), 0);

  // Cancel answers nothing; a new picker starts again from the initial year.
  picking = showMonthPicker(app.ui, QDate(2020, 3, 15), QDate(2026, 5, 10), QDate(2026, 8, 20));
  ASSERT_TRUE(scene.waitItem("monthPickerCancel"));
  EXPECT_EQ(scene.text("monthPickerYear"), "2026");
  scene.click("monthPickerCancel");
  EXPECT_EQ(await(picking, 10000), std::nullopt);
}

TEST(DatePickers, TheDateRangePickerTakesTwoTapsWithinItsBounds) {
  FakeAppServices app;
  QmlScene scene(app);
  ASSERT_TRUE(scene.window);
  Task<std::optional<DateRange>> picking = showDateRangeDialog(
      app.ui, QDate(2026, 1, 1), {QDate(2026, 3, 2), QDate(2026, 3, 5)}, QDate(2026, 3, 20), "Sales period");
  ASSERT_TRUE(scene.waitItem("day-2026-3-10"));
  EXPECT_EQ(scene.text("dateRangeMonth"), "March 2026");
  EXPECT_EQ(scene.text("dateRangeText"), QString::fromUtf8("2 Mar 2026 \u2013 5 Mar 2026"));
  EXPECT_FALSE(enabled(scene, "dateRangeNext"));  // March holds the last day
  EXPECT_FALSE(enabled(scene, "day-2026-3-21"));
  EXPECT_TRUE(enabled(scene, "dateRangeSave"));
  QQuickItem* dialog = popupOf(scene.item("dateRangeText"));
  ASSERT_TRUE(dialog);
  EXPECT_LE(dialog->width(), 420);
  EXPECT_LE(dialog->height(), 600);

  // A new start, a tap before it starts again, then the end.
  scene.click("day-2026-3-10");
  EXPECT_EQ(scene.text("dateRangeText"), "10 Mar 2026 \u2013 End date");
  EXPECT_FALSE(enabled(scene, "dateRangeSave"));
  scene.click("day-2026-3-8");
  scene.click("day-2026-3-12");
  EXPECT_EQ(scene.text("dateRangeText"), QString::fromUtf8("8 Mar 2026 \u2013 12 Mar 2026"));
  scene.screenshot("date_range_picker.png");
  const QStringList faults = layout::layoutFaults(dialog);
  EXPECT_TRUE(faults.isEmpty()) << faults.join("\n  ").toStdString();

  // Back to January: the first month allowed.
  scene.click("dateRangePrevious");
  scene.click("dateRangePrevious");
  EXPECT_EQ(scene.text("dateRangeMonth"), "January 2026");
  EXPECT_FALSE(enabled(scene, "dateRangePrevious"));
  scene.click("dateRangeSave");
  const std::optional<DateRange> range = await(picking, 10000);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->start, QDate(2026, 3, 8));
  EXPECT_EQ(range->end, QDate(2026, 3, 12));

  picking = showDateRangeDialog(app.ui, QDate(2026, 1, 1), {QDate(2026, 3, 2), QDate(2026, 3, 5)}, QDate(2026, 3, 20));
  ASSERT_TRUE(scene.waitItem("dateRangeCancel"));
  scene.click("dateRangeCancel");
  EXPECT_EQ(await(picking, 10000), std::nullopt);
}

}  // namespace
