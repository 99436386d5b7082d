/*
 * Pure functions that carry a list of tables to a picture on the screen: sizeFor gives each node
 * its size, resolveLayout its place, contentBounds and canvasSize the area around them, and the
 * view functions the scale and shift that show it. No state is kept, so the caller passes layout,
 * bounds, canvas and viewport from one step to the next. Every view function ends in clamped,
 * which holds the limits in one place.
 */
#include "tables/floor_plan.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rv::floorplan {

namespace {
constexpr double kBoxHeight = 162;  // chair row 13, gap 8, body 120, gap 8, chair row 13
constexpr double kLeastWidth = 170;
constexpr double kChairRing = 14.5;  // from the body's edge to the chairs' centres
constexpr double kChairInset = 8;
constexpr double kChairHalfDepth = 6.5;
constexpr double kRoundMargin = 42;
constexpr double kFitMargin = kInset + 40;
}  // namespace

double snap(double v) { return std::round(v / kGrid) * kGrid; }

double roundBodyDiameter(qint64 capacity) {
  // A capacity of 0 or less counts as one seat. The least width rules up to 12 seats, whose ring
  // would give about 162; 13 seats give about 178.
  const double seats = double(std::max<qint64>(1, capacity));
  // Each seat gets 50 units of arc on the ring through the chairs' centres.
  return std::max(kLeastWidth, 2 * (50 * seats / (2 * std::numbers::pi) - kChairInset - kChairHalfDepth));
}

QSizeF sizeFor(const RestaurantTable& table) {
  if (table.isRound()) {
    const double side = roundBodyDiameter(table.capacity) + kRoundMargin;
    return {side, side};
  }
  // Half the seats, rounded up, sit in the longer row: 5 seats make 3 per row and a width of 52 *
  // 3 + 26 = 182, while 4 make 130, raised to 170.
  const qint64 perRow = std::max<qint64>(1, (table.capacity + 1) / 2);
  return {std::max(kLeastWidth, 52.0 * double(perRow) + 26), kBoxHeight};
}

QList<Placed> resolveLayout(const QList<RestaurantTable>& tables, const QHash<QString, QPointF>& overrides) {
  QList<Placed> out;
  QList<const RestaurantTable*> unplaced;
  double lowest = 0;
  for (const RestaurantTable& t : tables) {
    QPointF p;
    if (auto it = overrides.constFind(t.id); it != overrides.cend()) {
      p = *it;
    } else if (t.posX <= 0 && t.posY <= 0) {
      unplaced.append(&t);
      continue;
    } else {
      p = {t.posX, t.posY};
    }
    out.append({t.id, p});
    lowest = std::max(lowest, p.y() + sizeFor(t).height());
  }
  // The automatic rows start on the grid below the lowest placed table: one at y 96 with height
  // 162 ends at 258, and 258 + 48 = 306 snaps to 312.
  double y = lowest == 0 ? kInset : snap(lowest + kInset);
  double x = kInset;
  double rowHeight = 0;
  for (const RestaurantTable* t : unplaced) {
    const QSizeF size = sizeFor(*t);
    // The first test lets a table wider than a whole row stay at the start of its row; without it
    // y would move down before anything was put there.
    if (x > kInset && x + size.width() > kWrapWidth) {
      y = snap(y + rowHeight + kInset);
      x = kInset;
      rowHeight = 0;
    }
    out.append({t->id, {x, y}});
    x = snap(x + size.width() + kInset);
    rowHeight = std::max(rowHeight, size.height());
  }
  // Tables with a place come first and the automatic ones after them, so callers match entries by
  // id, not by index.
  return out;
}

QPointF nextFreePosition(const QList<RestaurantTable>& tables) {
  const QList<Placed> layout = resolveLayout(tables);
  if (layout.isEmpty()) return {kInset, kInset};
  QHash<QString, const RestaurantTable*> byId;
  for (const RestaurantTable& t : tables) byId.insert(t.id, &t);
  double lowest = 0;
  // The layout was made from this same list, so each id is found and the pointer is not null.
  for (const Placed& p : layout) lowest = std::max(lowest, p.position.y() + sizeFor(*byId.value(p.id)).height());
  return {kInset, snap(lowest + kInset)};
}

QRectF contentBounds(const QList<RestaurantTable>& tables, const QList<Placed>& layout) {
  QHash<QString, const RestaurantTable*> byId;
  for (const RestaurantTable& t : tables) byId.insert(t.id, &t);
  QRectF bounds;
  bool first = true;
  for (const Placed& p : layout) {
    const RestaurantTable* t = byId.value(p.id);
    if (!t) continue;
    const QRectF r(p.position, sizeFor(*t));
    bounds = first ? r : bounds.united(r);
    first = false;
  }
  return bounds;
}

QSizeF canvasSize(const QRectF& bounds) {
  return {std::max(2400.0, bounds.right() + kInset + 800), std::max(1600.0, bounds.bottom() + kInset + 600)};
}

double minScale(QSizeF viewport, QSizeF canvas) {
  if (viewport.width() <= 0 || viewport.height() <= 0 || canvas.width() <= 0 || canvas.height() <= 0) return 0.3;
  // The larger ratio is the one that covers both axes: a 1200x900 viewport over a 2400x1600 canvas
  // gives 0.5 and 0.5625, so 0.5625.
  return std::clamp(std::max(viewport.width() / canvas.width(), viewport.height() / canvas.height()), 0.1, 1.0);
}

View clamped(const View& v, QSizeF viewport, QSizeF canvas) {
  const double s = std::clamp(v.scale, minScale(viewport, canvas), kMaxScale);
  // Where the scaled canvas is smaller than the viewport the limit becomes 0, which pins the
  // corner and keeps the lower bound of clamp from passing the upper.
  const double minX = std::min(0.0, viewport.width() - canvas.width() * s);
  const double minY = std::min(0.0, viewport.height() - canvas.height() * s);
  return {s, std::clamp(v.tx, minX, 0.0), std::clamp(v.ty, minY, 0.0)};
}

View zoom(const View& v, double factor, QPointF anchor, QSizeF viewport, QSizeF canvas) {
  const double next = std::clamp(factor * v.scale, minScale(viewport, canvas), kMaxScale);
  // Taken from the limited scale, not from factor: at a zoom limit the ratio is 1 and the view
  // stays still instead of sliding.
  const double ratio = next / v.scale;
  // The point under the anchor stays under it: t' = ratio * (t - anchor) + anchor.
  const View moved{next, ratio * (v.tx - anchor.x()) + anchor.x(), ratio * (v.ty - anchor.y()) + anchor.y()};
  return clamped(moved, viewport, canvas);
}

View zoomAtCentre(const View& v, double factor, QSizeF viewport, QSizeF canvas) {
  return zoom(v, factor, {viewport.width() / 2, viewport.height() / 2}, viewport, canvas);
}

View pan(const View& v, QPointF delta, QSizeF viewport, QSizeF canvas) {
  return clamped({v.scale, v.tx + delta.x(), v.ty + delta.y()}, viewport, canvas);
}

std::optional<View> fitToContent(const QRectF& bounds, QSizeF viewport, QSizeF canvas) {
  if (viewport.width() <= 0 || viewport.height() <= 0) return std::nullopt;
  if (bounds.left() >= bounds.right() || bounds.top() >= bounds.bottom()) return clamped(View{}, viewport, canvas);
  // The margin of 88 is the node layer's inset of 48 plus 40 of free space. Content ending at x
  // 1112 in a viewport 900 wide gives 900 / 1200 = 0.75 if the height allows it.
  const double s = std::clamp(
      std::min(viewport.width() / (bounds.right() + kFitMargin), viewport.height() / (bounds.bottom() + kFitMargin)),
      0.4, 1.0);
  // Clamping can raise the scale to the covering minimum, so a very long plan may still reach past
  // the viewport.
  return clamped(View{s, 0, 0}, viewport, canvas);
}

QPointF dropPosition(QPointF dragged) {
  // The floor of 24 is itself a grid step, so applying it after the snap keeps the result on the
  // grid.
  return {std::max(kLeastDropCoordinate, snap(dragged.x())), std::max(kLeastDropCoordinate, snap(dragged.y()))};
}

QPointF dragPosition(QPointF pointer, QPointF grabOffset) {
  const QPointF p = pointer - grabOffset;
  return {std::max(kLeastDropCoordinate, p.x()), std::max(kLeastDropCoordinate, p.y())};
}

}  // namespace rv::floorplan
