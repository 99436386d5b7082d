// The till against a real server holding 2,000 products in 40 categories, in
// the cafeteria layout as the cashier sees it (offscreen unless a platform is
// chosen). Each figure is printed beside a floor measured in the same run, so
// the ratio means something on a shared, noisy machine:
//  - the billing page asked for -> its product grid painted (floor: a bare
//    window's first frame);
//  - a product tap -> the cart line and totals painted, client work alone
//    (floor: a one-property change painted on a bare window);
//  - the same tap -> the server's quote of the new cart (floor: the same
//    quote body posted straight to the server);
//  - search-as-you-type over all 2,000 products, one keystroke -> painted
//    (floor: the same frame floor);
//  - resident memory across 200 sales through the checkout dialog.
// Nothing here passes or fails. Run by hand:
//   build/client/bench/bench_billing [sales]
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "till/billing.h"
#include "till/checkout_controller.h"
#include "till/order_quote.h"
#include "db/main_db.h"
#include "services/billing_stores.h"
#include "qml_scene.h"
#include "services/auth_repository.h"
#include "services/order_submission_service.h"
#include "services/pos_server_service.h"
#include "services/shift_service.h"
#include "test_support.h"
#include "app/qml_types.h"

using namespace rv;
using namespace rv::test;

namespace {

qint64 residentKb() {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

double median(QList<double> ms) {
  if (ms.isEmpty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms.at(ms.size() / 2);
}

void printStats(const char* what, QList<double> ms, double floorMs) {
  if (ms.isEmpty()) return;
  std::sort(ms.begin(), ms.end());
  const double p50 = ms.at(ms.size() / 2), p95 = ms.at(std::min<qsizetype>(ms.size() - 1, ms.size() * 95 / 100));
  std::printf("%-46s n=%-4lld p50 %8.3f ms  p95 %8.3f ms  max %8.3f ms  | floor %7.3f ms, p50 %5.1fx\n", what,
              (long long)ms.size(), p50, p95, ms.last(), floorMs, floorMs > 0 ? p50 / floorMs : 0.0);
}

// The till runs under exec(), whose loop deletes the objects whose deletion
// was deferred (deleteLater); a loop of processEvents() never does, so the
// memory figures would count every closed dialog and finished request.
void deleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Runs the event loop until `done` holds; true when it did within `timeoutMs`.
bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    deleteDeferred();
  }
  return true;
}

// Counts the frames a window has put on screen.
struct Frames {
  explicit Frames(QQuickWindow* window) {
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { ++count; }, Qt::DirectConnection);
  }
  // Waits for the next frame after now; false on a time-out.
  bool next(int timeoutMs = 10000) {
    const int seen = count;
    return runUntil([&] { return count > seen; }, timeoutMs);
  }
  int count = 0;
};

QQuickItem* find(QQuickWindow* window, const QString& name) {
  QQuickItem* root = window->contentItem();
  while (root->parentItem()) root = root->parentItem();
  return findItem(root, name);
}

QByteArray scene(const QByteArray& body) {
  return "import QtQuick\nimport QtQuick.Controls\nimport Ravelto\nimport Ravelto.Core\n"
         "ApplicationWindow { width: 1366; height: 768; visible: true; color: Theme.background\n" +
         body + "\nDialogHost { anchors.fill: parent } }";
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int sales = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
  TempAppData appData;
  ServerProcess shop(demoAccount());
  useServerPort(shop.port());
  auto services = AppServices::forProduction();
  const AuthSession session = await(services->auth().login("staff-owner", "1111"));
  MainDB::setCurrentUserId(session.staff.id);
  DB::configs().put("layout_type", "cafeteria");
  DB::configs().put("shop_type", "cafe");

  // 40 categories of 50 products each, besides the demo shop's own.
  QElapsedTimer seeding;
  seeding.start();
  for (int c = 0; c < 40; ++c) {
    const Answer cat = await(services->transport().post(
        "categories", QJsonObject{{"name", QString("Bench category %1").arg(c)}}));
    const QString categoryId = cat ? cat->toObject().value("data").toObject().value("id").toString() : QString();
    for (int p = 0; p < 50; ++p)
      await(services->transport().post(
          "products", QJsonObject{{"name", QString("Bench product %1-%2").arg(c).arg(p)},
                                  {"basePrice", 500 + 10 * p},
                                  {"categoryId", categoryId}}));
  }
  std::printf("seeded 2,000 products in 40 categories in %.1f s\n", seeding.elapsed() / 1000.0);
  ShiftService& shifts = services->api<ShiftService>();
  await(shifts.openShift(0, "bench", session.staff.id));

  // Floor: a bare window's first frame, then one property change painted.
  double firstFrameFloor = 0, frameFloor = 0;
  {
    QQmlApplicationEngine engine;
    configureEngine(engine, *services);
    QElapsedTimer t;
    t.start();
    engine.loadData(scene("Rectangle { objectName: \"probe\"; width: 200; height: 200; color: \"white\" }"),
                    QUrl("qrc:/bench/Floor.qml"));
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    Frames frames(window);
    frames.next();
    firstFrameFloor = t.nsecsElapsed() / 1e6;
    QList<double> changes;
    QQuickItem* probe = find(window, "probe");
    for (int i = 0; i < 100; ++i) {
      QElapsedTimer c;
      c.start();
      probe->setProperty("color", i % 2 ? QColor("white") : QColor("black"));
      frames.next();
      changes.append(c.nsecsElapsed() / 1e6);
    }
    frameFloor = median(changes);
  }

  // The billing page asked for -> the product grid painted.
  QQmlApplicationEngine engine;
  configureEngine(engine, *services);
  QElapsedTimer asked;
  asked.start();
  engine.loadData(scene("BillingPage { objectName: \"page\"; anchors.fill: parent }"), QUrl("qrc:/bench/Till.qml"));
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
  Frames frames(window);
  QQuickItem* grid = nullptr;
  runUntil([&] {
    grid = find(window, "cafeteriaGrid");
    return grid && grid->property("count").toInt() > 0;
  }, 60000);
  frames.next();
  const double gridMs = asked.nsecsElapsed() / 1e6;
  auto* billing = qobject_cast<Billing*>(qvariant_cast<QObject*>(find(window, "page")->property("billing")));
  runUntil([&] { return billing->data().products.size() >= 2000; }, 60000);
  std::printf("%-46s %8.1f ms (%lld products)  | floor %7.3f ms, %5.1fx\n", "billing page asked -> grid painted", gridMs,
              (long long)billing->data().products.size(), firstFrameFloor, gridMs / firstFrameFloor);
  // All 2,000 products on the grid.
  QElapsedTimer chip;
  chip.start();
  QQuickItem* all = find(window, "category-all_products");
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, all->mapToScene(QPointF(all->width() / 2, all->height() / 2)).toPoint());
  runUntil([&] { return grid->property("count").toInt() >= 2000; });
  frames.next();
  const double allMs = chip.nsecsElapsed() / 1e6;
  std::printf("%-46s %8.1f ms  | floor %7.3f ms, %5.1fx\n", "\"All Products\" chip -> 2,000 on the grid", allMs, frameFloor,
              allMs / frameFloor);

  QList<POSProduct> plain;
  for (const auto& p : billing->data().products)
    if (p.productVariants.size() < 2 && p.name.startsWith("Bench")) plain.append(p);

  // A tap -> the cart line and the card's count painted; then the server's quote.
  QQuickItem* checkoutButton = find(window, "drawerCheckout");
  QList<double> clientMs, quotedMs;
  for (int i = 0; i < 200; ++i) {
    const POSProduct& p = plain.at((i * 37) % plain.size());
    QElapsedTimer t;
    t.start();
    billing->scope()->actions()->onAddProduct(*p.id);
    frames.next();
    clientMs.append(t.nsecsElapsed() / 1e6);
    // The quote waits out its 150 ms debounce first: that wait is the product's own choice.
    runUntil([&] { return checkoutButton->isEnabled(); });
    quotedMs.append(t.nsecsElapsed() / 1e6 - OrderQuote::kDebounceMs);
    if (i % 20 == 19) billing->scope()->actions()->onClearOrder();
  }
  // Floor of the quote: the same cart's body posted straight to the server.
  QList<double> rawQuote;
  {
    QuoteInputs in;
    in.lines = billing->data().items;
    if (in.lines.isEmpty()) {
      billing->scope()->actions()->onAddProduct(*plain.first().id);
      in.lines = billing->data().items;
    }
    const QJsonObject body = buildQuotePayload(in);
    for (int i = 0; i < 50; ++i) {
      QElapsedTimer t;
      t.start();
      (void)await(services->transport().post("orders/quote", body));
      rawQuote.append(t.nsecsElapsed() / 1e6);
    }
  }
  printStats("tap -> cart line painted (client work)", clientMs, frameFloor);
  printStats("tap -> server quote shown (debounce out)", quotedMs, median(rawQuote));

  // Search as you type over all products: one keystroke -> the grid painted.
  billing->scope()->actions()->onClearOrder();
  QQuickItem* search = find(window, "cafeteriaSearch");
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, search->mapToScene(QPointF(search->width() / 2, search->height() / 2)).toPoint());
  frames.next();
  QList<double> keyMs;
  for (int round = 0; round < 5; ++round) {
    for (QChar ch : QStringLiteral("bench product 3")) {
      QElapsedTimer t;
      t.start();
      QTest::keyClick(window, ch.toLatin1());
      frames.next();
      keyMs.append(t.nsecsElapsed() / 1e6);
    }
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    frames.next();
  }
  printStats("search keystroke -> grid painted", keyMs, frameFloor);

  // Resident memory across the sales, each through the checkout dialog.
  QTest::keyClick(window, Qt::Key_Escape);
  const qint64 before = residentKb();
  QList<qint64> samples;
  for (int s = 0; s < sales; ++s) {
    billing->scope()->actions()->onAddProduct(*plain.at(s % plain.size()).id);
    billing->scope()->actions()->onAddProduct(*plain.at((s * 7 + 3) % plain.size()).id);
    billing->scope()->actions()->onCheckout();
    runUntil([&] { return services->ui().dialogCount() > 0; }, 10000);
    auto* model = services->ui().dialogModel();
    auto* checkout = qobject_cast<CheckoutController*>(qvariant_cast<QObject*>(
        model->data(model->index(0), DialogStackModel::PropertiesRole).toMap().value("checkout")));
    if (!checkout || !runUntil([&] { return checkout->ready(); }, 10000)) {
      std::printf("sale %d: checkout not ready\n", s);
      return 1;
    }
    checkout->setPrintReceipt(false);
    checkout->setAmount(checkout->exactText());
    await(checkout->completeCheckout(false), 30000);
    runUntil([&] { return services->ui().dialogCount() == 0; }, 10000);
    deleteDeferred();
    if (s % 50 == 49) samples.append(residentKb());
  }
  spinFor(300);
  deleteDeferred();
  const qint64 after = residentKb();
  std::printf("resident memory: %lld kB before, %lld kB after %d sales (%.3fx)", (long long)before, (long long)after,
              sales, before > 0 ? double(after) / double(before) : 0.0);
  for (qint64 kb : samples) std::printf(" | %lld", (long long)kb);
  std::printf(" kB\n");
  return 0;
}
