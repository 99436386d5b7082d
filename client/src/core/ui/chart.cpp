/*
 * Draws a line or bar chart from lists of numbers, with grid, axis labels, highlight and tooltip.
 * Data and look setters end in changed(), which measures the band for the value labels again and
 * asks for a repaint; the highlight has its own setter. Apart from that band the layout is not
 * stored: axisTop(), axisBottom() and gridStep() derive the scale from the series, plotArea()
 * gives the drawing space, and xOf(), yOf() and barRect() turn both into pixels on demand.
 * Painting and pointer handling share these methods, so what is hit matches what is drawn.
 */
#include "ui/chart.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHoverEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "theme/theme.h"
#include "utils/money.h"

namespace rv {
namespace {

// At 0 both handles would sit on their points and the curve would become straight segments.
constexpr double kSmoothness = 0.25;  // how far a curve's handles reach towards the neighbouring points
constexpr double kTopRoom = 12;       // above the plot: the top label's half height, a dot's ring
constexpr double kRightRoom = 12;
constexpr double kAxisGap = 8;        // between the axis labels and the plot

QFont chartFont(int pixels, bool bold = false) {
  QFont font(Theme::fontFamily());
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// Up to two decimals, trailing zeros dropped.
QString shortDecimal(double value) {
  // A finite number has a decimal point here, and the loop stops once that point is gone, so zeros
  // before it survive: "1.50" becomes "1.5" and "100.00" becomes "100".
  QString text = QString::number(value, 'f', 2);
  while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
    text.chop(1);
  // A small negative such as -0.001 is formatted as "-0.00" and would end up as "-0".
  return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// The short compact form of English: 950, 1.5K, 12K, 340K, 3.4M, 1.2B.
QString compact(double value) {
  const double magnitude = std::fabs(value);
  if (magnitude < 1000) return shortDecimal(value);
  static const struct {
    double unit;
    const char* suffix;
  } units[] = {{1e12, "T"}, {1e9, "B"}, {1e6, "M"}, {1e3, "K"}};
  for (const auto& u : units) {
    // The units run from largest to smallest, so the first one not above the magnitude is the
    // right one. The sign plays no part in the choice: -1500 becomes "-1.5K".
    if (magnitude < u.unit) continue;
    // 1540 scales to 1.54 and reads "1.5K"; 12345 scales to 12.345 and reads "12K".
    const double scaled = value / u.unit;
    // Two significant digits below 100 of the unit, whole units above.
    const double rounded = std::fabs(scaled) < 10 ? std::round(scaled * 10) / 10 : std::round(scaled);
    return shortDecimal(rounded) + QLatin1String(u.suffix);
  }
  return shortDecimal(value);
}

QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(float(alpha));
  return colour;
}

}  // namespace

Chart::Chart(QQuickItem* parent) : QQuickPaintedItem(parent) {
  // A Qt Quick item receives neither hover nor mouse events until it asks for them, so the
  // highlight depends on these two calls.
  setAcceptHoverEvents(true);
  setAcceptedMouseButtons(Qt::LeftButton);
  setAntialiasing(true);
  setImplicitSize(480, 240);
}

void Chart::changed() {
  // The values' band is as wide as asked, or as its widest label needs: amounts in the
  // app's money format ("20,000,000.00") ran past the band's left end.
  qreal widest = 0;
  // This must be the font paint() uses for the axis, or the band would not fit the labels drawn in
  // it.
  const QFontMetricsF metrics(chartFont(Theme::fontCaption()));
  for (const QString& label : valueLabels()) widest = std::max(widest, metrics.horizontalAdvance(label));
  // leftAxisWidth_ acts as a minimum. With 40 asked and a widest label of 60.3 pixels, the band
  // becomes 61 + 8 + 2 = 71.
  valueBand_ = std::max<qreal>(leftAxisWidth_, std::ceil(widest) + kAxisGap + 2);
  // Fewer points can leave the highlight past the end, so it is dropped before listeners hear of
  // the new data.
  if (highlighted_ >= pointCount()) setHighlightedIndex(-1);
  emit dataChanged();
  update();
}

#define RV_CHART_SETTER(setter, member, type) \
  void Chart::setter(type value) {            \
    if (member == value) return;              \
    member = value;                           \
    changed();                                \
  }
// Even settings that look cosmetic take the full path through changed(): the format, multiplier,
// maximum, step, headroom, line count and emptyWhenZero_ all decide which value labels exist and
// how wide they are.
RV_CHART_SETTER(setKind, kind_, Kind)
RV_CHART_SETTER(setLabels, labels_, const QStringList&)
RV_CHART_SETTER(setLabelStep, labelStep_, int)
RV_CHART_SETTER(setMaxLabels, maxLabels_, int)
RV_CHART_SETTER(setTooltips, tooltips_, const QStringList&)
RV_CHART_SETTER(setValueFormat, valueFormat_, ValueFormat)
RV_CHART_SETTER(setCurrencyMultiplier, multiplier_, qint64)
RV_CHART_SETTER(setYMax, yMax_, double)
RV_CHART_SETTER(setHeadroom, headroom_, double)
RV_CHART_SETTER(setYStep, yStep_, double)
RV_CHART_SETTER(setGridLines, gridLines_, int)
RV_CHART_SETTER(setCurved, curved_, bool)
RV_CHART_SETTER(setFillArea, fillArea_, bool)
RV_CHART_SETTER(setDotsUpTo, dotsUpTo_, int)
RV_CHART_SETTER(setLineWidth, lineWidth_, double)
RV_CHART_SETTER(setBarWidth, barWidth_, double)
RV_CHART_SETTER(setBarSpacing, barSpacing_, double)
RV_CHART_SETTER(setBarRadius, barRadius_, double)
RV_CHART_SETTER(setBarValuesShown, barValuesShown_, bool)
RV_CHART_SETTER(setMinimumBarHeight, minimumBarHeight_, double)
RV_CHART_SETTER(setLeftAxisWidth, leftAxisWidth_, int)
RV_CHART_SETTER(setBottomAxisHeight, bottomAxisHeight_, int)
RV_CHART_SETTER(setEmptyText, emptyText_, const QString&)
RV_CHART_SETTER(setEmptyWhenZero, emptyWhenZero_, bool)
#undef RV_CHART_SETTER

void Chart::setSeries(const QVariantList& input) {
  // There is no comparison with the old list here, so assigning an equal one still rebuilds the
  // series and signals.
  seriesInput_ = input;
  series_.clear();
  const QColor palette[] = {Theme::chart1(), Theme::chart2(), Theme::chart3(), Theme::chart4(), Theme::chart5()};
  // An entry is a map with "values", an optional "color" for the series and optional "colors" for
  // its single bars. A value that does not convert to a number becomes 0.
  for (const QVariant& entry : input) {
    const QVariantMap map = entry.toMap();
    Series s;
    for (const QVariant& v : map.value(QStringLiteral("values")).toList()) s.values.append(v.toDouble());
    const QVariant colour = map.value(QStringLiteral("color"));
    // The series is appended only after this, so size() is its own index. A third series without a
    // colour gets chart3 even if the first two brought their own, and a sixth starts again at
    // chart1.
    s.colour = colour.isValid() ? colour.value<QColor>() : palette[series_.size() % std::size(palette)];
    for (const QVariant& c : map.value(QStringLiteral("colors")).toList()) s.barColours.append(c.value<QColor>());
    series_.append(s);
  }
  changed();
}

void Chart::setHighlightedIndex(int index) {
  // An index out of range means no highlight. It is normalised before the comparison, so repeated
  // misses do not signal again.
  if (index < -1 || index >= pointCount()) index = -1;
  if (highlighted_ == index) return;
  highlighted_ = index;
  emit highlightedIndexChanged();
  update();
}

// The longest series sets the number of positions; with 7 and 5 values there are 7, and the
// shorter series has nothing at the last two.
int Chart::pointCount() const {
  qsizetype count = 0;
  for (const Series& s : series_) count = std::max(count, s.values.size());
  return int(count);
}

// Points alone do not make a chart non-empty: with emptyWhenZero_ set, series holding nothing but
// zeros count as empty too. A negative value counts as data.
bool Chart::empty() const {
  if (pointCount() == 0) return true;
  if (!emptyWhenZero_) return false;
  for (const Series& s : series_)
    for (double v : s.values)
      if (v != 0) return false;
  return true;
}

double Chart::niceMax(double x) {
  // Written as a negated test so that NaN is caught along with 0 and negatives. The result is a
  // usable positive scale, and log10 below only sees positive finite input.
  if (!(x > 0) || !std::isfinite(x)) return 1;
  // For 340 the magnitude is 100; 100, 200 and 250 are too small, so the result is 500.
  const double magnitude = std::pow(10.0, std::floor(std::log10(x)));
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (m * magnitude >= x) return m * magnitude;
  // Reached only if rounding in log10 or pow leaves the magnitude slightly too low for x.
  return 10 * magnitude;
}

namespace {
struct ValueSpan {
  double largest = 0;   // at least 0
  double smallest = 0;  // at most 0
};
// Both ends start at 0, so the span includes the zero line whatever the data. Infinite and NaN
// values are passed over, since one of them would ruin the scale for the rest.
ValueSpan spanOf(const QList<Chart::Series>& series) {
  ValueSpan span;
  for (const Chart::Series& s : series)
    for (double v : s.values) {
      if (!std::isfinite(v)) continue;
      span.largest = std::max(span.largest, v);
      span.smallest = std::min(span.smallest, v);
    }
  return span;
}
}  // namespace

// With a negative value and an automatic scale, the steps come from the whole
// span above and below 0, so a loss day and a good day share one readable axis.
double Chart::gridStep() const {
  // gridStep() and axisTop() call each other, and their conditions keep that from looping:
  // axisTop() asks for a step only with a negative value and neither yMax_ nor yStep_ set, and
  // exactly then this method answers without calling back. Change the conditions in both together.
  if (yStep_ > 0) return yStep_;
  const ValueSpan span = spanOf(series_);
  const int lines = std::max(1, gridLines_);
  // With values from -100 to 300, a headroom of 1 and 4 lines, the raw step is 400 / 4 = 100,
  // which is already a round figure.
  if (span.smallest < 0 && !(yMax_ > 0)) return niceMax((span.largest - span.smallest) * headroom_ / lines);
  return axisTop() / lines;
}

double Chart::axisTop() const {
  if (yMax_ > 0) return yMax_;
  const ValueSpan span = spanOf(series_);
  if (span.smallest < 0 && !(yStep_ > 0)) {
    const double step = gridStep();
    // The small subtraction absorbs rounding errors, so a value lying on a line does not gain an
    // extra step: at a step of 100, 300 gives a top of 300 and 310 gives 400. With no positive
    // value the maximum turns a negative zero into plain 0.
    return std::max(0.0, std::ceil(span.largest / step - 1e-9) * step);
  }
  // Nothing above 0 (a day without sales): whole steps, a unit a line (a whole
  // currency unit for money), rather than a "round" top of one minor unit whose
  // steps read 0.00, 0.00, 0.01, 0.01.
  if (!(span.largest > 0)) {
    const double unit = valueFormat_ == Number ? 1.0 : double(std::max<qint64>(1, multiplier_));
    // With 4 lines and a money multiplier of 100 the top is 400 minor units, so the lines stand
    // one whole currency unit apart.
    return std::max(1, gridLines_) * unit;
  }
  // A largest value of 340 with a headroom of 1.1 asks for 374, which rounds up to 500.
  return niceMax(span.largest * headroom_);
}

double Chart::axisBottom() const {
  const ValueSpan span = spanOf(series_);
  if (!(span.smallest < 0)) return 0;
  const double step = gridStep();
  if (!(step > 0)) return 0;
  // The bottom is a whole number of steps below 0, so a grid line falls on zero: -130 at a step of
  // 100 gives -200.
  return -std::ceil(-span.smallest / step - 1e-9) * step;
}

QList<double> Chart::gridValues() const {
  const double top = axisTop();
  const double bottom = axisBottom();
  QList<double> values;
  // With a negative bottom or a fixed step, the lines are multiples of the step counted from 0.
  // Otherwise the top is divided evenly.
  if (bottom < 0 || yStep_ > 0) {
    const double step = gridStep();
    const int below = int(std::llround(-bottom / step));
    // From -100 to 300 at a step of 100, i runs from -1 to 3. The tolerance keeps the top line
    // despite rounding, and the limit of 100 lines on either side of zero holds when a tiny step
    // meets a large range.
    for (int i = -std::min(below, 100); i * step <= top * (1 + 1e-9) + 1e-9 && i <= 100; ++i) values.append(i * step);
  } else {
    const int steps = std::max(1, gridLines_);
    // Both ends are included, so 4 steps up to 500 give five lines: 0, 125, 250, 375 and 500.
    for (int i = 0; i <= steps; ++i) values.append(top * i / steps);
  }
  return values;
}

QString Chart::formatValue(double value) const {
  switch (valueFormat_) {
    case Number: return shortDecimal(value);
    case Money: return moneyFigure(qint64(std::llround(value)), multiplier_);
    // The multiplier is held to at least 1 to avoid dividing by 0. With a multiplier of 100,
    // 1234500 becomes 12345 and reads "12K".
    case CompactMoney: return compact(value / double(std::max<qint64>(1, multiplier_)));
  }
  return shortDecimal(value);
}

QStringList Chart::valueLabels() const {
  QStringList texts;
  // paint() writes no values on an empty chart either, so changed() has no label to make room for.
  if (empty()) return texts;
  for (double v : gridValues()) texts.append(formatValue(v));
  return texts;
}

int Chart::effectiveLabelStep() const {
  if (labelStep_ > 0) return labelStep_;
  const int n = pointCount();
  // A division rounded up, so no more than maxLabels_ labels result: 31 points with a limit of 7
  // give (31 + 6) / 7 = 5, and labels at 0, 5 and so on to 30 make seven.
  return std::max(1, (n + std::max(1, maxLabels_) - 1) / std::max(1, maxLabels_));
}

QStringList Chart::shownLabels() const {
  QStringList texts;
  if (empty()) return texts;
  const int step = effectiveLabelStep();
  for (int i = 0; i < pointCount() && i < labels_.size(); i += step) texts.append(labels_[i]);
  return texts;
}

QRectF Chart::plotArea() const {
  // Bar values are written above their bars, so the plot starts lower to leave room over the
  // tallest one.
  const double top = kTopRoom + (barValuesShown_ && kind_ == Bar ? Theme::fontCaption() + kAxisGap : 0);
  // In a very small item the width or height comes out negative; paint() checks for that before
  // drawing.
  return QRectF(QPointF(valueBand_, top), QPointF(width() - kRightRoom, height() - bottomAxisHeight_));
}

double Chart::slotWidth() const {
  const int n = std::max(1, pointCount());
  return plotArea().width() / n;
}

double Chart::xOf(int index) const {
  const QRectF plot = plotArea();
  // Bars stand in the middle of equal slots, while line points run from edge to edge. Over 400
  // pixels, five bars are centred at 40, 120, 200, 280 and 360, but five points lie at 0, 100,
  // 200, 300 and 400.
  if (kind_ == Bar) return plot.left() + slotWidth() * (index + 0.5);
  // A lone point (a one-day range) stands in the middle, not on the axis at the left edge.
  if (pointCount() == 1) return plot.center().x();
  const int span = std::max(1, pointCount() - 1);
  return plot.left() + plot.width() * index / span;
}

double Chart::yOf(double value) const {
  const QRectF plot = plotArea();
  const double top = axisTop();
  const double bottom = axisBottom();
  // Pixels grow downwards, so the share is taken off the bottom: on a scale from -100 to 300, 0
  // lies a quarter of the way up. Values beyond the scale, possible with a fixed yMax_, stop at
  // the plot's edge.
  return plot.bottom() - plot.height() * std::clamp((value - bottom) / (top - bottom), 0.0, 1.0);
}

double Chart::effectiveBarWidth() const {
  const double perBar = slotWidth() / std::max<qsizetype>(1, series_.size());
  // A width that was asked for still gives way to the slot, so a tenth of each bar's share stays
  // free.
  if (barWidth_ > 0) return std::min(barWidth_, perBar * 0.9);
  // A share of 80 pixels gives a bar of 36. A share of 12 is first raised to 14 and then cut to
  // 10.8, so the 90 % limit wins over the minimum.
  return std::min(std::clamp(perBar * 0.45, 14.0, 48.0), perBar * 0.9);
}

QRectF Chart::barRect(int seriesIndex, int index) const {
  const double bar = effectiveBarWidth();
  const auto count = std::max<qsizetype>(1, series_.size());
  // The bars of one index are centred on xOf() as a group. Two bars of 20 with a spacing of 4 make
  // 44: the first starts 22 left of the centre and the second 24 further right.
  const double group = count * bar + (count - 1) * barSpacing_;
  const double left = xOf(index) - group / 2 + seriesIndex * (bar + barSpacing_);
  const double value = index < series_[seriesIndex].values.size() ? series_[seriesIndex].values[index] : 0;
  const double base = yOf(0);
  // A loss hangs down from the zero line and gets no minimum height.
  if (value < 0) return QRectF(QPointF(left, base), QPointF(left + bar, yOf(value)));
  // The smaller y is the higher edge, so a bar of 0 or a tiny value still shows minimumBarHeight_
  // pixels.
  const double top = std::min(yOf(std::max(0.0, value)), base - minimumBarHeight_);
  return QRectF(QPointF(left, top), QPointF(left + bar, base));
}

QPointF Chart::pointPosition(int seriesIndex, int index) const {
  if (seriesIndex < 0 || seriesIndex >= series_.size() || index < 0 || index >= series_[seriesIndex].values.size())
    return {};
  if (kind_ == Bar) {
    const QRectF bar = barRect(seriesIndex, index);
    // For a negative bar the top is the zero line, not the end that marks its value.
    return {bar.center().x(), bar.top()};
  }
  return {xOf(index), yOf(series_[seriesIndex].values[index])};
}

int Chart::indexAt(double x) const {
  const int n = pointCount();
  if (n == 0 || empty()) return -1;
  const QRectF plot = plotArea();
  if (kind_ == Bar) {
    // floor() rather than a plain cast: just left of the plot the quotient may be -0.3, which a
    // cast would turn into 0 and so highlight the first bar.
    const int index = int(std::floor((x - plot.left()) / slotWidth()));
    return index >= 0 && index < n ? index : -1;
  }
  // The first and last points lie on the plot's edges, so a pointer up to 12 pixels outside still
  // reaches them.
  if (x < plot.left() - kRightRoom || x > plot.right() + kRightRoom) return -1;
  if (n == 1) return 0;
  const int span = std::max(1, n - 1);
  // The nearest point wins: with five points over 400 pixels, an offset of 140 gives 1.4 and so
  // index 1. The clamp is for positions in the margin, which can round to an index beyond either
  // end.
  return std::clamp(int(std::lround((x - plot.left()) / plot.width() * span)), 0, n - 1);
}

void Chart::hoverEnterEvent(QHoverEvent* event) { setHighlightedIndex(indexAt(event->position().x())); }

void Chart::hoverMoveEvent(QHoverEvent* event) { setHighlightedIndex(indexAt(event->position().x())); }

void Chart::hoverLeaveEvent(QHoverEvent*) { setHighlightedIndex(-1); }

void Chart::mousePressEvent(QMouseEvent* event) {
  const int index = indexAt(event->position().x());
  // Set before the signal, so a receiver that reads the highlight finds the pressed point. A press
  // beside the points clears the highlight and activates nothing.
  setHighlightedIndex(index);
  if (index >= 0) emit pointActivated(index);
  event->accept();
}

void Chart::paint(QPainter* painter) {
  QPainter& p = *painter;
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // An empty chart shows its message alone; without a message it goes on to draw the bare grid and
  // stops after it.
  if (empty() && !emptyText_.isEmpty()) {
    p.setFont(chartFont(Theme::fontBody()));
    p.setPen(Theme::textMuted());
    p.drawText(QRectF(0, 0, width(), height()), Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
    return;
  }
  const QRectF plot = plotArea();
  if (plot.width() <= 0 || plot.height() <= 0) return;

  // Horizontal grid lines with their values in the left band.
  const QFont axisFont = chartFont(Theme::fontCaption());
  const QFontMetricsF axisMetrics(axisFont);
  p.setFont(axisFont);
  for (double v : gridValues()) {
    // The half pixel puts a line one pixel wide in the middle of a pixel row, where antialiasing
    // does not smear it over two.
    const double y = std::round(yOf(v)) + 0.5;
    p.setPen(QPen(Theme::chartGrid(), 1));
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    if (empty()) continue;
    p.setPen(Theme::chartAxis());
    p.drawText(QRectF(0, y - axisMetrics.height() / 2, plot.left() - kAxisGap, axisMetrics.height()),
               Qt::AlignRight | Qt::AlignVCenter, formatValue(v));
  }
  if (empty()) return;

  // Point labels in the bottom band; a bar's label keeps to its slot.
  const int step = effectiveLabelStep();
  for (int i = 0; i < pointCount() && i < labels_.size(); i += step) {
    const QStringList lines = labels_[i].split(QLatin1Char('\n'));
    const double room = kind_ == Bar ? std::max(8.0, slotWidth() - 8) : plot.width() / std::max(1, pointCount());
    // A label may use the space of the points skipped after it: at 20 pixels a point and a step of
    // 5 it gets 100.
    const double labelWidth = std::max(room * step, 24.0);
    // Keeps the outer labels inside the item. The inner maximum keeps the upper bound from falling
    // below 0, which std::clamp does not allow.
    double left = std::clamp(xOf(i) - labelWidth / 2, 0.0, std::max(0.0, width() - labelWidth));
    double y = plot.bottom() + kAxisGap / 2;
    for (int line = 0; line < lines.size(); ++line) {
      p.setPen(line == 0 ? Theme::textSecondary() : Theme::textMuted());
      p.drawText(QRectF(left, y, labelWidth, axisMetrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                 axisMetrics.elidedText(lines[line], Qt::ElideRight, labelWidth));
      y += axisMetrics.height();
    }
  }

  if (kind_ == Bar)
    paintBars(p);
  else
    paintLines(p);
  paintTooltip(p);
}

void Chart::paintLines(QPainter& p) const {
  const QRectF plot = plotArea();
  const int n = pointCount();
  for (int s = 0; s < series_.size(); ++s) {
    const Series& line = series_[s];
    if (line.values.isEmpty()) continue;
    QList<QPointF> points;
    for (int i = 0; i < line.values.size(); ++i) points.append({xOf(i), yOf(line.values[i])});
    QPainterPath path(points.first());
    for (int i = 0; i + 1 < points.size(); ++i) {
      if (!curved_) {
        path.lineTo(points[i + 1]);
        continue;
      }
      // Handles towards the neighbours, their heights kept between the two
      // points' so the curve never bulges past a value.
      const QPointF before = points[std::max(0, i - 1)];
      const QPointF after = points[std::min<qsizetype>(points.size() - 1, i + 2)];
      // With points 100 pixels apart, a handle reaches a quarter of the 200 pixels between the two
      // neighbours, so 50 pixels to the side.
      QPointF c1 = points[i] + (points[i + 1] - before) * kSmoothness;
      QPointF c2 = points[i + 1] - (after - points[i]) * kSmoothness;
      const double low = std::min(points[i].y(), points[i + 1].y());
      const double high = std::max(points[i].y(), points[i + 1].y());
      c1.setY(std::clamp(c1.y(), low, high));
      c2.setY(std::clamp(c2.y(), low, high));
      path.cubicTo(c1, c2, points[i + 1]);
    }
    if (fillArea_ && points.size() > 1) {
      // A copy, because the closing edges belong to the wash only; the line itself is stroked from
      // the open path.
      QPainterPath area = path;
      // Washed down to the zero line, so the area reads as the sum above or below it.
      area.lineTo(points.last().x(), yOf(0));
      area.lineTo(points.first().x(), yOf(0));
      area.closeSubpath();
      // The gradient spans the whole plot rather than the area, so the wash is equally strong at
      // the same height in each series.
      QLinearGradient wash(0, plot.top(), 0, plot.bottom());
      wash.setColorAt(0, withAlpha(line.colour, 0.18));
      wash.setColorAt(1, withAlpha(line.colour, 0));
      p.fillPath(area, wash);
    }
    p.setPen(QPen(line.colour, lineWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    // n is the length of the longest series, so dots appear on all lines or on none.
    if (n <= dotsUpTo_) {
      p.setPen(Qt::NoPen);
      p.setBrush(line.colour);
      for (const QPointF& point : points) p.drawEllipse(point, lineWidth_ + 1, lineWidth_ + 1);
    }
  }
  // The marks come after the loop over the series, so no line is drawn across the rings.
  if (highlighted_ < 0) return;
  const double x = xOf(highlighted_);
  p.setPen(QPen(Theme::border(), 1));
  p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
  for (const Series& line : series_) {
    if (highlighted_ >= line.values.size()) continue;
    p.setPen(QPen(line.colour, 2));
    p.setBrush(Theme::surface());
    p.drawEllipse(QPointF(x, yOf(line.values[highlighted_])), 4, 4);
  }
}

void Chart::paintBars(QPainter& p) const {
  const QFont valueFont = chartFont(Theme::fontCaption(), true);
  const QFontMetricsF valueMetrics(valueFont);
  for (int s = 0; s < series_.size(); ++s) {
    const Series& bars = series_[s];
    for (int i = 0; i < bars.values.size(); ++i) {
      const QRectF bar = barRect(s, i);
      const QColor colour = i < bars.barColours.size() ? bars.barColours[i] : bars.colour;
      if (bar.height() > 0) {
        // Rounded at the top only: the bar stands on the axis.
        const double radius = std::min({barRadius_, bar.width() / 2, bar.height()});
        // The radius is capped by half the width and by the height so the two corners cannot
        // overlap: a bar 10 wide and 3 high with a barRadius_ of 6 gets min(6, 5, 3) = 3.
        QPainterPath shape;
        shape.moveTo(bar.bottomLeft());
        shape.lineTo(bar.left(), bar.top() + radius);
        shape.quadTo(bar.topLeft(), QPointF(bar.left() + radius, bar.top()));
        shape.lineTo(bar.right() - radius, bar.top());
        shape.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + radius));
        shape.lineTo(bar.bottomRight());
        shape.closeSubpath();
        p.fillPath(shape, i == highlighted_ ? colour.darker(115) : colour);
      }
      if (barValuesShown_) {
        p.setFont(valueFont);
        p.setPen(Theme::textPrimary());
        // The text may take the whole slot, so a number wider than a narrow bar is not cut to the
        // bar's width.
        const double textWidth = std::max(bar.width(), slotWidth());
        p.drawText(QRectF(bar.center().x() - textWidth / 2, bar.top() - kAxisGap / 2 - valueMetrics.height(),
                          textWidth, valueMetrics.height()),
                   Qt::AlignHCenter | Qt::AlignBottom, formatValue(bars.values[i]));
      }
    }
  }
}

void Chart::paintTooltip(QPainter& p) const {
  // An empty tooltip text switches the box off for that point, and the list may be shorter than
  // the series.
  if (highlighted_ < 0 || highlighted_ >= tooltips_.size() || tooltips_[highlighted_].isEmpty()) return;
  const QStringList lines = tooltips_[highlighted_].split(QLatin1Char('\n'));
  const QFont first = chartFont(Theme::fontSmall());
  const QFont rest = chartFont(Theme::fontLabel(), true);
  double textWidth = 0, textHeight = 0;
  for (int i = 0; i < lines.size(); ++i) {
    // With several lines the first is a small caption; a single line takes the bold font. The
    // drawing loop below makes the same choice, which keeps the box as large as its text.
    const QFontMetricsF metrics(i == 0 && lines.size() > 1 ? first : rest);
    textWidth = std::max(textWidth, metrics.horizontalAdvance(lines[i]));
    textHeight += metrics.height();
  }
  const double padX = Theme::spacingMd(), padY = Theme::spacingSm();
  QSizeF box(textWidth + 2 * padX, textHeight + 2 * padY);
  // Above the highest point of the group, kept inside the chart.
  double anchorY = plotArea().bottom();
  // The smallest y is the highest point on screen. Series too short to have a value here are left
  // out.
  for (int s = 0; s < series_.size(); ++s)
    if (highlighted_ < series_[s].values.size()) anchorY = std::min(anchorY, pointPosition(s, highlighted_).y());
  double left = std::clamp(xOf(highlighted_) - box.width() / 2, 0.0, std::max(0.0, width() - box.width()));
  double top = anchorY - box.height() - kAxisGap;
  // If the box does not fit above, it goes below the anchor: an anchor at 30 with a box 50 high
  // gives 30 - 50 - 8 = -28, so the top becomes 38. The limit keeps its lower edge inside the
  // chart where the height allows.
  if (top < 0) top = std::min(anchorY + kAxisGap, std::max(0.0, height() - box.height()));
  const QRectF frame(QPointF(left, top), box);
  p.setPen(Qt::NoPen);
  p.setBrush(Theme::toastDark());
  p.drawRoundedRect(frame, Theme::radiusMd(), Theme::radiusMd());
  double y = frame.top() + padY;
  for (int i = 0; i < lines.size(); ++i) {
    const bool muted = i == 0 && lines.size() > 1;
    p.setFont(muted ? first : rest);
    p.setPen(muted ? Theme::divider() : Theme::onBrand());
    const double lineHeight = QFontMetricsF(p.font()).height();
    p.drawText(QRectF(frame.left() + padX, y, textWidth, lineHeight), Qt::AlignHCenter | Qt::AlignVCenter, lines[i]);
    y += lineHeight;
  }
}

}  // namespace rv
