// The floor plan's geometry as case tables: the grid, node sizes, where
// tables land (stored, dragged, automatic), the canvas, and the view's zoom,
// pan, fit and clamping with the numbers a person sees.
#include <gtest/gtest.h>

#include "tables/floor_plan.h"

using namespace rv;
using namespace rv::floorplan;

namespace {

// The id doubles as the table number. With x and y left at 0 a table counts as never placed, so
// the layout chooses its position.
RestaurantTable table(const QString& id, qint64 seats, double x = 0, double y = 0, const QString& shape = "rect") {
  RestaurantTable t;
  t.id = id;
  t.tableNumber = id;
  t.capacity = seats;
  t.posX = x;
  t.posY = y;
  t.shape = shape;
  return t;
}

QString text(QPointF p) { return QString("(%1, %2)").arg(p.x()).arg(p.y()); }
QString text(const View& v) { return QString("scale %1 at (%2, %3)").arg(v.scale, 0, 'f', 4).arg(v.tx, 0, 'f', 2).arg(v.ty, 0, 'f', 2); }

// Compares the three numbers separately and prints the whole view on a failure, because a wrong
// scale tends to shift tx and ty as well. The looser 1e-4 applies to the scale alone.
void expectView(const View& got, const View& want, const char* what) {
  EXPECT_NEAR(got.scale, want.scale, 1e-4) << what << ": " << text(got).toStdString();
  EXPECT_NEAR(got.tx, want.tx, 1e-6) << what << ": " << text(got).toStdString();
  EXPECT_NEAR(got.ty, want.ty, 1e-6) << what << ": " << text(got).toStdString();
}

TEST(FloorPlanGeometry, SnapsToTheNearestGridLineWithHalvesAwayFromZero) {
  // The grid step is 24, so 12 is the first tie: 12 / 24 = 0.5 goes up to 24 while 11.9 falls back
  // to 0. On the negative side -12 goes to -24, not to 0.
  const struct {
    double in, out;
  } cases[] = {{0, 0}, {11.9, 0}, {12, 24}, {35.9, 24}, {36, 48}, {47.5, 48}, {-11.9, 0}, {-12, -24}, {240, 240}};
  for (const auto& c : cases) EXPECT_EQ(snap(c.in), c.out) << c.in;
}

TEST(FloorPlanGeometry, NodeSizesFollowShapeAndSeats) {
  // The box rows agree with 52 per started pair of seats plus 26, at least 170: 5 seats make 3
  // pairs, 3 * 52 + 26 = 182. The round rows agree with 50 * seats / pi + 13, at least 212: 13
  // seats give 219.90, while 12 would give 203.99 and stay at 212.
  const struct {
    const char* shape;
    qint64 seats;
    double width, height;
  } cases[] = {
      {"rect", 0, 170, 162},       {"rect", 4, 170, 162},     {"rect", 5, 182, 162},       {"rectangle", 6, 182, 162},
      {"rect", 8, 234, 162},       {"rect", 30, 806, 162},    {"round", 0, 212, 212},      {"round", 12, 212, 212},
      {"round", 13, 219.90, 219.90}, {"round", 30, 490.46, 490.46}, {"Round", 4, 170, 162},  // only "round" is round
  };
  for (const auto& c : cases) {
    const QSizeF size = sizeFor(table("t", c.seats, 0, 0, c.shape));
    EXPECT_NEAR(size.width(), c.width, 0.01) << c.shape << " " << c.seats;
    EXPECT_NEAR(size.height(), c.height, 0.01) << c.shape << " " << c.seats;
  }
}

TEST(FloorPlanGeometry, NeverPlacedTablesGoInRowsBelowThePlacedOnes) {
  // Eight never-placed 4-seat boxes in an empty section.
  QList<RestaurantTable> eight;
  for (int i = 0; i < 8; ++i) eight << table(QString("T%1").arg(i), 4);
  const QList<Placed> layout = resolveLayout(eight);
  // Each step is the node plus a gap of 48, snapped: 48 + 170 + 48 = 266 becomes 264 across, and
  // 48 + 162 + 48 = 258 becomes 264 down. The sixth table starts the second row.
  const QList<QPointF> expected = {{48, 48}, {264, 48}, {480, 48}, {696, 48}, {912, 48}, {48, 264}, {264, 264}, {480, 264}};
  ASSERT_EQ(layout.size(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(layout[i].position, expected[i]) << i << " " << text(layout[i].position).toStdString();

  // (0, 50) counts as placed; (0, 0) and negative places are automatic, below the lowest placed table.
  const QList<Placed> mixed = resolveLayout({table("placed", 4, 0, 50), table("origin", 4, 0, 0), table("negative", 4, -5, -9)});
  ASSERT_EQ(mixed.size(), 3);
  EXPECT_EQ(mixed[0].id, "placed");
  EXPECT_EQ(mixed[0].position, QPointF(0, 50));
  // The lowest placed table ends at 50 + 162 = 212. With the gap that is 260, which snaps to 264,
  // and both automatic tables share that row.
  EXPECT_EQ(mixed[1].position, QPointF(48, snap(50 + 162 + 48)));  // 264
  EXPECT_EQ(mixed[2].position, QPointF(264, 264));

  // A dragged place wins over the stored one.
  const QList<Placed> dragged = resolveLayout({table("a", 4, 100, 100)}, {{"a", QPointF(300, 420)}});
  EXPECT_EQ(dragged[0].position, QPointF(300, 420));
}

TEST(FloorPlanGeometry, ANewTableGoesBelowTheLowestOneAndTheCanvasGrowsWithTheTables) {
  EXPECT_EQ(nextFreePosition({}), QPointF(48, 48));
  EXPECT_EQ(nextFreePosition({table("a", 4, 48, 48)}), QPointF(48, 264));
  // The lowest bottom edge decides, not the last or the highest table: b ends at 300 + 212 = 512,
  // a at 210. The result is 560 snapped to 552, back in the left column.
  EXPECT_EQ(nextFreePosition({table("a", 4, 48, 48), table("b", 12, 600, 300, "round")}), QPointF(48, snap(300 + 212 + 48)));

  // With no tables the canvas keeps its least size, 2400 by 1600.
  EXPECT_EQ(canvasSize(contentBounds({}, {})), QSizeF(2400, 1600));
  const QList<RestaurantTable> far = {table("a", 4, 2000, 1400)};
  // The far table's right edge is 2000 + 170 = 2170 and its bottom edge 1400 + 162 = 1562. Both
  // sums exceed the least size, giving 3018 by 2210.
  EXPECT_EQ(canvasSize(contentBounds(far, resolveLayout(far))), QSizeF(2170 + 48 + 800, 1562 + 48 + 600));
}

TEST(FloorPlanView, ZoomPanFitAndClampingKeepTheCanvasInTheViewport) {
  const QSizeF viewport(1000, 700);
  const QSizeF canvas(2400, 1600);
  // The scale at which the canvas just covers the viewport, within [0.1, 1].
  EXPECT_NEAR(minScale(viewport, canvas), 0.4375, 1e-9);
  // A viewport without width has no usable ratio, so a fixed 0.3 comes back. Below, 100 / 1600 =
  // 0.0625 is raised to 0.1.
  EXPECT_EQ(minScale({0, 700}, canvas), 0.3);
  EXPECT_EQ(minScale({5000, 4000}, canvas), 1.0);  // a window larger than the canvas: never below 1
  EXPECT_EQ(minScale({100, 100}, canvas), 0.1);

  // A canvas point c is drawn at c * scale + translation. Zooming 1.2 about the centre (500, 350)
  // gives 500 - 500 * 1.2 = -100 and 350 - 350 * 1.2 = -70. The far limit is viewport minus scaled
  // canvas: 1000 - 2400 = -1400 at scale 1, and 1000 - 4800 = -3800 at scale 2.
  const struct {
    const char* what;
    View from;
    double factor;  // 0: pan by (dx, dy) instead
    QPointF pan;
    View want;
  } cases[] = {
      {"zoom in about the centre", {}, 1.2, {}, {1.2, -100, -70}},
      {"zoom in stops at 2.5", {2.4, 0, 0}, 1.2, {}, {2.5, -500 * (2.5 / 2.4 - 1), -350 * (2.5 / 2.4 - 1)}},
      {"zoom out from 1 about the centre keeps the corner", {}, 1 / 1.2, {}, {1 / 1.2, 0, 0}},
      {"zoom out never below the least scale", {0.45, -10, -10}, 1 / 1.2, {}, {0.4375, 0, 0}},
      {"pan within the canvas", {}, 0, {-300, -200}, {1, -300, -200}},
      {"pan past the near edges stops at the corner", {}, 0, {50, 80}, {1, 0, 0}},
      {"pan past the far edges stops there", {}, 0, {-5000, -5000}, {1, -1400, -900}},
      {"at scale 2 the far edge moves out", {2, 0, 0}, 0, {-9000, -9000}, {2, -3800, -2500}},
  };
  for (const auto& c : cases) {
    const View got = c.factor != 0 ? zoomAtCentre(c.from, c.factor, viewport, canvas) : pan(c.from, c.pan, viewport, canvas);
    expectView(got, c.want, c.what);
  }
  // A scale set out of range comes back inside it, and the translation with it.
  expectView(clamped({3.0, 10, -99999}, viewport, canvas), {2.5, 0, 700 - 1600 * 2.5}, "clamped from 3");
  expectView(clamped({0.2, 0, 0}, viewport, canvas), {0.4375, 0, 0}, "clamped from 0.2");
  // Zooming about a point keeps that point of the canvas under the pointer.
  const View wheel = zoom({1, -300, -200}, 1.2, {400, 300}, viewport, canvas);
  EXPECT_NEAR((400 - wheel.tx) / wheel.scale, (400 + 300) / 1.0, 1e-9);
  EXPECT_NEAR((300 - wheel.ty) / wheel.scale, (300 + 200) / 1.0, 1e-9);
}

TEST(FloorPlanView, FitShowsEveryTableFromTheCorner) {
  // The extent is measured from the canvas corner: 48 + 952 = 1000, plus 88, gives 1000 / 1088. In
  // the row 3000 wide, 1600 / 3088 is about 0.52, but a canvas 1600 high in a view of 1000 needs
  // 0.625, and the larger scale wins.
  const struct {
    const char* what;
    QRectF bounds;
    QSizeF viewport;
    std::optional<View> want;
  } cases[] = {
      {"no tables: scale 1 at the corner", {}, {1000, 700}, View{1, 0, 0}},
      {"small content: at most 1", {48, 48, 300, 200}, {1000, 700}, View{1, 0, 0}},
      {"content wider than the view", {48, 48, 952, 552}, {1000, 700}, View{1000.0 / 1088, 0, 0}},
      {"huge content: at least 0.4", {0, 0, 4000, 3000}, {1000, 700}, View{0.4, 0, 0}},
      {"the least scale raises a fit below it", {0, 0, 3000, 200}, {1600, 1000}, View{0.625, 0, 0}},
      {"no viewport yet: nothing", {0, 0, 500, 500}, {0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = fitToContent(c.bounds, c.viewport, canvasSize(c.bounds));
    // Has to stop the test on a mismatch, since the next line dereferences both optionals.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
    if (got) expectView(*got, *c.want, c.what);
  }
}

TEST(FloorPlanGeometry, DragsFollowThePointerAndDropsLandOnTheGrid) {
  // Snapping comes with a lower limit of 24: 10 snaps to 0 and -30 to -24, and both end at 24.
  // There is no upper limit here, so 9000, which is 375 * 24, stays.
  const struct {
    QPointF at, want;
  } drops[] = {{{10, -30}, {24, 24}}, {{35.9, 36}, {24, 48}}, {{250, 131}, {240, 120}}, {{-500, 9000}, {24, 9000}}};
  for (const auto& c : drops) EXPECT_EQ(dropPosition(c.at), c.want) << text(c.at).toStdString();
  // While moving: no snapping, at least 24 on each axis.
  EXPECT_EQ(dragPosition({130.5, 77.25}, {20, 10}), QPointF(110.5, 67.25));
  // The second argument is where inside the node it was grabbed: 10 - 20 = -10 and 5 - 10 = -5,
  // both raised to 24.
  EXPECT_EQ(dragPosition({10, 5}, {20, 10}), QPointF(24, 24));
}

}  // namespace
