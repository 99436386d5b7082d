// The chart as a person meets it on the report screens: the line and the bars
// drawn where the chart says its points are, the axis read in round steps of
// money, a point pointed at or pressed showing its tooltip, and a period
// without sales saying so instead of an empty frame.
#include <gtest/gtest.h>

#include <QImage>

#include "fake_transport.h"
#include "qml_scene.h"
#include "test_support.h"
#include "theme/theme.h"
#include "ui/chart.h"

using namespace rv;
using namespace rv::test;

namespace {

const QByteArray kScene = R"(
    Column {
        x: 16; y: 16; spacing: 16
        property int activated: -1
        objectName: "charts"
        Chart {
            objectName: "lineChart"; width: 900; height: 240
            kind: Chart.Line
            valueFormat: Chart.CompactMoney
            leftAxisWidth: 40
            series: [{ values: [120000, 0, 340000, 500000, 250000, 800000, 1100000], color: Theme.brand }]
            labels: ["1 Mar", "2 Mar", "3 Mar", "4 Mar", "5 Mar", "6 Mar", "7 Mar"]
            tooltips: ["Sun, 1 Mar\n1200 AED \u00B7 4 orders", "Mon, 2 Mar\n0 AED \u00B7 0 orders",
                       "Tue, 3 Mar\n3400 AED \u00B7 9 orders", "Wed, 4 Mar\n5000 AED \u00B7 12 orders",
                       "Thu, 5 Mar\n2500 AED \u00B7 7 orders", "Fri, 6 Mar\n8000 AED \u00B7 20 orders",
                       "Sat, 7 Mar\n11000 AED \u00B7 31 orders"]
            onPointActivated: (index) => parent.activated = index
        }
        Row {
            spacing: 16
            Chart {
                objectName: "barChart"; width: 440; height: 260
                kind: Chart.Bar
                valueFormat: Chart.CompactMoney
                headroom: 1.2
                barValuesShown: true
                bottomAxisHeight: 40
                readonly property color lighter: Qt.rgba(Theme.brand.r, Theme.brand.g, Theme.brand.b, 0.55)
                series: [{ values: [520000, 310000, 150000, 80000],
                           colors: [Theme.brand, lighter, lighter, lighter] }]
                labels: ["Flat white\n52 sold", "Croissant\n31 sold", "Iced latte with oat milk\n15 sold", "Tea\n8 sold"]
                tooltips: ["5200 AED", "3100 AED", "1500 AED", "800 AED"]
            }
            Chart {
                objectName: "weeksChart"; width: 440; height: 260
                kind: Chart.Bar
                valueFormat: Chart.Money
                leftAxisWidth: 60
                barWidth: 10; barSpacing: 6; barRadius: 4
                yMax: 1210; yStep: 220
                series: [{ values: [1000, 0, 0, 0], color: Theme.chart2 },
                         { values: [1100, 0, 0, 0], color: Theme.successStrong }]
                labels: ["Week 1", "Week 2", "Week 3", "Week 4"]
            }
        }
        Chart {
            objectName: "emptyChart"; width: 900; height: 120
            series: [{ values: [0, 0, 0, 0] }]
            labels: ["1 Mar", "2 Mar", "3 Mar", "4 Mar"]
            emptyText: "No sales in this period"
        }
    })";

Chart* chartNamed(const QmlScene& scene, const QString& name) { return qobject_cast<Chart*>(scene.item(name)); }

// The scene above in a window; `chart` waits for one of its charts.
struct ChartGallery {
  FakeAppServices app;
  QmlScene scene{app, kScene, nullptr, {940, 720}};
  Chart* chart(const QString& name) const {
    return scene.window && scene.waitItem(name) ? chartNamed(scene, name) : nullptr;
  }
};

// Where the chart's own point lies in the window.
QPoint inWindow(const Chart* chart, QPointF point) { return chart->mapToScene(point).toPoint(); }

// A colour close to `expected` (anti-aliasing blends the edges of a line).
bool near(QColor actual, QColor expected, int slack = 24) {
  return std::abs(actual.red() - expected.red()) <= slack && std::abs(actual.green() - expected.green()) <= slack &&
         std::abs(actual.blue() - expected.blue()) <= slack;
}

}  // namespace

TEST(Chart, TheLineRunsThroughItsPointsAndAPressedPointShowsItsTooltip) {
  ChartGallery gallery;
  QmlScene& scene = gallery.scene;
  Chart* line = gallery.chart("lineChart");
  ASSERT_TRUE(line);

  // 11,000.00 with a tenth on top rounds up to 20K, read in quarters.
  EXPECT_EQ(line->axisTop(), 2000000);
  EXPECT_EQ(line->valueLabels(), QStringList({"0", "5K", "10K", "15K", "20K"}));
  EXPECT_EQ(line->shownLabels().size(), 7);
  EXPECT_FALSE(line->empty());

  // Each point is drawn where the chart says it is (a dot on each of the seven),
  // and a higher value stands higher.
  const QImage picture = scene.window->grabWindow();
  for (int i = 0; i < 7; ++i)
    EXPECT_TRUE(near(picture.pixelColor(inWindow(line, line->pointPosition(0, i))), Theme::brand())) << i;
  EXPECT_LT(line->pointPosition(0, 6).y(), line->pointPosition(0, 5).y());
  EXPECT_GT(line->pointPosition(0, 1).y(), line->pointPosition(0, 0).y());

  // Pointing at the fourth day highlights it; pressing it tells the screen.
  const QPoint fourth = inWindow(line, line->pointPosition(0, 3));
  QTest::mouseMove(scene.window, fourth);
  ASSERT_TRUE(spinUntil([&] { return line->highlightedIndex() == 3; }));
  QTest::mouseClick(scene.window, Qt::LeftButton, Qt::NoModifier, inWindow(line, line->pointPosition(0, 5)));
  EXPECT_EQ(line->highlightedIndex(), 5);
  EXPECT_EQ(scene.item("charts")->property("activated").toInt(), 5);
  scene.screenshot("chart_line.png");
  // The tooltip's dark box stands above the pressed point: most of a patch
  // there is its background (the rest its text).
  const QImage pressed = scene.window->grabWindow();
  const QPoint sixth = inWindow(line, line->pointPosition(0, 5));
  int dark = 0, all = 0;
  for (int y = sixth.y() - 40; y < sixth.y() - 10; ++y)
    for (int x = sixth.x() - 20; x < sixth.x() + 20; ++x, ++all) dark += near(pressed.pixelColor(x, y), Theme::toastDark(), 8);
  EXPECT_GT(dark, all / 2);
}

TEST(Chart, BarsStandInTheirSlotsWithTheirValuesAndGroupsSitSideBySide) {
  ChartGallery gallery;
  QmlScene& scene = gallery.scene;
  Chart* bars = gallery.chart("barChart");
  ASSERT_TRUE(bars);

  // 5,200.00 with a fifth on top: 6,240 rounds up to 10K.
  EXPECT_EQ(bars->axisTop(), 1000000);
  EXPECT_EQ(bars->valueLabels(), QStringList({"0", "2.5K", "5K", "7.5K", "10K"}));
  EXPECT_EQ(bars->shownLabels().size(), 4);
  const QImage picture = scene.window->grabWindow();
  // The first bar in full brand green, the others lighter; each as tall as its value.
  const QPointF firstTop = bars->pointPosition(0, 0);
  EXPECT_TRUE(near(picture.pixelColor(inWindow(bars, firstTop + QPointF(0, 12))), Theme::brand(), 4));
  EXPECT_FALSE(near(picture.pixelColor(inWindow(bars, firstTop - QPointF(0, 2))), Theme::brand(), 40));
  EXPECT_FALSE(near(picture.pixelColor(inWindow(bars, bars->pointPosition(0, 1) + QPointF(0, 12))), Theme::brand(), 4));
  const double zeroY = bars->height() - bars->bottomAxisHeight();
  EXPECT_NEAR((zeroY - bars->pointPosition(0, 1).y()) / (zeroY - firstTop.y()), 310000.0 / 520000.0, 0.02);

  // Pressing the third bar shows its tooltip.
  QTest::mouseClick(scene.window, Qt::LeftButton, Qt::NoModifier,
                    inWindow(bars, bars->pointPosition(0, 2) + QPointF(0, 6)));
  EXPECT_EQ(bars->highlightedIndex(), 2);

  // Two series: this month's bar and last month's beside it, 6 apart, on a
  // fixed axis of 1,210 read every 220.
  Chart* weeks = chartNamed(scene, "weeksChart");
  ASSERT_TRUE(weeks);
  EXPECT_EQ(weeks->axisTop(), 1210);
  EXPECT_EQ(weeks->valueLabels(), QStringList({"0.00", "2.20", "4.40", "6.60", "8.80", "11.00"}));
  EXPECT_NEAR(weeks->pointPosition(1, 0).x() - weeks->pointPosition(0, 0).x(), 16, 0.01);
  EXPECT_LT(weeks->pointPosition(1, 0).y(), weeks->pointPosition(0, 0).y());
  // A week without sales has no bar, unless a stub is asked for.
  const double axis = weeks->height() - weeks->bottomAxisHeight();
  EXPECT_DOUBLE_EQ(weeks->pointPosition(0, 2).y(), axis);
  weeks->setMinimumBarHeight(3);
  EXPECT_DOUBLE_EQ(weeks->pointPosition(0, 2).y(), axis - 3);
  EXPECT_LT(weeks->pointPosition(0, 0).y(), axis - 3);
  scene.screenshot("chart_bars.png");
}

TEST(Chart, APeriodWithoutSalesSaysSoAndTheAxisStepsAreRound) {
  ChartGallery gallery;
  QmlScene& scene = gallery.scene;
  Chart* none = gallery.chart("emptyChart");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(none->valueLabels().isEmpty());
  EXPECT_TRUE(none->shownLabels().isEmpty());
  // Pointing at an empty chart highlights nothing.
  QTest::mouseClick(scene.window, Qt::LeftButton, Qt::NoModifier, inWindow(none, {450, 60}));
  EXPECT_EQ(none->highlightedIndex(), -1);
  // A refund-only day (below zero, not all zero) still draws, on an axis that reaches below it
  // in whole steps and tops out at 0.
  none->setSeries({QVariantMap{{"values", QVariantList{0, -500, 0, 0}}}});
  EXPECT_FALSE(none->empty());
  EXPECT_EQ(none->axisTop(), 0);
  EXPECT_LE(none->axisBottom(), -500);
  EXPECT_LT(none->pointPosition(0, 0).y(), none->pointPosition(0, 1).y());  // the refund is drawn lower
  none->setSeries({QVariantMap{{"values", QVariantList{0, 0, 0, 0}}}});
  scene.screenshot("chart_empty.png");

  struct Case {
    double x, top;
  };
  for (const Case& c : {Case{1.1, 2}, {11000, 20000}, {24000, 25000}, {51000, 100000}, {1000, 1000}, {0, 1},
                        {-5, 1}, {0.3, 0.5}})
    EXPECT_DOUBLE_EQ(Chart::niceMax(c.x), c.top) << c.x;

  // Labels every ceil(points / 8) for a long range: a 31-day month shows days 1, 5, 9, ...
  QStringList days;
  QVariantList values;
  for (int d = 1; d <= 31; ++d) {
    days.append(QString::number(d));
    values.append(d * 100);
  }
  none->setLabels(days);
  none->setSeries({QVariantMap{{"values", values}}});
  EXPECT_EQ(none->shownLabels(), QStringList({"1", "5", "9", "13", "17", "21", "25", "29"}));
  none->setValueFormat(Chart::CompactMoney);
  EXPECT_EQ(none->formatValue(150000), "1.5K");
  EXPECT_EQ(none->formatValue(1234500), "12K");
  EXPECT_EQ(none->formatValue(340000000), "3.4M");
  EXPECT_EQ(none->formatValue(95000), "950");
}
