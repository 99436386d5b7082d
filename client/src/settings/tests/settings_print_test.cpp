// The settings page's test print and drawer pulse reach the printer chosen in
// the picker: a network printer of our own on loopback receives the bytes,
// which are read back as ESC/POS (text, rule, cut; the drawer pulse alone).
// A printer that refuses the connection gives the red message, and a sale's
// receipt goes to the same chosen printer.
#include <gtest/gtest.h>

#include <QTcpServer>

#include "configs/print_configs.h"
#include "db/main_db.h"
#include "printing/printer_service.h"
#include "models/order.h"
#include "services/receipt_printing.h"
#include "settings/print_settings.h"
#include "fake_printer.h"
#include "fake_transport.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace settings_print_cases {

// Chooses a network printer at 127.0.0.1 with the picker, as a person does;
// the port of the fake printer travels in the saved record.
void chooseLoopbackPrinter(int port) {
  PrintConfigs::setPrinterList({QVariantMap{{"name", "Front"}, {"port", port}}});
  PrinterPickerController picker(true);
  picker.saveNetwork("Front", "127.0.0.1");
}

TEST(SettingsTestPrint, TestReceiptAndDrawerPulseReachTheChosenPrinter) {
  TempAppData data;
  FakeAppServices app;
  FakePrinter printer;
  chooseLoopbackPrinter(printer.port());
  DB::main().put("paperSize", "80mm");
  PrintSettingsController ctl;
  ctl.setServices(&app.services);
  ASSERT_TRUE(ctl.printerChosen());

  await(ctl.test(false));
  ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == 1; }, 60000));
  const EscPosReading receipt = readEscPos(printer.jobs()[0]);
  QStringList printed = receipt.texts();
  printed.removeAll(QString());  // the feed's blank lines
  EXPECT_EQ(printed, (QStringList{"Ravelto test receipt", QString(48, u'-'), "Your printer is ready."}));
  EXPECT_EQ(receipt.cuts, 1);
  EXPECT_EQ(receipt.drawerPulses, 0);
  EXPECT_TRUE(receipt.unknownCommands.isEmpty());
  EXPECT_EQ(app.ui.toastMessage(), "Test receipt sent to printer");
  EXPECT_FALSE(ctl.printing());

  await(ctl.test(true));
  ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == 2; }, 60000));
  const EscPosReading pulse = readEscPos(printer.jobs()[1]);
  EXPECT_EQ(pulse.drawerPulses, 1);
  EXPECT_TRUE(pulse.texts().isEmpty());
  EXPECT_EQ(pulse.cuts, 0);
  EXPECT_EQ(app.ui.toastMessage(), "Test pulse sent to the cash drawer");
}

TEST(SettingsTestPrint, ASaleReceiptPrintsOnTheChosenPrinterWithTheDrawerPulseWhenAsked) {
  TempAppData data;
  FakeAppServices app;
  FakePrinter printer;
  chooseLoopbackPrinter(printer.port());
  PrintSettingsController settings;
  settings.setServices(&app.services);
  settings.setOpenDrawerAfterPrint(true);

  OrderModel sale;
  sale.id = "o-1";
  sale.billNo = "B-101";
  sale.createdAt = QDateTime(QDate(2026, 3, 5), QTime(14, 7));
  OrderItemModel tea;
  tea.name = "Karak Tea";
  tea.price = 300;
  tea.quantity = 2;
  tea.lineTotal = 600;
  tea.serverTotalAmount = 600;
  sale.items = {tea};
  sale.serverSubtotal = 600;
  sale.hasServerSubtotal = true;
  sale.serverGrandTotal = 600;
  sale.hasServerGrandTotal = true;
  const std::optional<QString> failure = await(ReceiptPrinting().printOrderReceipt(sale));
  EXPECT_FALSE(failure) << failure.value_or(QString()).toStdString();
  ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == 1; }, 60000));
  const EscPosReading receipt = readEscPos(printer.jobs()[0]);
  EXPECT_TRUE(receipt.texts().join("\n").contains("Karak Tea"));
  EXPECT_EQ(receipt.drawerPulses, 1);
  EXPECT_EQ(receipt.cuts, 1);
}

TEST(SettingsTestPrint, AnUnreachablePrinterGivesTheRedMessageAndChangesNothing) {
  TempAppData data;
  FakeAppServices app;
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const int port = closed.serverPort();
  closed.close();  // nothing listens there now
  chooseLoopbackPrinter(port);
  const QVariant before = *PrintDB::getDefaultPrinter();
  PrintSettingsController ctl;
  ctl.setServices(&app.services);
  await(ctl.test(true));
  EXPECT_TRUE(app.ui.toastIsError());
  EXPECT_EQ(app.ui.toastMessage(), "Unable to open the drawer. Check the printer connection and try again.");
  await(ctl.test(false));
  EXPECT_EQ(app.ui.toastMessage(), "Unable to print. Check the printer connection and try again.");
  EXPECT_FALSE(ctl.printing());
  EXPECT_FALSE(ctl.pulsing());
  EXPECT_EQ(*PrintDB::getDefaultPrinter(), before);
}

// A network receipt printer saved before the picker refused an address with a port
// ("127.0.0.1:21427", as the picker stored it then): a sale's receipt and the test print
// reach that host on that port. An address whose port is not a number is refused by name
// before anything is sent, and the checkout's warning says what to change.
TEST(SettingsTestPrint, APrinterSavedWithAPortInItsAddressPrintsThere) {
  TempAppData data;
  FakeAppServices app;
  FakePrinter printer;
  auto saveOldPrinter = [](const QString& address) {
    PrintConfigs::setPrinterList({QVariantMap{{"name", "Front"}, {"connectionType", "network"}, {"address", address},
                                              {"ipAddress", address}, {"macAddress", ""}, {"deviceId", ""},
                                              {"isEnabled", true}, {"addedDate", qlonglong(1700000000000)}}});
    PrintDB::saveDefaultPrinter("Front", "NETWORK", address, std::nullopt, std::nullopt);
  };
  OrderModel sale;
  sale.id = "o-1";
  sale.billNo = "B-102";
  sale.createdAt = QDateTime(QDate(2026, 3, 5), QTime(14, 7));
  OrderItemModel tea;
  tea.name = "Karak Tea";
  tea.price = 300;
  tea.quantity = 1;
  tea.lineTotal = 300;
  tea.serverTotalAmount = 300;
  sale.items = {tea};
  sale.serverSubtotal = 300;
  sale.hasServerSubtotal = true;
  sale.serverGrandTotal = 300;
  sale.hasServerGrandTotal = true;

  const QString withPort = "127.0.0.1:" + QString::number(printer.port());
  saveOldPrinter(withPort);
  const std::optional<QString> failure = await(ReceiptPrinting().printOrderReceipt(sale));
  EXPECT_FALSE(failure) << failure.value_or(QString()).toStdString();
  ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == 1; }, 60000));
  EXPECT_TRUE(readEscPos(printer.jobs()[0]).texts().join("\n").contains("Karak Tea"));
  PrintSettingsController settings;
  settings.setServices(&app.services);
  await(settings.test(false));
  ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == 2; }, 60000));
  EXPECT_EQ(app.ui.toastMessage(), "Test receipt sent to printer");
  EXPECT_EQ(PrintDB::getDefaultPrinter()->toMap().value("address").toString(), withPort);  // stored as it was

  for (const QString& address : {QString("127.0.0.1:9l00"), QString("127.0.0.1:"), QString("127.0.0.1:70000")}) {
    SCOPED_TRACE(address.toStdString());
    saveOldPrinter(address);
    const int seen = printer.connectionsSeen();
    const std::optional<QString> refused = await(ReceiptPrinting().printOrderReceipt(sale));
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, "The printer \"Front\" has the address \"" + address +
                            "\", whose port is not a number from 1 to 65535. Choose it again in Print Settings with "
                            "its address alone: receipts print on port 9100.");
    EXPECT_EQ(printer.connectionsSeen(), seen);
  }
}

}  // namespace settings_print_cases
