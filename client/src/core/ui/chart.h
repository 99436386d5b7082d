#pragma once
// The one chart of the client, a line or a bar chart drawn with QPainter in
// the theme's colours: the product sales and statistics tabs, the sales
// dashboard and the printable reports' daily and monthly charts use it.
//
//   Chart {
//       kind: Chart.Line
//       series: [{ values: [1200, 0, 3400], color: Theme.brand }]
//       labels: ["4 Mar", "5 Mar", "6 Mar"]
//       tooltips: ["Tue, 4 Mar\nAED 12.00 · 3 orders", ...]
//       valueFormat: Chart.CompactMoney
//   }
//
// Values are numbers (money in minor units); the y axis starts at 0 and runs to
// `yMax` or, when that is 0, to a round number above the largest value times
// `headroom`; with nothing above 0, to one unit a grid line (a whole currency
// unit for money), so a day without sales reads in whole steps. A negative value (a day of refunds only) takes the axis below 0,
// in whole grid steps, so the point is drawn where it lies rather than on the
// zero line. Several series draw several lines, or bars side by side in each
// group. A series may colour each bar (`colors`). With no point, or only zeros
// while `emptyWhenZero` holds, the chart shows `emptyText` instead.
//
// Hovering or pressing a point highlights it (`highlightedIndex`) with its
// tooltip (lines split at "\n", the first one muted) and a press emits
// `pointActivated`.
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace rv {

class Chart : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY dataChanged)
  // [{ values: [numbers], color: colour, colors: [colour per bar] (optional), name: text }]
  Q_PROPERTY(QVariantList series READ series WRITE setSeries NOTIFY dataChanged)
  // One label per point; "\n" starts a second, muted line (a bar's "12 sold").
  Q_PROPERTY(QStringList labels READ labels WRITE setLabels NOTIFY dataChanged)
  // A label every this many points; 0: every ceil(points / maxLabels).
  Q_PROPERTY(int labelStep READ labelStep WRITE setLabelStep NOTIFY dataChanged)
  Q_PROPERTY(int maxLabels READ maxLabels WRITE setMaxLabels NOTIFY dataChanged)
  // One tooltip per point, shown on the highlighted point.
  Q_PROPERTY(QStringList tooltips READ tooltips WRITE setTooltips NOTIFY dataChanged)
  // How values read on the axis and above bars.
  Q_PROPERTY(ValueFormat valueFormat READ valueFormat WRITE setValueFormat NOTIFY dataChanged)
  Q_PROPERTY(qint64 currencyMultiplier READ currencyMultiplier WRITE setCurrencyMultiplier NOTIFY dataChanged)
  // The axis top; 0: a round number above the largest value times `headroom`.
  Q_PROPERTY(double yMax READ yMax WRITE setYMax NOTIFY dataChanged)
  Q_PROPERTY(double headroom READ headroom WRITE setHeadroom NOTIFY dataChanged)
  // Distance between grid lines; 0: the top split into `gridLines` steps.
  Q_PROPERTY(double yStep READ yStep WRITE setYStep NOTIFY dataChanged)
  Q_PROPERTY(int gridLines READ gridLines WRITE setGridLines NOTIFY dataChanged)
  // Lines: curved without overshooting the points, the area under them washed
  // in the line's colour, a dot on each point while there are at most `dotsUpTo`.
  Q_PROPERTY(bool curved READ curved WRITE setCurved NOTIFY dataChanged)
  Q_PROPERTY(bool fillArea READ fillArea WRITE setFillArea NOTIFY dataChanged)
  Q_PROPERTY(int dotsUpTo READ dotsUpTo WRITE setDotsUpTo NOTIFY dataChanged)
  Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY dataChanged)
  // Bars: the width (0: by the room, 14 to 48 pixels; at most this when set), the
  // gap between the bars of one group, the radius of their top corners and the
  // value above each.
  Q_PROPERTY(double barWidth READ barWidth WRITE setBarWidth NOTIFY dataChanged)
  Q_PROPERTY(double barSpacing READ barSpacing WRITE setBarSpacing NOTIFY dataChanged)
  Q_PROPERTY(double barRadius READ barRadius WRITE setBarRadius NOTIFY dataChanged)
  Q_PROPERTY(bool barValuesShown READ barValuesShown WRITE setBarValuesShown NOTIFY dataChanged)
  // The least height a bar is drawn with, so a day without sales still shows its stub.
  Q_PROPERTY(double minimumBarHeight READ minimumBarHeight WRITE setMinimumBarHeight NOTIFY dataChanged)
  // The bands the axis labels take: left (values) and bottom (point labels).
  Q_PROPERTY(int leftAxisWidth READ leftAxisWidth WRITE setLeftAxisWidth NOTIFY dataChanged)
  Q_PROPERTY(int bottomAxisHeight READ bottomAxisHeight WRITE setBottomAxisHeight NOTIFY dataChanged)
  Q_PROPERTY(QString emptyText READ emptyText WRITE setEmptyText NOTIFY dataChanged)
  Q_PROPERTY(bool emptyWhenZero READ emptyWhenZero WRITE setEmptyWhenZero NOTIFY dataChanged)
  Q_PROPERTY(bool empty READ empty NOTIFY dataChanged)
  Q_PROPERTY(int pointCount READ pointCount NOTIFY dataChanged)
  // The axis top and the texts drawn: values bottom to top, point labels left to right.
  Q_PROPERTY(double axisTop READ axisTop NOTIFY dataChanged)
  // 0, or a whole number of grid steps below 0 when a value is negative.
  Q_PROPERTY(double axisBottom READ axisBottom NOTIFY dataChanged)
  Q_PROPERTY(QStringList valueLabels READ valueLabels NOTIFY dataChanged)
  Q_PROPERTY(QStringList shownLabels READ shownLabels NOTIFY dataChanged)
  Q_PROPERTY(int highlightedIndex READ highlightedIndex WRITE setHighlightedIndex NOTIFY highlightedIndexChanged)
 public:
  enum Kind { Line, Bar };
  Q_ENUM(Kind)
  // Number: whole numbers; Money: the app's money format without the currency code
  // ("2,500.00"; the band widens to fit it); CompactMoney: major units shortened (1.5K, 3.4M).
  enum ValueFormat { Number, Money, CompactMoney };
  Q_ENUM(ValueFormat)

  struct Series {
    QList<double> values;
    QColor colour;
    QList<QColor> barColours;
  };

  explicit Chart(QQuickItem* parent = nullptr);

  Kind kind() const { return kind_; }
  void setKind(Kind kind);
  QVariantList series() const { return seriesInput_; }
  void setSeries(const QVariantList& series);
  QStringList labels() const { return labels_; }
  void setLabels(const QStringList& labels);
  int labelStep() const { return labelStep_; }
  void setLabelStep(int step);
  int maxLabels() const { return maxLabels_; }
  void setMaxLabels(int count);
  QStringList tooltips() const { return tooltips_; }
  void setTooltips(const QStringList& tooltips);
  ValueFormat valueFormat() const { return valueFormat_; }
  void setValueFormat(ValueFormat format);
  qint64 currencyMultiplier() const { return multiplier_; }
  void setCurrencyMultiplier(qint64 multiplier);
  double yMax() const { return yMax_; }
  void setYMax(double top);
  double headroom() const { return headroom_; }
  void setHeadroom(double headroom);
  double yStep() const { return yStep_; }
  void setYStep(double step);
  int gridLines() const { return gridLines_; }
  void setGridLines(int lines);
  bool curved() const { return curved_; }
  void setCurved(bool curved);
  bool fillArea() const { return fillArea_; }
  void setFillArea(bool fill);
  int dotsUpTo() const { return dotsUpTo_; }
  void setDotsUpTo(int points);
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width);
  double barWidth() const { return barWidth_; }
  void setBarWidth(double width);
  double barSpacing() const { return barSpacing_; }
  void setBarSpacing(double spacing);
  double barRadius() const { return barRadius_; }
  void setBarRadius(double radius);
  bool barValuesShown() const { return barValuesShown_; }
  void setBarValuesShown(bool shown);
  double minimumBarHeight() const { return minimumBarHeight_; }
  void setMinimumBarHeight(double height);
  int leftAxisWidth() const { return leftAxisWidth_; }
  void setLeftAxisWidth(int width);
  int bottomAxisHeight() const { return bottomAxisHeight_; }
  void setBottomAxisHeight(int height);
  QString emptyText() const { return emptyText_; }
  void setEmptyText(const QString& text);
  bool emptyWhenZero() const { return emptyWhenZero_; }
  void setEmptyWhenZero(bool empty);

  bool empty() const;
  int pointCount() const;
  double axisTop() const;
  double axisBottom() const;
  QStringList valueLabels() const;
  QStringList shownLabels() const;
  int highlightedIndex() const { return highlighted_; }
  void setHighlightedIndex(int index);

  // Where point `index` of series `seriesIndex` is drawn, in the item's
  // coordinates: a line's point, or the middle of a bar's top.
  Q_INVOKABLE QPointF pointPosition(int seriesIndex, int index) const;
  // The point under an x position, or -1.
  Q_INVOKABLE int indexAt(double x) const;

  // A round number at or above `x` (1, 2, 2.5 or 5 times a power of ten); 1 for 0 or less.
  static double niceMax(double x);
  QString formatValue(double value) const;

  void paint(QPainter* painter) override;

 signals:
  void dataChanged();
  void highlightedIndexChanged();
  void pointActivated(int index);

 protected:
  void hoverEnterEvent(QHoverEvent* event) override;
  void hoverMoveEvent(QHoverEvent* event) override;
  void hoverLeaveEvent(QHoverEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QRectF plotArea() const;
  QList<double> gridValues() const;
  double gridStep() const;
  int effectiveLabelStep() const;
  double xOf(int index) const;
  double yOf(double value) const;
  double slotWidth() const;
  double effectiveBarWidth() const;
  QRectF barRect(int seriesIndex, int index) const;
  void changed();
  void paintLines(QPainter& painter) const;
  void paintBars(QPainter& painter) const;
  void paintTooltip(QPainter& painter) const;

  Kind kind_ = Line;
  QVariantList seriesInput_;
  QList<Series> series_;
  QStringList labels_;
  int labelStep_ = 0;
  int maxLabels_ = 8;
  QStringList tooltips_;
  ValueFormat valueFormat_ = Number;
  qint64 multiplier_ = 100;
  double yMax_ = 0;
  double headroom_ = 1.1;
  double yStep_ = 0;
  int gridLines_ = 4;
  bool curved_ = true;
  bool fillArea_ = true;
  int dotsUpTo_ = 7;
  double lineWidth_ = 2.5;
  double barWidth_ = 0;
  double barSpacing_ = 6;
  double barRadius_ = 6;
  bool barValuesShown_ = false;
  double minimumBarHeight_ = 0;
  int leftAxisWidth_ = 48;
  qreal valueBand_ = 48;  // leftAxisWidth_, or wider for the widest value label
  int bottomAxisHeight_ = 24;
  QString emptyText_;
  bool emptyWhenZero_ = true;
  int highlighted_ = -1;
};

}  // namespace rv
