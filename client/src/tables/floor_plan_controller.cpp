/*
 * Holds the tables, orders, drag state and view of the floor plan, and turns them into node rows
 * for the views. Every change of tables, hold or dragged place ends in rebuild, which lays the
 * tables out, derives bounds and canvas, sends on the rows that differ and then limits the view to
 * the new canvas. Pan, zoom and viewport changes skip the rebuild and go through setView. A drag
 * runs from dragStart through dragMove to dragEnd, writing to overrides_ and announcing the final
 * place with tableMoved. The dot grid at the end paints the background for the same
 * transformation.
 */
#include "tables/floor_plan_controller.h"

#include <QDateTime>
#include <QPainter>
#include <QVariantMap>

#include <cmath>
#include <numbers>

#include "tables/table_presentation.h"
#include "theme/theme.h"

namespace rv {

namespace {

// These repeat measures that floorplan::sizeFor builds into its sizes: 13 + 8 + 120 + 8 + 13 is
// its box height of 162, and 14.5 its chair ring. Change both sides together, or the chairs no
// longer line up with their node.
constexpr double kChairWidth = 38;
constexpr double kChairDepth = 13;
constexpr double kChairGap = 14;
constexpr double kRowGap = 8;
constexpr double kBoxBody = 120;
constexpr double kRingOffset = 14.5;

// Takes the chair's centre but stores the top-left corner of the unturned chair, so the rotation,
// in degrees, has to be applied about the centre.
QVariantMap chair(double centreX, double centreY, double rotation) {
  return {{QStringLiteral("x"), centreX - kChairWidth / 2},
          {QStringLiteral("y"), centreY - kChairDepth / 2},
          {QStringLiteral("width"), kChairWidth},
          {QStringLiteral("height"), kChairDepth},
          {QStringLiteral("rotation"), rotation}};
}

// A row of chairs centred across the node, `top` from the node's top.
void chairRow(QVariantList& out, qint64 count, double nodeWidth, double top) {
  // Three chairs span 38 * 3 + 14 * 2 = 142, so in a node 182 wide the row starts at 20.
  const double span = kChairWidth * double(count) + kChairGap * double(std::max<qint64>(0, count - 1));
  double x = (nodeWidth - span) / 2;
  for (qint64 i = 0; i < count; ++i, x += kChairWidth + kChairGap)
    out.append(chair(x + kChairWidth / 2, top + kChairDepth / 2, 0));
}

}  // namespace

FloorPlanController::FloorPlanController(QObject* parent) : QObject(parent), nodes_(this) {}

void FloorPlanController::setInputs(QList<RestaurantTable> tables, QList<TableOrder> orders, bool editMode) {
  tables_ = std::move(tables);
  orders_ = std::move(orders);
  // The hold ends before the loop below, so that on leaving edit mode the held table's dragged
  // place is erased with the others.
  if (editMode_ && !editMode) held_.reset();
  editMode_ = editMode;
  // Stored places take over again, but the table in the hand stays where the pointer holds it.
  for (auto it = overrides_.begin(); it != overrides_.end();) {
    if (held_ && it.key() == *held_) ++it;
    else it = overrides_.erase(it);
  }
  // A held table may have left the list. Its leftover override has no effect, because
  // resolveLayout looks up listed tables only.
  if (held_ && !table(*held_)) held_.reset();
  rebuild();
}

// Keeps the tables and their rows but opens the initial fit again, so the next rebuild with a
// sized viewport, or the next new viewport size, fits the content.
void FloorPlanController::reset() {
  overrides_.clear();
  held_.reset();
  grabOffset_ = {};
  initialFitDone_ = false;
  view_ = {};
  emit viewChanged();
}

// The pointer leads into tables_ and is valid only until setInputs replaces that list.
const RestaurantTable* FloorPlanController::table(const QString& id) const {
  for (const RestaurantTable& t : tables_)
    if (t.id == id) return &t;
  return nullptr;
}

// Reads the rows as last built, so it also finds automatic places that neither the table nor
// overrides_ holds.
std::optional<QPointF> FloorPlanController::positionOf(const QString& id) const {
  for (const FloorNodeRow& n : nodes_.records())
    if (n.id == id) return QPointF(n.x, n.y);
  return std::nullopt;
}

void FloorPlanController::rebuild() {
  const QList<floorplan::Placed> layout = floorplan::resolveLayout(tables_, overrides_);
  bounds_ = floorplan::contentBounds(tables_, layout);
  canvas_ = floorplan::canvasSize(bounds_);
  QHash<QString, QList<TableOrder>> active;
  // Orders without a table and those no longer active are left out here; below, each table's
  // orders are put oldest first, with equal times kept in the order they came.
  for (const TableOrder& o : orders_)
    if (o.tableId && o.status == TableOrderStatus::active) active[*o.tableId].append(o);
  for (auto& list : active)
    std::stable_sort(list.begin(), list.end(), [](const TableOrder& a, const TableOrder& b) { return a.createdAt < b.createdAt; });
  QHash<QString, QPointF> placeOf;
  for (const floorplan::Placed& p : layout) placeOf.insert(p.id, p.position);
  // Read once, so that all nodes of one rebuild measure time from the same moment.
  const qint64 now = nowMs();

  QList<FloorNodeRow> rows;
  rows.reserve(tables_.size());
  for (const RestaurantTable& t : tables_) {
    const QList<TableOrder> orders = active.value(t.id);
    const TableShownState state = tableShownState(t, orders);
    const TablePalette palette = tablePalette(state);
    const TableNodeText text = tableNodeText(t, orders, editMode_, now);
    const QSizeF size = floorplan::sizeFor(t);
    FloorNodeRow row;
    row.id = t.id;
    row.x = placeOf.value(t.id).x();
    row.y = placeOf.value(t.id).y();
    row.width = size.width();
    row.height = size.height();
    row.round = t.isRound();
    if (row.round) {
      const double d = floorplan::roundBodyDiameter(t.capacity);
      row.bodyX = row.bodyY = (size.width() - d) / 2;
      row.bodyWidth = row.bodyHeight = d;
      const double ring = d / 2 + kRingOffset;
      for (qint64 i = 0; i < t.capacity; ++i) {
        // Chair 0 sits at the top and the rest follow clockwise: with 4 seats the turns are 0, 90,
        // 180 and 270, and taking off 90 degrees makes turn 0 point up, since y grows downwards.
        // With no seats the loop does not run, so nothing is divided by zero.
        const double turn = 360.0 * double(i) / double(t.capacity);
        const double angle = (turn - 90) * std::numbers::pi / 180;
        row.chairs.append(chair(size.width() / 2 + ring * std::cos(angle), size.height() / 2 + ring * std::sin(angle), turn));
      }
    } else {
      row.bodyX = 0;
      row.bodyY = kChairDepth + kRowGap;
      row.bodyWidth = size.width();
      row.bodyHeight = kBoxBody;
      // An odd seat goes to the upper row: 5 seats give 3 above and 2 below. A negative capacity
      // is taken as 0 and gives no chairs.
      chairRow(row.chairs, (std::max<qint64>(0, t.capacity) + 1) / 2, size.width(), 0);
      chairRow(row.chairs, std::max<qint64>(0, t.capacity) / 2, size.width(), row.bodyY + kBoxBody + kRowGap);
    }
    row.number = t.tableNumber;
    row.badge = text.badge;
    row.mainLine = text.mainLine;
    row.detailLine = text.detailLine;
    row.showsAmount = text.showsAmount;
    row.amount = text.amount;
    row.state = int(state);
    row.fillColor = palette.fill;
    row.borderColor = palette.border;
    row.numberColor = palette.number;
    row.textColor = palette.text;
    row.chairColor = palette.chair;
    row.badgeColor = palette.badge;
    row.badgeTextColor = palette.badgeText;
    row.held = held_ && *held_ == t.id;
    rows.append(row);
  }
  // Only the rows that differ are sent to the views, each with the properties that differ: a
  // status refresh or a drag step changes a few nodes, and in a node told of a change every
  // binding that reads a changed property is redone (the chairs, when told, are made anew).
  const QList<FloorNodeRow>& shown = nodes_.records();
  // Rows are updated in place only while the same ids stand in the same order; a table added,
  // removed or moved within the list replaces all records.
  bool sameRows = shown.size() == rows.size();
  for (int i = 0; sameRows && i < rows.size(); ++i) sameRows = shown[i].id == rows[i].id;
  if (sameRows) {
    for (int i = 0; i < rows.size(); ++i)
      if (!(shown[i] == rows[i])) nodes_.updateAt(i, rows[i]);
  } else {
    nodes_.setRecords(rows);
  }

  summary_.clear();
  for (const TableSummaryChip& c : tableSummary(tables_, orders_)) {
    const TablePalette palette = tablePalette(c.state);
    summary_.append(QVariantMap{{QStringLiteral("text"), c.text},
                                {QStringLiteral("count"), c.count},
                                {QStringLiteral("fill"), palette.fill},
                                {QStringLiteral("border"), palette.border}});
  }
  // A grown or shrunk canvas may put the view past its edges.
  setView(floorplan::clamped(view_, viewport_, canvas_));
  emit contentChanged();
  // Fits once, as soon as a rebuild finds a sized viewport and setViewport has not done so
  // already. Later refreshes then leave the person's pan and zoom alone.
  if (!initialFitDone_ && viewport_.width() > 0 && viewport_.height() > 0) {
    initialFitDone_ = true;
    fitAll();
  }
}

void FloorPlanController::setView(const floorplan::View& v) {
  // An unchanged view sends no signal, so a rebuild at every drag step does not redo the bindings
  // on the view.
  if (v == view_) return;
  view_ = v;
  emit viewChanged();
}

void FloorPlanController::setViewport(double width, double height) {
  const QSizeF next(width, height);
  if (next == viewport_) return;
  viewport_ = next;
  setView(floorplan::clamped(view_, viewport_, canvas_));
  if (!initialFitDone_ && width > 0 && height > 0) {
    initialFitDone_ = true;
    fitAll();
  }
}

void FloorPlanController::zoomIn() { setView(floorplan::zoomAtCentre(view_, floorplan::kZoomStep, viewport_, canvas_)); }
void FloorPlanController::zoomOut() {
  setView(floorplan::zoomAtCentre(view_, 1 / floorplan::kZoomStep, viewport_, canvas_));
}

void FloorPlanController::fitAll() {
  if (auto v = floorplan::fitToContent(bounds_, viewport_, canvas_)) setView(*v);
}

void FloorPlanController::panBy(double dx, double dy) {
  // While a table is held the pointer's travel belongs to it; moving the plan as well would shift
  // the table under the pointer.
  if (held_) return;
  setView(floorplan::pan(view_, {dx, dy}, viewport_, canvas_));
}

void FloorPlanController::wheelZoom(double steps, double x, double y) {
  if (held_ || steps == 0) return;
  // Steps multiply: 2 steps zoom by 1.44 and -1 divides by 1.2, so equal turns back and forth
  // cancel out unless a limit is met.
  setView(floorplan::zoom(view_, std::pow(floorplan::kZoomStep, steps), {x, y}, viewport_, canvas_));
}

void FloorPlanController::press(const QString& id) {
  if (!editMode_ || !table(id)) return;
  held_ = id;
  rebuild();
}

void FloorPlanController::cancelHold() {
  if (!held_) return;
  held_.reset();
  rebuild();
}

void FloorPlanController::dragStart(const QString& id, double x, double y) {
  if (!editMode_ || !table(id)) return;
  held_ = id;
  const QPointF current = positionOf(id).value_or(QPointF());
  // Keeps the point where the table was gripped: a node at (96, 48) gripped at (110, 60) gives
  // (14, 12), and a pointer at (150, 100) then puts the node at (136, 88). The pointer must be in
  // the same table coordinates as the rows.
  grabOffset_ = QPointF(x, y) - current;
  rebuild();
}

void FloorPlanController::dragMove(const QString& id, double x, double y) {
  if (!held_ || *held_ != id) return;
  overrides_[id] = floorplan::dragPosition({x, y}, grabOffset_);
  rebuild();
}

void FloorPlanController::dragEnd(const QString& id) {
  if (!held_ || *held_ != id) return;
  const RestaurantTable* t = table(id);
  // If no dragMove came, there may be no override, and the place on show is used instead.
  const QPointF dragged = overrides_.value(id, positionOf(id).value_or(QPointF()));
  const QPointF snapped = floorplan::dropPosition(dragged);
  // The snapped place stays as an override after the hold ends, so the table does not jump back
  // before setInputs brings the stored places again.
  overrides_[id] = snapped;
  held_.reset();
  // Compared with the stored place, not with where the drag began. A table never placed always
  // counts as moved, since a snapped place is at least 24 on each axis.
  const bool moved = t && (snapped.x() != t->posX || snapped.y() != t->posY);
  rebuild();
  // Sent last, when the hold is cleared and the rows are rebuilt, so a listener may call setInputs
  // at once; t is not used after this point.
  if (moved) emit tableMoved(id, snapped.x(), snapped.y());
}

void FloorPlanController::tap(const QString& id) {
  // A press may have taken hold of the table, so the hold is released before the tap is announced.
  cancelHold();
  if (table(id)) emit tableTapped(id);
}

FloorDotGrid::FloorDotGrid(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void FloorDotGrid::paint(QPainter* painter) {
  constexpr double kStep = floorplan::kGrid;
  constexpr double kDot = 2.2;
  // The scale is a divisor below, so zero must not get past this line.
  if (viewScale_ <= 0) return;
  const QColor colour = Theme::floorDot();
  const double dot = kDot * viewScale_;
  // Only the grid points that fall inside this item, in plan units.
  const double firstX = std::max(kStep, std::ceil((-viewX_ / viewScale_) / kStep) * kStep);
  const double firstY = std::max(kStep, std::ceil((-viewY_ / viewScale_) / kStep) * kStep);
  // The extra step takes in a dot whose centre lies just past the far edge but whose near half
  // still shows.
  const double lastX = std::min(canvasWidth_, (width() - viewX_) / viewScale_ + kStep);
  const double lastY = std::min(canvasHeight_, (height() - viewY_) / viewScale_ + kStep);
  for (double x = firstX; x < lastX; x += kStep)
    for (double y = firstY; y < lastY; y += kStep)
      painter->fillRect(QRectF(x * viewScale_ + viewX_ - dot / 2, y * viewScale_ + viewY_ - dot / 2, dot, dot), colour);
}

void FloorDotGrid::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  // The picture depends on the item's size, not on its position, so a mere move needs no repaint.
  if (newGeometry.size() != oldGeometry.size()) update();
}

}  // namespace rv
