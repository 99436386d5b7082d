#pragma once
// The floor plan's geometry, free of any view: node sizes by shape and seats,
// the 24-unit grid, where each table sits (its stored place, a place it was
// dragged to, or an automatic place below every placed table), the canvas
// that holds them, and the pan-and-zoom transformation with its limits.
//
// Coordinates are logical units at zoom 1. A table's position is the top-left
// corner of its node in table coordinates, whose origin lies 48 units right of
// and below the canvas's own corner (the node layer is inset by 48), so a
// snapped corner sits on a dot of the grid.
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

#include "models/dining.h"

namespace rv::floorplan {

constexpr double kGrid = 24;
constexpr double kInset = 48;            // the node layer's inset inside the canvas
constexpr double kMaxScale = 2.5;
constexpr double kZoomStep = 1.2;         // "Zoom in"; "Zoom out" divides by it
constexpr double kWrapWidth = 1200;       // automatic placement starts a new row past this
constexpr double kLeastDropCoordinate = 24;

// The nearest multiple of 24; a half rounds away from zero (36 gives 48).
double snap(double v);

// A node's size: a box with a chair row above and below, or a circle with chairs around it.
QSizeF sizeFor(const RestaurantTable& table);
// The diameter of a round table's body.
double roundBodyDiameter(qint64 capacity);

struct Placed {
  QString id;
  QPointF position;
};
// Where every table of the list sits, in list order: a dragged place wins over
// the stored one; a table whose x and y are both 0 or less was never placed and
// is put in rows below every placed table, starting a new row past 1200 units.
QList<Placed> resolveLayout(const QList<RestaurantTable>& tables, const QHash<QString, QPointF>& overrides = {});
// Where a new table of the section goes: (48, 48) in an empty section, else at
// x 48 on the grid 48 units below the lowest table.
QPointF nextFreePosition(const QList<RestaurantTable>& tables);
// The union of the nodes' rectangles; the zero rectangle when there are none.
QRectF contentBounds(const QList<RestaurantTable>& tables, const QList<Placed>& layout);
// At least 2400 x 1600, and 800 right and 600 below the content past the inset.
QSizeF canvasSize(const QRectF& bounds);

// The view transformation: a point p of the canvas shows at scale * p + (tx, ty) in the viewport.
struct View {
  double scale = 1;
  double tx = 0;
  double ty = 0;
  bool operator==(const View&) const = default;
};

// The scale at which the canvas just covers the viewport, within [0.1, 1]; 0.3 while a size is not positive.
double minScale(QSizeF viewport, QSizeF canvas);
// Scale within [minScale, 2.5]; the canvas's corner never comes inside the
// viewport and its far edges never do while it is larger than the viewport.
View clamped(const View& v, QSizeF viewport, QSizeF canvas);
// Zooms by `factor` about `anchor` (a viewport point; the viewport's centre for the buttons).
View zoom(const View& v, double factor, QPointF anchor, QSizeF viewport, QSizeF canvas);
View zoomAtCentre(const View& v, double factor, QSizeF viewport, QSizeF canvas);
// Moves the view by a pointer's travel, within the canvas's edges.
View pan(const View& v, QPointF delta, QSizeF viewport, QSizeF canvas);
// Every table in sight from the corner: scale min(vw / (right + 88), vh / (bottom + 88))
// within [0.4, 1] with no translation; the identity for no tables; none while the
// viewport has no size.
std::optional<View> fitToContent(const QRectF& bounds, QSizeF viewport, QSizeF canvas);

// Where a drag ends: the dragged place snapped to the grid, at least 24 on each axis.
QPointF dropPosition(QPointF dragged);
// Where a node follows the pointer while dragged: at least 24 on each axis, not snapped.
QPointF dragPosition(QPointF pointer, QPointF grabOffset);

}  // namespace rv::floorplan
