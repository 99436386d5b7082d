// The till against a real server holding 2,000 products in 40 categories:
//  - a product tap to the cart line and the snapshot the layouts draw (client work alone);
//  - the same tap until the server's quote of the new cart is at hand;
//  - resident memory before and after 200 sales through the checkout.
// Prints figures; nothing here is a pass or fail. Run by hand:
//   build/client/bench/bench_billing [sales]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>

#include <algorithm>
#include <cstdio>

#include "controllers/billing.h"
#include "controllers/checkout_controller.h"
#include "controllers/order_quote.h"
#include "db/main_db.h"
#include "posapi/billing_stores.h"
#include "services/auth_repository.h"
#include "services/pos_server_service.h"
#include "services/shift_service.h"
#include "test_support.h"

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

void printStats(const char* what, QList<double> ms) {
  std::sort(ms.begin(), ms.end());
  if (ms.isEmpty()) return;
  const double p50 = ms.at(ms.size() / 2), p95 = ms.at(std::min<qsizetype>(ms.size() - 1, ms.size() * 95 / 100));
  std::printf("%-40s n=%-4lld p50 %8.3f ms  p95 %8.3f ms  max %8.3f ms\n", what, (long long)ms.size(), p50, p95,
              ms.last());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int sales = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
  TempAppData appData;
  ServerProcess shop(demoAccount());
  useServerPort(shop.port());
  const AuthSession session = await(AuthRepository::instance().login("staff-owner", "1111"));
  MainDB::setCurrentUserId(session.staff.id);
  auto services = AppServices::forProduction();

  // 40 categories of 50 products each.
  QElapsedTimer seeding;
  seeding.start();
  for (int c = 0; c < 40; ++c) {
    const Answer cat = await(PosServerService::instance().post(
        "categories", QJsonObject{{"name", QString("Bench category %1").arg(c)}}));
    const QString categoryId = cat ? cat->toObject().value("data").toObject().value("id").toString() : QString();
    for (int p = 0; p < 50; ++p)
      await(PosServerService::instance().post(
          "products", QJsonObject{{"name", QString("Bench product %1-%2").arg(c).arg(p)},
                                  {"price", 500 + 10 * p},
                                  {"categoryId", categoryId}}));
  }
  std::printf("seeded 2,000 products in %.1f s\n", seeding.elapsed() / 1000.0);

  ShiftService& shifts = services->api<ShiftService>();
  await(shifts.openShift(0, "bench", session.staff.id));

  Billing billing;
  QElapsedTimer loading;
  loading.start();
  billing.setServices(services.get());
  billing.setShown(true);
  spinUntil([&] { return billing.data().products.size() >= 2000; }, 60000);
  std::printf("catalogue of %lld products loaded in %lld ms\n", (long long)billing.data().products.size(),
              (long long)loading.elapsed());

  QList<POSProduct> plain;
  for (const auto& p : billing.data().products)
    if (p.productVariants.size() < 2) plain.append(p);

  // A tap: the action, the new snapshot, and what a layout reads from it.
  OrderQuote quote;
  quote.setServices(services.get());
  QObject::connect(billing.scope(), &BillingLayoutScope::dataChanged, &quote,
                   [&] { quote.setData(billing.scope()->data()); });
  QList<double> clientMs, quotedMs;
  for (int i = 0; i < 200; ++i) {
    const POSProduct& p = plain.at((i * 37) % plain.size());
    QElapsedTimer t;
    t.start();
    (void)billing.actions().onAddProduct(p);
    const QVariantList lines = billing.scope()->data().itemsVariant();
    (void)lines;
    clientMs.append(t.nsecsElapsed() / 1e6);
    // With the server's quote: the debounce is the product's own wait, so the
    // figure is the tap to the quote of the new cart, 150 ms of it waiting.
    spinUntil([&] { return quote.hasQuote(); }, 10000);
    quotedMs.append(t.nsecsElapsed() / 1e6);
    if (i % 20 == 19) billing.actions().onClearOrder();
  }
  printStats("tap -> cart line and snapshot", clientMs);
  printStats("tap -> server quote (incl. 150 ms debounce)", quotedMs);
  QList<double> quoteOnly;
  for (double q : quotedMs) quoteOnly.append(q - OrderQuote::kDebounceMs);
  printStats("tap -> server quote, debounce taken out", quoteOnly);

  billing.actions().onClearOrder();
  const qint64 before = residentKb();
  QList<qint64> samples;
  for (int s = 0; s < sales; ++s) {
    (void)billing.actions().onAddProduct(plain.at(s % plain.size()));
    (void)billing.actions().onAddProduct(plain.at((s * 7 + 3) % plain.size()));
    billing.actions().onCheckout();
    CheckoutController* checkout = nullptr;
    spinUntil([&] { return services->ui().dialogCount() > 0; }, 10000);
    auto* model = services->ui().dialogModel();
    checkout = qobject_cast<CheckoutController*>(qvariant_cast<QObject*>(
        model->data(model->index(0), DialogStackModel::PropertiesRole).toMap().value("checkout")));
    if (!checkout || !spinUntil([&] { return checkout->ready(); }, 10000)) {
      std::printf("sale %d: checkout not ready\n", s);
      return 1;
    }
    checkout->setPrintReceipt(false);
    checkout->setAmount(checkout->exactText());
    await(checkout->completeCheckout(false), 30000);
    if (s % 50 == 49) samples.append(residentKb());
  }
  spinFor(200);
  const qint64 after = residentKb();
  std::printf("resident memory: %lld kB before, %lld kB after %d sales", (long long)before, (long long)after, sales);
  for (qint64 kb : samples) std::printf(" | %lld", (long long)kb);
  std::printf(" kB\n");
  AuthRepository::instance().clearSession();
  return 0;
}
