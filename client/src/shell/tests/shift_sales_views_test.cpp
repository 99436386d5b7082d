// The shift's sales as a manager reads them against a real server: the sheet's
// "Total Received", the close dialog's "Sales", the summary's and the printed
// slip's "Total Sales" all say what the shift sold and kept. A sale paid from a
// larger note, an order half paid in cash that an edit then lowered under the
// cash (the cash handed back is no sale), and one part paid by card and part in
// cash, edited down the same way.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "db/main_db.h"
#include "fake_printer.h"
#include "posapi/pos_catalogue.h"
#include "posapi/pos_orders.h"
#include "qml_scene.h"
#include "save_picker.h"
#include "seen.h"
#include "services/auth_repository.h"
#include "services/shift_service.h"
#include "test_support.h"
#include "utils/money.h"

using namespace rv;
using namespace rv::test;

namespace shift_sales_views {

// In hundredths of the currency, as moneyFigure reads it with 100: 10000 is a float of 100.00. The
// float is no sale, so a shift opened with it still has to show 0.00 received.
constexpr int kFloat = 10000;

// Every text drawn under `root`, in paint order, joined by blanks: what a person reads there.
QString drawnTexts(QQuickItem* root) {
  // A null root gives an empty string, so an item that was not found fails the text comparison
  // with a readable message and does not crash the test.
  QStringList out;
  // The lambda calls itself for the children, which needs a named std::function; an auto lambda
  // could not capture itself by reference this way.
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    // Returning here drops the whole subtree, so text inside a hidden parent is not counted as
    // something a person reads.
    if (!item->isVisible()) return;
    if (item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty())
      out << item->property("text").toString().trimmed();
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  if (root) walk(root);
  return out.join(u' ');
}

// A signed-in till on its own server process and temporary data. Members are destroyed in reverse
// order, so the services go before the server they talk to, and the data goes last.
struct ShiftShop {
  TempAppData data;
  ServerProcess server{demoAccount()};
  std::unique_ptr<AppServices> services;
  AuthSession session;
  QString productId, variantId;
  qint64 price = 0;

  // The order matters: the port is set before the services are built, and the sign-in comes before
  // the catalogue is asked for. If no croissant with a variant turns up, productId stays empty and
  // price stays 0, which is why each test asserts productId before it sells anything.
  ShiftShop() {
    useServerPort(server.port());
    services = AppServices::forProduction();
    session = await(services->auth().login("staff-owner", "1111"));
    MainDB::setCurrentUserId(session.staff.id);
    for (const POSProduct& p : await(services->api<PosProducts>().getAllProducts())) {
      // The check for variants also guards the calls to first() below, which must not run on an
      // empty list.
      if (p.name != "Butter Croissant" || p.productVariants.isEmpty()) continue;
      productId = p.id.value_or(QString());
      variantId = p.productVariants.first().id.value_or(QString());
      price = p.productVariants.first().sellingPrice.value_or(0);
    }
  }

  // The price is for one piece, whatever the quantity: items(3) carries the same price as
  // items(1), and a payment for it has to multiply.
  QJsonArray items(int quantity) const {
    return {QJsonObject{{"productId", productId}, {"variantId", variantId}, {"quantity", quantity}, {"price", price}}};
  }
};

// All cases share one server, one till window and one printer, so each opens a shift of its own
// and has to leave it closed with no dialog up before the next begins.
TEST(ShiftSales, TheShiftScreensAndSlipShowWhatWasSoldAndKept) {
  ShiftShop shop;
  ASSERT_FALSE(shop.productId.isEmpty());
  AppServices& services = *shop.services;
  PosOrders& orders = services.api<PosOrders>();
  ShiftService& shifts = services.api<ShiftService>();
  FakePrinter printer;
  DB::main().put("defaultPrinter", QVariantMap{{"name", "Counter"}, {"connectionType", "network"},
                                               {"address", "127.0.0.1"}, {"port", printer.port()}});
  MainDB::resetHeldValues();
  QmlScene scene(services, "ShiftStatusBanner { x: 24; y: 14 }", nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);

  // What one order of `quantity` croissants comes to, as the server prices it.
  const auto totalOf = [&](int quantity) {
    return await(orders.quoteOrder(QJsonObject{{"orderType", "pickup"},
                                               {"orderChannel", "pos"},
                                               {"orderContext", "counter"},
                                               {"items", shop.items(quantity)}}))
        .grandTotal();
  };
  const qint64 one = totalOf(1), seven = totalOf(7);
  ASSERT_GT(one, 0);
  // Parts of what seven come to, each above what one comes to: an edit to one hands part of each back.
  const qint64 half = seven / 2, third = seven / 3;
  // Half is never less than a third, so this one check covers both. With one at 500 and seven at
  // 3500, half is 1750 and third is 1166, both above 500. Were a part not above one, the edit
  // would hand nothing back and the case would prove nothing.
  ASSERT_GT(third, one);

  enum class Edit { none, toOne };
  struct Case {
    const char* name;
    int quantity;
    QList<QJsonObject> payments;
    Edit edit;
    qint64 sold;  // what the shift sold and kept
  };
  // With one at 500 and seven at 3500, the second case takes 1750 in cash and the edit leaves 500
  // sold, 1250 being handed back. The third takes 1166 twice, 2332 in all, and again only 500 is
  // sold. In the first, the extra 1000 tendered is change and never part of the sale.
  const QList<Case> cases = {
      {"cash from a larger note, no edit", 2,
       {QJsonObject{{"amount", totalOf(2)}, {"paymentMethod", "cash"}, {"tenderAmount", totalOf(2) + 1000}}},
       Edit::none, totalOf(2)},
      {"half paid in cash, edited down under the cash", 7,
       {QJsonObject{{"amount", half}, {"paymentMethod", "cash"}, {"tenderAmount", half}}}, Edit::toOne, one},
      {"a third by card and a third in cash, edited down under each", 7,
       {QJsonObject{{"amount", third}, {"paymentMethod", "card"}},
        QJsonObject{{"amount", third}, {"paymentMethod", "cash"}, {"tenderAmount", third}}},
       Edit::toOne, one},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString shiftId = await(shifts.openShift(kFloat, "float", shop.session.staff.id)).id;
    QJsonArray payments;
    // Taken by value, because the cases are const and the shift's id is known only once this round
    // has opened its shift.
    for (QJsonObject p : c.payments) {
      p["shiftId"] = shiftId;
      payments.append(p);
    }
    const OrderModel made = await(orders.createOrder(QJsonObject{{"orderType", "pickup"},
                                                                 {"orderChannel", "pos"},
                                                                 {"orderContext", "counter"},
                                                                 {"openedByUserId", shop.session.staff.id},
                                                                 {"shiftId", shiftId},
                                                                 {"items", shop.items(c.quantity)},
                                                                 {"payments", payments}}));
    if (c.edit == Edit::toOne) {
      // Only the items are sent, so the payments made for seven stay on an order that now comes to
      // one.
      const OrderModel edited = await(orders.updateOrder(made.id, QJsonObject{{"items", shop.items(1)}}));
      ASSERT_EQ(edited.grandTotal(), one);
    }
    const QString sold = moneyFigure(c.sold, 100);

    // The sale and its edit are finished before the sheet opens, so its first figures already hold
    // them and no Refresh is needed.
    scene.click("shiftPill");
    ASSERT_TRUE(scene.waitItem("openShiftView", 60000));
    ASSERT_TRUE(scene.waitItem("shiftTotalReceived", 60000));
    EXPECT_EQ(drawnTexts(scene.item("shiftTotalReceived")).toStdString(), ("Total Received AED " + sold).toStdString());
    // Once its dialog has opened (while it fades in, it is not seen yet).
    EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("shiftTotalReceived"); }));

    scene.click("closeShiftButton");
    ASSERT_TRUE(scene.waitItem("closeShift-Sales", 60000));
    EXPECT_EQ(drawnTexts(scene.item("closeShift-Sales")).toStdString(), ("Sales AED " + sold).toStdString());
    EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("closeShift-Sales"); }));
    scene.click("confirmCloseShift");

    ASSERT_TRUE(scene.waitItem("summary-Total Sales", 60000)) << services.ui().toastMessage().toStdString();
    EXPECT_EQ(drawnTexts(scene.item("summary-Total Sales")).toStdString(), ("Total Sales AED " + sold).toStdString());
    EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("summary-Total Sales"); }));
    // The distance from the first case is the index, so the three cases write shift_sales_0.png to
    // shift_sales_2.png and do not overwrite each other.
    scene.screenshot(QStringLiteral("shift_sales_%1.png").arg(int(&c - cases.data())));

    // The printer keeps the slips of earlier cases, so the wait is for one more job than before
    // the press, not for a fixed number.
    const qsizetype jobs = printer.jobs().size();
    scene.click("summaryPrint");
    ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == jobs + 1; }, 60000))
        << services.ui().toastMessage().toStdString();
    const QStringList lines = readEscPos(printer.jobs().last()).texts();
    const QStringList row = lines.filter("Total Sales");
    ASSERT_EQ(row.size(), 1) << lines.join("\n").toStdString();
    // The leading blank makes the whole figure match: a row ending in 15.00 would otherwise pass
    // for 5.00.
    EXPECT_TRUE(row.first().endsWith(" " + sold)) << row.first().toStdString();

    scene.click("summaryDone");
    ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }, 60000))
        << services.ui().dialogComponents().join(",").toStdString();
  }
}

// The sheet stays as it opened while another till sells; its Refresh brings the
// sale in. The summary's PDF download then says what the summary's screen says.
TEST(ShiftSales, RefreshBringsInAnotherTillsSaleAndTheSummarysPdfSaysWhatItsScreenSays) {
  // Looked up before the shop is built, so a skipped run starts no server.
  const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
  if (pdftotext.isEmpty()) GTEST_SKIP() << "poppler-utils is not installed (scripts/deps.sh adds it)";
  ShiftShop shop;
  ASSERT_FALSE(shop.productId.isEmpty());
  AppServices& services = *shop.services;
  auto picker = std::make_unique<SavePicker>();
  // The services take ownership of the picker below; this plain pointer is kept to set the path
  // later and is good only while they hold it.
  SavePicker* files = picker.get();
  services.setApi<FilePicker>(std::move(picker));
  QTemporaryDir out;
  QmlScene scene(services, "ShiftStatusBanner { x: 24; y: 14 }", nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);

  const QString shiftId = await(services.api<ShiftService>().openShift(kFloat, "float", shop.session.staff.id)).id;
  scene.click("shiftPill");
  ASSERT_TRUE(scene.waitItem("shiftTotalReceived", 60000));
  EXPECT_EQ(drawnTexts(scene.item("shiftTotalReceived")).toStdString(), "Total Received AED 0.00");

  // Another till sells three croissants, paid from a larger note, in this shift.
  const OrderModel sale = await(services.api<PosOrders>().createOrder(QJsonObject{
      {"orderType", "pickup"},
      {"orderChannel", "pos"},
      {"orderContext", "counter"},
      {"openedByUserId", shop.session.staff.id},
      {"shiftId", shiftId},
      {"items", shop.items(3)},
      {"payments", QJsonArray{QJsonObject{{"amount", shop.price * 3},
                                          {"paymentMethod", "cash"},
                                          {"tenderAmount", shop.price * 3 + 5000},
                                          {"shiftId", shiftId}}}}}));
  const QString sold = moneyFigure(sale.grandTotal(), 100);
  // If the sale came to nothing, the figure would read the same before and after Refresh, and the
  // checks below could not tell them apart.
  ASSERT_NE(sold, "0.00");
  // Nothing is expected to happen, so there is no condition to wait for; the pause gives an
  // unasked update time to show itself.
  spinFor(300);
  EXPECT_EQ(drawnTexts(scene.item("shiftTotalReceived")).toStdString(), "Total Received AED 0.00");

  EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("refreshShiftButton"); }));
  scene.click("refreshShiftButton");
  // The item is looked up by name on every turn, so the wait holds even if the sheet rebuilds its
  // rows when the answer arrives.
  EXPECT_TRUE(spinUntil([&] { return drawnTexts(scene.item("shiftTotalReceived")) == "Total Received AED " + sold; }, 60000))
      << drawnTexts(scene.item("shiftTotalReceived")).toStdString();

  scene.click("closeShiftButton");
  ASSERT_TRUE(scene.waitItem("confirmCloseShift", 60000));
  scene.click("confirmCloseShift");
  ASSERT_TRUE(scene.waitItem("summary-Total Sales", 60000)) << services.ui().toastMessage().toStdString();
  EXPECT_EQ(drawnTexts(scene.item("summary-Total Sales")).toStdString(), ("Total Sales AED " + sold).toStdString());

  // Set before the press, so that the picker has its answer ready when the download asks where to
  // save.
  files->path = out.filePath("shift.pdf");
  EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("download-PDF"); }));
  scene.click("download-PDF");
  ASSERT_TRUE(spinUntil([&] { return services.ui().toastMessage().contains("saved"); }, 60000))
      << services.ui().toastMessage().toStdString();
  EXPECT_EQ(services.ui().toastMessage(), "PDF report saved to " + out.filePath("shift.pdf"));
  QProcess read;
  // The -layout option keeps a label and its figure on one line, which the row check relies on;
  // the final dash sends the text to standard output.
  read.start(pdftotext, {"-layout", out.filePath("shift.pdf"), "-"});
  ASSERT_TRUE(read.waitForFinished(60000));
  const QStringList lines = QString::fromUtf8(read.readAllStandardOutput()).split(u'\n');
  const QStringList row = lines.filter("Total Sales");
  ASSERT_EQ(row.size(), 1) << lines.join("\n").toStdString();
  EXPECT_TRUE(row.first().trimmed().endsWith(sold)) << row.first().toStdString();

  scene.click("summaryDone");
  EXPECT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }, 60000));
}

}  // namespace shift_sales_views
