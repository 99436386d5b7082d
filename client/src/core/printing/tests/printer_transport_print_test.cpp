// The transport against a fake printer on loopback: what arrives, in which
// order, and how each failure is reported.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

#include "configs/print_configs.h"
#include "fake_printer.h"
#include "printing/printer_service.h"
#include "test_support.h"

namespace rv {
namespace {

using test::await;
using test::spinUntil;

PrinterDevice networkPrinter(int port, const QString& host = QStringLiteral("127.0.0.1")) {
  PrinterDevice d;
  d.name = QStringLiteral("Counter");
  d.address = host;
  d.connection = PrinterConnection::network;
  d.port = port;
  return d;
}

// A port with nothing listening on it.
int closedPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  // Read before close(), because serverPort() returns 0 once the server has stopped listening.
  const int port = s.serverPort();
  s.close();
  return port;
}

// Runs the task to its end and hands back a copy of the exception, so a caller can check message
// and flags in ordinary expectations. A class derived from E is caught too and returned as its E
// part. Another exception type passes through and fails the test, and a task that succeeds reaches
// the throw at the bottom.
template <class E>
E failureOf(Task<void> task) {
  try {
    await(std::move(task));
  } catch (const E& e) {
    return e;
  }
  throw std::runtime_error("the print did not fail as expected");
}

TEST(PrinterTransport, NetworkPrintDeliversTheWholeStreamToTheConfiguredPort) {
  test::FakePrinter printer;
  // Large enough to need many network packets, so a stream that was cut short or reordered would
  // differ from the original in the comparison below.
  QByteArray big(300000, 'x');
  big[0] = 0x1B;
  PrinterService service;
  await(service.printUSB(big, networkPrinter(printer.port())));
  await(service.printNetwork("second", QStringLiteral("127.0.0.1"), printer.port()));
  ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == 2; }));
  EXPECT_EQ(printer.jobs()[0], big);
  EXPECT_EQ(printer.jobs()[1], "second");
  // The count is static, shared by every PrinterService in the process, so it must return to zero
  // once both writes are over.
  EXPECT_EQ(PrinterService::pendingWriteCount(), 0);
}

TEST(PrinterTransport, RefusedConnectionSaysNothingWasWritten) {
  const int port = closedPort();
  PrinterService service;
  // The three calls are made while this list is built, before the first one is awaited. They name
  // the same host, and every entry point has to report the refusal with the same text and the same
  // flag.
  for (auto task : {service.printChecked("ticket", networkPrinter(port)),
                    service.printNetwork("ticket", QStringLiteral("127.0.0.1"), port),
                    service.printUSB("receipt", networkPrinter(port))}) {
    const auto e = failureOf<PrinterWriteException>(task);
    EXPECT_EQ(e.message(), QStringLiteral("Unable to connect to network printer 127.0.0.1:%1").arg(port));
    EXPECT_FALSE(e.bytesMayHaveBeenWritten());
  }
  // The failed writes left nothing behind: the next print to that key runs.
  test::FakePrinter printer;
  await(service.printNetwork("after", QStringLiteral("127.0.0.1"), printer.port()));
  EXPECT_EQ(PrinterService::pendingWriteCount(), 0);
}

TEST(PrinterTransport, PrinterThatStopsReadingFailsWithBytesMayHaveBeenWritten) {
  test::FakePrinter printer;
  printer.setStalled(true);
  PrinterService service;
  // 64 MiB is far more than the socket buffers take, so the write cannot complete while the
  // printer does not read. The connection itself succeeded and part of the data may be out, which
  // is why the flag is true here and false for a refused connection.
  const auto e = failureOf<PrinterWriteException>(
      service.printChecked(QByteArray(64 * 1024 * 1024, 'x'), networkPrinter(printer.port())));
  EXPECT_EQ(e.message(), QStringLiteral("Network printer connection failed while sending the ticket"));
  EXPECT_TRUE(e.bytesMayHaveBeenWritten());
}

TEST(PrinterTransport, OnePrinterPrintsInRequestOrderWhileOthersRunAlongside) {
  test::FakePrinter kitchen;
  test::FakePrinter bar;
  // Set before the first print starts, so that the 32 MiB job cannot drain into the buffers and
  // stays unfinished, holding its key, until the stall is lifted below.
  kitchen.setStalled(true);
  PrinterService service;
  // A receipt on port 9100's stand-in and a ticket on another port of the same
  // host share one key: the second waits for the first.
  PrinterDevice receiptPrinter = networkPrinter(kitchen.port());
  Task<void> first = service.printUSB(QByteArray(32 * 1024 * 1024, 'a'), receiptPrinter);
  Task<void> second = service.printNetwork("second", QStringLiteral("127.0.0.1"), bar.port());
  Task<void> third = service.printNetwork("third", QStringLiteral("localhost"), bar.port());
  ASSERT_TRUE(spinUntil([&] { return kitchen.connectionsSeen() == 1; }));
  // "localhost" is another key: it is not held up by the stalled printer.
  ASSERT_TRUE(spinUntil([&] { return third.isDone(); }));
  EXPECT_FALSE(second.isDone());
  // The one connection belongs to the third job. The second is not just unfinished: it has not
  // even connected to its idle printer.
  EXPECT_EQ(bar.connectionsSeen(), 1);
  kitchen.setStalled(false);
  await(first);
  await(second);
  ASSERT_TRUE(spinUntil([&] { return bar.jobs().size() == 2; }));
  // The third job was requested last but comes first, as its key was free; the second follows once
  // the first has let go of 127.0.0.1.
  EXPECT_EQ(bar.jobs()[0], "third");
  EXPECT_EQ(bar.jobs()[1], "second");
}

TEST(PrinterTransport, FailedWriteDoesNotFailTheOneQueuedBehindIt) {
  const int port = closedPort();
  PrinterService service;
  // Not awaited yet: the second print has to be requested while this one may still hold the key.
  // If the failure were handed down the queue, awaiting the second would throw.
  Task<void> failing = service.printNetwork("one", QStringLiteral("127.0.0.1"), port);
  test::FakePrinter printer;
  // Same key ("NETWORK:127.0.0.1"), another port.
  Task<void> next = service.printNetwork("two", QStringLiteral("127.0.0.1"), printer.port());
  EXPECT_THROW(await(failing), PrinterWriteException);
  await(next);
  ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == 1; }));
}

TEST(PrinterTransport, NetworkPrinterKeepsThePortOfItsSettings) {
  test::TempAppData data;
  const QVariantMap stored{
      {"name", "Kitchen"}, {"connectionType", "network"}, {"address", " 10.0.0.5 "}, {"port", 9101}};
  const auto device = PrintConfigs::printerDeviceFromMap(stored);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->port, 9101);
  EXPECT_EQ(printerKey(*device), "NETWORK:10.0.0.5");
  QVariantMap noPort = stored;
  noPort.remove("port");
  // A missing port and a port that is not a number both still give a device, with the port left
  // unset.
  EXPECT_FALSE(PrintConfigs::printerDeviceFromMap(noPort)->port);
  noPort.insert("port", "not a port");
  EXPECT_FALSE(PrintConfigs::printerDeviceFromMap(noPort)->port);

  // An address saved with its port, before the forms refused one: that host on that port,
  // under the host's key. A port that is not one stays in the address.
  struct Case {
    const char* address;
    const char* host;
    // Empty when no port was split off, in which case host repeats the whole address.
    std::optional<int> port;
  };
  // The bare fe80::1 must not be read as host "fe80:" with port 1, so an IPv6 address needs
  // brackets before a port is split off, and the brackets are then dropped. 91o1 holds a letter,
  // and 0 and 65536 lie just outside 1 to 65535, so these addresses stay whole.
  const Case cases[] = {{"10.0.0.5:9101", "10.0.0.5", 9101},       {" printer.local:21427 ", "printer.local", 21427},
                        {"[fe80::1]:9101", "fe80::1", 9101},       {"fe80::1", "fe80::1", std::nullopt},
                        {"10.0.0.5:91o1", "10.0.0.5:91o1", std::nullopt}, {"10.0.0.5:0", "10.0.0.5:0", std::nullopt},
                        {"10.0.0.5:65536", "10.0.0.5:65536", std::nullopt}};
  for (const Case& c : cases) {
    // The map has no "port" entry, so a port in the result can have come from the address alone.
    const auto d = PrintConfigs::printerDeviceFromMap(
        QVariantMap{{"name", "Front"}, {"connectionType", "network"}, {"address", c.address}});
    ASSERT_TRUE(d) << c.address;
    EXPECT_EQ(d->address, c.host) << c.address;
    EXPECT_EQ(d->port, c.port) << c.address;
  }
  EXPECT_EQ(printerKey(*PrintConfigs::printerDeviceFromMap(QVariantMap{
                {"name", "Front"}, {"connectionType", "network"}, {"address", "10.0.0.5:9101"}})),
            "NETWORK:10.0.0.5");
  // A Bluetooth address is colons and hex pairs, never a host and a port.
  EXPECT_EQ(PrintConfigs::printerDeviceFromMap(
                QVariantMap{{"name", "Pocket"}, {"connectionType", "ble"}, {"address", "AA:BB"}})->address,
            "AA:BB");
}

TEST(PrinterTransport, DeviceFailuresThatNeedNoHardware) {
  PrinterService service;
  PrinterDevice usb;
  // Blanks count as no name, and the address set below does not make up for it.
  usb.name = QStringLiteral("   ");
  usb.address = QStringLiteral("usb-1");
  usb.connection = PrinterConnection::usb;
  for (auto task : {service.printUSB("x", usb), service.printChecked("x", usb)})
    EXPECT_EQ(failureOf<PrinterError>(task).message(),
              QStringLiteral("The receipt printer has no installed Windows printer chosen."));

  PrinterDevice ble;
  ble.name = QStringLiteral("Mini");
  ble.connection = PrinterConnection::ble;
  EXPECT_EQ(failureOf<PrinterError>(service.printUSB("x", ble)).message(),
            QStringLiteral("Bluetooth printer \"Mini\" has no address. Re-scan and re-select it in Settings."));
  // The same device fails differently here: printUSB names the printer and its missing address,
  // while printChecked throws the write exception, whose flag tells the caller that nothing was
  // sent.
  const auto checked = failureOf<PrinterWriteException>(service.printChecked("x", ble));
  EXPECT_EQ(checked.message(), QStringLiteral("Pair the Bluetooth printer before printing"));
  EXPECT_FALSE(checked.bytesMayHaveBeenWritten());

  // A network device passes through with its address and port unchanged.
  const PrinterDevice same = await(service.resolveUsbPrinter(networkPrinter(9100)));
  EXPECT_EQ(same.address, "127.0.0.1");
  EXPECT_EQ(same.port, 9100);
  // No adapter here or one that is off: a scan is not offered, and nothing fails.
  const auto bluetooth = BluetoothService::checkBluetoothAvailability();
  if (!bluetooth.available) EXPECT_TRUE(bluetooth.issue.has_value());
}

TEST(PrinterTransport, UnknownQueueIsReportedWithNothingWritten) {
  PrinterService service;
  PrinterDevice queue;
  // The name is not blank, so this gets past the check for a chosen printer and fails when the
  // queue is opened.
  queue.name = QStringLiteral("ravelto-no-such-queue");
  queue.address = QStringLiteral("ravelto-no-such-queue");
  queue.connection = PrinterConnection::usb;
  for (auto task : {service.printChecked("x", queue), service.printUSB("x", queue)}) {
    const auto e = failureOf<PrinterWriteException>(task);
    EXPECT_EQ(e.message(), QStringLiteral("Unable to open the Windows printer queue"));
    EXPECT_FALSE(e.bytesMayHaveBeenWritten());
  }
}

// A raw queue whose device is a file, where a CUPS daemon runs and lets us add one.
TEST(PrinterTransport, CupsRawQueueReceivesTheExactBytes) {
  const QString lpadmin = QStandardPaths::findExecutable(QStringLiteral("lpadmin"));
  const QString lpstat = QStandardPaths::findExecutable(QStringLiteral("lpstat"));
  if (lpadmin.isEmpty() || lpstat.isEmpty() || !QFileInfo::exists(QStringLiteral("/run/cups/cups.sock")))
    GTEST_SKIP() << "No CUPS daemon runs here (lpstat -r fails); the raw queue path is covered where one does.";
  test::TempAppData data;
  const QString out = data.file(QStringLiteral("queue.out"));
  // The process id keeps two test runs on one machine from using the same queue.
  const QString name = QStringLiteral("ravelto-test-%1").arg(QCoreApplication::applicationPid());
  // -E after -p enables the queue and lets it accept jobs; -v names the output file as its device.
  // A non-zero result covers a refusal as well as a failure to start lpadmin, and both skip the
  // test.
  if (QProcess::execute(lpadmin, {"-p", name, "-E", "-v", "file://" + out, "-m", "raw"}) != 0)
    GTEST_SKIP() << "This CUPS daemon does not allow file devices (FileDevice No in cups-files.conf).";
  PrinterDevice queue;
  queue.name = name;
  queue.address = name;
  PrinterService service;
  // Control bytes stand on both sides of the text, so a queue that converted its input instead of
  // passing it on would change them.
  const QByteArray bytes = QByteArray::fromHex("1b4501") + "Ticket\n" + QByteArray::fromHex("1d5630");
  await(service.printChecked(bytes, queue));
  // The print task can end before the daemon has written the file, so the test waits for the full
  // size before it reads and compares.
  EXPECT_TRUE(spinUntil([&] { return QFileInfo(out).size() == bytes.size(); }, 20000));
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bytes);
  QProcess::execute(lpadmin, {"-x", name});
}

}  // namespace
}  // namespace rv
