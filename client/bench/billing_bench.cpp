// The till against a real server holding 2,000 products in 40 categories, in
// the cafeteria layout as the cashier sees it (offscreen unless a platform is
// chosen). Each figure is printed beside a floor measured in the same run, so
// the ratio means something on a shared, noisy machine:
//  - the billing page asked for -> its product grid painted (floor: a bare
//    window's first frame);
//  - a product tap -> the cart line and totals painted, client work alone
//    (floor: a one-property change painted on a bare window);
//  - the same tap -> the quote of the new cart (the one holding the tapped
//    line) on screen: the first frame synchronised after that quote landed,
//    never an earlier quote still shown while the new one loads (floor: the
//    same quote body posted straight to the server); besides the whole wait,
//    the part after the 150 ms debounce fired, which is the request's own;
//  - search-as-you-type over all 2,000 products, one keystroke -> painted
//    (floor: the same frame floor);
//  - resident memory across 200 sales through the checkout dialog, beside
//    malloc's heap in use, the resident set by kind of mapping and the
//    objects alive by class, so that growth shows where it comes from.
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
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_set>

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

// Qt's hooks for tools: called as every QObject is made and destroyed.
extern quintptr Q_CORE_EXPORT qtHookData[];

using namespace rv;
using namespace rv::test;

namespace {

// Every QObject alive, so that what the sales leave behind shows by class.
std::mutex liveMutex;
std::unordered_set<QObject*> liveObjects;
void objectMade(QObject* o) {
  std::lock_guard lock(liveMutex);
  liveObjects.insert(o);
}
void objectGone(QObject* o) {
  std::lock_guard lock(liveMutex);
  liveObjects.erase(o);
}
void watchObjects() {
  enum { HookDataSize = 1, AddQObject = 3, RemoveQObject = 4 };
  if (qtHookData[HookDataSize] <= RemoveQObject) return;
  qtHookData[AddQObject] = reinterpret_cast<quintptr>(&objectMade);
  qtHookData[RemoveQObject] = reinterpret_cast<quintptr>(&objectGone);
}
std::map<QByteArray, int> objectsByClass() {
  std::lock_guard lock(liveMutex);
  std::map<QByteArray, int> out;
  for (QObject* o : liveObjects)
    if (o->thread() == QCoreApplication::instance()->thread()) ++out[o->metaObject()->className()];
  return out;
}
// Heap in use: malloc's blocks in use, those it mapped on its own included.
qint64 heapInUseKb() {
  const struct mallinfo2 m = mallinfo2();
  return qint64((m.uordblks + m.hblkhd) / 1024);
}

// The resident set by kind of mapping: malloc's arena ([heap]), other
// anonymous memory (the script engine's own heap, thread stacks, malloc's
// other arenas), files (libraries, fonts, compiled QML) and the rest.
std::map<QByteArray, qint64> residentByKind() {
  std::map<QByteArray, qint64> out;
  QFile f("/proc/self/smaps");
  if (!f.open(QIODevice::ReadOnly)) return out;
  QByteArray kind;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.isEmpty()) continue;
    const QList<QByteArray> parts = line.simplified().split(' ');
    const QByteArray& range = parts.first();
    if (range.contains('-') && std::all_of(range.cbegin(), range.cend(), [](char c) {
          return c == '-' || std::isxdigit(static_cast<unsigned char>(c));
        })) {
      const QByteArray path = parts.size() > 5 ? parts.at(5) : QByteArray();
      kind = path.isEmpty() ? "anonymous" : path.startsWith('/') ? "files" : path;
      if (kind.startsWith("[stack")) kind = "[stack]";
    } else if (line.startsWith("Rss:")) {
      out[kind] += line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
  }
  return out;
}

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
  const double p50 = ms.at(ms.size() / 2), p99 = ms.at(std::min<qsizetype>(ms.size() - 1, ms.size() * 99 / 100));
  std::printf("%-46s n=%-4lld p50 %8.3f ms  p99 %8.3f ms  max %8.3f ms  | floor %7.3f ms, p50 %5.1fx  p99 %5.1fx\n",
              what, (long long)ms.size(), p50, p99, ms.last(), floorMs, floorMs > 0 ? p50 / floorMs : 0.0,
              floorMs > 0 ? p99 / floorMs : 0.0);
}

double quantityOf(const QList<OrderItemModel>& lines) {
  double n = 0;
  for (const auto& l : lines) n += l.quantity;
  return n;
}

// Notes when the quote's debounce timer fires: a single-shot timer of the
// quote's interval, seen through an application-wide filter since the timer
// is the quote's own member.
struct DebounceWatch : QObject {
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Timer && armed)
      if (auto* t = qobject_cast<QTimer*>(watched); t && t->isSingleShot() && t->interval() == OrderQuote::kDebounceMs)
        firedNs = clock ? clock->nsecsElapsed() : 0;
    return false;
  }
  const QElapsedTimer* clock = nullptr;
  bool armed = false;
  qint64 firedNs = -1;
};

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
  watchObjects();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int sales = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
  // RAVELTO_BENCH_SHORT=1: a catalogue and a tap count a tenth the size, so the test run can
  // check in seconds that the benchmark still runs to its figures.
  const bool shortRun = qEnvironmentVariableIntValue("RAVELTO_BENCH_SHORT") == 1;
  const int categories = shortRun ? 4 : 40;
  const int catalogue = categories * 50;
  const int taps = shortRun ? 20 : 200;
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
  for (int c = 0; c < categories; ++c) {
    const Answer cat = await(services->transport().post(
        "categories", QJsonObject{{"name", QString("Bench category %1").arg(c)}}));
    const QString categoryId = cat ? cat->toObject().value("data").toObject().value("id").toString() : QString();
    for (int p = 0; p < 50; ++p)
      await(services->transport().post(
          "products", QJsonObject{{"name", QString("Bench product %1-%2").arg(c).arg(p)},
                                  {"basePrice", 500 + 10 * p},
                                  {"categoryId", categoryId}}));
  }
  std::printf("seeded %d products in %d categories in %.1f s\n", catalogue, categories, seeding.elapsed() / 1000.0);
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
  runUntil([&] { return billing->data().products.size() >= catalogue; }, 60000);
  std::printf("%-46s %8.1f ms (%lld products)  | floor %7.3f ms, %5.1fx\n", "billing page asked -> grid painted", gridMs,
              (long long)billing->data().products.size(), firstFrameFloor, gridMs / firstFrameFloor);
  // All 2,000 products on the grid.
  QElapsedTimer chip;
  chip.start();
  QQuickItem* all = find(window, "category-all_products");
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, all->mapToScene(QPointF(all->width() / 2, all->height() / 2)).toPoint());
  runUntil([&] { return grid->property("count").toInt() >= catalogue; });
  frames.next();
  const double allMs = chip.nsecsElapsed() / 1e6;
  std::printf("%-46s %8.1f ms  | floor %7.3f ms, %5.1fx\n", "\"All Products\" chip -> all on the grid", allMs, frameFloor,
              allMs / frameFloor);

  QList<POSProduct> plain;
  for (const auto& p : billing->data().products)
    if (p.productVariants.size() < 2 && p.name.startsWith("Bench")) plain.append(p);

  // A tap -> the cart line and the card's count painted; then the quote of the
  // new cart on screen. While that quote loads the last one stays on screen
  // (faded) and Checkout stays enabled, so neither says the new quote is there:
  // the quote object itself says when the answer for the current cart landed,
  // and the first frame synchronised after that is the one that shows it.
  auto* quote = find(window, "cafeteriaCartDrawer")->findChild<OrderQuote*>(QString(), Qt::FindDirectChildrenOnly);
  QQuickItem* drawerTotal = find(window, "drawerTotal");
  if (!quote || !drawerTotal) {
    std::printf("the cart drawer's quote or total was not found\n");
    return 1;
  }
  QElapsedTimer tap;
  DebounceWatch debounce;
  debounce.clock = &tap;
  app.installEventFilter(&debounce);
  double expectedQuantity = -1;
  std::atomic<qint64> landedNs{-1}, shownNs{-1};
  std::atomic<bool> syncedAfterLanding{false};
  QObject::connect(quote, &OrderQuote::stateChanged, quote, [&] {
    if (landedNs.load() >= 0 || expectedQuantity < 0 || !quote->hasQuote()) return;
    if (quantityOf(quote->data().items) != expectedQuantity || quantityOf(quote->quote()->items) != expectedQuantity)
      return;
    landedNs = tap.nsecsElapsed();
  }, Qt::DirectConnection);
  // The render loop may run on its own thread: a frame counts only when its
  // scene was synchronised (GUI thread blocked) after the quote landed.
  QObject::connect(window, &QQuickWindow::afterSynchronizing, window, [&] {
    if (landedNs.load() >= 0) syncedAfterLanding = true;
  }, Qt::DirectConnection);
  QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
    if (syncedAfterLanding.load() && shownNs.load() < 0) shownNs = tap.nsecsElapsed();
  }, Qt::DirectConnection);

  QList<double> clientMs, quotedMs, quotedLessDebounceMs, requestMs, debounceMs;
  int staleShown = 0, timedOut = 0;
  for (int i = 0; i < taps; ++i) {
    const POSProduct& p = plain.at((i * 37) % plain.size());
    expectedQuantity = quantityOf(billing->data().items) + 1;
    landedNs = -1;
    shownNs = -1;
    syncedAfterLanding = false;
    debounce.firedNs = -1;
    debounce.armed = true;
    tap.start();
    billing->scope()->actions()->onAddProduct(*p.id);
    frames.next();
    clientMs.append(tap.nsecsElapsed() / 1e6);
    if (!runUntil([&] { return shownNs.load() >= 0; }, 60000)) {
      ++timedOut;
      continue;
    }
    debounce.armed = false;
    const double shown = shownNs.load() / 1e6;
    quotedMs.append(shown);
    quotedLessDebounceMs.append(shown - OrderQuote::kDebounceMs);
    if (debounce.firedNs >= 0) {
      requestMs.append(shown - debounce.firedNs / 1e6);
      debounceMs.append(debounce.firedNs / 1e6);
    }
    // What the cashier sees: the new total at full strength, not the faded old one.
    if (drawerTotal->opacity() < 1 || !quote->hasQuote()) ++staleShown;
    if (i % 20 == 19) {
      billing->scope()->actions()->onClearOrder();
      runUntil([&] { return billing->data().items.isEmpty(); });
    }
  }
  expectedQuantity = -1;
  app.removeEventFilter(&debounce);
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
  printStats("tap -> new cart's quote shown (whole wait)", quotedMs, median(rawQuote));
  printStats("tap -> new cart's quote shown, less 150 ms", quotedLessDebounceMs, median(rawQuote));
  printStats("debounce fired -> new cart's quote shown", requestMs, median(rawQuote));
  printStats("tap -> debounce fired (nominal 150 ms)", debounceMs, OrderQuote::kDebounceMs);
  if (staleShown || timedOut)
    std::printf("  (%d quotes shown while still stale, %d not shown within 60 s)\n", staleShown, timedOut);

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

  // Resident memory across the sales, each through the checkout dialog. The
  // first sales load the dialog's components and warm the caches, so the
  // figures run from the end of those; heap in use (malloc's own count) beside
  // the resident set tells held memory from pages the allocator keeps, and the
  // objects alive by class name what a sale leaves behind.
  QTest::keyClick(window, Qt::Key_Escape);
  const int warm = std::min(10, sales);
  const qint64 coldKb = residentKb();
  qint64 warmKb = 0, warmHeapKb = 0;
  std::map<QByteArray, int> warmObjects;
  std::map<QByteArray, qint64> warmKinds;
  QList<QPair<qint64, qint64>> samples;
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
    if (s + 1 == warm) {
      spinFor(300);
      deleteDeferred();
      warmKb = residentKb();
      warmHeapKb = heapInUseKb();
      warmObjects = objectsByClass();
      warmKinds = residentByKind();
    }
    if (s % 50 == 49) samples.append({residentKb(), heapInUseKb()});
  }
  spinFor(300);
  deleteDeferred();
  const qint64 afterKb = residentKb(), afterHeapKb = heapInUseKb();
  const std::map<QByteArray, qint64> afterKinds = residentByKind();
  engine.collectGarbage();
  deleteDeferred();
  const qint64 collectedKb = residentKb(), collectedHeapKb = heapInUseKb();
  // Pages malloc holds free inside its arena count as resident until it gives
  // them back; after a trim the resident set shows what is held.
  malloc_trim(0);
  const qint64 trimmedKb = residentKb();
  const int counted = sales - warm;
  std::printf("resident memory: %lld kB before the sales, %lld kB after %d warm-up sales, %lld kB after %d sales: "
              "%+.1f kB a sale after the warm-up (heap in use %lld -> %lld kB, %+.1f kB a sale)\n",
              (long long)coldKb, (long long)warmKb, warm, (long long)afterKb, sales,
              counted > 0 ? double(afterKb - warmKb) / counted : 0.0, (long long)warmHeapKb, (long long)afterHeapKb,
              counted > 0 ? double(afterHeapKb - warmHeapKb) / counted : 0.0);
  std::printf("  every 50 sales (resident / heap in use):");
  for (const auto& [kb, heap] : samples) std::printf(" %lld/%lld", (long long)kb, (long long)heap);
  std::printf(" kB\n  after the QML engine's garbage collection: %lld kB resident, %lld kB heap in use; after malloc "
              "gives back its free pages: %lld kB resident\n",
              (long long)collectedKb, (long long)collectedHeapKb, (long long)trimmedKb);
  std::printf("  resident by kind of mapping, after the warm-up -> after the sales:");
  for (const auto& [kind, kb] : afterKinds) {
    const auto was = warmKinds.find(kind);
    const qint64 before = was == warmKinds.end() ? 0 : was->second;
    if (kb >= 1024 || before >= 1024) std::printf(" %s %lld -> %lld kB", kind.constData(), (long long)before, (long long)kb);
  }
  std::printf("\n");
  // The classes whose live objects grew over the counted sales, most first.
  QList<QPair<int, QByteArray>> grew;
  for (const auto& [name, n] : objectsByClass()) {
    const auto was = warmObjects.find(name);
    const int delta = n - (was == warmObjects.end() ? 0 : was->second);
    if (delta > 0) grew.append({delta, name});
  }
  std::sort(grew.begin(), grew.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
  std::printf("  objects alive after the warm-up that were not before:");
  if (grew.isEmpty()) std::printf(" none");
  for (qsizetype i = 0; i < std::min<qsizetype>(grew.size(), 12); ++i)
    std::printf(" %s +%d", grew.at(i).second.constData(), grew.at(i).first);
  std::printf("\n");
  return 0;
}
