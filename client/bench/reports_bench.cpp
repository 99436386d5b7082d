// The Reports page's tabs against a real server holding a year of a busy café
// (1,000,000 orders over 365 business days ending yesterday, by default): each
// tab from opened to painted for a day, a month and a year where the tab has
// such a span, split into the server's share (the time its HTTP answers were
// on their way: from each request made to its answer received, overlapping
// answers counted once) and the client's share (the rest: parsing, shaping,
// QML, painting). Each figure is printed beside a floor of the same run: the
// same requests asked one after another with bare HTTP, the bodies read and
// not parsed, so the ratio means something on a shared, noisy machine.
// Goal: the client's share of a year's chart under 100 ms. Nothing passes or
// fails.
//
// The year is written straight into the server's SQLite file by the server
// benchmark's generator; the file is kept in a cache folder (RAVELTO_BENCH_CACHE,
// default /dev/shm/ravelto-reports-bench) named by order count and day, so a
// rerun on the same day copies it instead of generating it again.
//
// usage: build/client/bench/bench_reports [orders, default 1000000] [runs, default 3]
//        [local charts' longest span in days, default 365] [only the figures whose name holds this]
#include <QChildEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>
#include <utility>

#include "db/main_db.h"
#include "posapi/pos_configs.h"
#include "next_frame.h"
#include "qml_scene.h"
#include "report_data.h"
#include "reports/reports_page_controller.h"
#include "reports/sales_dashboard_controller.h"
#include "reports/sales_reports_controller.h"
#include "reports/stock_report_controller.h"
#include "services/auth_repository.h"
#include "services/pos_server_service.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

QElapsedTimer gClock;
// A failure the last `ready` check saw (the screen's own error text), printed beside the figure.
QString gOutcome;
double nowMs() { return gClock.nsecsElapsed() / 1e6; }

double median(QList<double> ms) {
  std::sort(ms.begin(), ms.end());
  return ms.isEmpty() ? 0 : ms.at(ms.size() / 2);
}
double maxOf(const QList<double>& ms) { return ms.isEmpty() ? 0 : *std::max_element(ms.begin(), ms.end()); }

// Every HTTP answer of the transport's network access, from the request made
// (the reply object's birth, under the network access) to its end (the
// network access's `finished`, before the client reads the body).
class AnswerClock : public QObject {
 public:
  explicit AnswerClock(QNetworkAccessManager& network) {
    network.installEventFilter(this);
    connect(&network, &QNetworkAccessManager::finished, this, [this](QNetworkReply* reply) {
      const auto it = born_.find(reply);
      if (it == born_.end()) return;
      answers.push_back({it->second, nowMs(), reply->url(), reply->request().rawHeader("Authorization")});
      born_.erase(it);
    });
  }
  struct Answer {
    double start, end;
    QUrl url;
    QByteArray auth;
  };
  std::vector<Answer> answers;

  // The time within [from, to] that at least one answer was on its way.
  double busyBetween(double from, double to) const {
    std::vector<std::pair<double, double>> spans;
    for (const Answer& a : answers)
      if (a.end > from && a.start < to) spans.emplace_back(std::max(a.start, from), std::min(a.end, to));
    std::sort(spans.begin(), spans.end());
    double busy = 0, reach = from;
    for (const auto& [s, e] : spans) {
      if (e <= reach) continue;
      busy += e - std::max(s, reach);
      reach = e;
    }
    return busy;
  }
  std::vector<Answer> between(double from, double to) const {
    std::vector<Answer> out;
    for (const Answer& a : answers)
      if (a.start >= from && a.end <= to) out.push_back(a);
    return out;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // The child is still being made here: only its address is kept.
    if (e->type() == QEvent::ChildAdded) born_[static_cast<QChildEvent*>(e)->child()] = nowMs();
    return QObject::eventFilter(watched, e);
  }

 private:
  std::map<QObject*, double> born_;
};

// The floor: the same requests one after another over bare HTTP, bodies read, not parsed (best of two).
double bareRequestsMs(const std::vector<AnswerClock::Answer>& requests) {
  QNetworkAccessManager nam;
  nam.setProxy(QNetworkProxy::NoProxy);
  double best = 1e18;
  for (int round = 0; round < 2; ++round) {
    const double t0 = nowMs();
    for (const AnswerClock::Answer& a : requests) {
      QNetworkRequest req(a.url);
      if (!a.auth.isEmpty()) req.setRawHeader("Authorization", a.auth);
      req.setTransferTimeout(600000);
      QNetworkReply* r = nam.get(req);
      qint64 bytes = 0;
      QObject::connect(r, &QNetworkReply::readyRead, r, [r, &bytes] { bytes += r->readAll().size(); });
      spinUntil([r] { return r->isFinished(); }, 600000);
      bytes += r->readAll().size();
      delete r;
    }
    best = std::min(best, nowMs() - t0);
  }
  return best;
}

struct Figure {
  QString what;
  QList<double> total, server, client;
  double floor = 0;
  int requests = 0;
  QString note;
};

void print(const Figure& f) {
  const double p50 = median(f.total);
  if (f.requests == 0) {
    std::printf("%-44s total p50 %8.1f max %8.1f | no request: all client%s%s\n", qPrintable(f.what), p50, maxOf(f.total),
                f.note.isEmpty() ? "" : "  ", qPrintable(f.note));
    std::fflush(stdout);
    return;
  }
  std::printf("%-44s total p50 %8.1f max %8.1f | server p50 %8.1f | client p50 %7.1f max %7.1f | floor %8.1f (%d req) %5.2fx%s%s\n",
              qPrintable(f.what), p50, maxOf(f.total), median(f.server), median(f.client), maxOf(f.client), f.floor,
              f.requests, f.floor > 0 ? p50 / f.floor : 0.0, f.note.isEmpty() ? "" : "  ", qPrintable(f.note));
  std::fflush(stdout);
}

// The shop's data folder with the year in its file: from the cache when it holds this day's, else generated
// (and kept there). The whole folder is kept, so the file goes with whatever the setup wrote beside it.
void prepareShop(ServerProcess& shop, const pos::bench::TradingYear& spec) {
  const QString cacheRoot = qEnvironmentVariableIsSet("RAVELTO_BENCH_CACHE") ? qEnvironmentVariable("RAVELTO_BENCH_CACHE")
                                                                             : QStringLiteral("/dev/shm/ravelto-reports-bench");
  const QString cached = QDir(cacheRoot).filePath(
      QStringLiteral("year-%1-%2").arg(spec.orders).arg(QDate::currentDate().toString(Qt::ISODate)));
  const QString data = shop.dir() + "/data";
  const auto copyFolder = [](const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files))
      if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)))
        throw std::runtime_error("cannot copy " + name.toStdString());
  };
  shop.stop();
  const double t0 = nowMs();
  if (QDir(cached).exists()) {
    QDir(data).removeRecursively();
    copyFolder(cached, data);
    std::printf("the year's data folder copied from %s in %.1f s\n", qPrintable(cached), (nowMs() - t0) / 1000);
  } else {
    std::printf("generating %lld orders over %d business days...\n", static_cast<long long>(spec.orders), spec.days);
    std::fflush(stdout);
    const pos::bench::TradingYearResult made = pos::bench::GenerateTradingYear((data + "/pos.db").toStdString(), spec);
    std::printf("generated %lld orders, %lld items, %lld payments, %lld refunds, %lld voids in %.1f s\n",
                static_cast<long long>(made.orders), static_cast<long long>(made.items),
                static_cast<long long>(made.payments), static_cast<long long>(made.refunds),
                static_cast<long long>(made.voids), made.seconds);
    for (const QString& old : QDir(cacheRoot).entryList({"year-*"}, QDir::Dirs))  // earlier days' years
      QDir(QDir(cacheRoot).filePath(old)).removeRecursively();
    copyFolder(data, cached + ".part");
    if (!QDir().rename(cached + ".part", cached)) std::printf("(the year could not be kept in %s)\n", qPrintable(cacheRoot));
  }
  std::fflush(stdout);
  shop.restart();
  useServerPort(shop.port());
}

// Presses the item's middle (no wait after: the press is inside the timed step).
void press(QmlScene& scene, const QString& name) {
  QQuickItem* i = scene.item(name);
  if (!i) throw std::runtime_error("no item " + name.toStdString());
  const QPointF c = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
  QTest::mouseClick(scene.window, Qt::LeftButton, Qt::NoModifier, c.toPoint());
}

class Bench {
 public:
  Bench(AppServices& services, AnswerClock& answers, int runs, QString only)
      : services_(services), answers_(answers), runs_(runs), only_(std::move(only)), scene_(services, "", nullptr, {1366, 768}) {}

  // One page made, `before` run between its making and its completion, then
  // shown; the clock runs from the making until `ready` holds and a frame
  // after it is on screen. `after` runs with the page made and ready (not timed).
  Figure measure(const QString& what, const QByteArray& qml, const std::function<void(QObject*)>& before,
                 const std::function<void(QObject*)>& settle, const std::function<bool(QObject*)>& ready) {
    Figure f{what};
    if (!what.contains(only_)) return f;
    std::vector<AnswerClock::Answer> lastRequests;
    for (int r = 0; r < runs_; ++r) {
      QQmlComponent component(&scene_.engine);
      component.setData("import QtQuick\nimport Ravelto\n" + qml, QUrl("qrc:/bench/Page.qml"));
      const double t0 = nowMs();
      std::unique_ptr<QObject> made(component.beginCreate(scene_.engine.rootContext()));
      if (!made) throw std::runtime_error(component.errorString().toStdString());
      if (before) before(made.get());
      component.completeCreate();
      auto* item = qobject_cast<QQuickItem*>(made.get());
      item->setParentItem(scene_.window->contentItem());
      item->setSize(QSizeF(1366, 768));
      if (settle) settle(made.get());
      const bool done = spinUntil([&] { return ready(made.get()); }, 600000);
      waitForNextFrame(scene_.window);
      const double t1 = nowMs();
      if (!done) f.note = "NOT READY";
      if (!gOutcome.isEmpty()) f.note = "shown: " + std::exchange(gOutcome, QString());
      const double server = answers_.busyBetween(t0, t1);
      f.total << t1 - t0;
      f.server << server;
      f.client << t1 - t0 - server;
      lastRequests = answers_.between(t0, t1);
      made.reset();
      spinFor(50);
    }
    f.requests = int(lastRequests.size());
    f.floor = bareRequestsMs(lastRequests);
    print(f);
    return f;
  }

  // A step on a page already shown (a window change, a preview opened), timed the same way.
  Figure measureStep(const QString& what, const QByteArray& qml, const std::function<void(QObject*)>& setup,
                     const std::function<void(QObject*)>& step, const std::function<bool(QObject*)>& ready,
                     const std::function<void(QObject*)>& undo = {}) {
    Figure f{what};
    if (!what.contains(only_)) return f;
    std::vector<AnswerClock::Answer> lastRequests;
    for (int r = 0; r < runs_; ++r) {
      QQmlComponent component(&scene_.engine);
      component.setData("import QtQuick\nimport Ravelto\n" + qml, QUrl("qrc:/bench/Page.qml"));
      std::unique_ptr<QObject> made(component.create(scene_.engine.rootContext()));
      if (!made) throw std::runtime_error(component.errorString().toStdString());
      auto* item = qobject_cast<QQuickItem*>(made.get());
      item->setParentItem(scene_.window->contentItem());
      item->setSize(QSizeF(1366, 768));
      if (setup) setup(made.get());
      spinFor(100);
      const double t0 = nowMs();
      step(made.get());
      const bool done = spinUntil([&] { return ready(made.get()); }, 600000);
      waitForNextFrame(scene_.window);
      const double t1 = nowMs();
      if (!done) f.note = "NOT READY";
      if (!gOutcome.isEmpty()) f.note = "shown: " + std::exchange(gOutcome, QString());
      const double server = answers_.busyBetween(t0, t1);
      f.total << t1 - t0;
      f.server << server;
      f.client << t1 - t0 - server;
      lastRequests = answers_.between(t0, t1);
      if (undo) undo(made.get());
      made.reset();
      spinFor(50);
    }
    f.requests = int(lastRequests.size());
    f.floor = bareRequestsMs(lastRequests);
    print(f);
    return f;
  }

  QmlScene& scene() { return scene_; }

 private:
  AppServices& services_;
  AnswerClock& answers_;
  int runs_;
  QString only_;
  QmlScene scene_;
};

// Whether the list's first block of rows (what it shows first) has been read; asking is
// what makes the controller read a block it does not hold yet.
bool firstRowsIn(SalesReportsController& c) {
  const QVariantList rows = c.orderRowsBetween(0, SalesReportsController::kRowBlock);
  return std::none_of(rows.begin(), rows.end(), [](const QVariant& row) { return row.toMap().value("loading").toBool(); });
}

template <class T>
T* child(QObject* root) {
  T* c = root->findChild<T*>();
  if (c) return c;
  // Views made by loaders hang under the visual tree.
  if (auto* item = qobject_cast<QQuickItem*>(root))
    for (QQuickItem* i : item->childItems())
      if (T* hit = child<T>(i)) return hit;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QGuiApplication app(argc, argv);
  gClock.start();
  pos::bench::TradingYear spec;
  if (argc > 1) spec.orders = std::atoll(argv[1]);
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const int localSpan = argc > 3 ? std::atoi(argv[3]) : 365;
  const QString only = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
  TempAppData data;
  ServerProcess shop(demoAccount());
  prepareShop(shop, spec);
  auto services = AppServices::forProduction();
  const AuthSession session = await(services->auth().login("staff-owner", "1111"));
  MainDB::setCurrentUserId(session.staff.id);
  // The shop's configuration as the app takes it at sign-in: the business day's closing time
  // sets where the list of a day's orders starts and ends, and it must be the server's, or a
  // sale after midnight is counted in the day's figures but missing from its list.
  MainDB::setLicenseData(await(services->api<PosConfigs>().currentConfigs()).configsAsVariant());
  auto* http = dynamic_cast<PosServerService*>(&services->transport());
  if (!http) throw std::runtime_error("the transport is not the HTTP one");
  AnswerClock answers(http->network());

  const QDate today = QDate::currentDate();
  const QDate yesterday = today.addDays(-1);
  const QDate lastMonthFirst = QDate(today.year(), today.month(), 1).addMonths(-1);
  const DateRange day{yesterday, yesterday};
  const DateRange month{lastMonthFirst, lastMonthFirst.addMonths(1).addDays(-1)};
  const DateRange year{today.addDays(-365), yesterday};
  const QList<QPair<QString, DateRange>> spans{{"day", day}, {"month", month}, {"year", year}};
  std::printf("%d runs each; day %s, month %s to %s, year %s to %s; times in ms\n", runs,
              qPrintable(yesterday.toString(Qt::ISODate)), qPrintable(month.start.toString(Qt::ISODate)),
              qPrintable(month.end.toString(Qt::ISODate)), qPrintable(year.start.toString(Qt::ISODate)),
              qPrintable(year.end.toString(Qt::ISODate)));
  std::fflush(stdout);

  Bench bench(*services, answers, runs, only);
  const QByteArray page = "ReportsPage { }";
  // The dashboard tabs: the page opened straight on the tab with the span chosen.
  struct DashboardTab {
    const char* key;
    const char* title;
    bool profit;
  };
  for (const DashboardTab& tab : {DashboardTab{"overview", "overview", false}, DashboardTab{"sales", "sales breakdown", false},
                                  DashboardTab{"profit", "profit and loss", true}}) {
    for (const auto& [spanName, range] : spans) {
      bench.measure(
          QStringLiteral("%1, %2").arg(tab.title, spanName), page,
          [&, key = QString(tab.key)](QObject* p) {
            qobject_cast<ReportsPageController*>(p->property("controller").value<QObject*>())->choose(key);
            qobject_cast<SalesDashboardController*>(p->property("dashboard").value<QObject*>())->selectCustom(range);
          },
          {},
          [profit = tab.profit](QObject* p) {
            auto* d = qobject_cast<SalesDashboardController*>(p->property("dashboard").value<QObject*>());
            const QString state = profit ? d->profitState() : d->dashboardState();
            if (state == "error") gOutcome = profit ? d->profitError() : d->dashboardError();
            return state == "ready" || state == "error";
          });
    }
  }

  // The daily and monthly charts this terminal sums from the orders (the Overview of a
  // staff member without the dashboard), over the whole shop.
  for (const auto& [spanName, range] : spans) {
    if (range.start.daysTo(range.end) + 1 > localSpan) {
      std::printf("%-44s skipped (longer than %d days)\n", qPrintable("daily/monthly charts, " + spanName), localSpan);
      continue;
    }
    bench.measure(
        QStringLiteral("daily/monthly charts, %1").arg(spanName), "SalesReportsView { section: 1 }", {},
        [&](QObject* v) { qobject_cast<SalesReportsController*>(v->property("controller").value<QObject*>())->setRange(range.start, range.end); },
        [](QObject* v) {
          // Ready when the day sums are in and the rows the list shows first have come in.
          auto* c = qobject_cast<SalesReportsController*>(v->property("controller").value<QObject*>());
          if (c->figuresSerial() == 0) return false;
          if (!c->figuresError().isEmpty()) {
            gOutcome = c->figuresError();
            return true;
          }
          if (!firstRowsIn(*c)) return false;
          gOutcome = QStringLiteral("%1 orders, first rows in").arg(c->orderCount());
          return true;
        });
  }

  // The same figures without their view: the span's day sums read and summed, then the first
  // block of rows asked for as the list asks for what it shows; no view made.
  for (const auto& [spanName, range] : spans) {
    const QString what = QStringLiteral("  of which without the view, %1").arg(spanName);
    if (range.start.daysTo(range.end) + 1 > localSpan || !what.contains(only)) continue;
    Figure f{what};
    std::vector<AnswerClock::Answer> lastRequests;
    for (int r = 0; r < runs; ++r) {
      SalesReportsController c;
      c.setSection(SalesReportsController::Overview);
      c.setServices(services.get());
      spinUntil([&] { return c.figuresSerial() > 0; });
      // Between midnight and the business day's close the day it opens on is still
      // yesterday's: the same range again loads nothing, so it first shows another.
      if (c.rangeStart() == range.start && c.selectedDate() == range.end) {
        const int before = c.figuresSerial();
        c.setRange(range.start.addDays(-1), range.start.addDays(-1));
        spinUntil([&] { return c.figuresSerial() > before; }, 600000);
      }
      const int serial = c.figuresSerial();
      c.setRange(range.start, range.end);
      const double t0 = nowMs();
      spinUntil([&] { return c.figuresSerial() > serial; }, 600000);
      if (c.figuresError().isEmpty()) spinUntil([&] { return firstRowsIn(c); }, 600000);
      const double t1 = nowMs(), server = answers.busyBetween(t0, t1);
      f.total << t1 - t0;
      f.server << server;
      f.client << t1 - t0 - server;
      f.note = c.figuresError().isEmpty() ? QStringLiteral("%1 orders, first rows in").arg(c.orderCount())
                                          : c.figuresError();
      lastRequests = answers.between(t0, t1);
    }
    f.requests = int(lastRequests.size());
    f.floor = bareRequestsMs(lastRequests);
    print(f);
  }

  // The Stock tab over its sales windows (it has no day, month or year).
  bench.measure(
      "stock, opened (30 days)", page,
      [](QObject* p) { qobject_cast<ReportsPageController*>(p->property("controller").value<QObject*>())->choose("stock"); },
      {},
      [](QObject* p) {
        auto* s = child<StockReportController>(p);
        if (s && s->state() == "error") gOutcome = s->errorText();
        return s && (s->state() == "ready" || s->state() == "error");
      });
  for (int window : {7, 90}) {
    bench.measureStep(
        QStringLiteral("stock, window changed to %1 days").arg(window), page,
        [&](QObject* p) {
          qobject_cast<ReportsPageController*>(p->property("controller").value<QObject*>())->choose("stock");
          spinUntil([&] { auto* s = child<StockReportController>(p); return s && s->state() == "ready"; });
        },
        [window](QObject* p) { child<StockReportController>(p)->chooseWindow(window); },
        [window](QObject* p) {
          auto* s = child<StockReportController>(p);
          return s->report() && s->report()->days == window && s->state() == "ready";
        });
  }

  // The printable reports: the tab opened, then each tile's preview (a day: the shift
  // reports; a week; a month: the monthly and product reports), pressed as a person would.
  bench.measure(
      "printable, opened", page,
      [](QObject* p) { qobject_cast<ReportsPageController*>(p->property("controller").value<QObject*>())->choose("printable"); },
      {}, [&](QObject*) { return bench.scene().item("reportTile-product-report") != nullptr; });
  for (const char* tile : {"shift-report", "shift-expense-report", "weekly-report", "monthly-report", "product-report"}) {
    bench.measureStep(
        QStringLiteral("printable, %1 preview (%2)").arg(tile, yesterday.toString(Qt::ISODate)), page,
        [&](QObject* p) {
          qobject_cast<ReportsPageController*>(p->property("controller").value<QObject*>())->choose("printable");
          spinUntil([&] { return bench.scene().item(QStringLiteral("previewButton-") + tile) != nullptr; });
          child<SalesReportsController>(p)->setRange(yesterday, yesterday);
          spinFor(200);
        },
        [&](QObject*) { press(bench.scene(), QStringLiteral("previewButton-") + tile); },
        [&](QObject*) { return bench.scene().item("previewTitle") && bench.scene().item("previewTitle")->isVisible(); },
        [&](QObject*) {
          bench.scene().click("previewClose");
          spinUntil([&] { return !bench.scene().item("previewClose") || !bench.scene().item("previewClose")->isVisible(); });
        });
  }
  return 0;
}
