// The floor plan's benchmark (run by hand: `build/client/bench/bench_tables [runs] [refreshes a run]`): a floor of
// 120 tables with 40 of them seated, shown by the Tables page at the till's size. It prints the
// client's work for the first paint of the plan and for a status refresh (a new list of open
// orders applied, the nodes and the summary updated and the next frame drawn), each the median
// of the runs, beside the plan's own share (the layout and the nodes' words). The refresh is
// split in two: the answer applied (the lists, the plan and the views' bindings, up to the
// frame) and the frame after it (layout, scene graph and drawing). Each figure is printed
// beside a floor measured in the same run, a bare window's one-property change painted, so
// the ratio means something on a shared, noisy machine. Goal: a refresh under 16 ms of client
// work. The answers come from a scripted transport with no delay, so the figures hold no
// network or server time.
#include <QColor>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>

#include "fake_transport.h"
#include "posapi/dining_store.h"
#include "qml_scene.h"
#include "services/billing_stores.h"
#include "tables/tables_page_controller.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

constexpr int kTables = 120;

QJsonArray floorTables() {
  QJsonArray out;
  for (int i = 0; i < kTables; ++i) {
    // Twelve to a row, boxes and rounds of 2 to 8 seats; every tenth never placed.
    const bool placed = i % 10 != 9;
    out.append(QJsonObject{{"id", QString("t%1").arg(i)},
                           {"tableNumber", QString("T%1").arg(i + 1, 3, 10, QChar('0'))},
                           {"sectionId", "s1"},
                           {"capacity", 2 + i % 7},
                           {"x", placed ? 48 + (i % 12) * 264 : 0},
                           {"y", placed ? 48 + (i / 12) * 264 : 0},
                           {"shape", i % 3 == 0 ? "round" : "rect"},
                           {"status", i % 17 == 0 ? "reserved" : "available"},
                           {"isActive", true}});
  }
  return out;
}

// Open orders on `count` tables, starting at table `first`, two item lines each.
QJsonArray openOrders(int first, int count, const QDateTime& now) {
  QJsonArray out;
  for (int k = 0; k < count; ++k) {
    const int t = (first + k * 3) % kTables;
    out.append(QJsonObject{
        {"id", QString("o%1-%2").arg(first).arg(k)},
        {"tableId", QString("t%1").arg(t)},
        {"orderType", "in_shop"},
        {"status", "open"},
        {"createdAt", now.addSecs(-60 * (5 + k)).toUTC().toString(Qt::ISODate)},
        {"grandTotal", 2500 + k * 10},
        {"items", QJsonArray{QJsonObject{{"id", "a"}, {"name", "Flat White"}, {"quantity", 2}, {"price", 1250}},
                             QJsonObject{{"id", "b"}, {"name", "Croissant"}, {"quantity", 1}, {"price", 900}}}}});
  }
  return out;
}

double median(QList<double> values) {
  std::sort(values.begin(), values.end());
  return values.isEmpty() ? 0 : values[values.size() / 2];
}

// Milliseconds from `change` until the window has drawn the next frame.
double untilDrawn(QQuickWindow* window, const std::function<void()>& change) {
  bool drawn = false;
  const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { drawn = true; });
  QElapsedTimer timer;
  timer.start();
  change();
  window->update();
  spinUntil([&] { return drawn; }, 60000);
  const double ms = timer.nsecsElapsed() / 1e6;
  QObject::disconnect(connection);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QGuiApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
  const int refreshes = argc > 2 ? std::max(1, atoi(argv[2])) : 4;

  TempAppData data;
  // Floor: one property changed on a bare window of the same size, to its frame.
  QList<double> floorFrames;
  {
    FakeAppServices bare;
    QmlScene scene(bare.services, "Rectangle { objectName: \"probe\"; anchors.fill: parent; color: \"white\" }", nullptr, {1366, 768});
    QQuickItem* probe = scene.item("probe");
    untilDrawn(scene.window, [] {});
    for (int i = 0; i < 60; ++i)
      floorFrames << untilDrawn(scene.window, [&] { probe->setProperty("color", i % 2 ? QColor("white") : QColor("black")); });
  }
  const double frameFloor = median(floorFrames);

  QList<double> firstPaint, refresh, applied, drawnAfter, planWork, planOnly;
  for (int run = 0; run < runs; ++run) {
    FakeAppServices shop;
    signIn(shop, staffWith({"tables.manage"}));
    shop.transport.on("GET", "tables/sections",
                      FakeReply::ok(QJsonArray{QJsonObject{{"id", "s1"}, {"name", "Main Floor"}, {"displayOrder", 0}}}));
    shop.transport.on("GET", "tables", FakeReply::ok(floorTables()));
    shop.transport.on("GET", "orders/active", FakeReply::ok(openOrders(0, 40, shop.clock.now())));

    QElapsedTimer timer;
    timer.start();
    QmlScene scene(shop.services, "TablesPage { objectName: \"page\"; anchors.fill: parent }", nullptr, {1366, 768});
    auto* page = qobject_cast<TablesPageController*>(qvariant_cast<QObject*>(scene.item("page")->property("controller")));
    spinUntil([&] { return page->floor()->nodeRows().size() == kTables && scene.item("floorTable-T120"); }, 60000);
    bool drawn = false;
    QObject::connect(scene.window, &QQuickWindow::frameSwapped, [&] { drawn = true; });
    spinUntil([&] { return drawn; }, 60000);
    firstPaint << timer.nsecsElapsed() / 1e6;

    // Status refreshes: another 40 tables seated each time, the list replaced as the server's answer arrives.
    TableOrderDB& orders = shop.services.api<BillingStores>().tableOrders();
    for (int k = 0; k < refreshes; ++k) {
      shop.transport.only("GET", "orders/active", FakeReply::ok(openOrders(1 + (run + k) % 2, 40, shop.clock.now())));
      // From the load asked for (the scripted answer comes on the event loop) to the answer applied
      // (the last handler of the list's change has run: the page's comes first), then to the first
      // frame drawn after that.
      double applyMs = -1, drawnMs = -1;
      QElapsedTimer clock;
      const auto appliedAt = QObject::connect(&orders, &TableOrderDB::changed, [&] { applyMs = clock.nsecsElapsed() / 1e6; });
      const auto drawnAt = QObject::connect(scene.window, &QQuickWindow::frameSwapped, [&] {
        if (applyMs >= 0 && drawnMs < 0) drawnMs = clock.nsecsElapsed() / 1e6;
      });
      clock.start();
      Task<void> loading = orders.refresh();
      spinUntil([&] { return loading.isDone(); }, 60000);
      scene.window->update();
      spinUntil([&] { return drawnMs >= 0; }, 60000);
      QObject::disconnect(appliedAt);
      QObject::disconnect(drawnAt);
      refresh << drawnMs;
      applied << applyMs;
      drawnAfter << refresh.last() - applyMs;
    }

    QElapsedTimer plan;
    plan.start();
    page->floor()->setInputs(shop.services.api<BillingStores>().tableDb().getTablesBySection("s1"), orders.getAllOrders(), false);
    planWork << plan.nsecsElapsed() / 1e6;
    // The same inputs again: the plan's own work with no row changed, so no view updates.
    plan.restart();
    page->floor()->setInputs(shop.services.api<BillingStores>().tableDb().getTablesBySection("s1"), orders.getAllOrders(), false);
    planOnly << plan.nsecsElapsed() / 1e6;
  }
  const auto ratio = [&](const QList<double>& ms) { return frameFloor > 0 ? median(ms) / frameFloor : 0.0; };
  std::printf("floor of %d tables, %d runs of %d refreshes (median); frame floor (a bare window's change painted) %.2f ms\n", kTables,
              runs, refreshes, frameFloor);
  std::printf("  first paint of the page:           %8.2f ms %6.1fx (page made, lists loaded, plan laid out, frame drawn)\n",
              median(firstPaint), ratio(firstPaint));
  std::printf("  status refresh applied and drawn:  %8.2f ms %6.1fx (goal under 16 ms)\n", median(refresh), ratio(refresh));
  std::printf("    the answer applied:              %8.2f ms %6.1fx (lists, plan, the views' bindings)\n", median(applied),
              ratio(applied));
  std::printf("    the frame after it:              %8.2f ms %6.1fx (layout, scene graph, drawing)\n", median(drawnAfter),
              ratio(drawnAfter));
  std::printf("  the plan's inputs set again:       %8.2f ms (layout, words and the views' updates)\n", median(planWork));
  std::printf("  of which the plan alone:           %8.2f ms (the same inputs once more: nothing for the views)\n", median(planOnly));
  return 0;
}
