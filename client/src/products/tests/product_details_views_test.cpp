// The product details dialog as a person uses it, against a real server holding
// the demo shop: paging, the billing switch, the editor from each of its ways
// in, turning stock tracking on, Duplicate; then a product sold at the till and
// counted again shows its sale on the Sales tab, in the full report and in the
// stock history. A last test over the fake transport shows every tab's refusal
// and its "Try again". Screenshots go to build/client/screenshots.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QQuickWindow>

#include "db/main_db.h"
#include "posapi/pos_catalogue.h"
#include "posapi/pos_orders.h"
#include "products/product_details_controller.h"
#include "products/product_details_tabs.h"
#include "services/auth_repository.h"
#include "services/file_picker.h"
#include "services/shift_service.h"
#include "fake_transport.h"
#include "qml_scene.h"
#include "shared_shop.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace product_details_views {

constexpr QSize kWindow{1366 - 92, 768 - 64};

struct DetailsShop {
  TempAppData data;
  ServerProcess shop{demoAccount()};
  std::unique_ptr<AppServices> services;
  AuthSession session;
  QString shiftId;

  DetailsShop() {
    useServerPort(shop.port());
    DB::configs().put("shop_type", "grocery");
    DB::configs().put("license_id", "1001");
    services = AppServices::forProduction();
    session = await(services->auth().login("staff-owner", "1111"));
    MainDB::setCurrentUserId(session.staff.id);
    shiftId = await(services->api<ShiftService>().openShift(10000, "float", session.staff.id)).id;
  }

  QList<POSProduct> products() {
    QList<POSProduct> all = await(services->api<PosProducts>().getAllProducts());
    std::sort(all.begin(), all.end(), [](const POSProduct& a, const POSProduct& b) { return a.name < b.name; });
    return all;
  }
  POSProduct product(const QString& id) { return *await(services->api<PosProducts>().getProduct(id)); }

  POSProduct make(const QString& name, const QString& inventoryMode, qint64 stock) {
    const Answer a = await(services->api<PosProducts>().addProduct(QJsonObject{
        {"name", name}, {"price", 500}, {"costPrice", 200}, {"unit", "pc"}, {"inventoryMode", inventoryMode},
        {"stock", stock}, {"minStockAlert", 2}}));
    const QJsonObject data = a->toObject().value("data").toObject();
    EXPECT_FALSE(data.value("id").toString().isEmpty()) << name.toStdString();
    return product(data.value("id").toString());
  }

  // Sells `quantity` of the product's default size at its price, paid in cash, as the till sends it.
  void sell(const POSProduct& p, int quantity) {
    const POSProductVariant size = *p.defaultVariant();
    const QJsonObject body{
        {"orderType", "in_shop"},
        {"orderChannel", "pos"},
        {"orderContext", "counter"},
        {"openedByUserId", session.staff.id},
        {"shiftId", shiftId},
        {"items", QJsonArray{QJsonObject{{"productId", *p.id}, {"variantId", *size.id}, {"quantity", quantity},
                                         {"price", *size.sellingPrice}}}},
        {"payments", QJsonArray{QJsonObject{{"settleRemaining", true}, {"paymentMethod", "cash"}, {"shiftId", shiftId}}}}};
    const OrderModel made = await(services->api<PosOrders>().createOrder(body));
    ASSERT_FALSE(made.id.isEmpty());
  }
};

QList<POSCategory> categories(AppServices& services) {
  return await(services.api<PosCategories>().getAllCategories());
}

// Scrolls every list or tab holding `name` until it is in sight, as a person
// scrolls down to a button before pressing it.
void reveal(QmlScene& scene, const QString& name) {
  QQuickItem* item = scene.item(name);
  if (!item) return;
  for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
    if (!p->inherits("QQuickFlickable")) continue;
    auto* content = p->property("contentItem").value<QQuickItem*>();
    if (!content) continue;
    const QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    qreal y = p->property("contentY").toReal();
    if (r.top() < y) y = r.top() - 8;
    else if (r.bottom() > y + p->height()) y = r.bottom() - p->height() + 8;
    p->setProperty("contentY", std::max(p->property("originY").toReal(), y));
  }
  spinFor(50);
}

void press(QmlScene& scene, const QString& name) {
  ASSERT_TRUE(scene.waitItem(name, 60000)) << name.toStdString();
  reveal(scene, name);
  scene.click(name);
}

void waitText(QmlScene& scene, const QString& name, const QString& text) {
  ASSERT_TRUE(spinUntil([&] { return scene.text(name) == text; }, 60000))
      << name.toStdString() << " reads '" << scene.text(name).toStdString() << "', not '" << text.toStdString() << "'";
}

// The editor has opened over the details; Close takes it away without changes.
void closeEditor(QmlScene& scene, AppServices& services) {
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogComponents().value(1) == "ProductEditorDialog"; }, 60000));
  ASSERT_TRUE(scene.waitItem("editorSave", 60000));
  ASSERT_TRUE(spinUntil([&] { return scene.text("editorDirty") == "No changes"; }, 60000));
  press(scene, "editorClose");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogComponents() == QStringList{"ProductDetailsDialog"}; }, 60000));
  // A closed editor is taken down a little later; until then its controls still answer to
  // their names, and a press meant for the next editor could land on the old one.
  ASSERT_TRUE(spinUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return scene.item("editorSave") == nullptr;
  }, 60000));
}

// The controller of the open details dialog: the dialog is a popup, not an item,
// so it is reached from its header through the popup's own item.
ProductDetailsController* detailsOf(QmlScene& scene) {
  for (QQuickItem* i = scene.item("detailsClose"); i; i = i->parentItem()) {
    if (!i->inherits("QQuickPopupItem")) continue;
    QObject* popup = i->parent();
    return popup ? qobject_cast<ProductDetailsController*>(popup->property("controller").value<QObject*>()) : nullptr;
  }
  return nullptr;
}

// Waits until the details are closed and their controller is gone: the opener
// frees it once the dialog has closed, and a test that ends sooner leaves it behind.
void waitDetailsGone(AppServices& services, QPointer<ProductDetailsController> details) {
  ASSERT_TRUE(spinUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return services.ui().dialogCount() == 0 && !details;
  }, 60000));
}

void closeDetails(QmlScene& scene, AppServices& services) {
  const QPointer<ProductDetailsController> details = detailsOf(scene);
  ASSERT_TRUE(details);
  press(scene, "detailsClose");
  waitDetailsGone(services, details);
}

class ProductDetailsScreens : public SharedShopTest<DetailsShop> {};

TEST_F(ProductDetailsScreens, OverviewPagingBillingEditorTrackingAndDuplicate) {
  AppServices& services = *shop_->services;
  QmlScene scene(services, {}, nullptr, kWindow);
  ASSERT_TRUE(scene.window);
  const QList<POSProduct> all = shop_->products();
  ASSERT_GE(all.size(), 3);
  const QList<POSProduct> list = all.mid(0, 3);
  QList<POSProduct> changed, created;
  QStringList deleted;
  ProductDetailsCallbacks callbacks{[&](const POSProduct& p) { changed << p; },
                                    [&](const POSProduct& p) { created << p; },
                                    [&](const QString& id) { deleted << id; }};
  viewProduct(services, categories(services), callbacks, list[1], list);
  ASSERT_TRUE(scene.waitItem("overviewTab", 60000));
  waitText(scene, "detailsPosition", "2 of 3");
  EXPECT_EQ(scene.text("detailsName"), list[1].name);
  ASSERT_TRUE(spinUntil([&] { return scene.text("kpi-sold") != QString("\u2026"); }, 60000));
  scene.screenshot("product_details_overview.png");

  press(scene, "detailsNext");
  waitText(scene, "detailsPosition", "3 of 3");
  EXPECT_FALSE(scene.item("detailsNext")->isEnabled());
  press(scene, "detailsPrevious");
  press(scene, "detailsPrevious");
  waitText(scene, "detailsPosition", "1 of 3");
  QTest::keyClick(scene.window, Qt::Key_Down);
  waitText(scene, "detailsPosition", "2 of 3");
  EXPECT_EQ(scene.text("detailsName"), list[1].name);

  // The switch follows the click and the server hears of it; a second click puts it back.
  press(scene, "overviewBillingSwitch");
  waitText(scene, "billingTitle", "Hidden from billing");
  ASSERT_TRUE(spinUntil([&] { return !shop_->product(*list[1].id).isActive; }, 60000));
  press(scene, "overviewBillingSwitch");
  waitText(scene, "billingTitle", "Showing on billing");
  ASSERT_TRUE(spinUntil([&] { return shop_->product(*list[1].id).isActive; }, 60000));
  EXPECT_GE(changed.size(), 2);

  // Each way into the editor opens it over the details.
  press(scene, "detailsEdit");
  closeEditor(scene, services);
  press(scene, "overviewEditSizes");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 2; }, 60000));
  ASSERT_TRUE(scene.waitItem("editorTab-1", 60000));
  closeEditor(scene, services);
  ProductDetailsController* details = detailsOf(scene);
  ASSERT_TRUE(details);
  const QVariantList todos = details->overviewTab()->todos();
  ASSERT_FALSE(todos.isEmpty());
  press(scene, "todoAction-" + todos.first().toMap().value("key").toString());
  closeEditor(scene, services);

  // A counted product: the stock panel leads to its history and its count.
  if (details->overviewTab()->tracks()) {
    press(scene, "overviewUpdateStock");
    closeEditor(scene, services);
    press(scene, "overviewHistory");
    ASSERT_TRUE(scene.waitItem("stockHistoryTab", 60000));
    press(scene, "detailsTab-0");
    ASSERT_TRUE(scene.waitItem("overviewTab", 60000));
  }

  // Duplicate: the copy is made on the server, the header says so and the editor opens on it.
  press(scene, "detailsDuplicate");
  ASSERT_TRUE(spinUntil([&] { return created.size() == 1; }, 60000));
  closeEditor(scene, services);
  waitText(scene, "detailsPosition", "New copy");
  EXPECT_EQ(scene.text("detailsName"), list[1].name + " (copy)");
  EXPECT_FALSE(scene.item("detailsNext")->isVisible());
  scene.screenshot("product_details_copy.png");
  closeDetails(scene, services);

  // A product whose stock is not counted: "Track stock" turns counting on.
  const POSProduct loose = shop_->make("Loose Mint Tea", "ignore", 0);
  viewProduct(services, categories(services), callbacks, loose);
  ASSERT_TRUE(scene.waitItem("overviewTrackStock", 60000));
  waitText(scene, "stockTitle", "Stock isn't counted");
  reveal(scene, "overviewTrackStock");
  scene.screenshot("product_details_overview_lower.png");
  const int toasts = services.ui().toastSerial();
  press(scene, "overviewTrackStock");
  ASSERT_TRUE(spinUntil([&] {
    return services.ui().toastSerial() > toasts && services.ui().toastMessage() == "Stock tracking is on. Set the current count.";
  }, 60000));
  waitText(scene, "stockTitle", "Out of stock");
  EXPECT_EQ(shop_->product(*loose.id).inventoryMode, "track");

  // Deleted in the editor: the opener hears of it and the details close with the editor.
  const QPointer<ProductDetailsController> looseDetails = detailsOf(scene);
  press(scene, "detailsEdit");
  ASSERT_TRUE(scene.waitItem("deleteProduct", 60000));
  ASSERT_TRUE(spinUntil([&] { return scene.text("editorDirty") == "No changes"; }, 60000));
  press(scene, "deleteProduct");
  press(scene, "confirmYes");
  waitDetailsGone(services, looseDetails);
  EXPECT_EQ(deleted, QStringList{*loose.id});
  EXPECT_FALSE(await(services.api<PosProducts>().getProduct(*loose.id)).has_value());
}

TEST_F(ProductDetailsScreens, ASaleAndACountShowOnTheSalesTabAndInTheStockHistory) {
  AppServices& services = *shop_->services;
  const POSProduct bun = shop_->make("Cardamom Bun", "track", 30);
  shop_->sell(bun, 3);
  ASSERT_TRUE(await(services.api<PosProducts>().updateProduct(
      *bun.id, QJsonObject{{"stock", 25}, {"stockReason", "damaged"}, {"stockNote", "Dropped tray"}})));

  QmlScene scene(services, {}, nullptr, kWindow);
  ASSERT_TRUE(scene.window);
  viewProduct(services, categories(services), {}, shop_->product(*bun.id));
  ASSERT_TRUE(scene.waitItem("overviewTab", 60000));
  waitText(scene, "kpi-sold", "3");
  EXPECT_EQ(scene.text("kpiSub-sold"), "None the 30 days before");

  press(scene, "detailsTab-1");
  ASSERT_TRUE(scene.waitItem("salesTab", 60000));
  waitText(scene, "salesStat-units", "3");
  EXPECT_EQ(scene.text("salesStatSub-revenue"), "None the 30 days before");
  EXPECT_TRUE(scene.text("salesPeak").startsWith("Peak 3 on ")) << scene.text("salesPeak").toStdString();
  scene.screenshot("product_details_sales.png");

  press(scene, "salesFullReport");
  ASSERT_TRUE(scene.waitItem("productStatsView", 60000));
  waitText(scene, "statsTile-units", "3");
  EXPECT_EQ(scene.text("statsTile-orders"), "1");
  press(scene, "statsDetailsToggle");
  ASSERT_TRUE(scene.waitItem("statsCostNote", 60000));
  const QString today = services.clock().now().date().toString(Qt::ISODate);
  press(scene, "statsPeriod");
  press(scene, "statsPeriodOption-0");  // Today
  waitText(scene, "statsAnswered", today + " \u2013 " + today);
  waitText(scene, "statsTile-units", "3");
  ASSERT_TRUE(detailsOf(scene));
  ProductSalesController* sales = detailsOf(scene)->salesTab();
  auto* stats = qobject_cast<ProductStatsController*>(sales->stats());
  const int serial = stats->loadSerial();
  press(scene, "statsRefresh");
  ASSERT_TRUE(spinUntil([&] { return stats->loadSerial() > serial && stats->state() == 3; }, 60000));
  scene.screenshot("product_details_full_report.png");
  ASSERT_TRUE(scene.item("variantRow-0"));
  reveal(scene, "variantRow-0");
  scene.screenshot("product_details_full_report_sizes.png");
  press(scene, "salesBackToSummary");
  ASSERT_TRUE(scene.waitItem("salesStat-units", 60000));

  // "Update stock" leads to the editor; the panel's "History" to the movements,
  // which list the count, the sale and the opening stock, newest first.
  press(scene, "detailsTab-0");
  ASSERT_TRUE(scene.waitItem("overviewUpdateStock", 60000));
  waitText(scene, "stockTitle", "25 in stock");
  press(scene, "overviewUpdateStock");
  closeEditor(scene, services);
  press(scene, "overviewHistory");
  ASSERT_TRUE(scene.waitItem("stockHistoryTab", 60000));
  waitText(scene, "movementLabel-0", "Damaged");
  EXPECT_EQ(scene.text("movementQuantity-0"), "-2");
  EXPECT_EQ(scene.text("movementAfter-0"), "25");
  EXPECT_EQ(scene.text("movementLabel-1"), "Sale");
  EXPECT_EQ(scene.text("movementQuantity-1"), "-3");
  EXPECT_EQ(scene.text("movementAfter-1"), "27");
  EXPECT_TRUE(scene.text("movementDetail-1").contains(" \u00b7 ")) << scene.text("movementDetail-1").toStdString();
  scene.screenshot("product_details_stock_history.png");
  closeDetails(scene, services);
}

// ---- refusals, over the fake transport ----

QJsonObject fakeProduct() {
  return {{"id", "p1"}, {"licenseId", 1001}, {"name", "Latte"}, {"inventoryMode", "track"}, {"isActive", true},
          {"metadata", QJsonObject{{"stock", 4}, {"minStockAlert", 2}}},
          {"productVariants", QJsonArray{QJsonObject{{"id", "v1"}, {"name", "Default"}, {"sellingPrice", 1000},
                                                     {"costPrice", 250}, {"isDefault", true}, {"isActive", true}}}},
          {"productAddons", QJsonArray{}}};
}

// A period without sales, as the server answers it.
QJsonObject emptyStats() {
  return {{"startDate", "2026-01-01"}, {"endDate", "2026-01-02"},
          {"totals", QJsonObject{{"unitsSold", 0}, {"netUnits", 0}, {"orderCount", 0}, {"netSales", 0}}},
          {"variants", QJsonArray{}}, {"trend", QJsonArray{}}};
}

QJsonArray movementPage(int n) {
  QJsonArray a;
  for (int i = 0; i < n; ++i)
    a.append(QJsonObject{{"id", QString("m%1").arg(i)}, {"type", "SALE"}, {"quantity", -1}, {"stockAfter", 100 - i},
                         {"createdAt", "2026-01-05T08:00:00Z"}});
  return a;
}

// A save dialog the test answers when it chooses: the download runs until then.
class HeldPicker : public FilePicker {
 public:
  Completer<std::optional<QString>> answer;
  int asked = 0;
  Task<std::optional<QString>> saveFile(SaveFileRequest) override {
    ++asked;
    return answer.task();
  }
  Task<std::optional<QString>> openFile(OpenFileRequest) override {
    return Task<std::optional<QString>>::Ready(std::optional<QString>());
  }
};

TEST(ProductDetailsRefusals, EachTabShowsItsFailureAndTriesAgain) {
  TempAppData data;
  FakeAppServices app;
  auto picker = std::make_unique<HeldPicker>();
  HeldPicker* files = picker.get();
  app.services.setApi<FilePicker>(std::move(picker));
  DB::configs().put("shop_type", "grocery");
  app.transport.on("GET", "reports/products/p1/stats", FakeReply::error(500, "database locked"));
  app.transport.on("GET", "products/p1/stock-movements?limit=100&offset=0", FakeReply::error(500, "database locked"));
  QmlScene scene(app.services, {}, nullptr, kWindow);
  ASSERT_TRUE(scene.window);
  viewProduct(app.services, {}, {}, POSProduct::fromJson(fakeProduct()));
  ASSERT_TRUE(scene.waitItem("overviewTab", 60000));
  waitText(scene, "kpi-sold", "\u2014");

  press(scene, "detailsTab-1");
  ASSERT_TRUE(scene.waitItem("salesTryAgain", 60000));
  EXPECT_EQ(scene.text("salesFailed"), "Could not load sales.");
  scene.screenshot("product_details_sales_failed.png");
  const int before = app.transport.count("GET", "reports/products/p1/stats?from=2025-12-07&to=2026-01-05");
  press(scene, "salesTryAgain");
  ASSERT_TRUE(spinUntil([&] {
    return app.transport.count("GET", "reports/products/p1/stats?from=2025-12-07&to=2026-01-05") > before &&
           scene.item("salesTryAgain")->isVisible();
  }, 60000));

  // The full report's own refusal, and the custom dates.
  app.transport.only("GET", "reports/products/p1/stats",
                     FakeReply::ok(emptyStats()));
  press(scene, "salesTryAgain");
  ASSERT_TRUE(scene.waitItem("salesFullReport", 60000));
  app.transport.only("GET", "reports/products/p1/stats", FakeReply::error(500, "database locked"));
  press(scene, "salesFullReport");
  ASSERT_TRUE(scene.waitItem("statsTryAgain", 60000));
  app.transport.only("GET", "reports/products/p1/stats",
                     FakeReply::ok(emptyStats()));
  press(scene, "statsTryAgain");
  waitText(scene, "statsAnswered", "2026-01-01 \u2013 2026-01-02");
  press(scene, "statsPeriod");
  press(scene, "statsPeriodOption-5");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 2; }, 60000));
  app.ui.closeTopDialog(QVariantMap{{"start", "2025-12-01"}, {"end", "2025-12-13"}});
  ASSERT_TRUE(spinUntil([&] {
    return scene.item("statsCustomRange") &&
           scene.item("statsCustomRange")->property("label").toString() == "01 Dec 2025 \u2013 13 Dec 2025";
  }, 60000));
  EXPECT_EQ(app.transport.count("GET", "reports/products/p1/stats?from=2025-12-01&to=2025-12-13"), 1);
  press(scene, "statsCustomRange");  // reopens the dates; dismissed, nothing changes
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 2; }, 60000));
  app.ui.closeTopDialog();
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 1; }, 60000));
  EXPECT_EQ(app.transport.count("GET", "reports/products/p1/stats?from=2025-12-01&to=2025-12-13"), 1);

  // While a download runs (its file not yet chosen) the period controls rest; a
  // cancelled save gives them back.
  press(scene, "download-PDF");
  ASSERT_TRUE(spinUntil([&] { return files->asked == 1; }, 60000));
  for (const char* control : {"statsPeriod", "statsRefresh", "statsCustomRange"})
    EXPECT_FALSE(scene.item(control)->isEnabled()) << control;
  files->answer.complete(std::optional<QString>());
  ASSERT_TRUE(spinUntil([&] { return scene.item("statsRefresh")->isEnabled(); }, 60000));
  EXPECT_TRUE(scene.item("statsPeriod")->isEnabled());
  EXPECT_TRUE(scene.item("statsCustomRange")->isEnabled());
  scene.screenshot("product_details_custom_dates.png");
  press(scene, "salesBackToSummary");

  // The stock history: the error above "Try again", then a full page, then a failed next page.
  press(scene, "detailsTab-2");
  ASSERT_TRUE(scene.waitItem("stockHistoryTryAgainEmpty", 60000));
  EXPECT_EQ(scene.text("stockHistoryError"), "database locked");
  scene.screenshot("product_details_stock_failed.png");
  app.transport.only("GET", "products/p1/stock-movements?limit=100&offset=0", FakeReply::ok(movementPage(100)));
  app.transport.on("GET", "products/p1/stock-movements?limit=100&offset=100", FakeReply::error(500, "gone"));
  press(scene, "stockHistoryTryAgainEmpty");
  ASSERT_TRUE(scene.waitItem("movement-0", 60000));
  auto* list = scene.item("stockHistoryList");
  ASSERT_TRUE(list);
  QMetaObject::invokeMethod(list, "positionViewAtEnd");
  ASSERT_TRUE(scene.waitItem("stockHistoryMore", 60000));
  EXPECT_EQ(scene.item("stockHistoryMore")->property("label").toString(), "Load more");
  press(scene, "stockHistoryMore");
  ASSERT_TRUE(spinUntil([&] { return scene.item("stockHistoryMore")->property("label").toString() == "Try again"; }, 60000));
  ASSERT_TRUE(detailsOf(scene));
  EXPECT_EQ(detailsOf(scene)->stockTab()->rowModel().count(), 100);
  closeDetails(scene, app.services);
}

}  // namespace product_details_views
