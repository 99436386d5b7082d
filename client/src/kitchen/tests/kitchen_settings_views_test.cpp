// The kitchen settings pages as a person uses them, against the real server:
// a kitchen printer added through the picker and the printer form (a fake
// network printer on loopback), the rule that sends every item to it, a test
// ticket, then an order sold at the till whose kitchen ticket the printer
// receives and the recent-tickets list shows; on the display page a station
// added, renamed, disabled and enabled, and its display rule; the pairing
// dialog asking again for a code the server could not make. Screenshots go
// to build/client/screenshots.
#include <gtest/gtest.h>

#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>

#include "configs/print_configs.h"
#include "db/box_store.h"
#include "db/main_db.h"
#include "kitchen/kitchen_settings.h"
#include "kitchen/kot_print_worker.h"
#include "posapi/api_reply.h"
#include "services/app_services.h"
#include "services/auth_repository.h"
#include "services/billing_stores.h"
#include "services/ui_service.h"
#include "theme/theme.h"
#include "fake_printer.h"
#include "fake_transport.h"
#include "layout_faults.h"
#include "qml_scene.h"
#include "seen.h"
#include "shared_shop.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace kitchen_views_cases {

constexpr int kWidth = 1280;
constexpr int kHeight = 960;

struct KitchenShop {
  TempAppData data;
  ServerProcess shop{demoAccount()};
  std::unique_ptr<AppServices> services;
  AuthSession session;
  KitchenShop() {
    useServerPort(shop.port());
    services = AppServices::forProduction();
    session = await(services->auth().login("staff-owner", "1111"));
    MainDB::setCurrentUserId(session.staff.id);
  }
  static QJsonValue dataOf(const Answer& a) { return ApiReply::from(a).data; }
  Transport& transport() { return services->transport(); }
};

// What a kitchen screen's browser does with the code: POST /kds/api/pair.
int claimCode(int port, const QString& code) {
  QNetworkAccessManager nam;
  QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/kds/api/pair").arg(port)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply* reply = nam.post(request, QJsonDocument(QJsonObject{{"code", code}}).toJson());
  spinUntil([&] { return reply->isFinished(); });
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  reply->deleteLater();
  return status;
}

// Reads a QR code in the picture with zbarimg; empty when none or when zbarimg is missing.
QString decodeQr(const QImage& picture) {
  const QString zbar = QStandardPaths::findExecutable("zbarimg");
  if (zbar.isEmpty()) return {};
  QTemporaryDir dir;
  const QString file = dir.filePath("qr.png");
  picture.save(file);
  QProcess p;
  p.start(zbar, {"--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", file});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class KitchenViews : public SharedShopTest<KitchenShop> {
 protected:
  static void look(QmlScene& scene, const QString& file) {
    QTest::mouseMove(scene.window, QPoint(scene.window->width() - 2, scene.window->height() - 2));
    scene.screenshot(file);
  }
  // A press as a person makes it: once the control is enabled (a list can show a
  // change before the page is done with it, and a press meanwhile is dropped), and
  // once the page has laid out rows a reload made anew (until then they sit at the
  // list's first slot, and a press read from there lands on another control).
  static void press(QmlScene& scene, const QString& name) {
    ASSERT_TRUE(spinUntil([&] { return scene.item(name) && scene.item(name)->isEnabled(); })) << name.toStdString();
    ASSERT_TRUE(QQuickTest::qWaitForPolish(scene.window, 60000));
    scene.click(name);
  }
  static bool shown(QmlScene& scene, const QString& name) { return scene.item(name) && scene.item(name)->isVisible(); }
  static QString label(QmlScene& scene, const QString& name, const char* property = "label") {
    return scene.item(name) ? scene.item(name)->property(property).toString() : QString();
  }
};

// A cashier on the kitchen tickets tab of a shop without a kitchen printer is
// told who can add one, not asked to add it with no button to do so. (First in
// the suite: the next test adds the shop's printer.)
TEST_F(KitchenViews, ACashierWithoutAPrinterIsToldToAskAManager) {
  KitchenShop& shop = *shop_;
  const AuthSession cashier = await(shop.services->auth().login("staff-cashier", "3333"));
  MainDB::setCurrentUserId(cashier.staff.id);
  // The owner again for the tests that follow, with nothing the cashier's page read kept.
  const auto restoreOwner = qScopeGuard([&] {
    shop.session = await(shop.services->auth().login("staff-owner", "1111"));
    MainDB::setCurrentUserId(shop.session.staff.id);
    shop.services->api<BillingStores>().cache().invalidateCategories();
  });
  QmlScene scene(*shop.services, "KitchenSettings { anchors.fill: parent; section: \"kot\" }", nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("kotBanner", 60000));
  ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("kotBannerText"); }));
  const QString text = scene.text("kotBannerText");
  EXPECT_TRUE(text.contains("Ask a manager to add one.")) << text.toStdString();
  EXPECT_FALSE(text.contains("Add a kitchen printer")) << text.toStdString();
  EXPECT_FALSE(scene.item("kotBannerButton") && scene.item("kotBannerButton")->isVisible());
  look(scene, "kitchen_tickets_cashier.png");
}

TEST_F(KitchenViews, AKitchenPrinterSetUpOnTheScreenPrintsTheNextOrder) {
  KitchenShop& shop = *shop_;
  FakePrinter printer;
  // A product the till sells later; made first so the page's product list has it.
  const QString productId = shop.dataOf(await(shop.transport().post("products", QJsonObject{{"name", "Kestrel burger"}, {"price", 2500}})))
                                .toObject().value("id").toString();
  ASSERT_FALSE(productId.isEmpty());
  ASSERT_TRUE(ApiReply::from(await(shop.transport().post("categories", QJsonObject{{"name", "Kestrel mains"}, {"printer", "Grill"}}))).success);
  QmlScene scene(*shop.services, "KitchenSettings { anchors.fill: parent; section: \"kot\" }", nullptr, {kWidth, kHeight});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("kotBanner", 60000));
  EXPECT_EQ(scene.text("kitchenTitle"), "Kitchen tickets (KOT)");
  EXPECT_TRUE(scene.text("kotBannerText").contains("Add a kitchen printer to start printing tickets."));
  EXPECT_EQ(scene.text("kitchenEmptyRulesText"), "Add a printer first, then choose which items go to it.");
  look(scene, "kitchen_tickets_empty.png");

  // The print mode: stored on this terminal at once.
  press(scene, "kotPrintMode");
  ASSERT_TRUE(scene.waitItem("kotPrintMode-1"));
  press(scene, "kotPrintMode-1");
  EXPECT_EQ(DB::main().get("kotPrintMode").toString(), "saveOnly");
  EXPECT_EQ(scene.text("kotPrintModeDescription"), "A ticket prints when an order is saved.");

  // The banner's button opens the printer picker too; closed, nothing is added.
  ASSERT_TRUE(spinUntil([&] { return scene.item("kotBannerButton")->isEnabled(); }));
  EXPECT_EQ(scene.text("kotBannerButton"), "Add printer");
  press(scene, "kotBannerButton");
  ASSERT_TRUE(scene.waitItem("closePrinterPicker"));
  press(scene, "closePrinterPicker");
  ASSERT_TRUE(spinUntil([&] { return shop.services->ui().dialogCount() == 0 && !scene.item("closePrinterPicker"); }));
  EXPECT_FALSE(scene.item("kitchenPrinterCard-0"));

  // Add: the printer picker (a network printer by address), then the kitchen printer form.
  press(scene, "addKitchenPrinter");
  ASSERT_TRUE(scene.waitItem("closePrinterPicker"));
  press(scene, "printerKind-network");
  scene.typeInto("networkPrinterName", "Pass printer");
  scene.typeInto("networkPrinterAddress", "127.0.0.1");
  press(scene, "saveNetworkPrinter");
  ASSERT_TRUE(scene.waitItem("kitchenPrinterName"));
  EXPECT_EQ(scene.text("kitchenPrinterName"), "Pass printer");
  EXPECT_EQ(scene.text("kitchenPrinterAddress"), "127.0.0.1");
  scene.typeInto("kitchenPrinterName", "Grill");
  scene.typeInto("kitchenPrinterAddress", "10.0.0.5/24");
  scene.typeInto("kitchenPrinterPort", "65536");
  press(scene, "kitchenPrinterSave");
  EXPECT_EQ(scene.text("kitchenPrinterAddressError"), "Enter the printer IP address or hostname");
  EXPECT_EQ(scene.text("kitchenPrinterPortError"), "1 to 65535");
  // A port typed into the address (it went to "host:port" on the Port field's port) points to its field.
  scene.typeInto("kitchenPrinterAddress", "127.0.0.1:21427");
  press(scene, "kitchenPrinterSave");
  EXPECT_EQ(scene.text("kitchenPrinterAddressError"), "Enter the port in the Port field");
  EXPECT_TRUE(seen::isSeen(scene.item("kitchenPrinterAddressError")));
  EXPECT_EQ(shop.services->ui().dialogCount(), 1) << "the form stays open";
  scene.typeInto("kitchenPrinterAddress", "127.0.0.1");
  scene.typeInto("kitchenPrinterPort", QString::number(printer.port()));
  press(scene, "kitchenPaper-58");
  press(scene, "kitchenPaper-80");
  press(scene, "kitchenPrinterEnabled");
  press(scene, "kitchenPrinterEnabled");
  look(scene, "kitchen_printer_form.png");
  press(scene, "kitchenPrinterSave");
  ASSERT_TRUE(spinUntil([&] { return shop.services->ui().dialogCount() == 0; }));
  ASSERT_TRUE(spinUntil([&] { return label(scene, "kitchenPrinterStatus-0") == "Connected"; }));
  EXPECT_EQ(scene.text("kitchenPrinterDetail-0"), QString::fromUtf8("80 mm paper \u00B7 1 copy \u00B7 Network \u00B7 on Pass printer"));
  EXPECT_TRUE(scene.text("kotBannerText").contains("no rule tells it what to print"));

  // The empty-rules box opens the rule editor too; closed, no rule is made.
  ASSERT_TRUE(spinUntil([&] { return shown(scene, "createCustomRule") && scene.item("createCustomRule")->isEnabled(); }));
  press(scene, "createCustomRule");
  ASSERT_TRUE(scene.waitItem("closeKitchenRoute"));
  press(scene, "closeKitchenRoute");
  ASSERT_TRUE(spinUntil([&] { return shop.services->ui().dialogCount() == 0 && !scene.item("closeKitchenRoute"); }));
  EXPECT_FALSE(scene.item("kitchenRule-0"));

  // One rule for every item, from the empty-rules box.
  ASSERT_TRUE(spinUntil([&] { return shown(scene, "sendAllItems") && scene.item("sendAllItems")->isEnabled(); }));
  EXPECT_EQ(scene.text("sendAllItems"), QString::fromUtf8("\u26A1 Send all items to Grill"));
  press(scene, "sendAllItems");
  ASSERT_TRUE(scene.waitItem("kitchenRule-0"));
  EXPECT_EQ(scene.item("kitchenRule-0")->property("title").toString(), "All items");
  EXPECT_FALSE(shown(scene, "kotBanner"));

  // A product rule through the editor, then its removal.
  ASSERT_TRUE(spinUntil([&] { return shown(scene, "addKitchenRule") && scene.item("addKitchenRule")->isEnabled(); }));
  press(scene, "addKitchenRule");
  ASSERT_TRUE(scene.waitItem("saveKitchenRoute"));
  EXPECT_EQ(scene.text("saveKitchenRoute"), "Create rule");
  EXPECT_EQ(scene.text("routeSummary"), "All items will print on Grill.") << "the only printer is chosen";
  // A category chosen in the picker (cleared once, chosen again) becomes a chip that can be removed.
  press(scene, "routeScope-category");
  press(scene, "routeCategoryField");
  ASSERT_TRUE(scene.waitItem("kitchenPickerSearch"));
  scene.typeInto("kitchenPickerSearch", "kestrel m");
  ASSERT_TRUE(scene.waitItem("kitchenPickerRow-0"));
  press(scene, "kitchenPickerRow-0");
  ASSERT_TRUE(scene.waitItem("clearKitchenPicker"));
  press(scene, "clearKitchenPicker");
  ASSERT_TRUE(spinUntil([&] { return !shown(scene, "clearKitchenPicker"); }));
  press(scene, "kitchenPickerRow-0");
  ASSERT_TRUE(scene.waitItem("clearKitchenPicker"));
  press(scene, "doneKitchenPicker");
  ASSERT_TRUE(scene.waitItem("routeCategoryChip-0"));
  ASSERT_TRUE(spinUntil([&] { return shop.services->ui().dialogCount() == 1 && !scene.item("kitchenPickerSearch"); }));
  {
    // The chosen category's name and its cross read on the chip's dark fill.
    const QColor fill = scene.item("routeCategoryChip-0")->property("color").value<QColor>();
    EXPECT_EQ(fill, Theme::chipSelected());
    ASSERT_TRUE(scene.item("routeCategoryChipText-0"));
    const QColor text = scene.item("routeCategoryChipText-0")->property("color").value<QColor>();
    auto* cross = qvariant_cast<QQuickItem*>(scene.item("removeRouteCategory-0")->property("contentItem"));
    ASSERT_TRUE(cross);
    const QColor crossColour = cross->property("color").value<QColor>();
    // (Judged once the dialog's layout has placed the chip's row: under load that takes a frame or more.)
    EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("routeCategoryChipText-0"); }));
    EXPECT_GE(layout::contrastRatio(text, fill), layout::kMinimumTextContrast) << text.name().toStdString();
    EXPECT_GE(layout::contrastRatio(crossColour, fill), layout::kMinimumTextContrast) << crossColour.name().toStdString();
    look(scene, "kitchen_rule_category_chip.png");
  }
  EXPECT_EQ(scene.text("routeSummary"), "Kestrel mains will print on Grill.");
  press(scene, "removeRouteCategory-0");
  ASSERT_TRUE(spinUntil([&] { return !scene.item("routeCategoryChip-0"); }));

  press(scene, "routeScope-product");
  press(scene, "saveKitchenRoute");
  EXPECT_EQ(scene.text("routeMessage"), "Select a product.");
  // The product picker closed with its cross chooses nothing; opened again, it chooses.
  press(scene, "routeProductField");
  ASSERT_TRUE(scene.waitItem("closeKitchenPicker"));
  press(scene, "closeKitchenPicker");
  ASSERT_TRUE(spinUntil([&] { return shop.services->ui().dialogCount() == 1 && !scene.item("closeKitchenPicker"); }));
  EXPECT_EQ(scene.text("routeProductField"), "Search and choose a product");
  press(scene, "routeProductField");
  ASSERT_TRUE(scene.waitItem("kitchenPickerSearch"));
  scene.typeInto("kitchenPickerSearch", "KESTREL");
  ASSERT_TRUE(scene.waitItem("kitchenPickerRow-0"));
  press(scene, "kitchenPickerRow-0");
  ASSERT_TRUE(spinUntil([&] { return scene.text("routeProductField") == "Kestrel burger"; }));
  press(scene, "routeExclude");
  EXPECT_EQ(scene.text("routeSummary"), "Kestrel burger won't print in the kitchen.");
  press(scene, "routeInclude");
  press(scene, "routeDestinationCheck-0");
  EXPECT_EQ(scene.text("routeSummary"), "Choose a printer.");
  press(scene, "routeDestination-0");
  press(scene, "routeAdvanced");
  scene.typeInto("routePriority", "soon");
  press(scene, "saveKitchenRoute");
  EXPECT_EQ(scene.text("routePriorityError"), "Enter a whole number");
  scene.typeInto("routePriority", "10");
  press(scene, "routeActive");
  press(scene, "routeActive");
  scene.typeInto("routeName", "Burgers");
  look(scene, "kitchen_rule_editor.png");
  press(scene, "saveKitchenRoute");
  ASSERT_TRUE(scene.waitItem("kitchenRule-1"));
  EXPECT_EQ(scene.item("kitchenRule-1")->property("title").toString(), "Burgers");
  EXPECT_EQ(scene.item("kitchenRule-1")->property("subtitle").toString(),
            QString::fromUtf8("Product: Kestrel burger \u00B7 Grill \u00B7 Priority 10"));
  ASSERT_TRUE(spinUntil([&] { return scene.item("editKitchenRule-1")->isEnabled(); }));
  press(scene, "editKitchenRule-1");
  ASSERT_TRUE(scene.waitItem("saveKitchenRoute"));
  EXPECT_EQ(scene.text("saveKitchenRoute"), "Save rule");
  press(scene, "cancelKitchenRoute");
  ASSERT_TRUE(spinUntil([&] { return shop.services->ui().dialogCount() == 0; }));
  press(scene, "removeKitchenRule-1");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  press(scene, "confirmYes");
  ASSERT_TRUE(spinUntil([&] { return !scene.item("kitchenRule-1"); }));

  // Edit opens the form filled; unpair (the banner asks for the pairing), then pair again from the card.
  ASSERT_TRUE(spinUntil([&] { return scene.item("editKitchenPrinter-0")->isEnabled(); }));
  press(scene, "editKitchenPrinter-0");
  ASSERT_TRUE(scene.waitItem("kitchenPrinterName"));
  EXPECT_EQ(scene.text("kitchenPrinterName"), "Grill");
  EXPECT_EQ(scene.text("kitchenPrinterPort"), QString::number(printer.port()));
  press(scene, "kitchenPrinterCancel");
  ASSERT_TRUE(spinUntil([&] { return shop.services->ui().dialogCount() == 0; }));
  press(scene, "unpairKitchenPrinter-0");
  ASSERT_TRUE(spinUntil([&] { return label(scene, "kitchenPrinterStatus-0") == "Not paired"; }));
  ASSERT_TRUE(scene.waitItem("kotBannerButton"));
  EXPECT_EQ(scene.text("kotBannerButton"), "Pair Grill");
  look(scene, "kitchen_tickets_unpaired.png");
  ASSERT_TRUE(scene.waitItem("pairKitchenPrinter-0"));
  press(scene, "pairKitchenPrinter-0");
  ASSERT_TRUE(scene.waitItem("savedPrinter-0"));
  press(scene, "savedPrinter-0");
  ASSERT_TRUE(spinUntil([&] { return label(scene, "kitchenPrinterStatus-0") == "Connected"; }));

  // A test ticket reaches the printer at the kitchen printer's own port.
  ASSERT_TRUE(spinUntil([&] { return scene.item("testKitchenPrinter-0")->isEnabled(); }));
  press(scene, "testKitchenPrinter-0");
  ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == 1; }));
  EXPECT_TRUE(readEscPos(printer.jobs()[0]).texts().contains("1 x Kitchen printer test"));

  // An order sold at the till prints in the kitchen.
  const QString staffId = shop.session.staff.id;
  const QString shiftId = shop.dataOf(await(shop.transport().post("shifts/open", QJsonObject{{"staffId", staffId}, {"openingCash", 0}})))
                              .toObject().value("id").toString();
  const QJsonObject order{{"orderType", "in_shop"}, {"orderChannel", "pos"}, {"orderContext", "counter"}, {"shiftId", shiftId},
                          {"items", QJsonArray{QJsonObject{{"productId", productId}, {"quantity", 3}}}}, {"payments", QJsonArray{}}};
  ASSERT_TRUE(ApiReply::from(await(shop.transport().post("orders", order))).success);
  KotPrintWorker worker(*shop.services);
  worker.start();
  ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == 2; }));
  const QStringList ticket = readEscPos(printer.jobs()[1]).texts();
  EXPECT_TRUE(ticket.contains("KITCHEN TICKET"));
  EXPECT_TRUE(ticket.contains("3 x Kestrel burger"));
  // The order type in the receipt's word, and no internal id for the cook to read.
  EXPECT_TRUE(ticket.contains("Type: DINE-IN")) << ticket.join("\n").toStdString();
  EXPECT_TRUE(ticket.filter("in_shop").isEmpty()) << ticket.join("\n").toStdString();
  EXPECT_TRUE(ticket.filter("Ticket:").isEmpty()) << ticket.join("\n").toStdString();
  ASSERT_TRUE(spinUntil([&] { return !worker.tickInProgress(); }));
  worker.stop();

  // Recent tickets: nothing needs attention; "All" lists the printed ticket.
  // The refresh's load disables the filter until it is done; a press meanwhile would be dropped.
  press(scene, "kitchenRefresh");
  ASSERT_TRUE(spinUntil([&] { return scene.item("kotJobFilter-all")->isEnabled(); }));
  ASSERT_TRUE(scene.waitItem("kotJobsCaughtUp"));
  press(scene, "kotJobFilter-all");
  ASSERT_TRUE(scene.waitItem("kotJob-0"));
  ASSERT_TRUE(spinUntil([&] { return scene.item("kotJob-0")->property("badge").toString() == "Printed"; }));
  EXPECT_TRUE(scene.item("kotJob-0")->property("title").toString().endsWith(QString::fromUtf8(" \u00B7 New ticket")));
  look(scene, "kitchen_tickets.png");
  // A marked copy of the printed ticket, after the warning, is listed as a copy waiting to print.
  ASSERT_TRUE(spinUntil([&] { return scene.item("copyKotJob-0")->isEnabled(); }));
  press(scene, "copyKotJob-0");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  press(scene, "confirmYes");
  ASSERT_TRUE(spinUntil([&] {
    return scene.item("kotJob-1") && scene.item("kotJob-0")->property("title").toString().endsWith(QString::fromUtf8(" \u00B7 Copy"));
  }));
  EXPECT_EQ(scene.item("kotJob-0")->property("badge").toString(), "Waiting");

  // A print worker (played here through the API) reports the copy and the next ticket
  // uncertain and a third failed; each is settled from the "Needs attention" list.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(ApiReply::from(await(shop.transport().post("orders", order))).success);
  const QString printerId = shop.dataOf(await(shop.transport().get("kot/config")))
                                .toObject().value("printers").toArray().at(0).toObject().value("id").toString();
  for (const char* outcome : {"unknown", "unknown", "failed"}) {
    const QJsonArray leased = shop.dataOf(await(shop.transport().post(
        "kot/jobs/claim", QJsonObject{{"workerId", "test-worker"}, {"printerIds", QJsonArray{printerId}}, {"limit", 1}}))).toArray();
    ASSERT_EQ(leased.size(), 1) << outcome;
    const QJsonObject job = leased.at(0).toObject();
    const QJsonObject report{{"workerId", "test-worker"}, {"leaseToken", job.value("leaseToken")}, {"status", outcome},
                             {"error", "Printer went quiet"}};
    ASSERT_TRUE(ApiReply::from(await(shop.transport().post("kot/jobs/" + job.value("id").toString() + "/complete", report))).success);
  }
  auto rowWith = [&](const QString& badge) {
    for (int i = 0; scene.item(QStringLiteral("kotJob-%1").arg(i)); ++i)
      if (scene.item(QStringLiteral("kotJob-%1").arg(i))->property("badge").toString() == badge) return i;
    return -1;
  };
  auto confirmed = [&] {
    if (!scene.waitItem("confirmYes")) return false;
    press(scene, "confirmYes");
    return spinUntil([&] { return !scene.item("confirmYes") && scene.item("kitchenRefresh")->isEnabled(); });
  };
  ASSERT_TRUE(spinUntil([&] { return scene.item("kotJobFilter-attention")->isEnabled(); }));
  press(scene, "kotJobFilter-attention");
  ASSERT_TRUE(spinUntil([&] { return scene.item("kotJob-2") && scene.item("kitchenRefresh")->isEnabled(); }));
  look(scene, "kitchen_tickets_attention.png");
  const int failed = rowWith("Failed");
  ASSERT_GE(failed, 0);
  press(scene, QStringLiteral("retryKotJob-%1").arg(failed));
  ASSERT_TRUE(confirmed());
  ASSERT_TRUE(spinUntil([&] { return !scene.item("kotJob-2") && rowWith("Failed") < 0; })) << "a retried ticket waits to print again";
  const int uncertain = rowWith("Uncertain");
  ASSERT_GE(uncertain, 0);
  press(scene, QStringLiteral("resolveKotJob-%1").arg(uncertain));
  ASSERT_TRUE(scene.waitItem(QStringLiteral("markKotJobPrinted-%1").arg(uncertain)));
  press(scene, QStringLiteral("markKotJobPrinted-%1").arg(uncertain));
  ASSERT_TRUE(confirmed());
  ASSERT_TRUE(spinUntil([&] { return !scene.item("kotJob-1"); }));
  press(scene, "resolveKotJob-0");
  ASSERT_TRUE(scene.waitItem("retryUncertainKotJob-0"));
  press(scene, "retryUncertainKotJob-0");
  ASSERT_TRUE(confirmed());
  ASSERT_TRUE(scene.waitItem("kotJobsCaughtUp"));

  // With no rule left, the category's old printer name is offered as a rule and imported.
  EXPECT_FALSE(shown(scene, "kitchenImportBox")) << "offered only while no rule exists";
  press(scene, "removeKitchenRule-0");
  ASSERT_TRUE(confirmed());
  ASSERT_TRUE(scene.waitItem("importCategoryPrinters"));
  press(scene, "importCategoryPrinters");
  ASSERT_TRUE(confirmed());
  ASSERT_TRUE(scene.waitItem("kitchenRule-0"));
  EXPECT_EQ(scene.item("kitchenRule-0")->property("title").toString(), "Kestrel mains");
  EXPECT_EQ(scene.item("kitchenRule-0")->property("subtitle").toString(),
            QString::fromUtf8("Categories: Kestrel mains \u00B7 Grill \u00B7 Priority 100"));
  EXPECT_FALSE(scene.item("kitchenPrinterCard-1")) << "the printer of that name is used, not added again";
}

TEST_F(KitchenViews, StationsAreAddedRenamedAndSwitchedOnTheDisplayPage) {
  KitchenShop& shop = *shop_;
  QmlScene scene(*shop.services, "KitchenSettings { anchors.fill: parent; section: \"kds\" }", nullptr, {kWidth, kHeight});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("kdsStationsSection", 60000));
  EXPECT_EQ(scene.text("kitchenTitle"), "Kitchen Display");
  ASSERT_TRUE(spinUntil([&] { return scene.item("addKitchenStation")->isEnabled(); }));
  EXPECT_FALSE(scene.item("pairKitchenScreen")->isEnabled()) << "no station yet";
  EXPECT_EQ(scene.text("kitchenEmptyRulesText"), "Add a station first, then choose which items go to it.");
  look(scene, "kitchen_display_empty.png");

  press(scene, "addKitchenStation");
  ASSERT_TRUE(scene.waitItem("kitchenNameField"));
  press(scene, "kitchenNameSave");
  EXPECT_EQ(scene.text("kitchenNameError"), "Enter a station name");
  scene.typeInto("kitchenNameField", "Grill");
  press(scene, "kitchenNameSave");
  ASSERT_TRUE(scene.waitItem("kitchenStation-0"));
  EXPECT_EQ(scene.item("kitchenStation-0")->property("title").toString(), "Grill");
  EXPECT_EQ(scene.item("kitchenStation-0")->property("badge").toString(), "Enabled");

  // A rename cancelled keeps the name; then the rename.
  ASSERT_TRUE(spinUntil([&] { return scene.item("renameKitchenStation-0")->isEnabled() && !scene.item("kitchenNameField"); }));
  press(scene, "renameKitchenStation-0");
  ASSERT_TRUE(scene.waitItem("kitchenNameField"));
  scene.typeInto("kitchenNameField", "Cold");
  press(scene, "kitchenNameCancel");
  ASSERT_TRUE(spinUntil([&] { return shop.services->ui().dialogCount() == 0 && !scene.item("kitchenNameField"); }));
  EXPECT_EQ(scene.item("kitchenStation-0")->property("title").toString(), "Grill");
  press(scene, "renameKitchenStation-0");
  ASSERT_TRUE(scene.waitItem("kitchenNameField"));
  EXPECT_EQ(scene.text("kitchenNameField"), "Grill");
  scene.typeInto("kitchenNameField", "Hot line");
  press(scene, "kitchenNameSave");
  ASSERT_TRUE(spinUntil([&] { return scene.item("kitchenStation-0")->property("title").toString() == "Hot line"; }));

  ASSERT_TRUE(spinUntil([&] { return scene.item("toggleKitchenStation-0")->isEnabled(); }));
  press(scene, "toggleKitchenStation-0");
  ASSERT_TRUE(spinUntil([&] { return scene.item("kitchenStation-0")->property("badge").toString() == "Disabled"; }));
  ASSERT_TRUE(spinUntil([&] { return scene.item("toggleKitchenStation-0")->isEnabled(); }));
  press(scene, "toggleKitchenStation-0");
  ASSERT_TRUE(spinUntil([&] { return scene.item("kitchenStation-0")->property("badge").toString() == "Enabled"; }));

  // The display rule for every item, then its removal after the question.
  ASSERT_TRUE(spinUntil([&] { return shown(scene, "sendAllItems") && scene.item("sendAllItems")->isEnabled(); }));
  press(scene, "sendAllItems");
  ASSERT_TRUE(scene.waitItem("kitchenRule-0"));
  EXPECT_EQ(scene.item("kitchenRule-0")->property("subtitle").toString(), QString::fromUtf8("Hot line \u00B7 Priority 100"));
  // The rule shows before the page is done with it; the pairing can start once it is.
  ASSERT_TRUE(spinUntil([&] { return scene.item("pairKitchenScreen")->isEnabled(); }));
  look(scene, "kitchen_display.png");

  // Pair a screen: the address with the server's own port (and as a QR code), the code a screen claims.
  press(scene, "pairKitchenScreen");
  ASSERT_TRUE(scene.waitItem("kdsCode", 60000));
  const QString address = scene.text("kdsAddress");
  EXPECT_TRUE(address.startsWith("http://")) << address.toStdString();
  EXPECT_TRUE(address.endsWith(QStringLiteral(":%1").arg(shop.shop.port()))) << address.toStdString();
  const QString code = scene.text("kdsCode").remove(' ');
  ASSERT_EQ(code.size(), 6);
  EXPECT_EQ(scene.item("kdsCode")->property("font").value<QFont>().strikeOut(), false);
  press(scene, "copyKdsAddress");
  EXPECT_EQ(scene.text("copyKdsAddress"), QString::fromUtf8("\u2713 Copied"));
  press(scene, "editKdsAddress");
  scene.typeInto("kdsAddressField", "192.168.1.10:3171");
  press(scene, "saveKdsAddress");
  EXPECT_EQ(scene.text("kdsAddressMessage"), "Enter the address with http:// and the port.");
  scene.typeInto("kdsAddressField", address);
  press(scene, "saveKdsAddress");
  ASSERT_TRUE(scene.waitItem("kdsAddress"));
  look(scene, "kitchen_pair_dialog.png");
  {
    QQuickItem* qr = scene.item("kdsAddressQr");
    const QRectF r = qr->mapRectToScene(QRectF(0, 0, qr->width(), qr->height()));
    const QString decoded = decodeQr(scene.window->grabWindow().copy(r.toAlignedRect()));
    if (!decoded.isEmpty()) {
      EXPECT_EQ(decoded, address);
    }
  }
  ASSERT_EQ(claimCode(shop.shop.port(), code), 200);
  ASSERT_TRUE(spinUntil([&] { return scene.text("kdsPairStatus").endsWith(" is paired."); }));
  press(scene, "kdsPairDone");
  ASSERT_TRUE(scene.waitItem("kitchenScreen-0"));
  EXPECT_TRUE(scene.text("kitchenScreenSeen-0").startsWith(QString::fromUtf8("Paired \u00B7 ")));

  // The screen shows the station, is renamed, then unpaired.
  ASSERT_TRUE(spinUntil([&] { return scene.item("kitchenScreenStation-0")->isEnabled(); }));
  press(scene, "kitchenScreenStation-0");
  ASSERT_TRUE(scene.waitItem("kitchenScreenStationOption-0-0"));
  press(scene, "kitchenScreenStationOption-0-0");
  ASSERT_TRUE(spinUntil([&] { return scene.item("kitchenScreenStation-0")->property("currentIndex").toInt() == 0 &&
                                     !shop.services->ui().dialogCount() && scene.item("renameKitchenScreen-0")->isEnabled(); }));
  press(scene, "renameKitchenScreen-0");
  ASSERT_TRUE(scene.waitItem("kitchenNameField"));
  scene.typeInto("kitchenNameField", "Pass screen");
  press(scene, "kitchenNameSave");
  ASSERT_TRUE(spinUntil([&] { return scene.text("kitchenScreenName-0") == "Pass screen"; }));
  ASSERT_TRUE(spinUntil([&] { return scene.item("unpairKitchenScreen-0")->isEnabled(); }));
  look(scene, "kitchen_display_screens.png");
  press(scene, "unpairKitchenScreen-0");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  press(scene, "confirmYes");
  ASSERT_TRUE(scene.waitItem("kdsNoScreens"));

  // The pairing dialog closed with its cross pairs nothing.
  ASSERT_TRUE(spinUntil([&] { return scene.item("pairKitchenScreen")->isEnabled() && !scene.item("kdsCode"); }));
  press(scene, "pairKitchenScreen");
  ASSERT_TRUE(scene.waitItem("kdsCode", 60000));
  press(scene, "closeKdsPair");
  ASSERT_TRUE(spinUntil([&] { return shop.services->ui().dialogCount() == 0 && !scene.item("kdsCode"); }));
  EXPECT_TRUE(shown(scene, "kdsNoScreens"));

  ASSERT_TRUE(spinUntil([&] { return scene.item("removeKitchenRule-0")->isEnabled(); }));
  press(scene, "removeKitchenRule-0");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  press(scene, "confirmYes");
  ASSERT_TRUE(spinUntil([&] { return shown(scene, "kitchenEmptyRules"); }));
}

// The pairing dialog when the server cannot make a code (a fake server here: the
// real one always can): the server's words are shown, and "Get a new code" asks
// again and shows the code it gets. Runs last: it signs its own staff member in.
TEST_F(KitchenViews, ACodeTheServerCouldNotMakeIsAskedForAgain) {
  FakeAppServices app;
  signIn(app, staffWith({"kds.read", "kds.manage"}));
  app.transport.on("GET", "kds/stations", FakeReply::ok(QJsonArray{QJsonObject{{"id", "s1"}, {"name", "Grill"}, {"isActive", true}}}));
  app.transport.on("GET", "kds/routes", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "kds/devices", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "categories", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "products", FakeReply::ok(QJsonArray{}));
  app.transport.on("POST", "kds/pairings", FakeReply::error(503, "Pairing is not available right now"));
  app.transport.on("POST", "kds/pairings", FakeReply::ok(QJsonObject{{"id", "pr1"}, {"code", "123456"}}));
  app.transport.on("GET", "kds/pairings/pr1", FakeReply::ok(QJsonObject{{"status", "pending"}}));
  QmlScene scene(app, "KitchenSettings { anchors.fill: parent; section: \"kds\" }", nullptr, {kWidth, kHeight});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(spinUntil([&] { return scene.item("pairKitchenScreen") && scene.item("pairKitchenScreen")->isEnabled(); }, 60000));
  ASSERT_TRUE(QQuickTest::qWaitForPolish(scene.window, 60000));
  scene.click("pairKitchenScreen");
  ASSERT_TRUE(scene.waitItem("kdsCodeFailure", 60000));
  EXPECT_EQ(scene.text("kdsCodeFailure"), "Pairing is not available right now");
  EXPECT_EQ(scene.text("kdsPairStatus"), "Something went wrong.");
  scene.screenshot("kitchen_pair_failed.png");
  scene.click("kdsNewCode");
  ASSERT_TRUE(spinUntil([&] { return scene.item("kdsCode")->isVisible() && scene.text("kdsCode").remove(' ') == "123456"; }, 60000));
  EXPECT_FALSE(scene.item("kdsCodeFailure")->isVisible());
  EXPECT_FALSE(scene.item("kdsNewCode")->isVisible());
  EXPECT_EQ(app.transport.count("POST", "kds/pairings"), 2);
  // Closed, the page reads its screens again.
  scene.click("closeKdsPair");
  ASSERT_TRUE(spinUntil([&] {
    return app.ui.dialogCount() == 0 && app.transport.count("GET", "kds/devices") == 2 && app.transport.pending() == 0 &&
           scene.item("kitchenRefresh")->isEnabled();
  }, 60000));
}

}  // namespace kitchen_views_cases
