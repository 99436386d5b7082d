// What the three billing layouts decide outside their views, against the fake
// transport: the product side (chips, counts, the search, inactive products,
// a failed load and its retry), saving a cart without payment (kitchen-ticket
// mode, a refusal that keeps the cart, the delivery person first), the
// delivery-person list with its error and retry, and the board dialog's size.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include "till/billing.h"
#include "till/billing_catalogue.h"
#include "till/order_hold.h"
#include "db/main_db.h"
#include "fake_transport.h"
#include "services/shift_service.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

QJsonObject productJson(const QString& id, const QString& name, const QString& category, qint64 price,
                        const QString& barcode = {}, bool active = true) {
  QJsonObject p{{"id", id},
                {"name", name},
                {"categoryId", category},
                {"isActive", active},
                {"productVariants", QJsonArray{QJsonObject{{"id", id + "-v"}, {"name", "Regular"}, {"sellingPrice", price}}}}};
  if (!barcode.isEmpty()) p["metadata"] = QJsonObject{{"barcode", barcode}};
  return p;
}

QJsonArray shopProducts() {
  return {productJson("p1", "Cola Zero", "drinks", 300, "abc-123"),
          productJson("p2", "Cheese Sandwich", "food", 1500, "ABC-999"),
          productJson("p3", "Old Cola", "drinks", 250, "", false),
          productJson("p4", "Mint Tea", "drinks", 700)};
}

void scriptCatalogue(FakeAppServices& app) {
  app.transport.on("GET", "products", FakeReply::ok(shopProducts()));
  app.transport.on("GET", "categories",
                   FakeReply::ok(QJsonArray{QJsonObject{{"id", "drinks"}, {"name", "Drinks"}, {"isActive", true}, {"productsCount", 3}},
                                            QJsonObject{{"id", "food"}, {"name", "Food"}, {"isActive", true}, {"productsCount", 1}},
                                            QJsonObject{{"id", "gone"}, {"name", "Gone"}, {"isActive", false}}}));
  app.transport.on("GET", "orders/most-ordered?limit=24", FakeReply::ok(QJsonArray{}));
}

QStringList visibleNames(const BillingCatalogue& catalogue) {
  QStringList names;
  for (const auto& p : catalogue.visible()) names << p.name;
  return names;
}

QJsonObject quoteJson(qint64 total) {
  return {{"id", ""},           {"items", QJsonArray{}},       {"taxMethod", "inclusive"}, {"subtotalAmount", total},
          {"subtotalExTaxAmount", total}, {"taxAmount", 0}, {"discountAmount", 0},   {"roundingAmount", 0},
          {"grandTotal", total},   {"balanceAmount", total},  {"shiftId", "sh1"}};
}

QJsonObject savedOrder(const QString& id, qint64 total) {
  return {{"id", id}, {"items", QJsonArray{}}, {"grandTotal", total}, {"balanceAmount", total}, {"shiftId", "sh1"}};
}

// The cashier u1 with the open shift sh1, and the shop's catalogue.
void scriptOpenShift(FakeAppServices& app) {
  app.settings.userId = "u1";
  app.transport.on("GET", "shifts/sh1", FakeReply::ok(QJsonObject{{"id", "sh1"}, {"staffId", "u1"}, {"status", "open"}}));
  await(app.services.api<ShiftService>().refreshShiftById("sh1"));
  scriptCatalogue(app);
}

// A billing screen's cart, its quote following every change, and the hold
// button over both.
struct HoldTill {
  Billing billing;
  OrderQuote quote;
  OrderHold hold;
  explicit HoldTill(FakeAppServices& app) {
    billing.setServices(&app.services);
    quote.setServices(&app.services);
    QObject::connect(billing.scope(), &BillingLayoutScope::dataChanged, &quote, [this] { quote.setData(billing.data()); });
    hold.setServices(&app.services);
    hold.setScope(billing.scope());
    hold.setQuote(&quote);
  }
  bool catalogueLoaded() const {
    return spinUntil([&] { return !billing.data().products.isEmpty(); }, 5000);
  }
};

}  // namespace

TEST(BillingCatalogue, SearchesAsEachLayoutDoes) {
  POSProduct cola;
  cola.name = "Cola Zero";
  cola.metadata = QJsonObject{{"barcode", "abc-123"}};
  POSProduct upper;
  upper.name = "Tonic";
  upper.metadata = QJsonObject{{"barcode", "ABC-999"}};
  POSProduct spaced;
  spaced.name = "Mint Tea";
  POSProduct oneWord;
  oneWord.name = "Espresso";
  struct Case {
    const POSProduct& product;
    const char* query;
    const char* style;
    bool shown;
  } cases[] = {
      {cola, "COLA", "cafeteria", true},       // names ignore case
      {cola, "abc", "cafeteria", true},        // the barcode as typed
      {upper, "abc", "cafeteria", false},      // ... and only as typed
      {spaced, " ", "cafeteria", true},        // a blank finds names with a blank
      {oneWord, " ", "cafeteria", false},
      {cola, "", "cafeteria", true},
      {cola, "  zero ", "retail", true},       // retail trims the search
      {cola, "abc", "retail", false},          // and searches names only
      {upper, "", "retail", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BillingCatalogue::matches(c.product, c.query, c.style), c.shown)
        << c.product.name.toStdString() << " / '" << c.query << "' / " << c.style;
}

TEST(BillingCatalogue, ChipsCountsAndTheVisibleProducts) {
  TempAppData appData;
  FakeAppServices app;
  scriptCatalogue(app);
  BillingCatalogue catalogue;
  catalogue.setServices(&app.services);
  ASSERT_TRUE(spinUntil([&] { return !catalogue.categories().isEmpty(); }, 5000));

  QStringList chips;
  for (const QVariant& c : catalogue.categories())
    chips << c.toMap().value("name").toString() + ":" + c.toMap().value("count").toString();
  // Nothing ordered yet: "Most Ordered" counts the newest products, inactive ones included.
  EXPECT_EQ(chips, QStringList({"Most Ordered:4", "All Products:4", "Drinks:3", "Food:1"}));
  const int productReads = app.transport.count("GET", "products");
  // An inactive product is never shown.
  EXPECT_EQ(visibleNames(catalogue).contains("Old Cola"), false);
  catalogue.setSelectedId("all_products");
  EXPECT_EQ(visibleNames(catalogue), QStringList({"Cola Zero", "Cheese Sandwich", "Mint Tea"}));
  catalogue.setSelectedId("drinks");
  EXPECT_EQ(visibleNames(catalogue), QStringList({"Cola Zero", "Mint Tea"}));
  catalogue.setQuery("tea");
  EXPECT_EQ(visibleNames(catalogue), QStringList({"Mint Tea"}));
  EXPECT_EQ(catalogue.products()->rowCount(), 1);
  // Switching chips never asks the server again.
  EXPECT_EQ(app.transport.count("GET", "products"), productReads);
}

TEST(BillingCatalogue, AFailedLoadSaysSoAndRetryGoesPastTheCache) {
  TempAppData appData;
  FakeAppServices app;
  app.transport.on("GET", "products", FakeReply::error(500, "Internal server error"));
  app.transport.on("GET", "categories", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "orders/most-ordered?limit=24", FakeReply::ok(QJsonArray{}));
  BillingCatalogue catalogue;
  catalogue.setAttempts(1);
  catalogue.setServices(&app.services);
  ASSERT_TRUE(spinUntil([&] { return !catalogue.loading(); }, 5000));
  EXPECT_EQ(catalogue.error(), "Couldn't load products");
  EXPECT_EQ(catalogue.count(), 0);

  app.transport.only("GET", "products", FakeReply::ok(shopProducts()));
  catalogue.retry();
  ASSERT_TRUE(spinUntil([&] { return !catalogue.loading() && catalogue.count() > 0; }, 5000));
  EXPECT_EQ(catalogue.error(), "");
}

// The search narrows and widens the grid's rows: products that stay keep
// their rows (a grid keeps their cards), only the others leave or come, and
// the rows always agree with the visible list.
TEST(BillingCatalogue, ASearchMovesOnlyTheProductsItHidesOrShows) {
  TempAppData appData;
  FakeAppServices app;
  scriptCatalogue(app);
  BillingCatalogue catalogue;
  catalogue.setServices(&app.services);
  ASSERT_TRUE(spinUntil([&] { return !catalogue.loading() && catalogue.count() > 0; }, 5000));
  catalogue.setSelectedId("all_products");
  QAbstractItemModel* rows = catalogue.products();
  QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
  QSignalSpy counts(&catalogue, &BillingCatalogue::countChanged);
  const QPersistentModelIndex cola(rows->index(0, 0));
  auto shown = [&] {
    QStringList names;
    for (int r = 0; r < rows->rowCount(); ++r) names << rows->index(r, 0).data(ProductListModel::NameRole).toString();
    EXPECT_EQ(names, visibleNames(catalogue));
    return names;
  };
  struct Step {
    QString query;
    QStringList names;
  };
  bool colaStayed = true;
  for (const Step& step : {Step{"c", {"Cola Zero", "Cheese Sandwich"}}, Step{"co", {"Cola Zero"}},
                           Step{"COLA", {"Cola Zero"}}, Step{"abc", {"Cola Zero"}}, Step{"ABC", {"Cheese Sandwich"}},
                           Step{" ", {"Cola Zero", "Cheese Sandwich", "Mint Tea"}}, Step{"zz", {}},
                           Step{"", {"Cola Zero", "Cheese Sandwich", "Mint Tea"}}}) {
    catalogue.setQuery(step.query);
    EXPECT_EQ(shown(), step.names) << step.query.toStdString();
    EXPECT_EQ(catalogue.count(), step.names.size());
    // While it stays visible, the product never loses its row.
    colaStayed = colaStayed && step.names.contains("Cola Zero");
    if (colaStayed) {
      EXPECT_TRUE(cola.isValid()) << step.query.toStdString();
      EXPECT_EQ(cola.data(ProductListModel::NameRole).toString(), "Cola Zero");
    }
  }
  EXPECT_FALSE(cola.isValid());  // "ABC" hid it; it came back as a new row
  EXPECT_EQ(resets.count(), 0);
  EXPECT_GT(counts.count(), 0);
  // Another chip is another list: it starts over, with the search applied.
  catalogue.setQuery("tea");
  catalogue.setSelectedId("food");
  EXPECT_EQ(shown(), QStringList());
  EXPECT_EQ(resets.count(), 1);
}

// The grid's rows over one source, moved run by run from any set of rows to
// any other: the rows end as asked, rows in both sets keep their persistent
// indexes, and the model's signals stay consistent (the tester aborts if not).
TEST(ProductListModel, FilteringRemovesAndInsertsOnlyTheRowsThatDiffer) {
  QList<POSProduct> source;
  for (int i = 0; i < 10; ++i) {
    POSProduct p;
    p.id = QStringLiteral("p%1").arg(i);
    p.name = QStringLiteral("Product %1").arg(i);
    source.append(p);
  }
  using Rows = QList<qsizetype>;
  struct Case {
    const char* name;
    Rows from, to;
  };
  for (const Case& c : {Case{"same", {0, 1, 2}, {0, 1, 2}}, Case{"narrow to none", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}},
                        Case{"widen from none", {}, {0, 4, 9}}, Case{"every other", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 3, 5, 7, 9}},
                        Case{"the other half", {1, 3, 5, 7, 9}, {0, 2, 4, 6, 8}}, Case{"disjoint runs", {0, 1, 2}, {7, 8, 9}},
                        Case{"ends and middle", {2, 3, 4, 5}, {0, 1, 3, 4, 8, 9}}}) {
    ProductListModel model;
    model.setRows(source, c.from);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QList<QPersistentModelIndex> kept;
    for (int r = 0; r < model.rowCount(); ++r)
      if (c.to.contains(c.from[r])) kept.append(QPersistentModelIndex(model.index(r)));
    model.filterRows(c.to);
    EXPECT_EQ(model.rows(), c.to) << c.name;
    QStringList ids;
    for (int r = 0; r < model.rowCount(); ++r) ids << model.index(r).data(ProductListModel::IdRole).toString();
    QStringList expected;
    for (qsizetype row : c.to) expected << *source[row].id;
    EXPECT_EQ(ids, expected) << c.name;
    for (const QPersistentModelIndex& index : kept) {
      ASSERT_TRUE(index.isValid()) << c.name;
      EXPECT_EQ(index.data(ProductListModel::IdRole).toString(), *source[c.to[index.row()]].id) << c.name;
    }
    EXPECT_EQ(resets.count(), 0) << c.name;
  }
}

// The cart panel's lines follow each snapshot row by row: a new line is
// inserted, a changed line changes in place, a removed line leaves, and the
// others keep their rows; lines that swapped places start the list over.
TEST(CartLineListModel, EachSnapshotChangesOnlyTheLinesThatDiffer) {
  auto line = [](const QString& id, double quantity) {
    OrderItemModel l;
    l.id = id;
    l.productId = "prod-" + id;
    l.name = "Line " + id;
    l.quantity = quantity;
    l.price = 250;
    return l;
  };
  CartLineListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(model.roleNames().value(CartLineListModel::LineRole), "modelData");
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  auto shows = [&](const QList<OrderItemModel>& lines) {
    if (model.rowCount() != lines.size()) return false;
    for (int r = 0; r < lines.size(); ++r)
      if (model.index(r).data(CartLineListModel::LineRole).toMap() != cartLineToVariant(lines[r])) return false;
    return true;
  };

  QList<OrderItemModel> cart{line("a", 1)};
  model.setLines(cart);
  cart.append(line("b", 1));
  model.setLines(cart);
  EXPECT_TRUE(shows(cart));
  EXPECT_EQ(inserted.count(), 2);
  const QPersistentModelIndex b(model.index(1));

  cart[0].quantity = 2;
  model.setLines(cart);
  EXPECT_TRUE(shows(cart));
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
  model.setLines(cart);  // the same snapshot again changes nothing
  EXPECT_EQ(changed.count(), 1);

  cart.removeFirst();
  model.setLines(cart);
  EXPECT_TRUE(shows(cart));
  EXPECT_EQ(removed.count(), 1);
  ASSERT_TRUE(b.isValid());
  EXPECT_EQ(b.row(), 0);

  cart = {line("c", 1), line("b", 1), line("d", 3)};
  model.setLines(cart);
  EXPECT_TRUE(shows(cart));
  EXPECT_EQ(b.row(), 1);
  EXPECT_EQ(resets.count(), 0);

  cart = {line("d", 3), line("c", 1), line("b", 1)};
  model.setLines(cart);
  EXPECT_TRUE(shows(cart));
  EXPECT_EQ(resets.count(), 1);
  // Lines without an id cannot be followed, but are still shown.
  cart = {line("", 1), line("", 2)};
  model.setLines(cart);
  EXPECT_TRUE(shows(cart));
  model.setLines({});
  EXPECT_EQ(model.rowCount(), 0);
}

TEST(DeliveryPersonPicker, AFailedLoadShowsItsErrorAndRetryLoadsTheDrivers) {
  TempAppData appData;
  FakeAppServices app;
  app.transport.on("GET", "staff/delivery", FakeReply::noAnswer());
  DeliveryPersonPicker picker(app.services);
  ASSERT_TRUE(spinUntil([&] { return !picker.loading(); }, 10000));
  EXPECT_TRUE(picker.error().startsWith("Couldn't load delivery staff: ")) << picker.error().toStdString();
  EXPECT_FALSE(picker.hasChoice());

  app.transport.only("GET", "staff/delivery",
                     FakeReply::ok(QJsonArray{QJsonObject{{"id", "d1"}, {"name", "Dina Driver"}, {"role", "delivery"}},
                                              QJsonObject{{"id", "d2"}, {"name", "Omar Rider"}, {"role", "delivery"}}}));
  picker.retry();
  ASSERT_TRUE(spinUntil([&] { return !picker.loading(); }, 10000));
  EXPECT_EQ(picker.error(), "");
  ASSERT_EQ(picker.drivers().size(), 2);
  picker.choose("d1");
  picker.choose("d2");
  picker.choose("nobody");
  ASSERT_TRUE(picker.chosen());
  EXPECT_EQ(picker.chosen()->name, "Omar Rider");
}

TEST(OrderHold, SavesWithoutPaymentAndSendsKitchenTicketsOnlyInTheSaveModes) {
  struct Case {
    KotPrintMode mode;
    bool skipKot;
  } cases[] = {{KotPrintMode::none, true},
               {KotPrintMode::saveOnly, false},
               {KotPrintMode::checkoutOnly, true},
               {KotPrintMode::saveOrCheckout, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(kotPrintModeName(c.mode).toStdString());
    TempAppData appData;
    MainDB::setKotPrintMode(c.mode);
    FakeAppServices app;
    scriptOpenShift(app);
    app.transport.on("POST", "orders/quote", FakeReply::ok(quoteJson(700)));
    app.transport.on("POST", "orders", FakeReply::ok(savedOrder("o1", 700)));
    app.transport.on("GET", "orders/active", FakeReply::ok(QJsonArray{}));
    app.transport.on("GET", "tables", FakeReply::ok(QJsonArray{}));
    app.transport.on("GET", "tables/sections", FakeReply::ok(QJsonArray{}));

    HoldTill till(app);
    ASSERT_TRUE(till.catalogueLoaded());
    Billing& billing = till.billing;
    OrderHold& hold = till.hold;
    EXPECT_FALSE(hold.ready());  // an empty cart has nothing to save

    billing.scope()->actions()->onAddProduct("p4");
    billing.scope()->actions()->onSetOrderType(int(OrderType::takeaway));
    ASSERT_TRUE(spinUntil([&] { return hold.ready(); }, 5000)) << till.quote.errorText().toStdString() << till.quote.hasQuote();
    hold.save();
    hold.save();  // a second press while the first runs does nothing
    ASSERT_TRUE(spinUntil([&] { return billing.data().items.isEmpty(); }, 5000));
    EXPECT_EQ(app.transport.count("POST", "orders"), 1);
    const QJsonObject body = app.transport.lastBody("POST", "orders")->toObject();
    EXPECT_EQ(body.contains("skipKot"), c.skipKot);
    EXPECT_FALSE(body.contains("payments"));
    EXPECT_EQ(body["expectedGrandTotal"].toInteger(), 700);
    EXPECT_EQ(app.ui.toastMessage(), "Order saved successfully");
    EXPECT_FALSE(hold.saving());
  }
}

TEST(OrderHold, ARefusedSaveKeepsTheCartAndADeliveryAsksForItsDriverFirst) {
  TempAppData appData;
  FakeAppServices app;
  scriptOpenShift(app);
  app.transport.on("POST", "orders/quote", FakeReply::ok(quoteJson(700)));
  app.transport.on("POST", "orders", FakeReply::error(400, "Order total changed; refresh the quote"));
  app.transport.on("POST", "orders", FakeReply::ok(savedOrder("o2", 700)));
  app.transport.on("GET", "orders/active", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "staff/delivery",
                   FakeReply::ok(QJsonArray{QJsonObject{{"id", "d1"}, {"name", "Dina Driver"}, {"role", "delivery"}}}));

  HoldTill till(app);
  ASSERT_TRUE(till.catalogueLoaded());
  Billing& billing = till.billing;
  OrderHold& hold = till.hold;
  billing.scope()->actions()->onAddProduct("p4");
  billing.scope()->actions()->onSetOrderType(int(OrderType::delivery));
  ASSERT_TRUE(spinUntil([&] { return hold.ready(); }, 5000));

  // Cancelling the driver dialog saves nothing.
  hold.save();
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogComponents() == QStringList{"DeliveryCheckoutDialog"}; }, 5000));
  app.ui.closeTopDialog();
  spinFor(100);
  EXPECT_EQ(app.transport.count("POST", "orders"), 0);

  // With a driver chosen, the refusal keeps the cart and says why.
  auto picked = [&] {
    auto* model = app.ui.dialogModel();
    auto* picker = qobject_cast<DeliveryPersonPicker*>(
        qvariant_cast<QObject*>(model->data(model->index(0), DialogStackModel::PropertiesRole).toMap().value("picker")));
    EXPECT_TRUE(picker && spinUntil([&] { return !picker->loading(); }, 5000));
    picker->choose("d1");
    app.ui.closeTopDialog(QVariantMap{{"action", "save"}});
  };
  hold.save();
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 1; }, 5000));
  picked();
  ASSERT_TRUE(spinUntil([&] { return app.transport.count("POST", "orders") == 1 && !hold.saving(); }, 5000));
  EXPECT_EQ(app.ui.toastMessage(), "Failed to save order: Order total changed; refresh the quote");
  EXPECT_EQ(billing.data().items.size(), 1);

  ASSERT_TRUE(spinUntil([&] { return hold.ready(); }, 5000));
  hold.save();
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 1; }, 5000));
  picked();
  ASSERT_TRUE(spinUntil([&] { return billing.data().items.isEmpty(); }, 5000));
  EXPECT_EQ(app.transport.lastBody("POST", "orders")->toObject()["deliveryPersonId"].toString(), "d1");
}

// One key per save intent: a retry of the same cart after a lost answer sends
// the same body under the same key (the server answers it with the first
// order), a changed cart or the next sale after a stored one gets a new key.
TEST(OrderHold, ARetryAfterALostAnswerReusesTheSaveKeyAndANewCartGetsANewOne) {
  TempAppData appData;
  FakeAppServices app;
  scriptOpenShift(app);
  app.transport.on("POST", "orders/quote", FakeReply::ok(quoteJson(700)));
  app.transport.on("POST", "orders", FakeReply::noAnswer());
  app.transport.on("POST", "orders", FakeReply::ok(savedOrder("o1", 700)));
  app.transport.on("POST", "orders", FakeReply::noAnswer());
  app.transport.on("POST", "orders", FakeReply::ok(savedOrder("o2", 1400)));
  app.transport.on("GET", "orders/active", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "tables", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "tables/sections", FakeReply::ok(QJsonArray{}));

  HoldTill till(app);
  ASSERT_TRUE(till.catalogueLoaded());
  Billing& billing = till.billing;
  OrderHold& hold = till.hold;
  billing.scope()->actions()->onSetOrderType(int(OrderType::takeaway));

  auto saveOnce = [&](int sent) {
    EXPECT_TRUE(spinUntil([&] { return hold.ready(); }, 5000));
    hold.save();
    EXPECT_TRUE(spinUntil([&] { return app.transport.count("POST", "orders") == sent && !hold.saving(); }, 5000));
    return app.transport.lastBody("POST", "orders")->toObject();
  };
  billing.scope()->actions()->onAddProduct("p4");
  const QJsonObject lost = saveOnce(1);
  const QString key = lost["idempotencyKey"].toString();
  EXPECT_FALSE(key.isEmpty());
  EXPECT_FALSE(lost.contains("payments"));
  EXPECT_EQ(billing.data().items.size(), 1);  // nothing known to be stored: the cart stays

  const QJsonObject retried = saveOnce(2);
  EXPECT_EQ(retried, lost);  // the same cart, the same body, the same key
  ASSERT_TRUE(spinUntil([&] { return billing.data().items.isEmpty(); }, 5000));

  // The next customer's identical cart is another sale.
  billing.scope()->actions()->onAddProduct("p4");
  const QJsonObject nextSale = saveOnce(3);
  EXPECT_FALSE(nextSale["idempotencyKey"].toString().isEmpty());
  EXPECT_NE(nextSale["idempotencyKey"], key);

  // Its answer was lost too; the cashier changes the cart before saving again.
  billing.scope()->actions()->onAddProduct("p4");
  ASSERT_TRUE(spinUntil([&] { return !billing.data().items.isEmpty() && billing.data().items[0].quantity == 2; }, 5000));
  const QJsonObject changed = saveOnce(4);
  EXPECT_EQ(changed["items"].toArray()[0].toObject()["quantity"].toInteger(), 2);
  EXPECT_FALSE(changed["idempotencyKey"].toString().isEmpty());
  EXPECT_NE(changed["idempotencyKey"], nextSale["idempotencyKey"]);
  ASSERT_TRUE(spinUntil([&] { return billing.data().items.isEmpty(); }, 5000));
}

TEST(BillingPictures, OnlyHttpsAddressesLoad) {
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {{"https://cdn.example.test/latte.png", "https://cdn.example.test/latte.png"},
               {"HTTPS://cdn.example.test/a.png", "https://cdn.example.test/a.png"},
               {"http://cdn.example.test/latte.png", ""},
               {"file:///etc/passwd", ""},
               {"qrc:/qt/qml/Ravelto/logo.png", ""},
               {"//cdn.example.test/a.png", ""},
               {"https:///nohost.png", ""},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(httpsImageUrl(c.url), c.shown) << c.url;
}
