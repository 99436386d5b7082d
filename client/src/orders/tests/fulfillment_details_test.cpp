// The pickup and delivery order details sheet and what the board does with
// it, against the fake transport: the stages and their current step, the
// payment and people wording, the `tel:` link a phone text may become, the
// duplicate receipt, the sheet's actions reaching the board, the board
// reloading on online-order changes, and a driver assigned from a card.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "shell/main_window_controller.h"
#include "orders/fulfillment_details.h"
#include "orders/pickup_delivery_board.h"
#include "orders/receipt_reprint.h"
#include "services/online_order_notifications.h"
#include "fake_transport.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace fulfillment_details_test {

// The amounts are in minor units and add up: 2 × 1500 = 3000 for the lattes plus 1550 for the
// croissant gives the total of 4550. Tests below expect these figures as text, so change them
// together.
OnlineOrder onlineOrder(const QString& status, const QString& type = "pickup") {
  OnlineOrder o;
  o.id = "on1";
  o.orderNumber = 1042;
  o.status = status;
  o.fulfillmentType = type;
  o.customerName = "Sara Ali";
  o.customerPhone = "+971 50 123 4567";
  o.currency = "AED";
  o.totalMinor = 4550;
  o.createdAt = QDateTime(QDate(2026, 1, 5), QTime(8, 30));
  o.items = {OnlineOrderItem{"p1", std::nullopt, "Latte", QString("Default"), 2, 1500, 3000, {}},
             OnlineOrderItem{"p2", std::nullopt, "Croissant", QString("Almond"), 1, 1550, 1550, {}}};
  return o;
}

// An unpaid POS order over 3000 minor units, placed at 08:00 local time. Without a driver id a
// delivery counts as waiting for one; the id alone moves it on.
TableOrder localOrder(OrderType type, std::optional<QString> driver = std::nullopt) {
  TableOrder t;
  t.id = "pos1";
  t.orderId = "pos1";
  t.createdAt = QDateTime(QDate(2026, 1, 5), QTime(8, 0)).toMSecsSinceEpoch();
  t.orderType = type;
  t.deliveryPersonId = driver;
  t.grandTotal = 3000;
  t.billNo = "B-17";
  t.paymentStatus = "unpaid";
  return t;
}

QStringList titles(const FulfillmentFacts& f) {
  QStringList out;
  for (const FulfillmentStage& s : f.stages()) out << s.title;
  return out;
}

// Each row states the stage titles an input must yield and the zero-based index of the current
// one. The order type picks the wording, and an online order, or notes that look like one, picks
// the online list.
TEST(FulfillmentStages, StagesAndTheCurrentStep) {
  TempAppData data;  // the pickup word of a shop without a type: "Pickup"
  struct Case {
    const char* name;
    FulfillmentInput input;
    QStringList stages;
    int current;
  };
  // Differs from the "local pickup" row only in its notes, which are enough to switch from the
  // three POS stages to the four online ones.
  TableOrder onlineNotes = localOrder(OrderType::takeaway);
  onlineNotes.notes = "Online order #88 \u00B7 Mona";
  // With its driver the order would stand at index 2, "On the way"; the completed status moves it
  // to index 3, the last stage.
  TableOrder completedDelivery = localOrder(OrderType::delivery, QString("d1"));
  completedDelivery.status = TableOrderStatus::completed;
  // Online deliveries have one stage more than POS deliveries, so the same index means different
  // things: 3 is "On the way" here but "Delivered" in posDelivery.
  const QStringList onlineDelivery{"Order placed", "Accepted \u00B7 preparing", "Ready for delivery", "On the way", "Delivered"};
  const QStringList onlinePickup{"Order placed", "Accepted \u00B7 preparing", "Ready for pickup", "Collected"};
  const QStringList posDelivery{"Order placed", "Needs driver", "On the way", "Delivered"};
  // Each input lists the local order, the online order, the driver's name and the payment status
  // given by the opener, in that order.
  const Case cases[] = {
      {"accepted online order alone", {std::nullopt, onlineOrder("accepted", "delivery"), {}, {}}, onlineDelivery, 1},
      {"ready pickup", {std::nullopt, onlineOrder("ready"), {}, {}}, onlinePickup, 2},
      {"ready delivery without a driver", {localOrder(OrderType::delivery), onlineOrder("ready", "delivery"), {}, {}}, onlineDelivery, 2},
      {"ready delivery with a driver", {localOrder(OrderType::delivery, QString("d1")), onlineOrder("ready", "delivery"), {}, {}},
       onlineDelivery, 3},
      {"pending online order", {std::nullopt, onlineOrder("pending"), {}, {}}, onlinePickup, 0},
      {"completed online order", {std::nullopt, onlineOrder("completed"), {}, {}}, onlinePickup, 3},
      {"local delivery without a driver", {localOrder(OrderType::delivery), std::nullopt, {}, {}}, posDelivery, 1},
      {"local delivery with a driver", {localOrder(OrderType::delivery, QString("d1")), std::nullopt, {}, {}}, posDelivery, 2},
      {"local pickup", {localOrder(OrderType::takeaway), std::nullopt, {}, {}},
       QStringList{"Order placed", "Awaiting collection", "Collected"}, 1},
      {"completed local delivery", {completedDelivery, std::nullopt, {}, {}}, posDelivery, 3},
      // Notes of an imported online order count as online, with no online status yet.
      {"local order from online notes", {onlineNotes, std::nullopt, {}, {}}, onlinePickup, 0},
  };
  for (const Case& c : cases) {
    const FulfillmentFacts f = FulfillmentFacts::of(c.input);
    EXPECT_EQ(titles(f), c.stages) << c.name;
    EXPECT_EQ(f.currentStage(), c.current) << c.name;
  }
  // A completed order marks every stage done.
  FakeAppServices app;
  // The current index is that of the last stage, yet the view must call this stage completed too,
  // not current.
  FulfillmentDetailsController sheet(app.services, {completedDelivery, std::nullopt, {}, {}}, {});
  for (const QVariant& s : sheet.view().value("stages").toList())
    EXPECT_EQ(s.toMap().value("state").toString(), "completed");
}

// Checks the texts the sheet derives from an order: payment wording, initials, item quantities,
// amounts, address and driver line, and whether a receipt can be printed.
TEST(FulfillmentStages, PaymentPeopleAndItems) {
  TempAppData data;
  struct Case {
    const char* name;
    // Goes in as the fourth input field; when empty, the payment status of the local order
    // decides.
    std::optional<QString> given;
    QString local;
    OrderType type;
    QString expected;
  };
  // Both "partially_paid" and "partial" read as part paid. Unpaid depends on the order type: a
  // delivery is to be paid in cash at the door, a pickup is plainly unpaid.
  const Case cases[] = {
      {"paid", std::nullopt, "paid", OrderType::takeaway, "Paid"},
      {"part paid", std::nullopt, "partially_paid", OrderType::takeaway, "Part paid"},
      {"partial", std::nullopt, "partial", OrderType::delivery, "Part paid"},
      {"unpaid delivery", std::nullopt, "unpaid", OrderType::delivery, "Cash on delivery"},
      {"unpaid pickup", std::nullopt, "unpaid", OrderType::takeaway, "Unpaid"},
      {"the opener's status wins", QString("paid"), "unpaid", OrderType::delivery, "Paid"},
  };
  for (const Case& c : cases) {
    TableOrder t = localOrder(c.type);
    t.paymentStatus = c.local;
    EXPECT_EQ(FulfillmentFacts::of({t, std::nullopt, {}, c.given}).paymentLabel(), c.expected) << c.name;
  }

  // Initials come from the first two words, so a third is dropped and extra spaces do not count.
  // The hyphen in "Walk-in" does not split it, which leaves one letter.
  EXPECT_EQ(fulfillmentInitials("Walk-in"), "W");
  EXPECT_EQ(fulfillmentInitials("  Sara   Ali Hassan "), "SA");
  EXPECT_EQ(fulfillmentInitials("Cher"), "C");
  EXPECT_EQ(fulfillmentInitials(""), "");

  // A name of spaces alone counts as no name, so the sheet falls back to "Walk-in" and takes the
  // initial from that.
  TableOrder blank = localOrder(OrderType::takeaway);
  blank.customerName = "   ";
  blank.items = {OrderItemModel{}, OrderItemModel{}};
  blank.items[0].quantity = 1.5;
  blank.items[1].quantity = 2;
  FakeAppServices app;
  FulfillmentDetailsController sheet(app.services, {blank, std::nullopt, {}, {}}, {});
  EXPECT_EQ(sheet.view().value("customerName").toString(), "Walk-in");
  EXPECT_EQ(sheet.view().value("initials").toString(), "W");
  // The heading adds up quantities, not lines: 1.5 + 2 = 3.5. A whole quantity is shown without
  // decimals, so 2 stays "2".
  EXPECT_EQ(sheet.view().value("itemsHeading").toString(), "ITEMS \u00B7 3.5");
  EXPECT_EQ(sheet.view().value("items").toList().value(0).toMap().value("quantity").toString(), "1.5");
  EXPECT_EQ(sheet.view().value("items").toList().value(1).toMap().value("quantity").toString(), "2");
  EXPECT_TRUE(sheet.view().value("placed").toString().startsWith("POS order \u00B7 Placed "));
  // The order was placed at 08:00, so 60 minutes means that the sheet reads 09:00 as the present
  // time in this test.
  EXPECT_EQ(sheet.view().value("age").toString(), "60 min");

  // An online order alone: its own items, currency and total; "Default" variants drop out.
  FulfillmentDetailsController online(app.services, {std::nullopt, onlineOrder("accepted"), {}, {}}, {});
  const QVariantList items = online.view().value("items").toList();
  EXPECT_EQ(items.value(0).toMap().value("name").toString(), "Latte");
  EXPECT_EQ(items.value(1).toMap().value("name").toString(), "Croissant \u00B7 Almond");
  EXPECT_EQ(items.value(1).toMap().value("amount").toString(), "AED 15.50");
  EXPECT_EQ(online.view().value("total").toString(), "AED 45.50");
  EXPECT_EQ(online.view().value("number").toString(), "#1042");
  // There is neither a local order nor a posOrderId here, so there is no saved order to print;
  // CallAndReprint sets posOrderId and can print.
  EXPECT_FALSE(online.view().value("canPrint").toBool());  // not saved in the POS yet
  EXPECT_EQ(online.view().value("printTooltip").toString(), "Accept and save the order in POS to print its receipt");

  // A delivery: the address or its absence, and the driver line.
  OnlineOrder away = onlineOrder("ready", "delivery");
  // A driver id without a name gives the neutral "Assigned driver". The address is added to the
  // online order only after this sheet is checked, so the first sheet covers its absence.
  FulfillmentDetailsController noAddress(app.services, {localOrder(OrderType::delivery, QString("d1")), away, {}, {}}, {});
  EXPECT_EQ(noAddress.view().value("address").toString(), "No delivery address recorded");
  EXPECT_EQ(noAddress.view().value("driverLine").toString(), "Driver \u00B7 Assigned driver");
  away.deliveryAddress = OnlineDeliveryAddress{"Home", "Villa 9", "", "Dubai", "", "", "", ""};
  FulfillmentDetailsController named(app.services, {localOrder(OrderType::delivery, QString("d1")), away, QString("Omar"), {}}, {});
  EXPECT_TRUE(named.view().value("address").toString().contains("Villa 9"));
  EXPECT_EQ(named.view().value("driverLine").toString(), "Driver \u00B7 Omar");
  // With no driver id the line asks for a driver. The order is a local one saved in the POS, so
  // its receipt can be printed.
  FulfillmentDetailsController waiting(app.services, {localOrder(OrderType::delivery), std::nullopt, {}, {}}, {});
  EXPECT_EQ(waiting.view().value("driverLine").toString(), "Needs driver");
  EXPECT_TRUE(waiting.view().value("canPrint").toBool());
}

// A phone text is accepted or refused as a whole: one unexpected character gives no link at all,
// rather than a link made from the digits that remain.
TEST(FulfillmentPhone, OnlyAPhoneNumberBecomesATelLink) {
  struct Case {
    QString phone;
    QString link;  // empty: no link
  };
  // Spaces are dropped while brackets, hyphens and a leading plus stay, so "(04) 555-0101" becomes
  // "tel:(04)555-0101". A text that already starts with "tel:" is refused, because phoneLink adds
  // the scheme itself.
  const Case cases[] = {
      {"+971 50 123 4567", "tel:+971501234567"},
      {"(04) 555-0101", "tel:(04)555-0101"},
      {"  0501234567 ", "tel:0501234567"},
      {"", ""},
      {"   ", ""},
      {"+ - ( )", ""},  // no digit
      {"javascript:alert(1)", ""},
      {"tel:0501234567", ""},
      {"https://example.com/0501234567", ""},
      {"050 123<b>4</b>", ""},
      {"0501234567\nhttp://x", ""},
      {"0501234567?body=x", ""},
      {"050%20123", ""},
      {"\u0660\u0665\u0660", ""},  // digits of another script are not dialled as sent
  };
  for (const Case& c : cases) {
    const QUrl url = phoneLink(c.phone);
    // An invalid URL is compared as an empty string, the table's mark for no link.
    EXPECT_EQ(url.isValid() ? url.toString() : QString(), c.link) << c.phone.toStdString();
    if (url.isValid()) EXPECT_EQ(url.scheme(), "tel");
  }
}

// Takes the place of the real reprint in the services, so no printer is needed. It records what it
// was asked to print, and fails on demand when a test sets the refusal text.
class FakeReprint : public ReceiptReprint {
 public:
  Task<void> printDuplicate(OrderModel order, ReprintOptions options) override {
    // Recorded before the refusal is raised, so a refused attempt is counted in the list as well.
    printed.append(order.id);
    last = options;
    if (!refusal.isEmpty()) throw ClientError(refusal);
    // Makes this function a coroutine, so the refusal is raised inside a coroutine body, as in the
    // real class.
    co_return;
  }
  QStringList printed;
  ReprintOptions last;
  QString refusal;
};

TEST(FulfillmentSheet, CallAndReprint) {
  TempAppData data;
  FakeAppServices app;
  // The services take ownership in the next line; this plain pointer stays usable for the checks
  // while they hold the object.
  auto* reprint = new FakeReprint;
  app.services.setApi<ReceiptReprint>(std::unique_ptr<ReceiptReprint>(reprint));
  OnlineOrder online = onlineOrder("accepted");
  // The sheet has no local order, so this id is what printing uses to fetch the order from
  // orders/pos9.
  online.posOrderId = "pos9";
  FulfillmentDetailsController sheet(app.services, {std::nullopt, online, QString("Omar"), {}}, {});
  QList<QUrl> opened;
  bool launcherAnswers = true;
  // The launcher's answer tells the sheet whether the link was opened. The flag is captured by
  // reference, so setting it to false later changes the answer of the launcher already installed.
  sheet.setLauncher([&](const QUrl& url) {
    opened.append(url);
    return launcherAnswers;
  });
  EXPECT_TRUE(sheet.view().value("canCall").toBool());
  sheet.call();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].toString(), "tel:+971501234567");
  launcherAnswers = false;
  sheet.call();
  EXPECT_EQ(app.ui.toastMessage(), "No calling app is available for this phone number.");
  EXPECT_TRUE(app.ui.toastIsError());

  // A phone text that is not a number offers no call and opens nothing.
  OnlineOrder odd = online;
  odd.customerPhone = "javascript:alert(1)";
  FulfillmentDetailsController oddSheet(app.services, {std::nullopt, odd, {}, {}}, {});
  oddSheet.setLauncher([&](const QUrl& url) {
    opened.append(url);
    return true;
  });
  EXPECT_FALSE(oddSheet.view().value("canCall").toBool());
  EXPECT_EQ(oddSheet.view().value("phone").toString(), "javascript:alert(1)");  // shown as plain text
  oddSheet.call();
  // Still the two links opened by the first sheet, counting the one its launcher turned down; the
  // odd sheet shares the list and added none.
  EXPECT_EQ(opened.size(), 2);

  // The POS order is gone: nothing printed, a sentence shown, printing again possible.
  app.transport.on("GET", "orders/pos9", FakeReply::error(404, "Order not found"));
  // The fetch fails before the reprint is reached, which is why the list of printed orders stays
  // empty. The printing flag must be cleared even so, or the next attempt would do nothing.
  await(sheet.printReceipt());
  EXPECT_TRUE(reprint->printed.isEmpty());
  EXPECT_EQ(app.ui.toastMessage(), "Refresh the order and try printing again.");
  EXPECT_FALSE(sheet.printing());

  // Printed as a duplicate with the driver and the online order's phone; the printer's refusal shows.
  app.transport.only("GET", "orders/pos9", FakeReply::ok(QJsonObject{{"id", "pos9"}, {"billNo", "B-9"}}));
  await(sheet.printReceipt());
  EXPECT_EQ(reprint->printed, QStringList{"pos9"});
  EXPECT_EQ(reprint->last.deliveryPerson, QString("Omar"));
  // The fetched order holds just an id and a bill number, so this phone can only have come from
  // the online order.
  EXPECT_EQ(reprint->last.customerPhone, QString("+971 50 123 4567"));
  EXPECT_FALSE(reprint->last.cashierName.has_value());
  // The toast still holds the text of the failed fetch, so the new text shows that this second
  // failure was reported too.
  reprint->refusal = "No receipt printer is set up.";
  await(sheet.printReceipt());
  EXPECT_EQ(app.ui.toastMessage(), "No receipt printer is set up.");
  EXPECT_FALSE(sheet.printing());
}

// ---- the board with the sheet ----

QJsonObject onlineJson(const QString& id, const QString& status, const QJsonArray& actions, const QString& type = "pickup",
                       const QJsonValue& posOrderId = QJsonValue()) {
  QJsonObject o{{"id", id},          {"orderNumber", 7},         {"status", status},
                {"paymentStatus", "unpaid"}, {"fulfillmentType", type}, {"customerName", "Sara"},
                {"customerPhone", "050 1234567"}, {"totalMinor", 2500}, {"currency", "AED"},
                {"createdAt", "2026-01-05T08:50:00"}, {"availableActions", actions},
                {"items", QJsonArray{QJsonObject{{"productName", "Tea"}, {"quantity", 2}, {"lineTotalMinor", 2500}}}}};
  // The default argument is a JSON null, not a string, so the key is left out and the order has no
  // POS order.
  if (posOrderId.isString()) o["posOrderId"] = posOrderId;
  return o;
}

// Its total of 3000 matches that of localOrder, so the money test can expect the same text from a
// card and from a sheet.
QJsonObject activeDelivery(const QString& id, const QJsonValue& driver = QJsonValue()) {
  QJsonObject o{{"id", id},        {"billNo", "B-" + id},      {"status", "open"},
                {"orderType", "delivery"}, {"deliveryType", "delivery"}, {"grandTotal", 3000},
                {"paymentStatus", "unpaid"}, {"createdAt", "2026-01-05T08:40:00Z"}};
  if (driver.isString()) o["deliveryPersonId"] = driver;
  return o;
}

// Every amount on the board's cards and in the sheet carries all of its
// currency's decimals, as the billing screens write them: 18.00, not 18.
TEST(FulfillmentMoney, AmountsShowTheirCurrencysDecimals) {
  struct Case {
    const char* currency;
    // Minor units in one unit of the currency; it also sets the number of decimals: 100 gives two,
    // 1000 three and 1 none.
    qint64 multiplier;
    QStringList expected;  // the item, the discount and the total of a local order
  };
  // The same minor amounts, 1800, 250 and 3000, are used throughout. Thus 1800 reads 18.00 at 100,
  // 1.800 at 1000 and 1,800 at 1, where the thousands separator appears.
  const Case cases[] = {
      {"AED", 100, {"AED 18.00", "AED 2.50", "AED 30.00"}},
      {"KWD", 1000, {"KWD 1.800", "KWD 0.250", "KWD 3.000"}},
      {"JPY", 1, {"JPY 1,800", "JPY 250", "JPY 3,000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.currency);
    TempAppData data;
    FakeAppServices app;
    app.settings.currencyCode = c.currency;
    app.settings.multiplier = c.multiplier;
    TableOrder local = localOrder(OrderType::delivery);
    OrderItemModel tea;
    tea.name = "Tea";
    tea.quantity = 2;
    tea.lineTotal = 1800;
    local.items = {tea};
    local.discount = 250;
    FulfillmentDetailsController sheet(app.services, {local, std::nullopt, {}, {}}, {});
    const QVariantMap view = sheet.view();
    // Joined into one text, so a failed check prints the item, discount and total together.
    EXPECT_EQ((QStringList{view.value("items").toList().value(0).toMap().value("amount").toString(),
                           view.value("discount").toString(), view.value("total").toString()})
                  .join(" | "),
              c.expected.join(" | "));

    // Online orders are off by default on a board, so the local order gives the one card expected
    // below.
    app.transport.on("GET", "orders/active", FakeReply::ok(QJsonArray{activeDelivery("d-1")}));
    PickupDeliveryBoard board;
    board.setServices(&app.services);
    await(board.load());
    ASSERT_EQ(board.cards().size(), 1);
    EXPECT_EQ(board.cards()[0].toMap().value("total").toString(), c.expected[2]);
  }

  // An online order's amounts are in its own currency, with that currency's decimals.
  TempAppData data;
  FakeAppServices app;
  OnlineOrder online = onlineOrder("accepted");
  online.currency = "OMR";
  // The order's own multiplier must win over the shop's settings, which this part leaves alone:
  // 1550 / 1000 = 1.550 and 4550 / 1000 = 4.550.
  online.currencyMultiplier = 1000;
  FulfillmentDetailsController sheet(app.services, {std::nullopt, online, {}, {}}, {});
  EXPECT_EQ(sheet.view().value("items").toList().value(1).toMap().value("amount").toString(), "OMR 1.550");
  EXPECT_EQ(sheet.view().value("total").toString(), "OMR 4.550");
  // No local orders and an empty inbox leave the accepted order as the only card; its 2500 minor
  // units read 2.500.
  app.transport.on("GET", "orders/active", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "online-orders?status=inbox", FakeReply::ok(QJsonArray{}));
  QJsonObject accepted = onlineJson("acc1", "accepted", {"ready"});
  accepted["currency"] = "OMR";
  accepted["currencyMultiplier"] = 1000;
  app.transport.on("GET", "online-orders?status=accepted", FakeReply::ok(QJsonArray{accepted}));
  app.transport.on("GET", "online-orders?status=ready", FakeReply::ok(QJsonArray{}));
  PickupDeliveryBoard board;
  board.setServices(&app.services);
  board.setShowOnline(true);
  await(board.load());
  ASSERT_EQ(board.cards().size(), 1);
  EXPECT_EQ(board.cards()[0].toMap().value("total").toString(), "OMR 2.500");
}

// Starts each test with a loaded board of three orders: the local delivery d-1 without a driver,
// the pending online order in1, and the accepted online delivery acc1 with no POS order. The board
// points to the services in app, so it is declared after app and destroyed before it.
class BoardDetailsTest : public ::testing::Test {
 protected:
  TempAppData data;
  FakeAppServices app;
  PickupDeliveryBoard board;
  OnlineOrderNotificationService* notifications = nullptr;

  void SetUp() override {
    auto service = std::make_unique<OnlineOrderNotificationService>(OnlineOrderNotificationService::Hooks{});
    // The service moves into the app's services below, and the tests use this pointer to announce
    // changes.
    notifications = service.get();
    app.services.setApi<OnlineOrderNotificationService>(std::move(service));
    app.transport.on("GET", "orders/active", FakeReply::ok(QJsonArray{activeDelivery("d-1")}));
    app.transport.on("GET", "online-orders?status=inbox",
                     FakeReply::ok(QJsonArray{onlineJson("in1", "pending", {"accept", "reject"})}));
    app.transport.on("GET", "online-orders?status=accepted",
                     FakeReply::ok(QJsonArray{onlineJson("acc1", "accepted", {"ready"}, "delivery")}));
    app.transport.on("GET", "online-orders?status=ready", FakeReply::ok(QJsonArray{}));
    app.transport.on("GET", "staff/delivery",
                     FakeReply::ok(QJsonArray{QJsonObject{{"id", "drv1"}, {"name", "Omar Driver"}, {"role", "driver"}},
                                              QJsonObject{{"id", "drv2"}, {"name", "Lina Rider"}, {"role", "driver"}}}));
    board.setServices(&app.services);
    board.setShowOnline(true);
    // Waits for the first load, so the cards exist when a test begins; this load also counts as
    // the first request for orders/active.
    await(board.load());
  }
  // Reads the last row of the dialog stack, the dialog on top. Call it only while a dialog is
  // open, as an empty stack would make the row -1.
  QVariantMap topDialogProperties() {
    const int top = app.ui.dialogCount() - 1;
    return app.ui.dialogModel()->data(app.ui.dialogModel()->index(top), DialogStackModel::PropertiesRole).toMap();
  }
  // Opens the sheet of a card and returns its controller, or null when no dialog shows up within
  // five seconds. It waits for a count of exactly one, so any earlier dialog must be closed first.
  FulfillmentDetailsController* openSheet(const QString& key) {
    board.openDetails(key);
    if (!spinUntil([&] { return app.ui.dialogCount() == 1; }, 5000)) return nullptr;
    EXPECT_EQ(app.ui.dialogComponents(), QStringList{"FulfillmentOrderDetailsDialog"});
    return qobject_cast<FulfillmentDetailsController*>(topDialogProperties().value("controller").value<QObject*>());
  }
  // Gives each action as "name:label" in the order offered, so one comparison covers names,
  // wording and order.
  static QStringList actionNames(FulfillmentDetailsController* sheet) {
    QStringList out;
    for (const QVariant& a : sheet->actions()) out << a.toMap().value("action").toString() + ":" + a.toMap().value("label").toString();
    return out;
  }
};

TEST_F(BoardDetailsTest, AnActionChosenInTheSheetRunsOnTheBoard) {
  // The incoming row's sheet offers the row's choices; "Decline" sends the refusal.
  FulfillmentDetailsController* sheet = openSheet("incoming-in1");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(actionNames(sheet), (QStringList{"reject:Decline", "accept:Accept"}));
  EXPECT_EQ(sheet->view().value("paymentLabel").toString(), "Unpaid");
  // The reply must be in place before the sheet closes, because closing with a choice sends the
  // request.
  app.transport.on("PATCH", "online-orders/in1", FakeReply::ok(onlineJson("in1", "rejected", {})));
  // The dialog's result is the name of the chosen action; the board turns "reject" into a PATCH
  // with the status "rejected".
  app.ui.closeTopDialog("reject");
  ASSERT_TRUE(spinUntil([&] { return app.transport.count("PATCH", "online-orders/in1") == 1; }, 5000));
  EXPECT_EQ(app.transport.lastBody("PATCH", "online-orders/in1")->toObject().value("status").toString(), "rejected");
  // Lets the action finish before another sheet is opened; until then the card is marked busy.
  ASSERT_TRUE(spinUntil([&] { return !board.cards().isEmpty() && !board.cards().first().toMap().value("busy").toBool(); }, 5000));

  // Dismissed without a choice: nothing is sent. A second tap while a sheet is up opens no other.
  app.transport.clearRequests();
  sheet = openSheet("online-acc1");
  board.openDetails("incoming-in1");
  // Gives a second sheet time to appear, since the call before it returns without waiting.
  spinFor(100);
  EXPECT_EQ(app.ui.dialogCount(), 1);
  ASSERT_TRUE(sheet);
  // This order is a delivery, so its "ready" action is worded for delivery rather than for pickup.
  EXPECT_EQ(actionNames(sheet), (QStringList{"ready:Ready to deliver"}));
  app.ui.closeTopDialog();
  // That nothing was sent can only be seen after giving a request time to go out.
  spinFor(300);
  EXPECT_EQ(app.transport.count("PATCH", "online-orders/acc1"), 0);

  // A local delivery card offers its driver.
  sheet = openSheet("d-1");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(actionNames(sheet), (QStringList{"assignDriver:Assign driver"}));
  EXPECT_EQ(sheet->view().value("driverLine").toString(), "Needs driver");
  app.ui.closeTopDialog();
  spinFor(100);
}

// Follows a change from the notification service to the board: the board takes its notifier from
// the window, and a bump on the service registered in SetUp must lead to a reload.
TEST_F(BoardDetailsTest, AnOnlineOrderChangeReloadsTheBoardSoon) {
  MainWindowController window;
  window.setServices(&app.services);
  board.setNotifications(window.onlineOrderChanges());
  board.start();
  // One request comes from SetUp and at least one more from start.
  ASSERT_TRUE(spinUntil([&] { return app.transport.count("GET", "orders/active") >= 2; }, 5000));
  // Longer than the 200 ms debounce, so a reload still pending is finished before the baseline
  // count is taken.
  spinFor(300);
  const int before = app.transport.count("GET", "orders/active");
  // A burst of changes ends in one reload, long before the 30 s poll.
  notifications->bump();
  notifications->bump();
  notifications->bump();
  ASSERT_TRUE(spinUntil([&] { return app.transport.count("GET", "orders/active") > before; }, 2000));
  // Twice the debounce time, so a second reload caused by the same burst would show up in the
  // count.
  spinFor(400);
  EXPECT_EQ(app.transport.count("GET", "orders/active"), before + 1);
  board.stop();
  // After stop a change must no longer start the debounce, so the count stays where it was.
  notifications->bump();
  spinFor(400);
  EXPECT_EQ(app.transport.count("GET", "orders/active"), before + 1);
}

// Walks one delivery through a refused assignment, a saved one and a repeated choice. The dialog's
// result is the driver's id, and both the PUT and the reloaded list decide what the card shows.
TEST_F(BoardDetailsTest, ADriverAssignedFromACard) {
  board.assignDriver("d-1");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 1; }, 5000));
  EXPECT_EQ(app.ui.dialogComponents(), QStringList{"AssignDriverDialog"});
  const QVariantList drivers = topDialogProperties().value("drivers").toList();
  ASSERT_EQ(drivers.size(), 2);
  EXPECT_EQ(drivers[0].toMap().value("name").toString(), "Omar Driver");
  // No order on the board has this driver yet, so he is free.
  EXPECT_EQ(drivers[0].toMap().value("load").toString(), "Free");

  // The server refuses: its sentence shows and the card is free again.
  app.transport.on("PUT", "orders/d-1", FakeReply::error(400, "order is not editable"));
  app.ui.closeTopDialog("drv2");
  ASSERT_TRUE(spinUntil([&] { return app.ui.toastMessage() == "order is not editable"; }, 5000));
  // The body holds the driver id alone, so the request carries no other field of the order that
  // might be out of date.
  EXPECT_EQ(app.transport.lastBody("PUT", "orders/d-1")->toObject(), (QJsonObject{{"deliveryPersonId", "drv2"}}));
  ASSERT_TRUE(spinUntil([&] { return !board.cards().isEmpty(); }, 5000));

  // Saved: the board reloads and the order is on the way with its driver.
  app.transport.only("PUT", "orders/d-1", FakeReply::ok(activeDelivery("d-1", "drv2")));
  // The reload takes the order from this list, so it must name the new driver as well; the reply
  // to the PUT alone would not keep the card on the way.
  app.transport.only("GET", "orders/active", FakeReply::ok(QJsonArray{activeDelivery("d-1", "drv2")}));
  board.assignDriver("d-1");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 1; }, 5000));
  app.ui.closeTopDialog("drv2");
  // Looks a card up by key instead of position, since a reload may change the order. An unknown
  // key gives an empty map, whose values read as false or empty.
  const auto cardOf = [&](const QString& key) {
    for (const QVariant& c : board.cards())
      if (c.toMap().value("key") == key) return c.toMap();
    return QVariantMap{};
  };
  // The board reloads before the assignment has let go of its card: wait for both, since
  // the next step presses the same card again.
  ASSERT_TRUE(spinUntil([&] {
    return board.tabCount(PickupDeliveryBoard::onTheWay) == 1 && !cardOf("d-1").value("assigning").toBool();
  }));
  EXPECT_EQ(board.tabCount(PickupDeliveryBoard::needsDriver), 1);  // the online-only delivery still waits
  const QVariantMap card = cardOf("d-1");
  // The order carries just the id drv2; the name comes from the delivery staff loaded by the
  // board.
  EXPECT_EQ(card.value("driver").toString(), "Driver \u00B7 Lina Rider");
  EXPECT_EQ(card.value("driverActionLabel").toString(), "Change driver");
  EXPECT_FALSE(card.value("assigning").toBool());

  // The same driver again, or a cancelled pick, sends nothing.
  app.transport.clearRequests();
  board.assignDriver("d-1");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 1; }, 5000));
  // Index 1 is drv2, the second driver in the staff reply. The load of one on the way is d-1
  // itself, which now counts towards its driver.
  EXPECT_TRUE(topDialogProperties().value("drivers").toList()[1].toMap().value("chosen").toBool());
  EXPECT_EQ(topDialogProperties().value("drivers").toList()[1].toMap().value("load").toString(), "1 on the way");
  app.ui.closeTopDialog("drv2");
  spinFor(300);
  // Choosing the driver the order already has changes nothing, so no PUT is sent.
  EXPECT_EQ(app.transport.count("PUT", "orders/d-1"), 0);
}

}  // namespace fulfillment_details_test
