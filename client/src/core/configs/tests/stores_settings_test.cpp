// Settings read from the boxes (taxes, receipts, printers), the in-memory
// stores (app cache, open orders, purchases) and the online-order and
// caller-ID readers.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QSet>

#include "configs/print_configs.h"
#include "configs/store_configs.h"
#include "configs/tax_configs.h"
#include "db/main_db.h"
#include "posapi/app_cache.h"
#include "posapi/dining_store.h"
#include "posapi/pos_kitchen_callerid.h"
#include "posapi/pos_online_orders.h"
#include "posapi/report_snapshots.h"
#include "posapi/purchasing_store.h"
#include "services/pos_server_service.h"
#include "services/server_connection.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

// Text that does not parse gives an empty object, not an error, so a slip in one of the literals
// below shows up as missing fields.
QJsonObject storeJson(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

TaxGroup groupOf(const char* json) { return TaxGroup::fromJson(storeJson(json)); }

}  // namespace

// The steps share one set of boxes and build on each other: a key put early, such as the default
// group, still counts further down, so moving a step can change what the later ones resolve to.
TEST(SettingsFromBoxes, TaxesResolveFromTheStoredGroups) {
  TempAppData app;
  // The flag has to read as true before anything else, because with tax off every product resolves
  // to no taxes, as the "on" step below shows.
  DB::configs().put("enable_tax", " Yes ");
  // Groups stored from an online answer keep their taxes: resolved offline as online.
  TaxConfigs::setCachedTaxGroups(
      {groupOf(R"({"id": "g1", "taxes": [
      {"taxId": "vat", "tax": {"id": "vat", "name": "VAT", "rate": 5}},
      {"taxId": "city", "tax": {"id": "city", "name": "City", "rate": 2, "isActive": false}}]})"),
       groupOf(R"({"id": "g2", "isActive": false, "taxes": [{"taxId": "vat", "tax": {"id": "vat", "rate": 5}}]})"),
       groupOf(R"({"id": "empty", "taxes": []})")});
  // Of the group's two taxes, "city" is inactive and drops out, so one remains.
  const auto g1 = TaxConfigs::resolveTaxesForProduct(QStringLiteral("g1"));
  ASSERT_EQ(g1.size(), 1);
  EXPECT_EQ(g1[0].name, "VAT");
  EXPECT_EQ(g1[0].rate, 5);
  // The total leaves out the inactive tax as well: 5, not 5 + 2 = 7.
  EXPECT_EQ(TaxConfigs::cachedTaxGroups()[0].totalRate(), 5);
  EXPECT_TRUE(TaxConfigs::resolveTaxesForProduct(QStringLiteral("empty")).isEmpty());  // the group, even empty

  // An unknown or inactive group falls to the default group, then to the default rate.
  DB::configs().put("tax_rate", "5.00");
  DB::configs().put("tax_name", "");
  // No default group is set yet, so the inactive g2 ends at the default rate, and the text "5.00"
  // gives one tax.
  const auto fallback = TaxConfigs::resolveTaxesForProduct(QStringLiteral("g2"));
  ASSERT_EQ(fallback.size(), 1);
  EXPECT_EQ(fallback[0].name, "Tax");
  // A tax name stored as empty text is still a stored name: the label returns it as it is, while
  // the fallback tax above takes the name "Tax" instead.
  EXPECT_EQ(TaxConfigs::taxLabel(), "");
  // The id is stored with spaces around it and still finds g1, so it is trimmed before the lookup.
  DB::configs().put("default_tax_group_id", " g1 ");
  EXPECT_EQ(TaxConfigs::resolveTaxesForProduct(QStringLiteral("nope"))[0].name, "VAT");
  // Taxes without their record find it in the taxes store.
  DB::configs().put("taxes_cache", R"([{"id": "gst", "name": "GST", "rate": 7.5}])");
  // The group names only the tax's id. The rate of 7.5 comes from the record under the same id in
  // `taxes_cache`, which is stored as JSON text.
  TaxConfigs::setCachedTaxGroups({groupOf(R"({"id": "g3", "taxes": [{"taxId": "gst"}]})")});
  EXPECT_EQ(TaxConfigs::resolveTaxesForProduct(QStringLiteral("g3"))[0].rate, 7.5);
  // "on" is not among the texts that count as true, so tax is off and even a stored group gives no
  // taxes.
  DB::configs().put("enable_tax", "on");
  EXPECT_TRUE(TaxConfigs::resolveTaxesForProduct(QStringLiteral("g3")).isEmpty());
  DB::configs().put("enable_tax", true);
  EXPECT_TRUE(TaxConfigs::taxEnabled());
  // The key is removed here, not emptied as above: only a missing name lets the label come from
  // the main box.
  DB::configs().remove("tax_name");
  DB::main().put("branchTaxName", "GST");
  EXPECT_EQ(TaxConfigs::taxLabel(), "GST");
  // A damaged groups store is reported as an error and is not taken for an empty list.
  DB::configs().put("tax_groups_cache", "not json");
  EXPECT_THROW(TaxConfigs::cachedTaxGroups(), RecordFormatError);

  DB::main().put("showPaymentMethod", true);
  EXPECT_TRUE(InvoiceConfigs::showPaymentMethod());
  DB::configs().put("show_pay_method", "TRUE");
  EXPECT_TRUE(InvoiceConfigs::showPaymentMethod());
  DB::configs().put("allow_manual_price_change", " 1 ");
  EXPECT_TRUE(PriceDiscountConfigs::allowManualPriceChange());

  // These hours run past midnight. 00:30 on 1 June is before the 02:30 closing, so it still
  // belongs to the working day that began on 31 May.
  DB::configs().put("branch_opening_time", "16:00");
  DB::configs().put("branch_closing_time", "02:30");
  EXPECT_EQ(StoreConfigs::getWorkingTime(QDateTime(QDate(2025, 6, 1), QTime(0, 30))), QDate(2025, 5, 31).startOfDay());
  // A closing time without minutes cannot be read as a time, so the working day is refused and not
  // guessed.
  DB::configs().put("branch_closing_time", "02");
  EXPECT_THROW(StoreConfigs::getWorkingTime(QDateTime::currentDateTime()), GeneralError);
}

TEST(SettingsFromBoxes, Printers) {
  TempAppData app;
  // Address and name are trimmed and the type is lower-cased. For a network printer the address is
  // also kept as `ipAddress`, while `macAddress` stays empty.
  PrintConfigs::saveDiscoveredPrinter(" 192.168.1.50 ", "Network", " Kitchen ", std::nullopt, std::nullopt);
  auto kitchen = *PrintConfigs::getPrinterDetails("Kitchen");
  EXPECT_EQ(kitchen.value("connectionType"), "network");
  EXPECT_EQ(kitchen.value("ipAddress"), "192.168.1.50");
  EXPECT_EQ(kitchen.value("macAddress"), "");
  // Held for comparison: saving again under the same name must update the entry, keep the date it
  // was first added and note when it changed.
  const auto added = kitchen.value("addedDate");
  PrintConfigs::saveDiscoveredPrinter("192.168.1.51", "network", "Kitchen", std::nullopt, std::nullopt);
  kitchen = *PrintConfigs::getPrinterDetails("Kitchen");
  EXPECT_EQ(kitchen.value("address"), "192.168.1.51");
  EXPECT_EQ(kitchen.value("addedDate"), added);
  EXPECT_TRUE(kitchen.contains("lastModified"));

  PrintConfigs::saveDiscoveredPrinter("usb-1", "usb", "Front", QStringLiteral("p1"), QStringLiteral("v1"));
  // The same printer is now found over another connection. Its address becomes the `macAddress`,
  // and the `deviceId` from the earlier USB save stays, although this call brings none.
  PrintConfigs::saveDiscoveredPrinter("AA:BB", "ble", "Front", std::nullopt, std::nullopt);
  const auto front = *PrintConfigs::getPrinterDetails("Front");
  EXPECT_EQ(front.value("connectionType"), "ble");
  EXPECT_EQ(front.value("macAddress"), "AA:BB");
  EXPECT_EQ(front.value("deviceId"), "usb-1");
  // The name is trimmed before the entry is looked up, so " Front " meets the existing "Front" and
  // the list stays at two printers.
  PrintConfigs::addNewPrinter(
      {"x", "usb", std::nullopt, std::nullopt, std::nullopt, " Front ", std::nullopt, std::nullopt});
  EXPECT_EQ(PrintConfigs::printerList().size(), 2);

  // The default printer is saved without a vendor id, and its type in capitals. Reading it as a
  // device matches the type regardless of case and fills the missing id from the list entry of the
  // same name.
  PrintDB::saveDefaultPrinter("Front", "BLE", "AA:BB", std::nullopt, std::nullopt);
  const auto device = PrintConfigs::printerDeviceFromMap(PrintDB::getDefaultPrinter()->toMap());
  ASSERT_TRUE(device);
  EXPECT_EQ(device->connection, PrinterConnection::ble);
  EXPECT_EQ(device->vendorId, "v1");  // borrowed from the saved entry
  // A blank address counts as none, so the device id takes its place.
  QVariantMap onlyDevice{{"name", "X"}, {"address", " "}, {"deviceId", "dev-9"}};
  EXPECT_EQ(PrintConfigs::printerDeviceFromMap(onlyDevice)->address, "dev-9");
  // With every possible address blank there is nothing to connect to, so no device results.
  QVariantMap blank{{"name", "X"}, {"address", ""}, {"deviceId", " "}, {"macAddress", ""}, {"ipAddress", " "}};
  EXPECT_FALSE(PrintConfigs::printerDeviceFromMap(blank));
  // Removing another printer leaves the default alone; removing the default printer itself clears
  // it.
  PrintConfigs::removePrinter("Kitchen");
  EXPECT_EQ(PrintConfigs::defaultPrinter(), "Front");
  PrintConfigs::removePrinter("Front");
  EXPECT_EQ(PrintConfigs::defaultPrinter(), "");
  // Once no saved default is left, the plain name in the main box answers.
  DB::main().put("defaultPrinter", "Old name");
  EXPECT_EQ(PrintConfigs::defaultPrinter(), "Old name");
  // Types are matched after trimming and lower-casing, "wifi" counts as network, and an unknown
  // type falls back to USB.
  EXPECT_EQ(PrintConfigs::connectionTypeFromString(" WiFi "), PrinterConnection::network);
  EXPECT_EQ(PrintConfigs::connectionTypeFromString("serial"), PrinterConnection::usb);
  // This setting wants a real boolean: the text "true" does not count, unlike the flags read by
  // the configs box's rule.
  DB::main().put("printReceiptOnCheckout", "true");
  EXPECT_FALSE(PrintDB::getPrintReceiptOnCheckout());
  EXPECT_EQ(PrintDB::getPaperSize(), "72mm");
}

// The cache takes its clock as a function, so the test moves time by setting `now`, and the two
// counters show whether an answer came from the cache or from a load.
TEST(MemoryStores, AppCacheAgesAndMostOrdered) {
  qint64 now = 0;
  int productLoads = 0, mostOrderedLoads = 0;
  QList<POSProduct> catalogue;
  for (int i = 0; i < 40; ++i) {
    POSProduct p;
    p.id = QStringLiteral("p%1").arg(i);
    // Creation times rise with the index, which makes p39 the newest product; the filling order
    // checked below rests on this.
    p.createdAt = QDateTime::fromMSecsSinceEpoch(qint64(i) * 1000);
    catalogue.append(p);
  }
  // "gone" is not in the catalogue, so only four of these five can become products.
  QList<MostOrderedItemSummary> top = {{"p3"}, {"gone"}, {"p1"}, {"p39"}, {"p2"}};
  AppCacheService cache({.products = [&](std::optional<QString>) -> Task<QList<POSProduct>> {
                           ++productLoads;
                           co_return catalogue;
                         },
                         .mostOrdered = [&]() -> Task<QList<MostOrderedItemSummary>> {
                           ++mostOrderedLoads;
                           co_return top;
                         }},
                        [&] { return now; });
  await(cache.getProducts());
  // A list is served until it is ten minutes old: at 599,999 ms it still comes from the cache, at
  // 600,000 ms it is loaded again.
  now = 599'999;
  await(cache.getProducts());
  EXPECT_EQ(productLoads, 1);
  await(cache.getProducts(QStringLiteral("c1")));
  EXPECT_EQ(productLoads, 2);  // another key
  now = 600'000;
  await(cache.getProducts());
  EXPECT_EQ(productLoads, 3);
  // The list was loaded a moment ago at the same clock time, so only the force argument explains
  // the fourth load.
  await(cache.getProducts(std::nullopt, true));
  EXPECT_EQ(productLoads, 4);
  // The c1 list is just 1 ms old here. It loads again because dropping the categories drops the
  // product lists too.
  cache.invalidateCategories();
  await(cache.getProducts(QStringLiteral("c1")));
  EXPECT_EQ(productLoads, 5);

  const auto products = await(cache.getMostOrderedProducts());
  // The ranked products that exist come first in their ranked order, then the newest others fill
  // up to 24: 4 ranked and 20 added. p39 is already in, so the filling starts at p38 and no
  // product appears twice.
  ASSERT_EQ(products.size(), 24);
  QStringList ids;
  for (const auto& p : products) ids << *p.id;
  EXPECT_EQ(ids.mid(0, 5), (QStringList{"p3", "p1", "p39", "p2", "p38"}));
  EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 24);
  await(cache.getMostOrderedItems());
  EXPECT_EQ(mostOrderedLoads, 2);  // a short list is never served from the cache
}

// Callers that ask for the same product list while it is on its way share
// one load: its list, or its failure; an invalidation meanwhile makes the
// next caller load again, and the list asked for before it is not kept.
TEST(MemoryStores, AppCacheSharesAProductLoadUnderWay) {
  // Each load hands out an open completer, so the test decides when, in what order and with what
  // result each one answers. The index in `loads` is the order in which the cache asked.
  QList<Completer<QList<POSProduct>>> loads;
  QList<std::optional<QString>> keys;
  AppCacheService cache({.products = [&](std::optional<QString> category) {
    Completer<QList<POSProduct>> load;
    loads.append(load);
    keys.append(category);
    return load.task();
  }});
  auto catalogue = [](const QString& id) {
    POSProduct p;
    p.id = id;
    return QList<POSProduct>{p};
  };
  // Reads a result without waiting. An unfinished or failed task gives empty text, so the stored
  // value is touched only when there is one.
  auto firstId = [](const Task<QList<POSProduct>>& t) {
    return t.isDone() && !t.hasFailed() ? t.state()->value->first().id.value_or(QString()) : QString();
  };

  // Three callers, as the billing screen and its layout ask at once; another category loads apart.
  const Task<QList<POSProduct>> screen = cache.getProducts();
  const Task<QList<POSProduct>> layout = cache.getProducts();
  const Task<QList<POSProduct>> forced = cache.getProducts(std::nullopt, true);
  const Task<QList<POSProduct>> drinks = cache.getProducts(QStringLiteral("drinks"));
  // Four calls make two loads: even the forced call joins the one under way, and only the other
  // category needs its own.
  ASSERT_EQ(loads.size(), 2);
  EXPECT_EQ(keys[1], QStringLiteral("drinks"));
  loads[0].complete(catalogue("p1"));
  ASSERT_TRUE(spinUntil([&] { return screen.isDone() && layout.isDone() && forced.isDone(); }, 5000));
  EXPECT_EQ(firstId(screen), "p1");
  EXPECT_EQ(firstId(layout), "p1");
  EXPECT_EQ(firstId(forced), "p1");
  EXPECT_FALSE(drinks.isDone());
  EXPECT_EQ(await(cache.getProducts()).first().id, "p1");  // kept: no new load
  EXPECT_EQ(loads.size(), 2);

  // A failure reaches every caller, and the next one loads again.
  const Task<QList<POSProduct>> again = cache.getProducts(QStringLiteral("drinks"));
  // Load 1 is the drinks load begun earlier and still open; `again` joined it, so both tasks fail
  // together.
  loads[1].fail(std::make_exception_ptr(std::runtime_error("no answer")));
  ASSERT_TRUE(spinUntil([&] { return drinks.isDone() && again.isDone(); }, 5000));
  EXPECT_TRUE(drinks.hasFailed());
  EXPECT_TRUE(again.hasFailed());
  // A failure is not kept as an answer, so this call starts load 2.
  const Task<QList<POSProduct>> retried = cache.getProducts(QStringLiteral("drinks"));
  ASSERT_EQ(loads.size(), 3);
  loads[2].complete(catalogue("d1"));
  EXPECT_EQ(await(retried).first().id, "d1");

  // A product changed while the list was on its way.
  cache.invalidateProducts();
  // This starts load 3. The invalidation that follows cuts it off from later callers, so `after`
  // starts load 4 instead of joining it.
  const Task<QList<POSProduct>> before = cache.getProducts();
  cache.invalidateProducts();
  const Task<QList<POSProduct>> after = cache.getProducts();
  ASSERT_EQ(loads.size(), 5);
  // The newer load answers first and the older one last, the order in which a stale list could
  // overwrite a fresh one. `before` still gets the list it asked for, but the cache goes on
  // serving "new".
  loads[4].complete(catalogue("new"));
  EXPECT_EQ(await(after).first().id, "new");
  loads[3].complete(catalogue("old"));  // the late answer from before the change
  EXPECT_EQ(await(before).first().id, "old");
  EXPECT_EQ(await(cache.getProducts()).first().id, "new");
  EXPECT_EQ(loads.size(), 5);
}

// The services (and their cache) of a screen go away while a list is on its
// way (a parse on a worker thread): the late answer reaches its caller and
// touches nothing of the cache that is gone.
TEST(MemoryStores, AppCacheGoneBeforeItsLoadsAnswerIsLeftAlone) {
  QList<Completer<QList<POSProduct>>> products;
  Completer<QList<POSCategory>> categories;
  // Held by pointer so that the cache can be destroyed in the middle of the test, before its
  // sources have answered.
  auto cache = std::make_unique<AppCacheService>(AppCacheService::Sources{
      .products = [&](std::optional<QString>) {
        Completer<QList<POSProduct>> load;
        products.append(load);
        return load.task();
      },
      .categories = [&] { return categories.task(); }});
  const Task<QList<POSProduct>> all = cache->getProducts();
  const Task<QList<POSProduct>> drinks = cache->getProducts(QStringLiteral("drinks"));
  const Task<QList<POSCategory>> kinds = cache->getCategories();
  ASSERT_EQ(products.size(), 2);
  // Three loads are still open here. Whatever runs when they answer must not reach into the
  // cache's members, on success or on failure.
  cache.reset();
  POSProduct p;
  p.id = QStringLiteral("p1");
  products[0].complete(QList<POSProduct>{p});
  products[1].fail(std::make_exception_ptr(std::runtime_error("no answer")));
  categories.complete(QList<POSCategory>{});
  ASSERT_TRUE(spinUntil([&] { return all.isDone() && drinks.isDone() && kinds.isDone(); }, 60000));
  EXPECT_EQ(all.state()->value->first().id, "p1");
  EXPECT_TRUE(drinks.hasFailed());
  // Nobody awaits this failed task, so it is let go explicitly.
  drinks.detach();
}

TEST(MemoryStores, OpenOrdersTablesAndPurchases) {
  // A local draft id is all digits and long enough: 13 and 16 digits pass, while 12 digits, 13
  // digits with a letter after them, and a UUID do not.
  for (const auto& [id, draft] :
       std::initializer_list<std::pair<const char*, bool>>{{"1700000000000", true},
                                                           {"1700000000000000", true},
                                                           {"170000000000", false},
                                                           {"1700000000000a", false},
                                                           {"5f0c3b8e-1d2a-4f6b-9c0d-1e2f3a4b5c6d", false}})
    EXPECT_EQ(TableOrderDB::isLocalDraftId(id), draft) << id;

  // The connection and the two APIs are declared before the stores built on them, so they are
  // destroyed after them.
  ServerConnection connection;
  PosOrders orders(connection.transport);
  PosTables api(connection.transport);
  TableOrderDB open(orders);
  TableDB tables(api, open);
  RestaurantTable t1;
  t1.id = "t1";
  t1.tableNumber = "10";
  RestaurantTable t2 = t1;
  t2.id = "t2";
  t2.tableNumber = "2";
  RestaurantTable t3 = t1;
  t3.id = "t3";
  t3.tableNumber = "1";
  t3.isActive = false;
  tables.setLists({t1, t2, t3}, {});
  QStringList order;
  for (const auto& t : tables.getAllTables()) order << t.tableNumber;
  // "10" stands before "2", so the list is not in numeric order. The inactive t3 is left out here
  // but can still be looked up by its id.
  EXPECT_EQ(order, (QStringList{"10", "2"}));
  EXPECT_TRUE(tables.getTable("t3"));

  auto summary = [](const char* id, const char* table, qint64 created, TableOrderStatus status) {
    TableOrder o;
    o.id = id;
    o.tableId = QString::fromLatin1(table);
    o.createdAt = created;
    o.status = status;
    return o;
  };
  open.saveOrder(summary("a", "t1", 1, TableOrderStatus::active));
  open.saveOrder(summary("b", "t1", 2, TableOrderStatus::active));
  open.saveOrder(summary("c", "t1", 3, TableOrderStatus::completed));
  open.saveOrder(summary("d", "t2", 4, TableOrderStatus::active));
  // "x" is no saved order; adding and removing it makes the table work out its current order anew.
  // Of t1's orders, c is the newest but completed, so b, created after a, becomes the current one.
  tables.addOrderToTable("t1", "x");
  tables.removeOrderFromTable("t1", "x");
  EXPECT_EQ(tables.getTable("t1")->currentOrderId, "b");
  EXPECT_EQ(tables.getTable("t1")->status, TableStatus::occupied);
  // With both active orders completed, the next removal finds none left for t1 and frees the
  // table. The open order d belongs to t2 and does not count.
  open.markCompletedLocally("a");
  open.markCompletedLocally("b");
  tables.removeOrderFromTable("t1", "x");
  EXPECT_FALSE(tables.getTable("t1")->currentOrderId);
  EXPECT_EQ(tables.getTable("t1")->status, TableStatus::available);

  PosPurchases purchasesApi(connection.transport);
  PurchaseDB purchases(purchasesApi);
  const QDate today(2024, 2, 10);
  auto made = [&](const QString& no, PurchaseStatus status, qint64 total, const QDateTime& at) {
    Purchase p = Purchase::create({}, "", no, "v", "V");
    p.status = status;
    p.totalAmount = total;
    p.createdAt = at;
    return p;
  };
  purchases.setPurchases(
      {made("PO-20240210-001", PurchaseStatus::pending, 1000, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999))),
       made("PO-20240210-002", PurchaseStatus::received, 500, QDateTime(QDate(2024, 2, 1), QTime(0, 0))),
       made("PO-20240209-007", PurchaseStatus::cancelled, 200, QDateTime(QDate(2024, 2, 9), QTime(9, 0))),
       made("PO-20240301-001", PurchaseStatus::received, 9999, QDateTime(QDate(2024, 3, 1), QTime(0, 0)))});
  // The number follows the highest one of that day: 002 gives 003. The 007 belongs to the day
  // before, and a day without purchases starts at 001.
  EXPECT_EQ(purchases.generatePurchaseNo(today), "PO-20240210-003");
  EXPECT_EQ(purchases.generatePurchaseNo(QDate(2024, 2, 11)), "PO-20240211-001");
  // Any day picks its whole month, by creation time and with both ends included: 1 February 00:00
  // and the last millisecond of 29 February count, 1 March does not. The cancelled purchase is
  // part of the total, 1000 + 500 + 200 = 1700, though neither pending nor received.
  const auto s = purchases.getStatisticsByMonth(QDate(2024, 2, 17));
  EXPECT_EQ((std::array<qint64, 7>{s.totalPurchases, s.pendingCount, s.receivedCount, s.cancelledCount, s.totalAmount,
                                   s.pendingAmount, s.receivedAmount}),
            (std::array<qint64, 7>{3, 1, 1, 1, 1700, 1000, 500}));
  const auto cancelled = purchases.getAllPurchases()[2];
  // A cancelled purchase cannot be received any more, and an unknown id is refused in the same
  // way.
  EXPECT_THROW(await(purchases.markAsReceived(cancelled.id)), GeneralError);
  EXPECT_THROW(await(purchases.markAsReceived("unknown")), GeneralError);
}

TEST(OnlineOrders, ReadingAcceptBodyAndEvents) {
  const auto order = OnlineOrder::fromJson(storeJson(R"({"id": "w1", "orderNumber": 17, "fulfillmentType": "delivery",
      "totalMinor": 2000, "currency": "", "currencyMultiplier": 0, "customerName": "Ann", "customerNote": "ring",
      "deliveryFeeMinor": 300,
      "deliveryAddress": {"name": "Ann", "firstAddress": "1 Road", "city": "Dubai", "contact1": "555"},
      "items": [{"productId": "p1", "quantity": 2, "unitPriceMinor": 1500,
                 "addons": [{"id": "a1", "priceMinor": 200}, {"id": "a2", "priceMinor": 300}]}]})"));
  // A multiplier of 0 cannot divide, and the amount comes out as with 100: 2000 gives 20.00. The
  // leading space is what remains when the currency is empty.
  EXPECT_EQ(order.formattedTotal(), " 20.00");
  EXPECT_EQ(order.deliveryAddress->formatted(), "1 Road, Dubai");
  const QJsonObject body = order.posOrderBody("s1", "sh1");
  EXPECT_EQ(body.value("orderType"), "delivery");
  EXPECT_EQ(body.value("deliveryFee"), 300);
  const QJsonObject line = body.value("items").toArray()[0].toObject();
  // The unit price already contains the add-ons, which are sent beside it, so they are taken off
  // to avoid charging twice: 1500 - 200 - 300 = 1000.
  EXPECT_EQ(line.value("price"), 1000);
  EXPECT_EQ(line.value("addons").toArray().size(), 2);
  // The key must be present with a null value: a missing key reads as undefined, for which
  // `isNull` is false.
  EXPECT_TRUE(line.value("variantId").isNull());
  EXPECT_EQ(body.value("orderNotes").toString(),
            QStringLiteral("Online order #17\nCustomer: Ann\nDelivery: Ann: 1 Road, Dubai \u00B7 555\nNote: ring"));
  // What acceptance writes reads back as the order's checkout details.
  const auto details = OnlineOrderCheckoutDetails::parse(body.value("orderNotes").toString());
  ASSERT_TRUE(details);
  EXPECT_EQ(details->customer, "Ann");
  EXPECT_EQ(details->note, "ring");
  // An amount sent as text is refused, not converted.
  EXPECT_THROW(OnlineOrder::fromJson(storeJson(R"({"totalMinor": "2000"})")), RecordFormatError);

  OnlineOrderEventParser parser;
  QList<OnlineOrderStreamEvent> events;
  // Lines gather until an empty one ends the event. The comment line is skipped, the second event
  // name replaces the first, and the data lines join into one JSON text. Without a name the event
  // is "message", and a numeric order id becomes text. The last data has no empty line after it,
  // so only two events come out.
  for (const char* l : {": hello", "event: first", "event: order.updated", "data: {\"orderId\": \"w1\",", "data:",
                        "data:   \"status\": \"accepted\"}", "", "data: {\"orderId\": 5}", "", "data: {}", "id: 3"}) {
    if (const auto e = parser.feed(QString::fromLatin1(l))) events.append(*e);
  }
  ASSERT_EQ(events.size(), 2);
  EXPECT_EQ(events[0].event, "order.updated");
  EXPECT_EQ(events[0].orderId, "w1");
  EXPECT_EQ(events[0].status, "accepted");
  EXPECT_EQ(events[1].event, "message");
  EXPECT_EQ(events[1].orderId, "5");
  // Feeding a data line only collects it; the JSON is read, and fails, at the empty line that ends
  // the event.
  parser.feed("data: {not json");
  EXPECT_THROW(parser.feed(""), RecordFormatError);
}

TEST(CallerIdAndKitchen, Readers) {
  const auto call = CallerIdCall::fromJson(storeJson(R"({"id": 7, "occurredAt": "2025-03-01T10:00:00Z",
      "phone": "+97150", "status": "answered", "answered": "true", "matchStatus": "matched", "customerId": ""})"));
  EXPECT_TRUE(call.wasAnswered());
  // A matched call whose customer id is empty still counts as having no customer, and its label is
  // the phone number.
  EXPECT_FALSE(call.hasCustomer());
  EXPECT_EQ(call.label(), "+97150");
  // An unavailable number takes precedence over the phone text that came with it.
  EXPECT_EQ(CallerIdCall::fromJson(storeJson(R"({"id": 1, "occurredAt": "2025-03-01T10:00:00Z", "phone": "1",
      "matchStatus": "unavailable"})"))
                .label(),
            "Number unavailable");
  // A call needs a readable time and a numeric id; either one wrong refuses the whole record.
  EXPECT_THROW(CallerIdCall::fromJson(storeJson(R"({"id": 1, "occurredAt": "nope"})")), RecordFormatError);
  EXPECT_THROW(CallerIdCall::fromJson(storeJson(R"({"id": "1", "occurredAt": "2025-03-01T10:00:00Z"})")),
               RecordFormatError);

  // A success without data is a valid answer and gives null instead of an error.
  EXPECT_TRUE(KitchenApi::data(QJsonValue(storeJson(R"({"success": true})"))).isNull());
  try {
    // The server sent a code but no message, so a general text stands in while the code stays
    // available to the caller.
    KitchenApi::data(QJsonValue(storeJson(R"({"success": false, "error": {"code": "station_busy"}})")));
    FAIL();
  } catch (const PosKitchenException& e) {
    EXPECT_EQ(e.message(), "Unable to update kitchen settings");
    EXPECT_EQ(e.code(), "station_busy");
  }
  try {
    // No value means that no answer arrived, which `answered()` lets a caller tell apart from a
    // refusal by the server.
    KitchenApi::data(std::nullopt);
    FAIL();
  } catch (const PosKitchenException& e) {
    EXPECT_EQ(e.message(), "Unable to reach the POS server. Try again.");
    EXPECT_FALSE(e.answered());
  }
  // Entries that are not objects are dropped without an error, so one of three remains.
  EXPECT_EQ(KitchenApi::maps(QJsonArray{1, QJsonObject{{"a", 1}}, "x"}).size(), 1);
}

TEST(ReportSnapshots, KindsAndEmptyValues) {
  // An empty record gives empty values throughout and does not fail.
  const auto weekly = WeeklyCurrentUserReportSnapshot::fromMap({});
  EXPECT_EQ(weekly.staff.name, "");
  EXPECT_TRUE(weekly.dailySales.isEmpty());
  // A fractional count is cut, not rounded: 12.9 gives 12. An object in place of the payment list
  // reads as empty, whereas the weekly sales below refuse one.
  const auto monthly = MonthlySalesReportSnapshot::fromMap(storeJson(R"({"orderCount": 12.9, "paymentBreakdown": {}})"));
  EXPECT_EQ(monthly.orderCount, 12);
  EXPECT_TRUE(monthly.paymentBreakdown.isEmpty());
  EXPECT_THROW(MonthlySalesReportSnapshot::fromMap(storeJson(R"({"weeklySales": {}})")), RecordFormatError);
  EXPECT_THROW(MonthlySalesReportSnapshot::fromMap(storeJson(R"({"paymentBreakdown": [{"paymentsTotal": "5"}]})")),
               RecordFormatError);
  // Only a real boolean sets the low-stock flag; the text "true" leaves it false.
  const auto products = ProductSalesReportSnapshot::fromMap(storeJson(R"({"items": [{"lowStock": "true"}]})"));
  EXPECT_FALSE(products.items[0].lowStock);
  EXPECT_FALSE(products.items[0].openingStock);
  const auto expenses = ShiftExpenseReportSnapshot::fromMap(storeJson(R"({"items": [{"invoiceRef": 42}]})"));
  EXPECT_EQ(expenses.items[0].invoiceRef, "42");
  // A list where the expense summary should be an object marks that part as unavailable, and the
  // rest of the report is still read.
  const auto shift = ShiftSalesReportSnapshot::fromMap(storeJson(R"({"expenseSummary": [], "cashMovements": {"cashIn": 5}})"));
  EXPECT_FALSE(shift.expenseSummary.available);
  EXPECT_EQ(shift.cashMovements.cashIn, 5);
}
