// The shift summary at 1200x700 with long closing notes scrolls; turned by the
// wheel, its scroll bar shows beside the rows, and no right-aligned figure's
// painted text lies under it (it hid their last character).
#include <gtest/gtest.h>

#include "fake_transport.h"
#include "models/shift.h"
#include "qml_scene.h"
#include "seen.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

// Opens the summary of a closed shift, scrolls it by one wheel notch, then compares rectangles in
// scene coordinates: the vertical bar's against the painted part of each cash figure still in
// view.
TEST(ShiftSummaryLook, TheScrollBarOfAScrollingSummaryLeavesItsFiguresWhole) {
  TempAppData data;
  FakeAppServices app;
  QmlScene scene(app.services, {}, nullptr, QSize(1200, 700));
  ASSERT_TRUE(scene.window);
  ShiftModel closed;
  closed.id = "sh1";
  closed.staffName = "Chloe Cashier";
  closed.openedAt = QDateTime(QDate(2026, 12, 15), QTime(7, 30));
  closed.closedAt = QDateTime(QDate(2026, 12, 15), QTime(19, 5));
  closed.openingCash = 10000;
  closed.expectedCash = 1234567;
  closed.closingCash = 1234000;
  // Counted minus expected cash: 1234000 - 1234567 = -567. The amounts are whole hundredths, so
  // this is -5.67.
  closed.difference = -567;
  closed.totalSales = 9876543;
  closed.totalCardPayments = 8642000;
  QStringList notes;
  for (int i = 1; i <= 14; ++i) notes << QStringLiteral("Note %1: the drawer was counted twice and the float kept apart.").arg(i);
  closed.closingNotes = notes.join("\n");
  app.ui.openDialog("ShiftSummaryDialog", {{"shift", QVariant::fromValue(closed)}});
  ASSERT_TRUE(scene.waitItem("summary-Expected Cash", 60000));
  QQuickItem* row = scene.item("summary-Expected Cash");
  QmlScene::waitDialogOpened(row);
  QQuickItem* view = seen::scrollingParent(row);
  ASSERT_TRUE(view);
  QQuickItem* scroller = view->parentItem();
  QQuickItem* bar = nullptr;
  for (QQuickItem* child : scroller->childItems())
    if (child->inherits("QQuickScrollBar") && child->property("orientation").toInt() == Qt::Vertical) bar = child;
  ASSERT_TRUE(bar);
  // A scroll bar's size is the fraction of the content in view; at 1.0 everything fits, and the
  // wheel below would move nothing.
  ASSERT_LT(bar->property("size").toReal(), 1.0) << "the summary does not scroll at 1200x700";
  const QPointF middle = view->mapToScene(QPointF(view->width() / 2, view->height() / 2));
  seen::sendWheel(scene.window, middle, -120);
  // The bar must be active and the content moved before anything is measured, since the rectangles
  // below hold only for that scrolled position.
  ASSERT_TRUE(spinUntil([&] { return bar->property("active").toBool() && bar->property("position").toReal() > 0; }));
  const QRectF barRect = seen::sceneRect(bar);
  QStringList covered;
  int figures = 0;
  for (const char* label : {"Opening Cash", "Cash In", "Cash Out", "Expected Cash", "Counted Cash", "Difference"}) {
    QQuickItem* line = scene.item(QStringLiteral("summary-%1").arg(label));
    ASSERT_TRUE(line) << label;
    // The line's label is a text item too, so the figure is picked out by matching the row's own
    // value.
    const QString value = line->property("row").toMap()["value"].toString();
    for (QQuickItem* text : line->childItems()) {
      if (!text->inherits("QQuickText") || text->property("text").toString() != value) continue;
      const qreal painted = text->property("contentWidth").toReal();
      // Right-aligned text is painted at the end of its item: with width 200 and contentWidth 80
      // it covers 120 to 200. Intersecting with the view drops what is scrolled out.
      const QRectF shown = text->mapRectToScene(QRectF(text->width() - painted, 0, painted, text->height())) &
                           seen::clippedRect(view);
      if (shown.isEmpty()) continue;
      ++figures;
      if (shown.intersects(barRect)) covered << value;
    }
  }
  // Without this, a run that matched no figures would leave the covered list empty and pass; at
  // least three must have been compared.
  EXPECT_GT(figures, 2);
  EXPECT_TRUE(covered.isEmpty()) << "under the scroll bar: " << covered.join(", ").toStdString();
  scene.screenshot("shift_summary_scrolling.png");
}
