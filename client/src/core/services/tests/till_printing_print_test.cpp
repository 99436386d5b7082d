// The till's prints through the real printing services to a fake printer on
// loopback: a checkout's receipt arrives exactly once after the order is
// saved, with the drawer pulse when the print settings ask for it, and a
// printer that fails, or none, leaves the sale saved and says so as a
// warning; the shift report's slip and the header's Drawer button reach the
// same default printer.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "configs/print_configs.h"
#include "till/checkout_controller.h"
#include "shell/report_controllers.h"
#include "shell/top_header_controller.h"
#include "db/box_store.h"
#include "db/main_db.h"
#include "fake_printer.h"
#include "fake_transport.h"
#include "printing/receipt_layout.h"
#include "services/shift_service.h"
#include "test_support.h"

namespace rv {
namespace {

using namespace rv::test;

// The order as the server answers once it is paid. Amounts are in hundredths, so 1250 is 12.50;
// subtotal, grand total and paid amount agree and the balance is 0. SetUp turns a copy of it into
// the unpaid quote, and the receipt test searches the print for its bill number and item name, so
// keep it in step with the line built in open().
QJsonObject savedOrder() {
  return {{"id", "o1"},
          {"billNo", "INV-7"},
          {"items", QJsonArray{QJsonObject{{"id", "l1"},
                                           {"name", "Latte"},
                                           {"productId", "p1"},
                                           {"variantId", "p1-Regular"},
                                           {"quantity", 1},
                                           {"price", 1250},
                                           {"totalAmount", 1250}}}},
          {"taxMethod", "inclusive"},
          {"orderType", "pickup"},
          {"subtotalAmount", 1250},
          {"subtotalExTaxAmount", 1250},
          {"taxAmount", 0},
          {"discountAmount", 0},
          {"roundingAmount", 0},
          {"grandTotal", 1250},
          {"paidAmount", 1250},
          {"balanceAmount", 0},
          {"shiftId", "sh1"}};
}

class TillPrintingTest : public ::testing::Test {
 protected:
  // Declared before the services, so it is constructed first and destroyed after them.
  TempAppData data_;
  FakeAppServices app;
  // Set by the callback that open() hands to the checkout. A test that runs several checkouts
  // resets it each round, or an earlier success would hide a missing call.
  bool completed = false;

  void SetUp() override {
    // The cache is static and outlives the fixture, so it is emptied before and after each test.
    PrintImageCache::clear();
    for (const auto& [key, value] : {std::pair{"branch_name", "Demo Cafe"}, std::pair{"branch_currency", "AED"},
                                     std::pair{"currency_multiplier", "100"}, std::pair{"license_id", "1001"}})
      DB::configs().put(key, value);
    MainDB::resetHeldValues();
    // The same id as the staffId of the shift answered below.
    app.settings.userId = "u1";
    app.transport.on("GET", "shifts/sh1",
                     FakeReply::ok(QJsonObject{{"id", "sh1"}, {"staffId", "u1"}, {"status", "open"}}));
    // Loads the open shift the orders refer to before any checkout starts; its reply has to be
    // registered first.
    await(app.services.api<ShiftService>().refreshShiftById("sh1"));
    // The quote of a new sale: nothing paid yet, the whole total due.
    QJsonObject quote = savedOrder();
    quote["paidAmount"] = 0;
    quote["balanceAmount"] = 1250;
    app.transport.on("POST", "orders/quote", FakeReply::ok(quote));
    // Each order posted gets this same answer, so the tests tell sales apart by counting POST
    // calls, not by order id.
    app.transport.on("POST", "orders", FakeReply::ok(savedOrder()));
    app.transport.on("GET", "orders/active", FakeReply::ok(QJsonArray{}));
    app.transport.on("GET", "tables", FakeReply::ok(QJsonArray{}));
    app.transport.on("GET", "tables/sections", FakeReply::ok(QJsonArray{}));
  }
  void TearDown() override { PrintImageCache::clear(); }

  // Replaces the stored default printer with one on loopback. The port decides the outcome: that
  // of a live FakePrinter takes the job, a closed one makes the connection fail.
  static void useNetworkPrinter(int port) {
    DB::main().put("defaultPrinter", QVariantMap{{"name", "Counter"},
                                                 {"connectionType", "network"},
                                                 {"address", "127.0.0.1"},
                                                 {"port", port}});
  }

  // Opens a checkout over one line of 12.50, cash received 20, print on.
  CheckoutController* open() {
    CheckoutInputs in;
    OrderItemModel line;
    line.id = "l1";
    line.name = "Latte";
    line.productId = "p1";
    line.variantId = "p1-Regular";
    line.quantity = 1;
    line.price = 1250;
    in.items = {line};
    // Detached, not awaited: the dialog stays open until the test itself completes the checkout
    // through the controller.
    openCheckoutDialog(app.services, in, [this] { completed = true; }).detach();
    // The controller is reached as the view would reach it, through the "checkout" property of the
    // dialog. Row 0 is the oldest open dialog, so no other may be open when this is called.
    auto* c = qobject_cast<CheckoutController*>(qvariant_cast<QObject*>(app.ui.dialogModel()
                                                                            ->data(app.ui.dialogModel()->index(0),
                                                                                   DialogStackModel::PropertiesRole)
                                                                            .toMap()
                                                                            .value("checkout")));
    EXPECT_TRUE(c);
    // Runs the event loop for up to 5 seconds until the controller reports ready; the amount is
    // entered only after that.
    EXPECT_TRUE(spinUntil([&] { return c && c->ready(); }, 5000));
    // Entered in whole currency units, unlike the model's hundredths: 20.00 against 12.50 covers
    // the total with 7.50 over.
    c->setAmount("20");
    c->setPrintReceipt(true);
    return c;
  }
};

// Both rounds share one printer and one transport, so jobs and orders are compared with the counts
// taken at the start of the round, not with fixed numbers.
TEST_F(TillPrintingTest, TheReceiptArrivesOnceWithTheDrawerPulseTheSettingsAskFor) {
  FakePrinter printer;
  useNetworkPrinter(printer.port());
  for (const bool drawer : {true, false}) {
    SCOPED_TRACE(drawer ? "drawer on" : "drawer off");
    // Saved before the checkout opens, so the whole sale runs under this round's setting.
    PrintDB::saveOpenDrawerAfterPrint(drawer);
    completed = false;
    const int jobsBefore = int(printer.jobs().size());
    const int ordersBefore = app.transport.count("POST", "orders");
    CheckoutController* checkout = open();
    await(checkout->completeCheckout(true));
    EXPECT_TRUE(completed);
    EXPECT_EQ(app.ui.dialogCount(), 0);
    EXPECT_EQ(app.ui.toastMessage(), "Checkout completed. You can find it in Paid Orders.");
    EXPECT_FALSE(app.ui.toastIsError());
    EXPECT_EQ(app.transport.count("POST", "orders"), ordersBefore + 1);
    // The job travels over a socket and may reach the printer after the checkout has finished,
    // hence the wait.
    ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == jobsBefore + 1; }, 10000));
    // The wait above ends as soon as the first job is in. These 200 ms give a second copy time to
    // show up before the count is checked again.
    spinFor(200);
    ASSERT_EQ(printer.jobs().size(), jobsBefore + 1);  // one receipt, no second copy
    // Reads the raw job back into texts, cuts and pulses. No unknown command and no truncation
    // means the checks below rest on the whole job.
    const EscPosReading reading = readEscPos(printer.jobs().last());
    EXPECT_TRUE(reading.unknownCommands.isEmpty());
    EXPECT_FALSE(reading.truncated);
    EXPECT_EQ(reading.cuts, 1);
    EXPECT_EQ(reading.drawerPulses, drawer ? 1 : 0);
    // filter() matches substrings, so the bill number may stand inside a longer printed line.
    EXPECT_FALSE(reading.texts().filter("INV-7").isEmpty()) << reading.texts().join('|').toStdString();
    EXPECT_FALSE(reading.texts().filter("Latte").isEmpty());
  }
}

TEST_F(TillPrintingTest, APrinterFailureOrNoPrinterIsAWarningAfterTheSave) {
  quint16 closedPort = 0;
  {
    FakePrinter gone;  // its port is closed once it goes away
    closedPort = quint16(gone.port());
  }
  // One way for printing to fail: configure sets up the printer before the checkout, and
  // toastStart is the beginning of the notice expected after it.
  struct Case {
    const char* name;
    std::function<void()> configure;
    QString toastStart;
  };
  const Case cases[] = {
      {"no printer", [] { DB::main().remove("defaultPrinter"); },
       "Checkout completed. Receipt printing failed: No receipt printer is set up."},
      {"unreachable printer", [&] { useNetworkPrinter(closedPort); },
       "Checkout completed. Receipt printing failed: Unable to connect to network printer 127.0.0.1:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.configure();
    completed = false;
    const int ordersBefore = app.transport.count("POST", "orders");
    CheckoutController* checkout = open();
    // Allows 30 seconds, since the unreachable case has a failed connection to get through before
    // the checkout ends.
    await(checkout->completeCheckout(true), 30000);
    // The sale is recorded once: the cart is cleared and the dialog is gone, so nobody pays twice.
    EXPECT_TRUE(completed);
    EXPECT_EQ(app.ui.dialogCount(), 0);
    EXPECT_EQ(app.transport.count("POST", "orders"), ordersBefore + 1);
    // Only the start is compared, because the message goes on with a port that changes from run to
    // run.
    EXPECT_TRUE(app.ui.toastMessage().startsWith(c.toastStart)) << app.ui.toastMessage().toStdString();
    // A warning and not an error, as the sale itself went through.
    EXPECT_EQ(app.ui.toastKind(), NoticeKind::Warning);
  }
}

TEST_F(TillPrintingTest, TheShiftReportAndTheDrawerButtonPrintOnTheDefaultPrinter) {
  FakePrinter printer;
  useNetworkPrinter(printer.port());

  ShiftModel shift;
  shift.id = "sh1-abcdefgh";
  shift.staffName = "Chloe";
  // Hundredths again: 50.00 in the drawer at opening and 120.00 sold.
  shift.openingCash = 5000;
  shift.totalSales = 12000;
  ShiftSummaryController summary;
  summary.setServices(&app.services);
  summary.setShiftModel(shift);
  await(summary.printTask());
  EXPECT_EQ(app.ui.toastMessage(), "Shift report sent to printer");
  EXPECT_FALSE(app.ui.toastIsError());
  ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == 1; }, 10000));
  const EscPosReading slip = readEscPos(printer.jobs().first());
  EXPECT_TRUE(slip.texts().contains("SHIFT REPORT")) << slip.texts().join('|').toStdString();
  EXPECT_FALSE(slip.texts().filter("Opening Cash").isEmpty());
  // The slip carries no pulse of its own, so the one found below can only come from the Drawer
  // button.
  EXPECT_EQ(slip.drawerPulses, 0);

  TopHeaderController header;
  header.setServices(&app.services);
  header.openDrawer();
  // openDrawer() is not awaited here, so the arrival of a second job is what shows that it ran.
  ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == 2; }, 10000));
  const EscPosReading pulse = readEscPos(printer.jobs().last());
  EXPECT_EQ(pulse.drawerPulses, 1);
  // A pulse without text: the button opens the drawer and prints nothing.
  EXPECT_TRUE(pulse.texts().isEmpty());

  // A printer nobody answers at: the slip's failure is said, never "sent".
  DB::main().put("defaultPrinter", QVariantMap{{"name", "Counter"}, {"connectionType", "network"},
                                               {"address", "127.0.0.1"}, {"port", 1}});
  await(summary.printTask(), 30000);
  EXPECT_TRUE(app.ui.toastIsError());
  EXPECT_TRUE(app.ui.toastMessage().startsWith("Printing failed: Unable to connect to network printer"))
      << app.ui.toastMessage().toStdString();
  // The busy flag is down again after a failure too, not just after a printed slip.
  EXPECT_FALSE(summary.printing());
}

}  // namespace
}  // namespace rv
