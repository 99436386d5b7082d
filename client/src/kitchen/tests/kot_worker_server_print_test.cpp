// The kitchen print worker against the real server's print-job queue and the
// fake printer: an order's ticket is claimed, printed and reported printed; a
// printer that refuses ends "failed"; a report whose lease is no longer ours
// is dropped and the worker claims again.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "configs/print_configs.h"
#include "db/main_db.h"
#include "fake_printer.h"
#include "posapi/api_reply.h"
#include "kitchen/kot_print_worker.h"
#include "services/auth_repository.h"
#include "services/pos_server_service.h"
#include "services/server_connection.h"
#include "test_support.h"

namespace rv {
namespace {

using test::await;

// Every test gets its own temporary data, server process and connection, and SetUp leaves behind a
// logged-in staff member, an open shift and one product. The tests then configure a kitchen
// printer, open an order and let printThrough work the queue.
class KotWorkerAgainstServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The port has to be set before the login, the first call that needs the server.
    test::useServerPort(shop_.port());
    staffId_ = await(connection_.auth.login("staff-owner", "1111")).staff.id;
    // The order of calls matters: the shift needs the staff id, and openOrder later sends the
    // shift id and the product id.
    shiftId_ = data(await(transport().post("shifts/open", QJsonObject{{"staffId", staffId_}, {"openingCash", 0}})))
                   .toObject()
                   .value("id")
                   .toString();
    productId_ = data(await(transport().post("products", QJsonObject{{"name", "Burger"}, {"price", 2500}})))
                     .toObject()
                     .value("id")
                     .toString();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a product
    // to order.
    ASSERT_FALSE(productId_.isEmpty());
    PrintConfigs::setPrinterList({QVariantMap{{"name", "Local net"}, {"connectionType", "network"},
                                              {"address", "10.9.9.9"}, {"isEnabled", true}}});
    KotLocalPrinters::bind("grill", QString("Local net"));
  }
  // Success is not checked here. When the data is not an object or lacks the key, the toObject,
  // value and toString chain ends in an empty string instead of an error.
  static QJsonValue data(const Answer& a) { return ApiReply::from(a).data; }
  Transport& transport() { return connection_.transport; }

  void configureKitchen(int port) {
    const QJsonObject printer{{"id", "grill"}, {"name", "Grill"}, {"connectionType", "network"},
                              {"address", "127.0.0.1"}, {"port", port}, {"paperWidth", 80},
                              {"copies", 1}, {"isActive", true}};
    // The route has to name the id of the printer above, the same "grill" that SetUp binds
    // locally.
    const QJsonObject route{{"id", "all"}, {"name", "All"}, {"scope", "global"}, {"categoryIds", QJsonArray{}},
                            {"printerIds", QJsonArray{"grill"}}, {"excluded", false}, {"priority", 100},
                            {"isActive", true}};
    // The revision just read goes back with the put, so the save is based on the current
    // configuration.
    const qint64 revision = data(await(transport().get("kot/config"))).toObject().value("revision").toInteger();
    const Answer saved = await(transport().put(
        "kot/config", QJsonObject{{"revision", revision}, {"printers", QJsonArray{printer}}, {"routes", QJsonArray{route}}}));
    // ASSERT leaves only this helper; the test body carries on with the failure recorded.
    ASSERT_TRUE(ApiReply::from(saved).success) << ApiReply::from(saved).messageOr("").toStdString();
  }
  QString openOrder() {
    const QJsonObject body{{"orderType", "in_shop"}, {"orderChannel", "pos"}, {"orderContext", "counter"},
                           {"shiftId", shiftId_},
                           {"items", QJsonArray{QJsonObject{{"productId", productId_}, {"quantity", 2}}}},
                           {"payments", QJsonArray{}}};
    return data(await(transport().post("orders", body))).toObject().value("id").toString();
  }
  // With no job for the order the result is an empty object, whose status reads as an empty
  // string; printThrough takes that as not finished yet.
  QJsonObject jobOf(const QString& orderId) {
    for (const QJsonValue& j : data(await(transport().get("kot/jobs?limit=500"))).toArray())
      if (j.toObject().value("orderId").toString() == orderId) return j.toObject();
    return {};
  }
  // Runs the worker until the order's job has left "pending" and "leased".
  QJsonObject printThrough(const QString& orderId) {
    KotPrintWorker worker(transport(), [this] { return connection_.auth.currentStaff(); });
    // With the timer off, the loop below drives the worker itself by restarting it.
    worker.setTimerEnabled(false);
    QJsonObject job;
    test::spinUntil(
        [&] {
          // The worker is restarted only between ticks, so stop() does not interrupt a ticket that
          // is being printed or reported.
          if (!worker.tickInProgress()) {
            worker.stop();
            worker.start();
          }
          test::spinFor(100);
          job = jobOf(orderId);
          const QString status = job.value("status").toString();
          // A final status alone is not enough: the tick must be over too, so that the worker is
          // done with its stored report before a test looks for it.
          return !worker.tickInProgress() && status != "pending" && status != "leased" && !status.isEmpty();
        },
        60000);
    worker.stop();
    // If the wait runs out this is the job as last read, and the caller's status check fails.
    return job;
  }

  // Members are built from top to bottom and destroyed in reverse, so the temporary data exists
  // before the server and the connection and outlives both.
  test::TempAppData data_;
  test::ServerProcess shop_{test::demoAccount()};
  ServerConnection connection_;
  QString staffId_, shiftId_, productId_;
};

TEST_F(KotWorkerAgainstServer, TicketPrintsAndIsReportedPrinted) {
  test::FakePrinter printer;
  configureKitchen(printer.port());
  const QString orderId = openOrder();
  // No worker has run yet, so this shows that opening the order is what queues the job.
  ASSERT_EQ(jobOf(orderId).value("status").toString(), "pending");
  const QJsonObject job = printThrough(orderId);
  EXPECT_EQ(job.value("status").toString(), "printed");
  EXPECT_EQ(job.value("attempts").toInt(), 1);
  // The job's status comes from the server, so the printer's side is waited for separately. The
  // ASSERT also guards first() below, which needs a non-empty list.
  ASSERT_TRUE(test::spinUntil([&] { return printer.jobs().size() == 1; }));
  const QStringList texts = test::readEscPos(printer.jobs().first()).texts();
  EXPECT_TRUE(texts.contains("KITCHEN TICKET"));
  EXPECT_TRUE(texts.contains("2 x Burger"));
  // An in-shop order reads as the receipt prints it, and no line carries the job's internal id.
  EXPECT_TRUE(texts.contains("Type: DINE-IN")) << texts.join("\n").toStdString();
  EXPECT_TRUE(texts.filter("in_shop").isEmpty()) << texts.join("\n").toStdString();
  EXPECT_TRUE(texts.filter(job.value("id").toString()).isEmpty()) << texts.join("\n").toStdString();
  // No report may be left under the pending key once the server has the result.
  EXPECT_FALSE(DB::main().has(KotPrintWorker::pendingKey()));
}

TEST_F(KotWorkerAgainstServer, RefusingPrinterEndsFailed) {
  int port = 0;
  {
    // The printer lives only for this block. Its port is kept and nothing listens there
    // afterwards, so the connection is refused.
    test::FakePrinter gone;
    port = gone.port();
  }
  configureKitchen(port);
  const QString orderId = openOrder();
  const QJsonObject job = printThrough(orderId);
  EXPECT_EQ(job.value("status").toString(), "failed");
  EXPECT_EQ(job.value("error").toString(), QStringLiteral("Unable to connect to network printer 127.0.0.1:%1").arg(port));
}

TEST_F(KotWorkerAgainstServer, ReportWithALeaseNoLongerOursIsDroppedThenTheQueueIsServed) {
  test::FakePrinter printer;
  configureKitchen(printer.port());
  const QString orderId = openOrder();
  // The job id is real, so only the worker and the lease in the stored report are wrong.
  const QString jobId = jobOf(orderId).value("id").toString();
  // A report left from an earlier run whose lease is not the job's.
  DB::main().put(KotPrintWorker::pendingKey(), QVariantMap{{"jobId", jobId}, {"workerId", "old-worker"},
                                                            {"leaseToken", "old-lease"}, {"status", "unknown"},
                                                            {"error", "Printing was interrupted."}});
  const QJsonObject job = printThrough(orderId);
  EXPECT_FALSE(DB::main().has(KotPrintWorker::pendingKey()));
  // Had the old report been accepted, the status would be "unknown"; "printed" shows that the job
  // was claimed afresh after the report was dropped.
  EXPECT_EQ(job.value("status").toString(), "printed");
}

}  // namespace
}  // namespace rv
