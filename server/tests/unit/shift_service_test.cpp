// The shift service in-process: the sales-report trigger after a close, and the shift
// recomputation as the order engine calls it inside its own transaction.
#include <gtest/gtest.h>

#include <limits>

#include "config/store.h"
#include "db/migrate.h"
#include "model/payment.h"
#include "service/sales/shift_service.h"
#include "test_server.h"
#include "util/checked.h"

namespace pos::service {
namespace {

// Test double that counts the calls, keeping the two kinds apart, so a test can check after each
// step whether a report was requested.
class CountingReportTrigger : public SalesReportTrigger {
 public:
  void FlushAsync() override { ++flushes; }
  void Touch() override { ++touches; }
  int flushes = 0, touches = 0;
};

// Builds a migrated database with one licence and one cashier for each test, and connects the
// service to real repositories, so the figures come from stored rows.
class ShiftServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the key in the environment, the secret code has no need of a key file under the working
    // directory.
    setenv("POS_LOCAL_SECRET_KEY", "shift-service-test", 1);
    db = db::Database::Open((dir.path() / "pos.db").string());
    // The schema must exist before the configuration and the staff row are written. The licence id
    // set below is the same 1001 that the inserted rows carry.
    db::CheckVersionAndMigrate(*db, SystemTime());
    config::Init(*db, SystemTime());
    config::UpdateConfig(*db, "license_id", "1001");
    db->Exec("INSERT INTO staffs (id, license_id, name, password, role, status) VALUES ('ann', 1001, 'Ann', 'x', "
             "'cashier', 'active')");
    shifts = std::make_shared<repository::ShiftRepository>(db);
    svc = std::make_shared<ShiftService>(db, shifts, std::make_shared<repository::StaffRepository>(db),
                                         std::make_shared<repository::ShiftPaymentTotals>(db));
  }
  void TearDown() override { unsetenv("POS_LOCAL_SECRET_KEY"); }

  // What the payment step of the order engine writes for a cash sale.
  void CashSale(const std::string& shiftID, int64_t amount) {
    // Writes the order, its payment and the drawer movement, but leaves the shift's own figures
    // alone; the caller has to run SyncAggregates afterwards. The order's totals stay 0, so a
    // sales figure cannot come from them.
    Time now = Now();
    // The counter is not part of the transaction: after a rollback the next sale is "o-2",
    // although "o-1" no longer exists.
    std::string order = "o-" + std::to_string(++orders_);
    db->Exec("INSERT INTO orders (id, order_number, order_type, order_channel, order_context, status, payment_status, "
             "subtotal_amount, grand_total, start_time, license_id, shift_id, opened_by_user_id) VALUES (?, ?, "
             "'in_shop', 'pos', 'counter', 'completed', 'paid', 0, 0, ?, 1001, ?, 'ann')",
             {order, orders_, now, shiftID});
    db->Exec("INSERT INTO payments (id, order_id, amount, payment_method, status, kind, paid_at, license_id, shift_id) "
             "VALUES (?, ?, ?, 'cash', 'completed', 'payment', ?, 1001, ?)",
             {order + "-p", order, amount, now, shiftID});
    model::CashMovement m;
    m.ShiftID = shiftID;
    m.LicenseID = 1001;
    m.Type = model::kCashMovementSale;
    m.Purpose = model::kCashPurposeSale;
    m.Amount = amount;
    m.CreatedByID = "ann";
    shifts->AddCashMovement(m);
  }

  // Members are destroyed in reverse order, so the directory has to come first to outlive the
  // database inside it.
  test::TempDir dir;
  std::shared_ptr<db::Database> db;
  std::shared_ptr<repository::ShiftRepository> shifts;
  std::shared_ptr<ShiftService> svc;
  int orders_ = 0;
};

TEST_F(ShiftServiceTest, ClosingFlushesTheSalesReportOnceAfterTheCloseIsStored) {
  auto first = svc->OpenShift("ann", 100, std::nullopt, std::nullopt);
  EXPECT_NO_THROW(svc->CloseShift(first.ID, 100, std::nullopt));  // no trigger set: nothing to call

  auto trigger = std::make_shared<CountingReportTrigger>();
  svc->SetSalesReportTrigger(trigger);
  auto s = svc->OpenShift("ann", 100, std::string("till-1"), std::string("morning"));
  EXPECT_EQ(s.ExpectedCash, 100);
  EXPECT_EQ(s.DeviceID, "till-1");
  // A negative count is refused and must leave the shift open, since the next close of the same
  // shift has to succeed.
  EXPECT_THROW(svc->CloseShift(s.ID, -1, std::nullopt), Error);
  EXPECT_EQ(trigger->flushes, 0);
  auto closed = svc->CloseShift(s.ID, 90, std::string("counted"));
  EXPECT_EQ(closed.Status, "closed");
  // Counted minus expected: 90 - 100 = -10, so a shortage is negative.
  EXPECT_EQ(closed.Difference, -10);
  EXPECT_EQ(trigger->flushes, 1);
  // A second close fails and must not ask for another report.
  EXPECT_THROW(svc->CloseShift(s.ID, 90, std::nullopt), Error);
  EXPECT_EQ(trigger->flushes, 1);
  EXPECT_EQ(trigger->touches, 0);
}

TEST_F(ShiftServiceTest, RecomputationJoinsTheCallersTransaction) {
  auto s = svc->OpenShift("ann", 1000, std::nullopt, std::nullopt);
  // A sale that fails later in the order transaction leaves no trace, figures included.
  EXPECT_THROW(db->WithTx([&] {
    // All three writes and the recomputation run on the connection that holds the transaction.
    // Opening 1000 plus the sale of 250 gives 1250 before anything is committed.
    CashSale(s.ID, 250);
    svc->SyncAggregates(1001, s.ID);
    EXPECT_EQ(shifts->GetByID(1001, s.ID).ExpectedCash, 1250);  // sees its own writes
    // The exception has to pass out of WithTx as well as roll the work back; the caller relies on
    // both.
    throw Error("stock too low");
  }),
               Error);
  auto after = shifts->GetByID(1001, s.ID);
  EXPECT_EQ(after.ExpectedCash, 1000);
  EXPECT_EQ(after.TotalSales, 0);
  EXPECT_TRUE(after.CashMovements.empty());

  db->WithTx([&] {
    CashSale(s.ID, 250);
    svc->SyncAggregates(1001, s.ID);
  });
  after = shifts->GetByID(1001, s.ID);
  EXPECT_EQ(after.ExpectedCash, 1250);
  EXPECT_EQ(after.TotalSales, 250);
  EXPECT_EQ(after.TotalCashIn, 250);
}

TEST_F(ShiftServiceTest, MovementNormalisationAndDrawerArithmetic) {
  // Types are lower-cased. A cash_out with a missing or "general" purpose becomes a drawer
  // withdrawal but keeps a specific one, whereas a refund has its purpose replaced even when one
  // was given.
  struct Case {
    const char* type;
    const char* purpose;
    const char* wantType;
    const char* wantPurpose;
  } cases[] = {
      {"CASH_OUT", "", "cash_out", "drawer_withdrawal"},   {"cash_out", "payment_void", "cash_out", "payment_void"},
      {"cash_out", "general", "cash_out", "drawer_withdrawal"}, {"EXPENSE", "", "expense", "expense"},
      {"refund", "payment_void", "refund", "refund"},      {"cash_in", "order_change", "cash_in", "order_change"},
      {"other", "", "other", "general"},
  };
  for (const auto& c : cases) {
    model::CashMovement m;
    m.Type = c.type;
    m.Purpose = c.purpose;
    normalizeCashMovement(m);
    EXPECT_EQ(m.Type, c.wantType) << c.type << "/" << c.purpose;
    EXPECT_EQ(m.Purpose, c.wantPurpose) << c.type << "/" << c.purpose;
  }
  // The first two amounts add and the last three subtract: 10000 + 2500 - 1000 - 200 - 500 =
  // 10800.
  EXPECT_EQ(expectedDrawerCash(10000, 2500, 1000, 200, 500), 10800);
  // A drawer cannot hold less than nothing: 0 - 500 is reported as 0.
  EXPECT_EQ(expectedDrawerCash(0, 0, 500, 0, 0), 0);
  // Figures over rows stored past the 64-bit range hold at its limit instead of failing a sale.
  EXPECT_EQ(expectedDrawerCash(std::numeric_limits<int64_t>::max(), 1, 0, 0, 0), std::numeric_limits<int64_t>::max());
}

}  // namespace
}  // namespace pos::service
