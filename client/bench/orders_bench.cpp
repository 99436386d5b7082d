// The order screens' client work against a real server holding many orders
// (200,000 by default): the orders page from opening to its first page
// painted, a filter change to the new page painted, and a refresh of the
// pickup and delivery board with 100 active orders. Each figure is printed
// beside the floor of the same run, the bare request the screen makes, so the
// ratio means something on a shared, noisy machine. Nothing passes or fails.
//
// The orders are not made one HTTP call at a time: a few template orders are
// made over HTTP, the server is stopped, and its own rows (orders, items, tax
// lines, payments) are copied in its SQLite file under new ids, spread one
// thousand a day over the days before today; then the server starts again.
//
// usage: build/client/bench/bench_orders [orders, default 200000] [runs, default 5]
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQuickItem>
#include <QRegularExpression>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "db/main_db.h"
#include "orders/orders_page_controller.h"
#include "orders/pickup_delivery_board.h"
#include "posapi/pos_catalogue.h"
#include "posapi/pos_orders.h"
#include "qml_scene.h"
#include "services/auth_repository.h"
#include "services/shift_service.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

// Copy number i is dated 1 + i / kPerDay days before its template, so copies 0 to 999 share one
// day and copy 1000 starts the next one back.
constexpr int kPerDay = 1000;

// Sorts its own copy, so the caller's list keeps its order. An even count yields the upper of the
// two middle values (of 4, the third smallest), and an empty list yields 0, which printRatio()
// treats as having no floor.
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

// `ms` must hold at least one value, because the maximum is dereferenced without a check; main()
// guarantees it by running every loop at least once. A floor of 0 prints a ratio of 0 instead of
// dividing by it.
void printRatio(const char* what, const QList<double>& ms, double floorMs) {
  const double p50 = median(ms);
  std::printf("%-58s p50 %8.1f ms  max %8.1f ms | floor %7.1f ms, %5.2fx\n", what, p50,
              *std::max_element(ms.begin(), ms.end()), floorMs, floorMs > 0 ? p50 / floorMs : 0.0);
}

// ---- seeding straight into the server's file ----

class Db {
 public:
  explicit Db(const QString& file) {
    if (sqlite3_open(file.toUtf8().constData(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open the database");
    // With synchronous off SQLite does not wait for the disk at each commit, and with foreign keys
    // off it does not check links on each insert, which keeps bulk copying fast. Those two
    // settings last only for this connection, whereas WAL mode stays recorded in the database
    // file.
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; PRAGMA foreign_keys=OFF");
  }
  // sqlite3_close() refuses to close while prepared statements remain, so whoever took one from
  // prepare() has to finalize it before the Db goes out of scope.
  ~Db() { sqlite3_close(db_); }
  void exec(const QString& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
      // The message belongs to SQLite and is copied before being freed, so the exception can still
      // carry it.
      const std::string text = error ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(sql.left(60).toStdString() + ": " + text);
    }
  }
  // The caller owns the statement and must finalize it; columns() and rows() do so themselves,
  // while seed() keeps its insert statements until the end.
  sqlite3_stmt* prepare(const QString& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(sql.toStdString() + ": " + sqlite3_errmsg(db_));
    return st;
  }
  // Names come in table order, the same order in which SELECT * returns values. That is what lets
  // seed() use an index into this list as an index into a row from rows().
  QStringList columns(const QString& table) {
    QStringList out;
    sqlite3_stmt* st = prepare("PRAGMA table_info(" + table + ")");
    while (sqlite3_step(st) == SQLITE_ROW) out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    return out;
  }
  // Rows of `table` where `column` equals `value`, each as its column values.
  QList<QVariantList> rows(const QString& table, const QString& column, const QString& value) {
    QList<QVariantList> out;
    sqlite3_stmt* st = prepare("SELECT * FROM " + table + " WHERE " + column + " = ?");
    const QByteArray v = value.toUtf8();
    sqlite3_bind_text(st, 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
      QVariantList row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        switch (sqlite3_column_type(st, i)) {
          // The qint64 cast matters: insert() picks the integer binding by testing for LongLong,
          // and NULL likewise travels as an empty QVariant so that it is bound as NULL again.
          case SQLITE_INTEGER: row << QVariant(qint64(sqlite3_column_int64(st, i))); break;
          case SQLITE_FLOAT: row << QVariant(sqlite3_column_double(st, i)); break;
          case SQLITE_NULL: row << QVariant(); break;
          default: row << QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)))); break;
        }
      }
      out << row;
    }
    sqlite3_finalize(st);
    return out;
  }
  // Values are bound by position, so `row` must follow the column order the statement was prepared
  // with. SQLite counts parameters from 1, hence i + 1. The reset at the end makes the same
  // statement ready for the next row.
  void insert(sqlite3_stmt* st, const QVariantList& row) {
    for (int i = 0; i < row.size(); ++i) {
      const QVariant& v = row[i];
      if (v.isNull()) sqlite3_bind_null(st, i + 1);
      else if (v.typeId() == QMetaType::LongLong) sqlite3_bind_int64(st, i + 1, v.toLongLong());
      else if (v.typeId() == QMetaType::Double) sqlite3_bind_double(st, i + 1, v.toDouble());
      else {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
      }
    }
    if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(std::string("insert: ") + sqlite3_errmsg(db_));
    sqlite3_reset(st);
  }

 private:
  sqlite3* db_ = nullptr;
};

// A time or date text moved `days` earlier; other values as they are.
QVariant earlier(const QVariant& v, int days) {
  // Integers, reals and NULL pass through untouched, so amounts and the new order number survive
  // the date shift.
  if (v.typeId() != QMetaType::QString) return v;
  const QString s = v.toString();
  static const QRegularExpression kDate(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}"));
  if (!kDate.match(s).hasMatch()) return v;
  // Only the first ten characters are recalculated and the rest is appended as it was:
  // "2024-03-01T09:30:00Z" moved 1 day becomes "2024-02-29T09:30:00Z". The calendar arithmetic
  // takes care of month ends and leap years.
  return QDate::fromString(s.left(10), Qt::ISODate).addDays(-days).toString(Qt::ISODate) + s.mid(10);
}

// `columns` and the parameters of `insert` share one order, so a row read from the table can be
// bound directly once its values are replaced.
struct Table {
  QString name;
  QStringList columns;
  sqlite3_stmt* insert = nullptr;
};

// Copies the template orders' rows until `count` orders are stored, newest day first.
void seed(const QString& file, const QStringList& templates, int count) {
  Db db(file);
  QList<Table> tables;
  // The order of these names is relied on below, where tables[0] to tables[3] stand for orders,
  // items, item taxes and payments.
  for (const QString& name : {"orders", "order_items", "order_item_taxes", "payments"}) {
    Table t{name, db.columns(name)};
    QStringList marks;
    for (int i = 0; i < t.columns.size(); ++i) marks << "?";
    t.insert = db.prepare("INSERT INTO " + name + " (" + t.columns.join(',') + ") VALUES (" + marks.join(',') + ")");
    tables << t;
  }
  // Unique per order in the server's indexes; copies leave them empty.
  const QStringList cleared{"token_number", "token_id", "creation_idempotency_key", "creation_request_hash",
                            "financial_commit_id", "idempotency_key", "transaction_ref"};
  // Template rows are read into memory once, before the first insert, so the copying loop never
  // has to query the growing tables.
  struct Template {
    QVariantList order;
    QList<QVariantList> items, taxes, payments;
  };
  QList<Template> source;
  for (const QString& id : templates) {
    Template t;
    // Each id must name a stored order, because the copying loop indexes into this row without
    // checking that it was found.
    t.order = db.rows("orders", "id", id).value(0);
    t.items = db.rows("order_items", "order_id", id);
    const int itemId = int(tables[1].columns.indexOf("id"));
    // Tax rows point at an item rather than at the order, so they are gathered item by item.
    for (const QVariantList& item : t.items) t.taxes += db.rows("order_item_taxes", "order_item_id", item[itemId].toString());
    t.payments = db.rows("payments", "order_id", id);
    source << t;
  }
  // Takes the row by value, leaving the template intact for the next copy. The tests run in order:
  // the row's own id, then links whose old id is in `ids`, then the cleared columns, and finally
  // the date shift. A link absent from `ids` falls through and keeps its value unless it is a date
  // text.
  const auto copy = [&](const Table& table, QVariantList row, int days, const QMap<QString, QString>& ids,
                        const QString& newId) {
    for (int c = 0; c < table.columns.size(); ++c) {
      const QString& column = table.columns[c];
      if (column == u"id") row[c] = newId;
      else if ((column == u"order_id" || column == u"order_item_id") && ids.contains(row[c].toString()))
        row[c] = ids.value(row[c].toString());
      else if (cleared.contains(column)) row[c] = QVariant();
      else row[c] = earlier(row[c], days);
    }
    db.insert(table.insert, row);
  };
  const int orderNumber = int(tables[0].columns.indexOf("order_number"));
  const int orderKey = int(tables[0].columns.indexOf("id"));
  const int itemKey = int(tables[1].columns.indexOf("id"));
  // A single transaction spans all the copies; without it SQLite would commit after every insert,
  // which is far slower.
  db.exec("BEGIN");
  for (int i = 0; i < count; ++i) {
    // Copies take the templates in turn, so with three of them copies 0, 3 and 6 come from the
    // first.
    const Template& t = source[i % source.size()];
    const int days = 1 + i / kPerDay;
    const QString orderId = QStringLiteral("bench-%1").arg(i, 7, 10, QLatin1Char('0'));
    QMap<QString, QString> ids{{t.order[orderKey].toString(), orderId}};
    QVariantList order = t.order;
    order[orderNumber] = qint64(10'000'000 + i);
    copy(tables[0], order, days, ids, orderId);
    // One counter runs through items, taxes and payments, so an order with one row of each gets
    // the suffixes -i0, -t1 and -p2.
    int n = 0;
    for (const QVariantList& item : t.items) {
      const QString itemId = orderId + QStringLiteral("-i%1").arg(n++);
      // The new item id has to be recorded before the taxes are copied, since their order_item_id
      // is translated through this map.
      ids.insert(item[itemKey].toString(), itemId);
      copy(tables[1], item, days, ids, itemId);
    }
    for (const QVariantList& tax : t.taxes) copy(tables[2], tax, days, ids, orderId + QStringLiteral("-t%1").arg(n++));
    for (const QVariantList& payment : t.payments) copy(tables[3], payment, days, ids, orderId + QStringLiteral("-p%1").arg(n++));
  }
  db.exec("COMMIT");
  // Runs before `db` is destroyed at the end of the scope, so the connection can close.
  for (Table& t : tables) sqlite3_finalize(t.insert);
}

// Counts the frames a window has put on screen.
struct Frames {
  explicit Frames(QQuickWindow* window) {
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { ++count; }, Qt::DirectConnection);
  }
  int count = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QGuiApplication is constructed, as the platform plugin is chosen there.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QGuiApplication app(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 200000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  TempAppData data;
  ServerProcess shop(demoAccount());
  useServerPort(shop.port());
  auto services = AppServices::forProduction();
  AuthSession session = await(services->auth().login("staff-owner", "1111"));
  MainDB::setCurrentUserId(session.staff.id);
  const QString shift = await(services->api<ShiftService>().openShift(0, "", session.staff.id)).id;
  QString productId, variantId;
  qint64 price = 0;
  for (const POSProduct& p : await(services->api<PosProducts>().getAllProducts()))
    if (p.name == "Butter Croissant" && !p.productVariants.isEmpty()) {
      productId = *p.id;
      variantId = p.productVariants.first().id.value_or(QString());
      price = p.productVariants.first().sellingPrice.value_or(0);
    }
  PosOrders& orders = services->api<PosOrders>();
  // Creates one order through the server and returns its id. Only a paid order carries a payment,
  // which leaves the others unsettled.
  const auto make = [&](const QString& type, bool paid) {
    QJsonObject body{{"orderType", type}, {"orderChannel", "pos"}, {"orderContext", "counter"},
                     {"openedByUserId", session.staff.id}, {"shiftId", shift},
                     {"items", QJsonArray{QJsonObject{{"productId", productId}, {"variantId", variantId},
                                                      {"quantity", 2}, {"price", price}}}}};
    if (paid)
      body["payments"] = QJsonArray{QJsonObject{{"settleRemaining", true}, {"paymentMethod", "cash"}, {"shiftId", shift}}};
    return await(orders.createOrder(body)).id;
  };
  // Closed history from three kinds of paid order; today, 100 active pickup and delivery orders.
  const QStringList templates{make("in_shop", true), make("pickup", true), make("delivery", true)};
  for (int i = 0; i < 100; ++i) make(i % 2 ? "pickup" : "delivery", false);
  shop.stop();
  // The 3 templates and 100 active orders already count towards the total, so 200,000 asks for
  // 199,897 copies. The server is stopped first because the copies are written straight into its
  // database.
  const double seedMs = timeMs([&] { seed(shop.dir() + "/data/pos.db", templates, count - 103); });
  shop.restart();
  useServerPort(shop.port());
  // `services` is kept across the restart, so the `orders` reference taken earlier stays valid.
  session = await(services->auth().login("staff-owner", "1111"));
  std::printf("seeded %d orders in the server's file in %.1f s (%d a day before today; today 100 active + 3 paid)\n", count,
              seedMs / 1000.0, kPerDay);

  // One filter at a time, as the cashier changes them: the status, then the day.
  const OrdersFilter opening{OrdersStatusFilter::open, OrdersTypeFilter::all, OrdersWhenFilter::today};
  const OrdersFilter allToday{OrdersStatusFilter::all, OrdersTypeFilter::all, OrdersWhenFilter::today};
  const OrdersFilter everything{OrdersStatusFilter::all, OrdersTypeFilter::all, OrdersWhenFilter::any};
  QList<double> floorOpen, floorAllToday, floorAll, floorActive;
  (void)await(orders.getOrdersPage(everything, 1, 50));  // warm the server's file cache
  for (int r = 0; r < runs; ++r) {
    // Each floor uses the same filter and page size as the step it is later compared with.
    floorOpen << timeMs([&] { (void)await(orders.getOrdersPage(opening, 1, OrdersPageController::kPageSize)); });
    floorAllToday << timeMs([&] { (void)await(orders.getOrdersPage(allToday, 1, OrdersPageController::kPageSize)); });
    floorAll << timeMs([&] { (void)await(orders.getOrdersPage(everything, 1, OrdersPageController::kPageSize)); });
    floorActive << timeMs([&] { (void)await(orders.getActiveOrders()); });
  }

  // The page as the cashier sees it: created, first page painted; each filter change repainted.
  QList<double> open, toAllStatuses, toAnyDay;
  qint64 total = 0;
  for (int r = 0; r < runs; ++r) {
    QmlScene scene(*services, "", nullptr, {1366 - 92, 768 - 64});
    Frames frames(scene.window);
    QQmlComponent component(&scene.engine);
    component.setData("import QtQuick\nimport Ravelto\nOrdersPage { width: 1274; height: 704 }", QUrl("qrc:/bench/Page.qml"));
    OrdersPageController* page = nullptr;
    // Declared after the scene and the component, so the page is destroyed before the window and
    // engine it lives in.
    std::unique_ptr<QObject> made;
    const auto painted = [&] {
      spinUntil([&] { return !page->loading(); }, 60000);
      // The count is read only after loading has ended, so a frame drawn during the load cannot
      // pass for the finished page. The page must already report loading when this is called, or
      // the first wait ends at once.
      const int seen = frames.count;
      spinUntil([&] { return frames.count > seen; }, 10000);
    };
    open << timeMs([&] {
      made.reset(component.create());
      auto* item = qobject_cast<QQuickItem*>(made.get());
      // Without a parent item in the window the page would exist but never be drawn.
      item->setParentItem(scene.window->contentItem());
      page = qobject_cast<OrdersPageController*>(item->property("controller").value<QObject*>());
      painted();
    });
    toAllStatuses << timeMs([&] {
      page->setStatusFilter(int(OrdersStatusFilter::all));
      painted();
    });
    // Comes after the status change, so the page now shows all statuses on any day, matching the
    // `everything` floor; `total` read afterwards therefore covers all days.
    toAnyDay << timeMs([&] {
      page->setWhenFilter(int(OrdersWhenFilter::any));
      painted();
    });
    total = page->total();
  }
  std::printf("floor: bare page request, open today %.1f ms; all today %.1f ms; all days %.1f ms; active orders %.1f ms\n",
              median(floorOpen), median(floorAllToday), median(floorAll), median(floorActive));
  printRatio("orders page open to first page painted (open today)", open, median(floorOpen));
  printRatio("filter change open -> all statuses (today), repainted", toAllStatuses, median(floorAllToday));
  printRatio(qPrintable(QString("filter change today -> any day (%1 orders), repainted").arg(total)), toAnyDay,
             median(floorAll));
  std::printf("page client work (p50 less its bare request): open %.1f ms, status change %.1f ms, day change %.1f ms\n",
              median(open) - median(floorOpen), median(toAllStatuses) - median(floorAllToday),
              median(toAnyDay) - median(floorAll));

  PickupDeliveryBoard board;
  board.setServices(services.get());
  QList<double> refresh, wording;
  int cards = 0;
  for (int r = 0; r < runs; ++r) {
    refresh << timeMs([&] { await(board.load()); });
    wording << timeMs([&] { cards = int(board.cards().size()); });
  }
  printRatio(qPrintable(QString("board refresh (%1 active pickup and delivery cards)").arg(cards)), refresh,
             median(floorActive));
  printRatio("  of which the client's wording of the cards", wording, median(floorActive));
  // The two medians come from separate requests, so noise can make the difference negative; it is
  // then shown as 0.
  std::printf("board client work (refresh less its bare request): %.1f ms\n",
              std::max(0.0, median(refresh) - median(floorActive)));
  return 0;
}
