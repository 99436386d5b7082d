// The order screens' client work against a real server: the orders page from
// opening to its first page shown, a filter change to the new page shown, and
// a refresh of the pickup and delivery board with 100 active orders. Figures
// are printed beside the floor of the same run: the bare page request.
//
// usage: bench_orders [orders, default 2000]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>

#include <cstdio>

#include "db/main_db.h"
#include "orders/orders_page_controller.h"
#include "orders/pickup_delivery_board.h"
#include "posapi/pos_catalogue.h"
#include "posapi/pos_orders.h"
#include "services/auth_repository.h"
#include "services/shift_service.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  TempAppData data;
  ServerProcess shop(demoAccount());
  useServerPort(shop.port());
  const AuthSession session = await(AuthRepository::instance().login("staff-owner", "1111"));
  MainDB::setCurrentUserId(session.staff.id);
  auto services = AppServices::forProduction();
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
  QElapsedTimer seed;
  seed.start();
  for (int i = 0; i < count; ++i) {
    const QString type = i % 10 == 0 ? "delivery" : i % 10 == 1 ? "pickup" : "in_shop";
    await(orders.createOrder(QJsonObject{{"orderType", type}, {"orderChannel", "pos"}, {"orderContext", "counter"},
                                         {"openedByUserId", session.staff.id}, {"shiftId", shift},
                                         {"items", QJsonArray{QJsonObject{{"productId", productId}, {"variantId", variantId},
                                                                          {"quantity", 1}, {"price", price}}}}}));
  }
  std::printf("seeded %d orders in %.1f s\n", count, seed.elapsed() / 1000.0);

  QElapsedTimer t;
  t.start();
  (void)await(orders.getOrdersPage({OrdersStatusFilter::all, OrdersTypeFilter::all, OrdersWhenFilter::any}, 1, 50));
  const double floor = t.nsecsElapsed() / 1e6;

  OrdersPageController page;
  page.setServices(services.get());
  t.restart();
  page.start();
  spinUntil([&] { return !page.loading(); }, 60000);
  const double open = t.nsecsElapsed() / 1e6;
  t.restart();
  page.setStatusFilter(int(OrdersStatusFilter::all));
  spinUntil([&] { return !page.loading(); }, 60000);
  const double change = t.nsecsElapsed() / 1e6;
  std::printf("floor (one page request, all orders): %.1f ms\n", floor);
  std::printf("orders page open to first page (%lld rows of %lld): %.1f ms (%.2fx floor)\n",
              (long long)page.rowModel().count(), (long long)page.total(), open, open / floor);
  std::printf("filter change to the new page: %.1f ms (%.2fx floor)\n", change, change / floor);

  PickupDeliveryBoard board;
  board.setServices(services.get());
  t.restart();
  await(board.load());
  const double refresh = t.nsecsElapsed() / 1e6;
  t.restart();
  const int cards = int(board.cards().size());
  const double derive = t.nsecsElapsed() / 1e6;
  std::printf("board refresh (%d active pickup and delivery cards): %.1f ms, of which wording the cards %.2f ms\n", cards,
              refresh, derive);
  return 0;
}
