// Ordering and receiving stock against the real server: a vendor made in the
// vendors sidebar, a pending purchase made in the editor, then received from
// the purchases page. Stock rises once by what the server holds, and a second
// receive books nothing.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "db/main_db.h"
#include "posapi/pos_catalogue.h"
#include "purchases/purchase_editor.h"
#include "purchases/purchases_page_controller.h"
#include "purchases/purchasing_stores.h"
#include "purchases/vendor_controllers.h"
#include "services/auth_repository.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

// A named namespace: the test programs build in unity batches, where helpers of
// the same name in other test files would collide.
namespace purchasing_server_tests {

void answerTop(AppServices& services, const QString& component, const QVariant& value) {
  UiService& ui = services.ui();
  ASSERT_TRUE(spinUntil([&] { return ui.dialogComponents().value(ui.dialogCount() - 1) == component; }));
  ui.closeTopDialog(value);
}

TEST(PurchasingAgainstServer, AReceivedPurchaseRaisesStockOnce) {
  TempAppData appData;
  ServerProcess server(demoAccount());
  useServerPort(server.port());
  std::unique_ptr<AppServices> services = AppServices::forProduction();
  const AuthSession session = await(services->auth().login("staff-owner", "1111"));
  MainDB::setCurrentUserId(session.staff.id);

  const ApiReply made = ApiReply::from(await(services->api<PosProducts>().addProduct(
      QJsonObject{{"name", "Coffee Beans 1kg"}, {"price", 4000}, {"inventoryMode", "track"}})));
  ASSERT_TRUE(made.success) << made.messageOr("").toStdString();
  const QString productId = made.data.toObject().value("id").toString();
  const auto stock = [&]() -> qint64 {
    const HttpAnswer a = httpGet(server.port(), "/v1/products/" + productId, session.accessToken);
    for (const auto& v : a.body["data"].toObject()["productVariants"].toArray())
      if (v.toObject()["isDefault"].toBool()) return v.toObject()["inventory"].toObject()["stock"].toInteger();
    return -1;
  };
  ASSERT_EQ(stock(), 0);

  // The vendor, through the sidebar's form.
  VendorsSidebarController vendors(*services);
  await(vendors.load());
  vendors.add();
  vendors.setProperty("name", "Fresh Farms");
  vendors.setProperty("phone", "0501234567");
  await(vendors.saveTask());
  ASSERT_FALSE(vendors.editing()) << services->ui().toastMessage().toStdString();
  ASSERT_EQ(vendors.shown().size(), 1);
  const QString vendorId = vendors.shown()[0].id;

  // A pending purchase of 3 at 12.50, through the editor.
  {
    PurchaseEditorController editor(*services, std::nullopt);
    editor.start();
    ASSERT_TRUE(spinUntil([&] { return !editor.productsLoading(); }));
    std::optional<POSProduct> beans;
    for (const auto& p : editor.stockProducts())
      if (p.id == productId) beans = p;
    ASSERT_TRUE(beans) << "the tracked product is offered";
    Task<void> choose = editor.chooseVendorTask();
    answerTop(*services, "VendorSelectionDialog", vendorId);
    await(std::move(choose));
    for (int i = 0; i < 3; ++i) editor.pickProduct(*beans);
    editor.setCostText(0, "12.5");
    await(editor.saveTask(false));
    ASSERT_FALSE(editor.saving());
    ASSERT_FALSE(services->ui().toastIsError()) << services->ui().toastMessage().toStdString();
  }
  EXPECT_EQ(stock(), 0);

  PurchasesPageController page;
  page.setServices(services.get());
  ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
  ASSERT_EQ(page.shown().size(), 1) << page.errorText().toStdString();
  const PurchaseRow row = page.shown()[0];
  EXPECT_EQ(row.status, "pending");
  EXPECT_EQ(row.totalAmount, 3750);
  EXPECT_EQ(row.purchaseNo, "PO-" + QDate::currentDate().toString("yyyyMMdd") + "-001");

  // Another terminal changes the purchase to 5 units; this page still holds 3.
  Purchase elsewhere = *services->api<PurchasingStores>().purchases().getPurchase(row.id);
  elsewhere.items[0] = PurchaseItem::create(productId, "Coffee Beans 1kg", 1250, 5, 0);
  PosPurchases otherTerminal(services->transport());
  await(otherTerminal.updatePurchase(elsewhere.id, elsewhere.recalculate().toMap()));
  EXPECT_EQ(page.shown()[0].totalAmount, 3750);

  Task<void> receiving = page.receiveTask(row.id);
  answerTop(*services, "ConfirmDialog", true);
  await(std::move(receiving));
  EXPECT_EQ(services->ui().toastMessage(), "Stock purchase received. Stock updated.");
  EXPECT_EQ(page.shown()[0].status, "received");
  EXPECT_EQ(stock(), 5) << "the server's lines, not this page's copy";

  // Again, from the page (nothing to send) and straight at the server (nothing booked).
  await(page.receiveTask(row.id));
  const Purchase again = await(services->api<PurchasingStores>().receipts().receive(row.id, QDateTime::currentDateTime()));
  EXPECT_EQ(again.status, PurchaseStatus::received);
  EXPECT_EQ(stock(), 5);
}

}  // namespace purchasing_server_tests
