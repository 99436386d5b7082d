// The products page's client work against a real server holding many
// products (5,000 in 60 categories by default): the page from opening to its
// first rows painted, and one keystroke in the search to the list repainted,
// each printed with the client's own work (the filtering and the row models,
// measured inside the controller's call) beside the whole time. Nothing
// passes or fails: the goals (under 200 ms to paint the page, under 16 ms of
// client work per keystroke) are read off the figures. Each figure is printed
// beside a floor measured in the same run (a bare window's one-property change
// painted; for the cold opening also the catalogue's load alone), so the ratio
// means something on a shared, noisy machine. An opening is also split at the
// moment the list model holds its rows: before it, the page made and the
// catalogue read (or, on a cold cache, the first screenful the page asks for
// ahead of the whole list); after it, the first frame of the rows. The cold
// opening also prints when the whole catalogue is in (the page done loading).
//
// usage: build/client/bench/bench_products [products, default 5000] [runs, default 5]
#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "db/main_db.h"
#include "posapi/pos_catalogue.h"
#include "products/products_page_controller.h"
#include "qml_scene.h"
#include "services/auth_repository.h"
#include "services/billing_stores.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

double median(QList<double> ms) {
  std::sort(ms.begin(), ms.end());
  return ms.isEmpty() ? 0 : ms.at(ms.size() / 2);
}

double timeMs(const std::function<void()>& step) {
  QElapsedTimer t;
  t.start();
  step();
  return t.nsecsElapsed() / 1e6;
}

void print(const char* what, const QList<double>& whole, const QList<double>& client, double floorMs) {
  std::printf("%-52s p50 %8.1f ms  max %8.1f ms | client work p50 %7.2f ms  max %7.2f ms | floor %6.2f ms, %6.1fx\n",
              what, median(whole), *std::max_element(whole.begin(), whole.end()), median(client),
              *std::max_element(client.begin(), client.end()), floorMs, floorMs > 0 ? median(whole) / floorMs : 0.0);
}

struct Frames {
  explicit Frames(QQuickWindow* window) {
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { ++count; }, Qt::DirectConnection);
  }
  int count = 0;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QGuiApplication app(argc, argv);
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  TempAppData data;
  DB::configs().put("shop_type", "grocery");
  ServerProcess shop(demoAccount());
  useServerPort(shop.port());
  auto services = AppServices::forProduction();
  AuthSession session = await(services->auth().login("staff-owner", "1111"));
  MainDB::setCurrentUserId(session.staff.id);

  const double seedMs = timeMs([&] {
    PosCategories categories(services->transport());
    QStringList ids;
    for (int c = 0; c < 60; ++c) {
      POSCategory category;
      category.name = QStringLiteral("Aisle %1").arg(c + 1, 2, 10, QLatin1Char('0'));
      ids << await(categories.addCategory(category))->id.value_or(QString());
    }
    PosProducts products(services->transport());
    for (int i = 0; i < count; ++i) {
      const QJsonObject body{{"name", QStringLiteral("Item %1 %2").arg(i, 5, 10, QLatin1Char('0')).arg(i % 7 ? "tea" : "coffee")},
                             {"categoryId", ids.at(i % ids.size())},
                             {"price", 100 + i % 900},
                             {"costPrice", 50},
                             {"inventoryMode", "track"},
                             {"stock", i % 40},
                             {"minStockAlert", 5},
                             {"barcode", QStringLiteral("62%1").arg(i, 10, 10, QLatin1Char('0'))}};
      await(products.addProduct(body));
    }
  });
  std::printf("seeded %d products in 60 categories over HTTP in %.1f s\n", count, seedMs / 1000.0);

  // Floor: one property changed on a bare window of the page's size, to its frame.
  QList<double> floorFrames;
  {
    QmlScene scene(*services, "Rectangle { objectName: \"probe\"; anchors.fill: parent; color: \"white\" }", nullptr,
                   {1366 - 92, 768 - 64});
    Frames frames(scene.window);
    QQuickItem* probe = scene.item("probe");
    for (int i = 0; i < 60; ++i)
      floorFrames << timeMs([&] {
        probe->setProperty("color", i % 2 ? QColor("white") : QColor("black"));
        const int seen = frames.count;
        spinUntil([&] { return frames.count > seen; }, 10000);
      });
  }
  const double frameFloor = median(floorFrames);

  QList<double> answer, firstAnswer, load, open, openMade, openRows, openWhole, warm, warmMade, warmRows, openClient, key,
      keyClient;
  AppCacheService& cache = services->api<BillingStores>().cache();
  for (int r = 0; r < runs; ++r) {
    // The server's answer alone (the list's body over HTTP, not parsed); then the catalogue's
    // load as the page has it: that answer and its parse.
    answer << timeMs([&] { (void)await(services->transport().getBody(QStringLiteral("products"))); });
    // The first screenful the page asks for ahead of the whole list, over HTTP and read.
    firstAnswer << timeMs([&] { (void)await(PosProducts(services->transport()).getFirstProducts(std::nullopt, 50)); });
    cache.invalidateProducts();
    load << timeMs([&] { await(cache.getProducts()); });

    QmlScene scene(*services, "", nullptr, {1366 - 92, 768 - 64});
    Frames frames(scene.window);
    QQmlComponent component(&scene.engine);
    component.setData("import QtQuick\nimport Ravelto\nProductsPage { width: 1274; height: 704 }", QUrl("qrc:/bench/Page.qml"));
    // From creating the page to the first frame that shows its rows.
    struct Opened {
      double ms = 0;      // to the first frame that shows the rows
      double madeMs = 0;  // to the page made (its items created, its loads started)
      double rowsMs = 0;  // to the list model holding its rows
      double wholeMs = 0; // to the whole list in (the page no longer loading)
      ProductsPageController* page = nullptr;
    };
    const auto openPage = [&](std::unique_ptr<QObject>& made) {
      Opened o;
      QElapsedTimer t;
      t.start();
      made.reset(component.create());
      auto* item = qobject_cast<QQuickItem*>(made.get());
      item->setParentItem(scene.window->contentItem());
      o.page = qobject_cast<ProductsPageController*>(item->property("controller").value<QObject*>());
      o.madeMs = t.nsecsElapsed() / 1e6;
      spinUntil([&] { return o.page->rowModel().rowCount() > 0; }, 120000);
      o.rowsMs = t.nsecsElapsed() / 1e6;
      const int seen = frames.count;
      spinUntil([&] { return frames.count > seen; }, 10000);
      o.ms = t.nsecsElapsed() / 1e6;
      spinUntil([&] { return !o.page->loading(); }, 120000);
      o.wholeMs = t.nsecsElapsed() / 1e6;
      return o;
    };
    // A cold catalogue cache, as when the page opens after a change; then again with the
    // catalogue cached (the till and the page share it for ten minutes).
    cache.invalidateProducts();
    std::unique_ptr<QObject> cold, made;
    const Opened coldOpen = openPage(cold);
    open << coldOpen.ms;
    openRows << coldOpen.rowsMs;
    openMade << coldOpen.madeMs;
    openWhole << coldOpen.wholeMs;
    cold.reset();
    const Opened opened = openPage(made);
    warm << opened.ms;
    warmRows << opened.rowsMs;
    warmMade << opened.madeMs;
    ProductsPageController* page = opened.page;
    // The client's share: the visible list and its rows made again from the loaded products
    // (a blank search lists the same rows).
    openClient << timeMs([&] { page->setSearchText(QStringLiteral(" ")); page->setSearchText(QString()); }) / 2;
    // Keystrokes of a search as a person types it, each to its repaint.
    const QString typed = QStringLiteral("coffee");
    for (int i = 1; i <= typed.size(); ++i) {
      double work = 0;
      key << timeMs([&] {
        work = timeMs([&] { page->setSearchText(typed.left(i)); });
        const int seen = frames.count;
        spinUntil([&] { return frames.count > seen; }, 10000);
      });
      keyClient << work;
    }
    page->setSearchText(QString());
  }
  std::printf("frame floor (a bare window's change painted): p50 %.2f ms\n", frameFloor);
  print(qPrintable(QString("server's answer alone: the list over HTTP (%1)").arg(count)), answer, answer, frameFloor);
  print(qPrintable(QString("catalogue load: server answer and parse (%1)").arg(count)), load, load, frameFloor);
  print("first screenful alone: 50 products over HTTP, read", firstAnswer, firstAnswer, frameFloor);
  print(qPrintable(QString("products page open to first rows painted (%1)").arg(count)), open, openClient, frameFloor);
  std::printf("%-52s p50 %8.1f ms | page made p50 %7.1f ms, to the rows in the model p50 %8.1f ms, the frame after p50 %7.1f ms | load floor %.1f ms, %.2fx\n",
              "  the same, split", median(open), median(openMade), median(openRows), median(open) - median(openRows),
              median(load), median(load) > 0 ? median(open) / median(load) : 0.0);
  std::printf("%-52s p50 %8.1f ms  max %8.1f ms | load floor %.1f ms, %.2fx\n", "  the whole catalogue in (page done loading)",
              median(openWhole), *std::max_element(openWhole.begin(), openWhole.end()), median(load),
              median(load) > 0 ? median(openWhole) / median(load) : 0.0);
  print("same, catalogue already cached", warm, openClient, frameFloor);
  std::printf("%-52s p50 %8.1f ms | page made p50 %7.1f ms, to the rows in the model p50 %8.1f ms, the frame after p50 %7.1f ms\n",
              "  the same, split", median(warm), median(warmMade), median(warmRows), median(warm) - median(warmRows));
  print("search keystroke to list repainted", key, keyClient, frameFloor);
  return 0;
}
