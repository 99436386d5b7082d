// The products page as it opens on a long catalogue: it asks for the first
// screenful before the whole list, paints those rows while the whole list is
// still on its way (held back by the fake transport until the test lets it
// go), and hands over to the whole list without losing a search, a count or a
// change made in between. Over the fake transport.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "db/main_db.h"
#include "products/products_page_controller.h"
#include "fake_transport.h"
#include "qml_scene.h"
#include "seen.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace products_first_screen_views {

constexpr int kProducts = 120;
constexpr int kFirstScreen = 50;  // what the page asks for

// "Item 001" to "Item 120"; every tenth is hidden from billing.
QJsonObject listed(int n, bool active) {
  const QString id = QStringLiteral("p%1").arg(n, 3, 10, QChar('0'));
  return {{"id", id},
          {"licenseId", 1001},
          {"name", QStringLiteral("Item %1").arg(n, 3, 10, QChar('0'))},
          {"inventoryMode", "track"},
          {"isActive", active},
          {"metadata", QJsonObject{{"stock", 10}}},
          {"productVariants", QJsonArray{QJsonObject{{"id", id + "-v"}, {"name", "Default"}, {"sellingPrice", 500},
                                                     {"costPrice", 200}, {"isDefault", true}, {"isActive", true}}}}};
}
QJsonObject listed(int n) { return listed(n, n % 10 != 0); }

QJsonArray wholeCatalogue() {
  QJsonArray out;
  for (int n = kProducts; n >= 1; --n) out.append(listed(n));  // stored out of name order
  return out;
}

// The server's first page: the first products by name, and the count of the whole.
QJsonObject firstPage() {
  QJsonArray items;
  for (int n = 1; n <= kFirstScreen; ++n) items.append(listed(n));
  return {{"items", items}, {"total", kProducts}, {"page", 1}, {"pageSize", kFirstScreen}};
}

const QString kPagePath = QStringLiteral("products/page?page=1&pageSize=50");

struct OpenPage {
  TempAppData data;
  FakeAppServices app;
  std::unique_ptr<QmlScene> scene;

  OpenPage(FakeReply page, FakeReply whole) {
    DB::configs().put("shop_type", "grocery");
    app.transport.on("GET", "categories",
                     FakeReply::ok(QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Coffee"}, {"productsCount", 0}}}));
    app.transport.on("GET", "products/page", page);
    app.transport.on("GET", "products", whole.heldBack());
    scene = std::make_unique<QmlScene>(app.services, "ProductsPage { anchors.fill: parent }", nullptr,
                                       QSize{1366 - 92, 768 - 64});
  }
  ProductsPageController* page() const {
    QQuickItem* item = scene->item("productsPage");
    return item ? qobject_cast<ProductsPageController*>(item->property("controller").value<QObject*>()) : nullptr;
  }
  // The whole list has been asked for and has not come.
  bool wholeListOut() const {
    return spinUntil([&] { return app.transport.count("GET", "products") == 1; }) && app.transport.pending() > 0;
  }
  QQuickItem* row(int n) const { return scene->item(QStringLiteral("productRow-Item %1").arg(n, 3, 10, QChar('0'))); }
  void letTheWholeListGo() { app.transport.release("GET", "products"); }
};

TEST(ProductsPageFirstScreen, TheFirstRowsArePaintedBeforeTheWholeCatalogueComes) {
  OpenPage open(FakeReply::ok(firstPage()), FakeReply::ok(wholeCatalogue()));
  QmlScene& scene = *open.scene;
  ProductsPageController* page = open.page();
  ASSERT_TRUE(page);

  // The first screenful is asked for ahead of the whole list.
  ASSERT_TRUE(spinUntil([&] { return open.app.transport.count("GET", "products") == 1; }));
  const QList<RecordedRequest>& sent = open.app.transport.requests();
  qsizetype pageAt = -1, wholeAt = -1;
  for (qsizetype i = 0; i < sent.size(); ++i) {
    if (sent[i].path == kPagePath && pageAt < 0) pageAt = i;
    if (sent[i].path == "products" && wholeAt < 0) wholeAt = i;
  }
  ASSERT_GE(pageAt, 0) << "no first page asked for";
  EXPECT_LT(pageAt, wholeAt);

  // Its rows are seen while the whole list is still held back, counted against the whole.
  EXPECT_TRUE(seen::becomesSeen([&] { return open.row(1); }));
  ASSERT_TRUE(open.wholeListOut());
  EXPECT_TRUE(page->loading());
  EXPECT_EQ(scene.text("productsShown"), "50 of 120 shown");
  EXPECT_TRUE(spinUntil([&] { return scene.text("categoryAll-count") == "120"; }));
  EXPECT_EQ(scene.text("filterCount-all"), "120");
  // The other chips are not counted from a first screenful: they show no count yet.
  for (const char* chip : {"filterCount-hidden", "filterCount-lowOrOut", "filterCount-missingCost"}) {
    ASSERT_TRUE(scene.item(chip)) << chip;
    EXPECT_FALSE(seen::isSeen(scene.item(chip))) << chip;
  }
  EXPECT_EQ(open.row(kFirstScreen + 1), nullptr);
  scene.screenshot("products_first_screen.png");

  // A search typed now is not answered from the first screenful (Item 110 to 119 are not in
  // it): no rows and no "no match", until the whole list is in.
  scene.typeInto("productsSearch", "Item 11");
  EXPECT_EQ(page->rowModel().count(), 0);
  EXPECT_FALSE(scene.item("productsEmpty")->isVisible());
  ASSERT_TRUE(open.wholeListOut());

  open.letTheWholeListGo();
  EXPECT_TRUE(seen::becomesSeen([&] { return open.row(115); }));
  EXPECT_EQ(scene.text("productsShown"), "10 of 120 shown");
  EXPECT_FALSE(page->loading());

  // Cleared, the whole list is listed and every chip counted.
  scene.typeInto("productsSearch", "");
  EXPECT_TRUE(spinUntil([&] { return scene.text("productsShown") == "120 of 120 shown"; }))
      << scene.text("productsShown").toStdString();
  EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("filterCount-hidden"); }));
  EXPECT_EQ(scene.text("filterCount-hidden"), "12");
  EXPECT_EQ(scene.text("categoryAll-count"), "120");
  scene.screenshot("products_whole_list.png");

  // A category not yet loaded asks for its own first screenful beside its list.
  scene.click("category-Coffee");
  EXPECT_TRUE(spinUntil([&] {
    return open.app.transport.count("GET", "products/page?page=1&pageSize=50&categoryId=c1") == 1 &&
           open.app.transport.count("GET", "products/category/c1") == 1;
  }));
}

TEST(ProductsPageFirstScreen, ABillingSwitchPressedOnTheFirstScreenOutlivesTheWholeList) {
  OpenPage open(FakeReply::ok(firstPage()), FakeReply::ok(wholeCatalogue()));
  QmlScene& scene = *open.scene;
  open.app.transport.on("PUT", "products/p002", FakeReply::ok(listed(2, false)));
  ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("billingSwitch-Item 002"); }));
  ASSERT_TRUE(open.wholeListOut());
  scene.click("billingSwitch-Item 002");
  ASSERT_TRUE(spinUntil([&] { return open.app.transport.count("PUT", "products/p002") == 1; }));
  EXPECT_EQ(open.app.transport.lastBody("PUT", "products/p002")->toObject().value("isActive"), false);
  ASSERT_TRUE(spinUntil([&] { return open.app.transport.pending() == 1; }));  // the whole list alone

  // The whole list was read before the change: the row keeps what the person did.
  open.letTheWholeListGo();
  ASSERT_TRUE(spinUntil([&] { return scene.text("productsShown") == "120 of 120 shown"; }));
  EXPECT_FALSE(scene.item("billingSwitch-Item 002")->property("checked").toBool());
  EXPECT_EQ(scene.text("filterCount-hidden"), "13");
}

// What the page shows while the whole list is out and once it has come, for each way the
// first page and the whole list can answer.
TEST(ProductsPageFirstScreen, EachAnswerOfThePageAndTheWholeListShowsRight) {
  struct Case {
    const char* name;
    FakeReply page, whole;
    bool rowsBefore;      // the first rows show while the whole list is out
    bool rowsAfter;       // rows show once it has come
    bool tryAgainAfter;   // the error with "Try again" shows once it has come
  } cases[] = {
      {"a server without paged products", FakeReply::error(404, "Product not found"), FakeReply::ok(wholeCatalogue()),
       false, true, false},
      {"no answer to the page", FakeReply::noAnswer(), FakeReply::ok(wholeCatalogue()), false, true, false},
      {"a page of another shape", FakeReply::ok(QJsonArray{listed(1)}), FakeReply::ok(wholeCatalogue()), false, true,
       false},
      {"a page longer than its total",
       FakeReply::ok(QJsonObject{{"items", QJsonArray{listed(1), listed(2)}}, {"total", 1}}),
       FakeReply::ok(wholeCatalogue()), false, true, false},
      {"the whole list refused after the page", FakeReply::ok(firstPage()), FakeReply::error(500, "database is locked"),
       true, false, true},
      {"no whole list after the page", FakeReply::noAnswer(), FakeReply::noAnswer(), false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenPage open(c.page, c.whole);
    ProductsPageController* page = open.page();
    ASSERT_TRUE(page);
    ASSERT_TRUE(spinUntil([&] { return open.app.transport.requestsTo("GET", kPagePath).size() == 1; }));
    if (c.rowsBefore) {
      EXPECT_TRUE(seen::becomesSeen([&] { return open.row(1); }));
    } else {
      // The page's answer has come and gone: still no rows, only the busy sign.
      ASSERT_TRUE(spinUntil([&] { return open.app.transport.pending() == 1; }));
      spinFor(200);
      EXPECT_EQ(page->rowModel().count(), 0);
      QQuickItem* retry = open.scene->item("productsRetry");
      EXPECT_TRUE(!retry || !retry->isVisible());
    }
    ASSERT_TRUE(open.wholeListOut());
    open.letTheWholeListGo();
    ASSERT_TRUE(spinUntil([&] { return !page->loading(); }));
    if (c.rowsAfter) {
      EXPECT_TRUE(seen::becomesSeen([&] { return open.row(1); }));
      EXPECT_EQ(open.scene->text("productsShown"), "120 of 120 shown");
    }
    if (c.tryAgainAfter) {
      EXPECT_TRUE(seen::becomesSeen([&] { return open.scene->item("productsRetry"); }));
      EXPECT_EQ(page->rowModel().count(), 0);
    }
  }
}

}  // namespace products_first_screen_views
