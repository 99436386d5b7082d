// The Customers page against a real server holding many customers (50,000 by
// default): the page from opening to its first page painted, and a search
// keystroke (after the page's 300 ms pause) to the matching page painted.
// Each figure is printed beside the floor of the same run, the bare request
// the page makes, so the ratio means something on a shared, noisy machine.
// Nothing passes or fails.
//
// The customers are not made one HTTP call at a time: one template customer is
// made over HTTP, the server is stopped, its row is copied in its SQLite file
// under new ids, names, phones and e-mail addresses, and the server starts again.
//
// usage: build/client/bench/bench_customers [customers, default 50000] [runs, default 5]
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQuickItem>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "customers/customers_page_controller.h"
#include "db/main_db.h"
#include "posapi/pos_customers.h"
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

void print(const char* what, const QList<double>& ms, double floorMs) {
  const double p50 = median(ms);
  std::printf("%-52s p50 %8.1f ms  max %8.1f ms | floor %7.1f ms, %5.2fx\n", what, p50,
              ms.isEmpty() ? 0 : *std::max_element(ms.begin(), ms.end()), floorMs, floorMs > 0 ? p50 / floorMs : 0);
}

// Copies the template customer `count` times with its own id, name, code, phone, e-mail and balance.
void seed(const QString& file, const QString& templateId, int count) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) throw std::runtime_error("cannot open the database");
  QStringList columns;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA table_info(customers)", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  sqlite3_finalize(st);
  QStringList values;
  for (const QString& c : columns) {
    if (c == "id") values << "c.id || '-' || n.i";
    else if (c == "full_name" || c == "name") values << "'Bench Customer ' || n.i";
    else if (c == "customer_id") values << "'B-' || n.i";
    else if (c == "phone") values << "'+9715' || printf('%08d', n.i)";
    else if (c == "email") values << "'bench' || n.i || '@example.com'";
    else if (c == "balance" || c == "credit_balance") values << "(n.i % 7 - 3) * 100";
    else values << "c." + c;
  }
  const QString sql = QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "INSERT INTO customers (%2) SELECT %3 FROM customers c, n WHERE c.id = '%4'")
                          .arg(count)
                          .arg(columns.join(", "), values.join(", "), templateId);
  char* error = nullptr;
  if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string text = error ? error : "insert failed";
    sqlite3_free(error);
    sqlite3_close(db);
    throw std::runtime_error(text);
  }
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int count = argc > 1 ? std::max(1, QString(argv[1]).toInt()) : 50000;
  const int runs = argc > 2 ? std::max(1, QString(argv[2]).toInt()) : 5;
  TempAppData data;
  ServerProcess shop(demoAccount());
  useServerPort(shop.port());
  auto services = AppServices::forProduction();
  await(services->auth().login("staff-owner", "1111"));
  const POSCustomer model = await(services->api<BillingStores>().customers().addCustomer(
      QJsonObject{{"name", "Template Customer"}, {"phone", "+971400000000"}}));
  services.reset();
  shop.stop();
  const double seedMs = timeMs([&] { seed(shop.dir() + "/data/pos.db", *model.id, count); });
  shop.restart();
  useServerPort(shop.port());
  services = AppServices::forProduction();
  await(services->auth().login("staff-owner", "1111"));
  std::printf("%d customers seeded in %.0f ms\n", count, seedMs);

  PosCustomers& api = services->api<BillingStores>().customers();
  QList<double> floorFirst, floorSearch, first, search;
  for (int r = 0; r < runs; ++r) {
    floorFirst << timeMs([&] { await(api.getCustomerPage(1, 25)); });
    floorSearch << timeMs([&] { await(api.getCustomerPage(1, 25, QString("Customer 4%1").arg(r))); });
  }
  for (int r = 0; r < runs; ++r) {
    QmlScene scene(*services, "CustomersPage { anchors.fill: parent }", nullptr, {1366, 768});
    auto* page = qobject_cast<CustomersPageController*>(scene.item("customersPage")->property("controller").value<QObject*>());
    first << timeMs([&] { spinUntil([&] { return page->rows().size() == 25 && scene.item("customerRow-0"); }); });
    const double typed = timeMs([&] {
      page->setSearchText(QString("Customer 4%1").arg(r));
      spinUntil([&] { return !page->searchPending() && !page->loading() && page->committedSearch().size() > 0; });
      spinFor(0);
    });
    search << typed - CustomersPageController::kSearchDelayMs;
  }
  print("customers page, opened to first page painted", first, median(floorFirst));
  print("search keystroke to page painted (less the 300 ms pause)", search, median(floorSearch));
  return 0;
}
