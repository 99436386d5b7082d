// The kitchen print worker against a scripted print-job queue and the fake
// printer: claim, print, report; a printer that fails; a send that outlives
// its limit; reports the server did not take; hand-backs on sign-out.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "configs/print_configs.h"
#include "db/main_db.h"
#include "fake_printer.h"
#include "fake_transport.h"
#include "kitchen/kot_print_worker.h"
#include "printing/printer_service.h"
#include "test_support.h"
#include "utils/debug_log.h"

namespace rv {
namespace {

using test::await;
using test::FakeReply;
using test::readEscPos;

// The lease token is derived from the id, so "j1" carries "lease-j1". A test can therefore work
// out which token a report has to hand back. The ticket may stay empty where only the outcome of
// the send matters.
QJsonObject job(const QString& id, QJsonObject printer, QJsonObject ticket = {}) {
  return {{"id", id},           {"leaseToken", "lease-" + id},
          {"kind", "new"},      {"createdAt", "2025-03-05T10:07:00Z"},
          {"printer", printer}, {"ticket", ticket}};
}

// Tests that need a real print pass the fake printer's port. The others pass 9, because their job
// ends before a connection matters: the sender is replaced, the binding is refused or the staff
// member is gone.
QJsonObject kitchenPrinter(int port) {
  return {
      {"id", "kp1"},      {"name", "Grill"}, {"connectionType", "network"}, {"address", "127.0.0.1"}, {"port", port},
      {"paperWidth", 80}, {"copies", 1}};
}

// Both variants are signed in and hold one allowed permission. With canPrint false only
// "kot.print" is missing, so a worker that stays idle does so for lack of the permission and not
// for lack of a user.
AppUser staffWith(const QString& id, bool canPrint) {
  AppUser u;
  u.id = id;
  u.name = "Chloe";
  u.permissions = {UserPermission{canPrint ? "kot.print" : "orders.read", "allow"}};
  return u;
}

// Member order matters here. worker_ keeps using transport_ and reads staff_ through its callback,
// so it is declared last and destroyed first. Because the callback reads staff_ on each call, a
// test can assign a new user after the worker is built and the worker sees it.
class KotWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The licence and device ids come before the binding below because bindings belong to the
    // terminal they name. Under another device id the list of bindings is empty.
    DB::configs().put("license_id", "1001");
    DB::configs().put("license_device_id", "till-1");
    PrintConfigs::setPrinterList(
        {QVariantMap{
             {"name", "Local net"}, {"connectionType", "network"}, {"address", "10.9.9.9"}, {"isEnabled", true}},
         QVariantMap{{"name", "Local usb"}, {"connectionType", "usb"}, {"address", "usb-1"}, {"isEnabled", true}}});
    KotLocalPrinters::bind("kp1", QString("Local net"));
    // With the timer off, a tick comes only from start(), so the tests can count requests tick by
    // tick.
    worker_.setTimerEnabled(false);
  }

  // One tick from start to its end.
  void runTick() {
    // Waits for the tick to end and also for the transport to have nothing pending, so that
    // requests and stored state can be checked straight after the call.
    worker_.start();  // ticks at once
    ASSERT_TRUE(test::spinUntil([&] { return !worker_.tickInProgress() && transport_.pending() == 0; }));
    worker_.stop();
  }
  // Gives an empty object when no report was sent. A check on its status then compares with an
  // empty string and fails with a readable message.
  QJsonObject lastReport(const QString& jobId) {
    const auto body = transport_.lastBody("POST", "kot/jobs/" + jobId + "/complete");
    return body ? body->toObject() : QJsonObject();
  }

  test::TempAppData data_;
  test::FakeTransport transport_;
  std::optional<AppUser> staff_ = staffWith("s1", true);
  KotPrintWorker worker_{transport_, [this] { return staff_; }};
};

TEST_F(KotWorkerTest, ClaimsPrintsAndReportsPrinted) {
  test::FakePrinter printer;
  transport_.on(
      "POST", "kot/jobs/claim",
      FakeReply::ok(QJsonArray{
          job("j1", kitchenPrinter(printer.port()),
              {{"orderNumber", 42}, {"items", QJsonArray{QJsonObject{{"productName", "Burger"}, {"quantity", 2}}}}})}));
  transport_.on("POST", "kot/jobs/j1/complete", FakeReply::ok(QJsonObject{{"id", "j1"}, {"status", "printed"}}));
  worker_.start();
  // The report is sent and its answer taken in.
  ASSERT_TRUE(test::spinUntil(
      [&] { return transport_.count("POST", "kot/jobs/j1/complete") == 1 && !worker_.tickInProgress(); }));
  worker_.stop();

  const QJsonObject claim = transport_.lastBody("POST", "kot/jobs/claim")->toObject();
  // The claim names just the kitchen printers bound on this terminal, here the single one from
  // SetUp.
  EXPECT_EQ(claim.value("printerIds").toArray(), QJsonArray{"kp1"});
  EXPECT_EQ(claim.value("limit").toInt(), 1);
  const QString workerId = claim.value("workerId").toString();
  // The worker id is not known beforehand, so only its length is checked. The value read from the
  // claim must then come back unchanged in the report.
  EXPECT_EQ(workerId.size(), 26);
  // Compares the whole object, so an extra key in a successful report, such as an error, would
  // fail here too.
  EXPECT_EQ(lastReport("j1"), (QJsonObject{{"workerId", workerId}, {"leaseToken", "lease-j1"}, {"status", "printed"}}));
  // A report is stored until the server has dealt with it. After an accepted one nothing may be
  // left over to resend.
  EXPECT_FALSE(DB::main().has(KotPrintWorker::pendingKey()));
  // The kitchen configuration's address and port won over the local printer's address.
  ASSERT_TRUE(test::spinUntil([&] { return printer.jobs().size() == 1; }));
  const QStringList texts = readEscPos(printer.jobs().first()).texts();
  EXPECT_TRUE(texts.contains("KITCHEN TICKET"));
  EXPECT_TRUE(texts.contains("Order: 42"));
  EXPECT_TRUE(texts.contains("2 x Burger"));
  EXPECT_TRUE(texts.filter("j1").isEmpty()) << "the job's id is not the kitchen's";
}

TEST_F(KotWorkerTest, OutcomesOfJobsThatDidNotPrint) {
  // A null sender means that the worker keeps the one it already has. The status and error are
  // what the report to the server must carry.
  struct Case {
    const char* name;
    std::function<void(QJsonObject& printer)> setUp;
    KotPrintWorker::Sender sender;
    QString status;
    QString error;
  };
  // The flag says whether any bytes had gone out, and it decides the reported status: false gives
  // "failed", true gives "unknown", since part of the ticket may be on paper. The inner lambda has
  // no co_await or co_return, so it is no coroutine and throws at the call itself, before a Task
  // exists.
  auto failing = [](bool written) -> KotPrintWorker::Sender {
    return [written](QByteArray, PrinterDevice, int) -> Task<void> {
      throw PrinterWriteException(written ? "cut off" : "refused", written);
    };
  };
  // The order of the rows matters. The two rows with a null sender run with the "cut off" sender
  // still installed, so the pairing message in the third row shows that the binding was refused
  // before anything was sent. There the job asks for a network printer while the bound one is usb.
  const std::vector<Case> cases = {
      {"refused before any byte", [](QJsonObject&) {}, failing(false), "failed", "refused"},
      {"cut off while sending", [](QJsonObject&) {}, failing(true), "unknown", "cut off"},
      {"bound to an installed printer", [](QJsonObject&) { KotLocalPrinters::bind("kp1", QString("Local usb")); },
       nullptr, "failed", "Pair this kitchen printer in Settings"},
      {"binding removed from the list", [](QJsonObject&) { KotLocalPrinters::bind("kp1", QString("Gone")); }, nullptr,
       "failed", "Pair this kitchen printer in Settings"},
  };
  for (const auto& c : cases) {
    // Restores the good binding, since a previous case may have changed it. It has to run before
    // setUp, which may bind again.
    KotLocalPrinters::bind("kp1", QString("Local net"));
    QJsonObject printer = kitchenPrinter(9);
    c.setUp(printer);
    transport_.on("POST", "kot/jobs/claim", FakeReply::ok(QJsonArray{job("j2", printer)}));
    transport_.on("POST", "kot/jobs/j2/complete", FakeReply::ok(QJsonObject{{"id", "j2"}}));
    if (c.sender) worker_.setSender(c.sender);
    runTick();
    // "Gone" is not a local printer: no claim at all.
    if (QString(c.name) == "binding removed from the list") {
      // The previous case cleared the recorded requests, so the zero counts this case alone.
      EXPECT_EQ(transport_.count("POST", "kot/jobs/j2/complete"), 0) << c.name;
      continue;
    }
    const QJsonObject report = lastReport("j2");
    EXPECT_EQ(report.value("status").toString(), c.status) << c.name;
    EXPECT_EQ(report.value("error").toString(), c.error) << c.name;
    // Each case uses job id "j2". Without clearing, a report left from the case before could
    // answer for one that was never sent.
    transport_.clearRequests();
  }
}

TEST_F(KotWorkerTest, SendPastItsLimitIsUnknownAndHoldsThePrinter) {
  // Stands for a send that hangs: the task handed to the worker stays open until complete() is
  // called further down.
  Completer<void> release;
  // A short limit keeps the test quick. The tick ends when the limit passes, although the send
  // itself is still running.
  worker_.setSendLimitMs(200);
  worker_.setSender([&](QByteArray, PrinterDevice, int) { return release.task(); });
  transport_.on("POST", "kot/jobs/claim", FakeReply::ok(QJsonArray{job("j3", kitchenPrinter(9))}));
  transport_.on("POST", "kot/jobs/j3/complete", FakeReply::ok(QJsonObject{{"id", "j3"}}));
  runTick();
  // A send that ran out of time may still print, so it is reported as "unknown" and not as
  // "failed".
  EXPECT_EQ(lastReport("j3").value("status").toString(), "unknown");
  // The send has not ended: the printer is not claimed for again.
  runTick();
  // The count is still 1 after two ticks. The only bound printer is busy with the open send, so
  // there is nothing to claim for.
  EXPECT_EQ(transport_.count("POST", "kot/jobs/claim"), 1);
  release.complete();
  // Lets the event loop run, so that the worker can notice the finished send and free the printer
  // before the next tick.
  test::spinFor(50);
  runTick();
  // With the printer free again, the third tick claims and the count goes from 1 to 2.
  EXPECT_EQ(transport_.count("POST", "kot/jobs/claim"), 2);
}

TEST_F(KotWorkerTest, ReportNotTakenIsSentAgainBeforeAnyClaim) {
  test::FakePrinter printer;
  transport_.on("POST", "kot/jobs/claim", FakeReply::ok(QJsonArray{job("j4", kitchenPrinter(printer.port()))}));
  // The two replies for this route are used in turn: the first report gets no answer, the second
  // is refused with a 409.
  transport_.on("POST", "kot/jobs/j4/complete", FakeReply::noAnswer());
  transport_.on("POST", "kot/jobs/j4/complete",
                FakeReply::error(409, "KOT state changed; refresh and try again", "KOT_STALE_LEASE"));
  runTick();
  // The stored report keeps the outcome "printed", because the ticket did print and only the news
  // of it failed to arrive.
  const QVariantMap pending = DB::main().get(KotPrintWorker::pendingKey()).toMap();
  EXPECT_EQ(pending.value("status").toString(), "printed");
  EXPECT_TRUE(DebugLog::contains("Kitchen print worker: "));
  runTick();
  EXPECT_EQ(transport_.count("POST", "kot/jobs/claim"), 1);  // the resend came first, no claim
  EXPECT_EQ(transport_.count("POST", "kot/jobs/j4/complete"), 2);
  // This is the body of the second post. The resend repeats the stored outcome and does not turn
  // it into "unknown".
  EXPECT_EQ(lastReport("j4").value("status").toString(), "printed");
  EXPECT_FALSE(DB::main().has(KotPrintWorker::pendingKey()));  // a stale lease is dropped
}

TEST_F(KotWorkerTest, SignOutBeforeSendingHandsTheJobBack) {
  // Counts how often the worker asks who is signed in. Calls 1 and 2 get a user, and from call 3
  // on there is none. The limit of 2 is tied to the number of checks the worker makes before it
  // sends, so a new check there would move the moment of sign-out.
  int asked = 0;
  KotPrintWorker worker(transport_, [&]() -> std::optional<AppUser> {
    // Signed in for the start of the tick, then gone.
    return ++asked <= 2 ? std::optional<AppUser>(staffWith("s1", true)) : std::nullopt;
  });
  worker.setTimerEnabled(false);
  transport_.on("POST", "kot/jobs/claim", FakeReply::ok(QJsonArray{job("j5", kitchenPrinter(9))}));
  transport_.on("POST", "kot/jobs/j5/complete", FakeReply::ok(QJsonObject{{"id", "j5"}}));
  worker.start();
  // runTick() drives the fixture's worker, so this local one is waited for by its report.
  ASSERT_TRUE(test::spinUntil([&] { return transport_.count("POST", "kot/jobs/j5/complete") == 1; }));
  // "released" is neither "failed" nor "unknown": the job was claimed but no send was begun, so it
  // is given back.
  EXPECT_EQ(lastReport("j5").value("status").toString(), "released");
  EXPECT_EQ(lastReport("j5").value("error").toString(), "Printing paused after sign out");
}

TEST_F(KotWorkerTest, NoTicksWithoutThePermission) {
  staff_ = staffWith("s2", false);
  // Gives the worker a second reason to contact the server besides the bound printer. Without the
  // permission it must neither claim nor resend, so no request at all may be recorded.
  DB::main().put(KotPrintWorker::pendingKey(), QVariantMap{{"jobId", "j6"}, {"status", "unknown"}});
  runTick();
  EXPECT_TRUE(transport_.requests().isEmpty());
}

TEST_F(KotWorkerTest, TerminalsKeepTheirOwnState) {
  const QString first = KotPrintWorker::pendingKey();
  const QString key = KotReprintIntents::begin("j7");
  // Beginning again for the same job returns the same key, so a repeated attempt keeps its
  // identity.
  EXPECT_EQ(KotReprintIntents::begin("j7"), key);
  // Changing the device id acts like moving to another terminal: the pending key differs, the
  // binding from SetUp is not visible and the same job gets a new reprint key.
  DB::configs().put("license_device_id", "till-2");
  EXPECT_NE(KotPrintWorker::pendingKey(), first);
  EXPECT_TRUE(KotLocalPrinters::bindings().isEmpty());
  EXPECT_NE(KotReprintIntents::begin("j7"), key);
  DB::configs().remove("license_id");
  DB::configs().remove("license_device_id");
  // With both ids removed the scope falls back to fixed words and does not become empty.
  EXPECT_EQ(KotLocalPrinters::scope(), "unactivated:local");
}

TEST(KotTicket, LayoutTable) {
  struct Case {
    const char* name;
    QJsonObject job;
    // Entries in present must equal a whole printed line, while those in absent may not occur even
    // as part of one.
    QStringList present;
    QStringList absent;
    // The expected number of paper cuts, one for each copy.
    int copies = 1;
  };
  const QJsonObject printer{{"id", "kp1"}, {"name", "Grill"}};
  auto withPrinter = [](QJsonObject p, QJsonObject extra) {
    p = QJsonObject(p);
    for (auto it = extra.begin(); it != extra.end(); ++it) p.insert(it.key(), it.value());
    return p;
  };
  // The rows fix the fallbacks. A missing or unlisted kind prints as a new ticket, token 0 still
  // prints, and text of blanks counts as none. A quantity of 2.0 prints as "2", 1.5 stays, a
  // missing one is 0 for an item but 1 for an addon. Copies go from 12 down to 10, and missing
  // means 1. In the last row only the ESC byte is dropped, so "p030" stays as plain text.
  const std::vector<Case> cases = {
      {"new",
       {{"id", "a"}, {"kind", "new"}, {"printer", printer}},
       {"KITCHEN TICKET", "Printer: Grill"},
       {"Ticket:"}},
      {"no kind", {{"id", "a"}, {"printer", printer}}, {"KITCHEN TICKET"}, {}},
      {"unlisted kind", {{"id", "a"}, {"kind", "odd"}}, {"KITCHEN TICKET"}, {}},
      {"reprint", {{"id", "a"}, {"kind", "reprint"}}, {"KITCHEN REPRINT - COPY"}, {}},
      {"cancel", {{"id", "a"}, {"kind", "cancel"}}, {"KITCHEN CANCELLATION"}, {}},
      {"change",
       {{"id", "a"}, {"kind", "change"}, {"ticket", QJsonObject{{"instruction", "Table moved"}}}},
       {"KITCHEN CHANGE", "Change: Table moved"},
       {}},
      {"token 0 and blank notes",
       {{"id", "a"},
        {"ticket", QJsonObject{{"tokenNumber", 0}, {"orderNotes", "   "}, {"orderId", "o-1"}, {"tableId", "t-9"}}}},
       {"Token: 0", "Order: o-1", "Table: t-9"},
       {"Notes:"}},
      {"items",
       {{"id", "a"},
        {"ticket", QJsonObject{{"items",
                                QJsonArray{
                                    QJsonObject{{"productName", "Tea"},
                                                {"quantity", 2.0},
                                                {"variantName", "Large"},
                                                {"itemNotes", " "},
                                                {"addons", QJsonArray{QJsonObject{{"name", "Honey"}}, 5}}},
                                    QJsonObject{{"productName", "Cake"}, {"quantity", 1.5}, {"change", "remove"}},
                                    QJsonObject{{"productName", "Water"}},
                                }}}}},
       {"2 x Tea", "Large", "+ 1 x Honey", "REMOVE 1.5 x Cake", "0 x Water"},
       {}},
      // The order type in the receipt's word; the server's own word never reaches the kitchen.
      {"dine in", {{"id", "a"}, {"ticket", QJsonObject{{"orderType", "in_shop"}}}}, {"Type: DINE-IN"}, {"in_shop"}},
      {"pickup", {{"id", "a"}, {"ticket", QJsonObject{{"orderType", "pickup"}}}}, {"Type: TAKE WAY"}, {"pickup"}},
      {"delivery", {{"id", "a"}, {"ticket", QJsonObject{{"orderType", "delivery"}}}}, {"Type: DELIVERY"}, {}},
      {"no order type", {{"id", "a"}, {"ticket", QJsonObject{{"orderType", " "}}}}, {}, {"Type:"}},
      {"copies missing", {{"id", "a"}, {"printer", printer}}, {}, {}, 1},
      {"copies 12", {{"id", "a"}, {"printer", withPrinter(printer, {{"copies", 12}})}}, {}, {}, 10},
      {"copies 3", {{"id", "a"}, {"printer", withPrinter(printer, {{"copies", 3}})}}, {}, {}, 3},
      {"note with ESC p",
       {{"id", "a"}, {"ticket", QJsonObject{{"orderNotes", "x\x1Bp0\x33\x30"}}}},
       {"Notes: xp030"},
       {}},
  };
  for (const auto& c : cases) {
    const auto reading = readEscPos(buildKotTicket(c.job));
    const QStringList texts = reading.texts();
    for (const QString& line : c.present) EXPECT_TRUE(texts.contains(line)) << c.name << ": " << line.toStdString();
    for (const QString& prefix : c.absent) EXPECT_TRUE(texts.filter(prefix).isEmpty()) << c.name;
    EXPECT_EQ(reading.cuts, c.copies) << c.name;
    // ESC p is the ESC/POS command that opens the cash drawer. A note typed by a user must not be
    // able to trigger it through the ticket.
    EXPECT_EQ(reading.drawerPulses, 0) << c.name;
    EXPECT_TRUE(reading.unknownCommands.isEmpty()) << c.name;
  }
  // The time in local time, 24-hour.
  const QJsonObject timed{{"id", "a"}, {"createdAt", "2025-03-05T14:07:00"}};
  // The timestamp has no zone, so it is read as local time and the result does not depend on where
  // the test runs. The day comes first: 2025-03-05 prints as 05-03-2025.
  EXPECT_TRUE(readEscPos(buildKotTicket(timed)).texts().contains("Time: 05-03-2025 14:07"));
  // 58 mm paper when the kitchen printer says so.
  EXPECT_TRUE(readEscPos(buildKotTicket({{"id", "a"}, {"printer", QJsonObject{{"paperWidth", 58}}}}), 384)
                  .texts()
                  .contains(QString(32, u'-')));
}

TEST(KotTicket, ConnectionTypesAndDevices) {
  // Matching ignores case and surrounding blanks, as " WiFi " shows. Unlisted words such as
  // "serial", and a missing value, fall back to "usb".
  for (const auto& [in, out] : std::vector<std::pair<std::optional<QString>, QString>>{{" WiFi ", "network"},
                                                                                       {"network", "network"},
                                                                                       {"BLE", "bluetooth"},
                                                                                       {"bluetooth", "bluetooth"},
                                                                                       {"system", "system"},
                                                                                       {"usb", "usb"},
                                                                                       {"serial", "usb"},
                                                                                       {std::nullopt, "usb"}})
    EXPECT_EQ(kotConnectionType(in), out);

  test::TempAppData data;
  PrintConfigs::setPrinterList(
      {QVariantMap{{"name", "Net"}, {"connectionType", "network"}, {"address", "10.0.0.2"}},
       QVariantMap{{"name", "Usb"}, {"connectionType", "usb"}, {"address", "u1"}},
       QVariantMap{{"name", "Off"}, {"connectionType", "usb"}, {"address", "u2"}, {"isEnabled", false}}});
  const QJsonObject network{{"name", "Grill"}, {"connectionType", "network"}, {"address", "10.0.0.9"}, {"port", 9101}};
  const auto onNetwork = kotPrinterDevice(network, QString("Net"));
  ASSERT_TRUE(onNetwork);
  EXPECT_EQ(onNetwork->address, "10.0.0.9");
  EXPECT_EQ(onNetwork->port, 9101);
  // A local printer of another connection type is no match, even though it exists in the list.
  EXPECT_FALSE(kotPrinterDevice(network, QString("Usb")));
  EXPECT_FALSE(kotPrinterDevice(network, QString("Off")));
  EXPECT_FALSE(kotPrinterDevice(network, std::nullopt));
  // This job gives no address, so the device takes "u1" from the local entry. For a network job it
  // is the other way round, and the job's address and port win.
  const auto onUsb = kotPrinterDevice(QJsonObject{{"connectionType", "usb"}}, QString("Usb"));
  ASSERT_TRUE(onUsb);
  EXPECT_EQ(onUsb->address, "u1");
}

}  // namespace
}  // namespace rv
