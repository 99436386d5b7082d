#pragma once
// The floor plan of one section: the nodes of its tables (place, size,
// chairs, colours and words by state), the status summary, and the view's
// pan and zoom. In edit mode a table is dragged: it follows the pointer
// unsnapped and lands on the 24-unit grid; a drop on a new place is reported
// through `tableMoved` (the host stores it), a drop on the stored place
// reports nothing. A tap is reported through `tableTapped` in both modes.
//
// The host gives it new tables and orders whenever its lists change; each
// new set drops every dragged place but that of the table being held, so
// stored places take over again. `reset` starts afresh for another section.
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QVariantList>

#include <functional>
#include <optional>

#include "models/dining.h"
#include "tables/floor_plan.h"
#include "ui/record_list_model.h"

namespace rv {

struct FloorNodeRow {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(double x MEMBER x)
  Q_PROPERTY(double y MEMBER y)
  Q_PROPERTY(double width MEMBER width)
  Q_PROPERTY(double height MEMBER height)
  Q_PROPERTY(bool round MEMBER round)
  Q_PROPERTY(double bodyX MEMBER bodyX)
  Q_PROPERTY(double bodyY MEMBER bodyY)
  Q_PROPERTY(double bodyWidth MEMBER bodyWidth)
  Q_PROPERTY(double bodyHeight MEMBER bodyHeight)
  Q_PROPERTY(QVariantList chairs MEMBER chairs)
  Q_PROPERTY(QString number MEMBER number)
  Q_PROPERTY(QString badge MEMBER badge)
  Q_PROPERTY(QString mainLine MEMBER mainLine)
  Q_PROPERTY(QString detailLine MEMBER detailLine)
  Q_PROPERTY(bool showsAmount MEMBER showsAmount)
  Q_PROPERTY(qint64 amount MEMBER amount)
  Q_PROPERTY(int state MEMBER state)
  Q_PROPERTY(QColor fillColor MEMBER fillColor)
  Q_PROPERTY(QColor borderColor MEMBER borderColor)
  Q_PROPERTY(QColor numberColor MEMBER numberColor)
  Q_PROPERTY(QColor textColor MEMBER textColor)
  Q_PROPERTY(QColor chairColor MEMBER chairColor)
  Q_PROPERTY(QColor badgeColor MEMBER badgeColor)
  Q_PROPERTY(QColor badgeTextColor MEMBER badgeTextColor)
  Q_PROPERTY(bool held MEMBER held)
 public:
  QString id;
  double x = 0, y = 0, width = 0, height = 0;
  bool round = false;
  double bodyX = 0, bodyY = 0, bodyWidth = 0, bodyHeight = 0;
  QVariantList chairs;  // {x, y, width, height, rotation} in the node
  QString number, badge, mainLine, detailLine;
  bool showsAmount = false;
  qint64 amount = 0;
  int state = 0;  // TableShownState
  QColor fillColor, borderColor, numberColor, textColor, chairColor, badgeColor, badgeTextColor;
  bool held = false;
  bool operator==(const FloorNodeRow&) const = default;
};

class FloorPlanController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the tables page")
  Q_PROPERTY(QAbstractListModel* nodes READ nodes CONSTANT)
  Q_PROPERTY(QVariantList summary READ summary NOTIFY contentChanged)
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY contentChanged)
  Q_PROPERTY(bool editMode READ editMode NOTIFY contentChanged)
  Q_PROPERTY(bool showHint READ showHint NOTIFY contentChanged)
  Q_PROPERTY(double canvasWidth READ canvasWidth NOTIFY contentChanged)
  Q_PROPERTY(double canvasHeight READ canvasHeight NOTIFY contentChanged)
  Q_PROPERTY(double scale READ scale NOTIFY viewChanged)
  Q_PROPERTY(double tx READ tx NOTIFY viewChanged)
  Q_PROPERTY(double ty READ ty NOTIFY viewChanged)
  Q_PROPERTY(QString heldId READ heldId NOTIFY contentChanged)
 public:
  explicit FloorPlanController(QObject* parent = nullptr);

  // The host's inputs: the section's tables (drawing and auto-layout order) and every open order.
  void setInputs(QList<RestaurantTable> tables, QList<TableOrder> orders, bool editMode);
  // Another section: no dragged places, no held table, the identity view, a fit after the next viewport.
  void reset();

  QAbstractListModel* nodes() { return &nodes_; }
  const QList<FloorNodeRow>& nodeRows() const { return nodes_.records(); }
  QVariantList summary() const { return summary_; }
  bool isEmpty() const { return tables_.isEmpty(); }
  bool editMode() const { return editMode_; }
  bool showHint() const { return editMode_ && !tables_.isEmpty(); }
  double canvasWidth() const { return canvas_.width(); }
  double canvasHeight() const { return canvas_.height(); }
  QSizeF canvasSize() const { return canvas_; }
  QSizeF viewportSize() const { return viewport_; }
  const floorplan::View& view() const { return view_; }
  double scale() const { return view_.scale; }
  double tx() const { return view_.tx; }
  double ty() const { return view_.ty; }
  QString heldId() const { return held_.value_or(QString()); }
  const QHash<QString, QPointF>& overrides() const { return overrides_; }
  // Where a table shows now, in table coordinates.
  std::optional<QPointF> positionOf(const QString& id) const;

  // The view's size; the first positive one fits every table in sight, once.
  Q_INVOKABLE void setViewport(double width, double height);
  Q_INVOKABLE void zoomIn();
  Q_INVOKABLE void zoomOut();
  Q_INVOKABLE void fitAll();
  // A drag on the background; ignored while a table is held.
  Q_INVOKABLE void panBy(double dx, double dy);
  // A wheel turn of `steps` notches (positive zooms in) about a viewport point.
  Q_INVOKABLE void wheelZoom(double steps, double x, double y);

  // The pointer on a node: in edit mode the table is held (panning stops).
  Q_INVOKABLE void press(const QString& id);
  // The gesture ended without a drag (a tap) or was taken away: the table is let go.
  Q_INVOKABLE void cancelHold();
  // The pointer, in table coordinates, when the drag starts and as it moves.
  Q_INVOKABLE void dragStart(const QString& id, double x, double y);
  Q_INVOKABLE void dragMove(const QString& id, double x, double y);
  Q_INVOKABLE void dragEnd(const QString& id);
  Q_INVOKABLE void tap(const QString& id);

  std::function<qint64()> nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };

 signals:
  void contentChanged();
  void viewChanged();
  void tableTapped(const QString& id);
  void tableMoved(const QString& id, double x, double y);

 private:
  void rebuild();
  void setView(const floorplan::View& v);
  const RestaurantTable* table(const QString& id) const;

  QList<RestaurantTable> tables_;
  QList<TableOrder> orders_;
  bool editMode_ = false;
  QHash<QString, QPointF> overrides_;
  std::optional<QString> held_;
  QPointF grabOffset_;
  QSizeF viewport_;
  QSizeF canvas_;
  QRectF bounds_;
  bool initialFitDone_ = false;
  floorplan::View view_;
  QVariantList summary_;
  RecordListModel<FloorNodeRow> nodes_;
};

// The plan's grid: a dot every 24 units of the plan, drawn at the size the view shows them
// (the plan's scale and offset), over the view's own area only. It is painted again only when
// the view or the plan's size changes: a picture of the whole plan under the view's scale (a
// QML Canvas) was scaled onto the screen again in every frame in which a table changed.
class FloorDotGrid : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double canvasWidth MEMBER canvasWidth_ WRITE setCanvasWidth)
  Q_PROPERTY(double canvasHeight MEMBER canvasHeight_ WRITE setCanvasHeight)
  Q_PROPERTY(double viewScale MEMBER viewScale_ WRITE setViewScale)
  Q_PROPERTY(double viewX MEMBER viewX_ WRITE setViewX)
  Q_PROPERTY(double viewY MEMBER viewY_ WRITE setViewY)
 public:
  explicit FloorDotGrid(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;
  void setCanvasWidth(double v) { set(canvasWidth_, v); }
  void setCanvasHeight(double v) { set(canvasHeight_, v); }
  void setViewScale(double v) { set(viewScale_, v); }
  void setViewX(double v) { set(viewX_, v); }
  void setViewY(double v) { set(viewY_, v); }

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void set(double& field, double v) {
    if (field == v) return;
    field = v;
    update();
  }
  double canvasWidth_ = 0, canvasHeight_ = 0, viewScale_ = 1, viewX_ = 0, viewY_ = 0;
};

}  // namespace rv
